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

#include "CORE/Player/hookshot.h"

#include "CORE/Player/aim.h"


// The hero on grind rails and in a grind-rail lock.
#include "CORE/Player/grind.h"
