// test-labels: weapons wrench
#include "MOBYS/ShrinkBeam/ShrinkBeam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EFFECTS/strip_test_support.h"
#include "ENGINE/draw.h"
#include "MOBYS/weapon_common.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr float kPi = 3.14159265f;

class ShrinkBeamTest : public weaponrig::Rig {
 protected:
  // Rebuilds the particle pool from nothing, so no items survive from an earlier test. The memory
  // must be requested before it is allocated, and the type added before Build.
  void Ready(bool withType = true) {
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
    // Reserves a single instance, which lets a second spawn fail. Without the type there is
    // nothing for ShrinkBeam_Spawn to find.
    if (withType) AddWeaponType(ShrinkBeam_Class, 1, SHRINK_BEAM_SIG);
    Build();
  }
  void TearDown() override {
    PAR_Shutdown();
    weaponrig::Rig::TearDown();
  }
  static ShrinkBeamPrivate* P(Moby* m) { return static_cast<ShrinkBeamPrivate*>(m->privateData); }
  // Collects the fractions in the order the helper returns the items, so tests can check both
  // count and spacing.
  static std::vector<float> Ts(ShrinkBeamEmitter* r) {
    std::vector<float> t;
    for (const ShrinkBeamPoint& p : EmitterParticles<ShrinkBeamPoint>(&r->emitter)) t.push_back(p.t);
    return t;
  }
  // The hero's beam points in state 75.
  VEC3 end_{0.0f, 1.5f, 0.0f}, start_{0.0f, 1.5f, 1.0f}, scale_{0.75f, 1.4f, 0.75f};
};

TEST_F(ShrinkBeamTest, ClassRecord) {
  EXPECT_EQ(ShrinkBeam_Class.privateSize, 156u);
  // Ties the constant in the header to the class name, whatever the letter case.
  EXPECT_EQ(SHRINK_BEAM_SIG, SIG_CalcCaseInsensitiveSignature("ShrinkBeam"));
  EXPECT_EQ(MOBY_FindClass(SHRINK_BEAM_SIG), &ShrinkBeam_Class);
}

TEST_F(ShrinkBeamTest, SpawnNeedsTheTypeAndAFreeInstance) {
  // Covers the missing type; the used-up instance is checked at the end of the next test.
  Ready(false);
  EXPECT_EQ(ShrinkBeam_Spawn(&start_, &end_, &scale_), nullptr);
}

TEST_F(ShrinkBeamTest, SpawnPlacesTheBeamAtTheEndPointInStateOne) {
  Ready();
  Moby* b = ShrinkBeam_Spawn(&start_, &end_, &scale_);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->state, 1);
  EXPECT_FLOAT_EQ(b->matrix.m[13], 1.5f);
  // Compares addresses, not values: the beam must keep the caller's pointers.
  EXPECT_EQ(P(b)->start, &start_);
  EXPECT_EQ(P(b)->scale, &scale_);
  EXPECT_EQ(ShrinkBeam_Spawn(&start_, &end_, &scale_), nullptr) << "one reserved";
}

// State 1: 32 spiral items at i/32; then the phase falls by 0.5817764 a frame, wrapped into
// -pi..pi, with B half a turn from A after every update.
TEST_F(ShrinkBeamTest, SpiralsTurnHalfATurnApart) {
  Ready();
  Moby* b = ShrinkBeam_Spawn(&start_, &end_, &scale_);
  ASSERT_NE(b, nullptr);
  // The first update only fills the ribbons, so the loop below begins at phase 0.
  ShrinkBeam_Update(b, kDt);
  ShrinkBeamPrivate* s = P(b);
  for (ShrinkBeamEmitter* r : {&s->ribbonA, &s->ribbonB}) {
    const std::vector<float> t = Ts(r);
    ASSERT_EQ(t.size(), 32u) << "32 items on each ribbon";
    for (size_t i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(t[i], float(i) / 32.0f);
  }
  EXPECT_EQ(s->ribbonA.colour, 0x8000FFFFu);
  EXPECT_EQ(s->ribbonB.colour, 0x80FFFFFFu);
  EXPECT_EQ(s->ribbonA.emitter.classIndex, ShrinkBeam_ClassIds.spiral);
  float expected = 0.0f;
  for (int frame = 0; frame < 40; ++frame) {
    // remainder folds the gap into -pi to pi, where half a turn may come out with either sign;
    // hence the fabs.
    const float gap = std::remainder(s->ribbonB.phaseA - s->ribbonA.phaseA, 2.0f * kPi);
    EXPECT_NEAR(std::fabs(gap), kPi, 1e-5f) << frame;
    EXPECT_NEAR(s->ribbonA.phaseA, expected, 1e-4f) << frame;
    EXPECT_GE(s->ribbonA.phaseA, -kPi);
    EXPECT_LE(s->ribbonB.phaseA, kPi);
    EXPECT_EQ(s->ribbonB.phaseB, s->ribbonA.phaseB);
    // Stepping after the checks means frame 0 tests the starting state. Forty steps cover about
    // 23.3 radians, enough to wrap several times.
    ShrinkBeam_Update(b, kDt);
    expected -= 0.5817764f;
    if (expected < -kPi) expected += 2.0f * kPi;
  }
}

// The spiral lies on the scaled ellipsoid around the end point, the size of the scale vector.
TEST_F(ShrinkBeamTest, SpiralDrawLiesOnTheScaledEllipsoid) {
  Ready();
  Moby* b = ShrinkBeam_Spawn(&start_, &end_, &scale_);
  ASSERT_NE(b, nullptr);
  ShrinkBeam_Update(b, kDt);
  ShrinkBeamEmitter* a = &P(b)->ribbonA;
  for (float k : {1.0f, 0.1f}) {
    // Changes the vector without restarting the ribbon, which shows that the draw reads the scale
    // through its pointer.
    scale_ = VEC3{0.75f * k, 1.4f * k, 0.75f * k};
    DRAW_Vertex8 v[80];
    // One opening vertex, 32 pairs and one closing vertex.
    ASSERT_EQ(ShrinkBeam_DrawSpiral(v, 80, &a->emitter, nullptr), 66u);
    EXPECT_EQ(v[0].colour, 0u);
    EXPECT_FLOAT_EQ(v[0].z, 1.0f) << "the strip starts at the start point";
    float top = -1e9f, bottom = 1e9f;
    for (int i = 0; i < 32; ++i) {
      const DRAW_Vertex8& p = v[1 + 2 * i];
      const DRAW_Vertex8& q = v[2 + 2 * i];
      EXPECT_FLOAT_EQ(p.u, float(i) / 32.0f);
      EXPECT_EQ(p.colour, 0x8000FFFFu);
      // The midpoint of a pair cancels the ribbon's width and gives the point on the curve.
      // Subtracting 1.5 puts the end point at the origin.
      const float x = (p.x + q.x) * 0.5f, y = (p.y + q.y) * 0.5f - 1.5f, z = (p.z + q.z) * 0.5f;
      const float e = x * x / (scale_.x * scale_.x) + y * y / (scale_.y * scale_.y) + z * z / (scale_.z * scale_.z);
      EXPECT_NEAR(e, 1.0f, 1e-3f) << i;
      top = std::fmax(top, y);
      bottom = std::fmin(bottom, y);
    }
    EXPECT_LE(top - bottom, 2.8f * k + 1e-4f);
    // The items sample the curve, so they need not reach the full 2.8. At k = 1, item 15 rises
    // about 1.397 and item 23 falls about 1.259, a height of about 2.656.
    EXPECT_GT(top - bottom, 2.4f * k);
    EXPECT_EQ(v[65].colour, 0u);
  }
  // Three vertices are one short of the minimum, so nothing may be written.
  DRAW_Vertex8 few[3];
  EXPECT_EQ(ShrinkBeam_DrawSpiral(few, 3, &a->emitter, nullptr), 0u);
}

// State 0: the straight beam with trunc(length) items and the two helixes; its alpha flickers.
TEST_F(ShrinkBeamTest, StraightBeamItemsAndFlicker) {
  Ready();
  MobyType* t = WEAPON_FindLevelType(SHRINK_BEAM_SIG);
  // ShrinkBeam_Spawn passes state 1, so this beam is spawned directly in state 0 and its pointers
  // are filled in by hand.
  Moby* b = MOBY_SpawnMoby(t, SHRINK_BEAM_SIG, nullptr, 0);
  ASSERT_NE(b, nullptr);
  start_ = VEC3{0, 1, 0};
  end_ = VEC3{0, 1, 3.7f};
  P(b)->start = &start_;
  P(b)->end = &end_;
  P(b)->scale = &scale_;
  ShrinkBeam_Update(b, kDt);
  // 3.7 long at 4 points a unit: 14 helix points at i / 14 on each ribbon, none at the end.
  for (ShrinkBeamEmitter* r : {&P(b)->ribbonA, &P(b)->ribbonB}) {
    EXPECT_EQ(r->emitter.classIndex, ShrinkBeam_ClassIds.helix);
    EXPECT_EQ(r->params->density, 4.0f);
    EXPECT_EQ(r->phaseB, 3.1415927f);
    const std::vector<float> t = Ts(r);
    ASSERT_EQ(t.size(), 14u);
    EXPECT_FLOAT_EQ(t[13], 13.0f / 14.0f);
  }
  EXPECT_EQ(P(b)->ribbonA.colour, 0x8000FFFFu);
  EXPECT_EQ(P(b)->ribbonB.colour, 0x80FFFFFFu);
  EXPECT_EQ(P(b)->ribbonB.halfWidth, 0.075f);
  DRAW_Vertex8 v[16];
  // A length of 3.7 truncates to 3 items, and 1 + 6 + 1 vertices make 8.
  ASSERT_EQ(ShrinkBeam_DrawBeam(v, 16, &P(b)->beam.emitter, nullptr), 8u) << "3 items";
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(v[1 + 2 * k].u, 0.75f * float(k));
    // The pair midpoints lie at 0, 1.2333 and 2.4667 along z.
    EXPECT_NEAR((v[1 + 2 * k].z + v[2 + 2 * k].z) * 0.5f, 3.7f * float(k) / 3.0f, 1e-5f);
    // The flicker begins with the second update, so the starting colour is still in place.
    EXPECT_EQ(v[1 + 2 * k].colour, 0xFF80FFFFu);
  }
  for (int frame = 0; frame < 20; ++frame) {
    ShrinkBeam_Update(b, kDt);
    const uint32_t c = P(b)->beam.colour;
    // Only the alpha byte may change.
    EXPECT_EQ(c & 0xFFFFFFu, 0x80FFFFu);
    EXPECT_GE(c >> 24, 64u);
    EXPECT_LE(c >> 24, 255u);
    EXPECT_GE(P(b)->beam.phaseA, 0.0f);
    EXPECT_LE(P(b)->beam.phaseA, 1.0f);
  }
  // The private block's address is taken before the destroy, so the emitters can still be
  // inspected afterwards.
  ShrinkBeamPrivate* s = P(b);
  MOBY_DestroyMoby(b, 0);
  // In state 0 all three emitters were started, so all three must be released and empty.
  for (ShrinkBeamEmitter* r : {&s->ribbonA, &s->ribbonB, &s->beam}) {
    EXPECT_EQ(r->emitter.classIndex, uint16_t(PAR_RELEASED));
    EXPECT_EQ(EmitterLive(&r->emitter), 0);
  }
}

}  // namespace
