/*
 * Runs debris pieces through their whole life: a spawn takes a piece from the actor pool and
 * starts its body, the update ages, moves, sinks and removes it, and the draw writes instance
 * blocks for the visible ones and queues them by description. A class needs its parameters and
 * descriptions set before the first spawn, because all later work reads them through the class's
 * pointers. Update and draw share the unseen counter: the update counts it down and the draw
 * refills it, so pieces that are updated but not drawn disappear early.
 */
#include "CORE/Lightweight/LW_Debris.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ENGINE/view.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/rotation.h"
#include "SHARED/scalar.h"

namespace {

// 2 to the power -31, which brings a random value below 2^31 into the range 0 to 1: 1073741824
// becomes 0.5.
constexpr float kUnitScale = 0x1p-31f;
constexpr float kShortLaunch = 0x1p-22f;  // squared length below which the direction is random

const ActorClassOps kDebrisOps = {0, int32_t(sizeof(LW_DebrisPiece)), nullptr, nullptr, LW_DebrisUpdate,
                                  nullptr, LW_DebrisDraw, nullptr, LW_DebrisClearOp};

// The cast holds only while the actor is the first member of LW_DebrisClass.
LW_DebrisClass* Debris(ActorClass* cls) { return reinterpret_cast<LW_DebrisClass*>(cls); }
LW_DebrisPiece* PieceAt(ActorBlock* b, int32_t i) { return reinterpret_cast<LW_DebrisPiece*>(b->data) + i; }

float Uniform(float r) { return r * kUnitScale; }

// Multiplies a row vector by the rotation, so each row is where an axis ends up: (1, 0, 0) comes
// out as r0.
VEC3 Turn(const VEC3& v, const VEC3& r0, const VEC3& r1, const VEC3& r2) {
  return VEC3{v.x * r0.x + v.y * r1.x + v.z * r2.x, v.x * r0.y + v.y * r1.y + v.z * r2.y,
              v.x * r0.z + v.y * r1.z + v.z * r2.z};
}

// Keys of the pieces of the block being drawn: description in the high half, index in the low.
std::vector<uint32_t> s_Keys;

// Takes a piece's instance block: from the back of the pool while it fades, else the front.
uint32_t* TakeBlock(bool fading) { return fading ? LW_TakeBackBlock() : LW_TakeFrontBlock(); }

}  // namespace

// Keeps the pointer, so the parameters must outlive the class. The two derived values are computed
// only here: after changing lifetime or fadeTime, call this again. Both must be nonzero.
void LW_DebrisSetParams(LW_DebrisClass* cls, const LW_DebrisParams* params) {
  cls->params = params;
  cls->inverseLifetime = 1.0f / params->lifetime;
  cls->lifetimeOverFade = params->lifetime / params->fadeTime;
}

void LW_DebrisInitClass(LW_DebrisClass* cls, const LW_DebrisParams* params, LW_DebrisDesc* descs, uint32_t count,
                        const LW_DebrisContact* contact) {
  ACTOR_InitClass(&cls->actor, &kDebrisOps);
  cls->descs = descs;
  cls->descCount = count;
  cls->contact = contact;
  LW_DebrisSetParams(cls, params);
}

void LW_DebrisPrepareParams(LW_DebrisParams* params) { LWPHYS_PrepareParams(&params->physics); }

void LW_DebrisInitModel(LW_DebrisDesc* desc, const uint32_t words[6], GDE_Model* model, int32_t form,
                        const VEC3* startOffset, const VEC3* centre, float radius) {
  if (words) std::memcpy(desc->words, words, sizeof(desc->words));
  const auto* tie = model && model->meshType == GDE_MESH_TIE ? static_cast<const GDE_TieData*>(model->typeData)
                                                             : nullptr;
  // A form indexes the debris of the tie's first row only. The row count is tested before rows[0]
  // is read, and a model that is not a tie has no forms.
  if (form < 0)
    LW_ModelCreate(&desc->model, model, 0xFFFF);
  else if (tie && tie->rowCount && uint32_t(form) < tie->rows[0].debrisCount)
    LW_ModelFromForm(&desc->model, model, &tie->rows[0].debris[form]);
  else
    LW_ModelCreate(&desc->model, model, 0);  // no such form: a piece that draws nothing
  desc->radius = radius;
  desc->startOffset = *startOffset;
  // The piece is to fly away from the centre: offset (2, 2, 2) and centre (2, 2, 0) give (0, 0,
  // 2), normalised to (0, 0, 1).
  VEC3 d{startOffset->x - centre->x, startOffset->y - centre->y, startOffset->z - centre->z};
  const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
  // An offset at the centre has no direction, and normalising it would divide by zero or blow up
  // rounding noise.
  if (l2 < kShortLaunch) {
    const float h = float(std::rand());
    MATH_RandomUnitVector(&d, h, MATH_ParkMillerStep(h));
  } else {
    const float inv = 1.0f / std::sqrt(l2);
    d = VEC3{d.x * inv, d.y * inv, d.z * inv};
  }
  desc->launchDirection = d;
}

// Uses the passed value for the cone, its successor for the angle and the next for the speed, then
// returns the one after. Feeding the result into the next call therefore reuses none of them.
float LW_DebrisRandomLaunch(LW_DebrisLaunch* out, const LW_DebrisClass* cls, const VEC3* axis,
                            const MATRIX3* rotation, float random) {
  const LW_DebrisParams* p = cls->params;
  float r = random;
  // Picks a cosine between launchCone and 1. With a cone of 0.8, a random value of one half gives
  // 0.9.
  const float k = p->launchCone + Uniform(r) * (1.0f - p->launchCone);
  r = MATH_ParkMillerStep(r);
  const float phi = MATH_AngleFromRand(r);
  VEC3 d;
  MATH_RandomVectorInCone(&d, axis, k, phi);
  out->direction = Turn(d, rotation->row[0], rotation->row[1], rotation->row[2]);
  r = MATH_ParkMillerStep(r);
  out->speed = p->minSpeed + Uniform(r) * (p->maxSpeed - p->minSpeed);
  return MATH_ParkMillerStep(r);
}

VEC3* LW_DebrisSpawn(LW_DebrisClass* cls, uint32_t desc, const VEC3* position, const VEC3* velocity,
                     const VEC3* row0, const VEC3* row1, const VEC3* row2, float size) {
  if (desc >= cls->descCount) return nullptr;
  int32_t got = 0;
  auto* piece = static_cast<LW_DebrisPiece*>(ACTOR_Alloc(&got, &cls->actor, 1));
  if (!piece || got < 1) return nullptr;
  const LW_DebrisParams* p = cls->params;
  // Only the low byte is kept, so a piece can refer to descriptions 0 to 255.
  piece->desc = desc & 0xFFu;
  piece->age = 0.0f;
  piece->size = size;
  piece->unseen = LW_DEBRIS_UNSEEN_SPAWN;
  piece->sinkTimer = LW_DEBRIS_NO_SINK;
  piece->restHeight = 0.0f;
  piece->position = *position;
  piece->rotation.row[0] = *row0;
  piece->rotation.row[1] = *row1;
  piece->rotation.row[2] = *row2;
  const float h = float(std::rand());
  const float r = MATH_ParkMillerStep(h);
  VEC3 axis;
  MATH_RandomUnitVector(&axis, h, r);
  const float spin = p->minSpin + Uniform(MATH_ParkMillerStep(r)) * (p->maxSpin - p->minSpin);
  // The spin is stored as sine and cosine of the angle per frame, so the update can turn the piece
  // without trigonometry.
  LWPHYS_InitBody(&piece->body, LW_QueryQueue(), &p->physics, velocity, &axis, std::sin(spin), std::cos(spin));
  // The pointer refers to the piece's slot, not to the piece for good: when the update removes a
  // piece, the last one of the block moves into its place.
  return &piece->position;
}

VEC3* LW_DebrisSpawnAt(LW_DebrisClass* cls, uint32_t desc, const MATRIX34* m, const LW_DebrisLaunch* launch,
                       float size) {
  if (desc >= cls->descCount) return nullptr;
  const VEC3& o = cls->descs[desc].startOffset;
  const VEC3 local{o.x * size, o.y * size, o.z * size};
  // The size scales the offset before the turn, so a bigger piece starts further from the matrix's
  // position.
  VEC3 at = Turn(local, m->row[0], m->row[1], m->row[2]);
  at = VEC3{at.x + m->row[3].x, at.y + m->row[3].y, at.z + m->row[3].z};
  const VEC3 v{launch->direction.x * launch->speed, launch->direction.y * launch->speed,
               launch->direction.z * launch->speed};
  return LW_DebrisSpawn(cls, desc, &at, &v, &m->row[0], &m->row[1], &m->row[2], size);
}

void LW_DebrisClearClass(LW_DebrisClass* cls) { ACTOR_ClearClass(&cls->actor); }

// Pieces own nothing that needs giving back.
void LW_DebrisClearOp(ActorClass*) {}

void LW_DebrisUpdate(ActorClass* actor) {
  LW_DebrisClass* cls = Debris(actor);
  const LW_DebrisParams* p = cls->params;
  const LW_DebrisContactFn contact = cls->contact ? cls->contact->callback : nullptr;
  CollisionResult result{};
  for (ActorBlock* b = actor->firstBlock; b; b = b->next) {
    int32_t i = 0;
    while (i < b->used) {
      LW_DebrisPiece* piece = PieceAt(b, i);
      // Tested before ageing: with a lifetime of 60, a piece of age 59 gets one more update and
      // goes at the one after it.
      bool remove = piece->age + 1.0f > p->lifetime || piece->unseen - 1.0f < 0.0f;
      if (!remove) {
        piece->age += 1.0f;
        piece->unseen -= 1.0f;
        LWPHYS_Body& body = piece->body;
        // Contact must be set with the at-rest and done bits clear; a queued body still qualifies.
        // The call comes before the step, so the callback sees the position before the move and
        // may change the body.
        if (contact && (body.flags & 0x15) == LWPHYS_CONTACT && body.contactTime <= 1.0f)
          contact(cls, &piece->position, &body);
        const LW_DebrisDesc& d = cls->descs[piece->desc];
        const float radius = d.radius * piece->size;
        if (body.flags & LWPHYS_AT_REST) {
          const float k = p->physics.restSpinDamping;
          // Blends the turn towards none (cosine 1, sine 0), then renormalises so that the
          // rotation does not shrink the piece. With k = 0.5, 0.8 and 0.6 become 0.9 and 0.3, then
          // about 0.949 and 0.316.
          const float c = body.spinCosine * k + (1.0f - k), s = body.spinSine * k;
          const float n = std::sqrt(c * c + s * s);
          body.spinCosine = n > 0.0f ? c / n : 1.0f;
          body.spinSine = n > 0.0f ? s / n : 0.0f;
        } else {
          LWPHYS_Step(&body, LW_QueryQueue(), &piece->position, &result, &p->physics, radius,
                      p->lifetime - piece->age);
        }
        MTX3_RotateAxisSinCos(&piece->rotation, &piece->rotation, body.spinAxis.x, body.spinAxis.y, body.spinAxis.z,
                              body.spinSine, body.spinCosine);
        // Read again after the step, so a piece that comes to rest in it starts its delay in this
        // same update.
        if (body.flags & LWPHYS_AT_REST) {
          if (piece->sinkTimer == LW_DEBRIS_NO_SINK) {
            piece->sinkTimer = -p->sinkDelay;
            piece->restHeight = piece->position.y;
          }
          piece->sinkTimer += 1.0f;
          if (piece->sinkTimer > 0.0f) {
            // The depth is worked out from the whole time sunk and added to restHeight, not to the
            // current height, so no error builds up. It is negative, as sinkAcceleration is.
            const float depth = p->sinkAcceleration * 0.5f * piece->sinkTimer * piece->sinkTimer;
            if (-(radius + piece->size * (2.0f * d.model.sphere.w + 1.0f)) <= depth)
              piece->position.y = piece->restHeight + depth;
            else
              remove = true;
          }
        }
      }
      if (remove) {
        // The block's last piece takes this place and is updated next.
        if (i != b->used - 1) std::memcpy(piece, PieceAt(b, b->used - 1), sizeof(LW_DebrisPiece));
        --b->used;
        continue;
      }
      ++i;
    }
  }
}

void LW_DebrisDraw(ActorClass* actor) {
  LW_DebrisClass* cls = Debris(actor);
  // Only the low 24 bits of the colour are kept; the piece's alpha fills the top byte.
  const uint32_t rgb = BOG_Info ? BOG_Info->colour & 0x00FFFFFFu : 0x00FFFFFFu;
  for (ActorBlock* b = actor->firstBlock; b; b = b->next) {
    const int32_t n = b->used;
    if (n <= 0) continue;
    // The buffer only grows and may hold stale keys past n, which is why the sort below stops at
    // n.
    if (s_Keys.size() < size_t(n)) s_Keys.resize(size_t(n));
    bool mixed = false;
    for (int32_t i = 0; i < n; ++i) {
      // Description 1 at index 2 gives 0x00010002. Sorting thus groups the descriptions and keeps
      // block order within each. Indexes must fit in 16 bits.
      s_Keys[i] = PieceAt(b, i)->desc << 16 | uint32_t(i);
      mixed |= PieceAt(b, i)->desc != PieceAt(b, 0)->desc;
    }
    if (mixed) std::sort(s_Keys.begin(), s_Keys.begin() + n);
    int32_t k = 0;
    while (k < n) {
      const uint32_t descIndex = s_Keys[k] >> 16;
      const LW_DebrisDesc& d = cls->descs[descIndex];
      const float scale = d.model.scale[0], modelRadius = d.model.sphere.w;
      const uint32_t* front = nullptr;
      const uint32_t* back = nullptr;
      uint32_t fronts = 0, backs = 0;
      bool stop = false;
      for (; k < n && (s_Keys[k] >> 16) == descIndex; ++k) {
        LW_DebrisPiece* piece = PieceAt(b, int32_t(s_Keys[k] & 0xFFFFu));
        const VEC4 sphere{piece->position.x, piece->position.y, piece->position.z, modelRadius * piece->size};
        if (!FRUSTUM_SphereVisible(&sphere)) continue;
        // Refilled before the pool is checked, so a visible piece that gets no instance block
        // still counts as seen.
        piece->unseen = LW_DEBRIS_UNSEEN_SEEN;
        if (LW_InstancesUsedUp()) {
          stop = true;
          break;
        }
        const float s = scale * piece->size;
        MATRIX3 r = piece->rotation;
        for (float& x : r.m) x *= s;
        // Above 255 until the fade starts, hence the clamp. With lifetime 60 and fadeTime 15, age
        // 45 gives 4 x 0.25 x 255.9, still 255, and age 46 gives 238.
        int32_t alpha = int32_t(cls->lifetimeOverFade * (1.0f - piece->age * cls->inverseLifetime) * 255.9f);
        alpha = std::clamp(alpha, 0, 255);
        uint32_t* block = TakeBlock(alpha < 255);
        if (alpha < 255) {
          // Blocks from the back are handed out downwards, so the last one taken is the start of
          // the run. From the front, the first one is.
          back = block;
          ++backs;
        } else {
          if (!front) front = block;
          ++fronts;
        }
        LW_BuildInstanceBlock(block, &d.model, &r, &piece->position, uint32_t(alpha) << 24 | rgb);
      }
      // Queued even when the pool has just run out, so the blocks already written are still drawn.
      if (fronts) LW_QueueModel(0, front, fronts, &d.model, 0, 0);
      if (backs) LW_QueueModel(1, back, backs, &d.model, 0, 0);
      if (stop) return;
    }
  }
}
