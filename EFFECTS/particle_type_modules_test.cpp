// test-labels: fxmodules
// The particle-type modules: each member's class, motion and drawn form; the random chain of a
// spawn; fades, the last frame of a life, the near limit, the vertex budget, the laser sprites'
// orientations and a size ramp that passes through zero.
#include "EFFECTS/particle_type_modules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "EFFECTS/fx_test_fixture.h"
#include "ENGINE/texture.h"
#include "SHARED/scalar.h"
#include "tools/gimwriter/gimwriter.h"

namespace {

// Packs a class key without masking, so a value too large for its field spills into the next: kind
// has 2 bits, format and blend 4 each, texture 11, layer 5. In these tests kind 0 goes with
// two-vertex sprites and kind 1 with six-vertex strips.
constexpr uint32_t Key(uint32_t layer, uint32_t blend, uint32_t format, uint32_t kind, uint32_t texture = 0) {
  return layer << 27 | texture << 16 | 4u << 10 | blend << 6 | format << 2 | kind;
}
const VEC3 kAt{0.0f, 0.0f, 10.0f};
const VEC3 kVelocity{0.1f, 0.0f, 0.0f};

class ParticleModules : public fxtest::ParticleTest {
 protected:
  // Returns null unless exactly one particle is live. Viewing each class as ModuleParticle works
  // because their records all begin with that header.
  static ModuleParticle* Only(PAR_DrawCallback draw) {
    auto live = fxtest::Live<ModuleParticle>(draw);
    return live.size() == 1 ? live[0] : nullptr;
  }
  // Reads the vertices of the last frame as DRAW_Vertex1, so it suits neither bolt A nor laser A,
  // which write other vertex types.
  const DRAW_Vertex1* Screen() const { return reinterpret_cast<const DRAW_Vertex1*>(frame_.buffer.data()); }
};

// The records as the owners fill them.
BoltActorFxParams boltA = {5.1f, 0.6f, 0.3f};
// Only the input fields are listed; the derived ones are zero until Init fills them in place. That
// is why the records are not const, and they sit at namespace scope because particles point to
// them.
BoltActorFxParamsB boltB = {15.0f, 0.35f, 0.15f, 0.1f, 0xFF00FFFFu, -0.0007f};
CrateFxParams crateA = {20.0f, 0.5f, 0.7f, 1.1f, 0xFF909090u, 0.02327106f, 0.034906588f};
CrateFxParamsB crateB = {12.0f, 0.5f, 0.8f, 0.3f, 1.0f, 1.4f, 0xFF909090u, 0.02327106f, 0.034906588f, 0.9f};
// Speeds of 0, so that a spark flies at the base velocity.
GrindBombFxParams bomb = {12.0f, 15.0f, 0.04f, 0.06f, 0.5f, 1.0f, 0x00FFFFCCu, 0.0f, 0.0f, -0.03f};
LaserFxParamsA laserA = {10.0f, 0.5f, 0xFF2040FFu};
// Equal life limits give every particle the same rate, and the negative end size feeds the
// mirroring test at the end.
LaserFxParamsB laserB = {15.0f, 15.0f, 0.8f, 1.2f, 0.5f, 0.25f, -0.3f, 0xFF4080FFu, {0.0f, 0.065f, 0.0f}, 0.1f, 0.2f};
LaserFxParamsC laserC = {15.0f, 40.0f, 0.8f, 1.2f, 0.3f, 0.15f, 0.375f, 0xFF404040u, {0.0f, 0.065f, 0.0f}};

TEST_F(ParticleModules, EachMemberHasItsLayoutMotionAndForm) {
  struct Row {
    const char* member;
    std::function<int32_t()> make;                // init and register
    std::function<void(int32_t)> spawn;           // one particle at kAt, born at the frame's end
    PAR_DrawCallback draw;
    uint16_t size;
    uint32_t vertices;
    VEC3 moved;  // after one frame
  };
  const VEC3 up{0.0f, 0.065f, 0.0f};
  const Row rows[] = {
      {"bolt A", [] { BoltActorFx_Init(&boltA, 0); return BoltActorFx_Register(Key(18, 1, 0, 0)); },
       [](int32_t c) { BoltActorFx_Spawn(c, &boltA, &kAt, 1, 1.0f, 0.0f); }, BoltActorFx_Draw, 20, 2, {}},
      {"bolt B", [] { BoltActorFx_InitB(&boltB, 0); return BoltActorFx_RegisterB(Key(18, 1, 1, 0)); },
       [](int32_t c) { BoltActorFx_SpawnB(c, &boltB, &kAt, &kVelocity, 1, 1.0f, 0.0f); }, BoltActorFx_DrawB, 32, 2,
       {0.1f, -0.0007f, 0.0f}},
      {"crate A", [] { CrateFx_Init(&crateA, 0); return CrateFx_Register(Key(20, 3, 1, 1)); },
       [](int32_t c) { CrateFx_Spawn(c, &crateA, &kAt, 1, 1.0f, 0.0f); }, CrateFx_Draw, 36, 6, {}},
      {"crate B", [] { CrateFx_InitB(&crateB, 0); return CrateFx_RegisterB(Key(20, 3, 1, 1)); },
       [](int32_t c) { CrateFx_SpawnB(c, &crateB, &kAt, &kVelocity, 1, 1.0f, 0.0f); }, CrateFx_DrawB, 48, 6,
       {0.09f, 0.0f, 0.0f}},
      {"grind bomb", [] { GrindBombFx_Init(&bomb, 0); return GrindBombFx_Register(Key(16, 4, 1, 0)); },
       [](int32_t c) {
         // With a equal to b and a radius of 0, the spark starts exactly at kAt whatever direction
         // is drawn.
         const GrindBombFxSource source{kAt, kAt, 0.0f, 0, 0.0f};
         GrindBombFx_Spawn(c, &bomb, &source, &kVelocity, 1, 1.0f, 0.0f);
       },
       GrindBombFx_Draw, 40, 2, {0.1f, -0.03f, 0.0f}},
      {"laser A", [] { LaserFx_InitA(&laserA, 0); return LaserFx_RegisterA(Key(23, 1, 6, 1)); },
       [](int32_t c) {
         // These may be locals because the spawn copies both axes into the particle.
         const VEC3 a{1.0f, 0.0f, 0.0f}, b{0.0f, 1.0f, 0.0f};
         LaserFx_SpawnA(c, &laserA, &kAt, &a, &b, 1, 1.0f, 0.0f);
       },
       LaserFx_DrawA, 44, 6, {}},
      {"laser B", [] { LaserFx_InitB(&laserB, 0); return LaserFx_RegisterB(Key(24, 1, 1, 1)); },
       [](int32_t c) { LaserFx_SpawnB(c, &laserB, &kAt, 1, 1.0f, 0.0f); }, LaserFx_DrawB, 40, 6, up},
      {"laser C", [] { LaserFx_InitC(&laserC, Key(23, 1, 1, 0)); return LaserFx_RegisterC(Key(23, 1, 1, 0)); },
       [](int32_t c) { LaserFx_SpawnC(c, &laserC, &kAt, 1, 1.0f, 0.0f); }, LaserFx_DrawC, 32, 2, up},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.member);
    // Called by hand to give each row a fresh state. The framework makes its own calls around the
    // whole test, so the fixture has to bear two SetUps in a row and two TearDowns.
    SetUp();
    const int32_t c = r.make();
    ASSERT_GE(c, 0);
    // This also runs Init a second time, which changes nothing, since the derived fields come from
    // the input fields alone.
    EXPECT_EQ(r.make(), c) << "a second registration finds the class";
    EXPECT_EQ(PAR_GetClass(c)->desc.size, r.size);
    EXPECT_EQ(PAR_GetClass(c)->desc.verticesPerPrimitive, r.vertices);
    r.spawn(c);
    ModuleParticle* p = Only(r.draw);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->life, 1.0f) << "born at the end of the frame";
    EXPECT_EQ(Frame(), r.vertices);
    EXPECT_LT(p->life, 1.0f);
    // Bolt A expects no movement although it is pulled towards the camera, because the pull
    // affects only the drawn position. Bolt B expects a full step of gravity in its first frame,
    // because velocity is updated before position.
    EXPECT_NEAR(p->position.x, kAt.x + r.moved.x, 1e-6f);
    EXPECT_NEAR(p->position.y, kAt.y + r.moved.y, 1e-6f);
    EXPECT_NEAR(p->position.z, kAt.z + r.moved.z, 1e-6f);
    TearDown();
  }
}

TEST_F(ParticleModules, ASpawnDrawsItsValuesFromOneSeedInOrder) {
  CrateFx_Init(&crateA, 0);
  const int32_t c = CrateFx_Register(Key(20, 3, 1, 1));
  std::srand(1234);
  // Peeks at the value the spawn will take as its seed; the second srand rewinds the generator so
  // that the spawn gets the same one.
  float x = float(std::rand());
  std::srand(1234);
  CrateFx_Spawn(c, &crateA, &kAt, 2, 0.0f, 0.0f);
  const auto live = fxtest::Live<CrateFxParticle>(CrateFx_Draw);
  ASSERT_EQ(live.size(), 2u);
  for (const CrateFxParticle* p : live) {
    // Three steps a particle, in the order the spawn takes them: angle, spin magnitude, spin sign.
    x = MATH_ParkMillerStep(x);
    float rc, rs;
    MATH_SinCos(&rs, &rc, MATH_AngleFromRand(x));
    x = MATH_ParkMillerStep(x);
    const float magnitude = crateA.spinMin + crateA.spinRange * x;
    x = MATH_ParkMillerStep(x);
    // The rounding gives 0 or 1, which turns into a sign of +1 or -1.
    const float spin = magnitude * (1.0f - 2.0f * std::round(x * 0x1p-31f));
    float sc, ss;
    MATH_SinCos(&ss, &sc, spin);
    // Exact equality is intended: the test repeats the same float operations, so a changed draw
    // order or formula shows at once.
    EXPECT_EQ(p->rc, rc);
    EXPECT_EQ(p->rs, rs);
    EXPECT_EQ(p->spinCos, sc);
    EXPECT_EQ(p->spinSin, ss);
  }
  EXPECT_NE(live[0]->rc, live[1]->rc) << "the chain runs on into the second particle";
}

TEST_F(ParticleModules, AFadeStartAboveTheLimitKeepsFullStrengthToTheLastHundredth) {
  CrateFxParams r = crateA;
  // A start of 0.5 gives 1 / (1 - 0.5) = 2. A start of 1 would divide by zero, so the factor stops
  // at 100, and the fade only begins below life 0.01.
  for (const auto& [start, factor] : {std::pair{1.0f, 100.0f}, {0.5f, 2.0f}, {0.0f, 1.0f}}) {
    r.fadeStart = start;
    CrateFx_Init(&r, 0);
    EXPECT_FLOAT_EQ(r.fadeFactor, factor) << "fade start " << start;
  }
  r.fadeStart = 1.0f;
  CrateFx_Init(&r, 0);
  const int32_t c = CrateFx_Register(Key(20, 3, 1, 1));
  CrateFx_Spawn(c, &r, &kAt, 1, 1.0f, 0.0f);
  // The rate is added because the draw subtracts it before it computes the fade.
  fxtest::Live<CrateFxParticle>(CrateFx_Draw)[0]->head.life = 0.02f + r.rate;  // 0.02 after the frame
  ASSERT_EQ(Frame(), 6u);
  EXPECT_EQ(Screen()[0].colour >> 24, 0xFFu) << "full alpha at two hundredths of life";
}

TEST_F(ParticleModules, ALifeReachingZeroDrawsAtEndSizeUnlitAndDiesTheNextFrame) {
  // A life of 4 gives a rate of 0.25, which a float holds exactly, so four frames bring life to
  // exactly 0 and not merely near it.
  BoltActorFxParamsB r = {4.0f, 0.0f, 1.0f, 0.5f, 0xFFFFFFFFu, 0.0f};
  BoltActorFx_InitB(&r, 0);
  const int32_t c = BoltActorFx_RegisterB(Key(18, 1, 1, 0));
  const VEC3 still{};
  BoltActorFx_SpawnB(c, &r, &kAt, &still, 1, 1.0f, 0.0f);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(Frame(), 2u);
  EXPECT_EQ(fxtest::Live<ModuleParticle>(BoltActorFx_DrawB)[0]->life, 0.0f);
  // The second vertex is checked because a sprite carries its colour there; the first always has
  // 0.
  EXPECT_EQ(Screen()[1].colour, 0u) << "a fade of 0";
  EXPECT_EQ(Screen()[1].x - Screen()[0].x, 24) << "half size 0.5 at w 10: 12 pixels each way";
  EXPECT_EQ(Frame(), 0u);
  EXPECT_EQ(fxtest::LiveCount(c), 0);
}

TEST_F(ParticleModules, NearTheCameraAParticleLivesOnUndrawn) {
  BoltActorFx_Init(&boltA, 0);
  const int32_t c = BoltActorFx_Register(Key(18, 1, 0, 0));
  // A depth of 0.05 is below the 0.1 limit for projection, so the draw returns 0 and not -1.
  const VEC3 near{0.0f, 0.0f, 0.05f};
  // Copied after Init so that the derived rate comes along. The pull is cleared so that the
  // particle is projected at the depth given here.
  BoltActorFxParams noPull = boltA;
  noPull.pull = 0.0f;
  BoltActorFx_Spawn(c, &noPull, &near, 1, 1.0f, 0.0f);
  EXPECT_EQ(Frame(), 0u);
  EXPECT_EQ(fxtest::LiveCount(c), 1);
}

TEST_F(ParticleModules, ABlockIsCutToTheVerticesLeft) {
  BoltActorFx_Init(&boltA, 0);
  const int32_t c = BoltActorFx_Register(Key(18, 1, 0, 0));
  BoltActorFx_Spawn(c, &boltA, &kAt, 2, 1.0f, 0.0f);
  // Each sprite needs two vertices, so a budget of 3 fits only one. The count below shows that the
  // particle without room is removed, not held over to the next frame.
  EXPECT_EQ(frame_.Run(&view_, 3), 2u);
  EXPECT_EQ(fxtest::LiveCount(c), 1);
}

TEST_F(ParticleModules, LaserSpritesTakeFourOrientationsEvenly) {
  TEX_Reset();
  gimw::Desc desc;
  desc.width = desc.height = 64;
  std::vector<uint8_t> gim;
  std::string error;
  ASSERT_TRUE(gimw::Build(desc, &gim, &error)) << error;
  const int32_t slot = TEX_RegisterData(gim.data(), uint32_t(gim.size()), false, false, false);
  ASSERT_GT(slot, 0);
  // The key has to name the real texture, because Init builds the orientation words from its size.
  const uint32_t key = Key(23, 1, 1, 0, uint32_t(slot));
  LaserFx_InitC(&laserC, key);
  const int32_t c = LaserFx_RegisterC(key);
  ASSERT_EQ(PAR_GetClass(c)->textureWidth, 64);
  constexpr int32_t kCount = 4000;
  LaserFx_SpawnC(c, &laserC, &kAt, kCount, 0.0f, 0.0f);
  auto live = fxtest::Live<LaserFxParticleC>(LaserFx_DrawC);
  ASSERT_EQ(live.size(), size_t(kCount));
  int32_t seen[4] = {};
  for (const LaserFxParticleC* p : live)
    for (int k = 0; k < 4; ++k) seen[k] += p->orientation == laserC.orientation[k];
  // Expects 1000 of each, give or take 200. The standard deviation for 4000 even draws is about
  // 27, so the test holds without a fixed seed.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(seen[k], kCount / 4, kCount / 20) << "orientation " << k;

  struct Case {
    int word;
    uint16_t u0, v0, u1, v1;
  };
  // Word 0 is the unmirrored case and word 3 the one flipped on both axes.
  for (const Case& w : {Case{0, 0, 0, 64, 64}, Case{3, 64, 64, 0, 0}}) {
    SCOPED_TRACE(w.word);
    PAR_ResetAll();
    LaserFx_SpawnC(c, &laserC, &kAt, 1, 1.0f, 0.0f);
    // Overwrites the random choice so that the case decides which word is drawn.
    fxtest::Live<LaserFxParticleC>(LaserFx_DrawC)[0]->orientation = laserC.orientation[w.word];
    ASSERT_EQ(Frame(), 2u);
    EXPECT_EQ(Screen()[0].u, w.u0);
    EXPECT_EQ(Screen()[0].v, w.v0);
    EXPECT_EQ(Screen()[1].u, w.u1);
    EXPECT_EQ(Screen()[1].v, w.v1);
  }
}

TEST_F(ParticleModules, ANegativeEndSizeShrinksThroughZeroAndGrowsMirrored) {
  LaserFx_InitB(&laserB, 0);
  const int32_t c = LaserFx_RegisterB(Key(24, 1, 1, 1));
  const float delta = laserB.startSize - laserB.endSize;
  struct Case {
    float size;
    int sign;  // of the first corner's x from the centre
  };
  for (const Case& k : {Case{0.2f, -1}, Case{0.0f, 0}, Case{-0.2f, 1}}) {
    SCOPED_TRACE(k.size);
    PAR_ResetAll();
    LaserFx_SpawnB(c, &laserB, &kAt, 1, 1.0f, 0.0f);
    LaserFxParticleB* p = fxtest::Live<LaserFxParticleB>(LaserFx_DrawB)[0];
    // A rate of 0 freezes life, so the frame draws exactly the size set up below.
    p->rate = 0.0f;
    // Solves size = end + delta x life for life. With a delta of 0.55, sizes 0.2, 0 and -0.2 need
    // lives of about 0.909, 0.545 and 0.182.
    p->head.life = (k.size - laserB.endSize) / delta;
    // Replaces the random angle, scale and spin with an upright quad of scale 1, so the sign of
    // the first corner depends on size alone.
    p->rc = 1.0f, p->rs = 0.0f, p->spinCos = 1.0f, p->spinSin = 0.0f;
    ASSERT_EQ(Frame(), 6u);
    const int dx = Screen()[0].x - 240;
    EXPECT_EQ(dx > 0 ? 1 : dx < 0 ? -1 : 0, k.sign);
    // The tolerance of 1 covers truncation: size 0.2 spans 4.8 pixels, so the corners at 235.2 and
    // 244.8 become 235 and 244, which is -5 and +4 from the centre.
    EXPECT_NEAR(Screen()[4].x - 240, -dx, 1) << "the opposite corner mirrors it (truncated)";
  }
}

}  // namespace
