// test-labels: enemies faults
#include "EFFECTS/particles.h"
#include "MOBYS/BustyNurse/BustyNurse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/gamestate_block.h"
#include "CORE/level_backup.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

// The hero as a damage target: records the hits it takes.
struct Hit {
  int32_t kind, index;
  float amount, y;
  int count;
} g_Hit;
int32_t HeroDamage(Moby*, int32_t kind, int32_t index, const VEC4* point, const VEC4*, Moby*, float amount) {
  g_Hit = {kind, index, amount, point->y, g_Hit.count + 1};
  return 2;
}
int32_t HeroInit(Moby*) { return 1; }
void HeroDestroy(Moby*) {}
const MobyClass kHeroClass = {"TestHero", HeroInit, HeroDestroy, nullptr, HeroDamage};

class Nurse : public ::testing::Test {
 protected:
  // Blocks of 352 bytes: room for the controller's private block.
  Nurse() : world_(3, 8, sizeof(EnemyControllerState), 1024) {
    ctlType_ = world_.AddType(&EnemyController_Class, 1);
    nurseType_ = world_.AddType(&BustyNurse_Class, 4, MOBY_KIND_ENEMY);
    heroType_ = world_.AddType(&kHeroClass, 1);
    detect_ = world_.AddData<TriggerVolume>();
    lotest::MakeBox(detect_, {0, 0, 0}, {5, 5, 5});
    world_.Install();
    ctl_ = &ctlType_->instances[0];
    MobyTestWorld::Place(ctl_, 0xC0);
    EnemyController_FixLinks(ctl_);
    static_cast<EnemyControllerPvars*>(ctl_->pvars)->attackingMax = 3;
    static_cast<EnemyControllerPvars*>(ctl_->pvars)->firstWaveDist = 1.0f;
    static_cast<EnemyControllerPvars*>(ctl_->pvars)->secondWaveDist = 3.0f;
    {
      ErrCapture quiet;
      EnemyController_Init(ctl_);
    }
    for (uint32_t i = 0; i < 4; ++i) {
      Moby* n = N(i);
      MobyTestWorld::Place(n, 0x500 + i, 0, 0, 0);
      BustyNursePvars* p = P(i);
      std::memset(p, 0, sizeof *p);
      p->controller = reinterpret_cast<Moby*>(uintptr_t(world_.OffsetOf(ctl_)));
      p->detect = reinterpret_cast<TriggerVolume*>(uintptr_t(world_.OffsetOf(detect_)));
      p->health = 99.0f;  // whatever the level holds
      p->nav.state = NAV_STATE_NO_FLOOR;
    }
    hero_ = &heroType_->instances[0];
    MobyTestWorld::Place(hero_, 0xAE);
    HERO_SetMoby(hero_);
    lotest::PlaceHero(20, 0, 0);
    g_Hit = {};
  }
  ~Nurse() override { HERO_SetMoby(nullptr); }
  Moby* N(uint32_t i) { return &nurseType_->instances[i]; }
  BustyNursePvars* P(uint32_t i) { return static_cast<BustyNursePvars*>(N(i)->pvars); }
  BustyNurseState* S(uint32_t i) { return static_cast<BustyNurseState*>(N(i)->privateData); }
  EnemyControllerState* C() { return EnemyController_State(ctl_); }
  void Frames(Moby* n, int count) {
    for (int f = 0; f < count; ++f) BustyNurse_Update(n, 1.0f / 30);
  }

  MobyTestWorld world_;
  MobyType *ctlType_, *nurseType_, *heroType_;
  TriggerVolume* detect_;
  Moby *ctl_, *hero_;
  lotest::StubAnswers stubs_;
};

TEST_F(Nurse, InitReportsWhatIsMissingAndJoinsHerController) {
  struct Case {
    uint8_t state;
    bool controller, controllerIsNurse, detect;
    int32_t result;
    const char* text;
  } cases[] = {
      {2, true, false, true, 0,
       "Could not creat BustyNurse \"<0x00000500>\". Invalid state given. 2 given, must be one of the "
       "BUSTYNURSE_INIT_ states"},
      {0, false, false, true, 0, "Could not creat BustyNurse \"<0x00000500>\", has no enemy controller"},
      // A link to a moby of another type is no controller.
      {1, true, true, true, 0, "Could not creat BustyNurse \"<0x00000500>\", has no enemy controller"},
      {0, true, false, false, 0, "Could not creat BustyNurse \"<0x00000500>\", has no detect area"},
      {1, true, false, true, 1, ""},
  };
  for (const Case& c : cases) {
    BustyNursePvars* p = P(0);
    p->health = 99.0f;
    p->controller = !c.controller       ? nullptr
                    : c.controllerIsNurse ? reinterpret_cast<Moby*>(uintptr_t(world_.OffsetOf(N(1))))
                                          : reinterpret_cast<Moby*>(uintptr_t(world_.OffsetOf(ctl_)));
    p->detect = c.detect ? reinterpret_cast<TriggerVolume*>(uintptr_t(world_.OffsetOf(detect_))) : nullptr;
    N(0)->state = c.state;
    ErrCapture reports;
    EXPECT_EQ(BustyNurse_Init(N(0)), c.result) << c.text;
    EXPECT_EQ(reports.Text(0), c.text);
    EXPECT_TRUE(N(0)->flags & 0x1000);
    if (c.result == 0) {
      EXPECT_EQ(reports.Severity(0), ERR_WARNING);
      // A refused nurse holds no slot.
      EXPECT_EQ(C()->members[0].moby, nullptr);
    } else {
      EXPECT_EQ(p->health, 10.0f);
      EXPECT_EQ(p->controllerId, 0);
      EXPECT_EQ(C()->members[0].moby, N(0));
      EXPECT_EQ(C()->members[0].attackRadius, 0.5f);
      EXPECT_EQ(C()->members[0].idleRadius, 0.75f);
      EXPECT_EQ(N(0)->shadow & 0xF, MOBY_SHADOW_PROJECTED);
    }
  }
}

TEST_F(Nurse, StandsOrWandersAwayFromTheHeroAndAttacksWhenHeComes) {
  P(1)->wanderer = 1;
  ASSERT_EQ(BustyNurse_Init(N(0)), 1);
  ASSERT_EQ(BustyNurse_Init(N(1)), 1);
  Frames(N(0), 1);
  Frames(N(1), 1);
  EXPECT_EQ(N(0)->state, BUSTYNURSE_IDLE);
  EXPECT_EQ(N(1)->state, BUSTYNURSE_WANDER);
  const float d = std::hypot(P(1)->nav.target.x, P(1)->nav.target.y);
  EXPECT_GE(d, 2.0f);
  EXPECT_LE(d, 8.0f);
  lotest::PlaceHero(1, 0, 0);
  Frames(N(0), 1);
  EXPECT_EQ(N(0)->state, BUSTYNURSE_REACTION);
  Frames(N(0), 1);
  EXPECT_EQ(N(0)->state, BUSTYNURSE_ATTACK);
  EXPECT_EQ(C()->members[0].flags & ENEMYCTL_WANTS_ATTACK, ENEMYCTL_WANTS_ATTACK);
  EXPECT_EQ(C()->requestCount, 1);
}

// A point straight behind her: she turns round (either way) and walks there.
TEST_F(Nurse, ANurseTurnsRoundToAPointStraightBehindHer) {
  const VEC2 forwards[3] = {{0, 1}, {1, 0}, {-0.6f, 0.8f}};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const VEC2 f = forwards[i];
    Moby* n = N(i);
    P(i)->wanderer = 1;
    ASSERT_EQ(BustyNurse_Init(n), 1);
    Frames(n, 1);
    ASSERT_EQ(n->state, BUSTYNURSE_WANDER);
    n->matrix.m[12] = n->matrix.m[14] = 0.0f;
    n->matrix.m[8] = f.x, n->matrix.m[10] = f.y;
    n->matrix.m[0] = f.y, n->matrix.m[2] = -f.x;
    P(i)->nav.target = {-4.0f * f.x, -4.0f * f.y};
    P(i)->nav.state = NAV_STATE_NO_FLOOR;  // no floor here to follow
    int frames = 0;
    while (n->unk46 == 0 && frames < 300) {
      Frames(n, 1);
      ++frames;
    }
    EXPECT_EQ(n->unk46, 1) << "arrived after " << frames << " frames at " << n->matrix.m[12] << ", " << n->matrix.m[14];
    EXPECT_LT(std::hypot(n->matrix.m[12] + 4.0f * f.x, n->matrix.m[14] + 4.0f * f.y), 0.5f);
  }
}

TEST_F(Nurse, SlapsInTheConeAndPausesByTheAssistScale) {
  ASSERT_EQ(BustyNurse_Init(N(0)), 1);
  Moby* n = N(0);
  n->matrix.m[8] = 0, n->matrix.m[10] = 1;  // facing +z
  lotest::PlaceHero(0, 0.1f, 1.5f);
  n->state = BUSTYNURSE_ATTACK;
  EnemyController_RequestAttack(ctl_, 0);
  P(0)->nav.target = {0, 0};
  n->unk46 = 2;  // the slap
  Frames(n, 1);
  EXPECT_EQ(g_Hit.count, 1);
  EXPECT_EQ(g_Hit.kind, 2);
  EXPECT_EQ(g_Hit.index, 1);
  EXPECT_EQ(g_Hit.amount, 4.0f);
  EXPECT_FLOAT_EQ(g_Hit.y, 1.0f);
  EXPECT_EQ(n->unk46, 3);
  Frames(n, 1);
  EXPECT_EQ(n->unk46, 4);
  EXPECT_EQ(n->unk70, 0.0f);
  // In range and arrived: the next slap comes once the pause reaches 1.5 s times the assist
  // scale (single-precision sums of 1/30 fall just short of 1.5 after 45 steps: the 46th frame;
  // 1.8 s at assist level 2, 8 deaths, after 55 steps).
  static GameStateBlock block;  // stays attached: the assist level is read from it
  std::memset(&block, 0, sizeof block);
  GS_Attach(&block, 0);
  struct Pause {
    uint8_t deaths;
    int frames;
  } pauses[] = {{0, 46}, {8, 55}};
  for (const Pause& c : pauses) {
    block.deathCount = c.deaths;
    GS_UpdateAssistLevel();
    n->unk46 = 4;
    n->unk70 = 0.0f;
    int frames = 0;
    while (n->unk46 == 4 && frames < 100) {
      Frames(n, 1);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames) << int(c.deaths);
    EXPECT_EQ(n->unk46, 1);
  }
  block.deathCount = 0;
  GS_UpdateAssistLevel();

  // Out of the cone (beside her): no hit.
  g_Hit = {};
  lotest::PlaceHero(1.5f, 0.1f, 0);
  n->unk46 = 2;
  Frames(n, 1);
  EXPECT_EQ(g_Hit.count, 0);
  // Too high above her: no hit either.
  lotest::PlaceHero(0, 0.3f, 1.5f);
  n->unk46 = 2;
  Frames(n, 1);
  EXPECT_EQ(g_Hit.count, 0);
}

TEST_F(Nurse, DamageKindsFreezeDestroyAndFlinchWithAGap) {
  for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(BustyNurse_Init(N(i)), 1);
  const VEC4 at{0, 0, 0, 1};
  // Kind 6 freezes through her member record, kind 7 thaws.
  EXPECT_EQ(BustyNurse_Damage(N(0), 6, 0, &at, nullptr, nullptr, 0.0f), 2);
  EXPECT_TRUE(C()->members[0].flags & ENEMYCTL_SELF_UPDATE);
  EXPECT_TRUE(N(0)->flags & MOBY_FLAG_NO_ANIMATION);
  EXPECT_EQ(BustyNurse_Damage(N(0), 7, 0, &at, nullptr, nullptr, 0.0f), 2);
  EXPECT_FALSE(C()->members[0].flags & ENEMYCTL_SELF_UPDATE);
  // Kind 10: gone at once.
  EXPECT_EQ(BustyNurse_Damage(N(1), 10, 0, &at, nullptr, nullptr, 0.0f), 3);
  EXPECT_TRUE(N(1)->flags & MOBY_FLAG_DYING);
  EXPECT_EQ(C()->members[1].moby, nullptr);
  // Kind 11 destroys only when the hit kills.
  EXPECT_EQ(BustyNurse_Damage(N(2), 11, 0, &at, nullptr, nullptr, 4.0f), 2);
  EXPECT_EQ(BustyNurse_Damage(N(2), 11, 0, &at, nullptr, nullptr, 6.0f), 3);
  EXPECT_TRUE(N(2)->flags & MOBY_FLAG_DYING);
  EXPECT_NE(N(2)->state, BUSTYNURSE_LAUNCHED);
  // A kind-6 hit at 0 health does not freeze her; a killing hit launches her.
  P(3)->health = 0.0f;
  EXPECT_EQ(BustyNurse_Damage(N(3), 6, 0, &at, nullptr, nullptr, 1.0f), 3);
  EXPECT_FALSE(C()->members[3].flags & ENEMYCTL_SELF_UPDATE);
  EXPECT_EQ(N(3)->state, BUSTYNURSE_LAUNCHED);
  EXPECT_TRUE(N(3)->flags & 0x8);
  // Launched: every kind but 7 is ignored.
  EXPECT_EQ(BustyNurse_Damage(N(3), 2, 0, &at, nullptr, nullptr, 1.0f), 1);
}

TEST_F(Nurse, FlinchesOnlyAfterTheGapAndAPanickerThenAttacks) {
  N(0)->state = BUSTYNURSE_INIT_PANICKER;
  ASSERT_EQ(BustyNurse_Init(N(0)), 1);
  lotest::PlaceHero(1, 0, 0);
  Frames(N(0), 1);  // idle
  Frames(N(0), 1);  // reaction
  Frames(N(0), 1);  // the decision: panic
  EXPECT_EQ(N(0)->state, BUSTYNURSE_PANIC);
  const VEC4 at{1, 0, 0, 1};
  // Three frames since Init: within the gap a hit hurts without a flinch.
  EXPECT_EQ(BustyNurse_Damage(N(0), 2, 0, &at, nullptr, nullptr, 1.0f), 2);
  EXPECT_EQ(N(0)->state, BUSTYNURSE_PANIC);
  EXPECT_EQ(P(0)->health, 9.0f);
  S(0)->hitTimer = 1.5f;
  EXPECT_EQ(BustyNurse_Damage(N(0), 2, 0, &at, nullptr, nullptr, 1.0f), 2);
  EXPECT_EQ(N(0)->state, BUSTYNURSE_FLINCH);
  EXPECT_EQ(S(0)->hitTimer, 0.0f);
  S(0)->hitTimer = 2.0f;  // a second hit while flinching does not restart it
  EXPECT_EQ(BustyNurse_Damage(N(0), 2, 0, &at, nullptr, nullptr, 1.0f), 2);
  EXPECT_EQ(S(0)->hitTimer, 2.0f);
  Frames(N(0), 1);
  EXPECT_EQ(N(0)->state, BUSTYNURSE_ATTACK);
}

TEST_F(Nurse, KillingHitsLaunchByTheHitIndexAndSheDiesOnLanding) {
  for (uint32_t i = 0; i < 2; ++i) ASSERT_EQ(BustyNurse_Init(N(i)), 1);
  const VEC4 at{-1, 0, 0, 1};
  srand(7);
  BustyNurse_Damage(N(0), 2, 0, &at, nullptr, nullptr, 20.0f);
  srand(7);
  BustyNurse_Damage(N(1), 2, 3, &at, nullptr, nullptr, 20.0f);
  const VEC3 v0 = P(0)->launch.velocity, v3 = P(1)->launch.velocity;
  EXPECT_NEAR(v3.x / v0.x, 0.1666667f / 0.1f, 1e-4f);
  EXPECT_NEAR(v3.y / v0.y, 0.35f / 0.25f, 1e-4f);
  EXPECT_GT(v0.x, 0.0f);  // away from the blow
  // No floor here: she falls until the launch counts her landed, then goes with an effect.
  const int32_t effects = FX_EffectSpawnCount(BUSTYNURSE_DEATH_EFFECT);
  int frames = 0;
  while ((N(0)->flags & MOBY_FLAG_DYING) == 0 && frames < 1000) {
    Frames(N(0), 1);
    ++frames;
  }
  EXPECT_LT(frames, 1000);
  EXPECT_EQ(FX_EffectSpawnCount(BUSTYNURSE_DEATH_EFFECT) - effects, 1);
  EXPECT_EQ(C()->members[0].moby, nullptr);
}

TEST_F(Nurse, TypeLoadBuildsTheDeathEffect) {
  BustyNurse_TypeLoad(nurseType_);
  EXPECT_NE(FX_GetEffectRuntime(BUSTYNURSE_DEATH_EFFECT), nullptr);
}

TEST_F(Nurse, ANurseOfAFullControllerHoldsNoSlotAndLeavesItAloneWhenDestroyed) {
  for (EnemyControllerMember& m : C()->members) m.moby = hero_;  // twelve others
  ErrCapture reports;
  ASSERT_EQ(BustyNurse_Init(N(0)), 1);
  EXPECT_EQ(P(0)->controllerId, ENEMYCTL_NO_SLOT);
  EXPECT_EQ(reports.Text(0), "Enemy Controller \"<0x000000C0>\" is full");
  EXPECT_FALSE(N(0)->flags & MOBY_FLAG_OWNER_UPDATES);  // the moby pass updates her
  const EnemyControllerState before = *C();
  const VEC4 at{0, 0, 0, 1};
  EXPECT_EQ(BustyNurse_Damage(N(0), 6, 0, &at, nullptr, nullptr, 0.0f), 2);  // frozen by her own flags
  EXPECT_TRUE(N(0)->flags & MOBY_FLAG_OWNER_UPDATES);
  BustyNurse_SetState(N(0), BUSTYNURSE_ATTACK);
  MOBY_DestroyMoby(N(0), 0);
  EXPECT_EQ(std::memcmp(&before, C(), sizeof before), 0);
}

}  // namespace
