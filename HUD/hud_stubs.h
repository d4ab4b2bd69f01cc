// The HUD's interfaces that the game shell calls, in one include. The HUD has no empty functions
// left.
#pragma once
#include <cstdint>

#include "HUD/dialog.h"
#include "HUD/fade.h"
#include "HUD/gamemenu.h"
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
