// Empty functions of the sound system and the movie player, for the calls the game shell makes
// before audio is built. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct GDE_Sound;
struct WadAsset;

// Sound system.
void SND_Update(const MATRIX4* listener, const MATRIX4* camera);
void SND_Shutdown();

// Movie player.
void VID_Update();
void VID_Stop();
// Registered in slot 0 of the launcher's first callback table: waits while the launcher holds
// the console until the movie code has released the volatile memory.
void VID_VolMemCallback();

// Sound fix-up for the asset loader. The finder is LOADER_FindAssetWithOrigin.
typedef WadAsset* (*SND_AssetFinder)(int32_t* originOut, uint32_t signature, int32_t type, int32_t originWanted);
// The sound's record, converted once, or null when the sound asset is missing.
GDE_Sound* SND_Fixup(uint32_t signature, SND_AssetFinder finder);
// Fixes up every sound named in a sound signature list (magic 0xAABBCCDD, count, signatures).
void SND_FixupSoundSignatures(void* list, SND_AssetFinder finder);
void SND_SetListenerParam(float value);
void SND_SetMusicVolume(float value);
void SND_ResetSoundSignatureTimes(void* table);
