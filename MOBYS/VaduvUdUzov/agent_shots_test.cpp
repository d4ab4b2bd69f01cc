// test-labels: weapons agents
#include "MOBYS/VaduvUdUzov/agent_shots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MOBYS/VaduvUdUzov/agents_test_rig.h"
#include "SHARED/error_capture.h"

namespace {

class AgentShotsTest : public agentsrig::Rig {
 protected:
  static AgentsGrenadePrivate* G(Moby* m) { return static_cast<AgentsGrenadePrivate*>(m->privateData); }
  static float Length(const VEC3& v) { return std::sqrt(V3LenSq(v)); }
  // Updates a shot until it ends; gives the updates run (limit + 1 when it outlived them).
  static int RunOut(Moby* m, int limit) {
    for (int i = 1; i <= limit; ++i) {
      m->type->update(m, kDt);
      if (!(m->flags & MOBY_FLAG_ACTIVE)) return i;
    }
    return limit + 1;
  }
};

TEST_F(AgentShotsTest, ClassRecords) {
  EXPECT_EQ(AgentsGrenade_Class.privateSize, 24u);
  EXPECT_EQ(AgentsLaser_Class.privateSize, 36u);
  EXPECT_EQ(AgentsRocket_Class.privateSize, 20u);
  EXPECT_EQ(AGENTS_GRENADE_SIG, SIG_CalcCaseInsensitiveSignature("AgentsGrenade"));
  EXPECT_EQ(AGENTS_LASER_SIG, SIG_CalcCaseInsensitiveSignature("AgentsLaser"));
  EXPECT_EQ(AGENTS_ROCKET_SIG, SIG_CalcCaseInsensitiveSignature("AgentsRocket"));
  EXPECT_EQ(AGENT_HERO_SIG, SIG_CalcCaseInsensitiveSignature("Gadwick"));
  for (Signature s : {AGENTS_GRENADE_SIG, AGENTS_LASER_SIG, AGENTS_ROCKET_SIG}) EXPECT_NE(MOBY_FindClass(s), nullptr);
}

// A grenade keeps half its speed at each bounce off the world and explodes on the third.
TEST_F(AgentShotsTest, GrenadeBouncesAtHalfSpeedAndExplodesOnTheThird) {
  Ready(0);
  const VEC3 dir = V3Normalized(V3(0, -1, 1)), at{0, 0.5f, 3};
  Moby* g = AgentsGrenade_Launch(&dir, &at, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(Length(G(g)->velocity), 0.1666667f);
  EXPECT_FLOAT_EQ(g->unk70, 300.0f);
  int frames = 0;
  while (G(g)->bounces == 0 && frames++ < 100) {
    const float before = Length(G(g)->velocity);
    AgentsGrenade_Update(g, kDt);
    if (G(g)->bounces == 1) {
      EXPECT_NEAR(Length(G(g)->velocity), 0.5f * before, 1e-5f);
    }
  }
  ASSERT_EQ(G(g)->bounces, 1);
  EXPECT_FLOAT_EQ(G(g)->spin, 0.15f);
  EXPECT_LT(RunOut(g, 400), 400) << "the third bounce explodes it";
  EXPECT_EQ(G(g)->bounces, 3);
}

// A grenade flies through drones, the hero and other grenades, and explodes on any other moby,
// dealing entry 23 (24 above level 3) within 1.0.
TEST_F(AgentShotsTest, GrenadeExplodesOnAnEnemyNotOnTheHero) {
  for (int32_t level : {0, 4}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    defaultGridFlags_ = 0x101;
    Moby* t = AddTarget({0, 1, 2.5f});
    Ready(level);
    HeroIsGadwick();
    const VEC3 dir{0, 0, 1}, through{0, 1, -1};
    Moby* g = AgentsGrenade_Launch(&dir, &through, nullptr);
    G(g)->velocity = V3(0, 0, 0.25f);
    const int frames = RunOut(g, 60);
    EXPECT_LT(frames, 60);
    EXPECT_GT(frames, 7) << "it passed the hero's moby";
    ASSERT_EQ(hits_.size(), 1u);
    EXPECT_EQ(hits_[0].victim, t);
    EXPECT_EQ(hits_[0].source, g);
    EXPECT_FLOAT_EQ(hits_[0].amount, level > 3 ? 5.0f : 3.5f);
    EXPECT_EQ(hits_[0].kind, 0);
  }
}

// Far off the floor nothing is met: the grenade explodes after 300 frames.
TEST_F(AgentShotsTest, GrenadeExplodesAfterThreeHundredFrames) {
  Ready(0);
  const VEC3 dir{0, 1, 0}, at{200, 5000, 0};
  Moby* g = AgentsGrenade_Launch(&dir, &at, nullptr);
  EXPECT_EQ(RunOut(g, 400), 300);
}

// A grenade whose drone dies forgets it and leaves the dead drone's grid entry alone.
TEST_F(AgentShotsTest, GrenadeLeavesADeadOwnersGridEntryAlone) {
  Ready(1);
  Moby* d = Drone({0, 0, 2});
  const VEC3 dir{0, 0, 1}, at{200, 5000, 0};
  Moby* g = AgentsGrenade_Launch(&dir, &at, d);
  ASSERT_EQ(G(g)->owner, d);
  MOBY_DestroyMoby(d, 1);
  AgentState* s = VaduvUdUzov_State(d);
  s->gridLink.handle.index = 0x1238;
  AgentsGrenade_Update(g, kDt);
  EXPECT_EQ(G(g)->owner, nullptr);
  EXPECT_EQ(s->gridLink.handle.index, 0x1238) << "left as it was";
  RunOut(g, 400);
  EXPECT_EQ(s->gridLink.handle.index, 0x1238) << "nor at the explosion";
}

// A laser flies 20 a second for 5 seconds, then flashes 3 frames in and 15 out.
TEST_F(AgentShotsTest, LaserLivesFiveSecondsThenFlashes) {
  Ready(0);
  const VEC3 dir{0, 0, -1}, at{200, 5000, 0};
  Moby* l = AgentsLaser_Spawn(&dir, &at, nullptr);
  ASSERT_NE(l, nullptr);
  AgentsLaser_Update(l, kDt);
  EXPECT_NEAR(l->matrix.m[14], -20.0f / 30.0f, 1e-5f);
  int frames = 1;
  while (l->state != AGENTS_LASER_FLASH && frames < 200) {
    AgentsLaser_Update(l, kDt);
    ++frames;
  }
  EXPECT_NEAR(frames, 150, 1);
  EXPECT_NEAR(l->matrix.m[14], -100.0f, 0.7f);
  int in = 0;
  while (l->unk46 == 0 && (l->flags & MOBY_FLAG_ACTIVE)) {
    AgentsLaser_Update(l, kDt);
    ++in;
  }
  EXPECT_EQ(in, 3);
  EXPECT_EQ(RunOut(l, 40), 15);
}

// A laser passes drones and the hero, and hurts the first other moby with its level's entry.
TEST_F(AgentShotsTest, LaserPassesTheHeroAndHurtsByLevel) {
  struct Case {
    int32_t level;
    float amount;
  };
  for (const Case& c : {Case{0, 1.5f}, Case{2, 1.5f}, Case{3, 3.0f}, Case{5, 15.0f}, Case{7, 50.0f}}) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    Moby* t = AddTarget({0, 1, 6});
    Ready(c.level);
    HeroIsGadwick();
    const VEC3 dir{0, 0, 1}, at{0, 1, -1.5f};
    Moby* l = AgentsLaser_Spawn(&dir, &at, nullptr);
    int frames = 0;
    while (l->state != AGENTS_LASER_FLASH && frames++ < 60) AgentsLaser_Update(l, kDt);
    ASSERT_EQ(hits_.size(), 1u);
    EXPECT_EQ(hits_[0].victim, t);
    EXPECT_FLOAT_EQ(hits_[0].amount, c.amount);
    EXPECT_GT(l->matrix.m[14], 5.0f);
  }
}

TEST_F(AgentShotsTest, LaserWithoutParticlesIsNotCreated) {
  Ready(0, {}, false);
  ErrCapture reports;
  const VEC3 dir{0, 0, 1}, at{0, 1, 2};
  EXPECT_EQ(AgentsLaser_Spawn(&dir, &at, nullptr), nullptr);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.Severity(0), ERR_WARNING);
  EXPECT_EQ(reports.Text(0),
            "WARNING! Could not create particles for a AgentsLaser moby. This is a problem. Talk to TOLVEN.");
  EXPECT_NE(reports.all()[0].second.find("[AgentsLaser_Init - MOBYS/AgentsLaser/AgentsLaser:139"), std::string::npos);
  EXPECT_EQ(reports.Text(1), "Could not create AgentsLaser! Reserve more.");
  EXPECT_EQ(Active(laserType_), 0);
}

// A rocket flies 1/3 a frame and explodes after 10 seconds in the air.
TEST_F(AgentShotsTest, RocketExplodesAfterTenSeconds) {
  Ready(0);
  const VEC3 dir{1, 0, 0}, at{200, 5000, 0};
  Moby* r = AgentsRocket_Launch(&dir, &at, nullptr);
  ASSERT_NE(r, nullptr);
  AgentsRocket_Update(r, kDt);
  EXPECT_NEAR(r->matrix.m[12], 200.0f + 0.3333333f, 1e-4f);
  EXPECT_NEAR(RunOut(r, 400) + 1, 300, 1);
}

// A rocket passes the hero and explodes on an enemy, with its level's entry.
TEST_F(AgentShotsTest, RocketHurtsByLevel) {
  struct Case {
    int32_t level;
    float amount;
  };
  for (const Case& c : {Case{0, 4.5f}, Case{3, 4.5f}, Case{4, 7.5f}, Case{7, 37.5f}}) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    defaultGridFlags_ = 0x101;
    Moby* t = AddTarget({0, 1, 6});
    Ready(c.level);
    HeroIsGadwick();
    const VEC3 dir{0, 0, 1}, at{0, 1, -1.5f};
    Moby* r = AgentsRocket_Launch(&dir, &at, nullptr);
    EXPECT_LT(RunOut(r, 60), 60);
    ASSERT_EQ(hits_.size(), 1u);
    EXPECT_EQ(hits_[0].victim, t);
    EXPECT_FLOAT_EQ(hits_[0].amount, c.amount);
  }
}

// Without reserve each shot's spawn warns with its own line and gives null.
TEST_F(AgentShotsTest, NoReserveWarns) {
  Ready(0, {}, true, 0);
  ErrCapture reports;
  const VEC3 dir{0, 0, 1}, at{0, 1, 2};
  EXPECT_EQ(AgentsGrenade_Launch(&dir, &at, nullptr), nullptr);
  EXPECT_EQ(AgentsLaser_Spawn(&dir, &at, nullptr), nullptr);
  EXPECT_EQ(AgentsRocket_Launch(&dir, &at, nullptr), nullptr);
  const char* expected[3][2] = {
      {"Could not create AgentsGrenade! Reserve more.", "[AgentsGrenade_Launch - MOBYS/AgentsGrenade/AgentsGrenade:240"},
      {"Could not create AgentsLaser! Reserve more.", "[AgentsLaser_Spawn - MOBYS/AgentsLaser/AgentsLaser:353"},
      {"Could not create AgentsRocket! Reserve more.", "[AgentsRocket_Launch - MOBYS/AgentsRocket/AgentsRocket:246"}};
  ASSERT_EQ(reports.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reports.Severity(i), ERR_WARNING);
    EXPECT_EQ(reports.Text(i), expected[i][0]);
    EXPECT_NE(reports.all()[i].second.find(expected[i][1]), std::string::npos) << reports.all()[i].second;
  }
}

// A drone's end makes three pieces of debris of the three forms.
TEST_F(AgentShotsTest, BurstMakesThreePieces) {
  Ready(0);
  Moby* d = Drone({0, 0, 2});
  VaduvUdUzov_Burst(d, 1);
  ASSERT_EQ(Active(debrisType_), 3);
  for (uint32_t i = 0; i < 3; ++i) {
    Moby* p = &debrisType_->instances[i];
    EXPECT_EQ(p->form, i);
    const auto* piece = static_cast<const ShrapnelPiece*>(p->privateData);
    EXPECT_GT(piece->velocity.y, 0.0f) << "thrown upward";
  }
  int live = 3;
  for (int f = 0; f < 200 && live; ++f) {
    live = 0;
    for (uint32_t i = 0; i < 3; ++i) {
      Moby* p = &debrisType_->instances[i];
      if (!(p->flags & MOBY_FLAG_ACTIVE)) continue;
      p->type->update(p, kDt);
      live += (p->flags & MOBY_FLAG_ACTIVE) != 0;
    }
  }
  EXPECT_EQ(live, 0) << "the pieces end by themselves";
}

}  // namespace
