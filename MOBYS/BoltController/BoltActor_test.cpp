// test-labels: bolts
// The bolt actors on level data: spewing and the budget, motion, collection and the magnet.
#include "MOBYS/BoltController/BoltActor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/particle_type_modules.h"
#include "MOBYS/BoltController/BoltController.h"
#include "MOBYS/BoltController/bolt_test_level.h"
#include "SHARED/error_capture.h"

namespace {

// The source stands at height 1 over the origin, which the launch test uses to predict positions.
constexpr char kController[] =
    R"({"name": "bolt budget", "type": "BoltController", "pvars": {"boltAmnt": 1000, "boltAmountReplay": 2000}},
       {"name": "source", "type": "BoltGrabber", "form": 0, "position": [0, 1, 0]})";
// Starts with a comma because it is appended to a list of types that already has entries.
constexpr char kGrabber[] = R"(, {"name": "BoltGrabber", "forms": [{"name": "grabber", "model": "thing"}]})";

// Puts the hero about 28 from the origin: outside the collect radius of 6, so bolts are left
// alone, yet inside the 32 at which a flight is cut short.
class BoltActors : public bolttest::BoltLevel {
 protected:
  void SetUp() override {
    BoltLevel::SetUp();
    PlaceHero(20, 0, 20);
  }
  Moby* Source() { return MobyNamed("source"); }
  static uint32_t Collected() { return LEVEL_GetBoltsCollected(); }
};

// Reads the live actors in order, so it checks the spawn order as well as the split.
TEST_F(BoltActors, SpewSplitsIntoTheFewestBoltsSpawnedFromTheSmallestUp) {
  LoadBolts(kGrabber, kController);
  ASSERT_NE(BoltController_Get(), nullptr);
  struct Case {
    uint32_t amount;
    std::vector<uint16_t> denominations;
  };
  // 1234 is two 500s, two 100s, one 20, two 5s and four 1s, listed from the smallest. An amount of
  // 0 spawns nothing.
  const Case cases[] = {{0, {}}, {4, {0, 0, 0, 0}}, {1234, {0, 0, 0, 0, 1, 1, 2, 3, 3, 4, 4}}};
  for (const Case& c : cases) {
    // Leaves only this case's bolts in the list; the spawned counter keeps running, so it is
    // compared as a difference.
    ACTOR_ClearClass(BoltActor_Class());
    const uint32_t before = LEVEL_GetBoltsSpawned();
    BoltActor_SpewAmount(Source(), c.amount);
    std::vector<uint16_t> got;
    for (BoltActor* b : Live()) got.push_back(b->denomination);
    EXPECT_EQ(got, c.denominations) << c.amount;
    EXPECT_EQ(LEVEL_GetBoltsSpawned() - before, c.amount);
  }
}

// No frame runs here, so each body still holds exactly what the launch gave it.
TEST_F(BoltActors, LaunchesFromTheSourceWithinTheirRanges) {
  LoadBolts(kGrabber, kController);
  Moby* src = Source();
  for (int i = 0; i < 200; ++i) {
    BoltActor* b = BoltActor_Spawn(0, src);
    ASSERT_NE(b, nullptr);
    const VEC3 v = b->body.velocity;
    EXPECT_TRUE(v.x >= -0.067f && v.x < 0.067f && v.z >= -0.067f && v.z < 0.067f) << v.x << " " << v.z;
    EXPECT_TRUE(v.y >= 0.1f && v.y < 0.15f) << v.y;
    // The source is at x 0 and height 1 without rotation, so the offsets are the velocity times
    // 0.15 sideways and times 0.5 upward.
    EXPECT_NEAR(b->position.x, v.x * 0.15f, 1e-6f);
    EXPECT_NEAR(b->position.y, 1.0f + v.y * 0.5f, 1e-6f);
    EXPECT_EQ(b->state, BOLT_BOUNCING);
    EXPECT_EQ(b->timer, 60.0f);
    EXPECT_EQ(b->carrier, nullptr);
    // Recovers the angle from its sine and cosine; the bounds are the launch range 0.05 to 0.125
    // with a little room for rounding.
    const float spin = std::atan2(b->body.spinSine, b->body.spinCosine);
    EXPECT_TRUE(spin >= 0.0499f && spin < 0.1251f) << spin;
  }
}

TEST_F(BoltActors, AFullActorPoolPaysAtOnce) {
  LoadBolts(kGrabber, kController);
  int spawned = 0;
  while (BoltActor_Spawn(0, Source())) ++spawned;
  EXPECT_GT(spawned, 1000);
  EXPECT_EQ(Collected(), 1u);  // the one that found no actor
  // Neither bolt finds an actor, so 520 joins the 1 already paid and the actor count stays the
  // same.
  BoltActor_SpewAmount(Source(), 520);  // a 500, a 20
  EXPECT_EQ(Collected(), 521u);
  EXPECT_EQ(BoltActor_Count(), spawned);
}

TEST_F(BoltActors, SpewedBoltsBounceSettleRestAndStayUntilTheHeroComes) {
  LoadBolts(kGrabber, kController);
  // Splits into a 20, a 5 and a 1, one bolt of each.
  BoltActor_SpewAmount(Source(), 26);
  // Indexed by place in the live list. That works because no bolt is removed during these frames,
  // which the size check in the loop confirms.
  std::vector<int> settledAt(3, -1), restedAt(3, -1);
  for (int f = 1; f <= 200; ++f) {
    Frames(1);
    const auto bolts = Live();
    ASSERT_EQ(bolts.size(), 3u) << "frame " << f;
    for (size_t i = 0; i < 3; ++i) {
      if (bolts[i]->state == BOLT_SETTLING && settledAt[i] < 0) settledAt[i] = f;
      if (bolts[i]->state == BOLT_RESTING && restedAt[i] < 0) restedAt[i] = f;
    }
  }
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_GT(settledAt[i], 0) << i;
    EXPECT_GE(restedAt[i] - settledAt[i], 15) << "the blend takes 15 frames";
  }
  for (BoltActor* b : Live()) {
    // The height is the bolt's radius, 0.12, over ground at 0.
    EXPECT_NEAR(b->position.y, 0.12f, 0.05f) << "on the ground";
    EXPECT_NEAR(b->forward.y, 0.0f, 1e-3f) << "lying flat";
  }
  EXPECT_EQ(Collected(), 0u);
  // Just inside the radius of 6, since the small height difference adds almost nothing to 5.9.
  PlaceHero(Live()[0]->position.x + 5.9f, 0, Live()[0]->position.z);
  Frames(1);
  EXPECT_EQ(Live()[0]->state, BOLT_COLLECTED);
  // Twice the 60 or so passes that a flight can last.
  Frames(120);
  EXPECT_EQ(Collected(), 26u) << "every bolt near the hero is paid";
  EXPECT_EQ(BoltActor_Count(), 0);
}

// Covers two ways to miss a landing: the timer running out, and a step that finds nothing below.
// In both cases the full value of 5 must arrive.
TEST_F(BoltActors, ABoltWithoutALandingIsRescuedAfterSixtyFrames) {
  LoadBolts(kGrabber, kController);
  // Thrown fast off the edge of the world: its looks ahead are cut short and find nothing, the
  // timer runs down a frame at a time, and the bolt flies to the hero before 60 frames are out.
  const VEC3 edge{20, 30, 0}, fast{0.5f, 0, 0}, none{}, r{1, 0, 0}, u{0, 1, 0}, f{0, 0, 1};
  ASSERT_NE(BoltActor_SpawnWithVelocity(1, &edge, &fast, &r, &u, &f), nullptr);
  int flyingAt = -1;
  for (int i = 1; i <= 60 && flyingAt < 0; ++i) {
    Frames(1);
    if (Live()[0]->state == BOLT_COLLECTED) flyingAt = i;
    else EXPECT_EQ(Live()[0]->timer, 60.0f - float(i));
  }
  EXPECT_GT(flyingAt, 0);
  Frames(2);
  EXPECT_EQ(Collected(), 5u) << "rescued, not lost";
  // Nothing below within its horizon: the bolt flies to the hero at once.
  ACTOR_ClearClass(BoltActor_Class());
  // About 66 from the hero, so the first pass of the flight already exceeds the limit of 32 and
  // pays.
  const VEC3 high{0, 60, 0};
  BoltActor_SpawnWithVelocity(1, &high, &none, &r, &u, &f);
  Frames(1);
  EXPECT_EQ(Live()[0]->state, BOLT_COLLECTED);
  const uint32_t before = Collected();
  Frames(1);
  EXPECT_EQ(Collected() - before, 5u) << "beyond 32 of the hero it is paid at once";
  EXPECT_EQ(BoltActor_Count(), 0);
}

// The carrier is moved directly through its matrix, so the bolt can only follow by way of its
// stored local position.
TEST_F(BoltActors, ABoltRidesItsCarrierAndHopsWhenItGoes) {
  LoadBolts(kGrabber, kController);
  Moby* carrier = Source();
  const VEC3 on{0, 1.5f, 0};
  BoltActor* b = BoltActor_SpawnResting(2, &on, carrier);
  ASSERT_NE(b, nullptr);
  // The bolt was placed at height 1.5, which is 0.5 over the source. Moving the source by 2 and
  // 0.5 should bring it to x 2 and height 2.
  carrier->matrix.m[12] += 2.0f;
  carrier->matrix.m[13] += 0.5f;
  Frames(1);
  // Fetched again because an update may move actors between slots.
  b = Live()[0];
  EXPECT_EQ(b->state, BOLT_RESTING);
  EXPECT_NEAR(b->position.x, 2.0f, 0.35f) << "tumbling about a pivot moves it a little";
  EXPECT_NEAR(b->position.y, 2.0f, 0.35f);
  MOBY_DestroyMoby(carrier, 0);
  Frames(1);
  b = Live()[0];
  EXPECT_EQ(b->state, BOLT_BOUNCING);
  EXPECT_EQ(b->carrier, nullptr);
  // The loss of the carrier and the first physics step fall in the same pass, so 0.05 has already
  // dropped to about 0.033.
  EXPECT_NEAR(b->body.velocity.y, 0.05f - 0.01666667f, 1e-4f) << "hopped up, one frame of gravity";
  EXPECT_EQ(b->body.velocity.x, 0.0f);
  const float spin = std::atan2(b->body.spinSine, b->body.spinCosine);
  EXPECT_TRUE(spin >= 0.0199f && spin < 0.0601f) << spin;
}

// Radius cases sit 0.1 on either side of the limit, for the default radius and for a doubled one,
// to show that the setter squares its argument.
TEST_F(BoltActors, CollectRangeRadiusAndTheCameraLimit) {
  LoadBolts(kGrabber, kController);
  struct Case {
    float collectRadius, heroDistance;
    bool collects;
  };
  const VEC3 at{-10, 0.12f, -10};
  for (Case c : {Case{6, 5.9f, true}, Case{6, 6.1f, false}, Case{12, 11.9f, true}, Case{12, 12.1f, false}}) {
    ACTOR_ClearClass(BoltActor_Class());
    BoltActor_SetCollectRadius(c.collectRadius);
    BoltActor_SpawnResting(0, &at, nullptr);
    // The hero has the bolt's height, so the distance is purely the offset in x.
    PlaceHero(at.x + c.heroDistance, 0.12f, at.z);
    Frames(1);
    EXPECT_EQ(Live()[0]->state == BOLT_COLLECTED, c.collects) << c.collectRadius << " " << c.heroDistance;
  }
  // Resting bolts farther than 35 from the camera are not collected, even at the second point.
  BoltActor_SetCollectRadius(6);
  PlaceHero(30, 0, 30);
  ACTOR_ClearClass(BoltActor_Class());
  BoltActor_SpawnResting(0, &at, nullptr);
  // 36 away along z, just over the limit of 35 for resting bolts.
  SetCamera({at.x, 2, at.z + 36});
  Frames(1);  // the drawing measures its camera distance
  // Puts the second point on the bolt itself, so only the camera limit can keep it from being
  // collected.
  BoltActor_SetCollectPoint2(at);
  Frames(2);
  ASSERT_EQ(BoltActor_Count(), 1);
  EXPECT_EQ(Live()[0]->state, BOLT_RESTING);
  SetCamera({at.x, 2, at.z + 30});
  Frames(2);  // the first frame still knows the old distance
  EXPECT_EQ(Live()[0]->state, BOLT_COLLECTED);
  // The point is static and BoltActor_Init does not touch it, so it is parked again here for the
  // tests that follow.
  BoltActor_SetCollectPoint2({0, 9984, 0});
}

TEST_F(BoltActors, TheMagnetAcceleratesEasesAndCatchesTheBolt) {
  LoadBolts(kGrabber, kController);
  const VEC3 at{0, 0.12f, 0};
  BoltActor_SpawnResting(3, &at, nullptr);
  // Distance 5 is inside the radius, so the resting bolt starts its flight on the first frame.
  PlaceHero(5, 0, 0);
  std::vector<float> speeds;
  for (int i = 0; i < 200 && BoltActor_Count() > 0; ++i) {
    Frames(1);
    if (BoltActor_Count() > 0 && Live()[0]->state == BOLT_COLLECTED) speeds.push_back(Live()[0]->flight.speed);
  }
  ASSERT_GE(speeds.size(), 7u);
  EXPECT_FLOAT_EQ(speeds[0], 0.0f) << "the flight starts in the frame the bolt is reached";
  // The flight's own update first runs one frame after it starts, and adds 0.06 each time: 0.30
  // after five updates, then the cap instead of 0.36.
  EXPECT_FLOAT_EQ(speeds[1], 0.06f);
  EXPECT_FLOAT_EQ(speeds[2], 0.12f);
  EXPECT_FLOAT_EQ(speeds[6], 0.34f) << "capped";
  // One frame to start the flight plus 60 of easing, with one spare for rounding.
  EXPECT_LE(speeds.size(), 62u) << "the eased progress reaches the target within 60 frames";
  EXPECT_EQ(Collected(), 100u);
}

TEST_F(BoltActors, AFlyingBoltLeavesPairsOfTrailParticlesAboveAndBelowIt) {
  LoadBolts(kGrabber, kController);
  const VEC3 at{0, 0.12f, 0};
  BoltActor_SpawnResting(3, &at, nullptr);
  PlaceHero(5, 0, 0);
  size_t trail = 0;
  for (int i = 0; i < 12 && BoltActor_Count() > 0; ++i) {
    Frames(1);
    // The live particles are compared with the count of the previous frame, so each new pair is
    // checked in the frame it appears.
    const auto live = fxtest::Live<BoltActorFxParticleB>(BoltActorFx_DrawB);
    ASSERT_EQ(live.size() % 2, 0u) << "a pair at a time";
    if (live.size() == trail) continue;
    ASSERT_EQ(live.size(), trail + 2);
    const BoltActor* b = Live()[0];
    // Particles spawn after the bolt has moved, so the position at the end of the frame is the one
    // they were placed around.
    EXPECT_NEAR(live[trail]->head.position.y - b->position.y, 0.18f, 1e-5f);
    EXPECT_NEAR(live[trail + 1]->head.position.y - b->position.y, -0.18f, 1e-5f);
    trail = live.size();
  }
  EXPECT_GE(trail, 6u) << "every third frame of the flight";
}

TEST_F(BoltActors, FindInRadiusIsStrictAndReleaseSendsChosenBoltsToTheHero) {
  LoadBolts(kGrabber, kController);
  PlaceHero(25, 0, 25);
  // Bolts at 0, 1, 2 and 3 along x, spawned in the order the search is expected to return them.
  for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) {
    const VEC3 p{x, 0.1f, 0};
    BoltActor_SpawnResting(0, &p, nullptr);
  }
  uint32_t ids[8];
  VEC3 pos[8];
  const VEC3 centre{0, 0.1f, 0};
  // The argument is the squared radius: 4 means 2 units, which leaves the bolts at 0 and 1.
  ASSERT_EQ(BoltActor_FindInRadius(ids, pos, 8, &centre, 4.0f), 2) << "the bolt at exactly 2 is not inside";
  EXPECT_EQ(pos[1].x, 1.0f);
  EXPECT_NE(ids[0], ids[1]);
  // All four bolts lie within 10 units, so max alone limits the result.
  EXPECT_EQ(BoltActor_FindInRadius(ids, pos, 1, &centre, 100.0f), 1) << "at most max";
  BoltActor_ReleaseCarried(ids[0]);
  // No frame is run: the release changes the state directly, and only for the bolt with that id.
  EXPECT_EQ(Live()[0]->state, BOLT_COLLECTED);
  EXPECT_EQ(Live()[1]->state, BOLT_RESTING);
}

// ---- The controller -----------------------------------------------------------------------

// Stand-ins for the crate types, which carry the names the budget counts.
int32_t Made(Moby*) { return 1; }
void Unmade(Moby*) {}
void Idle(Moby*, float) {}
const MobyClass kCrate = {"Crate", Made, Unmade, Idle, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr};
const MobyClass kCrateExplosive = {"CrateExplosive", Made, Unmade, Idle, nullptr, nullptr, 0, 0, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// The built-in bolt classes with the crates and a test enemy (sorted by upper-cased name).
class TestTable {
 public:
  explicit TestTable(const MobyClass* extra = nullptr) {
    // The list has to stay in this order to remain sorted. An extra class goes last, so its name
    // has to sort after CrateExplosive, as TestGrunt does.
    for (const MobyClass* c : {&Bolt_Class, &BoltController_Class, &BoltGrabber_Class, &kCrate, &kCrateExplosive, extra})
      if (c) entries_[count_++] = {SIG_CalcCaseInsensitiveSignature(c->name), c};
    MOBY_UseTable(entries_, count_);
  }
  // Takes the table out of use before the entries go away with this object.
  ~TestTable() { MOBY_UseTable(nullptr, 0); }

 private:
  // Room for the five fixed classes and one extra; a further class needs a larger array.
  MobyTableEntry entries_[6];
  uint32_t count_ = 0;
};

constexpr char kCrateTypes[] = R"(, {"name": "BoltGrabber", "forms": [{"name": "grabber", "model": "thing"}]},
  {"name": "Crate", "forms": [{"name": "crate", "model": "thing"}]},
  {"name": "CrateExplosive", "forms": [{"name": "boom", "model": "thing"}]})";

// Plain crates come first, so with 6 plain and 4 explosive ones "crate 7" is explosive. They stand
// one unit apart along x, and each entry brings its own leading comma.
std::string Crates(int plain, int explosive) {
  std::string s;
  for (int i = 0; i < plain + explosive; ++i)
    s += R"(, {"name": "crate )" + std::to_string(i) + R"(", "type": ")" +
         (i < plain ? "Crate" : "CrateExplosive") + R"(", "position": [)" + std::to_string(i) + ", 0, 5]}";
  return s;
}

TEST_F(BoltActors, TheBudgetGivesCratesAThirdAndEnemiesTheRest) {
  TestTable table;
  LoadBolts(kCrateTypes, kController + Crates(6, 4));
  Moby* ctl = BoltController_Get();
  ASSERT_NE(ctl, nullptr);
  const auto* s = static_cast<BoltControllerState*>(ctl->privateData);
  // Enemies get 700 of the 1000. The other 300 over ten crates is 30 each, and the crate amounts
  // lie around that: 24 plus 0 to 11, so 24 to 35.
  EXPECT_FLOAT_EQ(s->enemyShare, 700.0f);
  EXPECT_EQ(s->crateMinimum, 24u);
  EXPECT_EQ(s->crateRange, 12u);
  std::set<uint32_t> amounts;
  Moby* crate = MobyNamed("crate 7");
  // With 300 draws over 12 possible amounts, both ends of the range can be expected to turn up.
  for (int i = 0; i < 300; ++i) {
    const uint32_t before = LEVEL_GetBoltsSpawned();
    // Keeps the actor pool from filling up over the 300 spews.
    ACTOR_ClearClass(BoltActor_Class());
    BoltController_SpewBolts(crate);
    amounts.insert(LEVEL_GetBoltsSpawned() - before);
  }
  EXPECT_EQ(*amounts.begin(), 24u);
  EXPECT_EQ(*amounts.rbegin(), 35u);
}

TEST_F(BoltActors, ChallengeModeTakesTheReplayAmountTimesTheStage) {
  GameStateBlock* g = GS_GetBlock();
  ASSERT_NE(g, nullptr);
  g->challengeMode = 1;
  // The stage multiplies what a crate pays, not the stored shares, so the two are checked
  // separately.
  g->flags[GS_FLAG_CHALLENGE_STAGE] = 3;
  TestTable table;
  LoadBolts(kCrateTypes, kController + Crates(10, 0));
  const auto* s = static_cast<BoltControllerState*>(BoltController_Get()->privateData);
  // Twice the values of the normal budget, as 2000 is twice 1000.
  EXPECT_FLOAT_EQ(s->enemyShare, 1400.0f);
  EXPECT_EQ(s->crateMinimum, 48u);
  const uint32_t before = LEVEL_GetBoltsSpawned();
  BoltController_SpewBolts(MobyNamed("crate 0"));
  const uint32_t got = LEVEL_GetBoltsSpawned() - before;
  EXPECT_EQ(got % 3, 0u);
  // A crate draws 48 to 71 and the stage triples it, giving multiples of 3 from 144 to 213.
  EXPECT_TRUE(got >= 3 * 48 && got < 3 * 72) << got;
  // The game state outlives the test, so later tests would otherwise run in challenge mode.
  g->challengeMode = 0;
  g->flags[GS_FLAG_CHALLENGE_STAGE] = 1;
}

TEST_F(BoltActors, WithoutAControllerSpewingIsReportedAndWithoutABoltTypeTheControllerIsRefused) {
  {
    ErrCapture reports;
    Load(bolttest::Level(bolttest::kGround, R"(, {"name": "Crate", "forms": [{"name": "crate", "model": "thing"}]})",
                         R"({"name": "crate 0", "type": "Crate"})"));
    // Drops the reports made while loading, so that only the spew is counted.
    reports.clear();
    BoltController_SpewBolts(MobyNamed("crate 0"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.Text(0),
              "Trying to spew bolts without having placed a BoltController moby type in the level.");
    EXPECT_EQ(LEVEL_GetBoltsSpawned(), 0u);
  }
  {
    ErrCapture reports;
    // This level lists BoltController as its only type, so the controller finds no bolt type to
    // work with.
    Load(R"({"models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}}},
      "world": "ground",
      "mobyTypes": [{"name": "BoltController", "pvars": "u32 boltAmnt; u32 boltAmountReplay; u32 pad[ 2 ];"}],
      "mobys": [{"name": "lonely", "type": "BoltController"}]})");
    Moby* ctl = MobyNamed("lonely");
    ASSERT_NE(ctl, nullptr);
    // The refused moby can still be found by name; the missing active flag is what shows the
    // refusal.
    EXPECT_FALSE(ctl->flags & MOBY_FLAG_ACTIVE);
    bool refused = false;
    const std::string unable =
        std::string("Unable to create moby \"") + BOG_SignatureName(wadw::NameSignature("lonely")) + "\"";
    // Compares only the start of each report, so any text after the name does not matter.
    for (const auto& r : reports.all()) refused |= r.second.find(unable) == 0;
    EXPECT_TRUE(refused);
  }
}

}  // namespace

namespace {

// An enemy type of the tests whose instances together carry a fifth of the enemy bolts.
const float kFifth[11] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
int32_t GruntInit(Moby*) { return 1; }
void GruntNothing(Moby*) {}
void GruntUpdate(Moby*, float) {}
const MobyClass kGrunt = {"TestGrunt", GruntInit, GruntNothing, GruntUpdate, nullptr, nullptr, 0, 0, nullptr,
                          nullptr, nullptr, nullptr, nullptr, kFifth, kFifth, 0, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr};

// The enemies' 700 times 0.2 is 140 for the type, and four instances make that 35 each.
TEST_F(BoltActors, AnEnemyPaysItsShareHalvedForEachEarlierDeath) {
  TestTable table(&kGrunt);
  LoadBolts(kGrabber + std::string(R"(, {"name": "TestGrunt", "kind": 1, "forms": [{"name": "g", "model": "thing"}]})"),
            kController + std::string(R"(, {"name": "g1", "type": "TestGrunt", "position": [5, 0, 0]},
               {"name": "g2", "type": "TestGrunt", "position": [6, 0, 0]},
               {"name": "g3", "type": "TestGrunt", "position": [7, 0, 0]},
               {"name": "g4", "type": "TestGrunt", "position": [8, 0, 0]})"));
  // The engine's death records say how often each had died before this kill.
  struct Case {
    const char* name;
    int32_t deathsBefore;
    uint32_t paid;
  };
  // Whole-number halving takes 35 to 17 and then 8. Five earlier deaths also give 8, so the
  // halving stops after two.
  for (Case c : {Case{"g1", 0, 35}, Case{"g2", 1, 17}, Case{"g3", 2, 8}, Case{"g4", 5, 8}}) {
    Moby* g = MobyNamed(c.name);
    ASSERT_TRUE(g && (g->flags & MOBY_FLAG_ACTIVE));
    // Asked before any deaths are entered, so each instance reports the full share.
    EXPECT_EQ(BoltController_BoltsForMoby(g), 35u);
    if (c.deathsBefore > 0) {
      uint32_t slot = 0xFFFFFFFFu;
      MOBY_GetDeathCount(g, &slot);  // enters the uid
      MOBY_GetDeathCount(g, &slot);
      MOBY_SetDeathCount(slot, c.deathsBefore - 1);  // stored as the count plus one
    }
    const uint32_t before = LEVEL_GetBoltsSpawned();
    MOBY_DestroyMoby(g, 0);  // the engine's death callback pays
    // Counts bolts spawned, not collected, since the payment leaves the enemy as bolts.
    EXPECT_EQ(LEVEL_GetBoltsSpawned() - before, c.paid) << c.name;
  }
}

}  // namespace
