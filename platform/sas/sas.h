// The host's SAS core and the one-context wrapper the game calls: 32 voices that play ADPCM
// sample data (docs/formats/vag.md) or noise, each with a four-part envelope and dry and wet
// volumes, mixed into a grain of saturated 16-bit stereo per core call.
//
// Units:
//  - pitch: 4096 plays one source sample per output sample at 44100 Hz (1..16384; 0 refused);
//  - volume: 0..4096 a side (4096 = unity); dry goes to the output, wet to the reverb send, which
//    reaches the output only while wet output is on (reverb itself is not modelled);
//  - envelope height: 0..0x40000000 (full scale); sustain level on the same scale;
//  - rates: envelope change per output sample. Linear curves move the height by `rate` units a
//    sample; the exponential decrease takes rate / 2^31 of the height a sample; the bent increase
//    moves by `rate` below 3/4 of full scale and by rate / 4 above. 0x7fffffff is instant.
//  - curve modes: 0 linear increase, 1 linear decrease, 2 bent increase, 3 exponential decrease.
//  - noise clock 0..63: the noise generator steps at 44100 x 2^((clock - 63) / 8) Hz.
// Every call answers SAS_ERROR_NOT_INIT (0x80420100) until the core is started.
#pragma once
#include <cstdint>

constexpr int32_t SAS_ERROR_NOT_INIT = int32_t(0x80420100u);
constexpr int32_t SAS_ERROR_INVALID_VOICE = int32_t(0x80420010u);
constexpr int32_t SAS_ERROR_INVALID_PITCH = int32_t(0x80420011u);
constexpr int32_t SAS_ERROR_INVALID_VOLUME = int32_t(0x80420018u);
constexpr int32_t SAS_ERROR_INVALID_ADSR = int32_t(0x80420019u);
constexpr int32_t SAS_ERROR_INVALID_PARAMETER = int32_t(0x80420013u);
constexpr int32_t SAS_ERROR_INVALID_GRAIN = int32_t(0x80420001u);
constexpr int32_t SAS_ERROR_INVALID_ADDRESS = int32_t(0x80420025u);

constexpr int SAS_VOICES = 32;
constexpr int32_t SAS_PITCH_BASE = 4096;
constexpr int32_t SAS_PITCH_MAX = 16384;
constexpr int32_t SAS_VOLUME_MAX = 4096;
constexpr int32_t SAS_ENVELOPE_MAX = 0x40000000;
constexpr uint32_t SAS_RATE_INSTANT = 0x7fffffffu;

// Envelope parts for the masks of SAS_SetADSR and SAS_SetADSRmode.
constexpr int32_t SAS_ADSR_ATTACK = 1, SAS_ADSR_DECAY = 2, SAS_ADSR_SUSTAIN = 4, SAS_ADSR_RELEASE = 8;
enum SasCurve : int32_t { SAS_CURVE_LINEAR_INC = 0, SAS_CURVE_LINEAR_DEC = 1, SAS_CURVE_BENT_INC = 2, SAS_CURVE_EXP_DEC = 3 };

// The wrapper: one SAS context for the whole program.
int32_t SAS_Init(int32_t grain, int32_t maxVoices, int32_t outputMode, int32_t sampleRate);
// Marks the wrapper uninitialised (the voices stop with it).
int32_t SAS_Exit();
bool SAS_IsInitialised();
// Mixes one grain of interleaved stereo into out (grain x 2 int16, 64-byte aligned).
int32_t SAS_Core(void* out);
int32_t SAS_SetKeyOn(int32_t voice);
int32_t SAS_SetKeyOff(int32_t voice);
// mask: one bit per voice; paused voices keep their place and envelope.
int32_t SAS_SetPause(uint32_t mask, bool paused);
int32_t SAS_SetVolume(int32_t voice, int32_t left, int32_t right, int32_t wetLeft, int32_t wetRight);
int32_t SAS_SetPitch(int32_t voice, int32_t pitch);
// ADPCM block data (no header), size a multiple of 16; loop: the data's loop flags are obeyed.
int32_t SAS_SetVoice(int32_t voice, const void* data, int32_t size, int32_t loop);
int32_t SAS_SetNoise(int32_t voice, int32_t clock);
int32_t SAS_SetADSR(int32_t voice, int32_t mask, uint32_t attack, uint32_t decay, uint32_t sustain, uint32_t release);
int32_t SAS_SetADSRmode(int32_t voice, int32_t mask, int32_t attack, int32_t decay, int32_t sustain, int32_t release);
int32_t SAS_SetSL(int32_t voice, int32_t level);
// One bit per voice: set while the voice is silent (never keyed on, ended, or released to 0).
uint32_t SAS_GetEndFlag();
int32_t SAS_GetEnvelopeHeight(int32_t voice);
int32_t SAS_RevType(int32_t type);
int32_t SAS_RevEVOL(int32_t left, int32_t right);
int32_t SAS_RevVON(int32_t dry, int32_t wet);

namespace plat {
// ADPCM: decodes whole 16-byte blocks into 28 samples each (the block's flags are not obeyed;
// the history carries over). Returns the samples written.
int SasDecodeBlocks(const uint8_t* data, int blocks, int16_t* out, int32_t history[2]);
}  // namespace plat
