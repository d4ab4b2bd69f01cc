// test-labels: weapons herocombat faults
#include "CORE/Player/autoaim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "CORE/Breakable.h"
#include "CORE/DynaGrid.h"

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

// A breakable meets the search as a moby whose record is 72 bytes long: what lies after it (here
// the next record, with the bits of a skipped moby where a Moby keeps its flags) has no say.
TEST_F(AutoAim, ABreakableIsJudgedByItsRecordAlone) {
  // A kind-5 target ahead whose grid entry is then handed to the break record, as the level load
  // hands a breakable tie's entry over.
  Moby* placeholder = AddTarget(Off(0.0f, 6.0f), 5);
  Build();
  alignas(16) BreakRecord records[2] = {};
  BreakRecord& r = records[0];
  std::memcpy(&r.matrix, &placeholder->matrix, sizeof r.matrix);
  r.type = placeholder->type;
  const uint32_t skipped = 0x400 | 0x8;
  static_assert(offsetof(Moby, flags) - sizeof(BreakRecord) == 7 * sizeof(float));
  std::memcpy(&records[1].matrix.m[7], &skipped, sizeof skipped);
  BREAKABLE_State.records = records;
  BREAKABLE_State.recordCount = 2;
  int handedOver = 0;
  for (Grid& g : DynaGrid.grids)
    for (uint32_t i = 0; g.entries && i < g.cells[g.nx * g.nz].firstSlot; ++i)
      if (g.entries[i].handle && g.entries[i].handle->owner == placeholder) {
        g.entries[i].handle->owner = &r;
        ++handedOver;
      }
  ASSERT_EQ(handedOver, 1);
  Moby* list[4] = {};
  const int32_t n = Find(list, 4);
  BREAKABLE_State.records = nullptr;
  BREAKABLE_State.recordCount = 0;
  ASSERT_EQ(n, 1);
  EXPECT_EQ(list[0], reinterpret_cast<Moby*>(&r));
}

}  // namespace
