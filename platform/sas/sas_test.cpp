// test-labels: sas sound
#include "platform/sas/sas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Blocks of one constant value: filter 0, shift 12 - k gives nibble n * 2^k.
std::vector<uint8_t> FlatBlocks(int count, int nibble, uint8_t lastFlags, uint8_t firstFlags = 0) {
  std::vector<uint8_t> d(size_t(16 * count), 0);
  for (int b = 0; b < count; ++b) {
    d[size_t(16 * b)] = 0x00;  // shift 0: nibble x 4096
    for (int i = 2; i < 16; ++i) d[size_t(16 * b + i)] = uint8_t((nibble & 0xf) | (nibble & 0xf) << 4);
  }
  // Assigned first and then combined with OR below, so a single block can carry both sets of
  // flags.
  d[1] = firstFlags;
  d[size_t(16 * (count - 1) + 1)] |= lastFlags;
  return d;
}

// SAS_Core refuses a buffer that is not 64-byte aligned; the size fits the 1024-frame grain of the
// fixture.
struct Grain {
  alignas(64) int16_t s[2 * 1024];
};

// Gives each test a freshly reset context. Start sets every envelope and volume value itself, so
// settings a test changed on a voice do not carry over into its next Start.
class Sas : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SAS_Init(1024, 32, 0, 44100), 0); }
  void TearDown() override { SAS_Exit(); }
  // Starts voice v on data with an instant envelope and unity volume.
  void Start(int v, const std::vector<uint8_t>& data, int loop = 0, int pitch = SAS_PITCH_BASE) {
    ASSERT_EQ(SAS_SetVoice(v, data.data(), int32_t(data.size()), loop), 0);
    ASSERT_EQ(SAS_SetPitch(v, pitch), 0);
    ASSERT_EQ(SAS_SetVolume(v, 4096, 4096, 0, 0), 0);
    ASSERT_EQ(SAS_SetADSRmode(v, 15, SAS_CURVE_LINEAR_INC, SAS_CURVE_EXP_DEC, SAS_CURVE_LINEAR_INC, SAS_CURVE_LINEAR_DEC), 0);
    ASSERT_EQ(SAS_SetADSR(v, 15, SAS_RATE_INSTANT, 0, 0, SAS_RATE_INSTANT), 0);
    ASSERT_EQ(SAS_SetSL(v, SAS_ENVELOPE_MAX), 0);
    ASSERT_EQ(SAS_SetKeyOn(v), 0);
  }
  // Output samples (left channel) until the voice ends, at most `limit` grains.
  int SoundingSamples(int v, int limit = 20) {
    // Counts non-zero samples, which works because FlatBlocks with a non-zero nibble contains no
    // zero sample. It reads the whole mix, so other voices have to be silent.
    int count = 0;
    for (int g = 0; g < limit && !(SAS_GetEndFlag() & (1u << v)); ++g) {
      ASSERT_RESULT(SAS_Core(grain.s));
      for (int i = 0; i < 1024; ++i) count += grain.s[2 * i] != 0;
    }
    return count;
  }
  // The ASSERT macros of gtest return without a value, so they cannot stand in SoundingSamples,
  // which returns int.
  static void ASSERT_RESULT(int32_t r) { EXPECT_EQ(r, 0); }
  Grain grain;
};

TEST(SasWrapper, AnswersNotInitialisedAndRefusesBadArguments) {
  // The context is global to the process, so this plain TEST shuts it down itself before checking
  // the uninitialised answers.
  SAS_Exit();
  Grain g;
  EXPECT_EQ(SAS_Core(g.s), SAS_ERROR_NOT_INIT);
  EXPECT_EQ(SAS_SetKeyOn(0), SAS_ERROR_NOT_INIT);
  EXPECT_EQ(SAS_GetEndFlag(), uint32_t(SAS_ERROR_NOT_INIT));
  EXPECT_EQ(SAS_SetPitch(0, 4096), SAS_ERROR_NOT_INIT);
  ASSERT_EQ(SAS_Init(1024, 32, 0, 44100), 0);
  EXPECT_EQ(SAS_SetPitch(0, 0), SAS_ERROR_INVALID_PITCH);
  EXPECT_EQ(SAS_SetPitch(0, SAS_PITCH_MAX + 1), SAS_ERROR_INVALID_PITCH);
  EXPECT_EQ(SAS_SetPitch(32, 4096), SAS_ERROR_INVALID_VOICE);
  EXPECT_EQ(SAS_SetNoise(0, 64), SAS_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SAS_SetVolume(0, 4097, 0, 0, 0), SAS_ERROR_INVALID_VOLUME);
  EXPECT_EQ(SAS_SetADSRmode(0, 1, 4, 0, 0, 0), SAS_ERROR_INVALID_ADSR);
  EXPECT_EQ(SAS_SetVoice(0, g.s, 15, 0), SAS_ERROR_INVALID_PARAMETER);
  // An offset of two bytes is enough to break the 64-byte alignment.
  EXPECT_EQ(SAS_Core(reinterpret_cast<uint8_t*>(g.s) + 2), SAS_ERROR_INVALID_ADDRESS);
  EXPECT_EQ(SAS_GetEndFlag(), 0xffffffffu) << "voices never keyed on are silent";
  SAS_Exit();
}

TEST_F(Sas, PitchSetsTheLengthAndTheEndFlagFollows) {
  auto data = FlatBlocks(10, 1, 1);  // 280 samples of 4096
  Start(0, data);
  EXPECT_EQ(SAS_GetEndFlag() & 1u, 0u);
  EXPECT_EQ(SoundingSamples(0), 280);
  EXPECT_NE(SAS_GetEndFlag() & 1u, 0u);
  Start(0, data, 0, 8192);
  // Two source samples pass per output sample, so 280 become 140.
  EXPECT_EQ(SoundingSamples(0), 140);
  Start(0, data, 0, 2048);
  // Every source sample sounds twice, the second time halfway to its successor. The last one fades
  // towards 0 and still gives 2048, so it counts too.
  EXPECT_EQ(SoundingSamples(0), 560);
}

TEST_F(Sas, LoopFlagsRepeatOnlyWhenTheVoiceLoops) {
  auto data = FlatBlocks(4, 1, 1 | 2, 4 | 2);
  Start(0, data, 1);
  EXPECT_EQ(SoundingSamples(0, 8), 8 * 1024) << "looping data plays on";
  EXPECT_EQ(SAS_GetEndFlag() & 1u, 0u);
  // Voice 0 would loop on and be counted with voice 1; its instant release silences it on the next
  // sample.
  ASSERT_EQ(SAS_SetKeyOff(0), 0);
  Start(1, data, 0);
  // Without looping the four blocks play once, 4 x 28 samples.
  EXPECT_EQ(SoundingSamples(1), 112);
}

TEST_F(Sas, EnvelopeCurvesSustainAndRelease) {
  auto data = FlatBlocks(4, 1, 1 | 2, 4 | 2);
  Start(0, data, 1);
  // Linear attack of 1/8 of full scale a sample, decay to half by an instant exponential step.
  ASSERT_EQ(SAS_SetADSR(0, 3, SAS_ENVELOPE_MAX / 8, SAS_RATE_INSTANT, 0, 0), 0);
  ASSERT_EQ(SAS_SetSL(0, SAS_ENVELOPE_MAX / 2), 0);
  ASSERT_EQ(SAS_SetKeyOn(0), 0);
  ASSERT_EQ(SAS_Core(grain.s), 0);
  EXPECT_EQ(grain.s[0], 4096 / 8);
  // The seventh step reaches 7/8, or 3584. The eighth reaches full scale, and the ninth is the
  // decay that lands on the sustain level.
  EXPECT_EQ(grain.s[2 * 6], 4096 * 7 / 8);
  EXPECT_EQ(grain.s[2 * 100], 2048) << "sustained at half height";
  EXPECT_EQ(SAS_GetEnvelopeHeight(0), SAS_ENVELOPE_MAX / 2);
  // Release: linear decrease of 1/1024 of full scale a sample ends the voice after 512 samples.
  ASSERT_EQ(SAS_SetADSR(0, 8, 0, 0, 0, SAS_ENVELOPE_MAX / 1024), 0);
  ASSERT_EQ(SAS_SetKeyOff(0), 0);
  ASSERT_EQ(SAS_Core(grain.s), 0);
  EXPECT_EQ(grain.s[2 * 511], 0);
  // 256 steps of 1/1024 have taken the height from 1/2 to 1/4, so the sample is 1024.
  EXPECT_GT(grain.s[2 * 255], 0);
  EXPECT_NE(SAS_GetEndFlag() & 1u, 0u);
  // Exponential sustain: half of the height goes each sample; bent attack slows above 3/4.
  ASSERT_EQ(SAS_SetADSRmode(0, 6, 0, SAS_CURVE_EXP_DEC, SAS_CURVE_EXP_DEC, 0), 0);
  ASSERT_EQ(SAS_SetADSR(0, 15, SAS_RATE_INSTANT, 0, 0x40000000u, SAS_RATE_INSTANT), 0);
  ASSERT_EQ(SAS_SetSL(0, SAS_ENVELOPE_MAX), 0);
  ASSERT_EQ(SAS_SetKeyOn(0), 0);
  ASSERT_EQ(SAS_Core(grain.s), 0);
  // Rate 0x40000000 out of 2^31 halves the height, so it is down to 0 long before the grain ends.
  EXPECT_LT(SAS_GetEnvelopeHeight(0), SAS_ENVELOPE_MAX / 1000);
  ASSERT_EQ(SAS_SetADSRmode(0, 1, SAS_CURVE_BENT_INC, 0, 0, 0), 0);
  ASSERT_EQ(SAS_SetADSR(0, 1, SAS_ENVELOPE_MAX / 8, 0, 0, 0), 0);
  ASSERT_EQ(SAS_SetKeyOn(0), 0);
  ASSERT_EQ(SAS_Core(grain.s), 0);
  // Six steps of 1/8 reach 3/4 exactly, where the bend begins; the next step is a quarter as
  // large, 1/32 of full scale.
  EXPECT_EQ(grain.s[2 * 5], 4096 * 6 / 8);
  EXPECT_EQ(grain.s[2 * 6], 4096 * 6 / 8 + 4096 / 32);
}

TEST_F(Sas, MixSaturatesVolumesSplitAndPauseHolds) {
  auto data = FlatBlocks(4, 7, 1 | 2, 4 | 2);  // 7 x 4096 = 28672 per voice
  for (int v = 0; v < 4; ++v) Start(v, data, 1);
  // The left side now sums three voices (86016) and the right four (114688), so both must clamp.
  ASSERT_EQ(SAS_SetVolume(3, 0, 4096, 0, 0), 0);
  ASSERT_EQ(SAS_Core(grain.s), 0);
  EXPECT_EQ(grain.s[0], 32767);
  EXPECT_EQ(grain.s[1], 32767);
  // A quarter of 28672 is 7168, and four voices add up to 28672 again without clamping.
  for (int v = 0; v < 4; ++v) ASSERT_EQ(SAS_SetVolume(v, 1024, 0, 0, 0), 0);
  ASSERT_EQ(SAS_SetVolume(0, 1024, 0, 4096, 4096), 0);
  ASSERT_EQ(SAS_Core(grain.s), 0);
  EXPECT_EQ(grain.s[0], 28672);
  EXPECT_EQ(grain.s[1], 0) << "wet send is off";
  ASSERT_EQ(SAS_RevEVOL(4096, 4096), 0);
  // With dry off, the output comes from voice 0's wet send alone, at unity on both sides.
  ASSERT_EQ(SAS_RevVON(0, 1), 0);
  ASSERT_EQ(SAS_Core(grain.s), 0);
  EXPECT_EQ(grain.s[0], 28672);
  EXPECT_EQ(grain.s[1], 28672);
  // Dry goes back on so that the silence checked below can come only from the pause.
  ASSERT_EQ(SAS_RevVON(1, 0), 0);
  ASSERT_EQ(SAS_SetPause(0xf, true), 0);
  ASSERT_EQ(SAS_Core(grain.s), 0);
  EXPECT_EQ(grain.s[0], 0);
  EXPECT_EQ(SAS_GetEndFlag() & 0xfu, 0u) << "paused voices have not ended";
}

TEST_F(Sas, NoiseSoundsAtEveryClock) {
  for (int clock : {0, 32, 63}) {
    ASSERT_EQ(SAS_SetNoise(0, clock), 0);
    ASSERT_EQ(SAS_SetVolume(0, 4096, 4096, 0, 0), 0);
    ASSERT_EQ(SAS_SetADSR(0, 15, SAS_RATE_INSTANT, 0, 0, SAS_RATE_INSTANT), 0);
    ASSERT_EQ(SAS_SetKeyOn(0), 0);
    int changes = 0;
    // Clock 0 steps about once in 235 samples, so a single grain would hold just a few steps. The
    // comparison starts at 1 because each grain overwrites the one before.
    for (int g = 0; g < (clock == 0 ? 8 : 1); ++g) {
      ASSERT_EQ(SAS_Core(grain.s), 0);
      for (int i = 1; i < 1024; ++i) changes += grain.s[2 * i] != grain.s[2 * i - 2];
    }
    EXPECT_GT(changes, 0) << clock;
    if (clock == 63) { EXPECT_GT(changes, 300); }
  }
}

}  // namespace
