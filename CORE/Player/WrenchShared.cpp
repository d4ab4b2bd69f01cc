/*
 * Drives a wrench's two attacks: a swing, which tests points against mobys and the world, and a
 * throw, which flies out on an eased curve and returns to the hand. Both use the hit list in
 * WrenchShared: mobys on it are not struck, and WrenchShared_AddHit puts them there. Sounds and
 * trail materials are shared by all wrenches and set up by the first WrenchShared_Init, which must
 * come before anything is played or drawn. WrenchShared_StartThrow must precede
 * WrenchShared_UpdateThrow, which moves the wrench one step per call. The swing trail is a baked
 * arc placed by the wrench's matrix and timed by the animation.
 */
#include "CORE/Player/WrenchShared.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/DynaGrid.h"
#include "EFFECTS/particles.h"
#include "ENGINE/camera.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_services.h"
#include "SHARED/maths.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"

namespace {

constexpr const char* kPath = "MOBYSHARED/WrenchShared";
constexpr Signature kSwingSound = 0x09B077B5, kHitSound = 0xE2727F03, kThrowSound = 0x64A0B940;
constexpr int32_t kImpactEffect = 14;

// The wrench's tuning: what the shared code reads of the table the Wrench type also uses.
struct WrenchTuning {
  float curveA, curveB;  // the throw curve's slopes: 1 - A at the start, B at the end
  float trailSpacing, throwHitRadius, hitHalfLength, throwDistance, worldRadius, catchRadiusSq;
  VEC3 handOffset;
  float shadowSize, shadowLift, floorTolerance;
};
constexpr WrenchTuning kTuning = {-1.0f, 0.0f, 0.25f, 0.25f, 0.5f, 6.0f, 0.3f, 1.0f * 1.0f,
                                  {-0.15374f, 0.03216f, -0.15372f}, 15.0f, -0.001f, -0.001f};

struct TrailStyle {
  uint16_t texture[2], material[2], alpha[2], colour[2];
};
// Styles 0 to 3 are the plain wrench's and three armor sets'; 4 to 7 tint the same shapes for the
// other full armor sets (colours are 4-4-4-4 without alpha: blue, green, red from the top nibble).
constexpr int32_t kStyleCount = 8;
constexpr TrailStyle kStyles[kStyleCount] = {
    {{21, 21}, {0, 1}, {6, 4}, {0xFFF, 0xFFF}},
    {{1, 0}, {0, 2}, {15, 6}, {0xFFF, 0xAAA}},
    {{49, 61}, {0, 2}, {9, 9}, {0xFFF, 0xFFF}},
    {{49, 49}, {0, 2}, {9, 3}, {0xFFF, 0xFFF}},
    {{1, 0}, {0, 2}, {15, 6}, {0x8CF, 0x48A}},
    {{49, 61}, {0, 2}, {9, 9}, {0xFC8, 0xA84}},
    {{49, 49}, {0, 2}, {9, 3}, {0x8F8, 0x4A4}},
    {{21, 21}, {0, 1}, {6, 4}, {0xF8F, 0xA4A}},
};

// A swing's baked trail: inner and outer point pairs along the arc the wrench head sweeps, in the
// wrench moby's frame, and the growth profile of the segments shown.
struct Trail {
  // profile lists the last point pair shown on each of the first six frames and must stay below
  // points, so 18 pairs allow at most 17. startFrame counts at 30 frames a second.
  int32_t points;  // point pairs
  uint8_t profile[6];
  int32_t mostSegments, startFrame, fadeFrames, leastHold, mostHold;
};
constexpr Trail kTrails[4] = {
    {18, {2, 5, 9, 13, 16, 17}, 17, 17, 6, 3, 9},
    {19, {2, 6, 10, 14, 17, 18}, 17, 7, 10, 7, 13},
    {18, {2, 5, 9, 13, 16, 17}, 17, 7, 10, 7, 13},
    {18, {2, 5, 9, 13, 16, 17}, 17, 7, 10, 7, 13},
};
// Sizes a stack array in WrenchShared_DrawSwingTrail, so it has to be at least the largest points
// value in kTrails, 19 for trail 1.
enum { kMostPairs = 19 };

// The arc of trail n: a quarter turn about the moby's up axis at radii 0.4 (inner) and 0.9 (outer).
void TrailPoint(VEC4* out, int32_t trail, int32_t pair, bool outer) {
  // Pairs run evenly from -45 to +45 degrees, and each further trail is turned by another 0.3
  // radians. For trail 0 the middle of the arc lies at angle 0, straight along the z axis.
  const float a = (float(pair) / float(kTrails[trail].points - 1) - 0.5f) * 1.5707964f + 0.3f * float(trail);
  const float r = outer ? 0.9f : 0.4f;
  *out = VEC4{r * std::sin(a), 0.8f, r * std::cos(a), 1.0f};
}

GDE_Sound* s_swing;
GDE_Sound* s_hit;
GDE_Sound* s_throw;
bool s_startedUp;  // the sounds are looked up and the trail materials set up

// The three trail materials: alpha-blended, then two additive ones (the third marks the stencil).
// Each draw binds its style's texture into the one it uses.
GDE_Material s_trailMaterials[3];
// Byte offsets into a material layer, written through a byte pointer in SetUpTrailMaterials. The
// compiler cannot check them, so a change to the layer's layout has to be matched here.
enum { kTrailBlendOp = 52, kTrailBlendKind = 53 };

void SetUpTrailMaterials() {
  for (int i = 0; i < 3; ++i) {
    GDE_Material& m = s_trailMaterials[i];
    m = GDE_Material{};
    m.flags = i == 2 ? 0x2u | 0x4u : 0x2u;
    m.layerCount = 1;
    m.layers[0].textureCount = 1;
    m.layers[0].textureSlot[0] = uint16_t(TEXSIG_Slot(0));
    uint8_t* pass = reinterpret_cast<uint8_t*>(&m.layers[0]);
    pass[kTrailBlendKind] = 18;
    pass[kTrailBlendOp] = i == 0 ? 0 : 1;
  }
}

void Play(Moby* m, GDE_Sound* s, SND_Positional** handle) {
  if (!s || !m) return;
  MOBY_PlaySound(m, s, handle, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
}

GDE_Sound* FindSound(Signature sig, const char* what, int line) {
  GDE_Sound* s = LOADER_FixupSound(sig);
  if (!s) {
    ERR_SetContext(ERR_WARNING, "WrenchShared_Init", kPath, line, "");
    ERR_Report("Unable to find wrench %s sound 0x%08X.", what, sig);
  }
  return s;
}

VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }

// Mobys of the two grids in the box, into the shared candidate buffer.
uint32_t QueryGrids(const VEC3& lo, const VEC3& hi) {
  if (!DynaGrid.built || !DynaGrid.candidates) return 0;
  // The second query writes behind the first and gets only the room left. The buffer is shared, so
  // the next query overwrites these results.
  uint32_t n = GRID_QueryBox(DynaGrid.candidates, DynaGrid.candidateCapacity, &DynaGrid.grids[0], &lo, &hi, 0, 0);
  n += GRID_QueryBox(DynaGrid.candidates + n, DynaGrid.candidateCapacity - n, &DynaGrid.grids[1], &lo, &hi, 0, 0);
  return n;
}

// Uses the form's collision primitives when it has some, otherwise the bounding box. There the
// point is clamped to the box and the distance to that nearest spot is compared: 0.2 outside the
// box with radius 0.25 gives 0.04 <= 0.0625, a touch. A point inside is at distance zero.
bool Touches(const Moby* m, const VEC3& point, float radius) {
  const MobyForm* form = MOBY_GetForm(m);
  if (form && form->prims[0] && form->prims[0]->count)
    return COLL_SphereVsMobyPrims(&point, form->prims[0]->prims, form->prims[0]->count, m, radius) != 0;
  VEC3 lo, hi;
  if (!MOBY_GetBounds(&lo, &hi, m)) return false;
  const float x = std::fmax(lo.x, std::fmin(point.x, hi.x)), y = std::fmax(lo.y, std::fmin(point.y, hi.y)),
              z = std::fmax(lo.z, std::fmin(point.z, hi.z));
  return V3LenSq(V3Sub(VEC3{x, y, z}, point)) <= radius * radius;
}

// Mirrors the progress about 0.5, so 0.3 becomes 0.7. WrenchShared_ThrowCurve gives 0.84 for both,
// so the wrench heads home from the same fraction of the way. Emptying the hit list lets mobys
// struck on the way out be struck again. From 0.5 on nothing changes.
void TurnBack(WrenchShared* w) {
  if (w->throwProgress < 0.5f) {
    w->throwProgress = 1.0f - w->throwProgress;
    if (!w->returning) {
      w->returning = 1;
      w->hitCount = 0;
    }
  }
}

void Impact(WrenchShared* w, Moby* wrench, const VEC3& at) {
  if (w->impactShown) return;
  WrenchShared_SpawnImpactFx(wrench, &at);
  WrenchShared_PlayImpactSound(wrench);
  w->impactShown = 1;
}

}  // namespace

bool WrenchShared_WasHit(const WrenchShared* w, const Moby* m) {
  for (uint32_t i = 0; i < w->hitCount && i < WRENCH_HIT_LIST; ++i)
    if (w->hitList[i] == m) return true;
  return false;
}

// Returns true when the moby is on the list afterwards, also if it was there before; false means
// the list is full and nothing was stored.
bool WrenchShared_AddHit(WrenchShared* w, Moby* struck) {
  if (WrenchShared_WasHit(w, struck)) return true;
  if (w->hitCount >= WRENCH_HIT_LIST) return false;
  w->hitList[w->hitCount++] = struck;
  return true;
}

void WrenchShared_Init(WrenchShared* w) {
  // Once at start-up: a wrench is made again at every switch back to it, and a missing sound is
  // reported once, not at every making.
  if (!s_startedUp) {
    s_swing = FindSound(kSwingSound, "swing", __LINE__);
    s_hit = FindSound(kHitSound, "hit", __LINE__);
    s_throw = FindSound(kThrowSound, "throw", __LINE__);
    SetUpTrailMaterials();
    s_startedUp = true;
  }
  std::memset(w, 0, sizeof *w);
  w->throwSound = nullptr;
  // Zero is a real hold length to the trail code, which takes a negative hold as not chosen yet,
  // so the cleared value will not do here.
  w->trailHold = -1;
}

void WrenchShared_ForgetStartUp() { s_startedUp = false; }
const GDE_Material* WrenchShared_TrailMaterial(int32_t index) {
  return index >= 0 && index < 3 ? &s_trailMaterials[index] : nullptr;
}

void WRENCH_PlaySwingSound(Moby* wrench) { Play(wrench, s_swing, nullptr); }
void WrenchShared_PlayImpactSound(Moby* wrench) { Play(wrench, s_hit, nullptr); }
void WrenchShared_SpawnImpactFx(Moby*, const VEC3* point) { FX_SpawnEffect(kImpactEffect, point); }

// Returns the result of the last damage callback made, or 0 if none was. No points means nothing
// happens, and the swing step does not advance either.
int32_t WrenchShared_SwingStrikes(WrenchShared* w, Moby* wrench, Moby* excluded, const VEC3* points, uint32_t count,
                                  const WrenchCallbacks* callbacks, float radius) {
  int32_t result = 0;
  if (count == 0) return result;
  VEC3 lo = points[0], hi = points[0], sum{0, 0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    lo = VEC3{std::fmin(lo.x, points[i].x), std::fmin(lo.y, points[i].y), std::fmin(lo.z, points[i].z)};
    hi = VEC3{std::fmax(hi.x, points[i].x), std::fmax(hi.y, points[i].y), std::fmax(hi.z, points[i].z)};
    sum = V3Add(sum, points[i]);
  }
  lo = V3Sub(lo, VEC3{radius, radius, radius});
  hi = V3Add(hi, VEC3{radius, radius, radius});
  struct Strike {
    Moby* moby;
    uint32_t point;
  } strikes[WRENCH_MAX_STRIKES];
  uint32_t struck = 0;
  const uint32_t found = QueryGrids(lo, hi);
  // Strikes are gathered into a local array before any callback runs, because the candidates sit
  // in a shared buffer that a callback could refill with a query of its own.
  for (uint32_t c = 0; c < found && struck < WRENCH_MAX_STRIKES; ++c) {
    GridHandle* h = DynaGrid.candidates[c];
    if (!h || h->kind != OBJ_KIND_MOBY) continue;
    Moby* m = static_cast<Moby*>(h->owner);
    if (!m || !m->type || !m->type->damage || m == excluded || WrenchShared_WasHit(w, m)) continue;
    for (uint32_t i = 0; i < count; ++i) {
      if (!Touches(m, points[i], radius)) continue;
      strikes[struck++] = Strike{m, i};
      break;
    }
  }
  for (uint32_t i = 0; i < struck; ++i) {
    // A moby the full hit list cannot hold is not struck in this swing.
    if (w->hitCount >= WRENCH_HIT_LIST && !WrenchShared_WasHit(w, strikes[i].moby)) continue;
    WrenchShared_PlayImpactSound(wrench);
    if (callbacks && callbacks->damage) result = callbacks->damage(wrench, strikes[i].moby, &points[strikes[i].point]);
  }
  // No further impact effect is shown while impactShown stays set. A struck moby takes precedence;
  // otherwise the world is tested at the mean of the points, and only on even steps, which halves
  // the queries.
  if (!w->impactShown) {
    if (struck) {
      WrenchShared_SpawnImpactFx(wrench, &points[strikes[0].point]);
      w->impactShown = 1;
    } else if ((w->swingStep & 1) == 0) {
      const VEC3 mid = V3Scale(sum, 1.0f / float(count));
      VEC3 moved, contact;
      if (COLL_MobyQuery(&moved, &contact, &mid, 0x28, 0, kTuning.worldRadius)) {
        WrenchShared_PlayImpactSound(wrench);
        WrenchShared_SpawnImpactFx(wrench, &contact);
        w->impactShown = 1;
      }
    }
  }
  ++w->swingStep;
  return result;
}

void WrenchShared_StartThrow(WrenchShared* w, Moby* wrench, const MATRIX4* thrower, const VEC3* dir) {
  w->hitCount = w->returning = w->impactShown = 0;
  w->throwProgress = w->throwSpin = 0.0f;
  w->throwFrame = wrench->matrix;
  // WrenchShared_UpdateThrow spins rows 0 and 1 about row 2, so putting the thrower's row 1 there
  // makes it the spin axis. The minus sign keeps the frame from being mirrored: x cross -z is y.
  // The position stays the wrench's own.
  w->throwFrame.row[0] = thrower->row[0];
  w->throwFrame.row[1] = VEC4{-thrower->row[2].x, -thrower->row[2].y, -thrower->row[2].z, 0.0f};
  w->throwFrame.row[2] = thrower->row[1];
  w->throwDir = VEC4{dir->x, dir->y, dir->z, 0.0f};
  const VEC3 target = V3MulAdd(V3Add(Pos(wrench), kTuning.handOffset), *dir, kTuning.throwDistance);
  w->throwTarget = VEC4{target.x, target.y, target.z, 1.0f};
  Play(wrench, s_throw, &w->throwSound);
}

float WrenchShared_ThrowCurve(float s, float progress) {
  const float p = progress < 0.5f ? 2.0f * progress : 1.0f - 2.0f * (progress - 0.5f);
  const float A = kTuning.curveA, B = kTuning.curveB;
  return s * ((B - 1.0f - A) * p * p * p + (2.0f * A - B + 1.0f) * p * p + (1.0f - A) * p);
}

// Tests the two given points and returns true when the wrench must turn back, which takes a damage
// result of 4 or a struck type of kind 4. Other strikes let it fly on.
bool WrenchShared_HitAlongThrow(WrenchShared* w, Moby* wrench, Moby* excluded, const VEC3* points,
                                const WrenchThrowParams* params) {
  bool stop = false;
  for (int k = 0; k < 2; ++k) {
    Moby* found[WRENCH_MAX_STRIKES];
    const int32_t n = COLL_GatherMobysTouchingSphere(found, WRENCH_MAX_STRIKES, &points[k], 0, 0, 0xFFFFFFFFu, 0,
                                                     kTuning.throwHitRadius);
    for (int32_t i = 0; i < n; ++i) {
      Moby* m = found[i];
      if (m == excluded || (params && m == params->owner)) continue;
      if (WrenchShared_WasHit(w, m)) break;
      // A moby the full hit list cannot hold is not struck in this leg.
      if (w->hitCount >= WRENCH_HIT_LIST) continue;
      WrenchShared_PlayImpactSound(wrench);
      int32_t r = 0;
      if (m->type && m->type->damage && params && params->damage) r = params->damage(wrench, m, &points[k]);
      WrenchShared_SpawnImpactFx(wrench, &points[k]);
      w->impactShown = 1;
      if (r == 4 || (m->type && m->type->kind == 4)) stop = true;
    }
  }
  return stop;
}

// The order matters: the wrench is turned and placed first, then hits and the world are tested
// from that place, and a contact may move it or turn it back. Returns true when the wrench is
// home. Without params neither spin nor progress advances.
bool WrenchShared_UpdateThrow(WrenchShared* w, Moby* wrench, const MATRIX4* hand, const WrenchThrowParams* params) {
  // The spin, then the throw's frame.
  const float c = std::cos(w->throwSpin), s = std::sin(w->throwSpin);
  const MATRIX4& f = w->throwFrame;
  MATRIX4& m = wrench->matrix;
  for (int i = 0; i < 3; ++i) {
    m.m[i] = c * f.m[i] + s * f.m[4 + i];
    m.m[4 + i] = -s * f.m[i] + c * f.m[4 + i];
    m.m[8 + i] = f.m[8 + i];
  }
  const VEC3 o = kTuning.handOffset;
  const VEC3 turned{c * o.x + s * o.z, o.y, -s * o.x + c * o.z};
  VEC3 offset;
  MTX_TransformVec(&offset, hand, &turned);
  if (params) w->throwSpin += params->spinStep;
  w->throwProgress = std::fmin(w->throwProgress + (params ? params->progressStep : 0.0f), 1.0f);
  // The way out starts from where the throw began; the way back ends 0.3 above the hand as it is
  // now, so a moving thrower still gets the wrench back. At the switch both lines meet in the
  // target, since the curve is 1 at 0.5.
  const VEC3 start = w->throwProgress < 0.5f ? V3Add(VEC3{f.m[12], f.m[13], f.m[14]}, offset)
                                             : VEC3{hand->m[12], hand->m[13] + 0.3f, hand->m[14]};
  const VEC3 target{w->throwTarget.x, w->throwTarget.y, w->throwTarget.z};
  const VEC3 at = V3MulAdd(start, V3Sub(target, start), WrenchShared_ThrowCurve(1.0f, w->throwProgress));
  m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z, m.m[15] = 1.0f;
  if (w->throwProgress >= 0.5f && !w->returning) {
    w->returning = 1;
    w->hitCount = 0;
  }
  bool home = w->throwProgress >= 1.0f ||
              (w->throwProgress >= 0.5f && V3LenSq(V3Sub(at, start)) <= kTuning.catchRadiusSq);
  // The shadow on the floor below.
  if (MOBY_DrawToTarget(wrench, 72, kTuning.shadowSize)) {
    float drop = 0.0f;
    CollisionResult floor{};
    if (COLL_FloorQuery(&drop, &floor, &at, 0, 0, 50.0f)) {
      // shadowLift is negative, so subtracting it raises the quad 0.001 above the floor, which
      // keeps the two surfaces from coinciding.
      const VEC3 p{at.x, at.y - drop - kTuning.shadowLift, at.z};
      MOBY_DrawGroundQuad(&p, &floor.normal, 0.5f);
    }
  }
  const VEC3 x{m.m[0], m.m[1], m.m[2]};
  const VEC3 ends[2] = {V3MulAdd(at, x, kTuning.hitHalfLength * 0.5f), V3MulAdd(at, x, -kTuning.hitHalfLength * 0.5f)};
  if (WrenchShared_HitAlongThrow(w, wrench, params ? params->owner : nullptr, ends, params)) {
    TurnBack(w);
    if (!w->impactShown) Impact(w, wrench, at);
    else if (w->impactShown == 1) {
      WrenchShared_PlayImpactSound(wrench);
      w->impactShown = 2;
    }
    return home;
  }
  VEC3 moved, contact;
  if (!COLL_MobyQuery(&moved, &contact, &at, 0x828, 0, kTuning.worldRadius)) return home;
  // floorTolerance is negative, so the contact must lie more than 0.001 below the centre to count
  // as floor. With a floor at 2.0 the centre is put at 2.3, worldRadius above, and the flight goes
  // on. Any other contact turns the wrench back.
  if (contact.y < at.y + kTuning.floorTolerance) {
    // A floor met from above: ride over it.
    m.m[13] = contact.y + kTuning.worldRadius;
    return home;
  }
  m.m[12] = moved.x, m.m[13] = moved.y, m.m[14] = moved.z;
  TurnBack(w);
  if (!w->impactShown) {
    VEC3 fx = contact;
    if (const MATRIX4* cam = CAM_GetViewCamera()) {
      // Moves the effect half a unit from the contact towards the camera, in front of the surface
      // struck. The length test avoids dividing by almost zero when the camera sits on the
      // contact.
      VEC3 toCam = V3Sub(VEC3{cam->m[12], cam->m[13], cam->m[14]}, contact);
      const float l2 = V3LenSq(toCam);
      if (l2 >= 0x1p-22f) fx = V3MulAdd(contact, toCam, 0.5f / std::sqrt(l2));
    }
    Impact(w, wrench, fx);
  }
  return home;
}

void WrenchShared_StopThrowSound(WrenchShared* w) {
  if (w->throwSound) MOBY_StopSound(w->throwSound);
  w->throwSound = nullptr;
}

// out needs room for four points: two along the line from joint 3 to joint 9, flattened to joint
// 3's height, then their midpoints with the previous call's pair, which fill the gap a fast swing
// leaves. Returns the spacing.
float WrenchShared_BuildSwingSegment(WrenchShared* w, VEC3* out, Moby* wrench) {
  VEC3 a, b;
  MOBY_GetJointWorldPos(wrench, &a, 3);
  MOBY_GetJointWorldPos(wrench, &b, 9);
  b.y = a.y;
  VEC3 d = V3Sub(b, a);
  const float l = std::sqrt(V3LenSq(d));
  d = l > 0.0f ? V3Scale(d, 1.0f / l) : VEC3{0, 0, 0};
  // The outer point lies at three spacings, so a quarter of the length keeps it inside: a length
  // of 0.6 gives 0.15 and 0.45, a length of 2 is held to 0.25 and 0.75.
  const float s = std::fmin(kTuning.trailSpacing, l * 0.25f);
  out[0] = V3MulAdd(a, d, s);
  out[1] = V3MulAdd(a, d, 3.0f * s);
  out[2] = V3Scale(V3Add(out[0], w->trailPrevInner), 0.5f);
  out[3] = V3Scale(V3Add(out[1], w->trailPrevOuter), 0.5f);
  w->trailPrevInner = out[0];
  w->trailPrevOuter = out[1];
  return s;
}

// Needs two points for each of segments + 1 pairs and room for six vertices a segment; returns the
// vertex count. alpha fills the top nibble: 6 with colour 0xFFF gives 0x6FFF. Only its low four
// bits count, so 16 would become 0.
int32_t WrenchShared_BuildTrailStrip(WrenchTrailVertex* out, const VEC4* points, int32_t segments, int32_t alpha,
                                     int16_t vStart, int16_t vEnd, uint16_t colour) {
  int32_t n = 0;
  const uint16_t c = uint16_t((colour & 0x0FFF) | (uint32_t(alpha & 0xF) << 12));
  auto put = [&](const VEC4& p, int32_t seg, bool outer) {
    WrenchTrailVertex& v = out[n++];
    v.u = int16_t(2048 - seg * 2048 / (segments ? segments : 1));
    v.v = outer ? vEnd : vStart;
    v.colour = c;
    v.normal[0] = 0, v.normal[1] = 127, v.normal[2] = 0, v.pad = 0;
    v.x = p.x, v.y = p.y, v.z = p.z;
  };
  for (int32_t s = 0; s < segments; ++s) {
    const VEC4 &i0 = points[2 * s], &o0 = points[2 * s + 1], &i1 = points[2 * s + 2], &o1 = points[2 * s + 3];
    put(i0, s, false), put(o0, s, true), put(i1, s + 1, false);
    put(i1, s + 1, false), put(o0, s, true), put(o1, s + 1, true);
  }
  return n;
}

int32_t WrenchShared_DrawSwingTrail(int16_t* hold, Moby* wrench, Moby* hero, int32_t trail, int32_t style) {
  if (trail < 0 || trail > 3 || style < 0 || style >= kStyleCount || !wrench) return 0;
  const Trail& t = kTrails[trail];
  const float f = MOBY_GetAnimTime(hero && hero->mixer ? hero : wrench) * 30.0f;
  if (f <= float(t.startFrame)) return 0;
  const int32_t end = t.startFrame + 6 - 1;
  int32_t last, segments;  // the last point pair shown and how many segments end there
  float alpha = 1.0f, holdAlpha = 1.0f;
  int32_t holdSegments = 0;
  if (f < float(end)) {
    const float x = f - float(t.startFrame);
    // Trail 0 at frame 18.5 gives x = 1.5, so entries 5 and 9 are blended to 7: the trail ends at
    // pair 7 with 7 segments.
    const int32_t i = int32_t(x);
    const float frac = x - float(i);
    const float a = t.profile[i], b = t.profile[i + 1 < 6 ? i + 1 : 5];
    last = int32_t(std::lround(a + (b - a) * frac));
    segments = last < t.mostSegments ? last : t.mostSegments;
  } else {
    // Picked once and then kept, as a hold of 0 or more is left alone. The upper bound is not
    // reached: trail 0 gets 3 to 8.
    if (*hold < 0) *hold = int16_t(t.mostHold > t.leastHold ? t.leastHold + std::rand() % (t.mostHold - t.leastHold)
                                                             : t.leastHold);
    last = t.profile[5];
    const float since = f - float(end);
    const int32_t whole = last < t.mostSegments ? last : t.mostSegments;
    alpha = std::fmax(1.0f - since / float(t.fadeFrames), 0.0f);
    holdAlpha = *hold > 0 ? std::fmax(1.0f - since / float(*hold), 0.0f) : 0.0f;
    // Of 17 segments, 8 fade over fadeFrames and 9 over the hold. Both parts end at the same last
    // pair, so the trail draws in towards it. For trail 0, three frames after end with a hold of
    // 6, both factors are 0.5 and 4 segments are left in each part.
    segments = int32_t(float(whole / 2) * alpha);
    holdSegments = int32_t(float(whole - whole / 2) * holdAlpha);
    if (segments == 0 && holdSegments == 0) {
      *hold = -1;
      return 0;
    }
  }
  if (last >= t.points) last = t.points - 1;
  VEC4 points[2 * kMostPairs];
  for (int32_t pair = 0; pair < t.points; ++pair) {
    VEC4 inner, outer;
    TrailPoint(&inner, trail, pair, false);
    TrailPoint(&outer, trail, pair, true);
    VEC3 wi, wo;
    const VEC3 li{inner.x, inner.y, inner.z}, lo{outer.x, outer.y, outer.z};
    MTX_TransformPoint(&wi, &wrench->matrix, &li);
    MTX_TransformPoint(&wo, &wrench->matrix, &lo);
    points[2 * pair] = VEC4{wi.x, wi.y, wi.z, 1.0f};
    points[2 * pair + 1] = VEC4{wo.x, wo.y, wo.z, 1.0f};
  }
  const TrailStyle& st = kStyles[style];
  int32_t queued = 0;
  struct Part {
    int32_t segments;
    float alpha;
  } parts[2] = {{segments, alpha}, {holdSegments, holdAlpha}};
  for (const Part& part : parts) {
    int32_t n = part.segments;
    if (n > last) n = last;
    if (n <= 0) continue;
    const int32_t first = last - n;
    for (int outline = 0; outline < 2; ++outline) {
      const int32_t vertices = n * 6;
      // The GE reads the vertices while the frame is drawn: from the pool that outlives the frame.
      auto* v = static_cast<WrenchTrailVertex*>(SORT_AllocFrameWordsDB(uint32_t(vertices) * sizeof(WrenchTrailVertex)));
      auto* centres = static_cast<VEC4*>(SORT_AllocFrameWords(uint32_t(n * 2) * sizeof(VEC4)));
      if (!v || !centres) return queued;
      const int32_t a = int32_t(float(st.alpha[outline]) * part.alpha);
      WrenchShared_BuildTrailStrip(v, &points[2 * first], n, a, 0, 2048, st.colour[outline]);
      // The second pass is pushed 0.05 against the camera's row 2 and raised by 0.025, so the two
      // shapes do not coincide. The centroids are taken afterwards, so they match the moved
      // vertices.
      if (outline) {
        const MATRIX4* cam = CAM_GetViewCamera();
        const VEC3 fwd = cam ? VEC3{cam->m[8], cam->m[9], cam->m[10]} : VEC3{0, 0, 1};
        for (int32_t k = 0; k < vertices; ++k) {
          v[k].x -= fwd.x * 0.05f, v[k].y -= fwd.y * 0.05f - 0.025f, v[k].z -= fwd.z * 0.05f;
        }
      }
      SORT_TriangleCentroids(centres, reinterpret_cast<const uint8_t*>(v), uint32_t(n * 2));
      GDE_Material& material = s_trailMaterials[st.material[outline]];
      material.layers[0].textureSlot[0] = uint16_t(TEXSIG_Slot(uint32_t(st.texture[outline])));
      if (!SORT_QueueTrailTriangles(v, centres, uint32_t(n * 2), &material)) return queued;
    }
    // A part counts only once both of its passes are queued; when frame memory or the queue runs
    // out, the early returns give the parts finished before.
    queued += n;
  }
  return queued;
}
