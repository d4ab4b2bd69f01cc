// The sound system: SAS voices with their envelopes, the sound thread and its output, positional
// sounds, sound definitions and signature tables, and the sound-script machine.
//
// The game thread starts, moves and stops positional sounds; the sound thread (one pass per
// 1024-sample block) keys voices on, runs scripts and sets every voice's volume, pan and pitch
// from the listener. They share the pool of positional sounds, the voice slots and the listener
// mirror under the mutex "pos_sounds".
#pragma once
#include <cstddef>
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;
struct WadAsset;

// ---- Definitions (".gdesound" v13) -------------------------------------------------------------

constexpr uint32_t SND_FLAG_LOOP = 1u, SND_FLAG_RESOLVED = 2u, SND_FLAG_SCRIPT = 4u;

struct GDE_Sound {
  uint32_t signature;     // written by the fix-up
  uint32_t priority;      // a smaller number is more important
  uint32_t unused08;
  uint32_t sampleSize;    // bytes of the data asset; written by the fix-up
  uint32_t flags;         // SND_FLAG_
  float volume;           // 1.0 full
  float nearDist;
  float farDist;
  float pitch;            // pitch factor
  float lastPlayed;       // seconds of game time
  float repeatInterval;   // seconds; 0 means 0.1
  uint32_t data;          // file: signature of the data; then its address, or a noise clock (< 64)
};
static_assert(sizeof(GDE_Sound) == 48);

// Script header (".ss" v3, after the version word).
struct SND_Script {
  uint32_t signature;
  uint8_t unk04;
  uint8_t distancePan;
  uint8_t unk06[3];
  uint8_t volume;  // 0..127
  int8_t pan;      // 64 centre
  uint8_t unk0B;
  uint8_t loop;
  uint8_t unk0D;
  uint16_t codeLength;
  uint8_t* code;
  uint8_t unk14;
  uint8_t positionalPan;
  // Code offsets of markers 0..21 (SND_ScriptMarker); marker 11 is also the release entry (0 none).
  // Markers 13..21 share their bytes with the run-time rotation table of choose instructions
  // that follows, so a script that rotates can use markers 0..12 only.
  uint16_t markers[13];
  uint32_t cycleCount;
  uint8_t* cycleOps[8];
  uint32_t cyclePositions[8];
};
static_assert(sizeof(SND_Script) == 116);
static_assert(offsetof(SND_Script, markers) == 22 && offsetof(SND_Script, cycleCount) == 48);
inline uint16_t SND_ScriptMarker(const SND_Script* s, int m) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s) + 22 + 2 * m;
  return uint16_t(p[0] | p[1] << 8);
}

constexpr float SND_GDESOUND_VERSION = 13.0f;
constexpr float SND_SCRIPT_VERSION = 3.0f;
constexpr uint32_t SND_SIGTABLE_MAGIC = 0xaabbccddu;
constexpr uint32_t SND_MIN_SAMPLE_SIZE = 66;  // header, a block and the loop mark
constexpr uint32_t SND_MAX_NOISE_CLOCK = 63;  // the highest clock of a noise voice

// Sound fix-up for the asset loader. The finder is LOADER_FindAssetWithOrigin.
typedef WadAsset* (*SND_AssetFinder)(int32_t* originOut, uint32_t signature, int32_t type, int32_t originWanted);
GDE_Sound* SND_Fixup(uint32_t signature, SND_AssetFinder finder);
void SND_FixupSoundSignatures(void* table, SND_AssetFinder finder);
void SND_ResetSoundSignatureTimes(void* table);
int32_t SND_IsLooping(const GDE_Sound* sound);
const char* SND_GetSoundName(uint32_t signature);
uint16_t SND_SampleRate(const uint8_t* sample);
// The script of a scripted definition, or null.
SND_Script* SND_GetScript(const GDE_Sound* sound);
// Length of an instruction by opcode; 0 for opcodes that are not instructions.
uint32_t SND_OpcodeLength(uint8_t opcode);

// ---- Voices ------------------------------------------------------------------------------------

constexpr int32_t SND_NO_VOICE = 0xffff;

struct SND_VoiceRef {
  GDE_Sound* sound;
  int32_t voice;
  int32_t noVoice;
  float left, right;
  float pitch;
  float reverbSend;
};
static_assert(sizeof(SND_VoiceRef) == 28);

struct SND_VoiceSlot {
  GDE_Sound* sound;
  SND_VoiceRef* ref;
  int32_t grace;
  uint8_t paused;
  uint8_t stopRequest;  // 1 key off, 2 kill
  int32_t failsafe;
};

void SND_VoiceRefInit(SND_VoiceRef* ref);
int32_t SND_PlayDirect(GDE_Sound* sound, SND_VoiceRef* ref, uint8_t attackMode, uint8_t attackRate, uint8_t decayRate,
                       uint8_t sustainLevel, uint8_t sustainMode, uint8_t sustainRate, float left, float right,
                       float pitch, float reverbSend, uint8_t releaseMode, uint8_t releaseRate);
int32_t SND_SetVoiceVolume(SND_VoiceRef* ref, float left, float right);
int32_t SND_SetVoicePitch(SND_VoiceRef* ref, float factor);
int32_t SND_VoiceRefStop(SND_VoiceRef* ref, int32_t kill);
void SND_VoiceRefPause(SND_VoiceRef* ref, int32_t paused);
void SND_UpdateBasicSoundServices();
void SND_UpdateEnvelopes();
int32_t SND_SetVoiceEnvelope(int32_t voice, uint16_t word1, uint16_t word2);
SND_VoiceSlot* SND_GetVoiceSlot(int32_t voice);
// Voices whose references lie in [begin, end) (records about to be reused) keep a copy of their
// reference in the voice layer's spare references instead.
void SND_MoveVoiceRefsOut(const void* begin, const void* end);
void SND_ClearVoiceSlots();

// The envelope conversion tables (rates in the SAS core's units).
struct SND_RateTables {
  const uint32_t* linearIncrease;   // 128
  const uint32_t* linearDecrease;   // 128
  const uint32_t* bentIncrease;     // 128
  const uint32_t* expSustain;       // 128
  const uint32_t* sustainTail;      // 128
  const uint32_t* expDecrease;      // 32
  const uint32_t* releaseTail;      // 32
  const uint32_t* linearRelease;    // 32
};
SND_RateTables SND_GetRateTables();

// ---- Positional sounds ------------------------------------------------------------------------

enum { PES_NEW = 0, PES_ACTIVE = 1, PES_IDLE = 2, PES_FINISHED = 3 };
constexpr int SND_MAX_POSITIONALS = 64;
constexpr int SND_POS_VOICES = 8;

struct SND_Lfo {
  uint8_t on;
  uint8_t waveform;  // 1 sine, 2 square, 3 triangle, 4 saw
  uint8_t target;
  uint8_t other;
  uint16_t duty;
  uint8_t depth;
  uint8_t pad07;
  uint16_t pitchRange;
  uint8_t modulatedRate;
  uint8_t pad0B;
  uint16_t rate;  // thousandths of a cycle per second
  uint8_t reverse;
  uint8_t pad0F;
  float phase;
};
static_assert(sizeof(SND_Lfo) == 20);

struct SND_Positional {
  // Game side.
  GDE_Sound* sound;
  SND_Positional** handleSlot;  // the owner's slot that points at this record
  VEC3 position;
  uint8_t holdSpeed;
  uint8_t pad15[3];
  float volume;
  float pitch;
  int32_t state;
  Moby* followed;               // the moby it follows, null for none
  int32_t stopWithOwner;
  uint8_t followFlags;          // bit 0: do not follow
  uint8_t pad2D[3];
  // Sound-thread side.
  GDE_Sound* tSound;
  SND_VoiceRef refs[SND_POS_VOICES];
  GDE_Sound voiceSounds[SND_POS_VOICES];
  uint8_t* voiceOps[SND_POS_VOICES];
  VEC3 tPosition;
  float prevDistance;
  uint8_t tHoldSpeed;
  uint8_t pad2C5[3];
  float smoothedSpeed;
  uint8_t doppler;
  uint8_t nonPositional;
  uint8_t pad2CE[2];
  float dopplerScale;
  float dopplerLimit;
  float nearDist, farDist;
  float tVolume, pan, tPitch;
  int32_t poolIndex;
  float reverbSend;
  uint8_t paused;
  uint8_t pad2F5[3];
  int32_t newFailsafe;
  int32_t tState;
  int8_t pitchOffset;
  uint8_t pad301;
  uint16_t fixedPitch;
  int8_t registers[4];
  uint8_t bank;
  uint8_t pad309[3];
  uint8_t* pc;
  uint8_t* groupEnd;
  uint8_t* continuePoint;
  uint8_t* marker;
  uint8_t wait;
  uint8_t pad31D[3];
  uint32_t signature;
  SND_Positional* children[4];
  SND_Lfo lfos[4];
  uint8_t stopRequested;
  uint8_t pad385[3];
};
static_assert(sizeof(SND_Positional) == 904);
static_assert(offsetof(SND_Positional, followed) == 0x24 && offsetof(SND_Positional, tSound) == 48);

SND_Positional* SND_AllocPositional(SND_Positional** handleSlot);
void SND_SetupPositional(SND_Positional* record, GDE_Sound* sound, SND_Positional** handleSlot, const VEC3* position,
                         uint8_t doppler, uint8_t nonPositional, uint8_t bank, float dopplerScale, float dopplerLimit,
                         float nearDist, float farDist, float volume, float pitch);
int32_t SND_Start(SND_Positional* record);
int32_t SND_PlayAt(GDE_Sound* sound, const VEC3* position, SND_Positional** handleSlot, float reverbSend);
int32_t SND_PlayAtEx(GDE_Sound* sound, const VEC3* position, SND_Positional** handleSlot, float volume, float nearDist,
                     float farDist, float pitch, float reverbSend);
int32_t SND_PlayNonPositional(GDE_Sound* sound, SND_Positional** handleSlot, float volume, float pitch);
void SND_Stop(SND_Positional* record, uint8_t release);
void SND_LockPositionals();
void SND_UnlockPositionals();
uint32_t SND_GetPositionalCount();
SND_Positional* SND_GetPositional(uint32_t index);
void SND_PausePositional(SND_Positional* record, int32_t paused);
// SND_IsLooping of the definition the record plays.
int32_t SND_PositionalIsLooping(const SND_Positional* record);
// Sound thread.
void SND_StepPositional(SND_Positional* record);
void SND_UpdatePositionals();
void SND_UpdatePositionalSound(SND_Positional* record);
int32_t SND_PlayPositionalSound(SND_Positional* record);
void SND_StopNoLock(SND_Positional* record, int32_t release);
void SND_ReleasePositional(SND_Positional* record);
void SND_ReleaseVoices(SND_Positional* record, int32_t kill);
int32_t SND_PositionalIsAudible(const SND_Positional* record, int32_t checkState);
// Inside SND_Update: removes finished records and copies the two sides across.
void SND_CompactPositionals();
void SND_ClearPositionals();

// ---- Scripts -----------------------------------------------------------------------------------

int32_t SND_ExecuteNextOpcode(SND_Positional* sound);
void SND_UpdateLFO(SND_Positional* sound);
int32_t SND_ScriptOperand(const SND_Positional* sound, uint8_t source, int8_t value, int8_t random);
void SND_ScriptRandom(int8_t* a, int8_t* b);
// The script set-up of a record: program counter and marker at the code start.
void SND_SetupScript(SND_Positional* record);
// Voice values of voice i (a plain voice: the record's volume and pan, pitch multiplier 1).
float SND_ScriptVoiceVolume(const SND_Positional* record, int i);
float SND_ScriptVoicePan(const SND_Positional* record, int i);
float SND_ScriptVoicePitch(const SND_Positional* record, int i);
// Global script registers, 8 banks of 32.
int8_t* SND_GlobalRegisters(uint8_t bank);
void SND_ClearGlobalRegisters();
// Sound-script variables 1 to 32 of bank 0 (signed bytes read by sound scripts); other numbers
// are ignored.
void SND_SetScriptVariable(int32_t number, int8_t value);

// ---- Streams (music and speech) ------------------------------------------------------------------
// Two slots, each playing one stream file ("STREAMING/NAME.AT3", docs/formats/at3.md) through
// the stream decoder. An "atrac loader" thread opens and sets up a stream; the sound thread then
// decodes it one 1024-frame block ahead of playback, refills the decoder's buffer with
// asynchronous reads, fades it and mixes it into the SAS block, and releases the slot.

constexpr int SND_STREAM_SLOTS = 2;
constexpr int SND_STREAM_BUFFER = 65536;
constexpr int SND_STREAM_BLOCK_FRAMES = 1024;
constexpr int SND_STREAM_PCM_FRAMES = 4112;  // a block and the decoder's overshoot

struct alignas(64) SND_StreamSlot {
  volatile uint8_t loading;
  int32_t loaderThread;
  volatile uint8_t startFailed;
  int32_t preOpened;
  char name[80];
  float fadeStart, fadeTarget, fadeElapsed, fadeTime;
  alignas(64) uint8_t readBuffer[SND_STREAM_BUFFER];
  alignas(64) int16_t pcm[3][2 * SND_STREAM_PCM_FRAMES];
  int32_t decodeBlock, playBlock;
  int32_t decodedSamples;
  int32_t remainFrames;
  int64_t readResult;
  uint8_t* refillAddress;
  uint32_t refillBytes;
  uint32_t refillOffset;
  int32_t endReached;
  int32_t refillState;  // 0 idle, 1 read in flight, -1 read finished
  volatile int32_t openHandle;
  volatile uint8_t stopRequest;
  int32_t filePosition;
  int32_t atracId;
  int32_t refillThreshold;
  int32_t decodePosition;
  float volume;
  uint8_t speech;
};

bool SND_InitStreamSlot(SND_StreamSlot* slot);
SND_StreamSlot* SND_GetStreamSlot(int index);
// name: the file without folder and extension (or null with a pre-opened handle); handle: a
// WOB stream the caller opened (0 opens by name). Null when no slot is free.
SND_StreamSlot* SND_PlayATRAC(const char* name, int32_t handle, bool speech, float volume);
int32_t SND_OpenStreamFile(const char* name);
bool SND_StreamIsBusy(const SND_StreamSlot* slot);
void SND_StreamRequestStop(SND_StreamSlot* slot);
void SND_StreamSetFade(SND_StreamSlot* slot, float time, float target);
void SND_StopAllStreams();
bool SND_DeleteStreamSlot(SND_StreamSlot* slot);
int32_t SND_UpdateATRAC(SND_StreamSlot* slot);
// Sound thread, step 6 of a pass: releases, decodes; fills mix with the slots to mix. Result: count.
int SND_ServiceStreams(SND_StreamSlot* mix[SND_STREAM_SLOTS]);
// The mixing gain of a slot (volume x 0.75 x speech or music volume).
float SND_StreamGain(const SND_StreamSlot* slot);
void SND_MixStreams1(int16_t* out, const int16_t* sas, const int16_t* a, float gainA);
void SND_MixStreams2(int16_t* out, const int16_t* sas, const int16_t* a, const int16_t* b, float gainA, float gainB);
// After the output: the play block of every open slot moves on.
void SND_AdvanceStreamBlocks();

// ---- The system and its thread ------------------------------------------------------------------

struct SND_Listener {
  MATRIX4 camera;
  VEC3 position;
  float effectsVolume;
};

int32_t SND_Init();
int32_t SND_Shutdown();
int32_t SND_StartSoundThread();
void SND_StopSoundThread();
int32_t SND_Update(const MATRIX4* positionSource, const MATRIX4* camera);
void SND_SetListenerParam(float volume);
void SND_SetMusicVolume(float volume);
void SND_SetLocalizedStreamVolume(float volume);
void SND_SetStreamsPaused(int32_t paused);
void SND_StopAll(int32_t allSounds);
void SND_PauseAll(int32_t paused);
// The game-side listener and the sound thread's mirror.
SND_Listener* SND_GetListener();
const SND_Listener* SND_GetListenerMirror();
int32_t SND_ReverbType();
// The SAS core and the system's state as SND_Init leaves them, without the output channel and the
// thread (tests, soundtool, benchmark): passes are then run by hand with SND_RunPass.
int32_t SND_InitWithoutThread();
// One pass of the sound thread without its output (tests, soundtool, benchmark): the voice and
// positional work of a pass and the SAS grain into block (1024 stereo frames, 64-byte aligned).
void SND_RunPass(int16_t* block);
// The pass count of the thread's housekeeping countdown (tests).
void SND_ResetPassCountdown();
// The mutex "pos_sounds" (0 before SND_Init).
int32_t SND_Mutex();
// For the messages of this system.
extern const char* const SND_kSource;
