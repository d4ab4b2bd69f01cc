// test-labels: sound
// The output channel's WAV file holds each block at the volume it was output with: at full
// volume (0x8000) the samples as given, below it scaled down (rounded towards minus infinity),
// above it scaled up and saturated at the 16-bit limits.
#include "platform/audio/audio.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"

namespace {

constexpr int kFrames = 64;

TEST(AudioOutput, WavHoldsEachBlockAtItsVolume) {
  const std::string path = "/tmp/dpx_audio_" + std::to_string(getpid()) + ".wav";
  plat::KernelUseVirtualClock(true);
  plat::KernelSetVirtualClock(0);
  audio::Options o;
  o.wavPath = path.c_str();
  ASSERT_TRUE(audio::Configure(o));
  ASSERT_EQ(sceAudioOutput2Reserve(kFrames), 0);
  struct Case {
    int32_t volume;
    int16_t in, out;
  };
  const Case cases[] = {
      {0x8000, -32768, -32768}, {0x8000, 32767, 32767}, {0x8000, -3, -3},
      {0x4000, 1001, 500},      {0x4000, -3, -2},       {0x4000, -32768, -16384},
      {0, 12345, 0},            {0xFFFF, 20000, 32767}, {0xFFFF, -20000, -32768},
      {0xFFFF, 100, 199},       {0xC000, -1000, -1500},
  };
  std::vector<int16_t> block(2 * kFrames);
  for (const Case& c : cases) {
    for (int i = 0; i < 2 * kFrames; ++i) block[i] = i == 1 ? int16_t(-c.in - 1) : c.in;  // the right channel differs
    // Each block returns once the one before it has played by the clock.
    ASSERT_EQ(sceAudioOutput2OutputBlocking(c.volume, block.data()), kFrames);
    plat::KernelAdvanceVirtualClock(uint64_t(kFrames) * 1000000 / AUDIO_RATE + 1);
  }
  ASSERT_EQ(sceAudioOutput2Release(), 0);
  audio::Shutdown();
  plat::KernelUseVirtualClock(false);

  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> wav(44 + sizeof cases / sizeof cases[0] * 4 * kFrames + 1);
  const size_t got = std::fread(wav.data(), 1, wav.size(), f);
  std::fclose(f);
  unlink(path.c_str());
  ASSERT_EQ(got, wav.size() - 1);
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " sample " << c.in);
    int16_t s[2 * kFrames];
    std::memcpy(s, wav.data() + 44 + k * 4 * kFrames, sizeof s);
    EXPECT_EQ(s[0], c.out);
    EXPECT_EQ(s[2 * kFrames - 1], c.out);
    const int32_t right = ((-int32_t(c.in) - 1) * c.volume) >> 15;
    EXPECT_EQ(s[1], int16_t(right < -32768 ? -32768 : right > 32767 ? 32767 : right));
  }
}

}  // namespace
