// Empty functions of the movie player, for the calls the game shell makes before it is built.
// Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
// The sound system and its streams are ENGINE/sound/sound.h, the movie engine ENGINE/video.h.
#pragma once
#include <cstdint>

#include "ENGINE/sound/sound.h"
#include "SHARED/maths.h"

// Movie player.
void VID_Update();
void VID_Stop();
// Registered in slot 0 of the launcher's first callback table: waits while the launcher holds
// the console until the movie code has released the volatile memory.
void VID_VolMemCallback();
// Level movies by letter index ("%02i%c" of the current level and 'a' + index). Until the player
// is built every movie counts as missing: the done callback runs at once with the data, as the
// player does for a movie it cannot open.
typedef void (*VID_Callback)(void* data);
void VID_RequestLevelMovie(int32_t letterIndex, bool fadeFirst, VID_Callback done, VID_Callback ready, void* data,
                           int32_t handle, bool markSeen);
