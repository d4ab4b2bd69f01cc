// The shield caster's lightning bolt: three spawner arcs from the hero to an enemy near the
// bubble; the first arc to grow fully strikes the enemy once, and the bolt ends when an arc has
// faded out, or earlier when its target dies before the strike.
#include <cstdlib>

#include "CORE/Player/armor.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/ShieldCaster/ShieldCaster.h"
#include "MOBYS/weapon_common.h"

namespace {

constexpr float kSearchRadius = 10.0f;
constexpr int32_t kBoltEntry = 223;

// One descriptor serves every arc of every bolt. Its classId is filled in by
// ShieldCasterBolt_TypeLoad, so the type must be loaded before the first spawn.
SpawnerDesc s_desc = {10,    0.05f, 0.0f, 0.5f, 0u,   0.1f,  0.2f,  0.2f,  SPAWNER_FROM_START, SPAWNER_FROM_START,
                      0xFFFFFFFF, 0.3f, 0.3f, 0.05f, 0.05f, 0.5f, 0.75f};
uint32_t s_key = 0x80006041;

ShieldCasterBoltPrivate* Priv(Moby* m) { return static_cast<ShieldCasterBoltPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 HeroStart() {
  return VEC3{heroObject.matrix.m[12], heroObject.matrix.m[13] + 0.5f, heroObject.matrix.m[14]};
}
VEC3 AimPoint(const Moby* m) {
  VEC4 aim;
  MOBY_GetAimPoint(m, &aim, 0, 0);
  return VEC3{aim.x, aim.y, aim.z};
}
const VEC3 kUp{0.0f, 1.0f, 0.0f};

}  // namespace

// A null pointer counts as invalid. Otherwise the moby must be active with none of the dying, 0x8
// and 0x400 flags set.
bool ShieldCasterBolt_TargetValid(const Moby* moby) {
  return moby && (moby->flags & MOBY_FLAG_ACTIVE) && !(moby->flags & (MOBY_FLAG_DYING | 0x8 | 0x400));
}

// Returns 1 when a bolt was made, else 0. One candidate out of at most 16 is drawn at random and
// not redrawn, so an unsuitable pick means no bolt from this call even if others were in reach.
int32_t ShieldCasterBolt_Spawn(Moby* bubble) {
  Moby* found[16];
  const VEC3 centre = Pos(bubble);
  const int32_t n = COLL_GatherMobysTouchingSphere(found, 16, &centre, 0x169, 0x101, 2, 1, kSearchRadius);
  if (n <= 0) return 0;
  Moby* target = found[std::rand() % n];
  if (!ShieldCasterBolt_TargetValid(target) || !target->type || !target->type->damage) return 0;
  MobyType* type = WEAPON_FindLevelType(SHIELD_BOLT_SIG);
  Moby* bolt = type ? MOBY_SpawnMoby(type, WEAPON_DefaultForm(type), nullptr, 255) : nullptr;
  if (!bolt) return 0;
  if (GDE_Sound* s = ARMOR_GetSound(3 + std::rand() % 3)) {
    const VEC3 at = Pos(bolt);
    SND_PlayAt(s, &at, nullptr, 0.0f);
  }
  ShieldCasterBoltPrivate* b = Priv(bolt);
  // Reads the owner as the first field of the bubble's private data, so owner must stay first in
  // ShieldCasterPrivate.
  b->owner = bubble->privateData ? *static_cast<Player**>(bubble->privateData) : nullptr;
  b->target = target;
  b->hitDone = 0;
  b->end = AimPoint(target);
  b->start = HeroStart();
  const VEC3 up = WEAPON_Row(heroObject.matrix, 1);
  // The arcs are given the addresses of start, end and s_up, so all three are filled in first.
  // s_up is static and outlives the call, with one copy for all bolts; a zero up row falls back to
  // world up.
  static VEC3 s_up;
  s_up = V3LenSq(up) > 0.0f ? up : kUp;
  for (SpawnerNode& arc : b->arcs) SPAWNER_Init(&arc, &s_desc, &b->start, &b->end, &s_up);
  return 1;
}

int32_t ShieldCasterBolt_Init(Moby*) { return MOBY_INIT_CREATED; }

void ShieldCasterBolt_Update(Moby* moby, float) {
  ShieldCasterBoltPrivate* b = Priv(moby);
  if (!ShieldCasterBolt_TargetValid(b->target) && !b->hitDone) {
    MOBY_DestroyMoby(moby, 1);
    return;
  }
  // After the strike the end point stays at the last aim point while the arcs fade, though the
  // start goes on following the hero.
  if (!b->hitDone) b->end = AimPoint(b->target);
  b->start = HeroStart();
  const int32_t L = WEAPON_GetLevel(SHIELD_WEAPON, heroObject.playerSlot);
  for (SpawnerNode& arc : b->arcs) {
    SPAWNER_Update(&arc);
    // Setting hitDone inside the loop keeps a second arc that is holding in the same frame from
    // striking again. The damage entry goes by the weapon's present level: level 3 gives 223 + 3 =
    // 226.
    if (arc.state == SPAWNER_HOLDING && !b->hitDone) {
      const VEC3 d = WEAPON_UnitOrSelf(V3Sub(Pos(moby), Pos(b->target)));
      const VEC3 at = Pos(b->target);
      const VEC4 point{at.x, at.y, at.z, 1.0f}, dir{d.x, d.y, d.z, 0.0f};
      WEAPON_DamageVictim(b->target, kBoltEntry + L, &point, &dir, moby, &heroObject, SHIELD_WEAPON, nullptr);
      b->hitDone = 1;
    }
    if (arc.state == SPAWNER_FINISHED) {
      MOBY_DestroyMoby(moby, 1);
      // Leaves at once so that the remaining arcs of the destroyed bolt are not updated.
      return;
    }
  }
}

void ShieldCasterBolt_Destroy(Moby* moby) {
  for (SpawnerNode& arc : Priv(moby)->arcs) SPAWNER_Reset(&arc);
}

void ShieldCasterBolt_TypeLoad(MobyType*) {
  // Clears the 11 bits from bit 16 up and puts 13 there, which gives 0x800D6041.
  s_key = (0x80006041u & ~(0x7FFu << 16)) | (13u << 16);
  s_desc.classId = uint32_t(SPAWNER_Begin(s_key));
}

const MobyClass ShieldCasterBolt_Class = {.name = "ShieldCasterBolt",
                                          .init = ShieldCasterBolt_Init,
                                          .destroy = ShieldCasterBolt_Destroy,
                                          .update = ShieldCasterBolt_Update,
                                          .privateSize = sizeof(ShieldCasterBoltPrivate),
                                          .typeLoad = ShieldCasterBolt_TypeLoad};
