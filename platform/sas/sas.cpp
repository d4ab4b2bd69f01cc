/*
 * Mixes voices into interleaved 16-bit stereo, one grain per SAS_Core call. The setters store
 * parameters in a single context under one mutex; SAS_SetKeyOn rewinds a voice, and SAS_Core then
 * takes each active, unpaused voice through its envelope, its sample reader or noise generator and
 * its volumes. Sums stay in 32 bits until one final clamp. SAS_Init must succeed first, and a
 * voice needs SAS_SetVoice or SAS_SetNoise before key on. Sample data is read in place, so the
 * caller's buffer must outlive its playback.
 */
#include "platform/sas/sas.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Prediction filters of the ADPCM blocks, in 1/64 (docs/formats/vag.md).
constexpr int kFilter[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
// Two header bytes (shift and filter, then flags) and 14 data bytes of two nibbles each, which
// gives the 28 samples.
constexpr int kBlockBytes = 16;
constexpr int kBlockSamples = 28;
constexpr uint8_t kFlagEnd = 1, kFlagLoop = 2, kFlagLoopStart = 4;

enum Part : uint8_t { PART_OFF, PART_ATTACK, PART_DECAY, PART_SUSTAIN, PART_RELEASE };

struct Voice {
  const uint8_t* data = nullptr;
  int32_t blocks = 0;
  bool loop = false;
  bool noise = false;
  int32_t clock = 0;
  int32_t pitch = SAS_PITCH_BASE;
  int32_t vol[4] = {0, 0, 0, 0};  // dry left, dry right, wet left, wet right
  int32_t mode[4] = {SAS_CURVE_LINEAR_INC, SAS_CURVE_EXP_DEC, SAS_CURVE_LINEAR_INC, SAS_CURVE_LINEAR_DEC};
  uint32_t rate[4] = {SAS_RATE_INSTANT, 0, 0, SAS_RATE_INSTANT};
  int32_t sustainLevel = SAS_ENVELOPE_MAX;
  int32_t height = 0;
  Part part = PART_OFF;
  bool paused = false;
  // Playback: the block being read, its decoded samples and the read position.
  int32_t block = 0;
  int32_t loopBlock = 0;
  int16_t decoded[kBlockSamples] = {};
  // A full index means nothing is decoded yet, so the first NextSample call reads a block.
  int32_t index = kBlockSamples;
  int32_t history[2] = {0, 0};
  bool dataEnded = false;
  // These travel with cur and next, because dataEnded is already set while the last real sample
  // still has to sound.
  bool curPastEnd = false, nextPastEnd = false;
  int32_t cur = 0, next = 0;
  uint32_t frac = 0;
  // Noise generator.
  uint32_t lfsr = 1;
  double noisePhase = 0.0, noiseStep = 0.0;
  int32_t noiseValue = 0;
};

struct Context {
  bool initialised = false;
  int32_t grain = 0;
  int32_t maxVoices = 0;
  Voice voices[SAS_VOICES];
  int32_t revType = -1;
  int32_t revLeft = 0, revRight = 0;
  bool dryOn = true, wetOn = false;
};

std::mutex s_Lock;
Context s_Sas;

bool ValidVoice(int32_t v) { return v >= 0 && v < s_Sas.maxVoices; }

// The lock lives in the calling function's scope until it returns. The mutex is not recursive, so
// a function using this must not call another one that locks.
#define SAS_GUARD()                                  \
  std::lock_guard<std::mutex> guard(s_Lock);         \
  if (!s_Sas.initialised) return SAS_ERROR_NOT_INIT;
#define SAS_VOICE_GUARD(v) \
  SAS_GUARD();             \
  if (!ValidVoice(v)) return SAS_ERROR_INVALID_VOICE;

int16_t Clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Each nibble, low one first, goes to the top of a 16-bit word for its sign and is then shifted
// down: nibble 0xF with shift 4 is -4096 >> 4 = -256. history holds the newest sample first and
// must carry over from block to block.
void DecodeBlock(const uint8_t* b, int16_t* out, int32_t history[2]) {
  int shift = b[0] & 0xf;
  int filter = b[0] >> 4;
  // The table has five rows, so a larger filter number would read past it.
  if (filter > 4) filter = 0;
  if (shift > 12) shift = 9;
  const int32_t f0 = kFilter[filter][0], f1 = kFilter[filter][1];
  int32_t s1 = history[0], s2 = history[1];
  for (int i = 0; i < kBlockSamples; i += 2) {
    const uint8_t byte = b[2 + i / 2];
    const int32_t n0 = int32_t(int16_t(uint16_t((byte & 0xf) << 12))) >> shift;
    const int32_t n1 = int32_t(int16_t(uint16_t((byte >> 4) << 12))) >> shift;
    // Adding 32 rounds the division by 64: filter 1 with s1 = 1000 and a zero nibble gives 60032
    // >> 6 = 938.
    int32_t v0 = n0 + ((s1 * f0 + s2 * f1 + 32) >> 6);
    v0 = v0 < -32768 ? -32768 : v0 > 32767 ? 32767 : v0;
    int32_t v1 = n1 + ((v0 * f0 + s1 * f1 + 32) >> 6);
    v1 = v1 < -32768 ? -32768 : v1 > 32767 ? 32767 : v1;
    out[i] = int16_t(v0);
    out[i + 1] = int16_t(v1);
    s2 = v0;
    s1 = v1;
  }
  history[0] = s1;
  history[1] = s2;
}

// The next source sample of a sample voice; at the end of data the voice's data has ended.
int32_t NextSample(Voice& v) {
  if (v.dataEnded) return 0;
  if (v.index >= kBlockSamples) {
    if (v.block >= v.blocks) {
      v.dataEnded = true;
      return 0;
    }
    const uint8_t* b = v.data + v.block * kBlockBytes;
    if (b[1] & kFlagLoopStart) v.loopBlock = v.block;
    DecodeBlock(b, v.decoded, v.history);
    v.index = 0;
    // Moving block to the end still lets the 28 samples just decoded play; the call after them
    // sets dataEnded. A loop jump keeps the filter history.
    if ((b[1] & kFlagEnd) && !(v.loop && (b[1] & kFlagLoop))) v.block = v.blocks;  // last block
    else if (b[1] & kFlagEnd) v.block = v.loopBlock;
    else ++v.block;
  }
  return v.decoded[v.index++];
}

// Rewinds playback but leaves paused alone, so a paused voice that is keyed on stays held until it
// is resumed.
void StartVoice(Voice& v) {
  v.part = PART_ATTACK;
  v.height = 0;
  v.block = 0;
  v.loopBlock = 0;
  v.index = kBlockSamples;
  v.history[0] = v.history[1] = 0;
  v.dataEnded = false;
  v.frac = 0;
  v.lfsr = 1;
  v.noisePhase = 0.0;
  v.noiseValue = 0;
  if (v.noise) {
    v.noiseStep = std::pow(2.0, (v.clock - 63) / 8.0);
  } else {
    // MixVoice interpolates between two samples, so both are fetched here, each with the end state
    // as it stood right after its own fetch.
    v.cur = NextSample(v);
    v.curPastEnd = v.dataEnded;
    v.next = NextSample(v);
    v.nextPastEnd = v.dataEnded;
  }
}

// Works in 64 bits because height plus an instant rate exceeds int32_t; the result is clamped to
// 0..SAS_ENVELOPE_MAX.
int32_t Toward(int32_t height, int32_t mode, uint32_t rate) {
  int64_t h = height;
  switch (mode) {
    case SAS_CURVE_LINEAR_INC: h += rate; break;
    case SAS_CURVE_BENT_INC: h += h < SAS_ENVELOPE_MAX / 4 * 3 ? rate : rate / 4; break;
    case SAS_CURVE_LINEAR_DEC: h -= rate; break;
    case SAS_CURVE_EXP_DEC: {
      // The product below would fall just short of instant: from 0x40000000 it would leave 1
      // instead of 0.
      if (rate >= SAS_RATE_INSTANT) {
        h = 0;
        break;
      }
      int64_t d = (h * int64_t(rate)) >> 31;
      // Without a minimum step a small height would never reach 0: at half rate, 1 loses 1 >> 1 =
      // 0. Rate 0 still holds the height.
      if (d == 0 && rate) d = 1;
      h -= d;
      break;
    }
    default: break;
  }
  if (h > SAS_ENVELOPE_MAX) h = SAS_ENVELOPE_MAX;
  if (h < 0) h = 0;
  return int32_t(h);
}

// The phase gathers noiseStep per output sample and clocks a 15-bit shift register at each whole
// unit. Starting from 1 the register cannot become 0, where it would stick: state 1 feeds back a
// set bit and goes to 0x4000.
int32_t NoiseSample(Voice& v) {
  v.noisePhase += v.noiseStep;
  while (v.noisePhase >= 1.0) {
    v.noisePhase -= 1.0;
    uint32_t bit = ((v.lfsr >> 0) ^ (v.lfsr >> 1)) & 1u;
    v.lfsr = (v.lfsr >> 1) | (bit << 14);
    v.noiseValue = (v.lfsr & 1u) ? 0x7fff : -0x7fff;
  }
  return v.noiseValue;
}

// One step of the envelope on local copies; false when the voice has gone silent for good.
inline bool StepEnvelope(const Voice& v, Part& part, int32_t& height) {
  switch (part) {
    case PART_ATTACK:
      height = Toward(height, v.mode[0], v.rate[0]);
      if (height >= SAS_ENVELOPE_MAX) part = PART_DECAY;
      return true;
    case PART_DECAY:
      height = Toward(height, v.mode[1], v.rate[1]);
      // A step may overshoot, so the height is set to the level exactly; an instant decay
      // therefore lands on it in one sample.
      if (height <= v.sustainLevel) {
        height = v.sustainLevel;
        part = PART_SUSTAIN;
      }
      return true;
    case PART_SUSTAIN:
      height = Toward(height, v.mode[2], v.rate[2]);
      // At height 0 only a rising curve can make the voice heard again; with a falling one it
      // ends.
      return height > 0 || v.mode[2] == SAS_CURVE_LINEAR_INC || v.mode[2] == SAS_CURVE_BENT_INC;
    case PART_RELEASE:
      height = Toward(height, v.mode[3], v.rate[3]);
      return height > 0;
    default: return false;
  }
}

// The voice's hot state lives in locals while it mixes (the output arrays could otherwise alias
// it and force every field back to memory at each sample).
void MixVoice(Voice& v, int32_t* dry, int32_t* wet, int32_t count) {
  const bool wetSend = v.vol[2] != 0 || v.vol[3] != 0;
  const int32_t volL = v.vol[0], volR = v.vol[1], wetL = v.vol[2], wetR = v.vol[3];
  const uint32_t pitch = uint32_t(v.pitch);
  Part part = v.part;
  int32_t height = v.height;
  uint32_t frac = v.frac;
  int32_t cur = v.cur, next = v.next;
  bool curPastEnd = v.curPastEnd, nextPastEnd = v.nextPastEnd;
  for (int32_t i = 0; i < count; ++i) {
    // The envelope steps before the sample is made, so an instant attack sounds at full height
    // from the first sample. After a break the rest of the grain gets nothing from this voice.
    if (!StepEnvelope(v, part, height) || (!v.noise && curPastEnd)) {
      part = PART_OFF;
      height = 0;
      break;
    }
    int32_t s;
    if (v.noise) {
      s = NoiseSample(v);
    } else {
      // frac is in 1/4096: cur 1000, next 2000 and frac 1024 give 1250.
      s = cur + ((int32_t(next - cur) * int32_t(frac)) >> 12);
      frac += pitch;
      // Pitch 8192 moves two source samples per output sample, 2048 one in every two. Stopping at
      // curPastEnd may leave frac too large, but the voice then ends before using it.
      while (frac >= 4096u && !curPastEnd) {
        frac -= 4096u;
        cur = next;
        curPastEnd = nextPastEnd;
        next = NextSample(v);
        nextPastEnd = v.dataEnded;
      }
    }
    // Full scale 0x40000000 >> 15 is 32768, which is unity after the second shift, and the product
    // stays within 32 bits.
    int32_t e = (s * (height >> 15)) >> 15;
    dry[2 * i] += (e * volL) >> 12;
    dry[2 * i + 1] += (e * volR) >> 12;
    if (wetSend) {
      wet[2 * i] += (e * wetL) >> 12;
      wet[2 * i + 1] += (e * wetR) >> 12;
    }
  }
  // Just the locals need storing; NextSample and NoiseSample update the reader and noise fields in
  // the voice itself.
  v.part = part;
  v.height = height;
  v.frac = frac;
  v.cur = cur;
  v.next = next;
  v.curPastEnd = curPastEnd;
  v.nextPastEnd = nextPastEnd;
}

}  // namespace

int32_t SAS_Init(int32_t grain, int32_t maxVoices, int32_t outputMode, int32_t sampleRate) {
  std::lock_guard<std::mutex> guard(s_Lock);
  if (grain < 32 || grain > 2048 || (grain & 31)) return SAS_ERROR_INVALID_GRAIN;
  if (maxVoices < 1 || maxVoices > SAS_VOICES || outputMode != 0 || sampleRate != 44100) return SAS_ERROR_INVALID_PARAMETER;
  // Reached after all checks, so a refused call keeps the running context, while a successful one
  // resets every voice.
  s_Sas = Context{};
  s_Sas.initialised = true;
  s_Sas.grain = grain;
  s_Sas.maxVoices = maxVoices;
  return 0;
}

int32_t SAS_Exit() {
  SAS_GUARD();
  s_Sas.initialised = false;
  return 0;
}

bool SAS_IsInitialised() {
  std::lock_guard<std::mutex> guard(s_Lock);
  return s_Sas.initialised;
}

int32_t SAS_Core(void* out) {
  SAS_GUARD();
  if (!out || (reinterpret_cast<uintptr_t>(out) & 63u)) return SAS_ERROR_INVALID_ADDRESS;
  int32_t n = s_Sas.grain;
  // Room for two channels of the largest grain, 2048. Being static, the buffers rely on the lock
  // held here.
  static int32_t dry[4096], wet[4096];
  std::memset(dry, 0, sizeof(int32_t) * 2 * size_t(n));
  std::memset(wet, 0, sizeof(int32_t) * 2 * size_t(n));
  for (int32_t i = 0; i < s_Sas.maxVoices; ++i) {
    Voice& v = s_Sas.voices[i];
    if (v.part == PART_OFF || v.paused) continue;
    MixVoice(v, dry, wet, n);
  }
  int16_t* o = static_cast<int16_t*>(out);
  for (int32_t i = 0; i < 2 * n; ++i) {
    int32_t s = s_Sas.dryOn ? dry[i] : 0;
    if (s_Sas.wetOn) s += (wet[i] * ((i & 1) ? s_Sas.revRight : s_Sas.revLeft)) >> 12;
    // Clamping only the sum lets loud voices of opposite sign cancel first; two of 28672 give
    // 57344 and come out as 32767.
    o[i] = Clamp16(s);
  }
  return 0;
}

int32_t SAS_SetKeyOn(int32_t voice) {
  SAS_VOICE_GUARD(voice);
  Voice& v = s_Sas.voices[voice];
  if (!v.noise && !v.data) return SAS_ERROR_INVALID_PARAMETER;
  StartVoice(v);
  return 0;
}

int32_t SAS_SetKeyOff(int32_t voice) {
  SAS_VOICE_GUARD(voice);
  Voice& v = s_Sas.voices[voice];
  // The release falls from the current height, and a voice that is off stays off.
  if (v.part != PART_OFF) v.part = PART_RELEASE;
  return 0;
}

int32_t SAS_SetPause(uint32_t mask, bool paused) {
  SAS_GUARD();
  for (int i = 0; i < s_Sas.maxVoices; ++i) {
    if (mask & (1u << i)) s_Sas.voices[i].paused = paused;
  }
  return 0;
}

int32_t SAS_SetVolume(int32_t voice, int32_t left, int32_t right, int32_t wetLeft, int32_t wetRight) {
  SAS_VOICE_GUARD(voice);
  const int32_t all[4] = {left, right, wetLeft, wetRight};
  for (int32_t x : all) {
    if (x < 0 || x > SAS_VOLUME_MAX) return SAS_ERROR_INVALID_VOLUME;
  }
  std::memcpy(s_Sas.voices[voice].vol, all, sizeof all);
  return 0;
}

int32_t SAS_SetPitch(int32_t voice, int32_t pitch) {
  SAS_VOICE_GUARD(voice);
  if (pitch <= 0 || pitch > SAS_PITCH_MAX) return SAS_ERROR_INVALID_PITCH;
  s_Sas.voices[voice].pitch = pitch;
  return 0;
}

int32_t SAS_SetVoice(int32_t voice, const void* data, int32_t size, int32_t loop) {
  SAS_VOICE_GUARD(voice);
  if (!data || size < kBlockBytes || (size & (kBlockBytes - 1))) return SAS_ERROR_INVALID_PARAMETER;
  Voice& v = s_Sas.voices[voice];
  // Does not rewind: a voice that is already playing carries on from its current block number in
  // the new data until it is keyed on again.
  v.data = static_cast<const uint8_t*>(data);
  v.blocks = size / kBlockBytes;
  v.loop = loop != 0;
  v.noise = false;
  return 0;
}

int32_t SAS_SetNoise(int32_t voice, int32_t clock) {
  SAS_VOICE_GUARD(voice);
  if (clock < 0 || clock > 63) return SAS_ERROR_INVALID_PARAMETER;
  Voice& v = s_Sas.voices[voice];
  v.noise = true;
  v.clock = clock;
  // Set here as well as at key on, so a sounding noise voice changes speed at once. Clock 63 steps
  // on every sample, 55 on every second one.
  v.noiseStep = std::pow(2.0, (clock - 63) / 8.0);
  return 0;
}

int32_t SAS_SetADSR(int32_t voice, int32_t mask, uint32_t attack, uint32_t decay, uint32_t sustain, uint32_t release) {
  SAS_VOICE_GUARD(voice);
  const uint32_t r[4] = {attack, decay, sustain, release};
  // All selected rates are checked before one is stored, so an error changes nothing; unselected
  // values are ignored.
  for (int i = 0; i < 4; ++i) {
    if ((mask & (1 << i)) && r[i] > SAS_RATE_INSTANT) return SAS_ERROR_INVALID_ADSR;
  }
  for (int i = 0; i < 4; ++i) {
    if (mask & (1 << i)) s_Sas.voices[voice].rate[i] = r[i];
  }
  return 0;
}

int32_t SAS_SetADSRmode(int32_t voice, int32_t mask, int32_t attack, int32_t decay, int32_t sustain, int32_t release) {
  SAS_VOICE_GUARD(voice);
  const int32_t m[4] = {attack, decay, sustain, release};
  for (int i = 0; i < 4; ++i) {
    if ((mask & (1 << i)) && (m[i] < 0 || m[i] > 3)) return SAS_ERROR_INVALID_ADSR;
  }
  for (int i = 0; i < 4; ++i) {
    if (mask & (1 << i)) s_Sas.voices[voice].mode[i] = m[i];
  }
  return 0;
}

int32_t SAS_SetSL(int32_t voice, int32_t level) {
  SAS_VOICE_GUARD(voice);
  if (level < 0 || level > SAS_ENVELOPE_MAX) return SAS_ERROR_INVALID_PARAMETER;
  s_Sas.voices[voice].sustainLevel = level;
  return 0;
}

uint32_t SAS_GetEndFlag() {
  std::lock_guard<std::mutex> guard(s_Lock);
  // The error value also has bits set like a mask, so callers must compare against it before
  // testing voices.
  if (!s_Sas.initialised) return uint32_t(SAS_ERROR_NOT_INIT);
  uint32_t flags = 0;
  for (int i = 0; i < s_Sas.maxVoices; ++i) {
    if (s_Sas.voices[i].part == PART_OFF) flags |= 1u << i;
  }
  return flags;
}

int32_t SAS_GetEnvelopeHeight(int32_t voice) {
  SAS_VOICE_GUARD(voice);
  return s_Sas.voices[voice].height;
}

int32_t SAS_RevType(int32_t type) {
  SAS_GUARD();
  s_Sas.revType = type;
  return 0;
}

int32_t SAS_RevEVOL(int32_t left, int32_t right) {
  SAS_GUARD();
  s_Sas.revLeft = left;
  s_Sas.revRight = right;
  return 0;
}

int32_t SAS_RevVON(int32_t dry, int32_t wet) {
  SAS_GUARD();
  s_Sas.dryOn = dry != 0;
  s_Sas.wetOn = wet != 0;
  return 0;
}

namespace plat {
// Touches no shared context and so takes no lock. out needs 28 samples per block.
int SasDecodeBlocks(const uint8_t* data, int blocks, int16_t* out, int32_t history[2]) {
  for (int b = 0; b < blocks; ++b) DecodeBlock(data + b * kBlockBytes, out + b * kBlockSamples, history);
  return blocks * kBlockSamples;
}
}  // namespace plat
