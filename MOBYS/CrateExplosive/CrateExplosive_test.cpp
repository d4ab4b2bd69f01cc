// test-labels: crates
// The explosive crate on level data: the fuse's steps, chained explosions, the quiet kind 10,
// the fuse pausing away from the camera, and what the explosion reaches.
#include "MOBYS/CrateExplosive/CrateExplosive.h"

#include <gtest/gtest.h>

#include <vector>

#include "CORE/Player/player.h"
#include "EFFECTS/fx_test_support.h"
#include "ENGINE/camera_shake.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/Crate/crate_test_level.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

using cratetest::Place;

// The hero is parked at (40, 0, 40), far beyond the 1.1 units that would light the crates the
// tests place, so a fuse burns only when a test wants it to.
class Explosive : public cratetest::CrateLevel {
 protected:
  void SetUp() override {
    CrateLevel::SetUp();
    PlaceHero(40, 0, 40);
  }
  // Hides the base class's Load and takes only the scene. Error reports during loading are
  // captured, and the camera shake is reset so that a test counts only its own sources.
  void Load(const std::string& scene) {
    ErrCapture quiet;
    LoadCrates(scene);
    CAM_ShakeReset();
    Play(1);  // state 0 to 1, the camera's cell chosen
  }
  static CrateExplosivePvars* Pv(Moby* m) { return static_cast<CrateExplosivePvars*>(m->pvars); }
  static bool Gone(Moby* m) { return !(m->flags & MOBY_FLAG_ACTIVE); }
  // Needs a crate that still has its draw entry; the fuse test checks that first. The mask drops
  // the top byte, so white compares as 0xFFFFFF.
  static uint32_t Colour(Moby* m) { return CrateShared_State(m)->entry->colour & 0xFFFFFFu; }
};

// Samples the crate after every frame and records the clock and colour whenever keyIdx moves. The
// ninth step explodes without advancing keyIdx, so eight changes are expected.
TEST_F(Explosive, TheFuseFlashesAndTicksEachSecondAndExplodesAtFour) {
  Load(Place("boom", "CrateExplosive", 5, 0, 5));
  Moby* m = MobyNamed("boom");
  ASSERT_EQ(m->state, EXPLOSIVE_IDLE);
  CrateExplosive_Arm(m);
  std::vector<float> stepTimes;
  std::vector<uint32_t> colours;
  uint8_t key = 0;
  int frames = 0;
  // The limit of 200 frames ends the loop if the crate never explodes; four seconds are about 120
  // frames.
  while (!Gone(m) && frames < 200) {
    Play(1);
    ++frames;
    if (!Gone(m) && Pv(m)->keyIdx != key) {
      key = Pv(m)->keyIdx;
      stepTimes.push_back(m->unk70);
      colours.push_back(CrateShared_State(m)->entry ? Colour(m) : 0xDEAD);
    }
  }
  ASSERT_EQ(stepTimes.size(), 8u) << "eight flash and tick steps, then the explosion";
  for (size_t i = 0; i < stepTimes.size(); ++i) {
    EXPECT_NEAR(stepTimes[i], 0.5f * float(i), 1.0f / 30.0f + 1e-4f) << "step " << i;
    EXPECT_EQ(colours[i] == 0xFFFFFFu, i % 2 == 0) << "white at whole seconds, normal at halves: step " << i;
  }
  EXPECT_NEAR(float(frames) / 30.0f, 4.0f, 2.0f / 30.0f + 1e-4f) << "the last step at 4 s, the explosion after it";
}

// Shooting each crate in turn covers both orders: the neighbour comes once after and once before
// the exploding crate in the instance list. At 2 units it lies inside the 2.5 radius, so it must
// be marked in the first frame and gone only in the second.
TEST_F(Explosive, TwoCrates2UnitsApartExplodeOnConsecutiveFramesWhateverTheirOrder) {
  for (const char* first : {"a", "b"}) {
    SCOPED_TRACE(first);
    Load(Place("a", "CrateExplosive", 5, 0, 5) + ",\n" + Place("b", "CrateExplosive", 7, 0, 5));
    Moby* shot = MobyNamed(first);
    Moby* other = MobyNamed(first[0] == 'a' ? "b" : "a");
    EXPECT_EQ(Hit(shot), MOBY_DAMAGE_KILLED);
    EXPECT_FALSE(Gone(shot)) << "it explodes at its next update";
    Play(1);
    EXPECT_TRUE(Gone(shot));
    EXPECT_FALSE(Gone(other));
    EXPECT_EQ(other->state, EXPLOSIVE_EXPLODING);
    Play(1);
    EXPECT_TRUE(Gone(other));
    // The fixture is torn down and set up by hand so that the second round loads into a fresh
    // level.
    TearDown();
    SetUp();
  }
}

// The plain crate stands one unit away, where a real explosion would break it. The chunk counter
// is never reset between levels, so it is compared with its value before the hit and not with
// zero.
TEST_F(Explosive, Kind10LeavesWithItsBoltsAndNoExplosion) {
  Load(Place("boom", "CrateExplosive", 5, 0, 5) + ",\n" + Place("near", "Crate", 6, 0, 5));
  const uint32_t chunks = CrateChunkController_Counter();
  EXPECT_EQ(Hit(MobyNamed("boom"), 10), MOBY_DAMAGE_KILLED);
  EXPECT_TRUE(Gone(MobyNamed("boom")));
  int bolts = 0;
  BoltActor_ForEach([&](BoltActor*) { ++bolts; });
  EXPECT_GT(bolts, 0);
  Play(2);
  EXPECT_EQ(fxtest::LiveCount(CrateShared_DebrisClass()), 0);
  EXPECT_EQ(fxtest::LiveCount(CrateShared_DebrisClassB()), 0);
  EXPECT_EQ(CrateChunkController_Counter(), chunks);
  EXPECT_FALSE(Gone(MobyNamed("near")));
  EXPECT_EQ(CAM_GetShake()->count, 0);
}

// The lit crate is still idle and falls under the 64 unit limit, so unk70 must stay exactly equal
// while the camera is 85 away and grow again when it returns.
TEST_F(Explosive, ALitCrateAwayFromTheCameraPausesItsFuse) {
  Load(Place("boom", "CrateExplosive", 5, 0, 5));
  Moby* m = MobyNamed("boom");
  CrateExplosive_Arm(m);
  Play(10);
  const float lit = m->unk70;
  EXPECT_GT(lit, 0.0f);
  SetCamera({5.0f, 2.0f, 90.0f});  // the same cell, 85 away
  Play(20);
  EXPECT_EQ(m->unk70, lit);
  SetCamera({5.0f, 2.0f, 0.0f});
  Play(5);
  EXPECT_GT(m->unk70, lit) << "resumed";
  // A crate that was shot explodes even far from the camera.
  SetCamera({5.0f, 2.0f, 90.0f});
  // The hit moves the crate out of the idle state, which lifts the distance limit, so one frame is
  // enough.
  Hit(m);
  Play(1);
  EXPECT_TRUE(Gone(m));
}

// One neighbour is 2.2 units from the explosion and breaks. The other is 4 units away, and even
// its near side at 3.5 is outside the radius.
TEST_F(Explosive, TheExplosionDamagesWithin2AndAHalfAndShakesTheCamera) {
  Load(Place("boom", "CrateExplosive", 5, 0, 5) + ",\n" + Place("near", "Crate", 7.2f, 0, 5) + ",\n" +
       Place("far", "Crate", 5, 0, 9));
  Moby* m = MobyNamed("boom");
  Hit(m);
  Play(1);
  EXPECT_TRUE(Gone(m));
  EXPECT_TRUE(Gone(MobyNamed("near")));
  EXPECT_FALSE(Gone(MobyNamed("far")));
  const CameraShake* shake = CAM_GetShake();
  ASSERT_EQ(shake->count, 1);
  const ShakeSource& s = shake->sources[0];
  EXPECT_EQ(s.innerSq, 25.0f);
  EXPECT_EQ(s.outerSq, 144.0f);
  EXPECT_EQ(s.minStrength, 8.0f);
  EXPECT_EQ(s.maxStrength, 10.0f);
  // A shake of half a second loses 1/15 of its life per frame and is over after fifteen.
  EXPECT_NEAR(s.lifeStep, -(1.0f / 30.0f) / 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(s.centre.x, 5.0f);
}

// Each explosive crate stands on a plain one, and breaking the plain one makes it fall. The first
// pair is near the camera, so the update sees the fall and lights the fuse.
TEST_F(Explosive, ACrateThatStartsToFallLightsItsFuseAndAnUnlitOneAwayFromTheCameraCannot) {
  Load(Place("base", "Crate", 5, 0, 5) + ",\n" + Place("boom", "CrateExplosive", 5, 1, 5) + ",\n" +
       Place("far base", "Crate", 5, 0, 30) + ",\n" + Place("far boom", "CrateExplosive", 5, 1, 30));
  SetCamera({5.0f, 2.0f, 0.0f});
  Play(1);
  Moby *boom = MobyNamed("boom"), *far = MobyNamed("far boom");
  Hit(MobyNamed("base"));
  Play(2);
  EXPECT_EQ(Pv(boom)->explode, 1) << "lit as soon as it falls";
  // From here the pairs are 75 and 100 units away. Falling goes on at that distance, but the
  // update that would notice it does not run for an idle crate.
  SetCamera({5.0f, 2.0f, -70.0f});  // both boxes now farther than 64 from the camera
  Play(1);
  Hit(MobyNamed("far base"));
  Play(1);
  EXPECT_EQ(State(far), CRATE_FALLING);
  Play(40);
  EXPECT_EQ(Pv(far)->explode, 0) << "away from the camera nothing lights it";
  EXPECT_NEAR(far->matrix.m[13], 0.0f, 1e-4f) << "it fell all the same";
}

// The level data asks for a lit fuse at step 200, far beyond the nine steps, and Init must
// overwrite both. After arming, three frames take only the step at 0 seconds, as the next is due
// at 0.5, so keyIdx is 1.
TEST_F(Explosive, InitStartsEveryCrateUnlitAtTheFirstStep) {
  Load(Place("boom", "CrateExplosive", 5, 0, 5, R"(, "pvars": {"explode": 1, "keyIdx": 200})"));
  Moby* m = MobyNamed("boom");
  EXPECT_EQ(Pv(m)->explode, 0);
  EXPECT_EQ(Pv(m)->keyIdx, 0);
  CrateExplosive_Arm(m);
  Play(3);
  EXPECT_EQ(Pv(m)->keyIdx, 1);
}

}  // namespace
