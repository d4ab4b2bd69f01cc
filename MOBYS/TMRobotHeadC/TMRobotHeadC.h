// The robot head: a small biting enemy that guards, walks in along a path, drops from the ceiling
// or waits for its wave. When it sees the hero it chases and bites; when a headless torso or a
// sentry turret is near it may walk to that host and mount it, after which the head is gone and
// the host comes alive. The level-6 turret captures heads in bubbles. It is always a member of
// an EnemyController and may belong to an EnemyWave.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CORE/behaviors/jumpmove.h"
#include "CORE/behaviors/navigate.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"

// Level data: "MobyLink controller; Navigate nav; MobyLink torso; ... Toggle checkForFloor;" (80 bytes).
struct TMRobotHeadCPvars {
  MobyLink controller;
  Navigate nav;
  MobyLink torso;
  TriggerLink enterTrigger;
  TriggerLink detectArea;
  CurveLink enterPath;
  TriggerLink autoDetectArea;
  MobyLink enemyWave;
  float alertRadius;
  Toggle checkForTorsos;
  Toggle alertEnter;
  Toggle waitForInteraction;
  Toggle checkForFloor;
};
static_assert(sizeof(TMRobotHeadCPvars) == 80 && offsetof(TMRobotHeadCPvars, torso) == 48);
static_assert(offsetof(TMRobotHeadCPvars, alertRadius) == 72 && offsetof(TMRobotHeadCPvars, checkForFloor) == 79);

struct TMRobotHeadCState {
  GridNode grid;
  float home[5];  // x, z, facing x, facing z; x, y, z of the saved position while mounting or captured
  VEC3 eye;       // joint 36 in model space, scaled
  Moby* bubble;
  Launch launch;  // its velocity is also the fall and jump velocity, and the saved forward axis
  float health;
  float flinchTimer;
  uint8_t captures;
  uint8_t slot;
  uint8_t pointIndex;
  uint8_t homeState;
  uint8_t hostIndex;
  uint8_t stateBeforeCapture;
  uint8_t pad[2];
};

enum : uint8_t {
  TMHEADC_INIT_GUARD = 0, TMHEADC_INIT_ENTER = 1, TMHEADC_INIT_SPAWNER = 2, TMHEADC_INIT_CEILING = 3,
  TMHEADC_INIT_WAVE = 4, TMHEADC_INIT_TO_TORSO = 5, TMHEADC_LAND = 9, TMHEADC_WAIT_TRIGGER = 10,
  TMHEADC_WAIT_WAVE = 11, TMHEADC_ENTER = 12, TMHEADC_IDLE = 13, TMHEADC_ALERT = 14, TMHEADC_CHASE = 15,
  TMHEADC_ARRIVED = 16, TMHEADC_ATTACK = 17, TMHEADC_ATTACK_WAIT = 18, TMHEADC_TO_HOST = 19,
  TMHEADC_LAUNCHED = 20, TMHEADC_DEAD = 21, TMHEADC_LOST_HERO = 22, TMHEADC_RETURN = 23, TMHEADC_FLINCH = 24,
  TMHEADC_MOUNT = 25, TMHEADC_CEILING_START = 26, TMHEADC_CEILING_WALK = 27, TMHEADC_CEILING_DROP = 28,
  TMHEADC_CAPTURED = 29, TMHEADC_JUMP = 30, TMHEADC_TO_TORSO = 31, TMHEADC_REMOVED = 32,
};

// One host type the head can mount.
struct TMHeadHost {
  float mountHeight;
  bool (*canMount)(Moby* host);
  void (*activate)(Moby* host);
  void (*reserve)(Moby* host, Moby* head);
  void (*release)(Moby* host);
  Signature type;
  uint32_t mountAnim;
};
extern const TMHeadHost TMHeadHostTable[2];
extern const NavigateParams TMRobotHeadC_Placed;
extern const NavigateParams TMRobotHeadC_Spawned;
extern const MobyClass TMRobotHeadC_Class;

int32_t TMRobotHeadC_Init(Moby* head);
void TMRobotHeadC_Destroy(Moby* head);
void TMRobotHeadC_Update(Moby* head, float dt);
int32_t TMRobotHeadC_Damage(Moby* head, int32_t kind, int32_t strength, const VEC4* point, const VEC4* direction,
                            Moby* source, float amount);
int32_t TMRobotHeadC_GetAreaBox(VEC3* min, VEC3* max, Moby* head);
void TMRobotHeadC_FixLinks(Moby* head);
void TMRobotHeadC_Moved(Moby* head);
void TMRobotHeadC_WaveStart(Moby* head);
void TMRobotHeadC_AnimCallback(Moby* head);
void TMRobotHeadC_SetState(Moby* head, uint8_t state);
// The set-up of a head the level-6 spawner has just made.
struct TriggerVolume;
void TMRobotHeadC_StartFromSpawner(Moby* head, Moby* controller, TriggerVolume* detect, TriggerVolume* bounds,
                                   void* enterPath, bool fromCeiling);
// The level-6 turret's shot: holds the head in a bubble; the fourth capture removes it.
void TMRobotHeadC_Capture(Moby* head);
// Seven sparks 2 units in front of the head as the viewer sees it.
void TMRobotHeadC_CaptureBurst(Moby* head);
void TMRobotHeadC_ChooseAction(Moby* head);
int32_t TMRobotHeadC_IsHeroAlerting(Moby* head);
// The nearest mountable host inside the navigation bounds (the bound torso when set), or null;
// its squared horizontal distance goes to distance (10000 when none).
Moby* TMRobotHeadC_FindHost(Moby* head, float* distance);
bool TMRobotHeadC_TorsoCanMount(Moby* torso);
bool TMRobotHeadC_TurretCanMount(Moby* turret);
