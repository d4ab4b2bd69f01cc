// test-labels: enemyctl enemies
#include "MOBYS/EnemyWave/EnemyWave.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

// An enemy of the test holding a wave link, as enemy types do in their Init.
struct WaveEnemyPvars {
  MobyLink enemyWave;
};
std::vector<Moby*> g_Released;
void OnRelease(Moby* m) { g_Released.push_back(m); }
int32_t WaveEnemyInit(Moby* m) {
  EnemyWave_Setup(m, &static_cast<WaveEnemyPvars*>(m->pvars)->enemyWave, OnRelease);
  return 1;
}
void WaveEnemyDestroy(Moby*) {}
void WaveEnemyUpdate(Moby*, float) {}
const MobyClass kWaveEnemy = {"TestWaveEnemy", WaveEnemyInit, WaveEnemyDestroy, WaveEnemyUpdate, nullptr,
                              "MobyLink enemyWave;", 4, 0};

constexpr float kDt = 1.0f / 30;

class Wave : public ::testing::Test {
 protected:
  // Blocks of 352 bytes: room for the controller's private block.
  Wave() : world_(4, 24, sizeof(EnemyControllerState), 1024) {
    waveType_ = world_.AddType(&EnemyWave_Class, 3);
    enemyType_ = world_.AddType(&kWaveEnemy, 14);
    ctlType_ = world_.AddType(&EnemyController_Class, 1);
    zone_ = world_.AddData<TriggerVolume>();
    lotest::MakeBox(zone_, {0, 0, 0}, {2, 2, 2});
    world_.Install();
    for (uint32_t i = 0; i < 3; ++i) MobyTestWorld::Place(W(i), 0x300 + i);
    for (uint32_t i = 0; i < 14; ++i) MobyTestWorld::Place(E(i), 0x400 + i);
    MobyTestWorld::Place(ctlType_->instances, 0xC0);
    EnemyController_FixLinks(ctlType_->instances);
    lotest::PlaceHero(10, 0, 0);
    g_Released.clear();
  }
  Moby* W(uint32_t i) { return &waveType_->instances[i]; }
  Moby* E(uint32_t i) { return &enemyType_->instances[i]; }
  Moby* Ctl() { return ctlType_->instances; }
  EnemyWavePvars* P(uint32_t i) { return static_cast<EnemyWavePvars*>(W(i)->pvars); }
  EnemyWaveState* S(uint32_t i) { return static_cast<EnemyWaveState*>(W(i)->privateData); }
  template <class T>
  T Offset(const void* p) {
    return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p)));
  }
  // Fixes up and creates wave i (its pvars set before), then adds enemies [first, first + n).
  int32_t Create(uint32_t i, uint32_t first = 0, uint32_t n = 0) {
    EnemyWave_FixLinks(W(i));
    const int32_t r = EnemyWave_Init(W(i));
    for (uint32_t k = first; k < first + n; ++k) {
      static_cast<WaveEnemyPvars*>(E(k)->pvars)->enemyWave = Offset<Moby*>(W(i));
      WaveEnemyInit(E(k));
    }
    return r;
  }
  void Frames(uint32_t wave, int count, float dt = kDt) {
    for (int f = 0; f < count; ++f) EnemyWave_Update(W(wave), dt);
  }

  MobyTestWorld world_;
  MobyType *waveType_, *enemyType_, *ctlType_;
  TriggerVolume* zone_;
  lotest::StubAnswers stubs_;
};

TEST_F(Wave, AWaveNeedsAStartCondition) {
  struct Case {
    bool trigger, destroyed, previous, controller;
    float timer;
    uint8_t state;
    int32_t result;
  } cases[] = {
      {false, false, false, false, 0, 0, 0}, {false, false, false, false, 2.0f, 0, 0},
      {false, false, false, true, 0, 0, 0},  {false, false, false, false, 0, 4, 1},
      {true, false, false, false, 0, 0, 1},  {false, true, false, false, 0, 0, 1},
      {false, false, true, false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    std::memset(P(0), 0, sizeof *P(0));
    P(0)->trigger = c.trigger ? Offset<TriggerVolume*>(zone_) : nullptr;
    P(0)->destroyedMoby = c.destroyed ? Offset<Moby*>(E(13)) : nullptr;
    P(0)->previousWave = c.previous ? Offset<Moby*>(W(1)) : nullptr;
    P(0)->enemyControllerToCheck = c.controller ? Offset<Moby*>(Ctl()) : nullptr;
    P(0)->timer = c.timer;
    W(0)->state = c.state;
    ErrCapture reports;
    EXPECT_EQ(Create(0), c.result);
    EXPECT_EQ(S(0)->previousDone, c.previous ? 0 : 1);
    if (!c.result) {
      EXPECT_EQ(reports.Severity(0), ERR_FATAL);
      EXPECT_EQ(reports.Text(0), "The enemy wave \"<0x00000300>\" has no start conditions. Failing creation...");
    } else {
      EXPECT_TRUE(reports.empty());
    }
  }
}

TEST_F(Wave, SetupHoldsUpToTwelveAndReleasesAtOnceWithoutAWave) {
  P(0)->trigger = Offset<TriggerVolume*>(zone_);
  ASSERT_EQ(Create(0, 0, 12), 1);
  EXPECT_EQ(S(0)->memberCount, 12);
  EXPECT_EQ(E(3)->flags & ENEMYWAVE_HELD_FLAGS, ENEMYWAVE_HELD_FLAGS);
  EXPECT_TRUE(g_Released.empty());
  ErrCapture reports;
  static_cast<WaveEnemyPvars*>(E(12)->pvars)->enemyWave = Offset<Moby*>(W(0));
  WaveEnemyInit(E(12));
  EXPECT_EQ(S(0)->memberCount, 12);
  EXPECT_EQ(reports.Severity(0), ERR_WARNING);
  EXPECT_EQ(reports.Text(0),
            "Could not add moby \"<0x0000040C>\" to wave \"<0x00000300>\". \"<0x00000300>\" is full.");
  EXPECT_FALSE(E(12)->flags & 0x400);
  // Objects that add themselves directly are refused alike.
  EXPECT_EQ(EnemyWave_AddMoby(W(0), E(13), nullptr), 0);
  EXPECT_EQ(S(0)->memberCount, 12);
  // A link to a moby that is no wave: the enemy is released at once; no link: nothing.
  static_cast<WaveEnemyPvars*>(E(13)->pvars)->enemyWave = Offset<Moby*>(E(1));
  WaveEnemyInit(E(13));
  ASSERT_EQ(g_Released.size(), 1u);
  EXPECT_EQ(g_Released[0], E(13));
  static_cast<WaveEnemyPvars*>(E(13)->pvars)->enemyWave = nullptr;
  WaveEnemyInit(E(13));
  EXPECT_EQ(g_Released.size(), 1u);
}

TEST_F(Wave, ReleasesInTheFrameTheConditionsHoldOrAfterItsTimer) {
  struct Case {
    float timer;
    int framesAfter;  // frames after the trigger frame until release
  } cases[] = {{0.0f, 0}, {2.0f, 61}};  // 60 single-precision steps of 1/30 leave 2.0 a trace above 0
  for (const Case& c : cases) {
    std::memset(P(0), 0, sizeof *P(0));
    W(0)->state = 0;
    W(0)->flags = MOBY_FLAG_ACTIVE;
    P(0)->trigger = Offset<TriggerVolume*>(zone_);
    P(0)->timer = c.timer;
    g_Released.clear();
    ASSERT_EQ(Create(0, 0, 3), 1);
    Frames(0, 5);
    EXPECT_TRUE(g_Released.empty());
    lotest::PlaceHero(0, 0, 0);
    int frames = 0;
    Frames(0, 1);
    while (g_Released.empty() && frames < 200) {
      Frames(0, 1);
      ++frames;
    }
    EXPECT_EQ(frames, c.framesAfter) << c.timer;
    EXPECT_EQ(g_Released.size(), 3u);
    EXPECT_EQ(W(0)->state, ENEMYWAVE_RELEASED);
    EXPECT_EQ(E(0)->flags & ENEMYWAVE_HELD_FLAGS, 0u);
    lotest::PlaceHero(10, 0, 0);
  }
}

TEST_F(Wave, RandomDelaysCountByDtAndThePendingCountFollowsEachRelease) {
  P(0)->trigger = Offset<TriggerVolume*>(zone_);
  P(0)->delayRandMax = 1.0f;
  P(0)->enemyControllerToCheck = Offset<Moby*>(Ctl());
  P(0)->enemyInControllerCount = 12;
  ASSERT_EQ(Create(0, 0, 3), 1);
  lotest::PlaceHero(0, 0, 0);
  srand(3);
  Frames(0, 1);
  EXPECT_EQ(W(0)->state, ENEMYWAVE_RELEASING);
  EnemyControllerState* c = EnemyController_State(Ctl());
  EXPECT_EQ(c->wavePending, 3u);
  // A large dt releases one per update.
  Frames(0, 1, 2.0f);
  EXPECT_EQ(g_Released.size(), 1u);
  EXPECT_EQ(c->wavePending, 2u);
  Frames(0, 2, 2.0f);
  EXPECT_EQ(g_Released.size(), 3u);
  EXPECT_EQ(c->wavePending, 0u);
  EXPECT_EQ(W(0)->state, ENEMYWAVE_RELEASED);
  // Each member once.
  EXPECT_NE(g_Released[0], g_Released[1]);
  EXPECT_NE(g_Released[1], g_Released[2]);
  EXPECT_NE(g_Released[0], g_Released[2]);

  // The timer state counts the fixed step, whatever dt is given.
  std::memset(P(1), 0, sizeof *P(1));
  P(1)->trigger = Offset<TriggerVolume*>(zone_);
  P(1)->timer = 1.0f;
  P(1)->enemyControllerToCheck = Offset<Moby*>(Ctl());
  P(1)->enemyInControllerCount = 12;
  ASSERT_EQ(Create(1, 3, 2), 1);
  Frames(1, 1);
  EXPECT_EQ(c->wavePending, 2u);
  Frames(1, 29, 5.0f);
  EXPECT_EQ(W(1)->state, ENEMYWAVE_TIMER);
  Frames(1, 1, 5.0f);
  EXPECT_EQ(W(1)->state, ENEMYWAVE_RELEASED);
  EXPECT_EQ(c->wavePending, 0u);
}

TEST_F(Wave, AControllerWithoutRoomKeepsTheWaveWaiting) {
  P(0)->trigger = Offset<TriggerVolume*>(zone_);
  P(0)->enemyControllerToCheck = Offset<Moby*>(Ctl());
  P(0)->enemyInControllerCount = 2;  // below the wave's 3 members: for ever
  ASSERT_EQ(Create(0, 0, 3), 1);
  lotest::PlaceHero(0, 0, 0);
  Frames(0, 100);
  EXPECT_EQ(W(0)->state, ENEMYWAVE_WAITING);
  P(0)->enemyInControllerCount = 4;
  EnemyController_Add(Ctl(), E(10), nullptr, 0, 0);
  EnemyController_Add(Ctl(), E(11), nullptr, 0, 0);  // 2 + 3 > 4
  Frames(0, 1);
  EXPECT_EQ(W(0)->state, ENEMYWAVE_WAITING);
  uint8_t slot = 1;
  EnemyController_Remove(Ctl(), &slot);  // 1 + 3 <= 4
  Frames(0, 1);
  EXPECT_EQ(W(0)->state, ENEMYWAVE_RELEASED);
}

TEST_F(Wave, ChainedWavesStartOnTheLastReleaseOrTheDestruction) {
  for (uint8_t destroyed = 0; destroyed < 2; ++destroyed) {
    for (uint32_t i = 0; i < 2; ++i) {
      std::memset(P(i), 0, sizeof *P(i));
      W(i)->state = 0;
      W(i)->flags = MOBY_FLAG_ACTIVE;
    }
    for (uint32_t k = 0; k < 4; ++k) E(k)->flags = MOBY_FLAG_ACTIVE;
    g_Released.clear();
    P(0)->trigger = Offset<TriggerVolume*>(zone_);
    P(1)->previousWave = Offset<Moby*>(W(0));
    P(1)->prevWaveDestroyed = destroyed;
    ASSERT_EQ(Create(0, 0, 2), 1);
    ASSERT_EQ(Create(1, 2, 2), 1);
    lotest::PlaceHero(0, 0, 0);
    Frames(0, 1);
    EXPECT_EQ(g_Released.size(), 2u);
    Frames(1, 1);
    EXPECT_EQ(g_Released.size(), destroyed ? 2u : 4u);
    if (!destroyed) continue;
    MOBY_DestroyMoby(E(0), 0);
    Frames(0, 1);
    Frames(1, 1);
    EXPECT_EQ(g_Released.size(), 2u);
    MOBY_DestroyMoby(E(1), 0);
    Frames(0, 1);  // all died: the first wave goes
    EXPECT_TRUE(W(0)->flags & MOBY_FLAG_DYING);
    Frames(1, 1);
    EXPECT_EQ(g_Released.size(), 4u);
  }
}

TEST_F(Wave, AMemberThatDiedUnseenStillCountsAndTheWaveEnds) {
  P(0)->trigger = Offset<TriggerVolume*>(zone_);
  ASSERT_EQ(Create(0, 0, 2), 1);
  lotest::PlaceHero(0, 0, 0);
  Frames(0, 1);
  MOBY_DestroyMoby(E(0), 0);
  E(0)->flags = 0;  // its dying countdown ran out while the wave was not updated
  Frames(0, 1);
  EXPECT_FALSE(W(0)->flags & MOBY_FLAG_DYING);
  MOBY_DestroyMoby(E(1), 0);
  Frames(0, 1);
  EXPECT_TRUE(W(0)->flags & MOBY_FLAG_DYING);

  // Held in state 4: waits; with no members it goes at its first update.
  std::memset(P(1), 0, sizeof *P(1));
  W(1)->state = ENEMYWAVE_HELD;
  ASSERT_EQ(Create(1, 4, 1), 1);
  Frames(1, 50);
  EXPECT_EQ(W(1)->state, ENEMYWAVE_HELD);
  EXPECT_FALSE(W(1)->flags & MOBY_FLAG_DYING);
  std::memset(P(2), 0, sizeof *P(2));
  W(2)->state = ENEMYWAVE_HELD;
  ASSERT_EQ(Create(2), 1);
  Frames(2, 1);
  EXPECT_TRUE(W(2)->flags & MOBY_FLAG_DYING);
}

}  // namespace
