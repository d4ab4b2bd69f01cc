// test-labels: sound sas
// One definition of an archive played through the game's code, as soundtool play does it.
#include "ENGINE/sound/sound_test_support.h"
#include "tools/soundwriter/soundplay.h"

namespace soundtest {
namespace {

// Builds small archives in memory, plays or decodes their sounds and measures the samples that
// come out. Archive packs the assets, sndw::PlaySound renders a named sound at a given distance,
// and RmsOf reduces the result to one loudness figure. The tests cover distance falloff, the ADPCM
// round trip and the effect of pitch on length.
Bytes Archive(const std::vector<wadw::Asset>& assets) {
  wadw::Image image;
  std::string error;
  EXPECT_TRUE(wadw::BuildImage(assets, &image, &error)) << error;
  return wadw::PackImage(image);
}

// Squares are summed as doubles so that long buffers cannot overflow; an empty buffer counts as
// silence.
double RmsOf(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += double(v) * v;
  return s.empty() ? 0.0 : std::sqrt(sum / double(s.size()));
}

class PlayTest : public SoundTest {};

TEST_F(PlayTest, LoudnessFallsWithTheSquareOfTheDistanceBetweenNearAndFar) {
  Bytes archive = Archive({Vag("tone.vag", 1.0), Def("tone", "tone.vag", 0, 64, 4.0f, 12.0f)});
  sndw::PlayResult near, mid, far;
  std::string error;
  ASSERT_TRUE(sndw::PlaySound(archive, "tone", 2.0f, 5.0f, &near, &error)) << error;
  ASSERT_TRUE(sndw::PlaySound(archive, "tone", 8.0f, 5.0f, &mid, &error)) << error;
  ASSERT_TRUE(sndw::PlaySound(archive, "tone", 13.0f, 5.0f, &far, &error)) << error;
  // At 8, halfway between 4 and 12, the factor is (1 - 4 / 8) squared, or 0.25. Distance 2 is
  // inside the near radius and plays at full volume, so the ratio cancels the tone's own level.
  const double expected = std::pow(1.0 - (8.0 - 4.0) / (12.0 - 4.0), 2);
  EXPECT_NEAR(RmsOf(mid.samples) / RmsOf(near.samples), expected, 0.01);
  EXPECT_EQ(RmsOf(far.samples), 0.0);
  EXPECT_GT(RmsOf(near.samples), 1000.0);
  EXPECT_FALSE(sndw::PlaySound(archive, "absent", 1.0f, 1.0f, &far, &error));
  EXPECT_EQ(error, "no sound absent in the archive");
  Bytes broken = archive;
  broken[0] ^= 0xff;
  EXPECT_FALSE(sndw::PlaySound(broken, "tone", 1.0f, 1.0f, &far, &error));
}

TEST_F(PlayTest, AdpcmRoundTripOfASineIsAbove30dB) {
  std::vector<int16_t> pcm = sndw::Tone(997.0, 0.5, 44100, 0.7);
  Bytes vag = sndw::WriteVag(pcm, 44100, false, "sine");
  std::vector<int16_t> back;
  uint32_t rate = 0;
  std::string error;
  ASSERT_TRUE(sndw::DecodeVag(vag, &back, &rate, &error)) << error;
  EXPECT_EQ(rate, 44100u);
  ASSERT_GE(back.size(), pcm.size());
  // The game's own decoder (the mixer's) gives the same samples as the writer's.
  std::vector<int16_t> mixer((vag.size() - 48) / 16 * 28);
  int32_t history[2] = {0, 0};
  plat::SasDecodeBlocks(vag.data() + 48, int((vag.size() - 48) / 16), mixer.data(), history);
  double signal = 0, noise = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    signal += double(pcm[i]) * pcm[i];
    noise += double(pcm[i] - back[i]) * (pcm[i] - back[i]);
    // The mixer's output starts one block earlier than DecodeVag's, hence the offset of 28
    // samples.
    ASSERT_EQ(mixer[28 + i], back[i]) << i;
  }
  // 30 dB means the signal's power is 1000 times that of the error.
  EXPECT_GT(10.0 * std::log10(signal / noise), 30.0);
}

TEST_F(PlayTest, DoublePitchHalvesTheLength) {
  Bytes archive = Archive({Vag("tone.vag", 1.0), Def("tone", "tone.vag"), Def("up", "tone.vag")});
  sndw::PlayResult normal, fast;
  std::string error;
  ASSERT_TRUE(sndw::PlaySound(archive, "tone", 1.0f, 5.0f, &normal, &error)) << error;
  // The definition's pitch factor 2 gives the voice pitch 8192.
  wadw::Image image;
  ASSERT_TRUE(wadw::BuildImage({Vag("tone.vag", 1.0), [] {
                                  sndw::SoundDef d;
                                  d.pitch = 2.0f;
                                  d.data = sndw::SoundSignature("tone.vag");
                                  return lvlw::MakeAsset("up", 4, sndw::WriteSoundDef(d));
                                }()},
                               &image, &error));
  ASSERT_TRUE(sndw::PlaySound(wadw::PackImage(image), "up", 1.0f, 5.0f, &fast, &error)) << error;
  auto sounding = [](const std::vector<int16_t>& s) {
    size_t last = 0;
    // Samples are interleaved stereo, so the step is 2 and i / 2 is the frame. The last frame that
    // is not silent marks the length, because the buffer may go on in silence.
    for (size_t i = 0; i < s.size(); i += 2) {
      if (s[i] != 0) last = i / 2;
    }
    return double(last);
  };
  EXPECT_NEAR(sounding(fast.samples) / sounding(normal.samples), 0.5, 0.01);
  EXPECT_NEAR(sounding(normal.samples), 44100.0, 300.0);
}

}  // namespace
}  // namespace soundtest
