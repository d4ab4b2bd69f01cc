// Empty functions of the HUD (save/load screen), for the calls the
// game shell makes before the HUD is built. Each reports to the stub recorder
// (CORE/stub_recorder.h) and does nothing; queries answer what the recorder answers (0 without one).
#pragma once
#include <cstdint>

#include "HUD/dialog.h"
#include "HUD/fade.h"
#include "HUD/helpbox.h"
#include "HUD/hudmap.h"
#include "HUD/messages.h"
#include "HUD/saverequest.h"
#include "HUD/subtitle.h"
#include "HUD/hud.h"
#include "HUD/panels.h"
#include "HUD/quickselect.h"
#include "HUD/rootmenu.h"
#include "HUD/screen.h"
#include "HUD/widgets.h"
#include "SHARED/maths.h"

// The save/load screen's byte that tells it was opened by the save system.
void SAVEMENU_SetOpenedBySaveSystem(uint8_t value);
