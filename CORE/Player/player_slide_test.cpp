// test-labels: heromodes faults
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/SlideController/SlideController.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/BOG/bog.h"

namespace {

using herotest::HeroWorld;

// A straight path along +z down a gentle slope, with one camera value a point when asked.
class Slide : public HeroWorld {
 protected:
  void Path(float length, int points, const std::vector<float>& values = {}) {
    pts_.clear();
    extra_.clear();
    for (int i = 0; i < points; ++i) {
      const float z = length * float(i) / float(points - 1);
      pts_.push_back(VEC4{0.0f, -0.1f * z, z, 1.0f});
    }
    for (int i = 0; i + 1 < points; ++i)
      extra_.push_back(std::sqrt(V3LenSq(V3Sub(VEC3{pts_[i + 1].x, pts_[i + 1].y, pts_[i + 1].z},
                                                VEC3{pts_[i].x, pts_[i].y, pts_[i].z}))));
    extra_.push_back(0.0f);
    float total = 0.0f;
    for (float l : extra_) total += l;
    extra_.push_back(total);
    for (float v : values) extra_.push_back(v);
    curve_ = BogCurve{};
    curve_.points = pts_.data();
    curve_.extra = extra_.data();
    curve_.pointCount = uint16_t(points);
    curve_.valuesPerPoint = values.empty() ? 0 : 1;
    pv_ = SlideControllerPvars{};
    pv_.path = &curve_;
    pv_.camDist = 4.0f, pv_.camHeight = 1.5f, pv_.camOfsY = 0.5f, pv_.slideSp = 0.2f;
    controller_ = Moby{};
    controller_.pvars = &pv_;
  }
  // floorY: the floor's height; wallZ: a wall 0.2 thick across the run-out from z = wallZ on,
  // none when 0.
  Player& Sliding(float floorY = -20.0f, float wallZ = 0.0f) {
    colw::Mesh m;
    AddFlat(&m, floorY, -50, -50, 50, 50, herotest::kPlain);
    if (wallZ != 0.0f) m.AddBox({-10.0f, -10.0f, wallZ}, {10.0f, 10.0f, wallZ + 0.2f}, herotest::Id(herotest::kPlain));
    UseWorld(m);
    Player& p = Hero({0, 0, 0});
    p.flags |= PF_SLIDE;
    p.slideMoby = &controller_;
    EXPECT_EQ(SLIDE_CheckStart(&p), &controller_);
    PLAYER_ChangeStates(&p);
    EXPECT_EQ(p.state, 26);
    return p;
  }
  std::vector<VEC4> pts_;
  std::vector<float> extra_;
  BogCurve curve_{};
  SlideControllerPvars pv_{};
  Moby controller_{};
};

TEST_F(Slide, StartsOnlyWithThePermissionBit) {
  Path(20.0f, 5);
  Player& p = Hero({0, 0, 0});
  p.slideMoby = &controller_;
  p.flags &= ~uint32_t(PF_SLIDE);
  EXPECT_EQ(SLIDE_CheckStart(&p), nullptr);
  EXPECT_EQ(p.slideMoby, nullptr) << "left behind when the permission is gone";
}

TEST_F(Slide, AShortPathRunsOutInTheFirstStep) {
  Path(5.0f, 3);
  Player& p = Sliding();
  SLIDE_UpdateState(&p);
  EXPECT_EQ(p.subState, 2);
  Path(20.0f, 5);
  Player& q = Sliding();
  SLIDE_UpdateState(&q);
  EXPECT_EQ(q.subState, 1);
  EXPECT_GT(q.matrix.row[3].z, 0.0f) << "down the path";
}

TEST_F(Slide, PointValuesSetTheCameraHeightFromTheirPointOn) {
  Path(40.0f, 5, {0.0f, 2.5f, 0.0f, 0.0f, 0.0f});
  Player& p = Sliding();
  std::vector<float> heights;
  for (int i = 0; i < 120 && p.subState == 1; ++i) {
    SLIDE_UpdateState(&p);
    heights.push_back(SLIDE_GetState().camHeight);
  }
  ASSERT_GT(heights.size(), 60u);
  EXPECT_FLOAT_EQ(heights.front(), 1.5f) << "a value of 0 keeps the controller's height";
  EXPECT_FLOAT_EQ(heights[55], 2.5f) << "from the second point on (10 units, 50 steps)";
  EXPECT_FLOAT_EQ(heights.back(), 2.5f) << "the later zeros keep it";
}

TEST_F(Slide, StandsOnlyOnceTheRunOutHasSettled) {
  Path(20.0f, 5);
  Player& p = Sliding();
  int steps = 0;
  while (p.requestedState != 0 && steps < 2000) {
    SLIDE_UpdateState(&p);
    ++steps;
    if (p.subState == 2 && p.requestedState != 0) {
      const VEC3& v = SLIDE_GetState().posVel;
      EXPECT_FALSE(std::fabs(v.x) < 0.01f && std::fabs(v.y) < 0.01f && std::fabs(v.z) < 0.01f);
    }
  }
  ASSERT_EQ(p.requestedState, 0);
  const VEC3& v = SLIDE_GetState().posVel;
  EXPECT_LT(std::fabs(v.x), 0.01f);
  EXPECT_LT(std::fabs(v.y), 0.01f);
  EXPECT_LT(std::fabs(v.z), 0.01f);
  EXPECT_FLOAT_EQ(p.groundHeight.value, p.matrix.row[3].y);
}

// The ground's surface type names the slide's kept sound: it starts with the slide and stops when
// the state is left; a surface without a sound leaves a slide of kind 0 silent.
TEST_F(Slide, TheSurfaceUnderTheHeroGivesTheSlideItsSound) {
  Path(20.0f, 5);
  GDE_Sound sound{};
  for (GDE_Sound* surfaceSound : {&sound, static_cast<GDE_Sound*>(nullptr)}) {
    int32_t count = 0;
    SurfaceTypeDef* defs = COL_GetSurfaceTypes(&count);
    ASSERT_GT(count, 0);
    for (int32_t i = 0; i < count; ++i) defs[i].sound = uint32_t(reinterpret_cast<uintptr_t>(surfaceSound));
    Player& p = Sliding(-0.5f);
    const SND_Positional* kept = SLIDE_GetState().sound;
    if (!surfaceSound) {
      EXPECT_EQ(kept, nullptr);
      continue;
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->sound, &sound);
    SLIDE_ExitState(&p);
    EXPECT_EQ(SLIDE_GetState().sound, nullptr);
  }
}

// The run-out meets the world: a wall between the end of the path and the run-out's target, or
// just at the target, stops the hero in front of it, never through it or inside it, and he still
// comes to stand.
TEST_F(Slide, TheRunOutStopsAtAWallInFrontOfIt) {
  for (float wallZ : {16.5f, 18.8f}) {
    SCOPED_TRACE(wallZ);
    Path(20.0f, 5);
    Player& p = Sliding(-20.0f, wallZ);
    int steps = 0;
    float furthest = -100.0f;
    while (p.requestedState != 0 && steps < 2000) {
      SLIDE_UpdateState(&p);
      if (p.subState == 2) furthest = std::fmax(furthest, p.matrix.row[3].z);
      ++steps;
    }
    ASSERT_EQ(p.requestedState, 0) << "he stands again";
    EXPECT_LE(furthest, wallZ - 0.4f + 1e-3f) << "his body stays in front of the wall";
    EXPECT_GT(furthest, wallZ - 1.0f) << "and goes on up to it";
  }
}

}  // namespace
