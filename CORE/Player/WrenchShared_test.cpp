// test-labels: herocombat
#include "CORE/Player/WrenchShared.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/animation.h"
#include "ENGINE/sort.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

std::vector<Moby*> g_struck;
WrenchShared* g_wrench;
// The Wrench type's damage callback: notes the moby in the hit list (when it fits) and answers.
int32_t Struck(Moby*, Moby* m, const VEC3*) {
  if (!WrenchShared_AddHit(g_wrench, m)) return 0;
  g_struck.push_back(m);
  return m->type && m->type->kind == 4 ? 4 : 1;
}

class Wrench : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    g_struck.clear();
    WrenchShared_Init(&w_);
    g_wrench = &w_;
    wrench_ = Moby{};
    wrench_.matrix.m[0] = wrench_.matrix.m[5] = wrench_.matrix.m[10] = wrench_.matrix.m[15] = 1.0f;
  }
  // A throw from (0, y, 0) along +z.
  void Throw(float y) {
    wrench_.matrix.m[13] = y;
    MATRIX4 thrower = wrench_.matrix;
    const VEC3 dir{0, 0, 1};
    WrenchShared_StartThrow(&w_, &wrench_, &thrower, &dir);
    hand_ = wrench_.matrix;
  }
  bool Step() {
    const WrenchThrowParams params{0.05f, 0.3f, Struck, heroObject.heroMoby};
    return WrenchShared_UpdateThrow(&w_, &wrench_, &hand_, &params);
  }
  WrenchShared w_{};
  Moby wrench_{};
  MATRIX4 hand_{};
};

TEST(WrenchCurve, RisesToTheFarPointAndBack) {
  EXPECT_NEAR(WrenchShared_ThrowCurve(1.0f, 0.25f), 0.75f, 1e-6f);
  EXPECT_NEAR(WrenchShared_ThrowCurve(1.0f, 0.5f), 1.0f, 1e-6f);
  EXPECT_NEAR(WrenchShared_ThrowCurve(1.0f, 0.75f), 0.75f, 1e-6f);
  EXPECT_NEAR(WrenchShared_ThrowCurve(2.0f, 0.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(WrenchShared_ThrowCurve(1.0f, 1.0f), 0.0f, 1e-6f);
}

TEST_F(Wrench, AStoppingHitAt03GoesOnFrom07OnTheWayBack) {
  Moby* wall = AddTarget({-0.15f, 1.03f, 5.6f}, 4);
  Build();
  Throw(1.0f);
  for (int i = 0; i < 6; ++i) Step();
  ASSERT_EQ(g_struck.size(), 1u);
  EXPECT_EQ(g_struck[0], wall);
  EXPECT_NEAR(w_.throwProgress, 0.7f, 1e-5f);
  EXPECT_EQ(w_.returning, 1);
  EXPECT_EQ(w_.hitCount, 0) << "cleared for the return leg";
  EXPECT_NE(w_.impactShown, 0);
  bool home = false;
  for (int i = 0; i < 10 && !home; ++i) home = Step();
  EXPECT_TRUE(home);
}

TEST_F(Wrench, AFloorMetFromAboveKeepsTheWrench03Up) {
  Build();
  Throw(0.2f);
  Step();
  EXPECT_NEAR(wrench_.matrix.m[13], 0.3f, 1e-3f);
  EXPECT_EQ(w_.returning, 0) << "no turn back";
  EXPECT_NEAR(w_.throwProgress, 0.05f, 1e-6f);
  EXPECT_EQ(w_.impactShown, 0);
}

TEST_F(Wrench, ASwingStrikesEachMobyOnceAndTheFullListRefusesMore) {
  std::vector<Moby*> targets;
  for (int i = 0; i < 20; ++i) targets.push_back(AddTarget({float(i % 5) * 0.3f - 0.6f, 1.0f, 2.0f + float(i / 5) * 0.3f}));
  Build();
  const VEC3 points[2] = {{-0.3f, 1.0f, 2.4f}, {0.3f, 1.0f, 2.4f}};
  const WrenchCallbacks cb{Struck};
  WrenchShared_SwingStrikes(&w_, &wrench_, nullptr, points, 2, &cb, 1.2f);
  EXPECT_EQ(g_struck.size(), 16u) << "the hit list holds 16; the rest are not struck";
  EXPECT_EQ(w_.hitCount, 16);
  EXPECT_EQ(w_.impactShown, 1);
  EXPECT_EQ(w_.swingStep, 1);
  WrenchShared_SwingStrikes(&w_, &wrench_, nullptr, points, 2, &cb, 1.2f);
  EXPECT_EQ(g_struck.size(), 16u) << "none twice, and still no room";
  EXPECT_FALSE(WrenchShared_AddHit(&w_, targets[0]) && !WrenchShared_WasHit(&w_, targets[0]));
}

TEST_F(Wrench, ASwingThatStrikesNothingShowsItsImpactOnceOnAnEvenStepAgainstTheWorld) {
  Build();
  const WrenchCallbacks cb{Struck};
  const VEC3 air[2] = {{0, 3, 5}, {0.5f, 3, 5}};
  const VEC3 wall[2] = {{0, 3, 39.85f}, {0.5f, 3, 39.85f}};
  WrenchShared_SwingStrikes(&w_, &wrench_, nullptr, air, 2, &cb, 0.2f);
  EXPECT_EQ(w_.impactShown, 0);
  WrenchShared_SwingStrikes(&w_, &wrench_, nullptr, wall, 2, &cb, 0.2f);
  EXPECT_EQ(w_.impactShown, 0) << "odd step: no world test";
  WrenchShared_SwingStrikes(&w_, &wrench_, nullptr, wall, 2, &cb, 0.2f);
  EXPECT_EQ(w_.impactShown, 1);
  EXPECT_EQ(w_.swingStep, 3);
}

TEST_F(Wrench, TrailZeroDrawsNothingUntilFrame17) {
  Build();
  alignas(16) ANIM_Mixer mixer{};
  ANIM_InitMixer(&mixer);
  mixer.primary = &mixer.trackSlots[0];
  wrench_.mixer = &mixer;
  int16_t hold = -1;
  SORT_BeginFrame();
  for (float frame : {0.0f, 10.0f, 17.0f}) {
    mixer.trackSlots[0].time = mixer.trackSlots[1].time = frame / 30.0f;
    EXPECT_EQ(WrenchShared_DrawSwingTrail(&hold, &wrench_, 0, 0), 0) << frame;
  }
  EXPECT_EQ(Count("SORT_QueueTrailTriangles"), 0);
  mixer.trackSlots[0].time = mixer.trackSlots[1].time = 19.0f / 30.0f;
  EXPECT_GT(WrenchShared_DrawSwingTrail(&hold, &wrench_, 0, 0), 0);
  EXPECT_EQ(Count("SORT_QueueTrailTriangles"), 2) << "the trail and its outline";
  // Fading: the hold is chosen in [3, 9) and the trail ends with nothing left.
  mixer.trackSlots[0].time = mixer.trackSlots[1].time = 23.0f / 30.0f;
  WrenchShared_DrawSwingTrail(&hold, &wrench_, 0, 0);
  EXPECT_GE(hold, 3);
  EXPECT_LT(hold, 9);
  mixer.trackSlots[0].time = mixer.trackSlots[1].time = 40.0f / 30.0f;
  EXPECT_EQ(WrenchShared_DrawSwingTrail(&hold, &wrench_, 0, 0), 0);
  EXPECT_EQ(hold, -1);
}

TEST(WrenchStrip, TwoTrianglesPerSegmentWithTheAlphaOnTop) {
  const VEC4 pts[6] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 0, 2, 1}, {1, 0, 2, 1}};
  WrenchTrailVertex v[12];
  ASSERT_EQ(WrenchShared_BuildTrailStrip(v, pts, 2, 6, 0, 2048, 0xABC), 12);
  EXPECT_EQ(v[0].colour, 0x6ABC);
  EXPECT_EQ(v[0].u, 2048);
  EXPECT_EQ(v[2].u, 1024);
  EXPECT_EQ(v[1].v, 2048);
  EXPECT_EQ(v[0].v, 0);
  EXPECT_EQ(v[11].z, 2.0f);
}

}  // namespace
