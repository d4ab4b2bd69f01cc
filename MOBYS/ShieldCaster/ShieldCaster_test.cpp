// test-labels: weapons vacuum
#include "MOBYS/ShieldCaster/ShieldCaster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CORE/Player/weapon.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/error.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

// A five-vertex mesh: a centre (0) joined to four rim vertices (1 to 4), each rim vertex also to
// its two rim neighbours.
struct FiveVertexMesh {
  ShieldMeshLinks links[5];
  ShieldMeshVertex vertices[5];
  ShieldMesh mesh{};
  GDE_Model model{};
  explicit FiveVertexMesh(uint32_t count = 5) {
    links[0] = {4, {1, 2, 3, 4}};
    links[1] = {3, {0, 2, 4}};
    links[2] = {3, {0, 1, 3}};
    links[3] = {3, {0, 2, 4}};
    links[4] = {3, {0, 3, 1}};
    const VEC3 at[5] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};
    for (int i = 0; i < 5; ++i) vertices[i] = {0, at[i], at[i]};
    mesh.version = 2;
    mesh.vertexCount = count;
    mesh.neighbours = links;
    mesh.vertices = vertices;
    model.meshType = GDE_MESH_DEFORMABLE;
    model.typeData = &mesh;
  }
};

class ShieldTest : public weaponrig::Rig {
 protected:
  void Types() {
    bubbleType_ = AddWeaponType(ShieldCaster_Class, 1, SHIELD_FORM_SIG);
    AddWeaponType(ShieldCasterBolt_Class, 2, 0);
  }
  WeaponInfo& Info() { return *WEAPON_GetInfo(SHIELD_WEAPON, -1); }
  Moby* Deploy() {
    Moby* b = MOBY_SpawnMoby(bubbleType_, SHIELD_FORM_SIG, nullptr, 255);
    if (b) static_cast<ShieldCasterPrivate*>(b->privateData)->owner = &hero();
    return b;
  }
  ShieldCasterPrivate* Priv(Moby* b) { return static_cast<ShieldCasterPrivate*>(b->privateData); }
  MobyType* bubbleType_ = nullptr;
};

// ---- The ripple --------------------------------------------------------------------------------

TEST_F(ShieldTest, RippleStepOnAFiveVertexMesh) {
  Types();
  FiveVertexMesh m;
  Build();
  Info().ammo = 1;
  Moby* b = Deploy();
  ASSERT_NE(b, nullptr);
  b->type->forms[0].model = &m.model;
  ShieldCasterPrivate* s = Priv(b);
  s->rippleStep = 1;  // A is current
  s->heightsA[0] = 104000;
  // Each step writes the other buffer: v = (sum of the last heights of the neighbours) / 4 minus
  // the buffer's own height, damped by v / 128, then smoothed in place with weight 128 for the
  // vertex and 1 for each neighbour, every division truncated toward zero.
  const int32_t expected[3][5] = {
      {781, 25606, 25604, 25604, 25603},        // step 2, into B
      {-75036, 12224, 12219, 12219, 12214},     // step 3, into A
      {9854, -37592, -37586, -37588, -37582},   // step 4, into B
  };
  for (int step = 0; step < 3; ++step) {
    ShieldCaster_RippleStep(b, &m.mesh);
    EXPECT_EQ(s->rippleStep, step + 2);
    const int32_t* h = ShieldCaster_CurrentHeights(b);
    EXPECT_EQ(h, step == 1 ? s->heightsA : s->heightsB);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h[i], expected[step][i]) << "step " << step + 2 << " vertex " << i;
  }
}

TEST_F(ShieldTest, GreyTable) {
  ShieldCaster_BuildGreyTable();
  const struct {
    int index;
    uint32_t grey;
  } cases[] = {{0, 255}, {1, 254}, {127, 128}, {128, 127}, {129, 128}, {255, 254}};
  for (const auto& c : cases) EXPECT_EQ(ShieldCaster_Shared.grey[c.index], c.grey * 0x01010101u) << c.index;
}

TEST_F(ShieldTest, FrameTimeAboveThirtyThreeKeepsTheShape) {
  const struct {
    float ms, factor;
  } cases[] = {{16.0f, 1.0f}, {30.0f, 1.0f}, {31.5f, 0.5f}, {33.0f, 1.0f}, {40.0f, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(ShieldCaster_QualityFactor(c.ms), c.factor, 1e-5f) << c.ms;
}

// A mesh the height buffers cannot hold, or one with no vertices, gets no ripple and one report.
TEST_F(ShieldTest, AMeshOfMoreThan492VerticesOrNoneGetsNoRipple) {
  Types();
  Build();
  for (uint32_t count : {0u, 493u}) {
    FiveVertexMesh m(count);
    Info().ammo = 1;
    ShieldCaster_TypeLoad(bubbleType_);
    static int reports;
    reports = 0;
    const ErrReportSink old = ERR_SetReportSink([](int, const char*) { return ++reports; });
    Moby* b = Deploy();
    ASSERT_NE(b, nullptr);
    b->type->forms[0].model = &m.model;
    EXPECT_EQ(ShieldCaster_Mesh(b), nullptr);
    EXPECT_EQ(ShieldCaster_Mesh(b), nullptr);
    ShieldCaster_RippleHit(b, 1, 0, nullptr);
    ShieldCaster_Update(b, kDt);
    ERR_SetReportSink(old);
    EXPECT_EQ(reports, 1) << count << " vertices";
    b->type->forms[0].model = nullptr;
    MOBY_DestroyMoby(b, 0);
    MOBY_ClearDeathState(b);
  }
}

// ---- Life, hits and release ---------------------------------------------------------------------

TEST_F(ShieldTest, NoAmmunitionNoBubble) {
  Types();
  Build();
  Info().ammo = 0;
  EXPECT_EQ(Deploy(), nullptr);
}

TEST_F(ShieldTest, LifeByDeploymentLevel) {
  Types();
  Build();
  const float life[8] = {80, 100, 120, 150, 200, 400, 600, 1000};
  for (int32_t level = 0; level < 8; ++level) {
    Info().ammo = 1;
    Info().level = level;
    Moby* b = Deploy();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Priv(b)->life, life[level]);
    EXPECT_EQ(Info().ammo, 0);
    MOBY_DestroyMoby(b, 0);
    MOBY_ClearDeathState(b);
  }
}

TEST_F(ShieldTest, HitsTakeLifeFlickerAndBreakTheBubble) {
  Types();
  Build();
  Info().ammo = 1;
  Info().level = 0;
  Moby* b = Deploy();
  ASSERT_NE(b, nullptr);
  ShieldCaster_Update(b, kDt);
  EXPECT_EQ(hero().rideObject, b);
  const uint32_t xpBefore = Info().experience;
  EXPECT_EQ(ShieldCaster_Damage(b, 1, 0, nullptr, nullptr, nullptr, 10.5f), 2);
  EXPECT_EQ(Priv(b)->life, 69.5f);
  EXPECT_EQ(Info().experience - xpBefore, 52u);  // 5 a point, truncated
  EXPECT_EQ(b->state, SHIELD_FLICKER);
  EXPECT_EQ(ShieldCaster_Damage(b, 1, 0, nullptr, nullptr, nullptr, 10.0f), 1);  // flickering
  EXPECT_EQ(Priv(b)->life, 69.5f);
  for (int i = 0; i < 3; ++i) {
    ShieldCaster_Update(b, kDt);
    EXPECT_EQ(Priv(b)->colour, 0xFFFFFFFFu);
  }
  for (int i = 0; i < 40; ++i) ShieldCaster_Update(b, kDt);
  EXPECT_EQ(b->state, SHIELD_ACTIVE);
  EXPECT_EQ(ShieldCaster_Damage(b, 1, 0, nullptr, nullptr, nullptr, 100.0f), 3);
  EXPECT_EQ(b->state, SHIELD_BREAKING);
  EXPECT_EQ(hero().rideObject, nullptr);
  EXPECT_EQ(ShieldCaster_Damage(b, 1, 0, nullptr, nullptr, nullptr, 1.0f), 0);
  for (int i = 0; i < 29; ++i) ShieldCaster_Update(b, kDt);
  EXPECT_TRUE(b->flags & MOBY_FLAG_ACTIVE);
  ShieldCaster_Update(b, kDt);
  EXPECT_FALSE(b->flags & MOBY_FLAG_ACTIVE);
}

// An ending bubble lets go of the hero only while it is the hero's ride object.
TEST_F(ShieldTest, AReleaseOrDestroyKeepsANewerRideObject) {
  Types();
  Moby* newer = AddTarget({0, 1, 3});
  Build();
  Info().ammo = 1;
  Moby* b = Deploy();
  ASSERT_NE(b, nullptr);
  ShieldCaster_Update(b, kDt);
  PLAYER_SetRideObject(&hero(), newer);
  EXPECT_EQ(ShieldCaster_Damage(b, 14, 0, nullptr, nullptr, nullptr, 0.0f), 3);
  EXPECT_EQ(hero().rideObject, newer);
  MOBY_DestroyMoby(b, 0);
  EXPECT_EQ(hero().rideObject, newer);
}

TEST_F(ShieldTest, OnlyTheFiveShotTypesReflect) {
  MobyType t{};
  Moby m{};
  m.type = &t;
  for (Signature s : {0x702BF650u, 0x82396476u, 0xB5E76E00u, 0xB7E306B3u, 0xBF15E7ABu}) {
    t.name = s;
    EXPECT_TRUE(ShieldCaster_IsReflectable(&m));
  }
  t.name = 0x056F654E;
  EXPECT_FALSE(ShieldCaster_IsReflectable(&m));
}

}  // namespace
