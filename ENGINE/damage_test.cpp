// test-labels: damage
#include "ENGINE/damage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/gamestate_block.h"
#include "tests/call_recorder.h"
#include "ENGINE/coll_test_world.h"

namespace {

struct Hit {
  Moby* moby;
  int32_t kind, grade;
  VEC4 point, direction;
  Moby* source;
  float amount;
};
std::vector<Hit> g_hits;

int32_t Damage(Moby* m, int32_t kind, int32_t grade, const VEC4* point, const VEC4* direction, Moby* source,
               float amount) {
  g_hits.push_back({m, kind, grade, *point, *direction, source, amount});
  return 3;
}

int32_t Recorder(const char* name, int32_t, int32_t, int32_t) {
  return 0;
}

TEST(DamageTable, TellingRowsAndTheBase) {
  EXPECT_EQ(DAMAGE_Base, 0.033333335f);
  struct Row { int entry, mode; float amount; int kind, grade; };
  const float base = 0.033333335f;
  const Row rows[] = {
      {0, 0, 0, 0, 1},         {1, 0, 2.5f, 5, 2},       {5, 0, 70, 5, 2},          {8, 0, 192, 5, 2},
      {9, 1, base * 1.5f, 5, 0}, {12, 1, base * 12, 5, 0}, {16, 1, base * 192, 5, 0}, {17, 1, base * 16, 0, 0},
      {18, 1, base * 16, 0, 0}, {21, 0, 2, 2, 1},         {22, 0, 2, 2, 1},
      {19, 0, 0, 6, 0},         {20, 0, 0, 7, 0},         {141, 0, 9.6f, 1, 1},     {148, 0, 275, 1, 1},
      {149, 1, 0, 0, 0},        {156, 1, 0, 0, 0},        {157, 0, 1200, 0, 3},
  };
  DAMAGE_InitTable();  // already run at start: a second run changes nothing
  for (const Row& r : rows) {
    const DamageEntry* e = DAMAGE_GetEntry(r.entry);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mode, r.mode) << r.entry;
    EXPECT_EQ(e->amount, r.amount) << r.entry;
    EXPECT_EQ(e->kind, r.kind) << r.entry;
    EXPECT_EQ(e->grade, r.grade) << r.entry;
  }
  EXPECT_EQ(DAMAGE_GetEntry(259), nullptr);
  EXPECT_EQ(DAMAGE_GetEntry(-1), nullptr);
  for (int i = 0; i < DAMAGE_ENTRY_COUNT; ++i) {
    const DamageEntry* e = DAMAGE_GetEntry(i);
    EXPECT_TRUE(e->kind >= 0 && e->kind <= 11 && e->grade >= 0 && e->grade <= 3 && e->mode >= 0 && e->mode <= 2) << i;
  }
}

class AreaDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hits.clear();
    CALL_Recorder = Recorder;
  }
  void TearDown() override { CALL_Recorder = nullptr; }
  // n mobys with a sphere of radius 0.5, each at its place.
  std::vector<Moby*> Place(const std::vector<VEC3>& at) {
    MobyType* type = world_.Type(uint32_t(at.size()), 0);
    type->damage = Damage;
    std::vector<Moby*> out;
    for (size_t i = 0; i < at.size(); ++i) {
      Moby* m = &type->instances[i];
      MobyTestWorld::Place(m, 100 + uint32_t(i), at[i].x, at[i].y, at[i].z);
      const MobyCollPrim s = colltest::World::Sphere({0, 0, 0}, 0.5f);
      world_.Shape(m, {s}, {s});
      out.push_back(m);
    }
    world_.Build();
    return out;
  }
  uint32_t Apply(int entry, Moby* source = nullptr, Player* hero = nullptr, int weapon = 0) {
    const VEC3 centre{0, 0, 0};
    return DAMAGE_ApplyInSphere(&centre, entry, source, hero, weapon, 1, 1, 1, 3.0f);
  }
  colltest::World world_{32};
};

TEST_F(AreaDamageTest, EachVictimGetsTheEntryPushedAwayFromTheCentre) {
  std::vector<Moby*> m = Place({{0, 0, 0}, {2, 0, 0}});
  // The one at the centre is pushed along its own forward axis.
  m[0]->matrix.m[8] = 0.6f;
  m[0]->matrix.m[10] = 0.8f;
  EXPECT_EQ(Apply(3), 2u);
  ASSERT_EQ(g_hits.size(), 2u);
  for (const Hit& h : g_hits) {
    EXPECT_EQ(h.kind, 5);
    EXPECT_EQ(h.grade, 2);
    EXPECT_EQ(h.amount, 10.0f);
    EXPECT_EQ(h.point.w, 1.0f);
    EXPECT_EQ(h.direction.w, 0.0f);
    if (h.moby == m[0]) {
      EXPECT_EQ(h.direction.x, 0.6f);
      EXPECT_EQ(h.direction.z, 0.8f);
    } else {
      EXPECT_FLOAT_EQ(h.direction.x, 1.0f);
      EXPECT_EQ(h.point.x, 2.0f);
    }
  }
  // Mode 2 counts half over an area; mode 1 its full per-frame amount.
  g_hits.clear();
  Apply(201);  // the vacuum cannon comet's blast at level 3
  EXPECT_EQ(g_hits[0].amount, DAMAGE_GetEntry(201)->amount * 0.5f);
  g_hits.clear();
  Apply(12);
  EXPECT_EQ(g_hits[0].amount, DAMAGE_Base * 12.0f);
}

TEST_F(AreaDamageTest, SkippedMobysStillCount) {
  std::vector<Moby*> m = Place({{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}});
  m[1]->type->damage = nullptr;     // no Damage hook
  m[2]->type->name = 0xC7358C6Bu;   // the class the hero side filters out
  EXPECT_EQ(Apply(1, m[0]), 3u);    // m[0] is the source
  EXPECT_TRUE(g_hits.empty());
}

TEST_F(AreaDamageTest, AtMostSixteenVictims) {
  std::vector<VEC3> at;
  for (int i = 0; i < 17; ++i) at.push_back({0.1f * float(i), 0, 0});
  Place(at);
  EXPECT_EQ(Apply(2), 16u);
  EXPECT_EQ(g_hits.size(), 16u);
}

TEST_F(AreaDamageTest, ExperienceOnlyWithAHeroAndAWeapon) {
  // The weapon's experience goes through the real weapon records (the game state attached); a
  // victim that is no enemy gives none, so the tally of kills stays as it was.
  Place({{0, 0, 0}});
  auto state = std::make_unique<GameStateBlock>();
  std::memset(state.get(), 0, sizeof(GameStateBlock));
  GS_Attach(state.get(), 0);
  heroObject.playerSlot = -1;  // the one player's weapon records
  const uint32_t before = WEAPON_GetInfo(7, -1)->experience;
  Apply(4, nullptr, nullptr, 7);
  Apply(4, nullptr, &heroObject, 0);
  Apply(4, nullptr, &heroObject, 7);
  EXPECT_EQ(WEAPON_GetInfo(7, -1)->experience, before);
  EXPECT_EQ(g_hits.size(), 3u);
  GS_Attach(nullptr, 0);
}

}  // namespace
