// test-labels: weapons electric
#include "MOBYS/ShockRocket/ShockRocket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "ENGINE/damage.h"
#include "HUD/hudsound.h"
#include "MOBYS/ElectroBall/ElectroBall.h"
#include "MOBYS/ShockRocketShot/ShockRocketShot.h"
#include "MOBYS/electricXplo/electricXplo.h"
#include "MOBYS/electric_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000;
// The observer lambda captures nothing, so its count has to live in a variable with static
// storage.
int g_chargeCues = 0;

// A test calls Ready, adds its targets and then calls Build or Take; the pad is set and rockets
// are launched after that. Tests with a case table call TearDown and SetUp by hand for each row.
// The pairs still balance, because gtest runs SetUp before the first row and TearDown after the
// last.
class Rocket : public electricrig::Rig {
 protected:
  void SetUp() override {
    electricrig::Rig::SetUp();
    // Every row of a case table passes through here, so its cues count from zero.
    g_chargeCues = 0;
    HUD_CueObserver = [](int32_t cue) { g_chargeCues += cue == HUD_CUE_SCREEN_OPEN; };
  }
  void TearDown() override {
    HUD_CueObserver = nullptr;
    electricrig::Rig::TearDown();
  }
  // The 50 rounds are the base for the ammunition checks: one volley must leave 49. A mod that
  // does not install is reported by its number, and the test goes on.
  void Ready(int32_t level, std::vector<int32_t> mods = {}) {
    WEAPON_SetLevel(SHOCK_ROCKET_WEAPON, uint32_t(level), -1);
    W().ammo = 50;
    for (int32_t m : mods) EXPECT_EQ(WEAPON_InstallMod(SHOCK_ROCKET_WEAPON, m, -1), 1) << m;
    launcher_ = AddWeaponType(ShockRocket_Class, 1, SHOCK_ROCKET_SIG);
    shots_ = AddWeaponType(ShockRocketShot_Class, 8, SHOCK_ROCKET_SHOT_SIG);
    balls_ = AddWeaponType(ElectroBall_Class, 16, ELECTRO_BALL_SIG);
    bursts_ = AddWeaponType(electricXplo_Class, 4, 0);
  }
  Moby* Take() {
    Build();
    Moby* m = Hold(SHOCK_ROCKET_WEAPON);
    EXPECT_NE(m, nullptr);
    return m;
  }
  // A rocket from the origin at eye height along dir (unit), owned by the hero.
  Moby* Launch(VEC3 dir, int32_t level, Moby* target = nullptr, int32_t ballMod = 0, VEC3 from = {0, kEye, 0}) {
    Moby* s = ShockRocketShot_Spawn(&hero(), &from, &dir, level, target, ballMod);
    EXPECT_NE(s, nullptr);
    return s;
  }
  static WeaponInfo& W() { return *WEAPON_GetInfo(SHOCK_ROCKET_WEAPON, -1); }
  static ShockRocketShotPrivate* S(Moby* m) { return static_cast<ShockRocketShotPrivate*>(m->privateData); }
  // Collects the shots in instance order. The volley tests take that as launch order, comparing
  // entry j with direction j.
  std::vector<Moby*> LiveShots() const {
    std::vector<Moby*> out;
    for (uint32_t i = 0; i < shots_->instanceCount; ++i)
      if (shots_->instances[i].flags & MOBY_FLAG_ACTIVE) out.push_back(&shots_->instances[i]);
    return out;
  }
  MobyType *launcher_ = nullptr, *shots_ = nullptr, *balls_ = nullptr, *bursts_ = nullptr;
};

TEST_F(Rocket, SignaturesAndRecords) {
  EXPECT_EQ(SHOCK_ROCKET_SIG, SIG_CalcCaseInsensitiveSignature("ShockRocket"));
  EXPECT_EQ(SHOCK_ROCKET_SHOT_SIG, SIG_CalcCaseInsensitiveSignature("ShockRocketShot"));
  EXPECT_EQ(ELECTRO_BALL_SIG, SIG_CalcCaseInsensitiveSignature("ElectroBall"));
  EXPECT_EQ(ELECTRIC_XPLO_SIG, SIG_CalcCaseInsensitiveSignature("electricXplo"));
  EXPECT_EQ(SIG_CalcCaseInsensitiveSignature("ElectroshockWave"), 0xEA0FA0A2u);
  EXPECT_EQ(SIG_CalcCaseInsensitiveSignature("TripleWaveBeacon"), 0xD0F68F21u);
  EXPECT_EQ(ShockRocket_Class.privateSize, 196u);
  EXPECT_EQ(ShockRocketShot_Class.privateSize, 64u);
  EXPECT_EQ(ElectroBall_Class.privateSize, 40u);
  EXPECT_EQ(electricXplo_Class.pvarsSize, 320u);
  struct Row { int entry; float amount; int kind, grade; };
  // The entries are a base plus the weapon level: 85 + 0 and 85 + 7 for arc strikes, 93 + 0, + 1
  // and + 7 for direct hits, 101 + 0 and + 7 for the balls left on enemies.
  const Row rows[] = {{85, 24, 0, 1}, {92, 250, 0, 1}, {93, 48, 1, 2}, {94, 32, 1, 2}, {100, 250, 1, 2},
                      {101, 3.6f, 0, 0}, {108, 33, 0, 0}, {245, 96, 0, 2}, {254, 64, 0, 2}};
  for (const Row& r : rows) {
    const DamageEntry* e = DAMAGE_GetEntry(r.entry);
    EXPECT_EQ(e->mode, 0) << r.entry;
    EXPECT_EQ(e->amount, r.amount) << r.entry;
    EXPECT_EQ(e->kind, r.kind) << r.entry;
    EXPECT_EQ(e->grade, r.grade) << r.entry;
  }
  EXPECT_EQ(DAMAGE_GetEntry(255)->mode, 1);
  EXPECT_NEAR(DAMAGE_GetEntry(255)->amount, 1.333334f, 1e-5f);
  EXPECT_NEAR(DAMAGE_GetEntry(256)->amount, 0.4f, 1e-6f);
}

// Mod 20: the fire button held for h frames, then released.
TEST_F(Rocket, ChargedVolleysOfOneToFourRockets) {
  struct Case {
    uint32_t held;
    size_t rockets;
    int cues;
  };
  // The rows sit on both sides of each threshold: 29 frames still give one rocket and 30 give two,
  // 60 and 61 part two from three, 90 and 91 three from four. At 200 frames a fourth cue has
  // sounded, yet the volley stays at four rockets.
  const Case cases[] = {{1, 1, 0}, {29, 1, 0}, {30, 2, 1}, {60, 2, 1}, {61, 3, 2}, {90, 3, 2}, {91, 4, 3}, {115, 4, 3}, {200, 4, 4}};
  const VEC3* V = ShockRocket_VolleyDirections;
  // A pair leaves along V2 and V3 and skips V1, the direction a single rocket takes; three and
  // four rockets start from V1 again.
  const std::vector<std::vector<VEC3>> directions = {{V[0]}, {V[1], V[2]}, {V[0], V[1], V[2]}, {V[0], V[1], V[2], V[3]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    // Starts the row in a fresh rig, so shots, ammunition and cues of the row before cannot count
    // here.
    TearDown();
    SetUp();
    Ready(1, {20});
    Take();
    hero().padHeld = kFire;
    Step(c.held);
    EXPECT_TRUE(LiveShots().empty()) << "nothing leaves while the button is held";
    EXPECT_EQ(g_chargeCues, c.cues);
    // The release is what fires: the shots are looked for after exactly one more frame.
    hero().padHeld = 0;
    Step(1);
    const std::vector<Moby*> shots = LiveShots();
    // An ASSERT, because the loop below indexes the expected directions by shot; a surplus shot
    // would read past their end.
    ASSERT_EQ(shots.size(), c.rockets);
    EXPECT_EQ(W().ammo, 49) << "one ammunition a volley";
    for (size_t j = 0; j < shots.size(); ++j) {
      EXPECT_NEAR(S(shots[j])->direction.x, directions[c.rockets - 1][j].x, 1e-5f) << j;
      EXPECT_NEAR(S(shots[j])->direction.y, directions[c.rockets - 1][j].y, 1e-5f) << j;
    }
  }
}

TEST_F(Rocket, TwoRocketsShareTheOnlyTargetFound) {
  Ready(1, {20});
  Moby* t = AddTarget({0.0f, kEye, 10.0f});
  Take();
  hero().padHeld = kFire;
  // 40 frames lie between the thresholds of 30 and 61, which makes a volley of two.
  Step(40);
  hero().padHeld = 0;
  Step(1);
  const std::vector<Moby*> shots = LiveShots();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(S(shots[0])->target, t);
  EXPECT_EQ(S(shots[1])->target, t);
  EXPECT_NEAR(S(shots[0])->direction.z, 1.0f, 1e-4f) << "the first along the look direction";
  EXPECT_NEAR(S(shots[1])->direction.x, ShockRocket_VolleyDirections[2].x, 0.02f) << "the second along V3";
  EXPECT_TRUE(hero().flags & PF_LOOK_AT) << "the hero faces the target";
}

TEST_F(Rocket, WithoutModTwentyHeldFireSendsOneRocketEverySixtyFrames) {
  Ready(0);
  Take();
  std::vector<uint32_t> volleys;
  for (uint32_t f = 1; f <= 130; ++f) {
    hero().padHeld = kFire;
    // A volley is recognised by the ammunition it costs, so rockets still in flight from an
    // earlier one do not matter.
    const int32_t before = W().ammo;
    Step(1);
    if (W().ammo != before) volleys.push_back(f);
  }
  EXPECT_EQ(volleys, (std::vector<uint32_t>{1, 61, 121}));
}

TEST_F(Rocket, FliesAtPointEightForSixtyFramesAndBurstsWhereItEnds) {
  Ready(0);
  Build();
  Moby* s = Launch({1, 0, 0}, 0);
  EXPECT_EQ(S(s)->ball != nullptr, true);
  EXPECT_EQ(static_cast<ElectroBallPrivate*>(S(s)->ball->privateData)->arcRadius, 0.5f) << "level 0's short arcs";
  Step(1);
  EXPECT_NEAR(s->matrix.m[12], 0.8f, 1e-6f);
  // After 59 frames the life counter has gone from 60 to 1. The next update brings it to 0 and
  // ends the rocket before it moves, so it covers 59 * 0.8 = 47.2 units.
  Step(58);
  EXPECT_TRUE(s->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(Active(bursts_), 0);
  Step(1);
  EXPECT_FALSE(s->flags & MOBY_FLAG_ACTIVE) << "60 frames";
  EXPECT_EQ(Active(bursts_), 1);
  EXPECT_EQ(Active(balls_), 0) << "its ball went with it";
}

TEST_F(Rocket, TurnsTowardsItsTargetAndGivesUpOneMoreThanAQuarterTurnOff) {
  struct Case {
    int32_t level;
    VEC3 target;
    float turn;  // yaw change of the first frame; -1: given up
  };
  const float pi = 3.1415927f;
  // From a yaw of 0, a target at (10, 10) is pi / 4 off, more than one frame's turn, so the change
  // is cut to pi / 40 or, from level 2, pi / 20. The last target, at (10, -1), is about 96 degrees
  // off and is dropped.
  const Case cases[] = {{0, {10, kEye, 10}, pi / 40}, {1, {10, kEye, 10}, pi / 40}, {2, {10, kEye, 10}, pi / 20},
                        {7, {-10, kEye, 10}, -pi / 20}, {2, {10, kEye, -1}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    Ready(c.level);
    Moby* t = AddTarget(c.target);
    Build();
    Moby* s = Launch({0, 0, 1}, c.level, t);
    Step(1);
    // A negative turn alone does not mean given up, since the level 7 row expects a turn of -pi /
    // 20; the level singles out the last row.
    if (c.turn < 0.0f && c.level == 2) {
      EXPECT_EQ(S(s)->target, nullptr);
      EXPECT_EQ(S(s)->yaw, 0.0f);
    } else {
      EXPECT_EQ(S(s)->target, t);
      EXPECT_NEAR(S(s)->yaw, c.turn, 1e-6f);
      EXPECT_NEAR(S(s)->direction.x, std::sin(c.turn), 1e-5f);
    }
  }
}

TEST_F(Rocket, ADirectHitDealsItsRowOnlyWhenTheArcStrikeDidNotKill) {
  struct Case {
    const char* what;
    bool kill, untouchable;
    std::vector<float> amounts;
  };
  const Case cases[] = {
      {"arc strike, then the direct hit", false, false, {24.0f, 48.0f}},
      {"the arc strike kills", true, false, {24.0f}},
      {"no arc strikes the untouchable type", false, true, {48.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Ready(0);
    Moby* t = AddTarget({0, kEye, 3});
    if (c.untouchable) t->type->name = ELECTRO_BALL_UNTOUCHABLE_SIG;
    Build();
    // The answer to the damage call that makes the strike report a kill, so the direct hit's row
    // 93 must not follow.
    if (c.kill) answers_ = {3};
    Moby* s = Launch({0, 0, 1}, 0);
    Step(4);
    std::vector<float> amounts;
    for (const weaponrig::Hit& h : hits_)
      if (h.victim == t) amounts.push_back(h.amount);
    EXPECT_EQ(amounts, c.amounts);
    EXPECT_EQ(s->state, SHOCK_SHOT_STRUCK);
    EXPECT_TRUE(s->flags & MOBY_FLAG_HIDDEN);
    EXPECT_EQ(Active(bursts_), 1);
    // The counter is set to 15 in the frame of the strike and falls from the next one on, so a
    // full 15 here shows that the rocket struck on the fourth frame.
    EXPECT_EQ(s->unk70, 15.0f);
    Step(14);
    EXPECT_TRUE(s->flags & MOBY_FLAG_ACTIVE);
    Step(1);
    EXPECT_FALSE(s->flags & MOBY_FLAG_ACTIVE) << "15 frames after the strike";
  }
}

TEST_F(Rocket, ProximityArcsStrikeAtMostThreeAndLeaveBallsWithModNineteen) {
  Ready(1);
  std::vector<Moby*> near;
  // The enemies stand 2 units beside the start, about 0.6 apart, so that more of them are near
  // than a rocket has arcs.
  for (int i = 0; i < 4; ++i) near.push_back(AddTarget({2.0f, kEye, 1.0f + 0.6f * float(i)}));
  Build();
  Launch({-1, 0, 0}, 1, nullptr, 1, {0, kEye, -30});  // a second rocket away from them
  // Flies straight up, so it meets none of the enemies head on and the hits come from its arcs.
  Moby* s = Launch({0, 1, 0}, 1, nullptr, 1);
  Step(2);
  std::set<Moby*> struck;
  for (const weaponrig::Hit& h : hits_) {
    struck.insert(h.victim);
    EXPECT_EQ(h.amount, 32.0f) << "row 85 + 1";
    EXPECT_EQ(h.source, s);
  }
  EXPECT_EQ(struck.size(), 3u) << "three arcs a rocket";
  // Each struck enemy carries a ball of row 102, life 90, radii 2 and 3.
  int balls = 0;
  for (uint32_t i = 0; i < balls_->instanceCount; ++i) {
    Moby* b = &balls_->instances[i];
    auto* p = static_cast<ElectroBallPrivate*>(b->privateData);
    // Leaves out balls that are not on a struck enemy, such as the one each rocket carries.
    if (!(b->flags & MOBY_FLAG_ACTIVE) || !struck.count(p->attached)) continue;
    ++balls;
    EXPECT_EQ(p->damageEntry, 102);
    EXPECT_EQ(p->arcRadius, 2.0f);
    EXPECT_EQ(p->strikeRadius, 3.0f);
    EXPECT_GT(b->unk70, 85.0f);
    EXPECT_EQ(p->owner, &hero());
  }
  EXPECT_EQ(balls, 3);
}

TEST_F(Rocket, LevelZeroHasNoProximityArcs) {
  Ready(0);
  // The rocket passes 1.5 units away, well inside the radius of 3 that level 1 would have.
  Moby* beside = AddTarget({1.5f, kEye, 2.0f});
  Build();
  Launch({0, 0, 1}, 0);
  Step(10);
  EXPECT_EQ(HitsOn(beside), 0);
  EXPECT_EQ(ShockRocketShot_ProximityRadius(0), 0.0f);
  EXPECT_EQ(ShockRocketShot_ProximityRadius(1), 3.0f);
}

TEST_F(Rocket, FromLevelThreeAStrikeChainsToOneMoreEnemy) {
  // Level 2 is the control: it has the same proximity radius but no chain.
  for (int32_t level : {2, 3}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    Ready(level);
    Moby* a = AddTarget({0.0f, kEye, 6.0f});
    // 2.8 units from the first enemy is within the chain radius of 3, while the rocket itself, on
    // its way along z, comes near this enemy later than the first.
    Moby* b = AddTarget({2.8f, kEye, 6.0f});
    Build();
    Launch({0, 0, 1}, level);
    uint32_t firstA = 0, firstB = 0;
    for (int f = 0; f < 12; ++f) {
      Step(1);
      if (!firstA && HitsOn(a)) firstA = frame_;
      if (!firstB && HitsOn(b)) firstB = frame_;
    }
    // Without this, two enemies that were both missed would pass the level 3 comparison as 0 == 0.
    ASSERT_NE(firstA, 0u);
    if (level == 3)
      EXPECT_EQ(firstB, firstA) << "the arc passed on";
    else
      EXPECT_NE(firstB, firstA);
  }
}

}  // namespace
