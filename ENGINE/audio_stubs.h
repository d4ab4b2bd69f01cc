// Empty functions of the sound system and the movie player, for the calls the game shell makes
// before audio is built. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// Sound system.
void SND_Update(const MATRIX4* listener, const MATRIX4* camera);
void SND_Shutdown();

// Movie player.
void VID_Update();
void VID_Stop();
// Registered in slot 0 of the launcher's first callback table: waits while the launcher holds
// the console until the movie code has released the volatile memory.
void VID_VolMemCallback();

void SND_SetListenerParam(float value);
void SND_SetMusicVolume(float value);
void SND_ResetSoundSignatureTimes(void* table);
