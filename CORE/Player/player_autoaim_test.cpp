// test-labels: weapons herocombat
#include "CORE/Player/autoaim.h"

#include <gtest/gtest.h>

#include <cmath>

#include "MOBYS/weapon_test_rig.h"

namespace {

// A flat search from the hero's eyes along +z: no sight test, no crowd rule.
constexpr AutoAimParams kFlat{0.5f, 0.5f, 0.5f, 0.5f, 0.0f, {0, 0}, 0, 0, 0, 0, 0};

class AutoAim : public weaponrig::Rig {
 protected:
  int32_t Find(Moby** list, int32_t count, const AutoAimParams& params = kFlat) {
    const VEC4 origin{0, kEye, 0, 1};
    VEC4 dir{9, 9, 9, 0};
    const int32_t n =
        PLAYER_FindAutoAimTargets(&hero(), count, list, &dir, &hero().lookMatrix, &origin, false, &params, 20.0f);
    dir_ = dir;
    return n;
  }
  static VEC3 Off(float degrees, float distance) {
    const float a = degrees * 3.1415927f / 180.0f;
    return {distance * std::sin(a), kEye, distance * std::cos(a)};
  }
  VEC4 dir_{};
};

TEST_F(AutoAim, ScoresSortByAngleAndDistance) {
  // Straight ahead at 4 scores 7.0; 10 degrees off at 2 scores 13.5 and comes after it.
  Moby* off = AddTarget(Off(10.0f, 2.0f));
  Moby* ahead = AddTarget(Off(0.0f, 4.0f));
  Build();
  Moby* list[4] = {};
  ASSERT_EQ(Find(list, 4), 2);
  EXPECT_EQ(list[0], ahead);
  EXPECT_EQ(list[1], off);
  EXPECT_NEAR(dir_.z, 1.0f, 1e-5f);
  EXPECT_EQ(dir_.w, 0.0f);
}

TEST_F(AutoAim, EnemiesPushOutOtherKinds) {
  Moby* kind2 = AddTarget(Off(0.0f, 3.0f), 2);
  Moby* enemy = AddTarget(Off(5.0f, 9.0f), 1);
  AddTarget(Off(0.0f, 5.0f), 5);
  AddTarget(Off(0.0f, 6.0f), 4);  // kind 4 is never a target
  Build();
  Moby* list[4] = {};
  ASSERT_EQ(Find(list, 4), 1);
  EXPECT_EQ(list[0], enemy);
  EXPECT_NE(list[0], kind2);
}

TEST_F(AutoAim, NothingTooCloseBehindOrWithWeaponsOff) {
  AddTarget({0.05f, kEye, 0.05f});  // closer than 0.1
  AddTarget(Off(180.0f, 5.0f));     // behind
  Moby* ahead = AddTarget(Off(0.0f, 5.0f));
  Build();
  Moby* list[4] = {};
  ASSERT_EQ(Find(list, 4), 1);
  EXPECT_EQ(list[0], ahead);
  hero().flags &= ~0x20u;
  dir_ = {};
  EXPECT_EQ(Find(list, 4), 0);
  EXPECT_EQ(list[0], nullptr);
  AutoAimParams anyway = kFlat;
  anyway.whenWeaponsOff = 1;
  EXPECT_EQ(Find(list, 4, anyway), 1);
}

TEST_F(AutoAim, NearlyEqualScoresPutTheLowerTargetFirst) {
  Moby* high = AddTarget(Off(0.0f, 4.0f));
  Moby* low = AddTarget({0.0f, kEye - 0.5f, 4.0f + 0.005f / 1.75f});  // scores 0.005 more
  Build();
  Moby* list[4] = {};
  ASSERT_EQ(Find(list, 4), 2);
  EXPECT_EQ(list[0], low);
  EXPECT_EQ(list[1], high);
}

TEST_F(AutoAim, AtMostSixteenAndTheHerosGridMarkIsGoneAfterwards) {
  for (int i = 0; i < 20; ++i) AddTarget(Off(float(i % 5) * 2.0f - 4.0f, 3.0f + float(i / 5)));
  Build();
  const uint16_t mark = hero().gridEntry.handle.index;
  Moby* list[20] = {};
  EXPECT_EQ(Find(list, 20), 16);
  for (int i = 16; i < 20; ++i) EXPECT_EQ(list[i], nullptr);
  EXPECT_EQ(hero().gridEntry.handle.index, mark);
  EXPECT_EQ(Find(list, 3), 3);
}

}  // namespace
