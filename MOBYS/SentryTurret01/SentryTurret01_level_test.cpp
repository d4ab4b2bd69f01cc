// test-labels: enemies
// The sentry turret with the demo's animations on level data: its volleys by the firing
// animation's clock, with and without a head, and the vent after every second cycle.
#include <string>
#include <vector>

#include "ENGINE/moby_services.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "MOBYS/SentryTurret01Shot/SentryTurret01Shot.h"
#include "MOBYS/TieManipulator/TieManipulator.h"
#include "MOBYS/levelobject_harness.h"
#include "SHARED/error_capture.h"

namespace {

// The yard trigger serves both as the controller's update area and as the turret's detect volume.
// The GenericTieForm form must carry the signature SENTRYTURRET_HEAD_FORM, or mounting a head
// would fail and fall back to FIRE.
std::string Level() {
  std::string mobys;
  for (int i = 0; i < 40; ++i)
    mobys += R"(,{"name": "shot )" + std::to_string(i) + R"(", "type": "SentryTurret01Shot", "position": [0, 0, 0], "flags": 0})";
  return R"({
  "textures": [{"name": "demo_rock"}],
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}}},
  "world": "ground",
  "collision": {"text": "surface Ground flags=0x1\nuse Ground\nbox -32 -1 -32 32 0 32\n"},
  "triggers": [{"name": "yard", "kind": "box", "position": [0, 4, 0], "size": [30, 8, 30]}],
  "mobyTypes": [
    {"name": "EnemyController",
     "pvars": "TriggerLink updateArea; TriggerLink updateArea2; TriggerLink destroyTrigger; f32 firstWaveDist; f32 secondWaveDist; Toggle envColl; u8 attackingMax; Toggle destroyControllerToo; u8 pad[ 9 ];"},
    {"name": "SentryTurret01", "kind": 1,
     "pvars": "MobyLink enemyController; TriggerLink detect; MobyLink enemyWave; MobyLink door; Toggle usePointLights; u8 pad[15];",
     "forms": [{"name": "turret", "character": "turret.char",
                "primitives": [[{"kind": "sphere", "position": [0, 0.5, 0], "size": [0.6, 0, 0]}]]}]},
    {"name": "SentryTurret01Shot",
     "pvars": "Particle *pLength; Particle *pSphere; Moby *pController; Moby *pParent; f32 distTravelled; f32 collDist; u32 pad[2];"},
    {"name": "GenericTieForm", "forms": [{"name": "head", "signature": "0xF8946D98", "character": "debris.char"}]}
  ],
  "mobys": [
    {"name": "ctl", "type": "EnemyController", "pvars": {"updateArea": {"trigger": "yard"}}},
    {"name": "turret", "type": "SentryTurret01", "position": [0, 0, 10],
     "pvars": {"enemyController": {"moby": "ctl"}, "detect": {"trigger": "yard"}}},
    {"name": "head model", "type": "GenericTieForm", "position": [0, 0, 0], "flags": 0})" +
         mobys + "]}";
}

class TurretLevel : public lotest::LevelHarness {
 protected:
  // Counts by class and active flag, so shots that are listed in the level but not in flight are
  // left out.
  int ActiveShots() {
    int n = 0;
    const MobyLevel* level = MOBY_GetLevel();
    for (uint32_t i = 0; i < level->mobyCount; ++i) {
      const Moby& m = level->mobys[i];
      n += m.type && m.type->mobyClass == &SentryTurret01Shot_Class && (m.flags & MOBY_FLAG_ACTIVE);
    }
    return n;
  }
  // Its controller updates it from the first frame it runs; the wake animation then plays out.
  bool UntilFiring(Moby* t) {
    // The limit of 90 steps keeps a turret that never wakes from hanging the test; the caller
    // asserts on the result.
    for (int f = 0; f < 90 && t->state != SENTRY_TURRET01_FIRE; ++f) Step(1);
    return t->state == SENTRY_TURRET01_FIRE;
  }
  // The firing animation's times at which shots appeared, over the given updates.
  std::vector<float> Volleys(Moby* t, int frames) {
    // Finds volleys from outside, by watching the number of active shots rise between two steps.
    std::vector<float> times;
    int before = ActiveShots();
    for (int f = 0; f < frames; ++f) {
      // Time and state are read before the step, because they are what the turret's update starts
      // from. Read afterwards, the time would already have moved on and the state might have
      // changed.
      const float at = MOBY_GetAnimTime(t);
      const uint8_t state = t->state;
      Step(1);
      const int now = ActiveShots();
      if (now > before && state == SENTRY_TURRET01_FIRE) times.push_back(at);
      if (now > before) {
        EXPECT_EQ(now - before, 2) << "twin shots";
      }
      // Follows the count down as well, so shots that have ended do not hide the next volley.
      before = now;
    }
    return times;
  }
};

TEST_F(TurretLevel, TwoVolleysACycleWithoutAHeadAndNeverAVent) {
  Load(Level());
  Moby* t = MobyNamed("turret");
  ASSERT_TRUE(t && (t->flags & MOBY_FLAG_ACTIVE));
  ASSERT_NE(t->mixer, nullptr);
  // The first update takes the turret from RESET to DORMANT, and a wake call before that would be
  // ignored.
  Step(2);
  EXPECT_EQ(t->state, SENTRY_TURRET01_DORMANT);
  SentryTurret01_WaveStart(t);
  ASSERT_TRUE(UntilFiring(t));
  // Sixty steps cover about two cycles of the firing animation, enough for the three volleys
  // checked below.
  const std::vector<float> v = Volleys(t, 60);
  ASSERT_GE(v.size(), 3u);
  // Each volley in the first update whose start time has reached its volley time.
  EXPECT_NEAR(v[0], 0.2f, 1.0f / 30.0f + 1e-4f);
  // A volley may be late by up to one update but not early: for 0.2 the accepted range runs to
  // about 0.2333.
  EXPECT_GE(v[0], 0.2f - 1e-4f);
  EXPECT_NEAR(v[1], 0.733333f, 1.0f / 30.0f + 1e-4f);
  EXPECT_GE(v[1], 0.733333f - 1e-4f);
  EXPECT_NEAR(v[2], 0.2f, 1.0f / 30.0f + 1e-4f);  // the next cycle as the animation loops
  // Runs on for about four more cycles. Each of them ends with hasHead at 0, so FireStep has to
  // start the next cycle and not the vent.
  for (int f = 0; f < 120; ++f) {
    Step(1);
    EXPECT_NE(t->state, SENTRY_TURRET01_VENT);
  }
}

TEST_F(TurretLevel, WithAHeadFiveVolleysACycleAndAVentAfterEverySecondCycle) {
  Load(Level());
  Moby* t = MobyNamed("turret");
  ASSERT_NE(t->mixer, nullptr);
  Step(2);
  SentryTurret01_WaveStart(t);
  ASSERT_TRUE(UntilFiring(t));
  // Mounting the head in the middle of firing is allowed. Leaving HEAD_MOUNT enters FIRE afresh,
  // which clears the volley count and secondCycle, so the counting below starts on a first cycle.
  SentryTurret01_HeadMounted(t);
  ASSERT_EQ(t->state, SENTRY_TURRET01_HEAD_MOUNT);
  Moby* head = static_cast<SentryTurret01State*>(t->privateData)->head;  // spawned: it has no uid
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->type->mobyClass, &GenericTieForm_Class);
  EXPECT_TRUE(head->flags & MOBY_FLAG_ACTIVE);
  int frames = 0;
  while (t->state != SENTRY_TURRET01_FIRE && frames++ < 60) Step(1);
  ASSERT_EQ(t->state, SENTRY_TURRET01_FIRE);
  std::vector<float> v;
  frames = 0;
  // Steps one update at a time so that the loop stops right when FIRE ends; the limit of 200 ends
  // the test if the vent never comes.
  while (t->state == SENTRY_TURRET01_FIRE && frames < 200) {
    const std::vector<float> one = Volleys(t, 1);
    v.insert(v.end(), one.begin(), one.end());
    ++frames;
  }
  EXPECT_EQ(t->state, SENTRY_TURRET01_VENT);
  ASSERT_EQ(v.size(), 10u);  // two cycles of five
  const float times[5] = {0.1f, 0.266667f, 0.5f, 0.7f, 0.933333f};
  // The index wraps at five: volley 6 is the second of the second cycle and is held against
  // 0.266667.
  for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], times[i % 5], 1.0f / 30.0f + 1e-4f) << i;
  // Two cycles of about 30 updates each, with some slack for the updates in which the states
  // change.
  EXPECT_NEAR(frames, 60, 3);
}

}  // namespace
