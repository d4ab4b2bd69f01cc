/*
 * Turns short comma-separated descriptions into two kinds of file, built wholly in memory: looping
 * 16-bit PCM streams in RIFF WAVE, and movies of timed picture and sound units. A parser fills a
 * description struct, a builder synthesises or reads the samples and pictures from it, and a
 * writer lays out the bytes. The writers can also be called directly with ready samples or units,
 * and then the checks and the sorting done by the builders are the caller's job. Nothing is kept
 * between calls.
 */
#include "tools/avwriter/avwriter.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <algorithm>

namespace avw {
namespace {

// Lowest byte first, whatever the host's order: 0x12345678 is appended as 78 56 34 12.
void Put32(std::vector<uint8_t>* o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o->push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>* o, uint16_t v) {
  o->push_back(uint8_t(v));
  o->push_back(uint8_t(v >> 8));
}
void PutTag(std::vector<uint8_t>* o, const char* tag) {
  for (int i = 0; i < 4; ++i) o->push_back(uint8_t(tag[i]));
}
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

// Needs a channel count above zero. Samples that don't fill a whole frame are left out: 5 stereo
// samples give 2 frames, so 4 are written.
std::vector<uint8_t> WriteStreamWav(const std::vector<int16_t>& samples, uint32_t channels, bool loop,
                                    uint32_t loopStart, int64_t loopEnd) {
  uint32_t frames = uint32_t(samples.size() / channels);
  std::vector<uint8_t> o;
  PutTag(&o, "RIFF");
  // Holds the place of the RIFF length, which is known only once all chunks are appended.
  Put32(&o, 0);
  PutTag(&o, "WAVE");
  PutTag(&o, "fmt ");
  Put32(&o, 16);
  Put16(&o, 1);
  Put16(&o, uint16_t(channels));
  Put32(&o, 44100);
  Put32(&o, 44100 * channels * 2);
  Put16(&o, uint16_t(channels * 2));
  Put16(&o, 16);
  if (loop) {
    PutTag(&o, "smpl");
    // 36 bytes of fixed fields plus 24 for the one loop record; the Put32 calls below must add up
    // to these 60 bytes.
    Put32(&o, 36 + 24);
    for (int i = 0; i < 7; ++i) Put32(&o, i == 2 ? 22676u : 0u);  // manufacturer .. SMPTE offset
    Put32(&o, 1);                                                  // loops
    Put32(&o, 0);                                                  // sampler data
    Put32(&o, 0);                                                  // cue point id
    Put32(&o, 0);                                                  // forward loop
    Put32(&o, loopStart);
    // The end is inclusive, hence the minus one. BuildStream refuses an empty stream before it
    // gets here, so on that path the subtraction can't wrap.
    Put32(&o, loopEnd < 0 ? frames - 1 : uint32_t(loopEnd));
    Put32(&o, 0);
    Put32(&o, 0);  // play count: forever
  }
  PutTag(&o, "data");
  Put32(&o, frames * channels * 2);
  for (uint32_t i = 0; i < frames * channels; ++i) Put16(&o, uint16_t(samples[i]));
  // The RIFF length leaves out the tag and the length field themselves, 8 bytes. Without a loop
  // that is 36 plus the sample bytes.
  uint32_t riff = uint32_t(o.size() - 8);
  std::memcpy(o.data() + 4, &riff, 4);
  return o;
}

bool ReadPcmWav(const std::vector<uint8_t>& f, std::vector<int16_t>* samples, uint32_t* channels, std::string* error) {
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0) {
    *error = "not a RIFF WAVE file";
    return false;
  }
  // Zero until a format chunk has been accepted, so it also tells whether one was seen.
  uint32_t ch = 0;
  for (size_t at = 12; at + 8 <= f.size();) {
    uint32_t length = Le32(&f[at + 4]);
    size_t body = at + 8;
    // A chunk that claims more than the file holds is cut to what is there, which keeps the reads
    // below inside the buffer. The loop condition guarantees body <= size, so the subtraction
    // can't wrap.
    if (length > f.size() - body) length = uint32_t(f.size() - body);
    if (std::memcmp(&f[at], "fmt ", 4) == 0 && length >= 16) {
      ch = Le16(&f[body + 2]);
      if (Le16(&f[body]) != 1 || Le16(&f[body + 14]) != 16 || (ch != 1 && ch != 2) || Le32(&f[body + 4]) != 44100) {
        *error = "not 16-bit PCM, mono or stereo, at 44100 Hz";
        return false;
      }
    } else if (std::memcmp(&f[at], "data", 4) == 0) {
      // Sample data ahead of its format can't be interpreted, so this ends in the error below.
      if (ch == 0) break;
      samples->resize(length / 2);
      for (size_t i = 0; i < samples->size(); ++i) (*samples)[i] = int16_t(Le16(&f[body + 2 * i]));
      // Drops an incomplete last frame: 5 samples in stereo become 4.
      samples->resize(samples->size() / ch * ch);
      *channels = ch;
      return true;
    }
    // Chunks start on even offsets: a 5-byte chunk with its body at 20 is followed by one at 26.
    at = body + length + (length & 1u);
  }
  *error = "no format or data chunk";
  return false;
}

// The first item must name the kind and the rest must be options; a repeated option overrides the
// earlier one. On failure the output may be partly filled.
bool ParseStreamDesc(const std::string& text, StreamDesc* out, std::string* error) {
  *out = StreamDesc{};
  std::stringstream in(text);
  std::string item;
  bool first = true;
  while (std::getline(in, item, ',')) {
    std::string key = item.substr(0, item.find('='));
    std::string value = item.find('=') == std::string::npos ? "" : item.substr(item.find('=') + 1);
    char* end = nullptr;
    double number = std::strtod(value.c_str(), &end);
    // The whole value must be a number: "440" passes, "440Hz" does not.
    bool numeric = !value.empty() && end && *end == '\0';
    if (first && key == "tone" && numeric && number > 0) {
      out->kind = StreamDesc::kTone;
      out->frequency = number;
    } else if (first && key == "silence" && value.empty()) {
      out->kind = StreamDesc::kSilence;
    } else if (first && key == "wav" && !value.empty()) {
      out->kind = StreamDesc::kWav;
      out->wav = value;
    } else if (!first && key == "seconds" && numeric && number > 0 && number <= 600) {
      out->seconds = number;
    } else if (!first && key == "mono" && value.empty()) {
      out->mono = true;
    } else if (!first && key == "once" && value.empty()) {
      out->loop = false;
    } else if (!first && key == "loopstart" && numeric && number >= 0) {
      out->loopStart = uint32_t(number);
    } else {
      *error = "bad stream description item '" + item + "' (tone=HZ|silence|wav=FILE, then seconds=S, mono, once, loopstart=N)";
      return false;
    }
    first = false;
  }
  if (first) {
    *error = "empty stream description";
    return false;
  }
  return true;
}

// For a WAV file the channel count comes from the file, so the mono and seconds options have no
// effect.
bool BuildStream(const StreamDesc& desc, std::vector<uint8_t>* out, std::string* error) {
  std::vector<int16_t> samples;
  uint32_t channels = desc.mono ? 1 : 2;
  if (desc.kind == StreamDesc::kWav) {
    std::vector<uint8_t> file;
    if (!ReadAll(desc.wav, &file)) {
      *error = "cannot read " + desc.wav;
      return false;
    }
    if (!ReadPcmWav(file, &samples, &channels, error)) {
      *error = desc.wav + ": " + *error;
      return false;
    }
  } else {
    uint32_t frames = uint32_t(desc.seconds * 44100.0);
    samples.resize(size_t(frames) * channels);
    // Silence skips this loop, since resize has already zeroed the samples.
    for (uint32_t i = 0; i < frames && desc.kind == StreamDesc::kTone; ++i) {
      double t = double(i) / 44100.0;
      for (uint32_t c = 0; c < channels; ++c) {
        // The right channel a fifth above, so the two can be told apart.
        double f = desc.frequency * (c == 1 ? 1.5 : 1.0);
        samples[size_t(i) * channels + c] = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * f * t)));
      }
    }
  }
  uint32_t frames = uint32_t(samples.size() / channels);
  if (frames == 0) {
    *error = "the stream has no samples";
    return false;
  }
  // Checked even when the stream doesn't loop. With 88200 frames, 0 to 88199 are accepted.
  if (desc.loopStart >= frames) {
    *error = "loopstart past the last sample";
    return false;
  }
  *out = WriteStreamWav(samples, channels, desc.loop, desc.loopStart);
  return true;
}

// Items may come in any order and empty ones are skipped, so an empty text is valid and gives the
// defaults.
bool ParseMovieDesc(const std::string& text, MovieDesc* out, std::string* error) {
  *out = MovieDesc{};
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item.empty()) continue;
    std::string key = item.substr(0, item.find('='));
    std::string value = item.find('=') == std::string::npos ? "" : item.substr(item.find('=') + 1);
    char* end = nullptr;
    double n = std::strtod(value.c_str(), &end);
    bool numeric = !value.empty() && end && *end == '\0';
    if (key == "seconds" && numeric && n > 0 && n <= 600) out->seconds = n;
    else if (key == "fps" && numeric && n >= 1 && n <= 120) out->fps = n;
    else if (key == "channels" && numeric && n >= 1 && n <= 16 && n == std::floor(n)) out->channels = uint32_t(n);
    else if (key == "tone" && numeric && n > 0 && n < 20000) out->tone = n;
    else {
      *error = "bad movie description item '" + item + "' (seconds=S, fps=F, channels=N, tone=HZ)";
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> MoviePicture(uint32_t frame) {
  constexpr uint32_t w = 480, h = 272;
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &p[(size_t(y) * w + x) * 4];
      // Flat cells of 16 x 16 that shift with the frame (they compress well).
      uint32_t cx = x / 16 + frame, cy = y / 16;
      px[0] = uint8_t(cx * 37 & 0xff);
      // Rows run from 0 to 16, so this peaks at 240 and never wraps, unlike the other two colours.
      px[1] = uint8_t(cy * 15);
      px[2] = uint8_t((cx + cy) * 11 & 0xff);
      px[3] = 0xff;
      // A white bar that crosses the picture once a second or so, to see the motion.
      if (x / 16 == frame % 30) px[0] = px[1] = px[2] = 0xff;
    }
  }
  return p;
}

std::vector<uint8_t> DeflatePicture(const std::vector<uint8_t>& picture) {
  // Worst-case size going in; compress2 replaces it with the real length, to which the buffer is
  // then trimmed.
  uLongf length = compressBound(uLong(picture.size()));
  std::vector<uint8_t> out(length);
  compress2(out.data(), &length, picture.data(), uLong(picture.size()), Z_BEST_SPEED);
  out.resize(length);
  return out;
}

// Units are written in the order given, each behind a 16-byte header.
std::vector<uint8_t> WriteMovie(const std::vector<MovieUnit>& units, uint32_t frameRate100, uint32_t channels) {
  std::vector<uint8_t> body;
  for (const MovieUnit& u : units) {
    body.push_back(u.kind);
    body.push_back(u.channel);
    Put16(&body, 0);
    Put32(&body, uint32_t(u.payload.size()));
    Put32(&body, u.pts);
    Put32(&body, 0);
    body.insert(body.end(), u.payload.begin(), u.payload.end());
  }
  // Only the body as a whole is padded, not each unit: 5000 bytes become 6144.
  body.resize((body.size() + 2047) / 2048 * 2048, 0);
  std::vector<uint8_t> o;
  PutTag(&o, "DPXM");
  Put32(&o, 1);
  Put32(&o, 2048);
  Put32(&o, uint32_t(body.size()));
  Put32(&o, frameRate100);
  Put32(&o, channels);
  Put32(&o, 480);
  Put32(&o, 272);
  uint32_t pictures = 0, audio = 0;
  // Every kind other than 1 counts as audio.
  for (const MovieUnit& u : units) (u.kind == 1 ? pictures : audio) += 1;
  Put32(&o, pictures);
  Put32(&o, audio);
  o.resize(2048, 0);
  o.insert(o.end(), body.begin(), body.end());
  return o;
}

std::vector<uint8_t> BuildMovie(const MovieDesc& d) {
  std::vector<MovieUnit> units;
  uint32_t frameRate100 = uint32_t(std::lround(d.fps * 100.0));
  uint32_t frames = uint32_t(std::lround(d.seconds * d.fps));
  // Times use the rounded rate stored in the header: at 2997, frame 1 falls at 3003. The product
  // needs 64 bits from frame 478 on.
  for (uint32_t f = 0; f < frames; ++f)
    units.push_back({1, 0, uint32_t(uint64_t(f) * 9000000u / frameRate100), DeflatePicture(MoviePicture(f))});
  // Rounded up so that the sound covers the full length: 3 seconds need 64.6 blocks, so 65 are
  // made.
  uint32_t blocks = uint32_t(std::ceil(d.seconds * 44100.0 / 2048.0));
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint32_t c = 0; c < d.channels; ++c) {
      // Computed from the block number, so rounding doesn't add up; block 1 is at 4180.
      MovieUnit u{2, uint8_t(c), uint32_t(std::lround(double(b) * 2048.0 * 90000.0 / 44100.0)), {}};
      double f = d.tone * (1.0 + c / 4.0);
      for (uint32_t i = 0; i < 2048; ++i) {
        // Time runs on from the movie's start, which keeps the wave unbroken across blocks.
        double t = double(b * 2048 + i) / 44100.0;
        int16_t v = int16_t(std::lround(10000.0 * std::sin(2.0 * M_PI * f * t)));
        // The same sample goes left and right, making 2048 x 4 = 8192 bytes a unit.
        Put16(&u.payload, uint16_t(v));
        Put16(&u.payload, uint16_t(v));
      }
      units.push_back(std::move(u));
    }
  }
  // Time order; at the same time the sound first, as a muxer would.
  std::stable_sort(units.begin(), units.end(), [](const MovieUnit& a, const MovieUnit& b) {
    // Audio is kind 2, so the higher kind goes first. The stable sort keeps language channels of
    // one block in ascending order.
    return a.pts != b.pts ? a.pts < b.pts : a.kind > b.kind;
  });
  return WriteMovie(units, frameRate100, d.channels);
}

}  // namespace avw
