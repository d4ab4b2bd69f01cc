// test-labels: crystals splash
#include "MOBYS/Splash/Splash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr float kSpeed = 0.08333334f, kTwenty = 0.3490659f;

class SplashTest : public weaponrig::Rig {
 protected:
  void Ready(uint32_t reserve) {
    if (reserve) AddWeaponType(Splash_Class, reserve, 0);
    Build();
    std::srand(5);
  }
  static SplashPvars* Pv(Moby* m) { return static_cast<SplashPvars*>(m->pvars); }
  static bool Destroyed(const Moby* m) { return (m->flags & MOBY_FLAG_DYING) != 0 || !(m->flags & MOBY_FLAG_ACTIVE); }
  const VEC3 at_{1.0f, 0.5f, 2.0f}, up_{0.0f, 1.0f, 0.0f};
};

// Vertical speed 0.0783 losing 0.01666667 a frame: above the surface for ten updates, gone in the
// eleventh; the ring widens by 0.0285 a frame from its start radius meanwhile.
TEST_F(SplashTest, AFreeSplashRisesAboutTenFramesWideningThenIsDestroyed) {
  Ready(2);
  Moby* s = Splash_Spawn(&at_, &up_, 0, 0.15f, kSpeed, kTwenty, kTwenty);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->state, SPLASH_RUNNING);
  EXPECT_EQ(Pv(s)->owned, 0);
  EXPECT_EQ(Pv(s)->pPos, nullptr);
  EXPECT_FLOAT_EQ(Pv(s)->startRadius, 0.15f);
  EXPECT_FLOAT_EQ(s->matrix.m[12], 1.0f);
  EXPECT_FLOAT_EQ(s->matrix.m[13], 0.5f);
  int updates = 0;
  while (!Destroyed(s) && updates < 30) {
    Splash_Update(s, 1.0f / 30.0f);
    ++updates;
    if (s->state == SPLASH_RUNNING) {
      EXPECT_NEAR(Pv(s)->pos.x, 0.15f + 0.0285f * float(updates), 1e-4f) << updates;
      EXPECT_GT(Pv(s)->pos.y, 0.0f);
    }
  }
  EXPECT_EQ(updates, 11);
  EXPECT_EQ(s->state, SPLASH_IDLE);
  EXPECT_TRUE(Destroyed(s));
}

TEST_F(SplashTest, SpeedZeroEndsInTheFirstUpdateFreeDestroyedOwnedIdleAndRestartable) {
  Ready(2);
  Moby* free = Splash_Spawn(&at_, &up_, 0, 0.15f, 0.0f, kTwenty, kTwenty);
  Moby* owned = Splash_Spawn(&at_, &up_, 0, 0.15f, 0.0f, kTwenty, kTwenty);
  ASSERT_NE(free, nullptr);
  ASSERT_NE(owned, nullptr);
  Pv(owned)->owned = 1;
  Splash_Update(free, 0.0f);
  Splash_Update(owned, 0.0f);
  EXPECT_TRUE(Destroyed(free));
  EXPECT_FALSE(Destroyed(owned));
  EXPECT_EQ(owned->state, SPLASH_IDLE);
  // Idle: an update does nothing until the owner starts it again.
  const SplashPvars before = *Pv(owned);
  Splash_Update(owned, 0.0f);
  EXPECT_EQ(Pv(owned)->pos.x, before.pos.x);
  Splash_Start(owned, &at_, &up_, 0, 0.3f, kSpeed, kTwenty, kTwenty);
  EXPECT_EQ(owned->state, SPLASH_RUNNING);
  EXPECT_EQ(Pv(owned)->owned, 1) << "a start keeps the owner's mark";
  Splash_Update(owned, 0.0f);
  EXPECT_EQ(owned->state, SPLASH_RUNNING);
  EXPECT_GT(Pv(owned)->pos.y, 0.0f);
}

// Whatever the normal, the frame is orthonormal with the normal as row 1, also for a surface that
// faces along world z (where the side axis is built from world up).
TEST_F(SplashTest, TheFrameIsOrthonormalAroundTheNormalForEveryFacing) {
  Ready(1);
  const float r = std::sqrt(0.5f);
  for (const VEC3 n : {VEC3{0, 1, 0}, VEC3{0, 0, 1}, VEC3{0, -1, 0}, VEC3{r, 0, r}, VEC3{0, 0.6f, 0.8f},
                       VEC3{1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << n.x << " " << n.y << " " << n.z);
    Moby* s = &MOBY_GetLevel()->types[0].instances[0];
    Splash_Start(s, &at_, &n, 0, 0.15f, kSpeed, kTwenty, kTwenty);
    const float* m = s->matrix.m;
    EXPECT_FLOAT_EQ(m[4], n.x);
    EXPECT_FLOAT_EQ(m[5], n.y);
    EXPECT_FLOAT_EQ(m[6], n.z);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        const float dot = m[4 * a] * m[4 * b] + m[4 * a + 1] * m[4 * b + 1] + m[4 * a + 2] * m[4 * b + 2];
        EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << a << " " << b;
      }
    EXPECT_EQ(m[3] + m[7] + m[11], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
  }
}

TEST_F(SplashTest, AFollowingSplashMovesWithItsPoint) {
  Ready(1);
  VEC3 point = at_;
  Moby* s = Splash_Spawn(&point, &up_, 1, 0.15f, kSpeed, kTwenty, kTwenty);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Pv(s)->pPos, &point);
  for (int f = 1; f <= 5; ++f) {
    point.x += 0.5f;
    point.z -= 0.25f;
    Splash_Update(s, 0.0f);
    EXPECT_FLOAT_EQ(s->matrix.m[12], point.x) << f;
    EXPECT_FLOAT_EQ(s->matrix.m[14], point.z) << f;
  }
}

TEST_F(SplashTest, NoSplashTypeOrNoFreeInstanceGivesNull) {
  Ready(0);
  EXPECT_EQ(Splash_Spawn(&at_, &up_, 0, 0.15f, kSpeed, kTwenty, kTwenty), nullptr) << "no type";
  TearDown();
  SetUp();
  Ready(1);
  EXPECT_NE(Splash_Spawn(&at_, &up_, 0, 0.15f, kSpeed, kTwenty, kTwenty), nullptr);
  EXPECT_EQ(Splash_Spawn(&at_, &up_, 0, 0.15f, kSpeed, kTwenty, kTwenty), nullptr) << "the one instance is busy";
}

// Level data whose Splash type has no pvars: no splash, and no instance left running without them.
TEST_F(SplashTest, ATypeWithoutPvarsGivesNullAndLeavesNoInstanceRunning) {
  Ready(1);
  Moby* m = &MOBY_GetLevel()->types[0].instances[0];
  m->pvars = nullptr;
  EXPECT_EQ(Splash_Spawn(&at_, &up_, 0, 0.15f, kSpeed, kTwenty, kTwenty), nullptr);
  EXPECT_TRUE(Destroyed(m));
}

}  // namespace
