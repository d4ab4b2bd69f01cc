// Music and speech streams: the two slots, their loader threads, the decode step and the mix.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CORE/game_main.h"
#include "ENGINE/sound/sound_internal.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/IO/wobfile.h"
#include "platform/atrac/atrac.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr const char* kStreamFolder = "disc0:/PSP_GAME/USRDIR/STREAMING";
constexpr uint32_t kPcmClearBytes = 4096;
constexpr float kFadeStep = 1024.0f / 44100.0f;

SND_StreamSlot s_Slots[SND_STREAM_SLOTS];

void ClearPcm(SND_StreamSlot* s) {
  for (auto& block : s->pcm) std::memset(block, 0, kPcmClearBytes);
}

void WaitLoader(SND_StreamSlot* s) {
  if (s->loaderThread > 0) sceKernelWaitThreadEnd(s->loaderThread, nullptr);
}

// The sound thread's release (also the game thread's while that thread is stopped).
void Release(SND_StreamSlot* s) {
  // A refill still being read would land in a released slot and keep the file busy: let it end.
  if (s->refillState == 1 && s->openHandle != 0) {
    int64_t result = 0;
    qemIoWaitAsync(s->openHandle, &result);
  }
  if (s->atracId >= 0) sceAtracReleaseAtracID(s->atracId);
  if (s->preOpened == 0 && s->openHandle != 0) WOB_fclose(s->openHandle);
  s->openHandle = 0;
  s->atracId = -1;
  s->refillState = 0;
  s->stopRequest = 0;
}

// Finishes a requested stop on the calling thread, under the lock the sound thread's stream pass
// holds. The caller waits for that stop, and the sound thread may never come round to it while the
// caller waits: when it is stopped, or when it is held at its output until the next vertical
// blank, which only the caller's frame can give (headless, the clock stands while the caller
// waits). A loader just started may not have run yet: it finishes loading first (bounded, should
// it never run).
void FinishStop(SND_StreamSlot* s) {
  snd::Lock();
  if (s->stopRequest) {
    for (int waited = 0; s->loading && waited < 20000; ++waited) sceKernelDelayThread(100);
    WaitLoader(s);
    if (s->openHandle != 0) Release(s);
    s->stopRequest = 0;
  }
  snd::Unlock();
}

bool Fail(SND_StreamSlot* s, int32_t file) {
  if (s->atracId >= 0) sceAtracReleaseAtracID(s->atracId);
  s->atracId = -1;
  if (file != 0 && s->preOpened == 0) WOB_fclose(file);
  s->openHandle = 0;
  s->stopRequest = 0;
  s->startFailed = 1;
  s->loading = 0;
  return false;
}

bool Load(SND_StreamSlot* s) {
  ClearPcm(s);
  sceKernelDelayThread(500);
  int32_t file = s->preOpened;
  if (file != 0) {
    int64_t pending = 0;
    qemIoWaitAsync(file, &pending);
    WOB_fseek(file, 0, 2);
  } else {
    file = SND_OpenStreamFile(s->name);
  }
  if (file == 0) {
    GAME_HostCountMissingSound(s->name);
    SND_REPORT(ERR_WARNING, "SND_ATRACLoaderThread", "could not find file: %s", s->name);
    return Fail(s, 0);
  }
  sceKernelDelayThread(500);
  // The read counts bytes as items: nothing read is a failure like an error.
  uint32_t got = WOB_fread(s->readBuffer, 1, SND_STREAM_BUFFER, file);
  if (got == 0) {
    SND_REPORT(ERR_WARNING, "SND_ATRACLoaderThread", "could not read first block: %s", s->name);
    return Fail(s, file);
  }
  sceKernelDelayThread(500);
  s->atracId = sceAtracSetDataAndGetID(s->readBuffer, got);
  if (s->atracId < 0) {
    s->atracId = -1;
    return Fail(s, file);
  }
  sceKernelDelayThread(500);
  int32_t remain = 0;
  sceAtracGetRemainFrame(s->atracId, &remain);
  s->remainFrames = remain;
  s->refillThreshold = remain / 2 > 0 ? remain / 2 : 1;
  s->filePosition = int32_t(got);
  sceKernelDelayThread(500);
  int32_t channels = 0;
  if (sceAtracGetOutputChannel(s->atracId, &channels) < 0) {
    SND_REPORT(ERR_WARNING, "SND_ATRACLoaderThread", "sceAtracGetOutputChannel fails: %s", s->name);
    return Fail(s, file);
  }
  if (channels != 2) {
    SND_REPORT(ERR_WARNING, "SND_ATRACLoaderThread", "SND_PlayATRAC - We need 2 channels: %s\n", s->name);
    return Fail(s, file);
  }
  sceAtracSetLoopNum(s->atracId, -1);
  s->openHandle = file;
  s->loading = 0;
  s->startFailed = 0;
  return true;
}

int SND_ATRACLoaderThread(uint32_t, void* arg) {
  SND_StreamSlot* s = *static_cast<SND_StreamSlot**>(arg);
  Load(s);
  sceKernelExitThread(0);
  return 0;
}

}  // namespace

SND_StreamSlot* SND_GetStreamSlot(int index) {
  return index >= 0 && index < SND_STREAM_SLOTS ? &s_Slots[index] : nullptr;
}

bool SND_InitStreamSlot(SND_StreamSlot* s) {
  // A slot set up again (a second start-up) gives back its earlier thread first.
  SND_DeleteStreamSlot(s);
  s->loading = 0;
  s->startFailed = 0;
  s->preOpened = 0;
  s->name[0] = '\0';
  s->fadeStart = s->fadeTarget = s->fadeElapsed = s->fadeTime = 0.0f;
  s->decodeBlock = s->playBlock = 0;
  s->decodedSamples = s->remainFrames = 0;
  s->readResult = 0;
  s->refillAddress = nullptr;
  s->refillBytes = s->refillOffset = 0;
  s->endReached = 0;
  s->refillState = 0;
  s->openHandle = 0;
  s->stopRequest = 0;
  s->filePosition = 0;
  s->atracId = -1;
  s->refillThreshold = 0;
  s->decodePosition = 0;
  s->volume = 1.0f;
  s->speech = 0;
  ClearPcm(s);
  s->loaderThread = sceKernelCreateThread("atrac loader", SND_ATRACLoaderThread, 32, 10240, 0, nullptr);
  if (s->loaderThread < 0) {
    s->loaderThread = 0;
    return false;
  }
  return true;
}

bool SND_DeleteStreamSlot(SND_StreamSlot* s) {
  if (s->loaderThread <= 0) return false;
  WaitLoader(s);
  plat::KernelWaitThreadFinished(s->loaderThread, 0);
  bool ok = sceKernelDeleteThread(s->loaderThread) >= 0;
  s->loaderThread = 0;
  return ok;
}

bool SND_StreamIsBusy(const SND_StreamSlot* s) { return s && (s->openHandle != 0 || s->loading); }

void SND_StreamRequestStop(SND_StreamSlot* s) {
  if (SND_StreamIsBusy(s)) s->stopRequest = 1;
}

void SND_StreamSetFade(SND_StreamSlot* s, float time, float target) {
  if (!s) return;
  s->fadeStart = s->volume;
  s->fadeTarget = target;
  s->fadeElapsed = 0.0f;
  s->fadeTime = time;
}

int32_t SND_OpenStreamFile(const char* name) {
  char path[256];
  std::snprintf(path, sizeof path, "%s/%s.AT3", kStreamFolder, name ? name : "");
  return WOB_fopen(path, "rb");
}

SND_StreamSlot* SND_PlayATRAC(const char* name, int32_t handle, bool speech, float volume) {
  // A stopping slot finishes first.
  for (SND_StreamSlot& s : s_Slots)
    if (SND_StreamIsBusy(&s) && s.stopRequest) FinishStop(&s);
  SND_StreamSlot* chosen = nullptr;
  for (SND_StreamSlot& s : s_Slots) {
    if (SND_StreamIsBusy(&s)) {
      // Only the same stream is taken over: the same pre-opened file or the same name (streams
      // started by name all have handle 0).
      bool same = (handle != 0 && s.preOpened == handle) ||
                  (handle == 0 && s.preOpened == 0 && name && name[0] && std::strncmp(s.name, name, sizeof s.name) == 0);
      if (same) {
        SND_StreamSetFade(&s, 0.2f, 1.0f);
        return &s;
      }
    } else {
      chosen = &s;
    }
  }
  if (!chosen) return nullptr;
  WaitLoader(chosen);
  // At most 79 characters, so that the name always ends.
  if (name) {
    std::strncpy(chosen->name, name, sizeof chosen->name - 1);
    chosen->name[sizeof chosen->name - 1] = '\0';
  } else {
    chosen->name[0] = '\0';
  }
  chosen->volume = volume;
  chosen->fadeTime = 0.0f;
  chosen->preOpened = handle;
  chosen->decodeBlock = chosen->playBlock = 0;
  chosen->decodePosition = 0;
  chosen->refillState = 0;
  chosen->stopRequest = 0;
  chosen->endReached = 0;
  chosen->speech = speech ? 1 : 0;
  chosen->loading = 1;
  SND_StreamSlot* cell = chosen;
  if (chosen->loaderThread <= 0 || sceKernelStartThread(chosen->loaderThread, sizeof cell, &cell) < 0) {
    chosen->loading = 0;
    chosen->startFailed = 1;
    return nullptr;
  }
  chosen->startFailed = 0;
  // Headless the clock moves only with the frames, and the sound thread's passes with it: the pass
  // that first plays the stream must not depend on how fast the loader runs, so the caller lets it
  // finish here (bounded, should it never run). On the console it loads while play goes on.
  if (plat::KernelVirtualClock())
    for (int waited = 0; chosen->loading && waited < 20000; ++waited) sceKernelDelayThread(100);
  return chosen;
}

void SND_StopAllStreams() {
  for (SND_StreamSlot& s : s_Slots) SND_StreamRequestStop(&s);
  for (SND_StreamSlot& s : s_Slots) FinishStop(&s);
}

int32_t SND_UpdateATRAC(SND_StreamSlot* s) {
  if (s->openHandle == 0) return 0;
  if (s->fadeTime > 0.0f) {
    s->fadeElapsed += kFadeStep;
    if (s->fadeElapsed < s->fadeTime) {
      s->volume = (s->fadeTarget - s->fadeStart) * s->fadeElapsed / s->fadeTime + s->fadeStart;
    } else {
      s->volume = s->fadeTarget;
      s->fadeTime = 0.0f;
      if (s->fadeTarget <= 0.0f) s->stopRequest = 1;
    }
  }
  int32_t decoded = 0;
  if (s->decodePosition < SND_STREAM_BLOCK_FRAMES) {
    int32_t samples = 0, end = 0, remain = 0;
    int32_t r = sceAtracDecodeData(s->atracId, s->pcm[s->decodeBlock] + 2 * s->decodePosition, &samples, &end, &remain);
    s->endReached = end;
    s->remainFrames = remain;
    if (r == ATRAC_ERROR_NO_DATA || r == ATRAC_ERROR_ALL_DECODED) return 0;
    if (r < 0) {
      SND_REPORT(ERR_WARNING, "SND_UpdateATRAC", "ATRAC decode failed\n");
      if (r == ATRAC_ERROR_BAD_LOOP)
        SND_REPORT(ERR_FATAL, "SND_UpdateATRAC",
                   "The ATRAC file for instance 0x%X does not have the loop point at the very end! Please re-encode!!!\n",
                   unsigned(uintptr_t(s)));
      return -1;
    }
    s->decodedSamples = samples;
    decoded = samples;
  }
  if (s->refillState == 0 && s->remainFrames <= s->refillThreshold && s->remainFrames != -1 && s->remainFrames != -2) {
    sceAtracGetStreamDataInfo(s->atracId, &s->refillAddress, &s->refillBytes, &s->refillOffset);
    if (s->refillBytes > uint32_t(SND_STREAM_BUFFER)) s->refillBytes = SND_STREAM_BUFFER;
    if (int32_t(s->refillOffset) != s->filePosition) {
      WOB_fseek(s->openHandle, int32_t(s->refillOffset), 2);
      s->filePosition = int32_t(s->refillOffset);
    }
    if (qemIoReadAsync(s->openHandle, s->refillAddress, s->refillBytes) >= 0) s->refillState = 1;
  }
  // Only what this step decoded moves the position: a carried-over overshoot is counted once.
  s->decodePosition += decoded;
  if (s->decodePosition >= SND_STREAM_BLOCK_FRAMES) {
    int32_t over = s->decodePosition - SND_STREAM_BLOCK_FRAMES;
    int32_t next = (s->decodeBlock + 1) % 3;
    std::memmove(s->pcm[next], s->pcm[s->decodeBlock] + 2 * SND_STREAM_BLOCK_FRAMES, size_t(over) * 4);
    s->decodePosition = over;
    s->decodeBlock = next;
  }
  if (s->refillState == 1) {
    int64_t result = 0;
    if (s->remainFrames == 0) {
      int32_t r = qemIoWaitAsync(s->openHandle, &result);
      if (r < 0) result = r;
    } else {
      int32_t r = qemIoPollAsync(s->openHandle, &result);
      if (r == 1) return 1;  // still reading
      if (r < 0) result = r;
    }
    s->readResult = result;
    if (result >= 0) {
      sceAtracAddStreamData(s->atracId, uint32_t(result));
      s->filePosition += int32_t(result);
    }
    s->refillState = 0;
  }
  return 1;
}

int SND_ServiceStreams(SND_StreamSlot* mix[SND_STREAM_SLOTS]) {
  int count = 0;
  for (SND_StreamSlot& s : s_Slots) {
    if (s.openHandle == 0) continue;
    if (s.stopRequest || s.endReached) {
      Release(&s);
      continue;
    }
    if (snd::StreamsPaused()) continue;
    while (s.decodeBlock == s.playBlock && !s.stopRequest) {
      if (SND_UpdateATRAC(&s) != 1) s.stopRequest = 1;
    }
    if (!s.stopRequest) mix[count++] = &s;
  }
  return count;
}

float SND_StreamGain(const SND_StreamSlot* s) {
  return s->volume * 0.75f * (s->speech ? snd::SpeechVolume() : snd::MusicVolume() * 0.55f);
}

namespace {
inline int16_t Saturate(float v) {
  float f = std::floor(v);
  if (f > 32767.0f) return 32767;
  if (f < -32768.0f) return -32768;
  return int16_t(f);
}
}  // namespace

void SND_MixStreams1(int16_t* out, const int16_t* sas, const int16_t* a, float gainA) {
  for (int i = 0; i < 2 * SND_STREAM_BLOCK_FRAMES; ++i) out[i] = Saturate(float(sas[i]) + float(a[i]) * gainA);
}

void SND_MixStreams2(int16_t* out, const int16_t* sas, const int16_t* a, const int16_t* b, float gainA, float gainB) {
  for (int i = 0; i < 2 * SND_STREAM_BLOCK_FRAMES; ++i)
    out[i] = Saturate(float(sas[i]) + float(a[i]) * gainA + float(b[i]) * gainB);
}

void SND_AdvanceStreamBlocks() {
  for (SND_StreamSlot& s : s_Slots)
    if (s.openHandle != 0) s.playBlock = (s.playBlock + 1) % 3;
}
