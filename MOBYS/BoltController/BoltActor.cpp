/*
 * Runs each bolt actor through four states: bouncing, settling, resting and collected. The spawn
 * functions take an actor through Take and start it bouncing or resting; ClassUpdate then moves
 * every actor once per pass and switches on its state. The state also says which member of the
 * BoltActor union is live, so the functions that change state fill the new member at the same
 * time. Payment happens in two places only: in Take when there is no actor, and in UpdateCollected
 * when the flight ends. BoltActor_Init has to run before the first spawn, because it sets up the
 * queue, class, sounds and effects.
 */
#include "MOBYS/BoltController/BoltActor.h"

#include <cmath>
#include <cstdlib>

#include "CORE/Player/player.h"
#include "CORE/level_backup.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particle_type_modules.h"
#include "ENGINE/actor.h"
#include "ENGINE/camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/BoltController/BoltStore.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"
#include "SHARED/scalar.h"

// Ordered by rising value, with each value dividing the next one (1, 5, 20, 100, 500).
// BoltActor_SpewAmount relies on both facts, and on the first value being 1 so that no remainder
// is left.
const BoltDenomination BoltDenominations[BOLT_DENOMINATIONS] = {
    {0, 1, 0.12f, 0, 0xF56562BEu, 2, 0x4400FFFFu, 0.4f, -0.15f, -0.1f, 0.225f},
    {1, 5, 0.12f, 0, 0xF56562BEu, 1, 0x4400FFFFu, 0.35f, 0.0f, 0.0f, 0.0f},
    {2, 20, 0.12f, 0, 0xC76FBBF0u, 3, 0x3300FFFFu, 0.4f, 0.0f, -0.2f, 0.2f},
    {2, 100, 0.12f, 0, 0xC76FBBF0u, 3, 0x330088FFu, 0.4f, 0.0f, -0.2f, 0.2f},
    {2, 500, 0.12f, 0, 0xC76FBBF0u, 3, 0x3300FF00u, 0.4f, 0.0f, -0.2f, 0.2f},
};

namespace {

// The sparkle on resting bolts and the trail of collected ones; texture bits 16 to 26 take the
// level's texture of slot 10.
constexpr uint32_t kSparkleKey = 0x90001040u, kTrailKey = 0x90001044u;
constexpr int32_t kSparkleTextureSlot = 10;
BoltActorFxParams s_SparkleParams = {5.1f, 0.6f, 0.3f};
BoltActorFxParamsB s_TrailParams = {15.0f, 0.35f, 0.15f, 0.1f, 0xFF00FFFFu, -0.0007f};
// Both stay -1 until BoltActor_Init registers the effects.
int32_t s_SparkleClass = -1, s_TrailClass = -1;

constexpr float kPi = 3.14159265f;
constexpr float kRescueFrames = 60.0f;
// A settling bolt takes about 15 passes to turn from its landing direction to its flat heading.
constexpr float kSettleStep = 1.0f / 15.0f;
constexpr float kNearCamera = 35.0f;
// Speed gained per pass by a collected bolt, up to kMagnetTop: 0.06, 0.12, 0.18, 0.24, 0.30, then
// 0.34 from the sixth pass on.
constexpr float kMagnetStep = 0.06f;
constexpr float kMagnetTop = 0.34f;
// A squared distance, so a bolt 32 or more from its target is paid without finishing the flight.
constexpr float kGiveUpSq = 1024.0f;

LWPHYS_Params s_Params = {
    -0.01666667f, 0.6f, 0.95f, 0.5f, 0.5f, 0.6f, 0.006666667f, 0.95f, 0.85f, 4.5f, 2, 3.0f, 0.0f, 0.051f,
    5.0f,         100.0f, 0x868u, 0u, 0.0f, 0.0f, 0.0f};

ActorClass s_Class;
// Ring memory for s_Queue; its length has to match the 256 passed to LWPHYS_QueueInit.
uint16_t s_RingStorage[256];
LWPHYS_Queue s_Queue;
GDE_Sound* s_Sounds[BOLT_DENOMINATIONS];
// StartRest hands out a new id each time, so a bolt that hops off its carrier and rests again no
// longer answers to its earlier id.
uint32_t s_NextId = 1;
// The squared radius, 6 units by default, compared directly with squared distances.
float s_CollectRadiusSq = 36.0f;
float s_CatchSq = 0.04f;
float s_TargetHeight = 0.6f;
VEC3 s_CollectPoint2{0.0f, 9984.0f, 0.0f};
// Running index of the one bolt whose axes ClassUpdate straightens in this pass.
int32_t s_Cursor = 0;
int32_t s_SleepPass = 0;
// Set by the first bolt caught in a pass, so many bolts arriving together make at most one sound.
bool s_SoundThisPass = false;

// The float Park-Miller sequence seeded with one rand() draw per operation.
struct Rng {
  float seed;
  Rng() : seed(float(std::rand())) {}
  // One step of seed * 16807 mod 2147483647, split so that the products stay small: 127773 * 16807
  // + 2836 = 2147483647. A negative difference is folded back with fabs, and the last factor
  // scales the result to about 0 to 1. A seed of 0 stays 0, so Range then returns lo.
  float Next() {
    const float hi = std::floor(seed / 127773.0f);
    const float lo = seed - hi * 127773.0f;
    seed = std::fabs(16807.0f * lo - 2836.0f * hi);
    return seed * 4.656612873e-10f;
  }
  float Range(float lo, float hi) { return lo + Next() * (hi - lo); }
};

VEC3 Add(VEC3 a, VEC3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VEC3 Sub(VEC3 a, VEC3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
VEC3 Mul(VEC3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(VEC3 a, VEC3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The threshold applies to the squared length, so vectors shorter than about 0.0005 give the
// fallback instead of a division by nearly zero.
VEC3 Unit(VEC3 v, VEC3 fallback) {
  const float sq = Dot(v, v);
  return sq < 2.3841858e-7f ? fallback : Mul(v, 1.0f / std::sqrt(sq));
}

VEC3 HeroOrigin() { return {heroObject.matrix.m[12], heroObject.matrix.m[13], heroObject.matrix.m[14]}; }

// The test is strict and passes at either point: the hero's origin or the second collect point.
// Both share one radius.
bool InCollectRange(const BoltActor* b) {
  const VEC3 d = Sub(b->position, HeroOrigin());
  if (Dot(d, d) < s_CollectRadiusSq) return true;
  const VEC3 e = Sub(b->position, s_CollectPoint2);
  return Dot(e, e) < s_CollectRadiusSq;
}

void Pay(const BoltActor* b) { PLAYER_GiveBolts(int32_t(BoltDenominations[b->denomination].value)); }

// The basis (right, up) completing the forward axis, the up hint preferred.
void Rebuild(BoltActor* b, VEC3 forward, VEC3 hint) {
  const VEC3 fallback{1.0f, 0.0f, 0.0f};
  b->forward = Unit(forward, VEC3{0.0f, 0.0f, 1.0f});
  VEC_MakeBasis(&b->right, &b->up, &b->forward, &hint, &fallback);
}

// Turns all three axes by the same rotation, which keeps them perpendicular apart from rounding;
// ClassUpdate removes the rounding error over time.
void Spin(BoltActor* b, const VEC3& axis, float s, float c) {
  MATRIX3 src, dst;
  src.row[0] = b->right;
  src.row[1] = b->up;
  src.row[2] = b->forward;
  MTX3_RotateAxisSinCos(&dst, &src, axis.x, axis.y, axis.z, s, c);
  b->right = dst.row[0];
  b->up = dst.row[1];
  b->forward = dst.row[2];
}

// Writes the body over whatever the union held, so callers must be finished with the settle or
// rest data. Position and axes are left alone and must already be set, or be set by the caller.
void Launch(BoltActor* b, const VEC3& velocity, Rng& rng, float minSpin, float maxSpin) {
  b->state = BOLT_BOUNCING;
  VEC3 axis;
  // Drawn into locals because C++ leaves the evaluation order of call arguments open, and the two
  // draws would otherwise swap between compilers.
  const float h = rng.Next() * 2147483648.0f;
  const float r = rng.Next() * 2147483648.0f;
  MATH_RandomUnitVector(&axis, h, r);
  const float angle = rng.Range(minSpin, maxSpin);
  LWPHYS_InitBody(&b->body, &s_Queue, &s_Params, &velocity, &axis, std::sin(angle), std::cos(angle));
  b->timer = kRescueFrames;
}

// On failure the value has already been paid, so a caller that gets null must simply stop and not
// pay again. On success the state, axes, position and union are still unset and the caller has to
// fill them.
BoltActor* Take(int32_t denomination) {
  int32_t got = 0;
  auto* b = static_cast<BoltActor*>(ACTOR_Alloc(&got, &s_Class, 1));
  if (!b || got == 0) {
    PLAYER_GiveBolts(int32_t(BoltDenominations[denomination].value));
    return nullptr;
  }
  b->denomination = uint16_t(denomination);
  b->carrier = nullptr;
  // Zero counts as near the camera, so a new resting bolt tumbles and can be collected before it
  // has been drawn once.
  b->cameraDistance = 0.0f;
  b->local = {};
  return b;
}

// Must follow every move of a carried bolt. FollowCarrier rebuilds the position from this value on
// the next pass, so a move that skips it would be undone.
void RefreshLocal(BoltActor* b) {
  if (b->carrier) MTX_InvTransformPointScaled(&b->local, &b->carrier->matrix, &b->position);
}

void StartRest(BoltActor* b, VEC3 upHint, float hx, float hz) {
  b->state = BOLT_RESTING;
  Rebuild(b, VEC3{hx, 0.0f, hz}, upHint);
  const float r = float(std::rand()) * 4.656612873e-10f;
  // Rounding the 0 to 1 draw gives 0 or 1, which becomes -1 or +1.
  b->rest.tumbleSign = 2.0f * std::nearbyint(r) - 1.0f;
  // The first wait is 0 to 351 frames, so bolts that come to rest together do not sparkle in step.
  b->rest.sparkle = std::rand() % 352;
  b->rest.id = s_NextId++;
  BoltActor_CellOf(&b->position, &b->rest.column, &b->rest.row);
}

void StartSettle(BoltActor* b) {
  // The floor state goes through a local because body and settle share the union's memory; writing
  // into settle directly would overwrite the body while it is being read.
  LWPHYS_FloorState floor;
  LWPHYS_GetState(&floor, &b->body);
  b->state = BOLT_SETTLING;
  b->settle.floor = floor;
  // The heading is forward flattened onto the ground plane. A bolt standing on end has no such
  // direction and takes +Z.
  const float sq = b->forward.x * b->forward.x + b->forward.z * b->forward.z;
  if (sq < 2.3841858e-7f) {
    b->settle.headingX = 0.0f;
    b->settle.headingZ = 1.0f;
  } else {
    const float inv = 1.0f / std::sqrt(sq);
    b->settle.headingX = b->forward.x * inv;
    b->settle.headingZ = b->forward.z * inv;
  }
  b->settle.blend = 0.0f;
}

// The carrier moves the bolt; a carrier that is gone lets it fall.
void FollowCarrier(BoltActor* b) {
  Moby* c = b->carrier;
  if (!c) return;
  if ((c->flags & MOBY_FLAG_ACTIVE) && !(c->flags & 0x2E) && c->type) {
    MTX_TransformPoint(&b->position, &c->matrix, &b->local);
    return;
  }
  b->carrier = nullptr;
  if (b->state == BOLT_BOUNCING) {
    // Clearing the flags drops the at-rest mark, so UpdateBouncing steps the body again now that
    // the support is gone.
    b->body.flags = 0;
    b->body.freeTime = 0.0f;
  } else if (b->state == BOLT_SETTLING || b->state == BOLT_RESTING) {
    Rng rng;
    Launch(b, VEC3{0.0f, 0.05f, 0.0f}, rng, 0.02f, 0.06f);
  }
}

// Returns true when the actor was removed (paid).
bool UpdateBouncing(BoltActor* b) {
  b->timer -= 1.0f;
  CollisionResult result{};
  bool stepped = false;
  if (b->body.flags & LWPHYS_AT_REST) {
    // Mixes the spin with no rotation at 60 to 40 and normalises it again, so the spin fades over
    // the passes: an angle of 0.10 becomes about 0.06, then about 0.036.
    float s = 0.6f * b->body.spinSine, c = 0.6f * b->body.spinCosine + 0.4f;
    const float len = std::sqrt(s * s + c * c);
    if (len > 0.0f) {
      s /= len;
      c /= len;
    }
    b->body.spinSine = s;
    b->body.spinCosine = c;
  } else {
    LWPHYS_Step(&b->body, &s_Queue, &b->position, &result, &s_Params, BoltDenominations[b->denomination].radius,
                b->timer);
    stepped = true;
  }
  Spin(b, b->body.spinAxis, b->body.spinSine, b->body.spinCosine);
  // A contact decides the carrier anew: a moby for kind 2, none for any other surface. Without a
  // contact the carrier stays as it was.
  if (stepped && result.kind != 0) b->carrier = result.kind == 2 ? static_cast<Moby*>(result.object) : nullptr;
  RefreshLocal(b);
  const uint8_t f = b->body.flags;
  const bool slippery = stepped && result.kind != 0 && (result.polyFlags & 8);
  // Tested first, so leaving the bounce for collection wins over settling. The range test waits
  // for a first bounce, which lets bolts spewed beside the hero be seen before they fly. With the
  // timer starting at 60, a bolt without contact leaves on its 59th update.
  if ((f & LWPHYS_DONE) || b->timer <= 1.0f || slippery || ((f & LWPHYS_BOUNCED) && InCollectRange(b)))
    BoltActor_StartCollect(b);
  else if (f & (LWPHYS_FLOOR_HOP | LWPHYS_AT_REST))
    StartSettle(b);
  else if (f & LWPHYS_CONTACT)
    b->timer = kRescueFrames;
  return false;
}

// A bolt rests only when the blend is complete and the floor motion has stopped. If the motion
// lasts longer, the bolt keeps sliding without turning.
void UpdateSettling(BoltActor* b) {
  const int moving = LWPHYS_StepFloor(&b->settle.floor, &b->position, &s_Params);
  RefreshLocal(b);
  if (InCollectRange(b)) {
    BoltActor_StartCollect(b);
    return;
  }
  b->settle.blend += kSettleStep;
  const VEC3 heading{b->settle.headingX, 0.0f, b->settle.headingZ};
  if (b->settle.blend < 1.0f) {
    Spin(b, b->settle.floor.spinAxis, b->settle.floor.spinSine, b->settle.floor.spinCosine);
    const float t = b->settle.blend;
    Rebuild(b, Add(Mul(b->forward, 1.0f - t), Mul(heading, t)), b->up);
  } else if (!moving) {
    // Up keeps its sign, so a bolt that landed upside down rests upside down instead of flipping.
    StartRest(b, b->up.y >= 0.0f ? VEC3{0.0f, 1.0f, 0.0f} : VEC3{0.0f, -1.0f, 0.0f}, heading.x, heading.z);
  }
}

void UpdateResting(BoltActor* b) {
  // Returning here also skips the range test at the end, so a far resting bolt is not collected
  // even with the hero beside it.
  if (b->cameraDistance > kNearCamera) return;
  // The tumble: a slow turn about the up axis around a pivot along the bolt and a roll about it.
  const VEC3 pivot = Add(b->position, Mul(b->forward, 0.3f));
  const float yaw = 0.01f * b->rest.tumbleSign;
  const VEC3 worldUp{0.0f, 1.0f, 0.0f};
  Spin(b, worldUp, std::sin(yaw), std::cos(yaw));
  // The pivot stays fixed while forward turns, so the bolt circles it at a radius of 0.3.
  b->position = Sub(pivot, Mul(b->forward, 0.3f));
  Spin(b, b->forward, std::sin(0.03f), std::cos(0.03f));
  RefreshLocal(b);
  if (--b->rest.sparkle <= 0) {
    b->rest.sparkle = 224 + std::rand() % 128;
    const MATRIX4* cam = CAM_GetViewCamera();
    const VEC3 toCamera = cam ? VEC3{cam->m[12] - b->position.x, 0.0f, cam->m[14] - b->position.z} : VEC3{};
    // Sparkles only when forward points away from the camera; the particle is then placed 0.1
    // behind the bolt, on the side the camera sees.
    if (cam && b->forward.x * toCamera.x + b->forward.z * toCamera.z < 0.0f) {
      const VEC3 at{b->position.x - 0.1f * b->forward.x, b->position.y, b->position.z - 0.1f * b->forward.z};
      BoltActorFx_Spawn(s_SparkleClass, &s_SparkleParams, &at, 1, 0.0f, 0.0f);
    }
  }
  if (InCollectRange(b)) BoltActor_StartCollect(b);
}

// Starts and ends slowly: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
float Ease(float t) {
  if (t >= 1.0f) return 1.0f;
  return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
}

// Adds a free flight along the direction to an eased pull towards the hero. After about 60 passes
// the ease reaches 1 and the next position is the target itself, so the catch succeeds even if the
// hero keeps running. Returns true once the bolt is paid, and the caller must then remove it.
bool UpdateCollected(BoltActor* b) {
  BoltFlight& f = b->flight;
  const VEC3 target = Add(HeroOrigin(), VEC3{0.0f, s_TargetHeight, 0.0f});
  f.speed = std::fmin(f.speed + kMagnetStep, kMagnetTop);
  f.progress += 1.0f / 60.0f;
  const float e = Ease(f.progress);
  const VEC3 free = Add(b->position, Mul(f.direction, f.speed));
  const VEC3 next = Add(Mul(free, 1.0f - e), Mul(target, e));
  const VEC3 d = Sub(target, next);
  const float sq = Dot(d, d);
  if (sq < s_CatchSq) {
    Pay(b);
    if (!s_SoundThisPass) {
      // Claimed before the coin toss, so a silent first bolt also keeps the others in this pass
      // quiet.
      s_SoundThisPass = true;
      GDE_Sound* sound = s_Sounds[b->denomination];
      if ((std::rand() & 1) && sound) SND_PlayAt(sound, &next, nullptr, 0.0f);
    }
    return true;
  }
  if (sq >= kGiveUpSq) {
    Pay(b);
    return true;
  }
  // Steers 12 percent of the way to the target each pass, which bends the random start direction
  // into a curve.
  f.direction = Unit(Add(Mul(f.direction, 0.88f), Mul(Unit(d, f.direction), 0.12f)), f.direction);
  VEC3 up, forward;
  VEC_RotatePair(&up, &forward, &b->up, &b->forward, std::sin(0.1f), std::cos(0.1f));
  b->up = up;
  b->forward = forward;
  b->position = next;
  if (--f.trail <= 0) {
    // Gives a pair of particles on every second pass after the first pair.
    f.trail = 2;
    VEC3 a = b->position, c = b->position;
    a.y += 0.18f;
    c.y -= 0.18f;
    const VEC3 still{0.0f, 0.0f, 0.0f};
    BoltActorFx_SpawnB(s_TrailClass, &s_TrailParams, &a, &still, 1, 0.0f, 0.0f);
    BoltActorFx_SpawnB(s_TrailClass, &s_TrailParams, &c, &still, 1, 0.0f, 0.0f);
  }
  return false;
}

// The actor at a running index over the blocks, or null past the end.
BoltActor* At(int32_t index) {
  for (ActorBlock* b = s_Class.firstBlock; b; b = b->next) {
    if (index < b->used) return static_cast<BoltActor*>(ACTOR_Element(&s_Class, b, index));
    index -= b->used;
  }
  return nullptr;
}

void ClassUpdate(ActorClass* cls) {
  // The budget has to be set before any bolt steps against the queue, and the queue is consumed
  // after the last one.
  LWPHYS_QueueComputeBudget(&s_Queue);
  s_SoundThisPass = false;
  if (cls->total > 0) {
    // One bolt per pass has its axes rebuilt, which spreads the cost. The modulo also brings the
    // cursor back into range when the total has shrunk.
    s_Cursor = (s_Cursor + 1) % cls->total;
    if (BoltActor* b = At(s_Cursor)) {
      VEC3 forward = b->forward;
      if (b->state == BOLT_RESTING) forward.y = 0.0f;
      Rebuild(b, forward, b->up);
    }
  }
  for (ActorBlock* block = cls->firstBlock; block; block = block->next) {
    for (int32_t i = 0; i < block->used;) {
      auto* b = static_cast<BoltActor*>(ACTOR_Element(cls, block, i));
      FollowCarrier(b);
      bool removed = false;
      switch (b->state) {
        case BOLT_BOUNCING: removed = UpdateBouncing(b); break;
        case BOLT_SETTLING: UpdateSettling(b); break;
        case BOLT_RESTING: UpdateResting(b); break;
        default: removed = UpdateCollected(b); break;
      }
      if (!removed) {
        ++i;
        continue;
      }
      --block->used;
      // Fills the gap with the block's last bolt and keeps i, so the moved bolt is still updated
      // in this pass. With 5 in use and slot 1 removed, slot 4 moves to slot 1. Pointers to bolts
      // and their order therefore do not survive an update.
      if (i != block->used) *b = *static_cast<BoltActor*>(ACTOR_Element(cls, block, block->used));
    }
  }
  LWPHYS_QueueConsume(&s_Queue);
  // Waits until the walk over the blocks is finished.
  if (s_SleepPass) BoltActor_SleepOutside();
}

void ClassDraw(ActorClass*) { BoltActor_DrawGlows(); }
void ClassLateDraw(ActorClass*) { BoltActor_DrawModels(); }
void ClassWalk(ActorClass*) {}

const ActorClassOps kOps = {0, int32_t(sizeof(BoltActor)), nullptr, nullptr, ClassUpdate, nullptr,
                            ClassDraw, ClassLateDraw, ClassWalk};

}  // namespace

void BoltActor_Init() {
  // These values are static and outlive a level, so a changed radius or id count has to be put
  // back here.
  s_NextId = 1;
  s_CollectRadiusSq = 36.0f;
  s_CatchSq = 0.04f;
  s_TargetHeight = 0.6f;
  s_Cursor = 0;
  BoltActor_InitStore();
  LWPHYS_QueueInit(&s_Queue, s_RingStorage, 256, 2, 8, 8);
  ACTOR_InitClass(&s_Class, &kOps);
  for (int32_t d = 0; d < BOLT_DENOMINATIONS; ++d) s_Sounds[d] = LOADER_FixupSound(BoltDenominations[d].sound);
  const uint32_t texture = FX_LevelTexture(kSparkleTextureSlot) << 16;
  BoltActorFx_Init(&s_SparkleParams, kSparkleKey | texture);
  s_SparkleClass = BoltActorFx_Register(kSparkleKey | texture);
  BoltActorFx_InitB(&s_TrailParams, kTrailKey | texture);
  s_TrailClass = BoltActorFx_RegisterB(kTrailKey | texture);
  BoltActor_InitModels();
  LWPHYS_PrepareParams(&s_Params);
}

void BoltActor_Reset() {
  BoltActor_ForgetAreaCentre();
  s_SleepPass = 0;
  BoltActor_ResetStore();
  LWPHYS_QueueClear(&s_Queue);
}

void BoltActor_SpewAmount(Moby* source, uint32_t amount) {
  // Counted once for the whole amount, so bolts that are paid directly for want of an actor are
  // included too.
  LEVEL_CountBoltsSpawned(amount);
  uint32_t count[BOLT_DENOMINATIONS];
  // Taking the largest value first gives the fewest bolts because each value divides the next. 26
  // splits into one 20, one 5 and one 1.
  for (int32_t d = BOLT_DENOMINATIONS - 1; d >= 0; --d) {
    count[d] = amount / BoltDenominations[d].value;
    amount %= BoltDenominations[d].value;
  }
  for (int32_t d = 0; d < BOLT_DENOMINATIONS; ++d)
    for (uint32_t i = 0; i < count[d]; ++i) BoltActor_Spawn(d, source);
}

BoltActor* BoltActor_Spawn(int32_t denomination, const Moby* source) {
  BoltActor* b = Take(denomination);
  if (!b) return nullptr;
  Rng rng;
  // Mostly upward in the source's own frame, so a tilted source throws its bolts tilted. Braces
  // evaluate left to right, which fixes the order of the draws.
  const VEC3 local{rng.Range(-0.067f, 0.067f), rng.Range(0.1f, 0.15f), rng.Range(-0.067f, 0.067f)};
  VEC3 w;
  MTX_TransformVec(&w, &source->matrix, &local);
  b->forward = Unit(w, VEC3{0.0f, 1.0f, 0.0f});
  VEC_MakeBasisFromDir(&b->right, &b->up, &b->forward);
  b->position = {source->matrix.m[12] + w.x * 0.15f, source->matrix.m[13] + w.y * 0.5f,
                 source->matrix.m[14] + w.z * 0.15f};
  Launch(b, w, rng, 0.05f, 0.125f);
  return b;
}

BoltActor* BoltActor_SpawnWithVelocity(int32_t denomination, const VEC3* position, const VEC3* velocity,
                                       const VEC3* right, const VEC3* up, const VEC3* forward) {
  BoltActor* b = Take(denomination);
  if (!b) return nullptr;
  b->right = *right;
  b->up = *up;
  b->forward = *forward;
  b->position = *position;
  Rng rng;
  Launch(b, *velocity, rng, 0.05f, 0.125f);
  return b;
}

BoltActor* BoltActor_SpawnResting(int32_t denomination, const VEC3* position, Moby* carrier) {
  BoltActor* b = Take(denomination);
  if (!b) return nullptr;
  b->position = *position;
  b->carrier = carrier;
  // Needs position and carrier set first; without it the first pass would move the bolt to the
  // carrier's origin.
  RefreshLocal(b);
  const float a = -kPi + float(std::rand()) * 4.656612873e-10f * 2.0f * kPi;
  StartRest(b, VEC3{0.0f, 1.0f, 0.0f}, std::sin(a), std::cos(a));
  return b;
}

BoltActor* BoltActor_SpawnDropped(int32_t denomination, const VEC3* position) {
  const float a = -kPi + float(std::rand()) * 4.656612873e-10f * 2.0f * kPi;
  const VEC3 forward{std::sin(a), 0.0f, std::cos(a)};
  VEC3 right, up;
  VEC_MakeBasisFromDir(&right, &up, &forward);
  const VEC3 zero{};
  return BoltActor_SpawnWithVelocity(denomination, position, &zero, &right, &up, &forward);
}

// Only starts the flight; the money is paid when UpdateCollected ends it. Dropping the carrier
// stops FollowCarrier from pulling the bolt back.
void BoltActor_StartCollect(BoltActor* b) {
  b->state = BOLT_COLLECTED;
  b->carrier = nullptr;
  Rng rng;
  const VEC3 towards = Sub(HeroOrigin(), b->position);
  VEC3 d = Dot(towards, towards) == 0.0f ? VEC3{0.0f, 1.0f, 0.0f}
                                         : Unit(Add(Unit(towards, VEC3{0, 1, 0}), VEC3{0.0f, 0.5f, 0.0f}),
                                                VEC3{0.0f, 1.0f, 0.0f});
  // A random direction in a cone around it.
  VEC3 u, v;
  VEC_MakeBasisFromDir(&u, &v, &d);
  // The cosine of the cone angle: 0.5 to 0.9 sends the bolt about 60 to 26 degrees off the direct
  // line, so a group fans out.
  const float c = rng.Range(0.5f, 0.9f);
  const float az = rng.Range(-kPi, kPi);
  const float s = std::sqrt(1.0f - c * c);
  d = Unit(Add(Mul(d, c), Add(Mul(u, s * std::cos(az)), Mul(v, s * std::sin(az)))), d);
  b->flight.direction = d;
  b->flight.speed = 0.0f;
  b->flight.progress = 0.0f;
  b->flight.trail = std::rand() % 3;
}

void BoltActor_SetCollectRadius(float radius) { s_CollectRadiusSq = radius * radius; }
void BoltActor_SetCollectPoint2(VEC3 point) { s_CollectPoint2 = point; }
VEC3 BoltActor_GetCollectPoint2() { return s_CollectPoint2; }

int32_t BoltActor_FindInRadius(uint32_t* ids, VEC3* positions, int32_t max, const VEC3* centre,
                               float radiusSquared) {
  int32_t n = 0;
  BoltActor_ForEach([&](BoltActor* b) {
    // The state is checked before the id is read, since rest is valid only in a resting bolt. Both
    // arrays need room for max entries; further matches are dropped.
    if (n >= max || b->state != BOLT_RESTING) return;
    const VEC3 d = Sub(b->position, *centre);
    if (Dot(d, d) >= radiusSquared) return;
    ids[n] = b->rest.id;
    positions[n] = b->position;
    ++n;
  });
  return n;
}

void BoltActor_ReleaseCarried(uint32_t id) {
  BoltActor_ForEach([&](BoltActor* b) {
    if (b->state == BOLT_RESTING && b->rest.id == id) BoltActor_StartCollect(b);
  });
}

ActorClass* BoltActor_Class() { return &s_Class; }
int32_t BoltActor_Count() {
  int32_t n = 0;
  for (ActorBlock* b = s_Class.firstBlock; b; b = b->next) n += b->used;
  return n;
}
void BoltActor_SetSleepPass(int32_t due) { s_SleepPass = due; }
int32_t BoltActor_SleepPassDue() { return s_SleepPass; }
const LWPHYS_Params* BoltActor_Params() { return &s_Params; }
