// test-labels: fxmodules
#include "EFFECTS/GrindGateFx.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/game_main.h"
#include "EFFECTS/fx_test_support.h"
#include "ENGINE/draw_test_view.h"

namespace {

struct BandVertex {
  uint16_t u, v;
  float x, y, z;
};

struct Chord {
  VEC2 p, e;
  float width;
};

constexpr float kPi = 3.14159265f;

float Wrap(float a) {
  while (a > kPi) a -= 2 * kPi;
  while (a <= -kPi) a += 2 * kPi;
  return a;
}
float Arg(VEC2 v) { return std::atan2(v.y, v.x); }

class GateFx : public testing::Test {
 protected:
  void SetUp() override {
    fxtest::ParticleMemory();
    DRAWTEST_StartQueue();
    GrindGateFx_Init(&GrindGate_FxParams);
    GrindGateFx_InitParticles(&GrindGate_FxParams);
    frame_ = GrindGateFrame{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 5}};
    for (GrindGateRingState& r : rings_) r = GrindGateRingState{1, 0, 1, 0, 0};
    for (GrindGateDiscState& d : discs_) d = GrindGateDiscState{1, 0, 0, 0};
  }
  void TearDown() override {
    DRAW_Shutdown();
    PAR_Shutdown();
  }
  const GrindGateRing& Ring(int i) const { return GrindGate_FxParams.rings[i]; }
  // Ring 0 drawn alone; its chords read back from the vertices.
  std::vector<Chord> DrawRing0(float closedness, float flash, VEC3 contact = {0, 0, 5}) {
    DRAW_BeginFrame();
    const uint32_t before = DRAW_ItemCount();
    GrindGateFx_DrawRing(&rings_[0], &Ring(0), &frame_, &contact, closedness, GrindGate_FxParams.radius, flash);
    std::vector<Chord> out;
    if (DRAW_ItemCount() != before + 1) return out;
    const DRAW_Item& item = DRAW_Items()[before];
    const auto* v = static_cast<const BandVertex*>(item.data);
    for (uint32_t k = 0; k + 6 <= item.count; k += 6) {
      const BandVertex* q = v + k;
      Chord c;
      c.p = VEC2{(q[0].x + q[2].x) * 0.5f, (q[0].y + q[2].y) * 0.5f};
      c.e = VEC2{(q[3].x + q[4].x) * 0.5f, (q[3].y + q[4].y) * 0.5f};
      c.width = std::hypot(q[2].x - q[0].x, q[2].y - q[0].y);
      out.push_back(c);
    }
    return out;
  }
  std::vector<GrindGateSpark> Sparks(int ring) {
    std::vector<GrindGateSpark> out;
    PAR_Emitter* e = &PAR_GetClass(Ring(ring).sparkClass)->emitter;
    for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next)
      for (uint32_t i = 0; i < b->count; ++i) out.push_back(static_cast<GrindGateSpark*>(b->data)[b->first + i]);
    return out;
  }
  GrindGateFrame frame_;
  GrindGateRingState rings_[2];
  GrindGateDiscState discs_[2];
};

// Chord k spans s0 + k x the span rotation + spread x k (k - 1) / 2; half closed, every part is
// halved: sparkles start at life 0.5; the band is 0.02 wide either side.
TEST_F(GateFx, HalfClosedHalvesEveryChordsSpanAndTheSpanRotation) {
  const float theta = 0.6f;
  rings_[0].spanCos = std::cos(theta), rings_[0].spanSin = std::sin(theta);
  const std::vector<Chord> chords = DrawRing0(0.5f, 0.0f);
  ASSERT_EQ(chords.size(), 10u);
  const float spread = Ring(0).spanSpread;
  for (size_t k = 0; k < chords.size(); ++k) {
    const float full = Ring(0).spanAngle + float(k) * theta + spread * float(k * (k - 1) / 2);
    const float want = 0.5f * full;
    EXPECT_NEAR(Wrap(Arg(chords[k].e) - Arg(chords[k].p) - want), 0.0f, 1e-3f) << "chord " << k;
    EXPECT_NEAR(Wrap(Arg(chords[k].p) - 2 * kPi * float(k) / 10.0f), 0.0f, 1e-3f) << "chord " << k;
    EXPECT_NEAR(chords[k].width, 2 * Ring(0).halfWidth, 1e-4f);
  }
  const std::vector<GrindGateSpark> sparks = Sparks(0);
  ASSERT_FALSE(sparks.empty());
  for (const GrindGateSpark& s : sparks) {
    EXPECT_EQ(s.life, 0.5f);
    EXPECT_NEAR(s.position.z, 5.0f, 1e-5f) << "in the gate's plane";
  }
}

// The ambient colour an item's state block sets (its 0x5C and 0x5D words), or 0 when none.
uint32_t Ambient(const DRAW_Item& item) {
  uint32_t colour = 0;
  for (const uint32_t* w = item.stateBlock; w && *w != 0x0B000000u; ++w) {
    if (*w >> 24 == 0x5C) colour |= *w & 0xFFFFFFu;
    if (*w >> 24 == 0x5D) colour |= (*w & 0xFFu) << 24;
  }
  return colour;
}

// Half closed, the discs draw at half their colour (each byte halved, truncated); the bands keep
// theirs. One item a layer.
TEST_F(GateFx, HalfClosedDiscsDrawAtHalfColourAndBandsAtFull) {
  DRAW_BeginFrame();
  const VEC3 contact{0, 0, 5};
  GrindGateFx_Draw(rings_, discs_, &frame_, &GrindGate_FxParams, 0.5f, 0.0f, &contact);
  ASSERT_EQ(DRAW_ItemCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    const DRAW_Item& item = DRAW_Items()[i];
    if (i < 2) {
      EXPECT_EQ(item.key, Ring(int(i)).bandKey);
      EXPECT_EQ(Ambient(item), 0x800000FFu) << "band " << i;
    } else {
      EXPECT_EQ(item.key, GrindGate_FxParams.discs[i - 2].key);
      EXPECT_EQ(item.count, 8u) << "centre, six rim vertices and the closing one";
      EXPECT_EQ(Ambient(item), 0x1818187Fu) << "disc " << i - 2;
    }
  }
}

TEST_F(GateFx, NearlyOpenChordsHaveNoLengthWidthOrSparkles) {
  const std::vector<Chord> chords = DrawRing0(1e-6f, 0.0f);
  ASSERT_EQ(chords.size(), 10u);
  for (const Chord& c : chords) {
    EXPECT_EQ(c.width, 0.0f);
    EXPECT_NEAR(std::hypot(c.e.x - c.p.x, c.e.y - c.p.y), 0.0f, 1e-5f);
  }
  EXPECT_TRUE(Sparks(0).empty());
}

// A flash of 0 or below bends nothing; a flash of 1 toward a point outside the circle in the
// direction of chord 0's start turns that chord outward: it ends at its start and has no width.
TEST_F(GateFx, OnlyAPositiveFlashBendsTheChords) {
  const VEC3 outside{10, 0, 5};
  const std::vector<Chord> straight = DrawRing0(1.0f, 0.0f, outside);
  ASSERT_EQ(straight.size(), 10u);
  for (float flash : {-1.0f, 0.0f}) {
    const std::vector<Chord> c = DrawRing0(1.0f, flash, outside);
    ASSERT_EQ(c.size(), 10u);
    for (size_t k = 0; k < c.size(); ++k) {
      EXPECT_FLOAT_EQ(c[k].e.x, straight[k].e.x) << flash << " chord " << k;
      EXPECT_FLOAT_EQ(c[k].e.y, straight[k].e.y) << flash << " chord " << k;
    }
  }
  const std::vector<Chord> bent = DrawRing0(1.0f, 1.0f, outside);
  ASSERT_EQ(bent.size(), 10u);
  EXPECT_NEAR(bent[0].e.x, bent[0].p.x, 1e-4f);
  EXPECT_NEAR(bent[0].e.y, bent[0].p.y, 1e-4f);
  EXPECT_EQ(bent[0].width, 0.0f);
  const float r = GrindGate_FxParams.radius;
  for (size_t k = 1; k < bent.size(); ++k)
    EXPECT_NEAR(std::hypot(bent[k].e.x, bent[k].e.y), r, 1e-3f) << "chord " << k << " ends on the circle";
}

// The six rotation pairs (ring 0 start, span, ring 1 start, span, disc 0, disc 1) go back to unit
// length one a frame by the frame counter AND 7: ring 1's span (number 3) only when that is 3.
TEST_F(GateFx, EachPairIsRenormalisedOnlyInItsFrameOfEight) {
  for (uint32_t counter = 8; counter < 16; ++counter) {
    GAME_FrameCounter = counter;
    rings_[1].spanCos = 2.0f, rings_[1].spanSin = 0.0f;
    GrindGateFx_Update(rings_, discs_, &GrindGate_FxParams);
    const float length = std::hypot(rings_[1].spanCos, rings_[1].spanSin);
    EXPECT_NEAR(length, (counter & 7) == 3 ? 1.0f : 2.0f, 1e-5f) << counter;
  }
}

}  // namespace
