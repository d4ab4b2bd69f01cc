// Empty functions of the world (breakables), for the calls the game shell makes before they are
// built. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing. The moby
// passes, ties, shrubs, actors and the camera (stacks, shake, follow camera) are built: the
// camera's headers come along for the shell.
#pragma once
#include <cstdint>

#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/tie.h"
#include "SHARED/maths.h"

// Breakables.
void BREAKABLE_UpdateSoundTimer();

// Level load and start: breakables.
void BREAKABLE_Init();
void BREAKABLE_Reset();
