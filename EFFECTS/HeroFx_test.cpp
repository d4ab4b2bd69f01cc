// test-labels: fxmodules hero
#include "EFFECTS/HeroFx.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "EFFECTS/MobyPoison.h"
#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/damage.h"
#include "ENGINE/anim_types.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

uint32_t NoDraw(void*, uint32_t, PAR_Emitter*, const PAR_ClassInfo*) { return 0; }

template <typename T>
std::vector<T*> Particles(int32_t cls) {
  std::vector<T*> out;
  PAR_Emitter* e = &PAR_GetClass(cls)->emitter;
  for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next)
    for (uint32_t i = 0; i < b->count; ++i) out.push_back(static_cast<T*>(b->data) + b->first + i);
  return out;
}

MATRIX4 FrameAt(VEC3 at) {
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z;
  return m;
}

class HeroFxTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    weaponrig::Rig::SetUp();
    fxtest::ParticleMemory();
    MobyPoison_Reset();
  }
  void TearDown() override {
    MobyPoison_Reset();
    PAR_Shutdown();
    weaponrig::Rig::TearDown();
  }
  // A class of ramp particles (of the given size) driven by the update callback alone.
  static int32_t TestClass(uint16_t size, PAR_UpdateCallback update) {
    ParticleClassDesc d{};
    PAR_InitClassDesc(&d, 0x580064D9u, NoDraw, size, 0, -1, update);
    return PAR_FindOrCreateClass(&d);
  }
  template <typename T>
  static T* SpawnOne(int32_t cls) {
    int32_t got = 0;
    T* p = static_cast<T*>(PAR_Spawn(&got, cls, 1));
    if (p) *p = T{};
    return got == 1 ? p : nullptr;
  }
};

// With a carry c, floor(c + 3.33) quads, quad i born (1 - c) / 3.33 + i / 3.33 of a frame ago: it
// has flown that share of a frame along its velocity.
TEST_F(HeroFxTest, EmitRateSpreadsTheCarriedShareOverTheFrame) {
  HeroFxA_Init();
  const int32_t cls = HeroFx_GetClasses()->aRate;
  ASSERT_GE(cls, 0);
  struct Case {
    float carry;
    std::vector<float> flown;
  } cases[] = {{0.0f, {0.3f, 0.6f, 0.9f}}, {0.7f, {0.09f, 0.39f, 0.69f, 0.99f}}};
  const VEC3 centre{1, 2, 3};
  const MATRIX4 frame = FrameAt(centre);
  for (const Case& c : cases) {
    PAR_ResetAll();
    HeroFxA_EmitRate(&frame, c.carry);
    std::vector<SpinQuadParticle*> quads = Particles<SpinQuadParticle>(cls);
    ASSERT_EQ(quads.size(), c.flown.size()) << c.carry;
    for (size_t i = 0; i < quads.size(); ++i) {
      const float speed = std::sqrt(V3LenSq(quads[i]->velocity));
      ASSERT_GT(speed, 0.0f);
      EXPECT_NEAR(std::sqrt(V3LenSq(V3Sub(quads[i]->position, centre))) / speed, c.flown[i], 1e-4f)
          << c.carry << " quad " << i;
    }
  }
}

// On a turned joint with the hero running, every quad's own velocity (less the hero's share:
// speed value x 30 x 0.25 x velocity) lies within 22.5 degrees of the joint's negated axis 2, at a
// speed of the description; together they fill the cone rather than a line.
TEST_F(HeroFxTest, EmitRateQuadsLeaveWithinTheConeAndCarryTheHerosMotion) {
  HeroFxA_Init();
  const int32_t cls = HeroFx_GetClasses()->aRate;
  ASSERT_GE(cls, 0);
  MATRIX4 frame{};
  frame.m[1] = 1.0f;   // axis 0: up
  frame.m[6] = 1.0f;   // axis 1: +z
  frame.m[8] = 1.0f;   // axis 2: +x, so the quads leave towards -x
  frame.m[12] = 1.0f, frame.m[13] = 2.0f, frame.m[14] = 3.0f, frame.m[15] = 1.0f;
  hero().velocity = VEC4{0.1f, 0.0f, 0.2f, 0.0f};
  hero().speed.value = 2.0f;
  const VEC3 base{1.5f, 0.0f, 3.0f}, axis{-1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 40; ++i) HeroFxA_EmitRate(&frame, 0.0f);
  const std::vector<SpinQuadParticle*> quads = Particles<SpinQuadParticle>(cls);
  ASSERT_EQ(quads.size(), 120u);
  float widest = 1.0f;
  for (const SpinQuadParticle* q : quads) {
    const VEC3 own = V3Sub(q->velocity, base);
    const float speed = std::sqrt(V3LenSq(own));
    ASSERT_GE(speed, 0.05f - 1e-5f);
    ASSERT_LE(speed, 0.15f + 1e-5f);
    const float c = V3Dot(own, axis) / speed;
    ASSERT_GE(c, 0.9238795f - 1e-4f);
    widest = std::min(widest, c);
  }
  EXPECT_LT(widest, 0.95f) << "the quads spread over the cone";
  hero().velocity = VEC4{};
  hero().speed.value = 0.0f;
}

// Probing down from 2 above: a moby of kind 5 that takes marks gets the splat in its own frame, one of
// kind 1 none, the floor one in world space.
TEST_F(HeroFxTest, GroundSplatsStickToMobysOfKindFourToSixAndIgnoreOthers) {
  Moby* ground = AddTarget({0, 0.5f, 4}, 5);
  static MobyClass takesMarks = *ground->type->mobyClass;
  takesMarks.flags = 0x10;
  ground->type->mobyClass = &takesMarks;
  AddTarget({4, 0.5f, 4}, 1);
  Build();
  const VEC3 up{0, 1, 0};
  GroundFxPlacement p{};
  const VEC3 overGround{0, 2, 4}, overEnemy{4, 2, 4}, overFloor{-4, 2, 4};
  ASSERT_TRUE(GroundFx_Locate(&p, &overGround, &up));
  EXPECT_EQ(p.moby, ground);
  EXPECT_NEAR(p.point.y, 0.52f, 1e-3f) << "0.02 above the sphere's top, in the moby's frame";
  EXPECT_NEAR(p.point.x, 0.0f, 1e-3f);
  EXPECT_NEAR(V3Dot(p.axisR, up), 0.0f, 1e-4f);
  EXPECT_NEAR(V3Dot(p.axisS, up), 0.0f, 1e-4f);
  EXPECT_FALSE(GroundFx_Locate(&p, &overEnemy, &up));
  ASSERT_TRUE(GroundFx_Locate(&p, &overFloor, &up));
  EXPECT_EQ(p.moby, nullptr);
  EXPECT_NEAR(p.point.y, 0.02f, 1e-3f);
  EXPECT_EQ(p.uB - p.uA, 32768.0f);
  EXPECT_EQ(p.vB - p.vA, 16384.0f) << "one half of the texture";
}

// Every update of the splat class hurts each enemy within 0.5 of a splat with the ground entry;
// a hit answered 2 (hurt) also poisons it for 120 frames with the poison entry.
TEST_F(HeroFxTest, AGroundSplatHurtsEnemiesWithinHalfAUnitEveryFrameAndPoisonsOnAHurt) {
  Moby* near = AddTarget({0, 0.5f, 4});
  Moby* far = AddTarget({3, 0.5f, 4});
  Build();
  // Flagged as the level enters its solid mobys (the flags the splat's query asks for).
  for (Moby* m : {near, far}) {
    const VEC3 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
    Moby* found = nullptr;
    for (uint8_t g = 0; g < 2 && !found; ++g) {
      GridHandle* handles[16];
      const uint32_t n = GRID_QueryBox(handles, 16, &DynaGrid.grids[g], &at, &at, 0, 0);
      for (uint32_t i = 0; i < n; ++i)
        if (handles[i]->owner == m && handles[i]->index != GRID_NO_SLOT) {
          DynaGrid.grids[g].entries[handles[i]->index].flags = 0x101;
          found = m;
        }
    }
    ASSERT_EQ(found, m);
  }
  alignas(16) static ANIM_Mixer mixer{};
  near->mixer = &mixer;
  const DamageEntry* entry = DAMAGE_GetEntry(242);
  ASSERT_NE(entry, nullptr);
  ASSERT_GT(entry->amount, 0.0f) << "the ground splat's entry deals damage";
  ASSERT_GT(DAMAGE_GetEntry(243)->amount, 0.0f) << "its poison deals damage";
  const int32_t cls = TestClass(sizeof(RampParticleB), GroundFx_Update);
  RampParticleB* splat = SpawnOne<RampParticleB>(cls);
  ASSERT_NE(splat, nullptr);
  splat->a.life = 1.0f;
  splat->a.position = VEC3{0, 0.02f, 4};
  answers_ = {1, 1, 2};
  for (int frame = 0; frame < 3; ++frame) PAR_UpdateLayers(0, 29);
  ASSERT_EQ(hits_.size(), 3u) << "the far enemy is not touched";
  for (const weaponrig::Hit& h : hits_) {
    EXPECT_EQ(h.victim, near);
    EXPECT_EQ(h.kind, entry->kind);
    EXPECT_FLOAT_EQ(h.amount, entry->mode == DAMAGE_HALF_OVER_AREA ? entry->amount * 0.5f : entry->amount);
    EXPECT_EQ(h.source, hero().heroMoby);
    EXPECT_NEAR(h.direction.y, -1.0f, 1e-4f) << "from the moby toward the splat";
  }
  EXPECT_EQ(MobyPoison_Count(), 1) << "poisoned on the third, hurt, answer only";
  ASSERT_NE(MobyPoison_Find(near), nullptr);
  EXPECT_EQ(MobyPoison_Find(near)->damageIndex, 243u);
  EXPECT_EQ(MobyPoison_Find(near)->framesLeft, 120.0f);

  // Stuck to a moby, the splat keeps moby-relative values: it hurts where it is seen.
  hits_.clear();
  splat->a.moby = far;
  splat->a.position = VEC3{-3, -0.48f, 0};
  PAR_UpdateLayers(0, 29);
  ASSERT_EQ(hits_.size(), 1u);
  EXPECT_EQ(hits_[0].victim, near);
}

// A burning mark flames above life 0.5 and smokes (one burst of 3) in each frame of (0.45, 0.5]:
// six frames at a life of 120 frames. A mark whose moby went inactive goes.
TEST_F(HeroFxTest, ABurningMarkSmokesOnceAFrameFromHalfItsLifeForSixFrames) {
  Build();
  HeroFxD_Init();
  const int32_t smoke = HeroFx_GetClasses()->dSmoke;
  ASSERT_GE(smoke, 0);
  const int32_t cls = TestClass(sizeof(RampParticleA), HeroFxD_UpdateParticles);
  RampParticleA* mark = SpawnOne<RampParticleA>(cls);
  ASSERT_NE(mark, nullptr);
  mark->axisS = VEC3{1, 0, 0};
  int smokyFrames = 0;
  for (int frame = 0; frame < 10; ++frame) {
    mark->life = 0.5f + 1.0f / 120.0f - float(frame) / 120.0f;
    const int32_t before = fxtest::LiveCount(smoke);
    PAR_UpdateLayers(0, 29);
    const int32_t puffs = fxtest::LiveCount(smoke) - before;
    EXPECT_TRUE(puffs == 0 || puffs == 3) << frame;
    smokyFrames += puffs > 0;
  }
  EXPECT_EQ(smokyFrames, 6);

  Moby gone{};
  mark->moby = &gone;
  PAR_UpdateLayers(0, 29);
  EXPECT_EQ(fxtest::LiveCount(cls), 0);
}

}  // namespace
