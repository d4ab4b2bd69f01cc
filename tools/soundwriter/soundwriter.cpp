/*
 * Builds sound assets as byte vectors in memory. WriteVag puts a header in front of the blocks of
 * EncodeAdpcm, and DecodeVag turns such blocks back into PCM with the same predictor arithmetic as
 * EncodeWith, so a change to one has to be made in the other. ReadWav, Tone and Chime yield the
 * mono PCM that EncodeAdpcm takes. VAG header numbers are stored big-endian through Put32BE, while
 * the WAV, sound definition and signature table writers copy values in the host's byte order.
 */
#include "tools/soundwriter/soundwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/wadtool/wadwriter.h"

namespace sndw {
namespace {

// Weights, in 64ths, of the last decoded sample and the one before it. With filter 2 and a history
// of 100 and 80 the prediction is (11500 - 4160 + 32) >> 6 = 115.
constexpr int kFilter[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
// Bits of a block's second byte. A looping sample of a single block carries all three, 7; the last
// of several carries 3.
constexpr uint8_t kEnd = 1, kLoop = 2, kLoopStart = 4;

int16_t Clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Encodes 28 samples with one filter and shift; returns the squared error, writes the block's
// nibbles and the history after it.
int64_t EncodeWith(const int16_t* x, int filter, int shift, int32_t hist[2], uint8_t* nibbles) {
  int32_t s1 = hist[0], s2 = hist[1];
  int64_t err = 0;
  // The worth of one nibble unit: 4096 at shift 0, 1 at shift 12.
  const int32_t step = 1 << (12 - shift);
  for (int i = 0; i < 28; ++i) {
    int32_t pred = (s1 * kFilter[filter][0] + s2 * kFilter[filter][1] + 32) >> 6;
    int32_t r = x[i] - pred;
    int32_t n = int32_t(std::lround(double(r) / step));
    // A residual too large for this shift saturates here and shows up as error, which steers the
    // search in EncodeAdpcm to a smaller shift.
    n = n < -8 ? -8 : n > 7 ? 7 : n;
    // Rebuilds the sample just as DecodeVag will. For n = -3 and shift 4, the nibble in the top
    // bits is -12288, and shifted right it gives -768, which is -3 steps of 256.
    int16_t d = Clamp16((int32_t(int16_t(uint16_t(n << 12))) >> shift) + pred);
    if (nibbles) nibbles[i] = uint8_t(n & 0xf);
    err += int64_t(x[i] - d) * (x[i] - d);
    s2 = s1;
    // The history takes the decoded sample, not x[i], because the decoder has only that to predict
    // from; otherwise the two would drift apart.
    s1 = d;
  }
  hist[0] = s1;
  hist[1] = s2;
  return err;
}

void Put32BE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
uint32_t Get32BE(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& pcm, bool loop) {
  // Rounds up, so 29 samples take two blocks, the second padded with zeros. Empty input still gets
  // one data block, which carries the end flag.
  size_t blocks = (pcm.size() + 27) / 28;
  if (blocks == 0) blocks = 1;
  std::vector<uint8_t> out(16 * (blocks + 1), 0);  // block 0: silence
  int32_t hist[2] = {0, 0};
  for (size_t b = 0; b < blocks; ++b) {
    int16_t x[28] = {};
    for (size_t i = 0; i < 28 && b * 28 + i < pcm.size(); ++i) x[i] = pcm[b * 28 + i];
    int bestF = 0, bestS = 0;
    int64_t best = -1;
    // Tries all 65 pairs of filter and shift, each on a copy of the history. Only a smaller error
    // replaces the best, so ties keep the earlier pair and a silent block ends up with filter 0
    // and shift 0.
    for (int f = 0; f < 5; ++f) {
      for (int s = 0; s <= 12; ++s) {
        int32_t h[2] = {hist[0], hist[1]};
        int64_t e = EncodeWith(x, f, s, h, nullptr);
        if (best < 0 || e < best) {
          best = e;
          bestF = f;
          bestS = s;
        }
      }
    }
    uint8_t nib[28];
    // Runs the winner again on the real history, which moves it on for the next block and yields
    // the nibbles.
    EncodeWith(x, bestF, bestS, hist, nib);
    uint8_t* blk = out.data() + 16 * (b + 1);
    blk[0] = uint8_t(bestF << 4 | bestS);
    uint8_t flags = 0;
    if (loop) flags = kLoop | (b == 0 ? kLoopStart : 0);
    if (b + 1 == blocks) flags |= kEnd;
    blk[1] = flags;
    // The earlier sample of each pair goes into the low nibble, the order in which DecodeVag reads
    // them.
    for (int i = 0; i < 14; ++i) blk[2 + i] = uint8_t(nib[2 * i] | nib[2 * i + 1] << 4);
  }
  return out;
}

std::vector<uint8_t> WriteVag(const std::vector<int16_t>& pcm, uint32_t rate, bool loop, const std::string& name) {
  std::vector<uint8_t> blocks = EncodeAdpcm(pcm, loop);
  std::vector<uint8_t> out(kVagHeaderSize + blocks.size(), 0);
  std::memcpy(out.data(), "VAGp", 4);
  Put32BE(out.data() + 4, 0x20);
  // The size counts the silent lead block too.
  Put32BE(out.data() + 12, uint32_t(blocks.size()));
  Put32BE(out.data() + 16, rate);
  // At most 15 characters are copied, so the 16th byte of the field stays zero and ends the name.
  std::strncpy(reinterpret_cast<char*>(out.data() + 32), name.c_str(), 15);
  std::copy(blocks.begin(), blocks.end(), out.begin() + kVagHeaderSize);
  return out;
}

bool DecodeVag(const std::vector<uint8_t>& vag, std::vector<int16_t>* pcm, uint32_t* rate, std::string* error) {
  if (vag.size() < kVagHeaderSize + 16 || std::memcmp(vag.data(), "VAGp", 4) != 0) {
    *error = "not a VAG file";
    return false;
  }
  *rate = Get32BE(vag.data() + 16);
  pcm->clear();
  int32_t s1 = 0, s2 = 0;
  for (size_t off = kVagHeaderSize; off + 16 <= vag.size(); off += 16) {
    const uint8_t* b = vag.data() + off;
    int shift = b[0] & 0xf, filter = b[0] >> 4;
    // Filter numbers above 4 would index past kFilter, so they decode as filter 0; shifts 13 to 15
    // decode as 9.
    if (filter > 4) filter = 0;
    if (shift > 12) shift = 9;
    for (int i = 0; i < 28; ++i) {
      int n = (b[2 + i / 2] >> ((i & 1) * 4)) & 0xf;
      int32_t v = (int32_t(int16_t(uint16_t(n << 12))) >> shift) + ((s1 * kFilter[filter][0] + s2 * kFilter[filter][1] + 32) >> 6);
      int16_t d = Clamp16(v);
      // The lead block feeds the history but is left out of the result. Since padding is kept, 29
      // samples written by WriteVag come back as 56.
      if (off > kVagHeaderSize) pcm->push_back(d);
      s2 = s1;
      s1 = d;
    }
    // Tested after the samples are stored, so the flagged block itself is part of the result.
    if (b[1] & kEnd) break;
  }
  return true;
}

bool ReadWav(const std::vector<uint8_t>& f, std::vector<int16_t>* pcm, uint32_t* rate, std::string* error) {
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) || std::memcmp(f.data() + 8, "WAVE", 4)) {
    *error = "not a WAV file";
    return false;
  }
  uint32_t channels = 0, bits = 0;
  bool haveFmt = false;
  for (size_t off = 12; off + 8 <= f.size();) {
    uint32_t size = Get32(f.data() + off + 4);
    const uint8_t* body = f.data() + off + 8;
    // Subtracting from the file size, which the loop condition keeps from going below zero, avoids
    // an addition that a huge chunk size could wrap.
    if (size > f.size() - off - 8) {
      *error = "chunk past the end of the file";
      return false;
    }
    if (!std::memcmp(f.data() + off, "fmt ", 4) && size >= 16) {
      if (Get16(body) != 1) {
        *error = "not PCM";
        return false;
      }
      channels = Get16(body + 2);
      *rate = Get32(body + 4);
      bits = Get16(body + 14);
      haveFmt = true;
    } else if (!std::memcmp(f.data() + off, "data", 4)) {
      // The sample layout comes from the fmt chunk, so that chunk has to precede the data.
      if (!haveFmt || bits != 16 || channels == 0) {
        *error = "only 16-bit PCM is read";
        return false;
      }
      // An incomplete last frame is dropped: 10 bytes of stereo give 2 frames.
      size_t frames = size / (2 * channels);
      pcm->resize(frames);
      for (size_t i = 0; i < frames; ++i) {
        int32_t sum = 0;
        for (uint32_t c = 0; c < channels; ++c) sum += int16_t(Get16(body + 2 * (i * channels + c)));
        (*pcm)[i] = int16_t(sum / int32_t(channels));
      }
      return true;
    }
    // Chunks are padded to an even length, so a 5-byte chunk moves on by 14 bytes.
    off += 8 + size + (size & 1);
  }
  *error = "no data chunk";
  return false;
}

std::vector<uint8_t> WriteWav(const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels) {
  std::vector<uint8_t> out(44);
  uint32_t bytes = uint32_t(samples.size() * 2);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); };
  std::memcpy(out.data(), "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  put32(4, 36 + bytes);
  std::memcpy(out.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, uint16_t(channels));
  put32(24, rate);
  put32(28, rate * channels * 2);
  put16(32, uint16_t(channels * 2));
  put16(34, 16);
  std::memcpy(out.data() + 36, "data", 4);
  put32(40, bytes);
  out.resize(44 + bytes);
  std::memcpy(out.data() + 44, samples.data(), bytes);
  return out;
}

std::vector<int16_t> Tone(double frequency, double seconds, uint32_t rate, double amplitude) {
  std::vector<int16_t> out(size_t(seconds * rate));
  // An amplitude of 1.0 peaks at 32767; larger ones would leave the 16-bit range, as nothing
  // clamps here.
  for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * double(i) / rate)));
  return out;
}

std::vector<int16_t> Chime(double frequency, double seconds, uint32_t rate, double amplitude) {
  // Each pair is a multiple of the base frequency and a level. The levels add up to 1.65, the
  // divisor below that keeps the sum within full scale.
  static const double kPartials[3][2] = {{1.0, 1.0}, {2.76, 0.45}, {5.4, 0.2}};
  std::vector<int16_t> out(size_t(seconds * rate));
  for (size_t i = 0; i < out.size(); ++i) {
    double t = double(i) / rate;
    // Ramps up over the first 4 ms, reaching half at 2 ms.
    double attack = t < 0.004 ? t / 0.004 : 1.0;
    double v = 0.0;
    // The decay rate grows with the partial's ratio, so high partials fade first: 4 per second for
    // the base, 21.6 for the highest.
    for (const auto& p : kPartials) v += p[1] * std::exp(-t * 4.0 * p[0]) * std::sin(2.0 * M_PI * frequency * p[0] * t);
    out[i] = int16_t(std::lround(amplitude * 32767.0 / 1.65 * attack * v));
  }
  return out;
}

std::vector<uint8_t> WriteSoundDef(const SoundDef& d, float version) {
  std::vector<uint8_t> out(4 + 48, 0);
  // Offsets count from the record, after the 4-byte version: priority at 4 lands on byte 8 of the
  // asset. Record bytes that no call fills stay zero.
  auto u32 = [&](size_t at, uint32_t v) { std::memcpy(out.data() + 4 + at, &v, 4); };
  auto f32 = [&](size_t at, float v) { std::memcpy(out.data() + 4 + at, &v, 4); };
  std::memcpy(out.data(), &version, 4);
  u32(4, d.priority);
  u32(16, d.flags);
  f32(20, d.volume);
  f32(24, d.nearRadius);
  f32(28, d.farRadius);
  f32(32, d.pitch);
  f32(40, d.repeatInterval);
  u32(44, d.data);
  return out;
}

std::vector<uint8_t> WriteSignatureTable(const std::vector<uint32_t>& signatures) {
  std::vector<uint8_t> out(8 + 4 * signatures.size());
  uint32_t head[2] = {kSignatureTableMagic, uint32_t(signatures.size())};
  std::memcpy(out.data(), head, 8);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!signatures.empty()) std::memcpy(out.data() + 8, signatures.data(), 4 * signatures.size());
  return out;
}

uint32_t SoundSignature(const std::string& s) {
  // "0x1F" gives 31 without hashing; a bare "0x" is too short and is taken as a name.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return uint32_t(std::strtoul(s.c_str() + 2, nullptr, 16));
  return wadw::NameSignature(s);
}

}  // namespace sndw
