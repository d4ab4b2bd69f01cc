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



// What the moby engine reads of the hero: the statistics record (u16 kill tally at byte 6) and the
// robot-companion backpack moby it holds (null for none).
struct Moby;
// True while the hero's grind-rail camera is frozen: the map reveal then rests.
bool HUDMAP_IsSuspended();

#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/altchar.h"
// The manned turret's camera asks the hero to take a pad bit into its own input.
void PLAYER_InjectPadBit(uint32_t bit);

// Movement modes, combat, hurt and the other hero code whose states have table rows but no
// behaviour yet: those states run only the default update meanwhile.
// What the damage hands to the movement modes in which the hero was hit.
void LAUNCH_PoseStep(Player* p);
void LAUNCH_Enter(Player* p);
void LAUNCH_Update(Player* p);
void HOOKSHOT_Enter(Player* p, Moby* anchor);
void HOOKSHOT_Update(Player* p);
void HOOKSHOT_Exit(Player* p);
// The best hookshot anchor in front of the hero, or null (the recorder's answer is the pointer).
Moby* HOOKSHOT_FindTarget(Player* p, int32_t mode);
bool HOOKSHOT_StartRope(Player* p, Moby* anchor);

#include "CORE/Player/aim.h"


// The hero on grind rails and in a grind-rail lock.
#include "CORE/Player/grind.h"
