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
// Sound output, the voices and the sound threads.
void SND_Init();

// Movie player.
void VID_Update();
void VID_Stop();
// Registered in slot 0 of the launcher's first callback table: waits while the launcher holds
// the console until the movie code has released the volatile memory.
void VID_VolMemCallback();

// ---- Positional sounds, as the moby engine uses them ------------------------------------------

struct Moby;

// A sound definition: the fields the moby engine reads.
struct GDE_Sound {
  uint32_t unk00[4];
  uint32_t flags;     // +0x10
  float volume;       // +0x14 default volume
  float nearDist;     // +0x18
  float farDist;      // +0x1C
  float pitch;        // +0x20
};
static_assert(sizeof(GDE_Sound) == 36);

// A playing sound of the pool of 64: the fields the moby engine reads and writes.
struct SND_Positional {
  uint32_t unk00;
  SND_Positional** handleSlot;  // +0x04 the owner's slot that points at this record
  VEC3 position;                // +0x08
  uint8_t unk14[0x10];
  Moby* followed;               // +0x24 the moby it follows, null for none
  uint8_t stopWithOwner;        // +0x28
  uint8_t pad29[3];
  uint8_t followFlags;          // +0x2C bit 0: do not follow
  uint8_t rest[904 - 0x2D];
};
static_assert(sizeof(SND_Positional) == 904);

void SND_LockPositionals();
void SND_UnlockPositionals();
uint32_t SND_GetPositionalCount();
SND_Positional* SND_GetPositional(uint32_t index);
int32_t SND_IsLooping(const GDE_Sound* sound);
// SND_IsLooping of the definition the record plays.
int32_t SND_PositionalIsLooping(const SND_Positional* record);
void SND_Stop(SND_Positional* sound, uint8_t flag);
SND_Positional* SND_AllocPositional(SND_Positional** handleSlot);
void SND_SetupPositional(SND_Positional* record, GDE_Sound* sound, SND_Positional** handleSlot, const VEC3* position,
                         uint8_t doppler, uint8_t nonPositional, uint8_t option, float dopplerA, float dopplerB,
                         float nearDist, float farDist, float volume, float pitch);
int32_t SND_Start(SND_Positional* record);
// Sound-script variables 1 to 32 (signed bytes read by sound scripts); other numbers are ignored.
void SND_SetScriptVariable(int32_t number, int8_t value);
// Sound fix-up for the asset loader. The finder is LOADER_FindAssetWithOrigin.
typedef WadAsset* (*SND_AssetFinder)(int32_t* originOut, uint32_t signature, int32_t type, int32_t originWanted);
// The sound's record, converted once, or null when the sound asset is missing.
GDE_Sound* SND_Fixup(uint32_t signature, SND_AssetFinder finder);
// Fixes up every sound named in a sound signature list (magic 0xAABBCCDD, count, signatures).
void SND_FixupSoundSignatures(void* list, SND_AssetFinder finder);
void SND_SetListenerParam(float value);
void SND_SetMusicVolume(float value);
void SND_ResetSoundSignatureTimes(void* table);

// Level start: every sound and stream stops.
void SND_StopAll(int32_t flag);
void SND_StopAllStreams();

// Plays a sound definition once at a position (the handle out and the value as the callers give
// them); 0 with nothing started for a null definition.
int32_t SND_PlayAt(GDE_Sound* sound, const VEC3* position, SND_Positional** handle, float value);
