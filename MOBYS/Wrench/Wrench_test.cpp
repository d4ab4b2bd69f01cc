// test-labels: weapons wrench
#include "MOBYS/Wrench/Wrench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CORE/gamestate_accessors.h"
#include "tests/call_recorder.h"
#include "ENGINE/anim_types.h"
#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/sprites.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/Wrench/wrench_test_support.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kThrowFlag = 0x800;

class WrenchTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    weaponrig::Rig::SetUp();
    Wrench_Shared = kRecordedRoutines;
  }
  void TearDown() override {
    Wrench_Shared = Wrench_SharedRoutines;
    weaponrig::Rig::TearDown();
  }
  // The level's Wrench, spawned and owned as the hero's set-up does, and a hero moby whose
  // animation time the test sets.
  Moby* Ready() {
    type_ = AddWeaponType(Wrench_Class, 1, SIG_CalcCaseInsensitiveSignature("WrenchDefault"));
    Build();
    MATRIX4 unit{};
    unit.m[0] = unit.m[5] = unit.m[10] = unit.m[15] = 1.0f;
    Moby* w = MOBY_SpawnMoby(type_, SIG_CalcCaseInsensitiveSignature("WrenchDefault"), &unit, 255);
    EXPECT_NE(w, nullptr);
    P(w)->owner = &hero();
    hero().heldWeapon = w;
    mixer_ = ANIM_Mixer{};
    hero().heroMoby->mixer = &mixer_;
    hero().state = 0;
    calls_.clear();
    return w;
  }
  void HeroAnim(int32_t id, float t) {
    hero().currentAnim = id;
    mixer_.trackSlots[0].time = t;
  }
  // The post-pose pass of a new frame.
  void PostPose(Moby* w) {
    P(w)->postPoseDone = 0;
    Wrench_PostPose(w);
  }
  static WrenchPrivate* P(Moby* m) { return static_cast<WrenchPrivate*>(m->privateData); }
  MobyType* type_ = nullptr;
  alignas(16) ANIM_Mixer mixer_{};
};

TEST_F(WrenchTest, ClassRecordAndSignature) {
  EXPECT_EQ(Wrench_Class.privateSize, 260u);
  EXPECT_EQ(Wrench_Class.pvarsSize, 0u);
  EXPECT_EQ(Wrench_Class.damage, nullptr);
  EXPECT_EQ(WRENCH_SIG, SIG_CalcCaseInsensitiveSignature("Wrench"));
  EXPECT_EQ(MOBY_FindClass(WRENCH_SIG), &Wrench_Class);
  EXPECT_EQ(Wrench_SwingCallbacks.damage, &Wrench_Hit);
  EXPECT_EQ(Wrench_ThrowParams.damage, &Wrench_Hit);
  EXPECT_FLOAT_EQ(Wrench_ThrowParams.progressStep * 94.0f, 1.0f);
}

// One table over the hero state, sub-state and animation time: whether the post-pose pass strikes.
TEST_F(WrenchTest, StrikeWindowsByHeroStateAndAnimationTime) {
  Moby* w = Ready();
  struct Case {
    int16_t state;
    uint16_t sub;
    float t;
    int strikes;
  } const cases[] = {
      {9, 0, 0.5666667f, 0}, {9, 0, 0.567f, 1},   {9, 0, 0.7f, 1},     {9, 0, 0.7333333f, 0}, {9, 0, 0.2f, 0},
      {10, 0, 0.0f, 1},      {11, 0, 2.0f, 1},    {17, 0, 0.0f, 1},    {18, 0, 5.0f, 1},      {31, 5, 0.6f, 1},
      {31, 5, 0.8f, 0},      {31, 4, 0.6f, 0},    {19, 0, 0.6f, 0},    {22, 0, 0.6f, 0},      {0, 0, 0.6f, 0},
  };
  for (const Case& c : cases) {
    hero().state = c.state;
    hero().subState = c.sub;
    HeroAnim(9, c.t);
    calls_.clear();
    PostPose(w);
    EXPECT_EQ(Count("WrenchShared_SwingStrikes"), c.strikes) << c.state << "/" << c.sub << " at " << c.t;
    EXPECT_EQ(Count("WrenchShared_BuildSwingSegment"), 1);
  }
  // The pass is reached more than once a frame: its work runs once, and again after an update.
  hero().state = 10;
  calls_.clear();
  PostPose(w);
  Wrench_PostPose(w);
  Wrench_PostPose(w);
  EXPECT_EQ(Count("WrenchShared_BuildSwingSegment"), 1);
  Wrench_Update(w, kDt);
  Wrench_PostPose(w);
  EXPECT_EQ(Count("WrenchShared_BuildSwingSegment"), 2);
  EXPECT_EQ(Count("WrenchShared_SwingStrikes"), 2);
}

TEST_F(WrenchTest, HitDamageByChallengeAndLevelWithItsMultipliers) {
  Moby* target = AddTarget({3, 1, 4});
  Moby* w = Ready();
  GameStateBlock* b = GS_GetBlock();
  struct Case {
    uint32_t challenge;
    int32_t highestDone;  // 0: nothing completed
    int16_t heroState;
    uint8_t throwState;
    int32_t fullSet;
    float damage;
  } const cases[] = {
      {0, 1, 0, 0, 0, 1.0f},    {0, 10, 0, 0, 0, 37.0f},  {1, 3, 0, 0, 0, 47.0f},       {2, 5, 0, 0, 0, 100.0f},
      {0, 0, 0, 0, 0, 1.0f},    {1, 0, 0, 0, 0, 37.0f},   {1, 10, 18, 0, 0, 100.0f * 1.6f},
      {0, 10, 18, 2, 0, 37.0f},  // thrown: x 1.0 even in state 18
      {2, 10, 18, 0, 13, 0.0f},  // full set 13 deals nothing
      // Challenge level 3 lies past the table's rows: it deals as level 2.
      {3, 1, 0, 0, 0, 100.0f},  {3, 7, 0, 0, 0, 100.0f},
  };
  for (const Case& c : cases) {
    b->challengeMode = c.challenge;
    for (uint32_t l = 1; l <= 10; ++l) GS_SetLevelDone(l, int32_t(l) == c.highestDone);
    hero().state = c.heroState;
    hero().armorCombo = c.fullSet;
    w->unk46 = c.throwState;
    P(w)->shared.hitCount = 0;
    hits_.clear();
    const VEC3 point{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(Wrench_Hit(w, target, &point), 2);
    ASSERT_EQ(hits_.size(), 1u);
    EXPECT_FLOAT_EQ(hits_[0].amount, c.damage) << c.challenge << " " << c.highestDone << " " << c.heroState;
  }
  // The hook's arguments: kind 2, reaction 1, the point with w 1, the horizontal unit direction
  // from the hero to the victim, the wrench as the source.
  const weaponrig::Hit& h = hits_[0];
  EXPECT_EQ(h.victim, target);
  EXPECT_EQ(h.kind, 2);
  EXPECT_EQ(h.grade, 1);
  EXPECT_EQ(h.source, w);
  EXPECT_FLOAT_EQ(h.point.x, 1.0f);
  EXPECT_FLOAT_EQ(h.point.z, 3.0f);
  EXPECT_FLOAT_EQ(h.point.w, 1.0f);
  EXPECT_FLOAT_EQ(h.direction.x, 0.6f);
  EXPECT_FLOAT_EQ(h.direction.y, 0.0f);
  EXPECT_FLOAT_EQ(h.direction.z, 0.8f);
  EXPECT_EQ(P(w)->shared.hitList[0], target);
  EXPECT_EQ(P(w)->shared.hitCount, 1);
}

// A pass may report 32 contacts while the struck list holds 16: the 17th on is not struck.
TEST_F(WrenchTest, NoMoreStrikesOnceSixteenAreListed) {
  std::vector<Moby*> targets;
  for (int i = 0; i < 20; ++i) targets.push_back(AddTarget({float(i), 1, 2}));
  Moby* w = Ready();
  const VEC3 point{0, 1, 1};
  for (Moby* t : targets) Wrench_Hit(w, t, &point);
  EXPECT_EQ(hits_.size(), 16u);
  EXPECT_EQ(P(w)->shared.hitCount, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(P(w)->shared.hitList[i], targets[size_t(i)]);
  EXPECT_EQ(Wrench_Hit(w, targets[19], &point), 0);
  EXPECT_EQ(hits_.size(), 16u);
  // Nor does a later strike pass of the same swing run.
  hero().state = 10;
  calls_.clear();
  PostPose(w);
  EXPECT_EQ(Count("WrenchShared_SwingStrikes"), 0);
  P(w)->shared.hitCount = 15;
  PostPose(w);
  EXPECT_EQ(Count("WrenchShared_SwingStrikes"), 1);
}

// The per-swing flags clear on a change of hero state or sub-state, except along the slam chain
// and during a throw.
TEST_F(WrenchTest, PerSwingFlagsClearOnAStateChangeButTheSlamChainAndAThrow) {
  Moby* w = Ready();
  struct Case {
    int16_t from;
    uint16_t fromSub;
    int16_t to;
    uint16_t toSub;
    bool throwing;
    bool cleared;
  } const cases[] = {
      {16, 0, 17, 0, false, false}, {17, 0, 18, 0, false, false}, {18, 0, 19, 0, false, false},
      {9, 0, 10, 0, false, true},   {10, 0, 11, 0, false, true},  {19, 0, 16, 0, false, true},
      {16, 0, 18, 0, false, true},  {31, 4, 31, 5, false, true},  {9, 0, 9, 0, false, false},
      {9, 0, 10, 0, true, false},
  };
  for (const Case& c : cases) {
    hero().flags &= ~kThrowFlag;
    hero().state = c.from;
    hero().subState = c.fromSub;
    Wrench_Update(w, kDt);
    WrenchPrivate* p = P(w);
    p->shared.hitCount = 3;
    p->shared.impactShown = 1;
    p->swingFxDone = 1;
    p->slamStarted = 1;
    Wrench_SlamDone = 1;
    if (c.throwing) hero().flags |= kThrowFlag;
    hero().state = c.to;
    hero().subState = c.toSub;
    Wrench_Update(w, kDt);
    const bool cleared = p->shared.hitCount == 0;
    EXPECT_EQ(cleared, c.cleared) << c.from << "/" << c.fromSub << " -> " << c.to << "/" << c.toSub;
    EXPECT_EQ(p->shared.impactShown == 0, c.cleared);
    EXPECT_EQ(p->swingFxDone == 0, c.cleared);
    EXPECT_EQ(p->slamStarted == 0, c.cleared);
    EXPECT_EQ(Wrench_SlamDone == 0, c.cleared);
    // During a throw the last state seen is not stored: the change counts once the throw ends.
    EXPECT_EQ(p->lastHeroState, c.throwing ? uint8_t(c.from) : uint8_t(c.to));
  }
}

TEST_F(WrenchTest, ThrowFromRequestToCatchAndCooldown) {
  fxtest::ParticleMemory();
  Moby* w = Ready();
  EXPECT_TRUE(Wrench_CanThrow(w));
  HeroAnim(55, 0.3f);
  EXPECT_FALSE(Wrench_CanThrow(w));  // the throw animation plays
  hero().state = 36;
  hero().firstPerson.flags &= ~0x04u;
  // The plain wrench handles the hero state every second frame.
  Wrench_Update(w, kDt);
  Wrench_Update(w, kDt);
  EXPECT_EQ(w->unk46, WRENCH_THROW_REQUESTED);
  EXPECT_NE(hero().firstPerson.flags & 0x04u, 0u) << "the aim flag raised";
  EXPECT_FALSE(Wrench_Start(w));
  // It waits until the throw animation passes 1.1 s.
  HeroAnim(55, 1.09f);
  Wrench_Update(w, kDt);
  EXPECT_EQ(w->unk46, WRENCH_THROW_REQUESTED);
  EXPECT_FALSE(hero().flags & kThrowFlag);
  HeroAnim(55, 1.11f);
  Wrench_Update(w, kDt);
  EXPECT_EQ(w->unk46, WRENCH_FLYING);
  EXPECT_TRUE(hero().flags & kThrowFlag);
  EXPECT_EQ(Count("WrenchShared_StartThrow"), 1);
  for (FX_QuadPrimitive* s : P(w)->linkSprites) {
    ASSERT_NE(s, nullptr) << "six link sprites";
    EXPECT_EQ(s->colour, 0xAA22AADDu);
  }
  // Flight: the thrown wrench's position goes to the bolts' second collect point every frame.
  for (int i = 0; i < 3; ++i) {
    w->matrix.m[12] = 2.0f + float(i);
    w->matrix.m[14] = 5.0f;
    BoltActor_SetCollectPoint2({0, 10000, 0});
    Wrench_Update(w, kDt);
    const VEC3 at = BoltActor_GetCollectPoint2();
    EXPECT_FLOAT_EQ(at.x, 2.0f + float(i));
    EXPECT_FLOAT_EQ(at.z, 5.0f);
  }
  EXPECT_EQ(w->unk46, WRENCH_FLYING);
  stubAnswers_["WrenchShared_UpdateThrow"] = 1;  // back in the hand
  Wrench_Update(w, kDt);
  EXPECT_EQ(w->unk46, WRENCH_RETURNED);
  stubAnswers_.erase("WrenchShared_UpdateThrow");
  // Returned: sprites freed, flag and aim cleared; the cooldown stays 30 while the hero stays in 36.
  calls_.clear();
  HeroAnim(0, 0.0f);
  for (int i = 0; i < 5; ++i) {
    Wrench_Update(w, kDt);
    EXPECT_EQ(P(w)->throwCooldown, 30);
    EXPECT_FALSE(Wrench_CanThrow(w));
  }
  EXPECT_GE(Count("WrenchShared_StopThrowSound"), 1);
  EXPECT_FALSE(hero().flags & kThrowFlag);
  for (FX_QuadPrimitive* s : P(w)->linkSprites) EXPECT_EQ(s, nullptr);
  // Leaving state 36 ends the throw; then 30 frames of cooldown.
  hero().state = 0;
  Wrench_Update(w, kDt);
  EXPECT_EQ(w->unk46, WRENCH_IDLE);
  int frames = 0;
  while (!Wrench_CanThrow(w) && frames < 100) {
    Wrench_Update(w, kDt);
    ++frames;
  }
  EXPECT_EQ(frames, 30);
  EXPECT_TRUE(Wrench_Start(w));
  PAR_Shutdown();
}

TEST_F(WrenchTest, LinkSpriteColoursAndNoneForSetsOneAndThirteen) {
  fxtest::ParticleMemory();
  Moby* w = Ready();
  struct Case {
    int32_t set;
    int sprites;
    uint32_t colour;
  } const cases[] = {{0, 6, 0xAA22AADD}, {4, 6, 0xFFFFFF89}, {12, 6, 0xFFFFFF89}, {5, 6, 0xFF002080},
                     {9, 6, 0xFFC47AAB}, {10, 6, 0xFF558C70}, {7, 6, 0xAA22AADD}, {1, 0, 0}, {13, 0, 0}};
  hero().state = 36;
  for (const Case& c : cases) {
    hero().armorCombo = c.set;
    w->unk46 = WRENCH_THROW_REQUESTED;
    Wrench_UpdateThrow(w);
    int made = 0;
    for (FX_QuadPrimitive* s : P(w)->linkSprites)
      if (s) {
        ++made;
        EXPECT_EQ(s->colour, c.colour) << c.set;
      }
    EXPECT_EQ(made, c.sprites) << c.set;
    Wrench_FreeLinkSprites(w);
    for (FX_QuadPrimitive* s : P(w)->linkSprites) EXPECT_EQ(s, nullptr);
  }
  PAR_Shutdown();
}

// A menu that shows the hero model refreshes the wrench: a throw under way ends at the next update.
TEST_F(WrenchTest, RefreshEndsAThrowAtTheNextUpdate) {
  Moby* w = Ready();
  hero().state = 36;
  w->unk46 = WRENCH_FLYING;
  hero().flags |= kThrowFlag;
  Wrench_RefreshAll();
  EXPECT_EQ(w->unk46, WRENCH_RETURNED);
  Wrench_Update(w, kDt);
  EXPECT_FALSE(hero().flags & kThrowFlag);
  EXPECT_EQ(P(w)->throwCooldown, 30);
  // Outside state 36 the refresh leaves the wrench alone.
  hero().state = 0;
  Wrench_Update(w, kDt);
  EXPECT_EQ(w->unk46, WRENCH_IDLE);
  w->unk46 = WRENCH_FLYING;
  Wrench_RefreshAll();
  EXPECT_EQ(w->unk46, WRENCH_FLYING);
}

TEST_F(WrenchTest, TrailStyleByFullSetAndThePlainWrenchEverySecondFrame) {
  const int32_t styles[14] = {0, 1, 4, 3, 2, 5, 6, 7, 1, 3, 4, 2, 6, 7};
  for (int32_t set = 0; set < 14; ++set) EXPECT_EQ(Wrench_TrailStyle(set), styles[set]) << set;
  Moby* w = Ready();
  struct Case {
    int16_t state;
    uint16_t sub;
    int32_t trail;  // -1: none
  } const cases[] = {{9, 0, 0}, {10, 0, 1}, {11, 0, 2}, {18, 0, 3}, {17, 0, -1}, {22, 0, -1},
                     {55, 6, 0}, {55, 2, -1}, {31, 5, 0}, {31, 1, -1}};
  for (int32_t set : {0, 3}) {
    hero().armorCombo = set;
    for (const Case& c : cases) {
      hero().state = c.state;
      hero().subState = c.sub;
      calls_.clear();
      for (int i = 0; i < 4; ++i) Wrench_Update(w, kDt);
      int expected = c.trail < 0 ? 0 : set == 0 ? 2 : 4;
      EXPECT_EQ(Count("WrenchShared_DrawSwingTrail"), expected) << set << ": " << c.state << "/" << c.sub;
      for (const weaponrig::Call& call : calls_)
        if (call.name == "WrenchShared_DrawSwingTrail") {
          EXPECT_EQ(call.a, c.trail);
          EXPECT_EQ(call.b, Wrench_TrailStyle(set));
        }
    }
  }
}

}  // namespace
