// The world's services as the game shell reaches them: the moby passes, ties, shrubs, the camera
// (stacks, shake, follow camera) and the breakables. No world function is a stand-in any more;
// the headers come along for the shell.
#pragma once
#include <cstdint>

#include "CORE/Breakable.h"
#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/tie.h"
#include "SHARED/maths.h"
