// test-labels: enemies
// The torso's rocket and the turret's shot on level data with collision: what they find at
// launch, what ends them and whom they hurt.
#include <cmath>
#include <map>
#include <string>

#include "EFFECTS/particles.h"
#include "CORE/gamestate_block.h"
#include "CORE/level_backup.h"
#include "MOBYS/RobotShrapnel/RobotShrapnel.h"
#include "MOBYS/SentryTurret01Shot/SentryTurret01Shot.h"
#include "MOBYS/TorsoRocket/TorsoRocket.h"
#include "MOBYS/enemy_grid.h"
#include "MOBYS/levelobject_harness.h"
#include "SHARED/error_capture.h"

namespace {

// Test victims: mobys in the collision grid whose Damage hook records the hit and answers g_Answer.
struct Taken {
  int count;
  float amount;
};
std::map<const Moby*, Taken> g_Taken;
int32_t g_Answer = 2;
int32_t VictimInit(Moby* m) {
  GridNode* node = static_cast<GridNode*>(m->privateData);
  ENEMYGRID_InitNode(node, m);
  ENEMYGRID_Link(node, m, 0x10);
  return 1;
}
void VictimDestroy(Moby* m) { ENEMYGRID_Unlink(static_cast<GridNode*>(m->privateData)); }
// The grid is built after the mobys are created: each update links the victim afresh.
void VictimUpdate(Moby* m, float) { ENEMYGRID_Link(static_cast<GridNode*>(m->privateData), m, 0x10); }
int32_t VictimDamage(Moby* m, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float amount) {
  g_Taken[m].count++;
  g_Taken[m].amount = amount;
  return g_Answer;
}
const float kNoShares[11] = {};
const MobyClass kVictim = {"Victim", VictimInit, VictimDestroy, VictimUpdate, VictimDamage, nullptr, 0,
                           sizeof(GridNode), nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares};
const MobyClass kMedic = {"MedicBot", VictimInit, VictimDestroy, VictimUpdate, VictimDamage, nullptr, 0,
                          sizeof(GridNode), nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares};
// A moby in the grid that cannot be hurt.
const MobyClass kPost = {"Post", VictimInit, VictimDestroy, VictimUpdate, nullptr, nullptr, 0, sizeof(GridNode),
                         nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares};

MobyTableEntry E(const MobyClass& c) { return {SIG_CalcCaseInsensitiveSignature(c.name), &c}; }
const MobyTableEntry kTable[] = {E(HeavyTorsoShrapnel_Class), E(kMedic), E(kPost), E(RobotShrapnel_Class),
                                 E(SentryTurret01Shot_Class), E(TorsoRocket_Class), E(kVictim)};

const char kLevel[] = R"({
  "textures": [{"name": "demo_rock"}],
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}}},
  "world": "ground",
  "collision": {"text": "surface Ground flags=0x1\nuse Ground\nbox -32 -1 -32 32 0 32\nbox 10 0 -4 11 6 4\n"},
  "mobyTypes": [
    {"name": "TorsoRocket", "pvars": "f32 collDist; f32 fallSpeed; f32 baseFlameSize; f32 progress; f32 progressInc; Moby *pParent; u32 pad[2];",
     "forms": [{"name": "rocket", "signature": "0x1E11EBD7", "character": "debris.char"}]},
    {"name": "SentryTurret01Shot",
     "pvars": "Particle *pLength; Particle *pSphere; Moby *pController; Moby *pParent; f32 distTravelled; f32 collDist; u32 pad[2];"},
    {"name": "RobotShrapnel", "forms": [{"name": "piece", "character": "debris.char"}]},
    {"name": "Victim", "kind": 1, "forms": [{"name": "victim", "character": "debris.char",
      "primitives": [[{"kind": "sphere", "position": [0, 0.5, 0], "size": [0.5, 0, 0]}],
                     [{"kind": "sphere", "position": [0, 0.5, 0], "size": [0.5, 0, 0]}]]}]},
    {"name": "MedicBot", "kind": 1, "forms": [{"name": "medic", "character": "debris.char",
      "primitives": [[{"kind": "sphere", "position": [0, 0.5, 0], "size": [0.5, 0, 0]}],
                     [{"kind": "sphere", "position": [0, 0.5, 0], "size": [0.5, 0, 0]}]]}]},
    {"name": "Post", "kind": 1, "forms": [{"name": "post", "character": "debris.char",
      "primitives": [[{"kind": "sphere", "position": [0, 0.5, 0], "size": [0.5, 0, 0]}],
                     [{"kind": "sphere", "position": [0, 0.5, 0], "size": [0.5, 0, 0]}]]}]}
  ],
  "mobys": [
    {"name": "rocket reserve 1", "type": "TorsoRocket", "position": [0, 0, 0], "flags": 0},
    {"name": "rocket reserve 2", "type": "TorsoRocket", "position": [0, 0, 0], "flags": 0},
    {"name": "shot reserve", "type": "SentryTurret01Shot", "position": [0, 0, 0], "flags": 0},
    {"name": "piece reserve", "type": "RobotShrapnel", "position": [0, 0, 0], "flags": 0},
    MOBYS
  ]})";

class Projectiles : public lotest::LevelHarness {
 protected:
  void SetUp() override {
    LevelHarness::SetUp();
    MOBY_UseTable(kTable, sizeof kTable / sizeof kTable[0]);
    g_Taken.clear();
    g_Answer = 2;
  }
  void TearDown() override {
    MOBY_UseTable(nullptr, 0);
    LevelHarness::TearDown();
  }
  // Places the victims (Victim, MedicBot or Post at x along the line z = 0; uids pick their record).
  void LoadWith(const std::string& mobys) {
    std::string level = kLevel;
    level.replace(level.find("MOBYS"), 5, mobys.empty() ? R"({"name": "nobody", "type": "Post", "position": [0, 0, -20]})" : mobys);
    Load(level);
  }
  static MATRIX4 Frame(float x, float y, float z) {
    MATRIX4 m{};
    m.m[0] = m.m[5] = m.m[15] = 1.0f;
    m.m[10] = 1.0f;
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
  }
  static MATRIX4 FacingX(float x, float y, float z) {
    MATRIX4 m = Frame(x, y, z);
    m.m[0] = 0.0f, m.m[2] = -1.0f, m.m[8] = 1.0f, m.m[10] = 0.0f;
    return m;
  }
  Moby* Rocket(float x) {
    Step(4);  // a spent rocket's record is free again once its dying frames are over
    MATRIX4 f = Frame(x, 1.0f, 0.0f);
    return MOBY_SpawnMoby(DEBRIS_FindLevelType("TorsoRocket"), TORSOROCKET_FORM, &f, 255);
  }
  // Updates until the moby ends; the count of updates it lived.
  int Fly(Moby* m, int most = 400) {
    int n = 0;
    while ((m->flags & MOBY_FLAG_ACTIVE) && n < most) {
      Step(1);
      ++n;
    }
    return n;
  }
  Moby* Shot(float x, float z) {
    Step(4);
    MATRIX4 f = FacingX(x, 1.0f, z);
    return SentryTurret01Shot_Spawn(&f, nullptr, nullptr);
  }
  // Blast effects asked for.
  int Effects() const { return FX_EffectSpawnCount(0); }
};

TEST_F(Projectiles, ARocketExplodesAtTheObstacleFoundAtLaunchAndASlowedOneShortOfIt) {
  LoadWith("");
  lotest::PlaceHero(20, 0, 0);
  for (int deaths : {0, 12}) {
    GS_GetBlock()->deathCount = uint8_t(deaths);
    GS_UpdateAssistLevel();
    Moby* r = Rocket(0.0f);
    ASSERT_NE(r, nullptr);
    Step(1);
    const float collDist = static_cast<TorsoRocketPvars*>(r->pvars)->collDist;
    EXPECT_GT(collDist, 9.0f);
    EXPECT_LT(collDist, 11.0f);
    float x = 0.0f;
    int n = 1;
    while ((r->flags & MOBY_FLAG_ACTIVE) && n < 200) {
      x = r->matrix.m[12];
      Step(1);
      ++n;
    }
    // Each update counts 0.5 flown; the movement is 0.5 times the assist speed scale.
    EXPECT_EQ(n, int(std::ceil(collDist / 0.5f))) << deaths;
    EXPECT_NEAR(x, (collDist - 0.5f) * (deaths ? 0.7f : 1.0f), 0.6f) << deaths;
  }
}

TEST_F(Projectiles, ARocketExplodesNearTheHeroOrOnTouchingAMoby) {
  LoadWith(R"({"name": "v1", "type": "Victim", "position": [4, 0.6, 0]})");
  lotest::PlaceHero(20, 0, 0);
  Moby* r = Rocket(0.0f);
  ASSERT_NE(r, nullptr);
  const int n = Fly(r);
  EXPECT_LT(n, 10);  // it meets the victim about 4 units on, well before the wall
  EXPECT_GE(g_Taken[MobyNamed("v1")].count, 1);
  lotest::PlaceHero(0.3f, 0.25f, 0.0f);
  r = Rocket(0.0f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Fly(r), 1);  // the hero zone: below 0.4 squared from his target raised by 0.75
}

TEST_F(Projectiles, TheBlastHurtsEveryMobyInRangeAndAnAnswerOf4DropsOnlyTheEffect) {
  LoadWith(R"({"name": "v1", "type": "Victim", "position": [4, 0, 0.8]},
              {"name": "medic", "type": "MedicBot", "position": [4, 0, -0.8]},
              {"name": "far", "type": "Victim", "position": [4, 0, 3.5]})");
  lotest::PlaceHero(40, 0, 20);
  const Moby *v1 = MobyNamed("v1"), *medic = MobyNamed("medic"), *far = MobyNamed("far");
  Moby* r = Rocket(3.2f);
  ASSERT_NE(r, nullptr);
  Step(1);
  static_cast<TorsoRocketPvars*>(r->pvars)->collDist = 1.0f;  // it explodes where it is
  const int effects = Effects();
  Fly(r);
  EXPECT_EQ(g_Taken[v1].count, 1);
  EXPECT_FLOAT_EQ(g_Taken[v1].amount, 15.0f);
  EXPECT_FLOAT_EQ(g_Taken[medic].amount, 2.0f);
  EXPECT_EQ(g_Taken[far].count, 0);  // beyond the blast radius of 1.5
  EXPECT_EQ(Effects() - effects, 1);
  g_Answer = 4;
  r = Rocket(3.2f);
  ASSERT_NE(r, nullptr);
  Step(1);
  static_cast<TorsoRocketPvars*>(r->pvars)->collDist = 1.0f;
  const int before = Effects();
  Fly(r);
  EXPECT_EQ(g_Taken[v1].count, 2);
  EXPECT_EQ(g_Taken[medic].count, 2);  // the others are still hurt
  EXPECT_EQ(Effects(), before);
}

TEST_F(Projectiles, TheFlameShrinksFrom075To03OverTwentyFrames) {
  LoadWith("");
  lotest::PlaceHero(-20, 0, 0);
  Moby* r = Rocket(0.0f);
  ASSERT_NE(r, nullptr);
  TorsoRocketPvars* p = static_cast<TorsoRocketPvars*>(r->pvars);
  EXPECT_FLOAT_EQ(p->baseFlameSize, 0.1f);
  Step(1);
  EXPECT_NEAR(p->baseFlameSize, 0.75f + (0.3f - 0.75f) * (3 * 0.0025f - 2 * 0.000125f), 1e-5f);
  Step(9);
  EXPECT_NEAR(p->baseFlameSize, 0.525f, 1e-4f);  // halfway
  Step(10);
  EXPECT_FLOAT_EQ(p->baseFlameSize, 0.3f);
}

TEST_F(Projectiles, AShotEndsAfter45UnitsOrOnTheFirstMobyWithADamageHook) {
  LoadWith(R"({"name": "post", "type": "Post", "position": [-10, 0.5, 6]},
              {"name": "v1", "type": "Victim", "position": [-10, 0.5, -6]},
              {"name": "v2", "type": "Victim", "position": [-8, 0.5, -6]})");
  lotest::PlaceHero(40, 0, 40);
  Moby* s = Shot(-40, 0);  // along +x toward the wall at 10
  ASSERT_NE(s, nullptr);
  EXPECT_NEAR(static_cast<SentryTurret01ShotPvars*>(s->pvars)->collDist, 1000.0f, 1e-3f);  // 45 units see no wall
  const int n = Fly(s);
  EXPECT_NEAR(n, 135, 1);
  // Two victims on the line: only the first in the query's order is hurt, by the tier-1 damage.
  s = Shot(-14, -6);
  ASSERT_NE(s, nullptr);
  Fly(s);
  const Moby *v1 = MobyNamed("v1"), *v2 = MobyNamed("v2");
  EXPECT_EQ(g_Taken[v1].count + g_Taken[v2].count, 1);
  EXPECT_FLOAT_EQ(g_Taken[v1].count ? g_Taken[v1].amount : g_Taken[v2].amount, 12.0f);
  // A moby without a hook still ends it, unhurt.
  s = Shot(-14, 6);
  ASSERT_NE(s, nullptr);
  EXPECT_LT(Fly(s), 20);
  EXPECT_EQ(g_Taken.count(MobyNamed("post")), 0u);
  // Without a free instance the shot is lost with the warning.
  ASSERT_NE(Shot(-40, 20), nullptr);
  MATRIX4 g = FacingX(-40, 1.0f, 20.0f);
  ErrCapture reports;
  EXPECT_EQ(SentryTurret01Shot_Spawn(&g, nullptr, nullptr), nullptr);
  EXPECT_EQ(reports.Text(0), "Failed to create SentryTurret01Shot. Try reserving more.");
}

TEST_F(Projectiles, RobotDebrisOfNoPiecesSpawnsNothing) {
  LoadWith(R"({"name": "v1", "type": "Victim", "position": [0, 0, 0]})");
  const int effects = Effects();
  RobotShrapnel_Spawn(MobyNamed("v1"), 0, nullptr, nullptr, 0, &TorsoDebris_Params, &TorsoDebris_Burst,
                      &TorsoDebris_Trail, &TorsoDebris_Physics);
  EXPECT_EQ(Effects(), effects);
  EXPECT_FALSE(MobyNamed("piece reserve")->flags & MOBY_FLAG_ACTIVE);
}

}  // namespace
