// test-labels: herospecial
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Player/altchar.h"
#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/game_state.h"
#include "ENGINE/animation.h"
#include "ENGINE/coll_test_world.h"
#include "HUD/fade.h"

namespace {

using herotest::HeroWorld;
constexpr uint32_t kCross = 0x4000, kSquare = 0x8000;

// The hero taken over by a character moby, on a plain floor at height 0.
class AltChar : public HeroWorld {
 protected:
  // Builds the floor, places the hero and hands it over to the character. The takeover goes
  // through a request for state 33 that PLAYER_ChangeStates applies, so it runs the same entry
  // code as a state change in play. Tests that loop over cases call this once per case to start
  // again from a fresh mixer and moby.
  Player& Character() {
    colw::Mesh m;
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    UseWorld(m);
    Player& p = Hero({0, 0, 0});
    ANIM_InitMixer(&mixer_);
    // AnimDone writes through primary, so it has to point at a track before a test ends an
    // animation.
    mixer_.primary = &mixer_.trackSlots[0];
    character_ = Moby{};
    // The character starts with the hero's own transform, so the takeover does not move the hero.
    character_.matrix = p.matrix;
    character_.mixer = &mixer_;
    p.altCharacterMoby = &character_;
    ALTCHAR_Init(&p);
    p.requestedState = 33;
    PLAYER_ChangeStates(&p);
    return p;
  }
  // Runs the character's update alone, not a whole hero frame. A state the update requests
  // therefore stays in requestedState, where the death test reads it. Holding a button without
  // passing it as pressed stands for a button that was already down.
  void Step(Player& p, uint32_t held, uint32_t pressed = 0) {
    p.padHeld = held;
    p.padPressed = pressed;
    ALTCHAR_Update(&p);
  }
  // Marks the playing animation as finished, since no test here waits for one to play out.
  void AnimDone() { mixer_.primary->flags |= ANIM_TRACK_DONE; }
  // Jump from standing; the take-off animation ends in the step after the press.
  void TakeOff(Player& p, uint32_t held) {
    Step(p, kCross, kCross);
    ASSERT_EQ(p.subState, ALT_JUMP);
    AnimDone();
    Step(p, held);
  }
  // The hero keeps plain pointers to these two, so they live in the fixture and last as long as
  // the test.
  alignas(16) ANIM_Mixer mixer_{};
  Moby character_{};
};

TEST_F(AltChar, EnteringMakesTheCharacterTheHeroMobyWithFourHealth) {
  Player& p = Character();
  EXPECT_EQ(p.state, 33);
  EXPECT_EQ(p.heroMoby, &character_);
  EXPECT_FLOAT_EQ(p.health, 4.0f);
  EXPECT_FLOAT_EQ(p.maxHealth, 4.0f);
  EXPECT_EQ(p.subState, ALT_IDLE);
  EXPECT_EQ(mixer_.preManipulatorHook, ALTCHAR_BoneCallback);
  EXPECT_EQ(PLAYER_InAltCharacterState(), 1);
  // The state number is still 33 at this point; the flag alone changes the answer.
  ALTCHAR_State().flags |= ALT_LEAVE;
  EXPECT_EQ(PLAYER_InAltCharacterState(), 0) << "leaving no longer counts";
}

TEST_F(AltChar, AHeroWithoutAHeroMobyStartsAsTheCharacter) {
  colw::Mesh m;
  AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
  UseWorld(m);
  Player& p = Hero({0, 0, 0});
  p.heroMoby = nullptr;
  ANIM_InitMixer(&mixer_);
  character_ = Moby{};
  character_.mixer = &mixer_;
  // The rows turn the character a quarter round: its forward row, row 2, is +X, which is why the
  // heading is expected to have x = 1. Row 3 is the position, 5 and 2 on the ground plane.
  character_.matrix.row[0] = VEC4{0, 0, -1, 0};
  character_.matrix.row[1] = VEC4{0, 1, 0, 0};
  character_.matrix.row[2] = VEC4{1, 0, 0, 0};
  character_.matrix.row[3] = VEC4{5, 0, 2, 1};
  p.altCharacterMoby = &character_;
  ALTCHAR_Init(&p);
  // A whole hero frame rather than Step, because the takeover without a hero moby is the frame's
  // work and the character's update alone would not reach it.
  Frame();
  EXPECT_EQ(p.state, 33);
  EXPECT_EQ(p.heroMoby, &character_);
  EXPECT_NEAR(p.matrix.row[3].x, 5.0f, 1e-4f);
  EXPECT_NEAR(p.matrix.row[3].z, 2.0f, 1e-4f);
  EXPECT_NEAR(p.heading.value.x, 1.0f, 1e-4f) << "facing the way the character faces";
}

TEST_F(AltChar, CrossHeldThroughAJumpNeverHovers) {
  Player& p = Character();
  TakeOff(p, kCross);
  bool hovered = false, landed = false;
  // The bound of 200 steps makes a character that never comes down fail the landed check instead
  // of hanging the test.
  for (int i = 0; i < 200 && !landed; ++i) {
    Step(p, kCross);
    hovered |= p.subState == ALT_HOVER;
    landed = p.subState == ALT_LAND;
  }
  EXPECT_FALSE(hovered);
  EXPECT_TRUE(landed);
  EXPECT_NEAR(p.matrix.row[3].y, 0.0f, 1e-4f);
}

TEST_F(AltChar, HeldAgainOnceTheHoldHasRunOutItHoversAndReleasedItDrops) {
  // Released in the first step after take-off, held again k steps after that: the hold of the
  // take-off runs out in its third step.
  const struct { int heldAfter; bool hovers; } cases[] = {{1, false}, {2, true}, {5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heldAfter);
    Player& p = Character();
    TakeOff(p, kCross);
    ASSERT_EQ(p.subState, ALT_RISE);
    Step(p, 0);
    ASSERT_EQ(p.subState, ALT_AIR) << "let go while rising";
    // With heldAfter 1 this loop does nothing and Cross returns in the second step after take-off,
    // which is too early. With 2 it waits one step and Cross returns in the third, the first in
    // which a hover may start.
    for (int i = 1; i < c.heldAfter; ++i) Step(p, 0);
    Step(p, kCross);
    if (!c.hovers) {
      EXPECT_NE(p.subState, ALT_HOVER) << "too soon after the take-off";
      continue;
    }
    EXPECT_EQ(p.subState, ALT_HOVER);
    const float y0 = p.matrix.row[3].y;
    Step(p, kCross);
    EXPECT_NEAR(p.matrix.row[3].y, y0 - 0.01f, 1e-5f) << "a hover sinks slowly";
    Step(p, 0);
    EXPECT_EQ(p.subState, ALT_AIR) << "released: it drops";
    const float y1 = p.matrix.row[3].y;
    int steps = 0;
    while (p.subState != ALT_LAND && steps < 200) {
      Step(p, 0);
      ++steps;
    }
    EXPECT_EQ(p.subState, ALT_LAND);
    // A hover sinks 0.01 a step, so from a height of 0.5 it would need 50 steps; the fall has to
    // take fewer.
    EXPECT_LT(float(steps), y1 / 0.01f) << "sooner than a hover would come down";
  }
}

TEST_F(AltChar, AHitInTheAirGivesTheAirReactionAndInTheLookOnlyTheFlash) {
  const struct { int sub, after; } cases[] = {{ALT_IDLE, ALT_HURT},     {ALT_WALK, ALT_HURT},
                                              {ALT_LAND, ALT_HURT},     {ALT_JUMP, ALT_AIR_HURT},
                                              {ALT_AIR, ALT_AIR_HURT},  {ALT_HOVER, ALT_AIR_HURT},
                                              {ALT_LOOK, ALT_LOOK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub);
    Player& p = Character();
    // The sub-mode is written directly, so each case tests the reaction to the hit without playing
    // its way into that mode.
    p.subState = uint16_t(c.sub);
    p.firstPerson.hitFlash = 0.0f;
    // The result is 2 for a hit the character survives; the death test expects 3 when the hit
    // takes the last health.
    EXPECT_EQ(PLAYER_TakeDamage(&p, 0, false, nullptr, nullptr, nullptr, 1.0f), 2);
    EXPECT_EQ(p.subState, c.after);
    EXPECT_FLOAT_EQ(p.health, 3.0f);
    EXPECT_EQ(p.firstPerson.hitFlash, c.sub == ALT_LOOK ? 1.0f : 0.0f);
    if (c.after == ALT_AIR_HURT) {
      EXPECT_FLOAT_EQ(p.velocity.y, 0.03f);
    }
  }
}

TEST_F(AltChar, DeathFadesAndRestartsWithFourHealth) {
  Player& p = Character();
  FADE_Reset();
  EXPECT_EQ(PLAYER_TakeDamage(&p, 0, false, nullptr, nullptr, nullptr, 4.0f), 3);
  ASSERT_EQ(p.subState, ALT_DEATH);
  // Three steps without AnimDone: the death animation is still running, so the fade must not have
  // been asked for yet.
  for (int i = 0; i < 3; ++i) {
    Step(p, 0);
    FADE_Update();
  }
  EXPECT_EQ(p.currentAnim, 9);
  EXPECT_NE(FADE_ScreenFader()->target, 255) << "no fade while the death animation plays";
  AnimDone();
  int steps = 0;
  // A requestedState of -1 means nothing is requested, so the loop ends when the restart asks for
  // state 33. The fader has to be updated along with the character, or the screen would never get
  // black.
  while (p.requestedState == -1 && steps < 400) {
    Step(p, 0);
    FADE_Update();
    ++steps;
  }
  // The integer division gives 7, so a restart in fewer than seven steps after the animation's end
  // fails.
  EXPECT_GE(steps, 255 / 32) << "the restart waits for the black";
  EXPECT_EQ(p.requestedState, 33);
  EXPECT_FLOAT_EQ(p.health, 4.0f);
  EXPECT_TRUE(GAME_IsNextState(GAME_STATE_RESTART_LEVEL));
}

// ---- The attack's hit test ----

struct Hit {
  Moby* moby;
  int32_t kind, weapon;
  float amount;
};
// Damage is a plain function with no context argument, so its calls are collected in a global that
// SetUp empties before each test.
std::vector<Hit> g_hits;
int32_t Damage(Moby* m, int32_t kind, int32_t weapon, const VEC4*, const VEC4*, Moby*, float amount) {
  g_hits.push_back({m, kind, weapon, amount});
  return 0;
}

class AltCharAttack : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hits.clear();
    // The hero's set-up reads the game state: this test's own, not a block an earlier test freed.
    std::memset(block_.get(), 0, sizeof(GameStateBlock));
    // The block has to be cleared and attached before PLAYER_Init, which reads it.
    GS_Attach(block_.get(), 0);
    PLAYER_Init(&heroObject);
    ALTCHAR_Init(&heroObject);
    // Facing +Z puts the attack point at z = 0.6, where Place sets its ring of objects.
    heroObject.heading.value = VEC4{0, 0, 1, 0};
  }
  // Spheres of radius 0.2 round the point 0.6 ahead of the character at the hit height.
  std::vector<Moby*> Place(int count, uint8_t kind) {
    MobyType* type = world_.Type(uint32_t(count), kind);
    type->damage = Damage;
    std::vector<Moby*> out;
    for (int i = 0; i < count; ++i) {
      Moby* m = &type->instances[i];
      const float a = 6.2831853f * float(i) / float(count);
      // Each centre is 0.3 from the attack point and each radius 0.2, so every sphere comes within
      // 0.1 of it. The ids start at 150 for kind 1 and 250 for kind 3, so two groups in one test
      // do not clash.
      MobyTestWorld::Place(m, 100 + uint32_t(i) + 50u * kind, 0.3f * std::cos(a), 0.4f, 0.6f + 0.3f * std::sin(a));
      const MobyCollPrim s = colltest::World::Sphere({0, 0, 0}, 0.2f);
      world_.Shape(m, {s}, {s});
      out.push_back(m);
    }
    return out;
  }
  std::unique_ptr<GameStateBlock> block_ = std::make_unique<GameStateBlock>();
  colltest::World world_{32};
};

TEST_F(AltCharAttack, OneSwingDamagesAtMostEightObjectsOnce) {
  // Ten objects that can be struck are two more than the limit, so a result of 8 shows the cap at
  // work and not a lack of targets.
  Place(10, 1);
  Place(2, 3);  // neither enemies nor breakables: never struck
  world_.Build();
  EXPECT_EQ(ALTCHAR_HitTest(&heroObject), 8);
  ASSERT_EQ(g_hits.size(), 8u);
  for (const Hit& h : g_hits) {
    EXPECT_EQ(h.moby->type->kind, 1);
    EXPECT_EQ(h.kind, 2);
    EXPECT_EQ(h.weapon, 1);
    EXPECT_FLOAT_EQ(h.amount, 1.0f);
  }
  EXPECT_EQ(ALTCHAR_HitTest(&heroObject), 0) << "the swing has hit";
  EXPECT_EQ(g_hits.size(), 8u);
  // The first swing left ALT_HIT set, which made the second call return 0; clearing it lets the
  // same objects be hit again.
  ALTCHAR_State().flags &= uint8_t(~ALT_HIT);  // the next swing
  EXPECT_EQ(ALTCHAR_HitTest(&heroObject), 8);
}

}  // namespace
