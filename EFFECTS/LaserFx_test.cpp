// test-labels: weaponfx
#include "EFFECTS/LaserFx.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/particles.h"
#include "ENGINE/coll_test_world.h"
#include "ENGINE/damage.h"
#include "ENGINE/draw.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/Collision/collision.h"

namespace {

struct Hit {
  int32_t kind, grade;
  VEC4 point, direction;
  float amount;
};
std::vector<Hit> g_hits;
// The vectors are copied out of their pointers, so a test can check them after the frame that made
// the hit. The list is global because the damage hook is a plain function; SetUp empties it so
// every test counts from zero.
int32_t RecordDamage(Moby*, int32_t kind, int32_t grade, const VEC4* point, const VEC4* direction, Moby*,
                     float amount) {
  g_hits.push_back({kind, grade, *point, *direction, amount});
  return 2;
}

uint32_t Playing() {
  SND_LockPositionals();
  const uint32_t n = SND_GetPositionalCount();
  SND_UnlockPositionals();
  return n;
}

class LaserFxTest : public testing::Test {
 protected:
  // The pools are set up before LaserFx_Init gets the class. The desc is a copy of the first
  // record, so a test may change it without touching the table.
  void SetUp() override {
    ACTOR_Reset();
    ACTOR_Reserve(4, 1024);
    ACTOR_InitPools();
    SND_ClearPositionals();
    g_hits.clear();
    desc_ = LaserFx_VeruvEvizezDescs[0];
    LaserFx_Setup(&desc_);
    // The record has no flight sound after setup, so a sound is put in by hand. Index 0 plays
    // during the flight and index 1 at the impact.
    desc_.sounds[0].sound = desc_.sounds[1].sound = &sound_;
    LaserFx_Init(&cls_, &desc_);
  }
  void TearDown() override {
    // The effect type's actors too: the next test builds a new pool.
    ACTOR_ResetPools();
    PAR_Shutdown();
    DRAW_Shutdown();
  }
  // The world: the default ground mesh at height 0 and a sphere moby at the point.
  Moby* Target(VEC3 at, float radius) {
    MobyType* type = world_.Type(1, 3);
    Moby* m = &type->instances[0];
    MobyTestWorld::Place(m, 10, at.x, at.y, at.z);
    world_.Shape(m, {colltest::World::Sphere({0, 0, 0}, radius)});
    return m;
  }
  // ASSERT needs a function returning void, and a failure leaves only this helper: the calling
  // test runs on.
  void Ground() {
    ASSERT_TRUE(COL_Init(nullptr, 0));
    ColMesh* ground = COL_CreateDefaultMesh();
    ASSERT_NE(ground, nullptr);
    COL_SetWorldMesh(ground);
  }
  // Gives null once the bolt is dead, which the tests use as their sign of life. The index is no
  // identity: when a bolt dies another may move into its place, so fetch the pointer again after
  // each frame.
  LaserBolt* Bolt(int32_t i) {
    return cls_.actor.firstBlock && i < cls_.actor.firstBlock->used
               ? static_cast<LaserBolt*>(ACTOR_Element(&cls_.actor, cls_.actor.firstBlock, i))
               : nullptr;
  }
  void Fire(VEC3 origin, VEC3 direction) { LaserFx_SpawnSegment(&cls_, &origin, &direction); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) ACTOR_UpdateAll();
  }
  colltest::World world_{4};
  GDE_Sound sound_{0, 0, 0, 0, 0, 1.0f, 1000.0f, 2000.0f, 1.0f, 0.0f, 0.0f, 0};
  // Bolts follow changes made here after SetUp, because the class was given this object's address.
  LaserBoltDesc desc_{};
  LaserFxClass cls_{};
};

TEST_F(LaserFxTest, TheFourRecordsDeriveTheirStepsLagsAndFade) {
  // Apart from range and fade, the values are distances divided by the range, so a bolt's time
  // runs from 0 at the origin to 1 at full range.
  struct Row {
    float range, step, lagBase, lagSlope, frontStep, fade;
  };
  const Row rows[4] = {{15, 0.7f / 15, 2.0f / 15, 4.0f / 15, 7.6f / 15, 7.5f},
                       {20, 0.8f / 20, 3.0f / 20, 6.0f / 20, 10.1f / 20, 20.0f / 3},
                       {25, 0.9f / 25, 4.0f / 25, 8.0f / 25, 12.6f / 25, 6.25f},
                       {30, 1.0f / 30, 5.0f / 30, 10.0f / 30, 15.1f / 30, 6.0f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    LaserBoltDesc d = LaserFx_VeruvEvizezDescs[i];
    LaserFx_Setup(&d);
    EXPECT_FLOAT_EQ(d.step, rows[i].step);
    EXPECT_FLOAT_EQ(d.inverseRange, 1.0f / rows[i].range);
    EXPECT_FLOAT_EQ(d.lagBase, rows[i].lagBase);
    EXPECT_FLOAT_EQ(d.lagSlope, rows[i].lagSlope);
    // Each front step is half the range plus 0.1. For the first record, two steps from the start
    // at 0.5 reach 0.5 + 7.6 + 7.6 = 15.7, past the range of 15.
    EXPECT_FLOAT_EQ(d.frontStepTime, rows[i].frontStep);
    // The rate is the inverse of lagBase: 1 / (2 / 15) = 7.5, so the fade is complete at time 1 +
    // lagBase.
    EXPECT_FLOAT_EQ(d.fadeRate, rows[i].fade);
    EXPECT_FLOAT_EQ(d.startTime, 0.5f / rows[i].range);
    EXPECT_FLOAT_EQ(d.backStepTime, 4 * rows[i].step);
    EXPECT_FLOAT_EQ(d.backLookAheadTime, 8 * rows[i].step);
    EXPECT_EQ(d.sounds[0].sound, nullptr) << "no signature, no sound";
  }
  const DamageEntry* e = DAMAGE_GetEntry(cls_.damageIndex);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(cls_.damageIndex, 117);
  EXPECT_GT(e->amount, 0.0f) << "a laser bolt hurts what it hits";
}

TEST_F(LaserFxTest, ABoltThatHitsNothingFliesItsRangeFadesAndDiesWhenItsTailPassesTheEnd) {
  world_.Build();
  ASSERT_TRUE(fxtest::PictureTestMemory());
  fxtest::SceneCamera(1.0f, 2.0f);
  Fire({-7, 1, 10}, {1, 0, 0});
  ASSERT_NE(Bolt(0), nullptr);
  int frame = 0;
  bool faded = false;
  while (Bolt(0) && frame < 100) {
    // A copy, because the update below may end the bolt and its last time is still needed then.
    // Drawing comes before the update so that the picture belongs to this same time.
    const LaserBolt b = *Bolt(0);
    EXPECT_EQ(b.endTime, 1.0f) << "nothing shortens it";
    DRAW_BeginFrame();
    ACTOR_DrawAll();
    // Two items, heads and tails; the tail's head end carries the fade in v.
    ASSERT_EQ(DRAW_ItemCount(), 2u) << frame;
    const DRAW_Item& tail = DRAW_Items()[1];
    ASSERT_EQ(tail.key, cls_.tailKey);
    // The fade is stored inverted, 0 for full strength and 32768 for gone. After 22 steps t is
    // about 1.0267, the fade 1 - 0.0267 * 7.5 = 0.8 and v about 6553.
    const uint16_t k = static_cast<const DRAW_Vertex6*>(tail.data)[4].v;
    const float fade = b.t < 1.0f ? 1.0f : std::max(0.0f, 1.0f - (b.t - 1.0f) * desc_.fadeRate);
    EXPECT_EQ(k, uint16_t((1.0f - fade) * 32768.0f)) << frame;
    faded |= k > 0;
    EXPECT_EQ(k > 0, b.t > 1.0f) << "it fades only once its head has reached the end";
    Frames(1);
    ++frame;
    if (!Bolt(0)) {
      // It died in the frame its tail passed the end.
      const float next = b.t + desc_.step;
      EXPECT_GT(next, 1.0f + desc_.lagBase + desc_.lagSlope * next);
    } else {
      EXPECT_LE(Bolt(0)->t, 1.0f + desc_.lagBase + desc_.lagSlope * Bolt(0)->t);
    }
  }
  EXPECT_TRUE(faded);
  // The tail passes the end once t exceeds (1 + 2/15) / (1 - 4/15), about 1.5455. 33 steps give
  // 1.54 and 34 give 1.5867.
  EXPECT_EQ(frame, 34) << "1 + lag(t) is passed at 34 steps of 0.7 / 15";
  EXPECT_EQ(FX_EffectSpawnCount(19), 0) << "no hit announced";
}

TEST_F(LaserFxTest, AMobyHitBeforeTheWorldStopsTheBoltAndItsWorldTest) {
  Ground();
  Moby* m = Target({0, 9, 0}, 0.5f);
  world_.Build();
  m->type->damage = RecordDamage;
  const int32_t effects = FX_EffectSpawnCount(19);
  Fire({0, 12, 0}, {0, -1, 0});
  ASSERT_NE(Bolt(0)->sound, nullptr);
  Frames(1);
  LaserBolt* b = Bolt(0);
  // The sphere's top is at 9 + 0.5, which is 2.5 below the origin at 12.
  EXPECT_FLOAT_EQ(b->endTime, 2.5f / 15) << "at the sphere's top, short of the ground 12 below";
  EXPECT_EQ(b->flags, uint32_t(LASER_HIT_PENDING)) << "neither test runs again";
  ASSERT_EQ(g_hits.size(), 1u);
  const DamageEntry* e = DAMAGE_GetEntry(117);
  EXPECT_EQ(g_hits[0].amount, e->amount);
  EXPECT_EQ(g_hits[0].kind, e->kind);
  EXPECT_EQ(g_hits[0].grade, e->grade);
  EXPECT_FLOAT_EQ(g_hits[0].point.y, 11.5f) << "the start of the tested stretch";
  EXPECT_EQ(g_hits[0].point.w, 1.0f);
  EXPECT_EQ(g_hits[0].direction.y, -1.0f);
  EXPECT_EQ(g_hits[0].direction.w, 0.0f);
  // The baseline includes the flight sound. The count still grows by one at the impact, so a
  // flight sound the bolt has let go of remains in the list here.
  const uint32_t sounds = Playing();
  Frames(1);
  EXPECT_EQ(FX_EffectSpawnCount(19), effects) << "announced only once the head is within a step";
  // The head is at 0.0933 after two frames and 0.14 after three. Only the latter is within one
  // step, 0.0467, of the end at 0.1667.
  Frames(1);
  EXPECT_EQ(FX_EffectSpawnCount(19), effects + 1);
  EXPECT_EQ(Playing(), sounds + 1) << "the impact sound";
  EXPECT_EQ(Bolt(0)->sound, nullptr) << "the flight sound stopped";
  EXPECT_EQ(Bolt(0)->flags, 0u);
  Frames(3);  // it lives on, fading, until its tail passes the hit
  ASSERT_NE(Bolt(0), nullptr);
  EXPECT_FLOAT_EQ(Bolt(0)->endTime, 2.5f / 15);
  EXPECT_EQ(g_hits.size(), 1u);
  EXPECT_EQ(FX_EffectSpawnCount(19), effects + 1);
}

TEST_F(LaserFxTest, WithoutAFlightSoundABoltHasNoHandleAndItsHitStillSounds) {
  Ground();
  world_.Build();
  desc_.sounds[0].sound = nullptr;
  Fire({0, 5, 0}, {0, -1, 0});
  ASSERT_NE(Bolt(0), nullptr);
  EXPECT_EQ(Bolt(0)->sound, nullptr);
  EXPECT_EQ(Playing(), 0u);
  Frames(1);
  EXPECT_FLOAT_EQ(Bolt(0)->endTime, 5.0f / 15) << "the ground";
  // The end is at 0.3333, so the hit is due in the seventh frame, at 0.3267. Eleven frames in all
  // pass that point while the bolt still lives.
  Frames(10);
  EXPECT_EQ(Playing(), 1u) << "the impact sound";
}

TEST_F(LaserFxTest, FiveBoltsInGroupsOfTwoRotateTheirWorldTestsOverThreeFrames) {
  world_.Build();
  // Short world tests of slow bolts: each bolt needs many, and none is overtaken.
  desc_.frontGroupSize = 2;
  desc_.speed = 0.1f;
  desc_.frontStep = 1.0f;
  // The step times are derived from speed and frontStep, so setup must run again after these are
  // changed.
  LaserFx_Setup(&desc_);
  for (int i = 0; i < 5; ++i) Fire({0, float(i), 10}, {1, 0, 0});
  Frames(1);  // all five tested at once: their tested stretch was overtaken
  std::vector<std::set<int>> tested;
  for (int f = 0; f < 6; ++f) {
    float before[5];
    // A changed frontTested is the sign that a bolt had its world test in this frame.
    for (int i = 0; i < 5; ++i) before[i] = Bolt(i)->frontTested;
    Frames(1);
    std::set<int> now;
    for (int i = 0; i < 5; ++i)
      if (Bolt(i)->frontTested != before[i]) now.insert(i);
    tested.push_back(now);
  }
  // Five bolts in groups of two need three turns, and bolt i shares its turn with the bolts of
  // equal i % 3. Six frames show the rotation twice.
  const std::vector<std::set<int>> want = {{1, 4}, {2}, {0, 3}, {1, 4}, {2}, {0, 3}};
  EXPECT_EQ(tested, want);
}

TEST_F(LaserFxTest, ABoltMovedOverADeadOneTakesItsSoundsOwnerSlot) {
  world_.Build();
  Fire({0, 1, 10}, {1, 0, 0});
  Frames(20);
  Fire({0, 2, 10}, {1, 0, 0});
  SND_Positional* second = Bolt(1)->sound;
  ASSERT_NE(second, nullptr);
  // Both sounds are fetched while their bolts keep their places; after the first dies, index 0 is
  // the second bolt. 20 + 14 frames make up the first bolt's 34.
  SND_Positional* first = Bolt(0)->sound;
  Frames(14);  // the first dies
  ASSERT_EQ(cls_.actor.firstBlock->used, 1);
  EXPECT_EQ(first->handleSlot, nullptr) << "the dead bolt's sound lets go of it";
  EXPECT_EQ(Bolt(0)->sound, second);
  // The sound holds the address of its owner's handle. Left at the old place, it would no longer
  // reach the moved bolt.
  EXPECT_EQ(second->handleSlot, &Bolt(0)->sound);
  EXPECT_EQ(Bolt(0)->origin.y, 2.0f);
}

TEST_F(LaserFxTest, WithoutRoomForABlocksBoltsNothingIsDrawnAndTheBoltsStay) {
  world_.Build();
  ASSERT_TRUE(fxtest::PictureTestMemory());
  fxtest::SceneCamera(1.0f, 2.0f);
  Fire({-1, 1, 10}, {1, 0, 0});
  Fire({-1, 2, 10}, {1, 0, 0});
  // 152 bytes a bolt: a head sprite and a tail quad.
  struct Case {
    uint32_t room;  // at least this many bytes left, fewer than 16 more
    uint32_t items;
  };
  // Two bolts need 304 bytes. The first case leaves 288 to 303, always too few, and the second 304
  // to 319, always enough.
  for (const Case c : {Case{2 * 152 - 16, 0}, Case{2 * 152, 2}}) {
    SCOPED_TRACE(c.room);
    DRAW_BeginFrame();
    // Uses up the frame's memory down to the wanted room. The division by 16 rounds down, which is
    // why up to 15 bytes more can remain.
    ASSERT_NE(DRAW_ReserveVertices((DRAW_DataRemaining() - c.room) / 16, 1), nullptr);
    ACTOR_DrawAll();
    EXPECT_EQ(DRAW_ItemCount(), c.items);
    EXPECT_EQ(cls_.actor.firstBlock->used, 2) << "the bolts stay";
  }
}

}  // namespace
