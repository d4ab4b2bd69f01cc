// The host's audio output channel (the console's sceAudio output-2 channel): blocks of
// interleaved 16-bit stereo at 44100 Hz. Headless, the blocks go into a WAV file in lockstep
// with the kernel's virtual clock: a block call returns once the clock has reached the time the
// block before it ends, and every vertical blank waits until the producing thread waits on a
// block past the new time (or has said it is idle). So the WAV is the same, byte for byte, on
// every run with the same input. Time in which a reserved channel had nothing to play (its
// producer was stopped or ran dry) is silence in the file, so the file lasts as long as the
// channel was reserved. With a window the blocks also play through SDL2 in real time.
#pragma once
#include <cstdint>

constexpr int32_t AUDIO_ERROR_NOT_RESERVED = int32_t(0x80268002u);
constexpr int32_t AUDIO_ERROR_RESERVED = int32_t(0x80260002u);
constexpr int32_t AUDIO_ERROR_LENGTH = int32_t(0x80260005u);
constexpr uint32_t AUDIO_RATE = 44100;

extern "C" {
// Reserves the channel with blocks of `samples` stereo frames (64..65472, a multiple of 64).
int32_t sceAudioOutput2Reserve(int32_t samples);
int32_t sceAudioOutput2Release(void);
// Outputs one block at volume 0..0x8000 (0x8000 as it stands); returns the frames taken.
int32_t sceAudioOutput2OutputBlocking(int32_t volume, void* buffer);
// Frames queued but not yet played (0 headless: a block is taken when it is due). Headless, the
// call also lets a producer that waits on its block go on at once, so that a thread that waits
// for the producer to end is not held by a clock that only its own frames move.
int32_t sceAudioOutput2GetRestSample(void);
}

namespace audio {

struct Options {
  const char* wavPath = nullptr;  // write every block output into this WAV file; null: none
  bool window = false;            // play through SDL2 (real time)
};
// The launcher calls it once before the module starts; false when the WAV cannot be created.
bool Configure(const Options& options);
// Finishes the WAV file (its sizes) and closes the SDL device.
void Shutdown();
// The producer has nothing to output until another thread gives it more (a movie's sound thread
// whose queue ran dry): the blanks do not wait for it until its next block. The channel then
// plays silence, which the WAV file keeps, so that the file lasts as long as the run.
void OutputIdle();
// A producer starts (a thread started to output on the reserved channel): the blanks wait for its
// first block, as for the blocks after it.
void ExpectOutput();
// Vertical blanks while a channel was reserved, since Configure (all runs): headless, the WAV file
// lasts as long as these blanks (within one block).
uint64_t ReservedBlanks();
// Blocks output since Configure (all runs), and whether a channel is reserved now.
uint64_t BlocksOutput();
bool Reserved();

}  // namespace audio
