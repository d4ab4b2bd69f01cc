// The medic bot: a robot that either fights, aiming a red beam at the hero, or shields a patient
// (a heavy torso or a sentry turret): it walks to a point beside its patient, raises a
// MedicBotShield round it and keeps a beam on the shield, and the patient takes no damage while
// the medic looks after it. A lost patient makes it a fighter. It is always a member of an
// EnemyController and may belong to an EnemyWave.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CORE/behaviors/navigate.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/fx_primitives.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"

// Level data: "Navigate nav; MobyLink controller; ... Toggle waitForInteraction; u8 pad[15];" (96 bytes).
struct MedicBotPvars {
  Navigate nav;
  MobyLink controller;
  TriggerLink detect;
  float alertRadius;
  CurveLink enterPath;
  CurveLink patrolPath;
  TriggerLink enterTrigger;
  MobyLink patient;
  MobyLink enemyWave;
  TriggerLink autoDetectArea;
  Toggle waitForInteraction;
  uint8_t pad[15];
};
static_assert(sizeof(MedicBotPvars) == 96 && offsetof(MedicBotPvars, patient) == 68);
static_assert(offsetof(MedicBotPvars, waitForInteraction) == 80);

struct MedicBotState {
  GridNode grid;
  ANIM_Manipulator beamJoint;
  ANIM_Secondary shieldPose;  // animation 7 on the secondary track while shielding
  VEC3 beamOrigin;
  VEC3 joint17;
  float homeX, homeZ, homeDirX, homeDirZ;
  float health;
  FX_BeamPrimitive* core;
  FX_BeamPrimitive* colour;
  FX_BeamPrimitive* glow;
  FX_QuadPrimitive* flare;
  const NavigateParams* patientParams;
  Moby* shield;
  float beamLength;
  VEC3 beamDirection;
  VEC3 aimPoint;
  float flinchTimer;
  float extension;
  uint8_t homeState;
  uint8_t stateBeforeFlinch;
  uint8_t slot;
  uint8_t pointIndex;
  int8_t patientIndex;  // -1: none found
  uint8_t beamMode;     // 0 none, 1 fighting beam, 2 shield beam
  uint8_t gridLinked;
  uint8_t pad;
};

enum : uint8_t {
  MEDICBOT_INIT_GUARD = 0, MEDICBOT_INIT_ENTER = 1, MEDICBOT_INIT_PATROL = 2, MEDICBOT_INIT_HEAL = 4,
  MEDICBOT_ENTER = 6, MEDICBOT_PATROL = 7, MEDICBOT_IDLE = 8, MEDICBOT_ALERT = 9, MEDICBOT_APPROACH = 10,
  MEDICBOT_ATTACK = 11, MEDICBOT_HEAL = 13, MEDICBOT_RETURN = 14, MEDICBOT_FLINCH = 15, MEDICBOT_DYING = 16,
};
enum : uint8_t { MEDICBOT_BEAM_NONE = 0, MEDICBOT_BEAM_FIGHT = 1, MEDICBOT_BEAM_SHIELD = 2 };

// One patient type the medic can shield.
struct MedicBotHost {
  const NavigateParams* (*healPoint)(Moby* host, VEC2* direction);
  void (*release)(Moby* host);
  Signature type;
  float shieldRadius;
};
extern const MedicBotHost MedicBotHostTable[2];
extern const NavigateParams MedicBot_Walk, MedicBot_Shield, MedicBot_Approach;
extern const MobyClass MedicBot_Class;

int32_t MedicBot_Init(Moby* medic);
void MedicBot_Destroy(Moby* medic);
void MedicBot_Update(Moby* medic, float dt);
int32_t MedicBot_Damage(Moby* medic, int32_t kind, int32_t strength, const VEC4* point, const VEC4* direction,
                        Moby* source, float amount);
int32_t MedicBot_GetAreaBox(VEC3* min, VEC3* max, Moby* medic);
void MedicBot_Moved(Moby* medic);
void MedicBot_WaveStart(Moby* medic);
void MedicBot_SetState(Moby* medic, uint8_t state);
// Makes the four beam particles when missing and sets the beam pose; 0 after the warning.
int32_t MedicBot_SetType(Moby* medic, bool fighting);
void MedicBot_ChooseAction(Moby* medic);
int32_t MedicBot_IsHeroAlerting(Moby* medic);
float MedicBot_FireDelay();
// One frame of the fighting beam: the line test, the members crossed and the hero.
void MedicBot_BeamHit(Moby* medic);
void MedicBot_HealBeam(Moby* medic);
void MedicBot_HideBeam(Moby* medic);
int32_t MedicBot_UpdatePatient(Moby* medic);
void MedicBot_ModifyJointsCallback(Moby* medic);
void MedicBot_AnimCallback(Moby* medic);

