/*
 * Gives crystals their pose, carries them along with a platform and breaks them up. CRYSTAL_Attach
 * stores the crystal's pose relative to the platform in a CrystalRide, and CRYSTAL_Live counts the
 * life down and rebuilds the crystal's matrix from that pose through CRYSTAL_Follow. That rebuild
 * replaces the rows too, so CRYSTAL_ScaleRows has to be applied again after it.
 */
#include "MOBYS/crystal_common.h"

#include <cmath>
#include <initializer_list>

#include "CORE/Player/weapon_select.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/matrix.h"

namespace {

constexpr float kTiny = 0x1p-22f;
constexpr float kUnitTolerance = 9.99999975e-06f;
constexpr uint32_t kPlatformClass = 0x8;
constexpr float kBurstHeight = 0.55f;
constexpr uint32_t kDebrisKey = 0x580074C1u, kTextureField = 0x07FF0000u;

VEC3 Row(const Moby* m, int r) { return {m->matrix.m[4 * r], m->matrix.m[4 * r + 1], m->matrix.m[4 * r + 2]}; }
float Len2(const VEC3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
VEC3 Cross(const VEC3& a, const VEC3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
bool PlatformClass(const Moby* m) { return m->type && m->type->mobyClass && (m->type->mobyClass->flags & kPlatformClass); }

}  // namespace

void CRYSTAL_Frame(MATRIX4* out, const VEC3* position, const VEC3* direction) {
  const VEC3 d = *direction;
  VEC3 side = Cross({0.0f, 1.0f, 0.0f}, d);
  const float l2 = Len2(side);
  // A vertical direction gives a side of no length, which is kept rather than divided by zero.
  // Direction (0, 0, 1) gives side (1, 0, 0) and up (0, 1, 0).
  if (l2 >= kTiny) {
    const float s = 1.0f / std::sqrt(l2);
    side = {side.x * s, side.y * s, side.z * s};
  }
  const VEC3 up = Cross(d, side);
  *out = MATRIX4{{side.x, side.y, side.z, 0.0f, up.x, up.y, up.z, 0.0f, d.x, d.y, d.z, 0.0f, position->x, position->y,
                  position->z, 1.0f}};
}

void CRYSTAL_Attach(CrystalRide* ride, const Moby* crystal, Moby* platform) {
  // Cleared first, so that each early return below leaves a crystal that stays where it is.
  ride->platform = nullptr;
  if (!platform || !PlatformClass(platform)) return;
  for (int r = 0; r < 3; ++r)
    if (std::fabs(Len2(Row(platform, r)) - 1.0f) > kUnitTolerance) return;
  ride->platform = platform;
  MTX_ToMtx34(&ride->platformMatrix, &platform->matrix);
  MATRIX4 inverse;
  MTX_InvertRigid(&inverse, &platform->matrix);
  // Follow multiplies this by the platform's current matrix, so an unmoved platform gives back the
  // spawn pose. The rigid inverse relies on the unit rows checked above.
  MTX_MulTo34(&ride->relative, &crystal->matrix, &inverse);
}

int32_t CRYSTAL_Follow(CrystalRide* ride, Moby* crystal) {
  Moby* p = ride->platform;
  if (!p) return CRYSTAL_STILL;
  if (!(p->flags & MOBY_FLAG_ACTIVE) || (p->flags & (MOBY_FLAG_DYING | 0x8u))) return CRYSTAL_LOST;
  if (!PlatformClass(p)) return CRYSTAL_STILL;
  MTX34_MulToMtx(&crystal->matrix, &ride->relative, &p->matrix);
  MTX_ToMtx34(&ride->platformMatrix, &p->matrix);
  return CRYSTAL_MOVED;
}

// A timer of 2 lasts two calls (1, then 0) and ends on the third (-1), which no longer follows the
// platform.
int32_t CRYSTAL_Live(CrystalRide* ride, Moby* m) {
  m->unk70 -= 1.0f;
  const int32_t follow = m->unk70 < 0.0f ? CRYSTAL_LOST : CRYSTAL_Follow(ride, m);
  if (follow == CRYSTAL_LOST) MOBY_DestroyMoby(m, 1);
  return follow;
}

// Sets the length instead of multiplying it, so repeated calls do not compound. A size of 0 is
// final: zero rows are skipped from then on.
void CRYSTAL_ScaleRows(Moby* m, float size) {
  for (int r = 2; r >= 0; --r) {
    const VEC3 v = Row(m, r);
    const float l2 = Len2(v);
    if (l2 < kTiny) continue;
    const float s = size / std::sqrt(l2);
    m->matrix.m[4 * r] = v.x * s, m->matrix.m[4 * r + 1] = v.y * s, m->matrix.m[4 * r + 2] = v.z * s;
  }
}

void CRYSTAL_Link(GridNode* node, Moby* m) {
  ENEMYGRID_Unlink(node);
  ENEMYGRID_Link(node, m, 0);
}

void CRYSTAL_Play(Moby* m, GDE_Sound* s) {
  if (s) MOBY_PlaySound(m, s, nullptr, 0, 0, 0, 0, 1, s->volume, s->nearDist, s->farDist, s->pitch);
}

void CRYSTAL_Shatter(Moby* m, int32_t debrisClass, const FX_DebrisParams* params, int32_t chips) {
  CRYSTAL_Play(m, WEAPON_GetSharedSound(6));
  const VEC3 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}, up = Row(m, 1);
  // Chips fly over the upper hemisphere about world up.
  FX_DebrisDesc desc{};
  desc.orientation = MATRIX3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  desc.minSpread = 0.0f;
  desc.maxSpread = 1.5707964f;
  desc.floorHeight = at.y;
  desc.params = params;
  for (const float f : {0.3f, 0.6f, 1.0f}) {
    // Row 1 carries the crystal's size, so the bursts keep to its height: 0.165, 0.33 and 0.55 up
    // for a unit row, half that for a row of 0.5.
    const float h = kBurstHeight * f;
    desc.origin = {at.x + up.x * h, at.y + up.y * h, at.z + up.z * h};
    FX_EmitE(debrisClass, &desc, chips, 0.0f, 0.0f);
  }
}

int32_t CRYSTAL_RegisterDebris() {
  return FX_RegisterClassRec60((kDebrisKey & ~kTextureField) | ((uint32_t(TEXSIG_Slot(137)) << 16) & kTextureField));
}
