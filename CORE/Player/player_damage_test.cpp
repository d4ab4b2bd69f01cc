// test-labels: herocombat
#include <chrono>
#include <cmath>
#include <thread>
#include <string>

#include <gtest/gtest.h>

#include "CORE/Player/armor.h"
#include "CORE/Player/hero_run.h"
#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/frame_timing.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/animation.h"
#include "HUD/fade.h"

namespace {

using herotest::HeroWorld;
// Checks damage, deaths and the hazard meter on a hero standing on a flat floor, with an animation
// mixer whose time and end flag the tests set by hand. Ready puts him in a chosen state and
// health; a test then calls PLAYER_TakeDamage or PLAYER_ForceHurtState and moves on with
// PLAYER_UpdatePass. Results are read from the player and from the shared game state, fader and
// run record. SetUp resets the first two of these shared parts, while the run record is reset by
// the test that uses it.
constexpr float kStep = 1.0f / 30.0f;

class HeroDamage : public HeroWorld {
 protected:
  void SetUp() override {
    HeroWorld::SetUp();
    colw::Mesh m;
    // A floor at height 0, 100 units on a side, gives the ground probes something to hit.
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    UseWorld(m);
    GAME_StateModuleReset();
    FADE_Reset();
  }
  // Ties the mixer to the hero's moby, without which there would be no animation time to set. A
  // requestedState of -1 means nothing is pending, so the tests can tell a new request from none.
  Player& Ready(int32_t state = 0, float health = 4.0f) {
    Player& p = Hero();
    ANIM_InitMixer(&mixer_);
    mixer_.primary = &mixer_.trackSlots[0];
    moby_.mixer = &mixer_;
    p.health = p.maxHealth = health;
    p.state = int16_t(state);
    p.requestedState = -1;
    return p;
  }
  // Both slots get the time, so it holds whichever of the two is the primary track.
  void SetAnimTime(float t) { mixer_.trackSlots[0].time = mixer_.trackSlots[1].time = t; }
  // Marks slot 0 only, the one Ready makes primary.
  void AnimDone() { mixer_.trackSlots[0].flags |= ANIM_TRACK_DONE; }
  static int32_t GameRequest() {
    GameStateMachine g;
    GAME_GetStateRecord(&g);
    return g.requested;
  }
  alignas(16) ANIM_Mixer mixer_{};
  MobyType gadwick_{};
};

// (state, kind, knock, air, health, amount) -> result, the state after and what is left pending.
TEST_F(HeroDamage, ResultsAndReactionsByStateAndKind) {
  struct Case {
    const char* what;
    int32_t state, kind;
    bool knock;
    int32_t air;
    float health, amount;
    int32_t result, stateAfter, pending;
  } cases[] = {
      {"a plain hit", 0, 2, false, 0, 4, 1, 2, 0, -1},
      {"knocked back", 0, 0, true, 0, 4, 1, 2, 20, -1},
      {"in the air", 4, 0, false, 1, 4, 1, 2, 21, -1},
      {"kind 3 in the air staggers", 4, 3, false, 1, 4, 1, 2, 66, -1},
      {"kind 9 on the ground stuns", 0, 9, false, 0, 4, 1, 2, 68, -1},
      {"kind 10 with health left vanishes", 0, 10, false, 0, 4, 1, 3, 41, -1},
      {"kind 10 without health left", 0, 10, false, 0, 1, 1, 3, 0, 42},
      {"kind 3 kills through 43", 0, 3, false, 0, 1, 2, 3, 43, -1},
      {"other kinds die through 42", 2, 0, true, 0, 1, 2, 3, 2, 42},
      {"grinding keeps the rail", 55, 0, false, 0, 1, 2, 3, 55, -1},
      {"dying absorbs", 47, 0, false, 0, 4, 1, 1, 47, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player& p = Ready(c.state, c.health);
    p.airPhase = c.air;
    // The normal has length 2 on purpose: the stored direction must come out as length 1.
    const VEC3 source{0, 0, -3}, normal{0, 0, 2};
    EXPECT_EQ(PLAYER_TakeDamage(&p, c.kind, c.knock, &source, &normal, nullptr, c.amount), c.result);
    EXPECT_EQ(p.state, c.stateAfter);
    // Forced states leave -1 here, while a death through 42 is still pending when the call
    // returns.
    EXPECT_EQ(p.requestedState, c.pending);
    if (c.kind == 9) {
      EXPECT_NEAR(p.savedDir.z, 1.0f, 1e-6f) << "the normal, even with a source point";
      EXPECT_EQ(p.savedDir.x, 0.0f);
    }
    // A hit survived and the vanishing of kind 10 both pass the line that grants immunity; the
    // other deaths return before it.
    if (c.result == 2 || (c.result == 3 && c.stateAfter == 41)) { EXPECT_EQ(p.immunityFrames, 180u); }
    // State 55 is left out because its lethal hit returns before the moby is flagged.
    if (c.result == 3 && c.stateAfter != 41 && c.state != 55) {
      EXPECT_EQ(p.health, 0.0f);
      EXPECT_NE(moby_.flags & 0x8u, 0u);
    }
  }
}

TEST_F(HeroDamage, ArmorReducesTheHitAndASecondHitInTheFrameIsIgnored) {
  Player& p = Ready();
  gadwick_.name = SIG_CalcCaseInsensitiveSignature("Gadwick");
  moby_.type = &gadwick_;
  uint8_t* worn = block_->wornArmor;
  worn[0] = 7, worn[1] = 1, worn[2] = worn[3] = 2, worn[4] = worn[5] = 7;
  p.armorCombo = ARMOR_FindFullSet();
  ASSERT_EQ(p.armorCombo, 13);
  EXPECT_EQ(PLAYER_TakeDamage(&p, 2, false, nullptr, nullptr, nullptr, 2.0f), 2);
  // A loss of 0.08 from a hit of 2 means the set takes off 0.96 of it.
  EXPECT_NEAR(p.health, 4.0f - 0.08f, 1e-5f);
  EXPECT_EQ(p.levelStats[HERO_STAT_HIT], 1);
  EXPECT_EQ(PLAYER_TakeDamage(&p, 2, false, nullptr, nullptr, nullptr, 2.0f), 0) << "immune";
  EXPECT_NEAR(p.health, 4.0f - 0.08f, 1e-5f);
  // Another hero type wears no protection.
  gadwick_.name = 0x36919224u;
  // Without this the third hit would be refused as the second was.
  p.immunityFrames = 0;
  PLAYER_TakeDamage(&p, 2, false, nullptr, nullptr, nullptr, 1.0f);
  // The full hit of 1 comes on top of the 0.08 lost before.
  EXPECT_NEAR(p.health, 4.0f - 1.08f, 1e-5f);
}

// The run record counts every hit that reaches the hero by its kind: one that hurts, one that finds
// him immune and one that finds him dying alike; a hit of a kind past the record's is not counted.
TEST_F(HeroDamage, TheRunRecordCountsHitsByKindTakenOrNot) {
  Player& p = Ready();
  PLAYER_RunRecord = HeroRunRecord{};
  // Hits are counted only while the record is bound.
  PLAYER_RunRecord.bound = 1;
  EXPECT_EQ(PLAYER_TakeDamage(&p, 1, true, nullptr, nullptr, nullptr, 1.0f), 2);
  EXPECT_EQ(PLAYER_TakeDamage(&p, 1, true, nullptr, nullptr, nullptr, 12.0f), 0) << "immune";
  EXPECT_EQ(PLAYER_TakeDamage(&p, 0, true, nullptr, nullptr, nullptr, 1.0f), 0) << "immune";
  p.immunityFrames = 0;
  // Written directly, so the hero is dying without any of the entry work of state 43.
  p.state = 43;
  EXPECT_EQ(PLAYER_TakeDamage(&p, 3, true, nullptr, nullptr, nullptr, 1.0f), 1) << "dying";
  // The first kind past the end of the array: it is absorbed like the others but must not be
  // counted.
  EXPECT_EQ(PLAYER_TakeDamage(&p, HERO_RUN_HIT_KINDS, true, nullptr, nullptr, nullptr, 1.0f), 1);
  EXPECT_EQ(PLAYER_RunRecord.hits[0], 1u);
  EXPECT_EQ(PLAYER_RunRecord.hits[1], 2u);
  EXPECT_EQ(PLAYER_RunRecord.hits[3], 1u);
  int total = 0;
  for (uint16_t n : PLAYER_RunRecord.hits) total += n;
  EXPECT_EQ(total, 4);
  // The record is global, so it is cleared again for the tests that follow.
  PLAYER_RunRecord = HeroRunRecord{};
}

int g_overrideCalls;
// Returns -1 so that the damage goes on, now with the doubled amount.
int32_t DoubleIt(Player*, float* amount, int32_t*, uint8_t*, const VEC3*, const VEC3*, void*, float) {
  ++g_overrideCalls;
  *amount *= 2.0f;
  return -1;
}
// Any result other than -1 ends the damage; 7 is a value PLAYER_TakeDamage does not return by
// itself, so it can only come from here.
int32_t TakeIt(Player*, float*, int32_t*, uint8_t*, const VEC3*, const VEC3*, void*, float) { return 7; }
int g_rideHits;
int32_t RideHook(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return ++g_rideHits; }

TEST_F(HeroDamage, OverrideRideObjectAndTheGates) {
  Player& p = Ready();
  gadwick_.name = SIG_CalcCaseInsensitiveSignature("Gadwick");
  moby_.type = &gadwick_;
  block_->wornArmor[0] = 1;  // torso 1: 0.05
  p.armorCombo = 0;
  g_overrideCalls = 0;
  p.damageOverride = DoubleIt;
  EXPECT_EQ(PLAYER_TakeDamage(&p, 2, false, nullptr, nullptr, nullptr, 1.0f), 2);
  // The order shows in the numbers: 1 is doubled to 2, then 0.05 is taken off, which leaves a loss
  // of 1.9.
  EXPECT_NEAR(p.health, 4.0f - 2.0f * 0.95f, 1e-5f) << "the changed amount is reduced";
  // Immune or disabled: nothing before the override or the challenge reset.
  GS_SetFlag(GS_FLAG_CHALLENGE_STAGE, 5, 0xFF);
  EXPECT_EQ(PLAYER_TakeDamage(&p, 2, false, nullptr, nullptr, nullptr, 1.0f), 0);
  p.immunityFrames = 0;
  p.flags &= ~uint32_t(PF_UPDATE_ENABLED);
  EXPECT_EQ(PLAYER_TakeDamage(&p, 2, false, nullptr, nullptr, nullptr, 1.0f), 0);
  EXPECT_EQ(g_overrideCalls, 1);
  // Still 5, so neither of the two refused hits reached the reset.
  EXPECT_EQ(GS_GetFlag(GS_FLAG_CHALLENGE_STAGE, 0xFF), 5);
  p.flags |= PF_UPDATE_ENABLED;
  p.damageOverride = TakeIt;
  EXPECT_EQ(PLAYER_TakeDamage(&p, 2, false, nullptr, nullptr, nullptr, 1.0f), 7);
  // The ride object takes the hit.
  p.damageOverride = nullptr;
  MobyType rideType{};
  rideType.damage = RideHook;
  Moby ride{};
  ride.type = &rideType;
  p.rideObject = &ride;
  g_rideHits = 0;
  const float before = p.health;
  EXPECT_EQ(PLAYER_TakeDamage(&p, 2, false, nullptr, nullptr, nullptr, 1.0f), 1);
  EXPECT_EQ(g_rideHits, 1);
  EXPECT_EQ(p.health, before);
  // The hit that TakeIt answered returned before the reset, so this 1 comes from the ride's hit.
  EXPECT_EQ(GS_GetFlag(GS_FLAG_CHALLENGE_STAGE, 0xFF), 1) << "reset by the damage that got this far";
  // The ride is a local object; the player must not keep its address after the test.
  p.rideObject = nullptr;
}

TEST_F(HeroDamage, VanishingDeathFadesFromPass120AndRestartsInPass150) {
  Player& p = Ready();
  // A facing along x, so that the heading checked at the end can be seen to come from the safe
  // matrix.
  p.safeMatrix.row[2] = VEC4{1, 0, 0, 0};
  PLAYER_ForceHurtState(&p, 41);
  ASSERT_EQ(p.state, 41);
  EXPECT_NE(moby_.flags & 0x20u, 0u) << "hidden";
  for (int pass = 1; pass <= 150; ++pass) {
    PLAYER_UpdatePass(&p, kStep);
    ASSERT_EQ(p.state, 41) << pass;
    const bool fading = FADE_ScreenFader()->target == 255;
    // The timer starts at 150 and loses 1 per pass: it is 30 on pass 120 and 0 on pass 150.
    ASSERT_EQ(fading, pass >= 120) << pass;
    ASSERT_EQ(GameRequest() == GAME_STATE_RESTART_LEVEL, pass == 150) << pass;
  }
  EXPECT_EQ(p.heading.value.x, 1.0f);
  EXPECT_EQ(p.heading.target.x, 1.0f);
}

TEST_F(HeroDamage, DeathsByDamageKind) {
  // Kind 3: 43, then the fade from t 0.8 and the restart once it is done.
  Player& p = Ready(0, 1.0f);
  // Kind 12 shares the branch of kind 3, so the state is 43 at once, with no pass in between.
  EXPECT_EQ(PLAYER_TakeDamage(&p, 12, false, nullptr, nullptr, nullptr, 1.0f), 3);
  ASSERT_EQ(p.state, 43);
  SetAnimTime(0.5f);
  PLAYER_UpdatePass(&p, kStep);
  EXPECT_NE(FADE_ScreenFader()->target, 255);
  SetAnimTime(0.8f);
  for (int frame = 0; frame < 20 && GameRequest() != GAME_STATE_RESTART_LEVEL; ++frame) {
    PLAYER_UpdatePass(&p, kStep);
    // The pass only starts the fade and asks whether it is done; this call moves it on. The limit
    // of 20 frames stops the loop if the restart never comes.
    FADE_Update();
  }
  EXPECT_EQ(GameRequest(), GAME_STATE_RESTART_LEVEL);
  EXPECT_EQ(p.state, 43) << "a death state ends only by the restart";
  // Other kinds: 42, then 47 at the end of its animation, then the restart.
  GAME_StateModuleReset();
  FADE_Reset();
  Player& q = Ready(0, 1.0f);
  PLAYER_TakeDamage(&q, 0, false, nullptr, nullptr, nullptr, 1.0f);
  // The hit only requested 42; this pass makes it the state.
  PLAYER_UpdatePass(&q, kStep);
  ASSERT_EQ(q.state, 42);
  PLAYER_UpdatePass(&q, kStep);
  EXPECT_EQ(q.state, 42);
  // State 42 waits for this flag alone, as the pass before showed.
  AnimDone();
  PLAYER_UpdatePass(&q, kStep);
  EXPECT_EQ(q.state, 47);
  EXPECT_EQ(q.deathTimer, 10.0f);
  // The fader is not updated in this loop: the timer going from 10 to 0 is enough for the restart.
  for (int pass = 0; pass < 10; ++pass) PLAYER_UpdatePass(&q, kStep);
  EXPECT_EQ(GameRequest(), GAME_STATE_RESTART_LEVEL);
}

TEST_F(HeroDamage, FallDeathsFreezeTheCameraAndPitDeathsTurnIt) {
  // 45: frozen at its frame, still; 44: turned to the falling hero within 15 passes.
  for (int32_t s : {45, 44, 46}) {
    SCOPED_TRACE(s);
    Player& p = Ready();
    p.matrix.row[3] = VEC4{0, 5, 10, 1};
    p.velocity = VEC4{0, 0, 0, 0};
    PLAYER_ForceHurtState(&p, s);
    // Has to be a copy, since the function returns a reference to the matrix that the passes
    // change.
    const MATRIX4 start = PLAYER_DeathCamera();
    // Just enough passes for a blend that grows by a fifteenth each time.
    for (int pass = 0; pass < 15; ++pass) PLAYER_UpdatePass(&p, kStep);
    const MATRIX4& cam = PLAYER_DeathCamera();
    if (s == 45) {
      // Compared byte for byte, so even a rewrite with slightly different values would fail.
      EXPECT_EQ(std::memcmp(&cam, &start, sizeof cam), 0) << "still";
    } else {
      VEC3 to = V3Sub(VEC3{p.matrix.row[3].x, p.matrix.row[3].y, p.matrix.row[3].z},
                      VEC3{start.row[3].x, start.row[3].y, start.row[3].z});
      to = V3Scale(to, 1.0f / std::sqrt(V3LenSq(to)));
      // Both vectors have unit length, so their dot product is 1 only when the camera points
      // straight at the hero.
      EXPECT_NEAR(cam.row[2].x * to.x + cam.row[2].y * to.y + cam.row[2].z * to.z, 1.0f, 1e-3f) << "looks at the hero";
    }
  }
}

TEST_F(HeroDamage, HazardMeterRisesWithTheBackItemAndFillsToDeath) {
  Player& p = Ready();
  Moby item{};
  p.backItemA = &item;
  // Two a second of the measured frame.
  TIMER_Update();
  // Gives the second timer update a measurable frame; with a frame of 0 seconds the meter would
  // not move.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  TIMER_Update();
  const float seconds = TIMER_GetFrameSeconds();
  ASSERT_GT(seconds, 0.0f);
  p.hazardMeter = 10.0f;
  PLAYER_UpdateHazardMeter(&p);
  EXPECT_NEAR(p.hazardMeter, 10.0f + 2.0f * seconds, 1e-5f);
  EXPECT_EQ(p.hazardWarning, 0);
  // Jumps into the next band, 33.33 to 66.66, instead of waiting for the meter to rise there.
  p.hazardMeter = 40.0f;
  PLAYER_UpdateHazardMeter(&p);
  EXPECT_EQ(p.hazardWarning, 1);
  p.hazardMeter = 70.0f;
  PLAYER_UpdateHazardMeter(&p);
  EXPECT_EQ(p.hazardWarning, 2);
  // Even a frame of 20 milliseconds adds 0.04, which would pass 100; the meter must stop exactly
  // there.
  p.hazardMeter = 99.999f;
  PLAYER_UpdateHazardMeter(&p);
  EXPECT_EQ(p.hazardMeter, 100.0f);
  EXPECT_EQ(p.hazardWarning, 3);
  EXPECT_EQ(p.state, 48);
  // Without the item it falls by one a second.
  Player& q = Ready();
  q.hazardMeter = 10.0f;
  PLAYER_UpdateHazardMeter(&q);
  EXPECT_NEAR(q.hazardMeter, 10.0f - seconds, 1e-5f);
  // Less than this frame's loss, so plain subtraction would end below zero.
  q.hazardMeter = seconds * 0.5f;
  PLAYER_UpdateHazardMeter(&q);
  EXPECT_EQ(q.hazardMeter, 0.0f) << "not below 0";
  TIMER_ModuleReset();
}

}  // namespace
