// test-labels: fxmodules
// Ramp particles, acid splats and napalm blobs: the ramp's slope targets and clamped key times,
// splats on mobys that go away, blobs meeting mobys of each kind, the vertical spread and the
// drips' colours.
#include "EFFECTS/ramp_particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "EFFECTS/fx_test_fixture.h"
#include "EFFECTS/transient.h"
#include "ENGINE/coll_test_world.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/grid_handle.h"

namespace {

// Layer 10, blend 3, draw flags bits 12 and 14 (as the owners' keys), world vertices, strips.
constexpr uint32_t kSplatKey = 10u << 27 | 0x5000u | 3u << 6 | 6u << 2 | 1u;
constexpr uint32_t kBlobKey = 10u << 27 | 4u << 10 | 1u << 6;

// Shared base for the tests below: registration and spawning go through the module's own
// functions, and the results are read back either from the live particle records or from the
// vertices that Frame() left in the buffer.
class RampParticles : public fxtest::ParticleTest {
 protected:
  // The bytes are read as DRAW_Vertex6, so this suits only classes drawn in that vertex format,
  // and only after a Frame() that drew something.
  const DRAW_Vertex6* World() const { return reinterpret_cast<const DRAW_Vertex6*>(frame_.buffer.data()); }
  // The centre of the first drawn quad.
  VEC3 Centre() const {
    // Vertices 0 and 5 are taken as opposite corners of the six-vertex quad, so their midpoint is
    // the centre whatever the axes are.
    const DRAW_Vertex6* v = World();
    return {(v[0].x + v[5].x) * 0.5f, (v[0].y + v[5].y) * 0.5f, (v[0].z + v[5].z) * 0.5f};
  }
};

// The slope of a key aims at the first later key at least one frame of age away, or at the last
// key if none is. With a shortest life of 10 a frame is 0.1 of age, so a key at 0.05 is passed
// over and the slope becomes (2 - 0.1) / 0.5 = 3.8.
TEST_F(RampParticles, KeysAreClampedAndSlopesSkipKeysUnderAFrameAway) {
  struct Case {
    const char* what;
    float life;  // shortest; a frame is 1 / life of age
    float times[4];
    float clamped[4];
    float slope0;  // size slope of the first key
  };
  // Sizes 0.1, 1, 2, 2.
  const Case cases[] = {
      {"the next key a frame later is the target", 10.0f, {0.0f, 0.1f, 0.5f, 1.0f}, {0.0f, 0.1f, 0.5f, 1.0f}, 9.0f},
      {"a key under a frame away is skipped", 10.0f, {0.0f, 0.05f, 0.5f, 1.0f}, {0.0f, 0.05f, 0.5f, 1.0f}, 3.8f},
      {"no key before the last is far enough", 1.5f, {0.0f, 0.05f, 0.5f, 1.0f}, {0.0f, 0.05f, 0.5f, 1.0f}, 1.9f},
      {"times below the previous are raised, above 1 lowered", 10.0f, {0.0f, 0.3f, 0.2f, 1.5f},
       {0.0f, 0.3f, 0.3f, 1.0f}, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PARFX_RampKey keys[4];
    const float sizes[4] = {0.1f, 1.0f, 2.0f, 2.0f};
    for (int i = 0; i < 4; ++i) keys[i] = {c.times[i], 0xFF000000u | uint32_t(i * 40), sizes[i]};
    // The longest life differs from the shortest, so a slope worked out from the wrong one of the
    // two would show up.
    PARFX_Ramp ramp{c.life, c.life + 5.0f, 1.0f, 1.0f, keys, 4};
    PARFX_InitRamp(&ramp);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(keys[i].time, c.clamped[i]) << "key " << i;
    EXPECT_NEAR(keys[0].sizeSlope, c.slope0, 1e-4f);
    // The next time stays that of the adjacent key even when the slope aims past it: in the second
    // case it is 0.05 while the slope runs to the key at 0.5.
    EXPECT_FLOAT_EQ(keys[0].nextTime, c.clamped[1]);
    // The last key has nothing to move towards: a next time that no age reaches and a slope of 0
    // hold its size to the end of life.
    EXPECT_EQ(keys[3].nextTime, 1e30f);
    EXPECT_EQ(keys[3].sizeSlope, 0.0f);
  }
}

// A moby of a type of the given kind whose class takes decals or not, a sphere of 0.6 at x = 0.
class OnMobys : public RampParticles {
 protected:
  // Builds a new collision world around one moby, so each call invalidates the moby returned by
  // the call before.
  Moby* Target(uint8_t kind, uint32_t classFlags) {
    // Destroying the old world first keeps the two from existing together; assigning straight from
    // make_unique would construct the new one before the old one went.
    world_.reset();
    world_ = std::make_unique<colltest::World>(4);
    Moby* m = &world_->Type(1, kind)->instances[0];
    MobyTestWorld::Place(m, 7, 0.0f, 0.0f, 10.0f);
    world_->Shape(m, {colltest::World::Sphere({0, 0, 0}, 0.6f)});
    world_->Build();
    // The class is copied into the fixture so that its flags can be changed for this test alone.
    // The type then points at the copy, which has to live as long as the world uses it.
    cls_ = *m->type->mobyClass;
    cls_.flags = classFlags;
    m->type->mobyClass = &cls_;
    return m;
  }
  // The world goes before the base fixture takes down what it set up.
  void TearDown() override {
    world_.reset();
    RampParticles::TearDown();
  }
  std::unique_ptr<colltest::World> world_;
  MobyClass cls_{};
};

TEST_F(OnMobys, ASplatOnAMobyThatGoesInactiveIsSkippedOnceThenStaysWhereItWasInTheWorld) {
  Moby* m = Target(4, 0x10);
  int32_t blobs = -1, splats = -1;
  NapalmFx_Register(&blobs, kBlobKey, &splats, kSplatKey, nullptr);
  const CollisionResult surface{{-1.0f, 0.0f, 0.0f}, 0, 0, m, OBJ_KIND_MOBY};
  const VEC3 point{-0.6f, 0.0f, 10.0f};
  NapalmFx_SpawnSplat(splats, &point, &surface);
  auto live = fxtest::Live<RampParticleB>(PARFX_DrawB);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0]->a.moby, m);
  // The moby stands at z = 10 and the splat was made at z = 10, so in the moby's frame z is about
  // 0. A world position here would read 10.
  EXPECT_NEAR(live[0]->a.position.z, 0.0f, 0.06f) << "kept in the moby's frame";
  ASSERT_EQ(Frame(), 6u);
  const VEC3 drawn = Centre();
  EXPECT_NEAR(drawn.x, point.x, 0.06f);
  EXPECT_NEAR(drawn.z, point.z, 0.06f);

  m->flags &= ~uint32_t(MOBY_FLAG_ACTIVE);
  EXPECT_EQ(Frame(), 0u) << "not drawn in the frame it lets go";
  EXPECT_EQ(live[0]->a.moby, nullptr);
  // Moving the matrix after the release shows that the splat no longer reads it: if it still did,
  // it would be drawn near z = 50.
  m->matrix.m[14] = 50.0f;  // the moby's record is reused elsewhere
  ASSERT_EQ(Frame(), 6u);
  const VEC3 after = Centre();
  EXPECT_NEAR(after.x, drawn.x, 1e-4f) << "where it was last drawn";
  EXPECT_NEAR(after.z, drawn.z, 1e-4f);
}

// A blob needs a moby of kind 4, 5 or 6 to splat at all, and class flags of exactly 0x10 among
// these cases for the splat to attach. With flags 0x30, 0x12 or 0 the splat is made but stays in
// world space.
TEST_F(OnMobys, ABlobSplatsOnTheWorldMobyKindsAndFliesThroughOthers) {
  struct Case {
    uint8_t kind;
    uint32_t classFlags;
    bool splat, attached;
  };
  const Case cases[] = {
      {4, 0x10, true, true},  {5, 0x10, true, true},  {6, 0x10, true, true}, {6, 0x30, true, false},
      {5, 0x12, true, false}, {4, 0x00, true, false}, {1, 0x10, false, false}, {0, 0x10, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " class flags " << c.classFlags);
    // The fixture is set up and taken down around each case, so that the counts below see only
    // this case's particles.
    SetUp();
    Moby* m = Target(c.kind, c.classFlags);
    int32_t blobs = -1, splats = -1;
    NapalmFx_Register(&blobs, kBlobKey, &splats, kSplatKey, nullptr);
    const NapalmFxParams params{0.1f, 0.1f, 30.0f, 30.0f, 0.5f, 0.5f, 0.0f, 0.2f, 0.2f, 0xFFFFFFFFu};
    const NapalmFx_SpawnDesc desc{{-1.0f, 0.0f, 10.0f}, 0.0f, 0.0f, 0, 0.0f, &params};
    NapalmFx_Spawn(blobs, splats, &desc, 1, 0.0f, 0.0f);
    auto blob = fxtest::Live<NapalmBlobParticle>(NapalmFx_Draw);
    ASSERT_EQ(blob.size(), 1u);
    blob[0]->velocity = {0.5f, 0.0f, 0.0f};  // at the moby, 0.4 short of its sphere
    // A step of 0.5 from x = -1 would end at -0.5, beyond the sphere's near side at -0.6, so this
    // one frame has to find the hit.
    Frame();
    const auto made = fxtest::Live<RampParticleB>(PARFX_DrawB);
    EXPECT_EQ(made.size(), c.splat ? 1u : 0u);
    // A blob is used up by its splat, while one that flies through stays alive.
    EXPECT_EQ(fxtest::LiveCount(blobs), c.splat ? 0 : 1);
    if (c.splat && made.size() == 1) {
      EXPECT_EQ(made[0]->a.moby, c.attached ? m : nullptr);
      VEC3 at = made[0]->a.position;
      // The moby is at 0, 0, 10, so adding that takes an attached position back to world space and
      // both kinds of splat can share one check.
      if (c.attached) at = {at.x + 0.0f, at.y, at.z + 10.0f};
      EXPECT_NEAR(at.x, -0.6f + -0.02f, 0.06f) << "on the surface, 0.02 out along the normal";
    }
    TearDown();
  }
}

TEST_F(RampParticles, WithoutVerticalSpreadEveryBlobStartsLevel) {
  int32_t blobs = -1, splats = -1;
  NapalmFx_Register(&blobs, kBlobKey, &splats, kSplatKey, nullptr);
  const NapalmFxParams params{0.1f, 0.2f, 20.0f, 40.0f, 0.1f, 0.3f, 0.01f, 0.2f, 0.4f, 0xFF2080FFu};
  const NapalmFx_SpawnDesc desc{{1.0f, 2.0f, 3.0f}, 0.5f, 1.0f, 0, 0.0f, &params};
  NapalmFx_Spawn(blobs, splats, &desc, 50, 0.0f, 0.02f);
  const auto live = fxtest::Live<NapalmBlobParticle>(NapalmFx_Draw);
  ASSERT_EQ(live.size(), 50u);
  for (const NapalmBlobParticle* b : live) {
    EXPECT_EQ(b->velocity.y, 0.0f);
    EXPECT_EQ(b->position.y, 2.0f);
    // The slowest speed is 0.1, and with no vertical part all of it must be horizontal; the bound
    // sits slightly lower to allow for rounding.
    EXPECT_GT(std::hypot(b->velocity.x, b->velocity.z), 0.0999f);
  }
}

TEST_F(RampParticles, DripsTakeTheColourOfTheirSplatsKeyRedByte) {
  const int32_t acid = AcidFx_Register(kSplatKey);
  const CollisionResult ground{{0.0f, 1.0f, 0.0f}, 0, 0, nullptr, OBJ_KIND_WORLD};
  const VEC3 at{0.0f, 0.0f, 10.0f}, along{1.0f, 0.0f, 0.0f};
  for (const auto& [set, colour] : {std::pair{0, 0x40307050u}, {1, 0x40703070u}}) {
    SCOPED_TRACE(set);
    // Clears the first set's splats and drips, which would otherwise be found as the second set's.
    // The class id is registered once and used across the reset.
    PAR_ResetAll();
    AcidFx_Spawn(acid, &at, &along, &ground, 1, set);
    ParticleClass* c = PAR_GetClass(acid);
    // The update is called directly, without drawing, until the first drip appears; the limit of
    // 200 turns a splat that never drips into a failed assertion instead of an endless loop.
    for (int i = 0; i < 200 && fxtest::Live<FxParticle>(FX_DrawParticles).empty(); ++i) c->desc.update(&c->emitter);
    const auto drips = fxtest::Live<FxParticle>(FX_DrawParticles);
    ASSERT_FALSE(drips.empty());
    EXPECT_EQ(drips[0]->colour, colour);
    EXPECT_GT(drips[0]->velocity.y, 0.0f) << "along the splat's normal";
    EXPECT_NEAR(drips[0]->position.x, 0.0f, 0.6f);
  }
}

}  // namespace
