// The heavy torso: a walking robot torso that fires rockets (TorsoRocket) from a launcher on its
// back. It guards a spot, patrols a path or walks in along an entry path; when it detects the
// hero it raises an alarm, then fights: it keeps turning to face the hero, strafes sideways to
// random points and fires whenever its launcher is ready and the line is clear. It walks home
// when the hero is gone. Placed headless it is frozen until a robot head mounts it; a medic can
// shield it. It is always a member of an EnemyController and may belong to an EnemyWave.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CORE/behaviors/navigate.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"

// Level data: "Navigate nav; MobyLink controller; ... u8 pad[14];" (96 bytes).
struct HeavyTorso01Pvars {
  Navigate nav;
  MobyLink controller;
  TriggerLink detect;
  float alertRadius;
  CurveLink enterPath;
  CurveLink patrolPath;
  TriggerLink enterTrigger;
  MobyLink enemyWave;
  TriggerLink autoDetectArea;
  TriggerLink wanderArea;
  Toggle waitForInteraction;
  Toggle runEnter;
  uint8_t pad[14];
};
static_assert(sizeof(HeavyTorso01Pvars) == 96);
static_assert(offsetof(HeavyTorso01Pvars, controller) == 44 && offsetof(HeavyTorso01Pvars, wanderArea) == 76);
static_assert(offsetof(HeavyTorso01Pvars, waitForInteraction) == 80);

struct HeavyTorso01State {
  GridNode grid;       // bit 0x8 of its flags leaves the torso out of queries
  float homeX, homeZ, homeDirX, homeDirZ;
  float health;
  VEC3 launcher;       // world position of the launcher joint
  ANIM_Manipulator aim;  // joint 6, rotation only
  float launcherTime;  // seconds into the launcher's raise
  float sinceFlinch;
  float coolDown;
  uint8_t homeState;
  uint8_t stateBeforeFlinch;
  uint8_t slot;
  uint8_t firePhase;   // 0 ready, 1 raising, 2 recovering, 3 cooling down
  uint8_t headSocket;  // 0 head on, 1 reserved by a head, 2 headless, 3 given up
  uint8_t pointIndex;
  uint8_t medicShield;
  uint8_t pad;
};

enum : uint8_t {
  HEAVY_TORSO01_INIT_GUARD = 0, HEAVY_TORSO01_INIT_ENTER = 1, HEAVY_TORSO01_INIT_PATROL = 2,
  HEAVY_TORSO01_INIT_HEADLESS = 4, HEAVY_TORSO01_HEADLESS = 6, HEAVY_TORSO01_ACTIVATE = 7, HEAVY_TORSO01_ENTER = 8,
  HEAVY_TORSO01_PATROL = 9, HEAVY_TORSO01_GUARD = 10, HEAVY_TORSO01_ALERT = 11, HEAVY_TORSO01_FIGHT = 12,
  HEAVY_TORSO01_RETURN = 13, HEAVY_TORSO01_FLINCH = 14, HEAVY_TORSO01_DYING = 15,
};
enum { HEAVYTORSO_SIDE_ANY = 0, HEAVYTORSO_SIDE_LEFT = 1, HEAVYTORSO_SIDE_RIGHT = 2 };

extern const MobyClass HeavyTorso01_Class;
extern const NavigateParams HeavyTorso01_Walk;
extern const NavigateParams HeavyTorso01_Run;

int32_t HeavyTorso01_Init(Moby* torso);
void HeavyTorso01_Destroy(Moby* torso);
void HeavyTorso01_Update(Moby* torso, float dt);
int32_t HeavyTorso01_Damage(Moby* torso, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                            Moby* source, float amount);
int32_t HeavyTorso01_GetAreaBox(VEC3* min, VEC3* max, Moby* torso);
void HeavyTorso01_Moved(Moby* torso);
void HeavyTorso01_JoinController(Moby* torso);
void HeavyTorso01_SetFlags(Moby* torso, uint16_t keep, uint16_t set);
void HeavyTorso01_SwitchState(Moby* torso, uint8_t state);
int32_t HeavyTorso01_IsHeroDetected(Moby* torso);
int32_t HeavyTorso01_PickStrafePoint(Moby* torso, int32_t side);
int32_t HeavyTorso01_CanSeeHero(Moby* torso, VEC3* eye);
void HeavyTorso01_FireCycle(Moby* torso);
void HeavyTorso01_AimHook(Moby* torso);
void HeavyTorso01_PostPoseHook(Moby* torso);
// The robot head's and the medic's host entries.
void HeavyTorso01_HeadMounted(Moby* torso);
const NavigateParams* HeavyTorso01_MedicApproach(Moby* torso, VEC2* side);
void HeavyTorso01_MedicDone(Moby* torso);
