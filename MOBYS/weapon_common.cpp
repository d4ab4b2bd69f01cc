/*
 * Gives weapon code small stateless helpers for the path of a shot: finding its type, building its
 * matrix or muzzle point, dealing its damage and steering the lock-on camera. Most take null input
 * and answer with a neutral value, such as 0, false or the identity matrix. The position helpers
 * and the vector arguments taken by reference need valid objects.
 */
#include "MOBYS/weapon_common.h"

#include <cmath>
#include <cstdlib>

#include "CORE/Player/player.h"
#include "CORE/build_level.h"
#include "ENGINE/camera.h"
#include "ENGINE/damage.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/motion.h"
#include "MOBYS/Gadwick.h"

MobyType* WEAPON_FindLevelType(Signature sig) { return Gadwick_FindLevelType(sig); }

Signature WEAPON_DefaultForm(const MobyType* type) {
  return type && type->forms && type->formCount ? type->forms[0].name : 0;
}

MATRIX4 WEAPON_CameraMatrix() {
  if (const MATRIX4* c = CAM_GetViewCamera()) return *c;
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

bool WEAPON_IsActiveOfType(const Moby* moby, Signature sig) {
  return moby && (moby->flags & MOBY_FLAG_ACTIVE) && moby->type && moby->type->name == sig;
}

// For d = (0, 0, 1) the side row is (1, 0, 0). It shortens as d tilts away from the horizontal and
// is zero when d points straight up or down.
MATRIX4 WEAPON_SpawnMatrix(const VEC3& d, const VEC4& origin) {
  MATRIX4 m{};
  const VEC3 up{0.0f, 1.0f, 0.0f};
  const VEC3 side = V3Cross(up, d);
  m.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  m.row[1] = VEC4{0.0f, 1.0f, 0.0f, 0.0f};
  m.row[2] = VEC4{d.x, d.y, d.z, 0.0f};
  m.row[3] = origin;
  return m;
}

int32_t WEAPON_DamageVictim(Moby* victim, int32_t entry, const VEC4* point, const VEC4* direction, Moby* source,
                            Player* owner, int32_t weapon, bool* levelUp) {
  // Cleared before the early return, so the caller can read it even when no damage was dealt.
  if (levelUp) *levelUp = false;
  const DamageEntry* e = DAMAGE_GetEntry(entry);
  if (!victim || !victim->type || !victim->type->damage || !e) return 0;
  const float amount = e->mode == DAMAGE_HALF_OVER_AREA ? e->amount * 0.5f : e->amount;
  const int32_t result = victim->type->damage(victim, e->kind, e->grade, point, direction, source, amount);
  // Experience depends on the hook's answer, so it is paid after the hit; without an owner none is
  // paid and no level-up is reported.
  const int32_t up = owner ? WEAPON_GiveKillExperience(owner, weapon, victim, result) : 0;
  if (levelUp) *levelUp = up == 1;
  return result;
}

bool WEAPON_WallMuzzle(const Player* owner, VEC3* muzzle) {
  if (!owner || !owner->weaponWallContact) return false;
  *muzzle = V3MulAdd(owner->weaponWallPoint, owner->weaponWallNormal, 0.02f);
  return true;
}

void WEAPON_MarkWeaponUse(bool level7Too) {
  if (!(GAME_LEVEL_NUMBER == 9 || (level7Too && GAME_LEVEL_NUMBER == 7))) return;
  uint8_t& tracker = PLAYER_GetStatistics()[13];
  // A tracker at 0 or from 64 up stays as it is. That includes 0x80 itself, so repeated calls
  // change nothing more.
  if (tracker >= 1 && tracker <= 63) tracker = 0x80;
}

float WEAPON_Rand01() { return float(std::rand() & 0x7FFFFFFF) * 0x1p-31f; }
float WEAPON_Uniform(float a, float b) { return a + WEAPON_Rand01() * (b - a); }

VEC3 WEAPON_UnitOrSelf(const VEC3& v, float* length) {
  const float l2 = V3LenSq(v);
  // Keeps the division below away from zero. A caller that needs a true unit vector must check for
  // length 0; (0, 3, 4) gives length 5 and (0, 0.6, 0.8).
  if (l2 < 2.3841858e-7f) {
    if (length) *length = 0.0f;
    return v;
  }
  const float l = std::sqrt(l2);
  if (length) *length = l;
  return V3Scale(v, 1.0f / l);
}

void WEAPON_LockCamera(const VEC3& at) {
  CAM_SetFollowDistance(100, 2, 5.0f, 1.0f);
  CAM_SetFollowHeight(100, 2, 1.14f, 1.0f);
  CAM_SetLookAt(&at, 0, 1.0f, -CAM_GetFov());
}

bool WEAPON_LockGone(const Moby* m) {
  return !m || !(m->flags & MOBY_FLAG_ACTIVE) || (m->flags & (0x8 | MOBY_FLAG_DYING | 0x400));
}

VEC3 WEAPON_Position(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }

// Writes the translation alone; the rotation rows and m[15] keep their values.
void WEAPON_SetPosition(Moby* m, const VEC3& p) {
  m->matrix.m[12] = p.x;
  m->matrix.m[13] = p.y;
  m->matrix.m[14] = p.z;
}
