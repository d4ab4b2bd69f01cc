// Plays one sound definition of a level archive through the game's own sound code, headless:
// the listener at the origin, the sound straight ahead at a distance, passes of the sound thread
// run by hand until the sound has ended. soundtool play and the tests use it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sndw {

struct PlayResult {
  std::vector<int16_t> samples;  // interleaved stereo at 44100 Hz
  uint32_t blocks = 0;
};
// The archive's bytes (a WAD file); false with a message when it cannot be read or the sound is
// missing. At most maxSeconds of output.
bool PlaySound(const std::vector<uint8_t>& archive, const std::string& sound, float distance, float maxSeconds,
               PlayResult* out, std::string* error);

}  // namespace sndw
