// test-labels: crates
// The crate types on level data: what each damage kind does to each type, the ammunition drop,
// the health crate's orb, and the chunks a breaking crate throws.
#include "MOBYS/Crate/Crate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_test_fixture.h"
#include "EFFECTS/fx_test_support.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/Crate/crate_test_level.h"
#include "MOBYS/PowerupAmmo/PowerupAmmo.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

using cratetest::Place;
// Drives the three crate types through real hits and compares the result with what appears in the
// level: pickups, bolts, effect pieces and flying chunks. The fixture gives the hero one known
// weapon and puts the weapon records back before each test, because the choice of ammunition
// depends on what is owned and how full it is. Several tests count live objects before and after a
// hit, since the counters run on. Tests with several cases rebuild the level between them by
// calling TearDown and SetUp themselves.
constexpr uint32_t kBlaster = 2;

class CrateTypes : public cratetest::CrateLevel {
 protected:
  void SetUp() override {
    weapontest::Start();
    CrateLevel::SetUp();
    // The records are copied back one by one so that ammunition changed in one test does not reach
    // the next. This has to come before the weapon is given, as the copy would overwrite the
    // ownership.
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) *WEAPON_GetInfo(id, -1) = weapontest::Start().records[id];
    WEAPON_SetOwned(kBlaster, 1, -1, 0);
    heroObject.initStamp = 1;
    heroObject.state = 0;
    heroObject.playerSlot = -1;  // the hero's slot: the current player's records
    // Some 49 units from the crates at 5, 0, 5, so the hero does not stand among what they drop.
    PlaceHero(40, 0, 40);
  }
  void TearDown() override {
    heroObject.initStamp = 0;
    CrateLevel::TearDown();
  }
  void Load(const std::string& scene, bool withController = true) {
    ErrCapture quiet;
    LoadCrates(scene, withController);
  }
  std::vector<Moby*> Active(const char* typeName) {
    std::vector<Moby*> out;
    const MobyLevel* level = MOBY_GetLevel();
    const Signature sig = SIG_CalcCaseInsensitiveSignature(typeName);
    for (uint32_t i = 0; i < level->mobyCount; ++i) {
      Moby& m = level->mobys[i];
      // Types are matched by the signature of their name, and slots without a type are passed
      // over. Inactive objects do not count, so a broken crate or a pickup put away is not in the
      // result.
      if (m.type && m.type->name == sig && (m.flags & MOBY_FLAG_ACTIVE)) out.push_back(&m);
    }
    return out;
  }
  static std::vector<LW_DebrisPiece*> Chunks() {
    std::vector<LW_DebrisPiece*> out;
    LW_DebrisClass* cls = CrateChunkController_DebrisClass();
    // A missing class gives an empty result. Otherwise the pieces come in block order and, within
    // a block, in slot order, which the chunk test relies on when it pairs them with the counter.
    for (ActorBlock* b = cls ? cls->actor.firstBlock : nullptr; b; b = b->next)
      for (int32_t i = 0; i < b->used; ++i) out.push_back(static_cast<LW_DebrisPiece*>(ACTOR_Element(&cls->actor, b, i)));
    return out;
  }
  static int Bolts() {
    int n = 0;
    BoltActor_ForEach([&](BoltActor*) { ++n; });
    return n;
  }
};

TEST_F(CrateTypes, WhatEachDamageKindDoesToEachType) {
  struct Case {
    const char* type;
    int32_t kind;
    int32_t result;
    bool destroyed, effect;
    uint32_t chunks;
    bool bolts, ammo, gone;
  };
  // Kind 6 leaves a plain crate whole but breaks a health crate. Kinds 10 and 11 break plain and
  // ammunition crates with their drops but without effect or chunks; for the health crate that
  // holds for 11, while 10 breaks it like an ordinary hit. Of the three types, the plain crate is
  // the one recorded as gone from the level.
  const Case cases[] = {
      {"Crate", 1, 3, true, true, 4, true, false, true},      {"Crate", 6, 1, false, false, 0, false, false, false},
      {"Crate", 10, 3, true, false, 0, true, false, true},    {"Crate", 11, 3, true, false, 0, true, false, true},
      {"CrateAmmo", 1, 3, true, true, 3, false, true, false}, {"CrateAmmo", 7, 1, false, false, 0, false, false, false},
      {"CrateAmmo", 10, 3, true, false, 0, false, true, false},
      {"CrateAmmo", 11, 3, true, false, 0, false, true, false},
      {"CrateHealth", 1, 3, true, true, 3, false, false, false},
      {"CrateHealth", 6, 3, true, true, 3, false, false, false},
      {"CrateHealth", 10, 3, true, true, 3, false, false, false},
      {"CrateHealth", 11, 3, true, false, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " kind " + std::to_string(c.kind));
    Load(Place("it", c.type, 5, 0, 5));
    Play(1);
    Moby* m = MobyNamed("it");
    // The counter and the live counts are read before the hit, so the checks compare differences
    // and do not depend on earlier breaks.
    const uint32_t before = CrateChunkController_Counter();
    const int32_t quads = fxtest::LiveCount(CrateShared_DebrisClass());
    const int32_t splinters = fxtest::LiveCount(CrateShared_DebrisClassB());
    EXPECT_EQ(Hit(m, c.kind), c.result);
    EXPECT_EQ((m->flags & MOBY_FLAG_ACTIVE) == 0, c.destroyed);
    // The full effect is exactly one new piece of the first debris class together with two of the
    // second.
    EXPECT_EQ(fxtest::LiveCount(CrateShared_DebrisClass()) - quads == 1 &&
                  fxtest::LiveCount(CrateShared_DebrisClassB()) - splinters == 2,
              c.effect);
    EXPECT_EQ(CrateChunkController_Counter() - before, c.chunks);
    EXPECT_EQ(Bolts() > 0, c.bolts);
    EXPECT_EQ(!Active("PowerupAmmo").empty(), c.ammo);
    EXPECT_EQ(LEVEL_IsMobyGone(m) != 0, c.gone);
    TearDown();
    SetUp();
  }
}

TEST_F(CrateTypes, TwoAmmunitionPickupsWhenTheDrawIsBelowATenth) {
  // Seeds whose first draw falls below and above 0.1.
  unsigned low = 1, high = 1;
  for (unsigned s = 1; s < 1000; ++s) {
    std::srand(s);
    // The factor is 1 / 2^31, which maps a 31-bit random number to 0 .. 1; the limit of 0.1 lies
    // at a raw value of about 214748365.
    const float r = float(std::rand()) * 4.6566123e-10f;
    // The value 1 also stands for not found yet, so the first later seed that fits replaces it.
    if (r < 0.1f && low == 1) low = s;
    if (r >= 0.1f && high == 1) high = s;
  }
  for (const auto& [seed, count] : {std::pair<unsigned, size_t>{low, 2}, {high, 1}}) {
    Load(Place("box", "CrateAmmo", 5, 0, 5, R"(, "pvars": {"onlyAmmoType": 2})"));
    // Seeded after loading, so that random numbers drawn during the load cannot shift the one the
    // hit uses.
    std::srand(seed);
    Hit(MobyNamed("box"));
    const std::vector<Moby*> pickups = Active("PowerupAmmo");
    ASSERT_EQ(pickups.size(), count);
    for (Moby* p : pickups) {
      EXPECT_EQ(static_cast<PowerupAmmoPvars*>(p->pvars)->ammoType, kBlaster);
      EXPECT_NEAR(p->matrix.m[13], 0.2f, 0.5f);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(CrateTypes, AnOnlyAmmoTypeTheHeroLacksFallsBackToTheThreePasses) {
  ASSERT_TRUE(WEAPON_IsOwnedByPlayer(&heroObject, kBlaster));
  // Weapon 5 is also the crate's onlyAmmoType below. The assertion makes sure the hero lacks it,
  // otherwise it would be chosen directly and the fallback not reached.
  const uint32_t lacking = 5;
  ASSERT_FALSE(WEAPON_IsOwnedByPlayer(&heroObject, lacking));
  Load(Place("box", "CrateAmmo", 5, 0, 5, R"(, "pvars": {"onlyAmmoType": 5})"));
  uint8_t type = 0;
  Moby* pickup = CrateAmmo_SpawnPickup(MobyNamed("box"), &type, &heroObject);
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(type, kBlaster) << "the one owned weapon that uses ammunition";
  // With every owned weapon full the owned one is still chosen; excluded, any weapon is.
  WEAPON_GetInfo(kBlaster, -1)->ammo = WEAPON_GetLevelInfo(kBlaster, -1)->maxAmmo;
  EXPECT_EQ(CrateAmmo_PickAmmoType(MobyNamed("box"), &heroObject, nullptr, 0), kBlaster);
  // Excluding the one owned weapon that uses ammunition leaves the owned passes without a
  // candidate. The last pass may then return any weapon that uses ammunition, or 0.
  const uint8_t excluded[] = {uint8_t(kBlaster)};
  const uint8_t any = CrateAmmo_PickAmmoType(MobyNamed("box"), &heroObject, excluded, 1);
  EXPECT_NE(any, kBlaster);
  EXPECT_TRUE(any == 0 || WEAPON_UsesAmmo(any));
}

TEST_F(CrateTypes, TheHealthCrateShowsItsOrbOnlyWithin64OfTheCamera) {
  Load(Place("health", "CrateHealth", 5, 0, 5));
  Moby* crate = MobyNamed("health");
  auto* p = static_cast<CrateHealthPvars*>(crate->pvars);
  Play(2);  // the first draw chooses the camera's cell, the next frame shows the orb
  ASSERT_NE(p->pPowerup, nullptr);
  // Kept in a local because the crate clears its own pointer when the orb is put away, and the
  // orb's flags are checked after that.
  Moby* orb = p->pPowerup;
  EXPECT_EQ(orb->state, HEALTH_PARKED);
  EXPECT_FLOAT_EQ(orb->matrix.m[12], 5.0f);
  // The camera moves along z to 80 while the crate is at 5; 80 - 5 = 75 is beyond the limit of 64.
  SetCamera({5.0f, 2.0f, 80.0f});  // same cell, 75 away
  Play(1);
  EXPECT_EQ(p->pPowerup, nullptr);
  EXPECT_EQ(orb->flags & MOBY_FLAG_ACTIVE, 0u);
  SetCamera({5.0f, 2.0f, 0.0f});
  Play(2);
  EXPECT_NE(p->pPowerup, nullptr) << "made again on need";
}

TEST_F(CrateTypes, ChunksLeaveInFourQuadrantsInCounterOrderFromAUnitAboveTheOrigin) {
  Load(Place("plain", "Crate", 5, 0, 5));
  const uint32_t first = CrateChunkController_Counter();
  Hit(MobyNamed("plain"));
  const std::vector<LW_DebrisPiece*> chunks = Chunks();
  ASSERT_EQ(chunks.size(), 4u);
  // The directions go round by the running counter and not by the chunk's place in this crate.
  // With a counter of 6 at the start, the four chunks take rows 2, 3, 0 and 1. Four in a row cover
  // each quadrant once, wherever the counter begins.
  const float signs[4][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
  std::set<std::pair<int, int>> quadrants;
  for (uint32_t i = 0; i < 4; ++i) {
    const LW_DebrisPiece* c = chunks[i];
    const float* s = signs[(first + i) % 4];
    EXPECT_GT(c->body.velocity.x * s[0], 0.0f) << "chunk " << i;
    EXPECT_GT(c->body.velocity.z * s[1], 0.0f) << "chunk " << i;
    EXPECT_GE(c->body.velocity.y, 0.06666667f);
    EXPECT_LT(c->body.velocity.y, 0.1666667f);
    EXPECT_NEAR(c->position.y, 1.0f, 1e-5f);
    // A chunk starts 15 steps of its own velocity out from the crate's middle: an x velocity of
    // 0.1 puts it at 6.5. The height has no such offset and is 1 for all four.
    EXPECT_NEAR(c->position.x, 5.0f + 15.0f * c->body.velocity.x, 1e-4f);
    quadrants.insert({c->body.velocity.x > 0, c->body.velocity.z > 0});
  }
  EXPECT_EQ(quadrants.size(), 4u);
  EXPECT_EQ(CrateChunkController_Counter() - first, 4u);
}

TEST_F(CrateTypes, WithoutTheChunkSoundTheChunksLandSilentlyAndWithoutAControllerNoneFly) {
  ErrCapture errors;
  LoadCrates(Place("plain", "Crate", 5, 0, 5));
  bool reported = false;
  for (size_t i = 0; i < errors.size(); ++i)
    reported |= errors.Text(i) == "CratChunk sound isn't loaded in global sound conf." && errors.Severity(i) == 1;
  EXPECT_TRUE(reported);
  EXPECT_EQ(CrateChunkController_Cooldown(), CRATE_CHUNK_NO_SOUND);
  // A fall at speed 1 is passed in as a hard landing. The cooldown must keep its no-sound value,
  // which shows that no knock was started.
  LWPHYS_Body hard{};
  hard.velocity.y = -1.0f;
  const VEC3 at{0, 0, 0};
  CrateChunkController_OnBounce(nullptr, &at, &hard);
  EXPECT_EQ(CrateChunkController_Cooldown(), CRATE_CHUNK_NO_SOUND) << "no knock";
  TearDown();
  SetUp();
  // The level is loaded again without the controller. The crate must still break, but no chunk is
  // made and the counter does not move.
  Load(Place("plain", "Crate", 5, 0, 5), false);
  const uint32_t before = CrateChunkController_Counter();
  EXPECT_EQ(Hit(MobyNamed("plain")), MOBY_DAMAGE_KILLED);
  EXPECT_EQ(CrateChunkController_Counter(), before);
  EXPECT_TRUE(Chunks().empty());
}

TEST_F(CrateTypes, ATypeOfMoreThan256CratesIsReportedAndTheRestIsNotBatched) {
  std::string scene;
  // Rows of 20 at a spacing of 1.5 give an area of 28.5 by 18, smaller than the 64 margin of a
  // cell. Each of the 260 crates is thus near enough for the camera's cell, and the batch limit
  // decides who is left out.
  for (int i = 0; i < 260; ++i) {
    if (i) scene += ",\n";
    scene += Place("c" + std::to_string(i), "Crate", float(i % 20) * 1.5f, 0, float(i / 20) * 1.5f);
  }
  ErrCapture errors;
  LoadCrates(scene);
  bool reported = false;
  for (size_t i = 0; i < errors.size(); ++i) reported |= errors.Text(i).find("only the first 256") != std::string::npos;
  EXPECT_TRUE(reported);
  SetCamera({15.0f, 2.0f, 10.0f});
  CrateShared_SelectCell(Crate_Group());
  EXPECT_EQ(Crate_Group()->batches[0].count, 256);
  Moby* last = MobyNamed("c259");
  EXPECT_EQ(CrateShared_State(last)->entry, nullptr);
  EXPECT_EQ(Hit(last), MOBY_DAMAGE_KILLED) << "it still breaks";
  // The top byte of an entry's colour holds the crate's index, which has room for 0 .. 255. Index
  // 259 would be stored as 259 - 256 = 3 and be confused with c3, so crates past the first 256 get
  // no entry.
  EXPECT_EQ(CrateShared_State(MobyNamed("c3"))->entry->colour >> 24, 3u) << "no aliasing of the kept entries";
}

}  // namespace
