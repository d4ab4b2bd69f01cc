// test-labels: weapons vacuum
#include "MOBYS/ShieldCaster/ShieldCaster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CORE/Player/weapon.h"
#include "ENGINE/damage.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/error.h"
#include "ENGINE/controller.h"
#include "ENGINE/par.h"
#include "platform/gu/gu.h"
#include "HUD/helpbox.h"
#include "MOBYS/SentryTurret01Shot/SentryTurret01Shot.h"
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
  // The particle memory one test takes lies in the rig's pool, which the next test replaces.
  void TearDown() override {
    PAR_Shutdown();
    Rig::TearDown();
  }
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

// A hit ripples the vertex nearest to its point (in the bubble's model space), or ten random ones.
TEST_F(ShieldTest, RippleHitModes) {
  Types();
  FiveVertexMesh m;
  Build();
  Info().ammo = 1;
  Moby* b = Deploy();
  ASSERT_NE(b, nullptr);
  b->type->forms[0].model = &m.model;
  b->matrix.row[3] = VEC4{10, 1, 0, 1};
  ShieldCasterPrivate* s = Priv(b);
  s->rippleStep = 2;  // B is current
  const VEC3 side{9.1f, 1.0f, 0.0f};
  ShieldCaster_RippleHit(b, 0, 2, &side);
  EXPECT_EQ(s->heightsB[3], 112000);
  EXPECT_EQ(s->heightsB[1], 0);
  std::memset(s->heightsB, 0, sizeof s->heightsB);
  ShieldCaster_RippleHit(b, 1, 0, nullptr);
  int set = 0;
  for (int i = 0; i < 5; ++i) set += s->heightsB[i] == 104000;
  EXPECT_GE(set, 1);
  for (int i = 0; i < SHIELD_MAX_VERTICES; ++i) EXPECT_EQ(s->heightsA[i], 0);
}

// A strip naming a vertex beyond the mesh is not drawn; the others are, twice (both faces).
TEST_F(ShieldTest, AStripBeyondTheVerticesIsNotDrawn) {
  Types();
  FiveVertexMesh m;
  uint16_t strips[] = {3, 0, 1, 2, 3, 2, 3, 9};
  m.mesh.strips = strips;
  m.mesh.stripCount = 2;
  Build();
  Info().ammo = 1;
  Moby* b = Deploy();
  ASSERT_NE(b, nullptr);
  b->type->forms[0].model = &m.model;
  ShieldCaster_TypeLoad(bubbleType_);
  static uint32_t list[4096];
  sceGuStart(GU_CALL, list, sizeof list);
  ShieldCaster_DrawSoftMesh(b, &m.mesh, &m.model);
  const uint32_t* end = static_cast<const uint32_t*>(sceGuGetMemory(0));
  sceGuFinish();
  int prims = 0;
  for (const uint32_t* w = list; w < end && w < list + 4096; ++w) prims += (*w >> 24) == 0x04;
  EXPECT_EQ(prims, 2);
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

TEST_F(ShieldTest, NoAmmunitionNoBubbleAndTheBuyAmmunitionHelp) {
  Types();
  Build();
  Info().ammo = 0;
  static int32_t helpId;
  helpId = 0;
  HUD_HelpObserver = [](const char*, int32_t id) { helpId = id; };
  EXPECT_EQ(Deploy(), nullptr);
  HUD_HelpObserver = nullptr;
  EXPECT_EQ(helpId, -61);
  EXPECT_STREQ(HUD_LastHelpSpeech, "hd46_buy_ammo");
}

// Above 33 ms a frame the mesh keeps its shape; only the greys follow the heights.
TEST_F(ShieldTest, ASlowFrameKeepsTheShapeAndChangesOnlyTheGreys) {
  Types();
  FiveVertexMesh m;
  Build();
  Info().ammo = 1;
  Moby* b = Deploy();
  ASSERT_NE(b, nullptr);
  b->type->forms[0].model = &m.model;
  ShieldCaster_BuildGreyTable();
  Priv(b)->rippleStep = 1;
  Priv(b)->heightsA[1] = 1600;  // grey entry 128 + 100
  ShieldMeshVertex fast[5], slow[5];
  ShieldCaster_ShapeVertices(b, &m.mesh, fast, 20.0f);
  ShieldCaster_ShapeVertices(b, &m.mesh, slow, 40.0f);
  EXPECT_EQ(slow[1].colour, 100u * 0x01010101u + 127u * 0x01010101u);
  EXPECT_EQ(fast[1].colour, slow[1].colour);
  EXPECT_EQ(slow[1].position.x, m.vertices[1].position.x);
  EXPECT_NEAR(fast[1].position.x, 1.0f + 1600 * 0.00005f, 1e-6f);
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

// Selecting weapon 7 deploys the bubble and keeps the weapon in the hand; from its first frame the
// hero's damage code hands the hero's hits to it.
TEST_F(ShieldTest, TheWeaponSwitchDeploysItAndTheHerosHitsGoToIt) {
  Types();
  Build();
  Info().ammo = 2;
  Info().level = 0;
  Hold(SHIELD_WEAPON);
  Moby* b = FirstActive(bubbleType_);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Priv(b)->owner, &hero());
  EXPECT_NE(hero().weapon.current, SHIELD_WEAPON);
  EXPECT_EQ(Info().ammo, 1);
  Step(1);
  ASSERT_EQ(hero().rideObject, b);
  hero().flags |= PF_UPDATE_ENABLED;
  const float health = hero().health;
  const VEC3 from{0, 1, 3};
  EXPECT_EQ(PLAYER_TakeDamage(&hero(), 1, false, &from, nullptr, nullptr, 12.0f), 1);
  EXPECT_EQ(hero().health, health);
  EXPECT_EQ(Priv(b)->life, 68.0f);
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

TEST_F(ShieldTest, ContactDamageFromLevelOneAndItsSoundAtMostEvery120Frames) {
  Types();
  Moby* enemy = AddTarget({0.0f, 1.0f, 1.0f});
  gridFlags_[enemy] = 0x101;
  Build();
  for (int32_t level : {0, 1, 4}) {
    SCOPED_TRACE(level);
    hits_.clear();
    Info().ammo = 1;
    Info().level = level;
    Moby* b = Deploy();
    ASSERT_NE(b, nullptr);
    b->matrix.row[3] = VEC4{0, 1, 0, 1};
    for (int i = 0; i < 3; ++i) ShieldCaster_Update(b, kDt);
    if (level == 0) {
      EXPECT_TRUE(hits_.empty());
    } else {
      ASSERT_EQ(hits_.size(), 2u);  // the first frame hooks the bubble onto the hero
      EXPECT_EQ(hits_[0].victim, enemy);
      EXPECT_EQ(hits_[0].source, b);
      EXPECT_FLOAT_EQ(hits_[0].amount, DAMAGE_GetEntry(215 + level)->amount);
      EXPECT_EQ(Priv(b)->contactSoundCooldown, 119);
    }
    MOBY_DestroyMoby(b, 0);
    MOBY_ClearDeathState(b);
  }
}

TEST_F(ShieldTest, FromLevelThreeABoltEvery150FramesStrikesOnce) {
  PAR_Shutdown();
  PAR_ClearMemoryRequest();
  PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
  PAR_AllocateMemory();
  Types();
  Moby* enemy = AddTarget({0.0f, 1.0f, 6.0f});
  gridFlags_[enemy] = 0x101;
  Build();
  Info().ammo = 1;
  Info().level = 3;
  Moby* b = Deploy();
  ASSERT_NE(b, nullptr);
  b->matrix.row[3] = VEC4{0, 1, 0, 1};
  ShieldCaster_Update(b, kDt);
  ShieldCaster_Update(b, kDt);
  EXPECT_EQ(Priv(b)->boltCooldown, 150.0f);
  MobyType* bolts = &MOBY_GetLevel()->types[1];
  Moby* bolt = FirstActive(bolts);
  ASSERT_NE(bolt, nullptr);
  auto* bp = static_cast<ShieldCasterBoltPrivate*>(bolt->privateData);
  EXPECT_EQ(bp->target, enemy);
  // The arcs grow in the particle pass; here the second is made fully grown by hand.
  ShieldCasterBolt_Update(bolt, kDt);
  ASSERT_EQ(Active(bolts), 1);
  EXPECT_TRUE(hits_.empty());
  bp->arcs[1].state = SPAWNER_HOLDING;
  ShieldCasterBolt_Update(bolt, kDt);
  bp->arcs[2].state = SPAWNER_HOLDING;
  ShieldCasterBolt_Update(bolt, kDt);
  ASSERT_EQ(hits_.size(), 1u);
  EXPECT_EQ(hits_[0].victim, enemy);
  EXPECT_EQ(hits_[0].source, bolt);
  EXPECT_FLOAT_EQ(hits_[0].amount, DAMAGE_GetEntry(226)->amount);
  bp->arcs[0].state = SPAWNER_FINISHED;
  ShieldCasterBolt_Update(bolt, kDt);
  EXPECT_EQ(Active(bolts), 0);
  for (int i = 0; i < 150; ++i) ShieldCaster_Update(b, kDt);  // 150 frames of cooldown
  EXPECT_EQ(Active(bolts), 0);
  ShieldCaster_Update(b, kDt);
  EXPECT_EQ(Active(bolts), 1);
}

TEST_F(ShieldTest, HeroStates33And57AndControllerMask0x8000EndIt) {
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    TearDown();
    SetUp();
    Types();
    Build();
    Info().ammo = 1;
    Moby* b = Deploy();
    ASSERT_NE(b, nullptr);
    ShieldCaster_Update(b, kDt);
    ASSERT_TRUE(b->flags & MOBY_FLAG_ACTIVE);
    const uint32_t mask = CONTROLLER_GetEnabledMask();
    if (which == 2) CONTROLLER_SetEnabledMask(0x8000);
    else hero().state = which == 0 ? 33 : 57;
    ShieldCaster_Update(b, kDt);
    CONTROLLER_SetEnabledMask(mask);
    EXPECT_FALSE(b->flags & MOBY_FLAG_ACTIVE);
    EXPECT_EQ(hero().rideObject, nullptr);
    hero().state = 0;
  }
}

// Mod 16 sends a sentry turret's shot back out of the bubble, as a new shot from the contact point.
TEST_F(ShieldTest, TheReflectModSendsATurretShotBack) {
  Types();
  MobyType* shots = AddWeaponType(SentryTurret01Shot_Class, 3, 0);
  Build();
  Info().ammo = 1;
  ASSERT_TRUE(WEAPON_InstallMod(SHIELD_WEAPON, 16, -1));
  Moby* b = Deploy();
  ASSERT_NE(b, nullptr);
  ShieldCaster_Update(b, kDt);
  MATRIX4 at{};
  at.m[0] = at.m[5] = at.m[10] = at.m[15] = 1.0f;
  at.m[14] = 3.0f;
  Moby* incoming = MOBY_SpawnMoby(shots, 0, &at, 255);
  ASSERT_NE(incoming, nullptr);
  ASSERT_EQ(Active(shots), 1);
  const VEC4 point{0, 1, 1, 1}, dir{0, 0, -1, 0};
  ShieldCaster_Damage(b, 1, 0, &point, &dir, incoming, 5.0f);
  EXPECT_EQ(Active(shots), 2);
  WEAPON_GetInfo(SHIELD_WEAPON, -1)->modInstalled[0] = 0;
  ShieldCaster_Damage(b, 1, 0, &point, &dir, incoming, 5.0f);
  EXPECT_EQ(Active(shots), 2);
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
