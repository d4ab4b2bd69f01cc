// The enemy controller: an invisible moby that groups up to 12 enemies into one fighting unit. It
// updates its members itself while the hero is inside its update area (fading them in and out at
// the border), grants attacks to the nearest requesters, places attackers on an inner ring round
// the hero and waiting requesters on an outer one, pushes members apart, out of the world and
// out of the hero, and answers line queries against its members for their shots.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct Navigate;

// Level data: the controller's pvars, "TriggerLink updateArea; ... u8 pad[ 9 ];".
struct EnemyControllerPvars {
  TriggerLink updateArea;   // 0 = always run
  TriggerLink updateArea2;
  TriggerLink destroyTrigger;
  float firstWaveDist;      // radius of the ring of granted attackers
  float secondWaveDist;     // radius of the ring of waiting requesters
  Toggle envColl;           // push members out of the world; needs an update area
  uint8_t attackingMax;
  Toggle destroyControllerToo;
  uint8_t pad[9];
};
static_assert(sizeof(EnemyControllerPvars) == 32);
static_assert(offsetof(EnemyControllerPvars, envColl) == 20 && offsetof(EnemyControllerPvars, destroyControllerToo) == 22);

enum : uint8_t {
  ENEMYCTL_WANTS_ATTACK = 0x1,
  ENEMYCTL_ATTACK_GRANTED = 0x2,
  ENEMYCTL_NOT_PUSHED = 0x4,
  ENEMYCTL_SELF_UPDATE = 0x8,
};

// One member slot (28 bytes). A member without a Navigate record must carry NOT_PUSHED.
struct EnemyControllerMember {
  Moby* moby;  // null = free slot
  Navigate* nav;
  uint8_t reserved[8];
  float attackRadius;  // separation radius while it wants to attack; its world-collision sphere
  float idleRadius;
  uint8_t flags;  // ENEMYCTL_*
  uint8_t pad[3];
};
static_assert(sizeof(EnemyControllerMember) == 28);

enum { ENEMYCTL_SLOTS = 12, ENEMYCTL_NO_SLOT = 255 };

// The private block (352 bytes), cleared by the fix-links hook.
struct EnemyControllerState {
  EnemyControllerMember members[ENEMYCTL_SLOTS];
  EnemyControllerMember* innerAnchor;
  EnemyControllerMember* outerAnchor;
  uint8_t requestCount;
  uint8_t collideSlot;
  uint8_t engaged;     // set by a member's Damage hook when that member is hit
  uint8_t areaFrames;  // frames on the other side of the update-area border
  uint32_t wavePending;  // members of started waves that will still join
};
static_assert(sizeof(EnemyControllerState) == 352);

// Controller states (the type state byte).
enum : uint8_t {
  ENEMYCTL_INIT = 0, ENEMYCTL_ACTIVE = 1, ENEMYCTL_DORMANT = 2, ENEMYCTL_FADE_IN = 3, ENEMYCTL_FADE_OUT = 4,
};

extern const MobyClass EnemyController_Class;

int32_t EnemyController_Init(Moby* controller);
void EnemyController_Destroy(Moby* controller);
void EnemyController_Update(Moby* controller, float dt);
void EnemyController_FixLinks(Moby* controller);

// The controller of a link: the moby when it is an EnemyController, else null.
Moby* EnemyController_Resolve(Moby* link);
EnemyControllerState* EnemyController_State(Moby* controller);
// The occupied member slots of a controller (a resolved one; 0 for null).
uint32_t EnemyController_MemberCount(Moby* controller);
// The member record of a slot; null for no controller or a slot of 12 or more (a full
// controller gives 255, which every operation by slot treats as no slot).
EnemyControllerMember* EnemyController_Member(Moby* controller, uint8_t slot);

uint8_t EnemyController_Add(Moby* controller, Moby* moby, Navigate* nav, float attackRadius, float idleRadius);
// Called by a member's Destroy hook: frees its slot and sets it to 255.
void EnemyController_Remove(Moby* controller, uint8_t* slot);
void EnemyController_RequestAttack(Moby* controller, uint8_t slot);
void EnemyController_ReleaseAttack(Moby* controller, uint8_t slot);
int32_t EnemyController_MemberArrived(Moby* controller, uint8_t slot);
void EnemyController_GetMemberTarget(Moby* controller, uint8_t slot, VEC2* out);
void EnemyController_SetMemberFlag(Moby* controller, uint8_t slot, uint8_t bit, uint8_t on);
Moby* EnemyController_FindMemberOnLine(Moby* controller, const Moby* exclude, const VEC3* from, const VEC3* to);
int32_t EnemyController_ListMembersOnLine(Moby** out, Moby* controller, const Moby* exclude, const VEC3* from,
                                          const VEC3* to);

// The steps of the update, open to tests.
void EnemyController_UpdateArea(Moby* controller);
void EnemyController_RankAttackers(Moby* controller, const VEC3* target);
void EnemyController_AssignPositions(Moby* controller, const VEC3* target);
// Spreads the angles so that no two are closer than spacing, moving away from the anchor (the
// previous one when it is still about as central as the best).
void EnemyController_SpreadAngles(float* angles, EnemyControllerMember** members, uint32_t n,
                                  EnemyControllerMember** anchor, float spacing);
int32_t EnemyController_FindFreeAngle(EnemyControllerMember* member, float* angles, uint32_t n, uint32_t index,
                                      const VEC3* target, float radius);

// One member as the update lists it for the separation, collision and hero passes.
struct EnemyControllerEntry {
  EnemyControllerMember* record;
  VEC3 oldPosition;
  float radius;
  uint8_t slot;
};
uint32_t EnemyController_UpdateMembers(Moby* controller, float dt, EnemyControllerEntry* list, uint32_t* batchStart);
void EnemyController_SeparateMembers(EnemyControllerEntry* list, uint32_t n);
void EnemyController_CollideMembers(Moby* controller, EnemyControllerEntry* list, uint32_t n, uint32_t batchStart);
void EnemyController_KeepFromHero(EnemyControllerEntry* list, uint32_t n);
