#include "platform/audio/audio.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"

#if DPX_HAVE_SDL2
#include <SDL2/SDL.h>
#endif

namespace {

std::mutex s_Lock;
std::condition_variable s_Changed;
bool s_Reserved = false;
int32_t s_Samples = 0;
uint64_t s_Start = 0;        // clock reading at which the first block of the channel played
uint64_t s_ChannelBlocks = 0;
uint64_t s_Blocks = 0;
// The producer: active from the reservation until it drains or releases; waiting with the due
// time of the block it waits to hand over.
bool s_Active = false;
bool s_Waiting = false;
uint64_t s_WaitDue = 0;
bool s_Listening = false;
bool s_Released = false;  // the block waited on counts as played (the rest was asked for)

uint64_t s_ReserveBlank = 0;    // the blank count when the channel was reserved
uint64_t s_ReservedBlanks = 0;  // blanks during earlier reservations

FILE* s_Wav = nullptr;
uint64_t s_WavBytes = 0;
#if DPX_HAVE_SDL2
SDL_AudioDeviceID s_Device = 0;
#endif

uint64_t Now() { return uint64_t(sceKernelGetSystemTimeWide()); }
uint64_t BlockMicros(uint64_t blocks) { return blocks * uint64_t(s_Samples) * 1000000ull / AUDIO_RATE; }

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Silence for `blocks` blocks of the channel into the WAV file: the time in which the channel
// had nothing to play lasts as long in the file as in the run.
void WriteSilence(uint64_t blocks) {
  if (!s_Wav) return;
  static const int16_t kZero[2 * 1024] = {};
  for (uint64_t frames = blocks * uint64_t(s_Samples); frames > 0;) {
    const size_t n = size_t(frames < 1024 ? frames : 1024);
    std::fwrite(kZero, 4, n, s_Wav);
    s_WavBytes += n * 4;
    frames -= n;
  }
}

void WriteWavHeader() {
  uint8_t h[44] = {};
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, uint32_t(36 + s_WavBytes));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  h[20] = 1;
  h[22] = 2;
  Put32(h + 24, AUDIO_RATE);
  Put32(h + 28, AUDIO_RATE * 4);
  h[32] = 4;
  h[34] = 16;
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, uint32_t(s_WavBytes));
  std::fseek(s_Wav, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, s_Wav);
  std::fseek(s_Wav, 0, SEEK_END);
}

// At each vertical blank: hold the blank until the producer waits on a block past the new time,
// so that what it mixes depends only on the game state of the frames before.
void OnVblank() {
  if (!plat::KernelVirtualClock()) return;
  std::unique_lock<std::mutex> lock(s_Lock);
  s_Changed.notify_all();
  uint64_t now = Now();
  auto caughtUp = [&] { return !s_Reserved || !s_Active || (s_Waiting && s_WaitDue > now); };
  // A producer that never comes (its thread failed to start) stops being waited for.
  if (!s_Changed.wait_for(lock, std::chrono::seconds(2), caughtUp)) s_Active = false;
}

}  // namespace

extern "C" {

int32_t sceAudioOutput2Reserve(int32_t samples) {
  std::lock_guard<std::mutex> guard(s_Lock);
  if (s_Reserved) return AUDIO_ERROR_RESERVED;
  if (samples < 64 || samples > 65472 || (samples & 63)) return AUDIO_ERROR_LENGTH;
  s_Reserved = true;
  s_Samples = samples;
  s_Start = Now();
  s_ReserveBlank = plat::KernelVblankCount();
  s_ChannelBlocks = 0;
  s_Active = true;
  s_Waiting = false;
  if (!s_Listening) s_Listening = plat::KernelAddVblankListener(OnVblank);
  return 0;
}

int32_t sceAudioOutput2Release(void) {
  std::lock_guard<std::mutex> guard(s_Lock);
  if (!s_Reserved) return AUDIO_ERROR_NOT_RESERVED;
  s_Reserved = false;
  s_Active = false;
  s_ReservedBlanks += plat::KernelVblankCount() - s_ReserveBlank;
  if (s_Wav) {
    WriteWavHeader();
    std::fflush(s_Wav);
  }
  s_Changed.notify_all();
  return 0;
}

int32_t sceAudioOutput2OutputBlocking(int32_t volume, void* buffer) {
  std::unique_lock<std::mutex> lock(s_Lock);
  if (!s_Reserved) return AUDIO_ERROR_NOT_RESERVED;
  if (volume < 0 || volume > 0xffff || !buffer) return AUDIO_ERROR_LENGTH;
  // A block that comes more than two blocks after the channel ran dry (the producer was stopped,
  // or had nothing to give) plays after silence for the blocks missed: the channel's time goes
  // on without it, and so does the WAV file.
  const uint64_t now = Now();
  const uint64_t slot = s_Start + BlockMicros(s_ChannelBlocks);
  if (slot + BlockMicros(2) < now) {
    const uint64_t missed = (now - slot) * AUDIO_RATE / (1000000ull * uint64_t(s_Samples));
    WriteSilence(missed);
    s_ChannelBlocks += missed;
  }
  std::vector<int16_t> block(size_t(2 * s_Samples));
  const int16_t* in = static_cast<const int16_t*>(buffer);
  if (volume == 0x8000) {  // full volume, what the game's mixers always give: the samples as they are
    std::memcpy(block.data(), in, block.size() * 2);
  } else {
    // A 16-bit sample times a volume below 0x10000 fits 32 bits.
    for (size_t i = 0; i < block.size(); ++i) {
      int32_t v = (int32_t(in[i]) * volume) >> 15;
      block[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
  }
  if (s_Wav) {
    std::fwrite(block.data(), 2, block.size(), s_Wav);
    s_WavBytes += block.size() * 2;
  }
#if DPX_HAVE_SDL2
  if (s_Device) SDL_QueueAudio(s_Device, block.data(), uint32_t(block.size() * 2));
#endif
  ++s_Blocks;
  ++s_ChannelBlocks;
  s_Active = true;
  // The block plays after the one before it; the call returns when that one has played.
  const uint64_t due = s_Start + BlockMicros(s_ChannelBlocks - 1);
  s_Waiting = true;
  s_WaitDue = due;
  s_Changed.notify_all();
  s_Released = false;
  while (s_Reserved && !s_Released && Now() < due) {
    if (plat::KernelVirtualClock()) {
      s_Changed.wait_for(lock, std::chrono::milliseconds(5));
    } else {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      lock.lock();
    }
  }
#if DPX_HAVE_SDL2
  while (s_Device && SDL_GetQueuedAudioSize(s_Device) > uint32_t(8 * s_Samples * 2)) {
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.lock();
  }
#endif
  s_Waiting = false;
  return s_Samples;
}

int32_t sceAudioOutput2GetRestSample(void) {
  std::lock_guard<std::mutex> guard(s_Lock);
  if (!s_Reserved) return AUDIO_ERROR_NOT_RESERVED;
  // The producer drains before it ends, and the thread that stops it asks first: from here on
  // the blanks do not wait for it, and the block it waits on counts as played.
  s_Active = false;
  s_Released = true;
  s_Changed.notify_all();
  return 0;
}

}  // extern "C"

namespace audio {

bool Configure(const Options& options) {
  std::lock_guard<std::mutex> guard(s_Lock);
  if (options.wavPath) {
    s_Wav = std::fopen(options.wavPath, "wb");
    if (!s_Wav) return false;
    s_WavBytes = 0;
    WriteWavHeader();
  }
#if DPX_HAVE_SDL2
  if (options.window && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{}, have{};
    want.freq = int(AUDIO_RATE);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    s_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s_Device) SDL_PauseAudioDevice(s_Device, 0);
  }
#endif
  return true;
}

void Shutdown() {
  std::lock_guard<std::mutex> guard(s_Lock);
  if (s_Wav) {
    WriteWavHeader();
    std::fclose(s_Wav);
    s_Wav = nullptr;
  }
#if DPX_HAVE_SDL2
  if (s_Device) SDL_CloseAudioDevice(s_Device);
  s_Device = 0;
#endif
}

void ExpectOutput() {
  std::lock_guard<std::mutex> guard(s_Lock);
  if (s_Reserved) s_Active = true;
  s_Waiting = false;
}

void OutputIdle() {
  std::lock_guard<std::mutex> guard(s_Lock);
  s_Active = false;
  s_Changed.notify_all();
}

uint64_t ReservedBlanks() {
  std::lock_guard<std::mutex> guard(s_Lock);
  return s_ReservedBlanks + (s_Reserved ? plat::KernelVblankCount() - s_ReserveBlank : 0);
}

uint64_t BlocksOutput() {
  std::lock_guard<std::mutex> guard(s_Lock);
  return s_Blocks;
}

bool Reserved() {
  std::lock_guard<std::mutex> guard(s_Lock);
  return s_Reserved;
}

}  // namespace audio
