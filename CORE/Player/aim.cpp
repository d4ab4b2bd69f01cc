/*
 * Works out where a shot lands and draws the reticle there or on a target. AIM_SolveTrajectory
 * casts its rays in order and hands the first hit to AIM_CheckImpact, which accepts or refuses the
 * surface and, for a weapon a player owns, draws the reticle on it, grey when refused. The state
 * between draws lives in the caller's Reticle, which RETICLE_InitStyle must fill first. Drawing is
 * also what advances the spin and the lock pulse, so their speed follows the number of draws and
 * not the clock.
 */
#include "CORE/Player/aim.h"

#include <cmath>

#include "CORE/Player/player.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/draw.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "ENGINE/sort.h"
#include "SHARED/matrix.h"

namespace {

constexpr float kPulseStep = 0.1f, kPulseGrowth = 1.5f;
constexpr uint32_t kBlockedColour = 0x77CCCCCCu;
constexpr uint16_t kAimMask = 0x78, kProbeMask = 0x68;
constexpr float kFirstPersonReach = 15.0f, kDownProbe = 5.0f;
constexpr float kPi = 3.14159265f;

// A spin of 0.020944 radians is 1.2 degrees a draw, a full turn in 300 draws.
constexpr ReticleStyle kStyles[4] = {
    {0.020944f, 0.0f, 0.35f, 0.35f, 0x770000FF, 0x770000FF, 0x770000FF, 0x770000FF},
    {0.020944f, 0.020944f, 2.0f, 2.0f, 0x77D29452, 0x77D29452, 0x77D29452, 0x770000FF},
    {0.020944f, 0.0f, 0.5f, 0.5f, 0xFF0000FF, 0, 0xFF0000FF, 0},
    {0.020944f, 0.0f, 0.5f, 0.5f, 0xFF0000FF, 0, 0xFF0000FF, 0},
};
struct StyleKeys {
  int32_t remap1, remap2;  // -1: none
  uint32_t base;
};
constexpr StyleKeys kKeys[4] = {{66, 67, 0xC00070C5}, {68, 69, 0xC00070C5}, {19, -1, 0x500030C5}, {19, -1, 0x500030C5}};

struct TargetScale {
  Signature type;
  float factor;
};
constexpr TargetScale kTargetScale[4] = {{0x8D4C861D, 2.0f}, {0xC78F8181, 4.0f}, {0x131380AC, 2.0f}, {0xB9CDB17C, 2.0f}};

// Puts the texture slot into bits 16 to 26 of the key and keeps the rest. Slot 5 in 0xC00070C5
// gives 0xC00570C5; the mask stops a larger slot from spilling into the bits above.
uint32_t Key(uint32_t base, int32_t remap) {
  return (base & ~(0x7FFu << 16)) | (uint32_t(TEXSIG_Slot(uint32_t(remap))) & 0x7FFu) << 16;
}

// Corrects by one turn at most, which is enough while each step is small: 3.15 becomes about
// -3.133.
float Wrap(float a) {
  if (a > kPi) return a - 2.0f * kPi;
  if (a < -kPi) return a + 2.0f * kPi;
  return a;
}

void Turn(Reticle* r) {
  r->angle1 = Wrap(r->angle1 - r->style->spin1);
  if (r->key2) r->angle2 = Wrap(r->angle2 + r->style->spin2);
}

VEC3 Row(const MATRIX4* m, int i) { return VEC3{m->row[i].x, m->row[i].y, m->row[i].z}; }

// A ray along dir (unit) for length; the hit distance.
bool Ray(float* distance, CollisionResult* hit, const VEC3& start, const VEC3& dir, float length) {
  *hit = CollisionResult{};
  return COLL_LosQuery(distance, hit, &start, &dir, kAimMask, 0, 0, length) != 0;
}

// Below a length of 2^-11, about 0.0005, the vector comes back unchanged with length 0, which
// avoids dividing by almost nothing. Callers must not take the result as unit length in that case.
VEC3 UnitOr(const VEC3& v, float* length) {
  const float l2 = V3LenSq(v);
  if (l2 < 0x1p-22f) {
    *length = 0.0f;
    return v;
  }
  *length = std::sqrt(l2);
  return V3Scale(v, 1.0f / *length);
}

}  // namespace

bool RETICLE_InitStyle(Reticle* r, int32_t style, int32_t remap1, int32_t remap2, const ReticleStyle* record) {
  if (style < 0 || style > 4) return false;
  r->target = nullptr;
  r->pulseState = 0;
  r->locked = 0;
  r->angle1 = r->angle2 = 0.0f;
  r->targetKind = 0;
  if (style == 4) {
    if (!record) return false;
    r->style = record;
    r->key1 = Key(0xC00030C5u, remap1);
    // A caller's style marks a missing second sprite with remap 0, while the built-in table uses
    // -1.
    r->key2 = remap2 ? Key(0xC00030C5u, remap2) : 0;
    return true;
  }
  r->style = &kStyles[style];
  r->key1 = Key(kKeys[style].base, kKeys[style].remap1);
  r->key2 = kKeys[style].remap2 >= 0 ? Key(kKeys[style].base, kKeys[style].remap2) : 0;
  return true;
}

void RETICLE_SetTarget(Reticle* r, uint8_t locked, Moby* m, int32_t kind) {
  // Locking the same target again leaves the pulse running, so this can be called every frame. The
  // new kind is then ignored too.
  if (locked && m != r->target) {
    r->pulseState = 1;
    r->pulseTime = 0.0f;
    r->target = m;
    r->targetKind = kind;
  } else if (!locked) {
    r->pulseState = 0;
    r->pulseTime = 0.0f;
    r->target = nullptr;
    r->targetKind = 0;
  }
  r->locked = locked;
}

void RETICLE_SetBlocked(Reticle* r, uint8_t blocked) { r->pulseState = blocked ? 2 : 0; }

void RETICLE_GetLook(Reticle* r, float* w, float* h, uint32_t* c1, uint32_t* c2) {
  const ReticleStyle& s = *r->style;
  float scale = 1.0f;
  // The scale rises to 1.5 and falls back: 1.1 at time 0.1, 1.5 at 0.5, 1.3 at 0.7. The draw that
  // reaches 1.0 ends the pulse at the plain size.
  if (r->pulseState == 1) {
    r->pulseTime += kPulseStep;
    if (r->pulseTime < 0.5f) {
      scale = 1.0f + (kPulseGrowth - 1.0f) * r->pulseTime * 2.0f;
    } else if (r->pulseTime < 1.0f) {
      scale = kPulseGrowth - (kPulseGrowth - 1.0f) * (r->pulseTime - 0.5f) * 2.0f;
    } else {
      r->pulseState = 0;
      r->pulseTime = 0.0f;
    }
  }
  if (r->locked && r->targetKind == 1 && r->target && r->target->type) {
    for (const TargetScale& t : kTargetScale)
      if (t.type == r->target->type->name) scale *= t.factor;
  }
  *w = s.halfWidth * scale;
  *h = s.halfHeight * scale;
  if (r->pulseState == 2) {
    *c1 = *c2 = kBlockedColour;
  } else if (r->locked) {
    *c1 = s.colour1Locked, *c2 = s.colour2Locked;
  } else {
    *c1 = s.colour1, *c2 = s.colour2;
  }
}

void RETICLE_Draw(Reticle* r, const VEC3* position, int32_t bias) {
  if (!r->style) return;
  Turn(r);
  float w, h;
  uint32_t c1, c2;
  RETICLE_GetLook(r, &w, &h, &c1, &c2);
  DRAW_AllocQuadEx(position, r->key1, c1, bias, w, h, std::cos(r->angle1), std::sin(r->angle1));
  if (r->key2) DRAW_AllocQuadEx(position, r->key2, c2, bias, w, h, std::cos(r->angle2), std::sin(r->angle2));
}

void RETICLE_DrawAlong(Reticle* r, const VEC3* origin, const VEC3* dir, float d) {
  if (!r->style) return;
  Turn(r);
  float w, h;
  uint32_t c1, c2;
  RETICLE_GetLook(r, &w, &h, &c1, &c2);
  const VEC3 at = V3MulAdd(*origin, *dir, d);
  // The sine goes where the cosine would.
  DRAW_OrientedQuad(&at, dir, r->key1, c1, w * 0.5f, h * 0.5f, std::sin(r->angle1), std::cos(r->angle1));
  if (r->key2) DRAW_OrientedQuad(&at, dir, r->key2, c2, w * 0.5f, h * 0.5f, std::sin(r->angle2), std::cos(r->angle2));
}

bool AIM_CheckImpact(Moby* w, const VEC3* P, const CollisionResult* hit, VEC3* out, Reticle* r, const AimTuning* t,
                     Signature ignore) {
  bool refused = false;
  // An ignored type is not passed through: the shot still ends on it and is refused. A zero
  // signature turns the test off.
  if (hit->kind == OBJ_KIND_MOBY && ignore) {
    const Moby* m = static_cast<const Moby*>(hit->object);
    refused = m && m->type && m->type->name == ignore;
  }
  // Polygons with bit 0x4 depend on acceptFlagged alone and skip the slope test. The others are
  // held to minNormalY, where 0.5 allows slopes up to 60 degrees, and to bit 0x1 only when
  // acceptPlain is 0.
  if (hit->polyFlags & 0x4) {
    refused = refused || !t->acceptFlagged;
  } else if (!t->acceptPlain && (hit->normal.y < t->minNormalY || (hit->polyFlags & 0x1))) {
    refused = true;
  }
  const bool ok = !refused;
  if (ok) *out = *P;
  if (r && PLAYER_IsPlayer(PLAYER_OwnerOf(w))) {
    RETICLE_SetBlocked(r, !ok);
    float l;
    const VEC3 n = UnitOr(hit->normal, &l);
    // This and the 0.05 passed below hold the sprite about 0.06 off the surface so that it does
    // not sink into it.
    const VEC3 at = V3MulAdd(*P, hit->normal, 0.01f);
    RETICLE_DrawAlong(r, &at, &n, 0.05f);
  }
  return ok;
}

bool AIM_SolveTrajectory(Moby* w, const MATRIX4* L, uint8_t firstPerson, VEC3* out, Reticle* r, const AimTuning* t,
                         Signature ignore) {
  Player* owner = PLAYER_OwnerOf(w);
  const Moby* h = owner ? owner->heroMoby : nullptr;
  const VEC3 U = h ? Row(&h->matrix, 1) : VEC3{0, 1, 0};
  CollisionResult hit;
  float dist = 0.0f;
  if (firstPerson) {
    // D is the level forward, right cross up. The look is followed only when it points further
    // down than the tuned angle; with downCos 0.8 and downSin -0.6, a level look shoots along 0.8
    // D - 0.6 U instead.
    const VEC3 D = V3Cross(Row(L, 0), U), F = Row(L, 2), start = Row(L, 3);
    const VEC3 dir = (V3Dot(Row(L, 0), V3Cross(F, D)) < 0.0f && V3Dot(F, D) <= t->downCos)
                         ? F
                         : V3Add(V3Scale(D, t->downCos), V3Scale(U, t->downSin));
    if (!Ray(&dist, &hit, start, dir, kFirstPersonReach)) return false;
    const VEC3 P = V3MulAdd(start, dir, dist);
    return AIM_CheckImpact(w, &P, &hit, out, r, t, 0);
  }
  const VEC3 F = Row(L, 2), V = Row(L, 1);
  const float H = t->muzzle.y * t->dropFactor;
  // Solves H = g * T * T / 2 for the time of the first drop: H 2 with gravity 0.04 gives T = 10
  // updates. Without gravity T is 0 and the first chord goes straight down.
  const float T = t->gravity != 0.0f ? std::sqrt(std::fmax(2.0f * H / t->gravity, 0.0f)) : 0.0f;
  VEC3 S = t->muzzle;
  if (h) MTX_TransformPoint(&S, &h->matrix, &t->muzzle);
  const VEC3 A = V3Sub(V3Scale(F, t->speed * T), V3Scale(V, H));
  const VEC3 E = V3Add(S, A);
  float len;
  VEC3 dir = UnitOr(A, &len);
  if (Ray(&dist, &hit, S, dir, len)) {
    const VEC3 P = V3MulAdd(S, dir, dist);
    return AIM_CheckImpact(w, &P, &hit, out, r, t, ignore);
  }
  // Twice the time means four times the drop, so with H 2 the arc's second point Q lies 8 below S.
  // The ray runs from E, where the first chord ended, to keep the path unbroken.
  const float T2 = 2.0f * T;
  const VEC3 Q = V3Add(V3Add(S, V3Scale(F, t->speed * T2)), V3Scale(V, -0.5f * t->gravity * T2 * T2));
  dir = UnitOr(V3Sub(Q, E), &len);
  if (Ray(&dist, &hit, E, dir, len)) {
    const VEC3 P = V3MulAdd(E, dir, dist);
    return AIM_CheckImpact(w, &P, &hit, out, r, t, 0);
  }
  const VEC3 down = V3Scale(V, -1.0f);
  // Past the second chord the arc is replaced by a straight drop from Q. With no floor within its
  // reach there is no impact, and out keeps its old value.
  if (Ray(&dist, &hit, Q, down, kDownProbe)) {
    const VEC3 P = V3MulAdd(Q, down, dist);
    return AIM_CheckImpact(w, &P, &hit, out, r, t, 0);
  }
  return false;
}

// The vector's length is the reach of the probe. Both outputs are written only on a hit.
bool AIM_ProbeLine(VEC3* point, VEC3* normal, const VEC3* start, const VEC3* vector) {
  float len;
  const VEC3 dir = UnitOr(*vector, &len);
  CollisionResult hit{};
  float dist = 0.0f;
  if (!COLL_LosQuery(&dist, &hit, start, &dir, kProbeMask, 0, 0, len)) return false;
  *point = V3MulAdd(*start, dir, dist);
  float l;
  *normal = UnitOr(hit.normal, &l);
  return true;
}
