// Empty functions of the audio subsystem, for calls the game makes before their part is built.
// Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
// The sound system and its streams are ENGINE/sound/sound.h, the movie engine and the movie
// player ENGINE/video.h.
#pragma once
#include <cstdint>

#include "ENGINE/sound/sound.h"
#include "ENGINE/video.h"
#include "SHARED/maths.h"
