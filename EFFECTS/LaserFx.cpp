// Laser bolts: the actor class, its spread-out collision tests and its direct vertex writing.
#include "EFFECTS/LaserFx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "EFFECTS/fx_common.h"
#include "EFFECTS/particles.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/WAD/loader.h"

namespace {

// Moves bolts along straight lines, finds what they strike and writes their heads and tails into
// the vertex buffer. A bolt stores only times, and its place is origin + direction x time x range,
// so the class's current description decides where it is. LaserFx_Update advances each bolt and
// runs its world and moby tests, which look ahead and pull endTime in on a hit; the hit is
// announced later, when the head gets there. LaserFx_Draw then holds the head at endTime while the
// tail catches up. LaserFx_Setup must have filled a description's derived fields before bolts use
// it.
constexpr int32_t kDamageIndex = 117;
constexpr uint16_t kWorldMask = 0x4868, kWorldValue = 0x4000, kWorldPolyMask = 0;
constexpr uint32_t kHeadFormat = 1, kTailFormat = 6;
constexpr uint32_t kHeadBytes = 2 * sizeof(DRAW_Vertex1), kTailBytes = 6 * sizeof(DRAW_Vertex6);
constexpr float kTinySq = 0x1p-22f;

// The cast relies on actor being the first member of LaserFxClass.
LaserFxClass* Laser(ActorClass* cls) { return reinterpret_cast<LaserFxClass*>(cls); }

LaserBolt* Bolt(ActorClass* cls, ActorBlock* b, int32_t i) {
  return static_cast<LaserBolt*>(ACTOR_Element(cls, b, i));
}

float Lag(const LaserBoltDesc& d, float t) { return d.lagBase + d.lagSlope * t; }

// Rounds up: 9 bolts in groups of 4 need 3 slots. The result is at least 1, even with no bolts,
// because LaserFx_Update takes a remainder by it.
int32_t Slots(int32_t total, uint32_t group) {
  const int32_t g = group ? int32_t(group) : 1;
  return std::max(1, (total + g - 1) / g);
}

uint32_t WithTexture(uint32_t key, uint32_t slot) {
  return (key & ~(0x7FFu << DRAW_KEY_TEXTURE_SHIFT)) | FX_LevelTexture(int32_t(slot)) << DRAW_KEY_TEXTURE_SHIFT;
}

VEC3 At(const LaserBolt& b, float time, float range) { return V3MulAdd(b.origin, b.direction, time * range); }

// A bolt moved in the block keeps its flight sound pointing at its new place.
void MoveBolt(LaserBolt* to, const LaserBolt* from) {
  *to = *from;
  if (to->sound) to->sound->handleSlot = &to->sound;
}

// Tests one stretch ahead of the bolt. In the first VeruvEvizez description a stretch is 7.6 / 15
// = 0.507, so from 0.033 the tests reach 0.54 and then 1, two for the whole flight. A hit leaves
// the moby test pending, since a moby may still stand in front of the wall.
void WorldTest(LaserBolt& b, const LaserBoltDesc& d) {
  const float f = b.frontTested;
  const float f2 = std::min(f + d.frontStepTime, b.endTime);
  if (f2 >= b.endTime) b.flags &= ~uint32_t(LASER_WORLD_PENDING);
  const VEC3 from = At(b, f, d.range);
  float distance = 0.0f;
  CollisionResult result{};
  if (!COLL_LosQuery(&distance, &result, &from, &b.direction, kWorldMask, kWorldValue, kWorldPolyMask,
                     (f2 - f) * d.range)) {
    b.frontTested = f2;
    return;
  }
  b.flags = (b.flags & ~uint32_t(LASER_WORLD_PENDING)) | LASER_HIT_PENDING;
  b.endTime = f + distance * d.inverseRange;
}

void MobyTest(LaserBolt& b, const LaserFxClass& cls) {
  const LaserBoltDesc& d = *cls.desc;
  const float start = b.backTested;
  const float b2 = std::min(start + d.backStepTime, b.endTime);
  // Once the sweep reaches the end of the flight, neither test has to run again.
  if (b2 >= b.endTime) b.flags &= ~uint32_t(LASER_WORLD_PENDING | LASER_MOBY_PENDING);
  const float length = (b2 - start) * d.range;
  const VEC3 from = At(b, start, d.range);
  float distance = 0.0f;
  CollisionResult result{};
  Moby* struck = nullptr;
  // A world hit may have pulled endTime back to or before the part already swept; the length is
  // then not positive and no sweep is made.
  if (!(length > 0.0f) || !COLL_SweepSegmentVsMobys(&distance, &result, &struck, &from, &b.direction,
                                                    uint16_t(d.selectionA), uint16_t(d.selectionB), length)) {
    b.backTested = b2;
    return;
  }
  // The sweep never reaches past endTime, so a moby found here replaces a farther world hit.
  // Damage is dealt right away, while the effect and sound wait for the head to arrive.
  b.endTime = start + distance * d.inverseRange;
  b.flags = (b.flags & ~uint32_t(LASER_WORLD_PENDING | LASER_MOBY_PENDING)) | LASER_HIT_PENDING;
  // The bolt has already been stopped at this point, so a moby without a damage function still
  // blocks it.
  if (!struck || !struck->type || !struck->type->damage) return;
  const DamageEntry* e = DAMAGE_GetEntry(cls.damageIndex);
  if (!e) return;
  const float amount = e->mode == DAMAGE_HALF_OVER_AREA ? e->amount * 0.5f : e->amount;
  const VEC4 point{from.x, from.y, from.z, 1.0f};
  const VEC4 direction{b.direction.x, b.direction.y, b.direction.z, 0.0f};
  struck->type->damage(struck, e->kind, e->grade, &point, &direction, cls.source, amount);
}

// Clearing the flag at the end makes this happen once a bolt. The effect faces back along the
// flight.
void Announce(LaserBolt& b, const LaserBoltDesc& d) {
  const VEC3 hit = At(b, b.endTime, d.range);
  const VEC3 back = V3Scale(b.direction, -1.0f);
  FX_SpawnEffectDirected(int32_t(d.effectType), &hit, &back, d.effectValue);
  LaserFx_PlaySound(&d, 1, &hit);
  LaserFx_StopSound(&b);
  b.flags &= ~uint32_t(LASER_HIT_PENDING);
}

// One bolt's frame; false when it has died.
bool Step(LaserBolt& b, LaserFxClass& cls, int32_t slotsA, int32_t slotsB, int32_t* cA, int32_t* cB) {
  const LaserBoltDesc& d = *cls.desc;
  const float next = b.t + d.step;
  // A bolt outlives its end until the tail has caught up. With a range of 15 and tail lengths of 2
  // and 6, an unhindered bolt lasts until t passes about 1.55. The tail's growth over the range
  // must stay below the range itself, or the lag would grow as fast as t and the bolt would never
  // die.
  if (next > b.endTime + Lag(d, next)) {
    // Needed for bolts that hit nothing, as they are never announced.
    LaserFx_StopSound(&b);
    return false;
  }
  b.t = next;
  if (b.flags & LASER_WORLD_PENDING) {
    // Bolts with a pending test count cA down, and the one that finds it at 0 takes the turn. With
    // 3 slots and a counter of 1, pending bolts 1, 4 and 7 are tested. A bolt that has reached the
    // end of its tested stretch is tested regardless, so it cannot outrun its own tests.
    if (*cA == 0 || b.frontTested <= b.t) {
      WorldTest(b, d);
      *cA = slotsA - 1;
    } else {
      --*cA;
    }
  }
  if (b.flags & LASER_MOBY_PENDING) {
    // A turn is used only by a bolt within the look-ahead time of its swept end. Until one comes
    // along cB may drop below 0, and the turn stays open.
    if (b.backTested <= b.t || (*cB < 1 && b.backTested - b.t < d.backLookAheadTime)) {
      MobyTest(b, cls);
      *cB = slotsB - 1;
    } else {
      --*cB;
    }
  }
  if ((b.flags & LASER_HIT_PENDING) && b.endTime - b.t <= d.step) Announce(b, d);
  return true;
}

// The head sprite of a bolt; false when it is behind the camera or off the screen.
bool WriteHead(DRAW_Vertex1* v, const DRAW_View& view, const LaserBoltDesc& d, const VEC3& head, float fade,
               uint16_t texW, uint16_t texH) {
  DRAW_Projection p;
  if (!DRAW_ProjectPoint(&view, &head, &p)) return false;
  // The fade shrinks the head; its colour is unchanged.
  const float half = d.headSize * fade * p.inv;
  const float hx = half * view.scaleX, hy = half * view.scaleY;
  if (std::fabs(p.px) - hx > view.halfWidth || std::fabs(p.py) - hy > view.halfHeight) return false;
  const int16_t z = int16_t(DRAW_ClampDepth(p.depth, d.headDepthBias - 1));
  v[0] = {0, 0, d.headColour, int16_t(int32_t(p.sx - hx)), int16_t(int32_t(p.sy - hy)), z, 0};
  v[1] = {texW, texH, d.headColour, int16_t(int32_t(p.sx + hx)), int16_t(int32_t(p.sy + hy)), z, 0};
  return true;
}

// The tail quad; false when the camera lies on the bolt's line.
bool WriteTail(DRAW_Vertex6* v, const VEC3& camera, const LaserBolt& b, const LaserBoltDesc& d, float head,
               float fade) {
  // The back end trails by the lag but never falls behind the origin. With a range of 15, tail
  // lengths of 2 and 6 and t = 0.5, the lag is 0.267, so the tail runs from 3.5 to 7.5; a shift of
  // 0.15 moves it to 4.1 and 8.1. The front is capped at the end of the flight, so it does not
  // poke through what was hit.
  float s = std::max(0.0f, b.t - Lag(d, b.t)) * d.range;
  float h = head * d.range;
  const float shift = (h - s) * d.tailShift;
  s += shift;
  h = std::min(h + shift, b.endTime * d.range);
  const VEC3 tail = V3MulAdd(b.origin, b.direction, s), front = V3MulAdd(b.origin, b.direction, h);
  // Each cross product is at right angles to both the flight and the line of sight, which turns
  // the ribbon towards the camera. Its length is the camera's distance from the bolt's line, as
  // the direction is a unit vector, and near 0 there is no side to choose.
  VEC3 u = V3Cross(V3Sub(tail, camera), b.direction), w = V3Cross(V3Sub(front, camera), b.direction);
  const float uu = V3LenSq(u), ww = V3LenSq(w);
  if (uu < kTinySq || ww < kTinySq) return false;
  u = V3Scale(u, d.tailHalfWidth / std::sqrt(uu));
  w = V3Scale(w, d.headEndHalfWidth / std::sqrt(ww));
  // As the bolt fades, the front's texture coordinate slides from 0 to the 32768 used at the back:
  // a fade of 0.5 gives 16384.
  const uint16_t k = uint16_t((1.0f - fade) * 32768.0f);
  auto put = [&](DRAW_Vertex6& o, VEC3 p, uint16_t tu, uint16_t tv) { o = {tu, tv, d.tailColour, p.x, p.y, p.z}; };
  put(v[0], V3Sub(tail, u), 0, 32768);
  // The first and last corners are written twice. In a triangle strip such repeats form triangles
  // without area, which lets neighbouring tails share one strip.
  put(v[1], V3Sub(tail, u), 0, 32768);
  put(v[2], V3Add(tail, u), 32768, 32768);
  put(v[3], V3Sub(front, w), 0, k);
  put(v[4], V3Add(front, w), 32768, k);
  put(v[5], V3Add(front, w), 32768, k);
  return true;
}

}  // namespace

const ActorClassOps LaserFx_Ops = {0,       int32_t(sizeof(LaserBolt)), nullptr, nullptr, LaserFx_Update,
                                   nullptr, LaserFx_Draw,               nullptr, LaserFx_ClearAll};

// The weapon's sounds are named by the weapon when it is built; until then the bolts fly silently.
LaserBoltDesc LaserFx_VeruvEvizezDescs[4] = {
#define LASER_DESC(speed, range, frontStep, headSize, halfWidth, l0, l1)                                        \
  {speed, range, 0.5f, 4, frontStep, 4, 4, 8, 0x4068, 0, 19, 0.0f, 158, 0xC7FF1084u, 0xFFFFFFFFu, headSize, 100, \
   139, 0xC7FF1119u, 0.15f, halfWidth, halfWidth, l0, l1, 0xFFFFFFFFu, 0, 0,                                    \
   {{0, {1, 1, 6, 2}, nullptr}, {0, {1, 3, 20, 1}, nullptr}}, 0, 0, 0, 0, 0, 0, 0}
    LASER_DESC(0.7f, 15.0f, 7.6f, 0.2f, 0.08f, 2.0f, 6.0f),
    LASER_DESC(0.8f, 20.0f, 10.1f, 0.3f, 0.12f, 3.0f, 9.0f),
    LASER_DESC(0.9f, 25.0f, 12.6f, 0.4f, 0.16f, 4.0f, 12.0f),
    LASER_DESC(1.0f, 30.0f, 15.1f, 0.5f, 0.2f, 5.0f, 15.0f),
#undef LASER_DESC
};

// Turns distances and frame counts into times. The range and both tail lengths must be above 0,
// since they are divided by, and step must be set before the two back times that use it.
void LaserFx_Setup(LaserBoltDesc* d) {
  d->lagBase = d->tailLength0 / d->range;
  d->lagSlope = (d->tailLength1 - d->tailLength0) / d->range;
  d->step = d->speed / d->range;
  d->inverseRange = 1.0f / d->range;
  d->frontStepTime = d->frontStep / d->range;
  // The head fades over the shorter tail length: with a range of 15 and a length of 2 the rate is
  // 7.5, so it is gone 0.133 after the end.
  d->fadeRate = d->range / std::min(d->tailLength0, d->tailLength1);
  d->startTime = d->startOffset / d->range;
  d->backStepTime = float(d->backStepFrames) * d->step;
  d->backLookAheadTime = float(d->backLookAheadFrames) * d->step;
  LaserFx_FixupSounds(d);
}

// Run again after changing a signature. Entries without one get null, which the play functions
// take as silence.
void LaserFx_FixupSounds(LaserBoltDesc* d) {
  for (LaserSoundEntry& e : d->sounds) e.sound = e.signature ? LOADER_FixupSound(e.signature) : nullptr;
}

void LaserFx_Init(LaserFxClass* cls, const LaserBoltDesc* desc) {
  ACTOR_InitClass(&cls->actor, &LaserFx_Ops);
  if (desc) {
    LaserFx_BindKeys(cls, desc);
    // LaserFx_BindKeys does not do this for a description bound later. The four VeruvEvizez
    // descriptions share one effect type, so one call covers them.
    FX_InitEffectType(int32_t(desc->effectType));
  }
  cls->counterA = cls->counterB = 0;
  cls->damageIndex = kDamageIndex;
  // Reset here, so an owner that wants its moby passed along with the damage must set source after
  // this call.
  cls->source = nullptr;
}

// The class keeps the pointer, so the description must outlive its use. Bolts in flight switch at
// once, and a different range moves them.
void LaserFx_BindKeys(LaserFxClass* cls, const LaserBoltDesc* desc) {
  cls->desc = desc;
  cls->headKey = WithTexture(desc->headKey, desc->headSlot);
  cls->tailKey = WithTexture(desc->tailKey, desc->tailSlot);
}

// The direction must be of unit length. Without a description or a free actor the shot is silently
// dropped.
void LaserFx_SpawnSegment(LaserFxClass* cls, const VEC3* origin, const VEC3* direction) {
  if (!cls->desc) return;
  int32_t got = 0;
  auto* b = static_cast<LaserBolt*>(ACTOR_Alloc(&got, &cls->actor, 1));
  if (!b || got < 1) return;
  // Both tests begin here, so with a start offset of 0.5 nothing closer than that to the origin is
  // tested.
  const float start = cls->desc->startTime;
  *b = LaserBolt{0.0f, 1.0f, start, start, *origin, *direction, LASER_WORLD_PENDING | LASER_MOBY_PENDING, nullptr};
  LaserFx_PlayOwnedSound(&b->sound, cls->desc, 0, origin);
}

void LaserFx_PlaySound(const LaserBoltDesc* desc, int32_t entry, const VEC3* position) {
  if (!desc->sounds[entry].sound) return;
  SND_Positional* s = SND_AllocPositional(nullptr);
  if (!s) return;
  LaserFx_SetupSound(s, desc, entry, position, nullptr);
  SND_Start(s);
}

void LaserFx_PlayOwnedSound(SND_Positional** handle, const LaserBoltDesc* desc, int32_t entry,
                            const VEC3* position) {
  *handle = nullptr;
  if (!desc->sounds[entry].sound) return;
  SND_Positional* s = SND_AllocPositional(handle);
  if (!s) {
    *handle = nullptr;
    return;
  }
  LaserFx_SetupSound(s, desc, entry, position, handle);
  SND_Start(s);
}

void LaserFx_SetupSound(SND_Positional* sound, const LaserBoltDesc* desc, int32_t entry, const VEC3* position,
                        SND_Positional** handle) {
  const float* m = desc->sounds[entry].mix;
  // The mix values are not passed in their stored order: {1, 3, 20, 1} arrives as 3, 20, 1, 1.
  SND_SetupPositional(sound, desc->sounds[entry].sound, handle, position, 1, 0, 0, 1.0f, 0.5f, m[1], m[2], m[0],
                      m[3]);
}

void LaserFx_StopSound(LaserBolt* bolt) {
  SND_Positional* s = bolt->sound;
  if (!s) return;
  // Both links are cut before the stop, because the bolt's memory may soon hold another bolt. A
  // second call finds null and does nothing.
  s->handleSlot = nullptr;
  bolt->sound = nullptr;
  SND_Stop(s, 1);
}

void LaserFx_ClearAll(ActorClass* cls) {
  for (ActorBlock* b = cls->firstBlock; b; b = b->next)
    for (int32_t i = 0; i < b->used; ++i) LaserFx_StopSound(Bolt(cls, b, i));
}

void LaserFx_Update(ActorClass* actor) {
  LaserFxClass& cls = *Laser(actor);
  if (!cls.desc) return;
  const int32_t slotsA = Slots(actor->total, cls.desc->frontGroupSize);
  const int32_t slotsB = Slots(actor->total, cls.desc->backGroupSize);
  int32_t cA = cls.counterA, cB = cls.counterB;
  // Moving the start on by one each frame passes the turn to other bolts; the remainder also
  // brings the counter back in range when the number of slots has shrunk.
  cls.counterA = (cls.counterA + 1) % slotsA;
  cls.counterB = (cls.counterB + 1) % slotsB;
  for (ActorBlock* b = actor->firstBlock; b; b = b->next) {
    for (int32_t i = 0; i < b->used;) {
      LaserBolt* bolt = Bolt(actor, b, i);
      if (Step(*bolt, cls, slotsA, slotsB, &cA, &cB)) {
        ++i;
        continue;
      }
      // The last bolt fills the gap and i stays put, so the moved bolt still gets its step this
      // frame.
      if (i != b->used - 1) MoveBolt(bolt, Bolt(actor, b, b->used - 1));
      --b->used;
    }
  }
}

void LaserFx_Draw(ActorClass* actor) {
  LaserFxClass& cls = *Laser(actor);
  if (!cls.desc) return;
  const LaserBoltDesc& d = *cls.desc;
  const DRAW_View* view = DRAW_GetView(0);
  uint32_t left = 0;
  auto* start = static_cast<uint8_t*>(DRAW_PeekVertices(kHeadFormat, &left));
  if (!start || !view) return;
  // A multiple of 4 keeps the tails, written back from this end, aligned for their floats.
  left &= ~3u;
  // Heads forward from the cursor, tails backward from the end of the free space.
  uint8_t* heads = start;
  uint8_t* tails = start + left;
  int32_t texW = 1, texH = 1;
  DRAW_GetTargetSize(&texW, &texH, int32_t(DRAW_KeyTexture(cls.headKey)));
  const VEC3 camera{view->camera.m[12], view->camera.m[13], view->camera.m[14]};
  for (ActorBlock* b = actor->firstBlock; b; b = b->next) {
    // Checked for a whole block at its largest possible size, so the writes below need no checks
    // of their own. A block that does not fit ends the drawing for this frame.
    if (uint32_t(tails - heads) < uint32_t(b->used) * (kHeadBytes + kTailBytes)) break;
    for (int32_t i = 0; i < b->used; ++i) {
      LaserBolt& bolt = *Bolt(actor, b, i);
      float h = bolt.t, a = 1.0f;
      if (!(bolt.t < bolt.endTime)) {
        h = bolt.endTime;
        // With endTime 0.6, t = 0.65 and a fade rate of 7.5, a is 1 - 0.05 x 7.5 = 0.625.
        a = std::max(0.0f, 1.0f - (bolt.t - bolt.endTime) * d.fadeRate);
      }
      const VEC3 head = At(bolt, h, d.range);
      if (bolt.sound) bolt.sound->position = head;
      // The cursors move only after a successful write, so a rejected head or tail leaves no gap.
      if (WriteHead(reinterpret_cast<DRAW_Vertex1*>(heads), *view, d, head, a, uint16_t(texW), uint16_t(texH)))
        heads += kHeadBytes;
      if (WriteTail(reinterpret_cast<DRAW_Vertex6*>(tails - kTailBytes), camera, bolt, d, h, a)) tails -= kTailBytes;
    }
  }
  const uint32_t headCount = uint32_t(heads - start) / kHeadBytes;
  const uint32_t tailCount = uint32_t(start + left - tails) / kTailBytes;
  // The tails are moved down behind the heads so that the two items take only the room they use.
  if (headCount) {
    // The heads are not copied, so this relies on the reservation beginning where the peek
    // pointed. It must come before the tails' reservation.
    void* at = DRAW_ReserveVertices(headCount * 2, kHeadFormat);
    if (at) DRAW_PushItem(at, headCount * 2, cls.headKey, 2, 0, nullptr);
  }
  if (tailCount) {
    void* at = DRAW_ReserveVertices(tailCount * 6, kTailFormat);
    if (at) {
      // Source and destination can overlap when the buffer is nearly full, which memcpy does not
      // allow.
      std::memmove(at, tails, tailCount * kTailBytes);
      DRAW_PushItem(at, tailCount * 6, cls.tailKey, 6, 0, nullptr);
    }
  }
}
