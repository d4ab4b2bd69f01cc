// Writers of the stream and movie files (docs/formats/at3.md, pmf.md): streams of 16-bit PCM in
// RIFF WAVE with a loop record, from a tone, silence or a WAV file. avtool, mkdisc and the tests'
// fixtures build their files through it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace avw {

// What a stream holds, from a description "KIND[,key=value|flag]...":
//   tone=HZ | silence | wav=FILE       the sound (a WAV file is taken as it is, stereo or mono)
//   seconds=S                          length of a tone or silence (default 2)
//   mono                               one channel (a tone or silence)
//   once                               no loop record (the stream does not loop)
//   loopstart=N                        the loop's first sample frame (default 0)
struct StreamDesc {
  enum Kind { kTone, kSilence, kWav } kind = kTone;
  double frequency = 440.0;
  double seconds = 2.0;
  bool mono = false;
  bool loop = true;
  uint32_t loopStart = 0;
  std::string wav;
};
bool ParseStreamDesc(const std::string& text, StreamDesc* out, std::string* error);
// The stream file for a description (reads the WAV file of a wav= description).
bool BuildStream(const StreamDesc& desc, std::vector<uint8_t>* out, std::string* error);
// A stream file of interleaved samples; with loop, a loop record from loopStart to loopEnd
// (sample frames, inclusive; loopEnd < 0: the last frame).
std::vector<uint8_t> WriteStreamWav(const std::vector<int16_t>& samples, uint32_t channels, bool loop,
                                    uint32_t loopStart = 0, int64_t loopEnd = -1);
// Interleaved samples and the channel count of a 16-bit PCM WAV file at 44100 Hz.
bool ReadPcmWav(const std::vector<uint8_t>& file, std::vector<int16_t>* samples, uint32_t* channels,
                std::string* error);

// A movie (pmf.md), from a description "[key=value|flag],...":
//   seconds=S          length (default 3)
//   fps=F              pictures a second (default 29.97)
//   channels=N         language channels, each with its own tone (default 1)
//   tone=HZ            the tone of channel 0; channel c plays HZ x (1 + c / 4) (default 440)
struct MovieDesc {
  double seconds = 3.0;
  double fps = 29.97;
  uint32_t channels = 1;
  double tone = 440.0;
};
bool ParseMovieDesc(const std::string& text, MovieDesc* out, std::string* error);
// The generated picture of frame n (480 x 272, 4 bytes a pixel: red, green, blue, alpha).
std::vector<uint8_t> MoviePicture(uint32_t frame);
// The movie file: header, then the units in time order in 2048-byte packets.
std::vector<uint8_t> BuildMovie(const MovieDesc& desc);

// Movie units, for tests that build their own: kind 1 video (payload: a deflated picture),
// 2 audio (8192 bytes), at a 90 kHz time.
struct MovieUnit {
  uint8_t kind;
  uint8_t channel;
  uint32_t pts;
  std::vector<uint8_t> payload;
};
std::vector<uint8_t> WriteMovie(const std::vector<MovieUnit>& units, uint32_t frameRate100, uint32_t channels);
std::vector<uint8_t> DeflatePicture(const std::vector<uint8_t>& picture);

}  // namespace avw
