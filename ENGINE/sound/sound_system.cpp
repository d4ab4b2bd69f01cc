// Start-up and shut-down of the sound system, the sound thread and the listener.
#include <cstring>

#include "CORE/game_main.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/maths.h"
#include "ENGINE/sound/sound_internal.h"
#include "platform/audio/audio.h"
#include "platform/kernel/kernel.h"
#include "platform/sas/sas.h"

namespace {

// A pass makes 1024 stereo frames, which is 2048 samples and about 23 ms at 44100 Hz. The output
// reservation, SAS_Init and the size of s_Blocks all take their length from here.
constexpr int32_t kBlockFrames = 1024;

// Shared by the sound thread and its callers. The pair run and ended is the stop handshake: a
// caller clears run, and the thread answers by setting ended.
struct State {
  volatile uint32_t run;
  volatile uint32_t ended;
  int32_t reverbType;
  int32_t mutex;
  uint32_t endFlags;
  // Passes left until the next housekeeping. A 1 makes the very next pass do it; SND_RunPass then
  // reloads 2, so it happens on every second pass.
  int32_t countdown;
  volatile uint8_t streamsPaused;
  int32_t thread;
  uint32_t blockIndex;
};
State s_State = {0, 0, -1, 0, 0xffffffffu, 1, 0, 0, 0};
// Two blocks, used in turn, so that a new one can be filled while the one handed over before may
// still be playing.
alignas(64) int16_t s_Blocks[2][2 * kBlockFrames];

SND_Listener s_Listener = {MATRIX4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, VEC3{0, 0, 0}, 1.0f};
// The copy that SND_SetVoiceVolume reads. A change to s_Listener reaches the voices only after
// SND_Update has copied it here.
SND_Listener s_Mirror = s_Listener;
float s_MusicVolume = 1.0f, s_SpeechVolume = 1.0f;

// The voice slots, the pool, the listener, the volume factors and the script registers as at
// start-up (SND_Init's last steps).
void ResetState() {
  s_State.countdown = 1;
  s_State.endFlags = 0xffffffffu;
  SND_ClearVoiceSlots();
  SND_ClearPositionals();
  s_Listener = SND_Listener{MATRIX4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, VEC3{0, 0, 0}, 1.0f};
  s_MusicVolume = s_SpeechVolume = 1.0f;
  s_Mirror = s_Listener;
  SND_ClearGlobalRegisters();
}

// The flag run is read only at the top of the loop, so a pass once begun is finished and output
// before the thread leaves.
int SND_SoundThread(uint32_t, void*) {
  while (s_State.run) {
    int16_t* block = s_Blocks[s_State.blockIndex];
    SND_RunPass(block);
    sceAudioOutput2OutputBlocking(0x8000, block);
    s_State.blockIndex ^= 1u;
  }
  while (sceAudioOutput2GetRestSample() > 0) sceKernelDelayThread(500);
  // Set only after the queued samples have drained, because SND_Shutdown releases the output once
  // this flag has let it go on.
  s_State.ended = 1;
  sceKernelExitThread(0);
  return 0;
}

}  // namespace

namespace snd {
void Lock() {
  // The id is 0 before SND_Init and after SND_InitWithoutThread, and locking then does nothing.
  // The mutex is recursive, so a function that locks may be called with the lock held.
  if (s_State.mutex > 0) sceKernelLockMutex(s_State.mutex, 1, nullptr);
}
void Unlock() {
  if (s_State.mutex > 0) sceKernelUnlockMutex(s_State.mutex, 1);
}
// Game time in seconds at 30 frames a second: frame 100 is 3.33 s. It stands still while the frame
// counter does, and the repeat guard in SND_PlayDirect with it.
float Now() { return float(GAME_FrameCounter) * 0.033333335f; }
bool ThreadRunning() { return s_State.run != 0; }
bool StreamsPaused() { return s_State.streamsPaused != 0; }
float MusicVolume() { return s_MusicVolume; }
float SpeechVolume() { return s_SpeechVolume; }
}  // namespace snd

int32_t SND_Mutex() { return s_State.mutex; }
int32_t SND_ReverbType() { return s_State.reverbType; }
SND_Listener* SND_GetListener() { return &s_Listener; }
const SND_Listener* SND_GetListenerMirror() { return &s_Mirror; }
void SND_ResetPassCountdown() { s_State.countdown = 1; }

void SND_RunPass(int16_t* block) {
  snd::Lock();
  // From 1 the count falls to 0 and the services run; from the reloaded 2 it falls to 1 and this
  // pass skips them.
  if (--s_State.countdown == 0) {
    s_State.endFlags = SAS_GetEndFlag();
    SND_UpdateBasicSoundServices();
    SND_UpdatePositionals();
    s_State.countdown = 2;
  }
  SND_UpdateEnvelopes();
  for (uint32_t i = 0; i < snd::PoolCount(); ++i) SND_StepPositional(&snd::Pool()[i]);
  // The streams stay locked until their blocks have moved on: a waiting caller may finish a stop
  // itself (sound_stream.cpp), never in the middle of this pass.
  SND_StreamSlot* mix[SND_STREAM_SLOTS];
  int streams = SND_ServiceStreams(mix);
  // SAS_Core has to come before the stream mixers, which work on the block it has filled.
  if (SAS_Core(block) != 0) SND_REPORT(ERR_FATAL, "SND_SoundThread", "sas is crapping out");
  if (streams == 2) {
    SND_MixStreams2(block, block, mix[0]->pcm[mix[0]->playBlock], mix[1]->pcm[mix[1]->playBlock],
                    SND_StreamGain(mix[0]), SND_StreamGain(mix[1]));
  } else if (streams == 1) {
    SND_MixStreams1(block, block, mix[0]->pcm[mix[0]->playBlock], SND_StreamGain(mix[0]));
  }
  // The block is output after this; the play blocks move on with it.
  SND_AdvanceStreamBlocks();
  snd::Unlock();
}

int32_t SND_StartSoundThread() {
  if (s_State.run) return 1;
  // Set before the thread exists: a thread that found 0 here would leave its loop at once. Both
  // failure paths put it back to 0, so a later call can try again.
  s_State.run = 1;
  s_State.ended = 0;
  int32_t id = sceKernelCreateThread("sound thread", SND_SoundThread, 16, 0x10000, KERNEL_THREAD_ATTR_VFPU, nullptr);
  if (id < 0) {
    s_State.run = 0;
    SND_REPORT(ERR_FATAL, "SND_StartSoundThread", "sceKernelCreateThread failing");
    return 0;
  }
  s_State.thread = id;
  int32_t r = sceKernelStartThread(id, 0, nullptr);
  if (r < 0) {
    s_State.run = 0;
    SND_REPORT(ERR_FATAL, "SND_StartSoundThread", "sceKernelStartThread failing: %i", int(r));
    return 0;
  }
  return 1;
}

void SND_StopSoundThread() {
  if (!s_State.run) return;
  s_State.run = 0;
  // Lets an output block the thread waits on go (headless, the clock stands while this waits).
  sceAudioOutput2GetRestSample();
  while (!s_State.ended) sceKernelDelayThread(500);
  if (s_State.thread != 0) {
    // The thread sets ended shortly before it really exits, so its finish must be awaited before
    // it is deleted.
    plat::KernelWaitThreadFinished(s_State.thread, 0);
    sceKernelDeleteThread(s_State.thread);
  }
  s_State.thread = 0;
}

int32_t SND_Init() {
  int32_t r = sceAudioOutput2Reserve(kBlockFrames);
  if (r != 0) {
    SND_REPORT(ERR_FATAL, "SND_Init", "sceAudioOutput2Reserve failing: 0x%08x", unsigned(r));
    return 0;
  }
  if (SAS_Init(kBlockFrames, SAS_VOICES, 0, 44100) != 0) {
    SND_REPORT(ERR_FATAL, "SND_Init", "sceSasInitWithGrain failing");
    return 0;
  }
  for (int v = 0; v < SAS_VOICES; ++v) {
    SAS_SetPitch(v, SAS_PITCH_BASE);
    SND_SetVoiceEnvelope(v, 0x000f, 0x5fc0);
    SAS_SetVolume(v, 0, 0, 0, 0);
  }
  s_State.reverbType = -1;
  SAS_RevType(-1);
  SAS_RevEVOL(4096, 4096);
  SAS_RevVON(1, 0);
  // Replaces the four rates that SND_SetVoiceEnvelope has just set (mask 15 takes in all phases);
  // the curves and the sustain level stay.
  for (int v = 0; v < SAS_VOICES; ++v) SAS_SetADSR(v, 15, SAS_RATE_INSTANT, 0, SAS_RATE_INSTANT, SAS_RATE_INSTANT);
  s_State.mutex = sceKernelCreateMutex("pos_sounds", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr);
  // The pool and the voices are made ready before the thread can look at them.
  ResetState();
  if (!SND_StartSoundThread()) return 0;
  for (int i = 0; i < SND_STREAM_SLOTS; ++i) SND_InitStreamSlot(SND_GetStreamSlot(i));
  return 1;
}

// Returns 0 for success, where SND_Init returns 1. It reserves no output and creates no mutex, and
// the caller has to run the passes itself through SND_RunPass.
int32_t SND_InitWithoutThread() {
  int32_t r = SAS_Init(kBlockFrames, SAS_VOICES, 0, 44100);
  if (r != 0) return r;
  s_State.reverbType = -1;
  SAS_RevVON(1, 0);
  ResetState();
  for (int i = 0; i < SND_STREAM_SLOTS; ++i) SND_InitStreamSlot(SND_GetStreamSlot(i));
  return 0;
}

// The order matters: the thread must have ended before SAS and the output go, since its passes use
// both, and the mutex goes last because those passes lock it.
int32_t SND_Shutdown() {
  SND_StopAll(0);
  SND_StopAllStreams();
  for (int i = 0; i < SND_STREAM_SLOTS; ++i) SND_DeleteStreamSlot(SND_GetStreamSlot(i));
  SND_StopSoundThread();
  SAS_Exit();
  sceAudioOutput2Release();
  if (s_State.mutex > 0) sceKernelDeleteMutex(s_State.mutex);
  s_State.mutex = 0;
  return 1;
}

// A null argument leaves that part of the listener as it was, so two nulls just publish the
// present listener and compact the pool.
int32_t SND_Update(const MATRIX4* positionSource, const MATRIX4* camera) {
  if (positionSource) s_Listener.position = VEC3{positionSource->m[12], positionSource->m[13], positionSource->m[14]};
  if (camera) s_Listener.camera = *camera;
  snd::Lock();
  // Copied under the lock, so that a pass cannot read a half-written listener.
  s_Mirror = s_Listener;
  SND_CompactPositionals();
  snd::Unlock();
  return 1;
}

// Heard only from the next SND_Update on, because the voices read the mirror.
void SND_SetListenerParam(float volume) { s_Listener.effectsVolume = volume; }
void SND_SetMusicVolume(float volume) { s_MusicVolume = volume; }
void SND_SetLocalizedStreamVolume(float volume) { s_SpeechVolume = volume; }
void SND_SetStreamsPaused(int32_t paused) { s_State.streamsPaused = paused ? 1 : 0; }

// With 0 only the voices are asked to stop and the records stay; otherwise the pool is emptied as
// well.
void SND_StopAll(int32_t allSounds) {
  snd::Lock();
  if (allSounds) {
    SND_Positional* pool = snd::Pool();
    for (uint32_t i = 0; i < snd::PoolCount(); ++i) {
      SND_ReleaseVoices(&pool[i], 1);
      // The holder's own pointer is cleared, or it would go on pointing at a record that is no
      // longer in use.
      if (pool[i].handleSlot) *pool[i].handleSlot = nullptr;
      pool[i].handleSlot = nullptr;
    }
    // The records are free at once, but their voices run out their release: a voice must not
    // write back into a record that a new sound has taken meanwhile.
    SND_MoveVoiceRefsOut(pool, pool + snd::PoolCount());
    snd::PoolCount() = 0;
  }
  for (int v = 0; v < SAS_VOICES; ++v) {
    SND_VoiceSlot* slot = SND_GetVoiceSlot(v);
    // Only a request: the kill is carried out by the next housekeeping pass.
    if (slot->ref) slot->stopRequest = 2;
  }
  snd::Unlock();
}

void SND_PauseAll(int32_t paused) {
  snd::Lock();
  for (uint32_t i = 0; i < snd::PoolCount(); ++i) SND_PausePositional(&snd::Pool()[i], paused);
  snd::Unlock();
}
