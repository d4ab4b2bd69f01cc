// Empty functions of the hero, for the calls the game shell makes before the hero is built.
// Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct GDE_Model;



#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"

#include "CORE/Player/armor.h"
#include "CORE/Player/WrenchShared.h"



// What the moby engine reads of the hero: the statistics record (u16 kill tally at byte 6), the
// robot-companion backpack moby it holds (null for none) and the alternate character's current
// animation event value.
struct Moby;
int8_t ALTCHAR_GetAnimEvent();
// True while the hero's grind-rail camera is frozen: the map reveal then rests.
bool HUDMAP_IsSuspended();

#include "CORE/Player/firstperson.h"
// The manned turret's camera asks the hero to take a pad bit into its own input.
void PLAYER_InjectPadBit(uint32_t bit);

// Movement modes, combat, hurt and the other hero code whose states have table rows but no
// behaviour yet: those states run only the default update meanwhile.
// What the damage hands to the movement modes in which the hero was hit.
void ALTCHAR_TakeDamage(Player* p);
void ALTCHAR_PlayDeathCry(Player* p);
void RIDE_Init(Player* p);
void RIDE_Enter(Player* p, int32_t how);
void RIDE_Update(Player* p);
void RIDE_CheckStart(Player* p);
void ALTCHAR_Init(Player* p);
void ALTCHAR_Enter(Player* p);
void ALTCHAR_Update(Player* p);
void ALTCHAR_CheckRequest(Player* p);
void ALTCHAR_Takeover(Player* p);
void ALTCHAR_Hide(Player* p);
void LAUNCH_PoseStep(Player* p);
void LAUNCH_Enter(Player* p);
void LAUNCH_Update(Player* p);
void HOOKSHOT_Enter(Player* p, Moby* anchor);
void HOOKSHOT_Update(Player* p);
void HOOKSHOT_Exit(Player* p);
// The best hookshot anchor in front of the hero, or null (the recorder's answer is the pointer).
Moby* HOOKSHOT_FindTarget(Player* p, int32_t mode);
bool HOOKSHOT_StartRope(Player* p, Moby* anchor);
// The hero's double step (the companion challenge screen's exit turns it on).
void PLAYER_SetDoubleStep(int32_t on);

#include "CORE/Player/aim.h"


// The hero on grind rails and in a grind-rail lock.
#include "CORE/Player/grind.h"
