// test-labels: weapons electric
#include "MOBYS/ElectroshockWave/ElectroshockWave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/MobyPoison.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/damage.h"
#include "MOBYS/electric_test_rig.h"

namespace {

// Resets flames and poison on both sides of a test, so that an effect started in one case can't be
// found in the next.
class Wave : public electricrig::Rig {
 protected:
  void SetUp() override {
    electricrig::Rig::SetUp();
    MobyFlame_Reset();
    MobyPoison_Reset();
    // Leaves room for two waves, which the last test relies on when it expects the third spawn to
    // fail.
    waveType_ = AddWeaponType(ElectroshockWave_Class, 2, 0);
  }
  void TearDown() override {
    MobyFlame_Reset();
    MobyPoison_Reset();
    electricrig::Rig::TearDown();
  }
  // A target with a mixer, so that it can burn and be poisoned.
  Moby* Victim(VEC3 at, uint8_t kind = 1) {
    Moby* m = AddTarget(at, kind);
    mixers_.emplace_back();
    m->mixer = &mixers_.back().mixer;
    return m;
  }
  Moby* Spawn(int32_t kind, uint32_t delay = 0, VEC3 at = {0.0f, 0.5f, 0.0f}) {
    const VEC3 dir{0, 0, 1};
    Moby* w = ElectroshockWave_Spawn(&at, &dir, kind, delay);
    EXPECT_NE(w, nullptr);
    return w;
  }
  static ElectroshockWavePrivate* P(Moby* m) { return static_cast<ElectroshockWavePrivate*>(m->privateData); }
  struct alignas(16) Mixer {
    ANIM_Mixer mixer{};
  };
  // A deque, because each victim keeps a pointer to its mixer and emplace_back on a deque leaves
  // the existing elements where they are.
  std::deque<Mixer> mixers_;
  MobyType* waveType_ = nullptr;
};

TEST_F(Wave, KindsZeroAndOneStrikeOnceOnTheStartFrameWithoutExperience) {
  struct Case {
    int32_t kind;
    float inside, outside;  // distances of two victims from the centre
    int32_t entry;
  };
  // The distances lie either side of the fixed radii 4.75 and 3.5, not of the drawn ring, which is
  // only 0.5 or 0.1 wide when the damage falls.
  const Case cases[] = {{0, 4.5f, 5.5f, 245}, {1, 3.2f, 4.2f, 254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The cases share one test body, so the rig is rebuilt by hand to give each a fresh world.
    TearDown();
    SetUp();
    Moby* in = Victim({c.inside, 0.5f, 0.0f});
    Moby* out = Victim({0.0f, 0.5f, c.outside});
    Build();
    const uint32_t experience = WEAPON_GetInfo(SHOCK_ROCKET_WEAPON, -1)->experience;
    answers_ = {3};
    Moby* w = Spawn(c.kind);
    // Twenty updates outlast both waves, which end at 16 and 12, so a second strike would be
    // caught.
    Step(20);
    EXPECT_EQ(HitFrames(in), std::vector<uint32_t>{1});
    EXPECT_EQ(HitsOn(out), 0);
    ASSERT_EQ(hits_.size(), 1u);
    const weaponrig::Hit& h = hits_[0];
    EXPECT_EQ(h.amount, DAMAGE_GetEntry(c.entry)->amount);
    EXPECT_EQ(h.amount, c.kind == 0 ? 96.0f : 64.0f);
    EXPECT_EQ(h.source, w);
    // The victim stands along +x from the wave, so the normalised direction is (1, 0, 0).
    EXPECT_NEAR(h.direction.x, 1.0f, 1e-6f);
    EXPECT_EQ(h.point.y, 0.5f);
    EXPECT_EQ(WEAPON_GetInfo(SHOCK_ROCKET_WEAPON, -1)->experience, experience);
    EXPECT_FALSE(MobyFlame_Find(in));
  }
}

// The updates counted from the first; the head alpha and radius after each.
TEST_F(Wave, GrowsFadesAndEndsBeforeItIsDrawn) {
  struct Case {
    int32_t kind;
    uint32_t delay;
    uint32_t lastUpdate;  // the update that destroys it
    float startRadius;
  };
  // Kind 0 starts on update 1, its hold runs out on update 9, which is also the first of eight
  // fading updates, and it ends on 16. Half the hold brings the first fading update forward to 5
  // and the end to 12. Kind 3 starts two updates later because of its delay, hence 14.
  const Case cases[] = {{0, 0, 16, 0.5f}, {1, 0, 12, 0.1f}, {2, 0, 12, 0.1f}, {3, 3, 14, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TearDown();
    SetUp();
    Build();
    Moby* w = Spawn(c.kind, c.delay);
    EXPECT_EQ(w->state, ELECTROSHOCK_WAITING);
    EXPECT_EQ(P(w)->alphaStep, 34);
    std::vector<uint32_t> alphas;
    uint32_t started = 0, ended = 0;
    for (uint32_t u = 1; u <= 30 && !ended; ++u) {
      Step(1);
      // Tested before the private data is read, so nothing is read from a wave that has been
      // destroyed.
      if (!(w->flags & MOBY_FLAG_ACTIVE)) {
        ended = u;
        break;
      }
      if (!started && w->state == ELECTROSHOCK_STARTED) {
        started = u;
        EXPECT_EQ(P(w)->radius, c.startRadius) << "not grown on its start frame";
        continue;
      }
      if (started) {
        EXPECT_NEAR(P(w)->radius, c.startRadius + 0.35f * float(u - started), 1e-5f);
        const uint32_t a = P(w)->ribbonParams.startColour >> 24;
        // The hold leaves the alpha at 255, so only the faded values are collected.
        if (a != 255) alphas.push_back(a);
      }
    }
    EXPECT_EQ(started, c.delay == 0 ? 1u : c.delay);
    EXPECT_EQ(ended, c.lastUpdate);
    // Seven steps of 34 down from 255. The eighth would clamp to 0, but that update destroys the
    // wave, so 0 is not seen.
    EXPECT_EQ(alphas, (std::vector<uint32_t>{221, 187, 153, 119, 85, 51, 17}));
  }
}

TEST_F(Wave, BurningAndPoisoningRingsTreatTheBandEveryFrame) {
  // The wave at height 0.5: the band's base is at 0. Radius after update u (from 2): 0.1 + 0.35 (u - 1).
  struct Case {
    const char* what;
    VEC3 at;
    uint32_t first;  // the update that first treats it, 0: never
    uint8_t kind = 1;
  };
  // The third case sits exactly on the height limit, which is exclusive, while 0.9 still counts.
  // In the last, kind 3 has no bit in the search's kind mask.
  const Case cases[] = {
      {"2.0 out on the ground", {2.0f, 0.5f, 0.0f}, 7},  // radius 1.85, then 2.2
      {"3.0 out, 0.9 up", {0.0f, 0.9f, 3.0f}, 10},       // radius 2.9, then 3.25
      {"1.0 above the base", {2.0f, 1.0f, 0.0f}, 0},
      {"a kind the search skips", {2.0f, 0.5f, 0.0f}, 0, 3},
  };
  for (int32_t kind : {2, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      TearDown();
      SetUp();
      Moby* v = Victim(c.at, c.kind);
      Build();
      Spawn(kind);
      uint32_t first = 0;
      // Twelve updates cover the whole life of a kind 2 or 3 wave with no delay.
      for (uint32_t u = 1; u <= 12; ++u) {
        Step(1);
        const bool treated = kind == 2 ? MobyFlame_Find(v) != nullptr : MobyPoison_Find(v) != nullptr;
        if (treated && !first) first = u;
      }
      EXPECT_EQ(first, c.first) << "kind " << kind;
      EXPECT_TRUE(hits_.empty()) << "no Damage hook call of its own";
      if (kind == 3 && c.first) {
        const MobyPoisonEntry* e = MobyPoison_Find(v);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->damageIndex, 256u);
        EXPECT_EQ(e->player, &hero());
        EXPECT_GT(e->framesLeft, 180.0f) << "poisoned again while it stays in the band";
      }
      if (kind == 2 && c.first) {
        EXPECT_EQ(MobyFlame_Find(v)->damagePerFrame, DAMAGE_GetEntry(255)->amount);
      }
    }
  }
}

TEST_F(Wave, NoTypeOrNoFreeInstanceGivesNull) {
  Build();
  const VEC3 at{0, 0, 0}, dir{0, 0, 1};
  EXPECT_NE(ElectroshockWave_Spawn(&at, &dir, 1, 0), nullptr);
  EXPECT_NE(ElectroshockWave_Spawn(&at, &dir, 2, 0), nullptr);
  EXPECT_EQ(ElectroshockWave_Spawn(&at, &dir, 3, 0), nullptr);
}

}  // namespace
