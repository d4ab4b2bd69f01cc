// The manned turret of level 6: the hero climbs in, the camera moves behind the turret and the
// pad drives it (the stick turns it, CROSS tilts it between floor and ceiling, CIRCLE fires a
// pair of shots from its hands). A shot aimed at a robot head captures it in a bubble. The
// sequence ends when its time runs out (the exit door opens) or when the hero in the turret has
// taken too many hits (then everything is cleared for another try).
#pragma once
#include <cstddef>
#include <cstdint>

#include "CORE/Player/aim.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"

// Level data: "TriggerLink detect; f32 curEventTime; ... MobyLink exitDoor; u32 cpId;" (192 bytes).
struct Lvl06MedicTurretPvars {
  TriggerLink detect;
  float curEventTime;
  MobyLink controller;
  TriggerLink restrict;
  Moby* pHeads[8];
  CurveLink gadwickCurve;
  int8_t targetedHeadId;
  uint8_t playerHealth;
  Toggle canFire;
  uint8_t invulnFrames;
  ANIM_Manipulator animManip;
  VEC3 leftHandPos;
  VEC3 rightHandPos;
  float chestY;
  float armVelocity[4];
  float startY;
  Moby* pCogsyHead;
  float eventTime;
  float deathTimer;
  MobyLink exitDoor;
  uint32_t cpId;
};
static_assert(sizeof(Lvl06MedicTurretPvars) == 192 && offsetof(Lvl06MedicTurretPvars, pHeads) == 16);
static_assert(offsetof(Lvl06MedicTurretPvars, animManip) == 56 && offsetof(Lvl06MedicTurretPvars, chestY) == 148);
static_assert(offsetof(Lvl06MedicTurretPvars, exitDoor) == 184);

struct Lvl06MedicTurretState {
  GridHandle grid;  // slot 0xFFFF = none; the owner is the turret
  Reticle reticle;
  float damagePerHit;
};

enum : uint8_t {
  L6TURRET_WAIT = 0, L6TURRET_ENTER = 1, L6TURRET_AIM = 2, L6TURRET_FIRE = 3, L6TURRET_TILT = 4, L6TURRET_DONE = 5,
  L6TURRET_FAILED = 6,
};
constexpr uint32_t L6TURRET_GROUPS_UID = 0xD263D600u;

extern const MobyClass Lvl06MedicTurret_Class;

int32_t Lvl06MedicTurret_Init(Moby* turret);
void Lvl06MedicTurret_Destroy(Moby* turret);
void Lvl06MedicTurret_Update(Moby* turret, float dt);
int32_t Lvl06MedicTurret_GetAreaBox(VEC3* min, VEC3* max, Moby* turret);
void Lvl06MedicTurret_Reset(Moby* turret);
void Lvl06MedicTurret_SetState(Moby* turret, uint8_t state);
void Lvl06MedicTurret_SetCamera(Moby* turret, bool instant, bool keepOption);
void Lvl06MedicTurret_RotateByStick(Moby* turret);
void Lvl06MedicTurret_ParkHero(Moby* turret);
void Lvl06MedicTurret_CheckHeads(Moby* turret);
void Lvl06MedicTurret_SelectTarget(Moby* turret);
void Lvl06MedicTurret_AimArm(Moby* turret);
void Lvl06MedicTurret_AnimCallback(Moby* turret);
// Stands in for the hero type's Damage hook while the turret is manned.
int32_t Lvl06MedicTurret_HeroDamage(Moby* hero, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                                    Moby* source, float amount);
void Lvl06MedicTurret_ImpactBurst(Moby* turret, const VEC3* point, const VEC3* normal);

// The smoke puffs of a shot's impact: a particle class of the turret's own per smoke texture,
// squares across the impact normal that grow, and fade over their last 15 frames.
struct Lvl06MedicTurretSmoke {
  uint32_t colour;
  VEC3 position;
  VEC3 axis;
  float size;
  float cosine, sine;  // the square's turn
  float framesLeft;
};
static_assert(sizeof(Lvl06MedicTurretSmoke) == 44);
struct ParticleClassDesc;
struct PAR_Emitter;
struct PAR_ClassInfo;
struct DRAW_Vertex6;
void Lvl06MedicTurret_SmokeClass(ParticleClassDesc* desc, int32_t texture);
void Lvl06MedicTurret_SmokeInit(Lvl06MedicTurretSmoke* particle, const VEC3* position, const VEC3* axis, float size);
// No particle when the class cannot be had.
void Lvl06MedicTurret_SpawnSmoke(const VEC3* position, const VEC3* axis, int32_t texture, float size);
uint32_t Lvl06MedicTurret_SmokeUpdate(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
void Lvl06MedicTurret_BuildQuad(DRAW_Vertex6* out, const VEC3* centre, const VEC3* axis, const VEC3* up,
                                uint32_t colour, float size, float cosine, float sine);
// Whether the draw groups 6 and 9 are forced off this frame (one turret of the level, in states 2 to 4).
bool Lvl06MedicTurret_HidesGroups(const Moby* turret);
