// test-labels: mobyfx faults
// The flame, poison and glow on mobys, and the post-pose callback chain they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "CORE/game_main.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/MobyPoison.h"
#include "EFFECTS/fx_test_support.h"
#include "ENGINE/damage.h"
#include "ENGINE/moby.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

std::vector<std::string> g_log;
int32_t g_damageResult = 2;
float g_lastAmount = 0.0f;
int32_t g_damageCalls = 0;

void OwnHook(Moby*) { g_log.push_back("own"); }
int32_t Damage(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float amount) {
  ++g_damageCalls;
  g_lastAmount = amount;
  return g_damageResult;
}

struct alignas(16) TestMoby {
  Moby moby{};
  ANIM_Mixer mixer{};
};

class MobyFx : public testing::Test {
 protected:
  void SetUp() override {
    MobyFlame_Reset();
    MobyPoison_Reset();
    MobyGlow_ModuleReset();
    GLOW_ResetAll();
    g_log.clear();
    g_damageResult = 2;
    g_damageCalls = 0;
    std::memset(&type_, 0, sizeof type_);
    type_.damage = Damage;
    for (TestMoby& t : mobys_) {
      t.moby = Moby{};
      t.mixer = ANIM_Mixer{};
      t.moby.mixer = &t.mixer;
      t.moby.type = &type_;
      t.moby.flags = MOBY_FLAG_ACTIVE;
      t.moby.matrix.m[0] = t.moby.matrix.m[5] = t.moby.matrix.m[10] = t.moby.matrix.m[15] = 1.0f;
    }
  }
  Moby* M(int i) { return &mobys_[i].moby; }
  ANIM_MobyHook& Head(int i) { return mobys_[i].mixer.postPoseHook; }
  // The draw-list pass calling the moby's post-pose callback.
  void Pose(int i) {
    if (Head(i)) Head(i)(M(i));
  }

  MobyType type_;
  std::array<TestMoby, 18> mobys_;
  lotest::StubAnswers stubs_;
};

// Every order of attaching and removing the three effects leaves the moby's own callback at the
// head, each effect called once a pose while attached, and nothing left behind.
TEST_F(MobyFx, TheChainSurvivesEveryOrderOfAttachAndRemove) {
  enum { kFlame, kPoison, kGlow };
  std::array<int, 3> attach = {kFlame, kPoison, kGlow};
  const uint8_t noJoints[1] = {0};
  do {
    std::array<int, 3> remove = {kFlame, kPoison, kGlow};
    do {
      SetUp();
      Head(0) = OwnHook;
      for (int e : attach) {
        if (e == kFlame) MobyFlame_Start(M(0), 0, nullptr, 0, 0.0f, 1000.0f);
        if (e == kPoison) MobyPoison_Start(nullptr, M(0), 0, 0, 1000.0f);
        if (e == kGlow) MobyGlow_Start(M(0), &MobyGlow_HeroDesc, noJoints);
      }
      g_log.clear();
      Pose(0);
      ASSERT_EQ(g_log, std::vector<std::string>{"own"}) << "the oldest callback runs once, first";
      for (int e : remove) {
        if (e == kFlame) MobyFlame_Stop(M(0));
        if (e == kPoison) {
          M(0)->flags |= MOBY_FLAG_HIDDEN;
          MobyPoison_Update();
          M(0)->flags &= ~uint32_t(MOBY_FLAG_HIDDEN);
        }
        if (e == kGlow) { EXPECT_EQ(MobyGlow_Stop(M(0)), 1); }
        g_log.clear();
        Pose(0);
        EXPECT_EQ(g_log, std::vector<std::string>{"own"});
      }
      EXPECT_EQ(Head(0), OwnHook);
      EXPECT_EQ(MobyFlame_Count() + MobyPoison_Count() + MobyGlow_Count(), 0);
    } while (std::next_permutation(remove.begin(), remove.end()));
  } while (std::next_permutation(attach.begin(), attach.end()));
}

// A second start on a moby that has the effect restarts it: one entry, the moby's own callback
// once a pose, and the chain whole when the effect ends.
TEST_F(MobyFx, ASecondStartRestartsTheEffectAndNeverChainsItToItself) {
  Head(0) = OwnHook;
  MobyFlame_Start(M(0), 0, nullptr, 3, 0.5f, 5.0f);
  MobyFlame_Start(M(0), 0, nullptr, 3, 0.25f, 10.0f);
  ASSERT_EQ(MobyFlame_Count(), 1);
  uint32_t poses = 0;
  while (MobyFlame_Find(M(0)) && poses < 100) {
    g_log.clear();
    Pose(0);
    EXPECT_EQ(g_log, std::vector<std::string>{"own"});
    ++poses;
  }
  EXPECT_EQ(poses, 10u) << "the second start's frames";
  EXPECT_FLOAT_EQ(g_lastAmount, 0.25f);
  EXPECT_EQ(Head(0), OwnHook);

  // The glow, started again into a hole of the pool ahead of its own slot.
  const uint8_t noJoints[1] = {0};
  MobyGlow_Start(M(1), &MobyGlow_HeroDesc, nullptr);
  MobyGlow_Start(M(0), &MobyGlow_HeroDesc, nullptr);
  EXPECT_EQ(MobyGlow_Stop(M(1)), 1);
  MobyGlow_Start(M(0), &MobyGlow_HeroDesc, noJoints);
  ASSERT_EQ(MobyGlow_Count(), 1);
  EXPECT_EQ(MobyGlow_Find(M(0))->jointMask, noJoints);
  g_log.clear();
  Pose(0);
  EXPECT_EQ(g_log, std::vector<std::string>{"own"});
  EXPECT_EQ(MobyGlow_Stop(M(0)), 1);
  EXPECT_EQ(MobyGlow_Find(M(0)), nullptr);
  EXPECT_EQ(Head(0), OwnHook);
}

TEST_F(MobyFx, AChainWhoseHeadBelongsToAnotherOwnerEndsThere) {
  MobyFlame_Start(M(0), 0, nullptr, 0, 0.0f, 10.0f);
  Head(0) = OwnHook;  // another owner took the word over
  EXPECT_EQ(MOBYFX_GetSavedHook(M(0), OwnHook), nullptr);
  MOBYFX_RemoveHook(M(0), MobyFlame_DrawHook);
  EXPECT_EQ(Head(0), OwnHook);
  EXPECT_EQ(MobyFlame_GetSavedHook(M(0)), nullptr) << "untouched";
}

TEST_F(MobyFx, AFlameBurnsItsFramesDamagingAndEmittingFourFlamesAFrame) {
  struct Case {
    float frames;
    uint32_t poses;
  };
  for (Case c : {Case{0.0f, 45}, Case{1.0f, 1}, Case{10.7f, 10}}) {
    SetUp();
    MobyFlame_Start(M(0), 0, nullptr, 3, 0.5f, c.frames);
    uint32_t poses = 0;
    while (MobyFlame_Find(M(0)) && poses < 100) {
      Pose(0);
      ++poses;
    }
    EXPECT_EQ(poses, c.poses) << c.frames;
    EXPECT_EQ(g_damageCalls, int32_t(c.poses));
    EXPECT_FLOAT_EQ(g_lastAmount, 0.5f);
  }
  // Flames live 15 frames and smoke up to 26: 10 poses make at most 40 flames and about 8 smoke
  // pairs, all still alive.
  fxtest::ParticleMemory();
  SetUp();
  MobyFlame_Start(M(0), 0, nullptr, 3, 0.0f, 100.0f);
  for (int i = 0; i < 10; ++i) Pose(0);
  EXPECT_EQ(g_damageCalls, 0) << "damage 0 only shows";
  int32_t particles = 0;
  for (int32_t c = 0; c < PAR_ClassCount(); ++c) particles += fxtest::LiveCount(c);
  EXPECT_GE(particles, 40) << "four flames a frame";
  EXPECT_LT(particles, 40 + 2 * 10) << "and a smoke pair about one time in five";
  EXPECT_GT(particles, 40);
  // Without a Damage hook it only shows.
  type_.damage = nullptr;
  for (int i = 0; i < 5; ++i) Pose(0);
  EXPECT_EQ(g_damageCalls, 0);
  PAR_Shutdown();
}

TEST_F(MobyFx, TheSeventeenthFlameIsReportedAndChangesNothing) {
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(MobyFlame_CanIgnite(M(i)));
    MobyFlame_Start(M(i), 0, nullptr, 0, 0.0f, 5.0f);
  }
  EXPECT_FALSE(MobyFlame_CanIgnite(M(3))) << "already burning";
  ErrCapture errors;
  MobyFlame_Start(M(16), 0, nullptr, 0, 0.0f, 5.0f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.Severity(0), ERR_FATAL);
  EXPECT_EQ(errors.Text(0), "Trying to start a flame on a moby, but the pool is full");
  EXPECT_EQ(MobyFlame_Count(), 16);
  EXPECT_EQ(Head(16), nullptr);

  // A moby hidden or dying loses its flame at the next update; the moved entry is examined too.
  M(0)->flags |= MOBY_FLAG_HIDDEN;
  M(15)->flags |= 0x2;
  M(7)->flags |= 0x4000;
  MobyFlame_Update();
  EXPECT_EQ(MobyFlame_Count(), 13);
  EXPECT_EQ(MobyFlame_Find(M(15)), nullptr);
  EXPECT_EQ(Head(0), nullptr) << "the saved callback is back";
  M(1)->mixer = nullptr;
  EXPECT_FALSE(MobyFlame_CanIgnite(M(1)));
}

TEST_F(MobyFx, PoisonDosesLengthenUpToTheLimit) {
  MobyPoison_Start(nullptr, M(0), 0, 0, 180.0f);
  for (int i = 0; i < 20; ++i) Pose(0);
  MobyPoison_Start(nullptr, M(0), 0, 0, 180.0f);
  EXPECT_FLOAT_EQ(MobyPoison_Find(M(0))->framesLeft, 180.0f - 20.0f + 45.0f);
  for (int i = 0; i < 200; ++i) MobyPoison_Start(nullptr, M(0), 0, 0, 180.0f);
  EXPECT_FLOAT_EQ(MobyPoison_Find(M(0))->framesLeft, 1800.0f);
  ++GAME_FrameCounter;
  MOBY_FlashReset();
  Pose(0);
  EXPECT_EQ(M(0)->colour, 0xFF228800u) << "the green tint of the frame";
}

TEST_F(MobyFx, PoisonDamageHalvedInModeTwoAndAKillEndsIt) {
  int32_t half = -1, whole = -1;
  for (int32_t i = 0; i < DAMAGE_ENTRY_COUNT; ++i) {
    const DamageEntry* d = DAMAGE_GetEntry(i);
    if (!d || d->amount <= 0.0f) continue;
    int32_t& pick = d->mode == 2 ? half : whole;
    if (pick < 0) pick = i;
  }
  ASSERT_GE(half, 0);
  ASSERT_GE(whole, 0);
  MobyPoison_Start(nullptr, M(0), uint32_t(half), 0, 30.0f);
  Pose(0);
  EXPECT_FLOAT_EQ(g_lastAmount, DAMAGE_GetEntry(half)->amount * 0.5f);
  MobyPoison_Start(nullptr, M(1), uint32_t(whole), 0, 30.0f);
  Pose(1);
  EXPECT_FLOAT_EQ(g_lastAmount, DAMAGE_GetEntry(whole)->amount);
  g_damageResult = 3;
  Pose(1);
  EXPECT_EQ(MobyPoison_Find(M(1)), nullptr) << "a kill ends the poison in the same callback";
  EXPECT_EQ(Head(1), nullptr);
  // Without the bubble class the poison still damages and tints.
  EXPECT_EQ(MobyPoison_ClassId(), -1);
}

TEST_F(MobyFx, TheSeventeenthPoisonedMobyIsRefusedWhileARepeatDoseStillCounts) {
  for (int i = 0; i < 16; ++i) MobyPoison_Start(nullptr, M(i), 0, 0, 100.0f);
  ErrCapture errors;
  MobyPoison_Start(nullptr, M(16), 0, 0, 100.0f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.Text(0), "Out of poison effects. That sucks.");
  EXPECT_EQ(MobyPoison_Find(M(16)), nullptr);
  MobyPoison_Start(nullptr, M(4), 0, 0, 100.0f);
  EXPECT_FLOAT_EQ(MobyPoison_Find(M(4))->framesLeft, 125.0f);
  // Flag 0x4000 refuses a new poison but does not end a running one.
  M(5)->flags |= 0x4000;
  MobyPoison_Update();
  EXPECT_NE(MobyPoison_Find(M(5)), nullptr);
  EXPECT_FALSE(MobyPoison_CanPoison(M(5)));
  M(5)->flags |= MOBY_FLAG_HIDDEN;
  MobyPoison_Update();
  EXPECT_EQ(MobyPoison_Find(M(5)), nullptr);
  // A stale poison callback of a moby without an entry does nothing.
  MobyPoison_DrawHook(M(17));
}

TEST_F(MobyFx, GlowPoolWarnsOnTheSeventeenthAndStopsLeaveHoles) {
  for (int i = 0; i < 16; ++i) MobyGlow_Start(M(i), &MobyGlow_HeroDesc, nullptr);
  ErrCapture errors;
  MobyGlow_Start(M(16), &MobyGlow_HeroDesc, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.Severity(0), ERR_WARNING);
  EXPECT_EQ(errors.Text(0), "Pool for MobyGlow effect exceeded.");
  EXPECT_EQ(MobyGlow_Count(), 16);
  EXPECT_EQ(MobyGlow_Stop(M(16)), 0);
  EXPECT_EQ(MobyGlow_Stop(M(5)), 1);
  MobyGlow_Start(M(16), &MobyGlow_HeroDesc, nullptr);
  EXPECT_EQ(MobyGlow_Count(), 16);
  EXPECT_NE(MobyGlow_Find(M(16)), nullptr);
  // A moby without joints (no skeleton is current here) draws no sprites and its chain runs on.
  Head(17) = OwnHook;
  MobyGlow_Stop(M(0));
  MobyGlow_Start(M(17), &MobyGlow_HeroDesc, nullptr);
  g_log.clear();
  Pose(17);
  EXPECT_EQ(g_log, std::vector<std::string>{"own"});
}

}  // namespace
