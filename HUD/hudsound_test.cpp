// test-labels: hudframe
// HUD sound cues against an archive of sounds made by the sound writers.
#include "HUD/hudsound.h"

#include <memory>

#include "CORE/launch.h"
#include "ENGINE/sound/sound_test_support.h"

namespace soundtest {
namespace {

class HudCues : public SoundTest {
 protected:
  void TearDown() override {
    // The launcher must let go of block_ before the fixture is destroyed, or it would keep a
    // dangling pointer into the next test.
    LAUNCH_SetBlock(nullptr);
    SoundTest::TearDown();
  }
  // The sounds as the global archive, fixed up as the launcher's load does.
  void UseGlobals(const std::vector<std::string>& names) {
    std::vector<wadw::Asset> assets = {Vag("tone.vag", 0.3)};
    // Every definition shares the one tone, so a cue can be told from another by its name alone.
    for (const std::string& n : names) assets.push_back(Def(n, "tone.vag"));
    UseArchive(assets);
    // A failed ASSERT returns from this helper only: the block stays unset and the test body still
    // runs on.
    for (const std::string& n : names) ASSERT_NE(Fix(n), nullptr) << n;
    block_.reset(new LauncherBlock());
    block_->globalWad = LOADER_GetLevelWad();
    LAUNCH_SetBlock(block_.get());
  }
  std::unique_ptr<LauncherBlock> block_;
};

TEST_F(HudCues, NamesAndSignatures) {
  // The names are spelled out again and hashed by the archive writer, so a swapped table entry or
  // a hash that differs between game and tool fails here.
  const char* names[HUD_CUE_COUNT] = {"HUDCancelBlip", "HUDConfirmBlip", "HUDHelpClose", "HUDHelpOpen",
                                      "HUDLevelUpClose", "HUDLevelUpOpens", "HUDScreenOpen", "HUDScreenClose",
                                      "HUDNavBlip", "HUDOneLinerClose", "HUDOneLinerOpen", "HUDToggleBlip",
                                      "HUDWrongBuzz", "HUDProcessing"};
  for (int i = 0; i < HUD_CUE_COUNT; ++i) {
    EXPECT_STREQ(HUD_SoundCueName(i), names[i]);
    EXPECT_EQ(HUD_SoundCueSignature(i), wadw::NameSignature(names[i])) << names[i];
  }
}

TEST_F(HudCues, CuesFindTheirSoundsCaseBlindAndStartOnePerRequest) {
  UseGlobals({"hudnavblip", "HUDConfirmBlip", "HUDScreenClose", "HUDCancelBlip"});
  EXPECT_TRUE(HUD_PlaySound(HUD_CUE_NAV)) << "\"hudnavblip\" is found for cue 8";
  ASSERT_EQ(Count(), 1u);
  EXPECT_FLOAT_EQ(PoolAt(0).volume, 0.25f);
  EXPECT_FLOAT_EQ(PoolAt(0).pitch, 1.0f);
  EXPECT_FALSE(HUD_PlaySound(HUD_CUE_WRONG)) << "a sound missing from the archive";
  EXPECT_FALSE(HUD_PlaySound(HUD_CUE_CANCEL)) << "the cancel blip stays silent";
  // Neither the missing sound nor the cancel cue may take a place in the pool, so the count is
  // still 1.
  EXPECT_EQ(Count(), 1u);
  EXPECT_TRUE(HUD_PlaySound(HUD_CUE_CONFIRM));
  EXPECT_TRUE(HUD_PlaySound(HUD_CUE_SCREEN_CLOSE));
  EXPECT_EQ(Count(), 3u) << "cue 1 then 7 in one frame start two sounds";
}

}  // namespace
}  // namespace soundtest
