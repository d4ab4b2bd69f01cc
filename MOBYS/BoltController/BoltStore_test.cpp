// test-labels: bolts
// The bolts' sleep store and their drawing.
#include "MOBYS/BoltController/BoltStore.h"

#include <gtest/gtest.h>

#include <cmath>

#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/BoltController/bolt_test_level.h"
#include "SHARED/Collision/collision.h"

namespace {

constexpr char kTypes[] = R"(, {"name": "BoltGrabber", "forms": [{"name": "grabber", "model": "thing"}]})";
constexpr char kMobys[] =
    R"({"name": "bolt budget", "type": "BoltController", "pvars": {"boltAmnt": 600}},
       {"name": "ledge", "type": "BoltGrabber", "form": 0, "position": [-20, 3, -20]})";

// The ground with a pillar in one corner: the world reaches 10 up, so heights up to there pack.
constexpr char kTall[] = R"(surface Ground\nuse Ground\nbox -32 -1 -32 32 0 32\nbox 30 0 30 32 10 32\n)";

class BoltStore : public bolttest::BoltLevel {
 protected:
  void SetUp() override {
    BoltLevel::SetUp();
    PlaceHero(0, 100, 0);  // far above: nothing is collected
  }
  BoltActor* Rest(VEC3 p, Moby* carrier = nullptr, int32_t d = 0) { return BoltActor_SpawnResting(d, &p, carrier); }
};

TEST_F(BoltStore, TheCameraWakesUncoveredCellsAndSleepsTheRestKeepingPositions) {
  LoadBolts(kTypes, kMobys, kTall);
  // The ground is 64 units wide: a 4 x 4 grid of 16-unit cells from -32.
  const VEC3 west{-28.3f, 0.12f, 3.7f}, east{29.55f, 6.4f, -5.15f};
  Rest(west, nullptr, 4);
  Rest(east, nullptr, 2);
  SetCamera({-30, 2, 0});  // the area reaches columns 0 to 0 + 35 / 16: 0 to 2
  Frames(1);               // the draw hook learns the centre
  Frames(1);               // the frame hook moves the area, the actor update sleeps the east bolt
  EXPECT_EQ((BoltActor_CurrentArea()), (BoltAreaRect{0, 2, 0, 3}));
  ASSERT_EQ(BoltActor_Count(), 1);
  EXPECT_EQ(Live()[0]->denomination, 4);
  EXPECT_EQ(BoltActor_SleepingCount(), 1);
  Frames(3);
  EXPECT_EQ(BoltActor_SleepingCount(), 1) << "the sleep pass runs only when the area changed";
  const VEC3 westAsleep = Live()[0]->position;  // tumbling moved it about its pivot
  SetCamera({30, 2, 0});  // columns 1 to 3: the east cell wakes, the west one sleeps
  Frames(2);
  ASSERT_EQ(BoltActor_Count(), 1);
  const BoltActor* b = Live()[0];
  EXPECT_EQ(b->state, BOLT_RESTING);
  EXPECT_EQ(b->denomination, 2);
  EXPECT_NEAR(b->position.x, east.x, 1.0f / 16.0f);
  EXPECT_NEAR(b->position.z, east.z, 1.0f / 16.0f);
  EXPECT_NEAR(b->position.y, east.y, 11.0f / 65536.0f + 1e-6f) << "size y / 65536 steps";
  EXPECT_LE(b->position.x, east.x);
  EXPECT_EQ(BoltActor_SleepingCount(), 1);
  SetCamera({-30, 2, 0});
  Frames(2);
  ASSERT_EQ(BoltActor_Count(), 1);
  EXPECT_NEAR(Live()[0]->position.x, westAsleep.x, 1.0f / 16.0f);
  EXPECT_NEAR(Live()[0]->position.z, westAsleep.z, 1.0f / 16.0f);
  EXPECT_EQ(Live()[0]->denomination, 4);
}

TEST_F(BoltStore, AFullStoreKeepsTheRestAwake) {
  LoadBolts(kTypes, kMobys);
  for (int i = 0; i < BOLT_STORE_RECORDS + 10; ++i) Rest({20.0f + float(i % 10) * 0.5f, 0.1f, -20.0f + float(i / 10) * 0.3f});
  SetCamera({-30, 2, 30});
  Frames(2);
  EXPECT_EQ(BoltActor_SleepingCount(), BOLT_STORE_RECORDS);
  EXPECT_EQ(BoltActor_Count(), 10) << "no record, no sleep: the money stays";
  SetCamera({25, 2, -20});
  Frames(2);
  EXPECT_EQ(BoltActor_SleepingCount(), 0);
  EXPECT_EQ(BoltActor_Count(), BOLT_STORE_RECORDS + 10);
}

TEST_F(BoltStore, ABoltWhoseCarrierIsGoneOnWakingFalls) {
  LoadBolts(kTypes, kMobys, kTall);
  Moby* ledge = MobyNamed("ledge");
  Rest({-20, 3.6f, -20}, ledge);
  Rest({-21, 3.6f, -20}, ledge);
  SetCamera({30, 2, 30});
  Frames(2);
  ASSERT_EQ(BoltActor_SleepingCount(), 2);
  MOBY_DestroyMoby(ledge, 0);
  SetCamera({-25, 2, -25});
  Frames(2);  // the draw hook learns the centre, the next frame hook wakes the cell
  ASSERT_EQ(BoltActor_Count(), 2);
  for (BoltActor* b : Live()) {
    EXPECT_EQ(b->state, BOLT_BOUNCING);
    EXPECT_EQ(b->carrier, nullptr);
  }
}

TEST_F(BoltStore, AFlatLevelKeepsHeights) {
  LoadBolts(kTypes, kMobys,
            R"(surface Ground\nuse Ground\nv -32 0 -32\nv -32 0 32\nv 32 0 32\nv 32 0 -32\nf 0 1 2\nf 0 2 3\n)");
  ASSERT_EQ(COL_GetWorldMesh()->extent.y, 0.0f) << "a level without height";
  Rest({20, 0.0f, 20});
  SetCamera({-30, 2, -30});
  Frames(2);
  ASSERT_EQ(BoltActor_SleepingCount(), 1);
  SetCamera({25, 2, 25});
  Frames(2);
  ASSERT_EQ(BoltActor_Count(), 1);
  EXPECT_TRUE(std::isfinite(Live()[0]->position.y));
  EXPECT_NEAR(Live()[0]->position.y, 0.0f, 1e-4f);
}

TEST_F(BoltStore, GlowsShrinkWithDistanceAndModelsFade) {
  LoadBolts(kTypes, kMobys);
  SetCamera({0, 0.12f, 0});  // looking along +z
  struct Case {
    float distance;
    int32_t vertices;
  };
  float radiusAt15 = 0.0f;
  for (Case c : {Case{15, 6}, Case{25, 6}, Case{31, 0}}) {
    ACTOR_ClearClass(BoltActor_Class());
    Rest({0, 0.12f, c.distance}, nullptr, 4);
    Live()[0]->forward = {1, 0, 0};  // its three sprites side by side
    Frames(1);
    const BoltDrawStats* s = BoltActor_GetDrawStats();
    ASSERT_EQ(s->glowVertices, c.vertices) << c.distance;
    if (!c.vertices) continue;
    EXPECT_EQ(s->glows[1].colour, 0x3300FF00u);
    const float r = float(s->glows[1].x - s->glows[0].x) / 32.0f;
    if (c.distance == 15) radiusAt15 = r;
    else EXPECT_NEAR(r / radiusAt15, 0.5f * 15.0f / 25.0f, 0.02f) << "half size, farther away";
  }
  struct Fade {
    float distance;
    int32_t listed, opaque;
    uint8_t alpha;
  };
  for (Fade f : {Fade{29, 1, 1, 255}, Fade{32.5f, 1, 0, 127}, Fade{35.5f, 0, 0, 0}}) {
    ACTOR_ClearClass(BoltActor_Class());
    Rest({0, 0.12f, f.distance}, nullptr, 1);
    Frames(1);
    const BoltDrawStats* s = BoltActor_GetDrawStats();
    EXPECT_EQ(s->listed[1], f.listed) << f.distance;
    EXPECT_EQ(s->opaque[1], f.opaque) << f.distance;
    if (f.listed) { EXPECT_EQ(s->alphas[1][0], f.alpha) << f.distance; }
  }
  ACTOR_ClearClass(BoltActor_Class());
  for (int i = 0; i < 300; ++i) Rest({float(i % 20) * 0.2f - 2.0f, 0.12f, 10.0f + float(i / 20) * 0.2f}, nullptr, 1);
  Frames(1);
  EXPECT_EQ(BoltActor_GetDrawStats()->listed[1], 256);
}

}  // namespace
