// test-labels: pickups
// Pickup recycling and expiry, and the ammunition pickup on level data.
#include "MOBYS/PowerupAmmo/PowerupAmmo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon_test_fixture.h"
#include "MOBYS/PowerupAmmo/Pickup.h"
#include "MOBYS/levelobject_harness.h"
#include "SHARED/error_capture.h"

namespace {

constexpr uint32_t kBlaster = 2;

// Wraps the given pickups in a small level whose collision box has its top at y = 0, so thrown
// pickups have flat ground to land on.
std::string Level(const std::string& mobys) {
  return R"({
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}},
             "box": {"kind": "static", "shape": {"box": [0.2, 0.2, 0.2]}}},
  "world": "ground",
  "collision": {"text": "surface Ground\nuse Ground\nbox -32 -1 -32 32 0 32\n"},
  "mobyTypes": [{"name": "PowerupAmmo",
                 "pvars": "VEC4 velocity; f32 fallDistance; f32 fadeAmnt; u8 ammoType; u8 ammoAmnt; u32 priority; u8 gain; u8 needSync;",
                 "forms": [{"name": "ammo", "model": "box"}]}],
  "mobys": [)" + mobys + "]}";
}

// By default the pickup carries five rounds for the blaster. It starts at ground height, and its
// throw begins with the first step.
std::string Pickup(const std::string& name, float x, float z, int type = int(kBlaster), int amount = 5, int flags = 1) {
  return R"({"name": ")" + name + R"(", "type": "PowerupAmmo", "position": [)" + std::to_string(x) + ", 0, " +
         std::to_string(z) + R"(], "flags": )" + std::to_string(flags) + R"(, "pvars": {"ammoType": )" +
         std::to_string(type) + R"(, "ammoAmnt": )" + std::to_string(amount) + "}}";
}

// Loads levels of pickups with fresh weapon records and keeps the hero out of reach until a test
// moves him.
class Pickups : public lotest::LevelHarness {
 protected:
  void SetUp() override {
    weapontest::Start();
    LevelHarness::SetUp();
    // Copied anew for each test, so ammunition and ownership changed by one test do not carry over
    // into the next.
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) *WEAPON_GetInfo(id, -1) = weapontest::Start().records[id];
    heroObject.initStamp = 1;
    heroObject.state = 0;
    // About 28 units from the origin, far outside the 6 units at which a pickup flies to the hero.
    lotest::PlaceHero(20, 0, 20);
  }
  void TearDown() override {
    heroObject.initStamp = 0;
    LevelHarness::TearDown();
  }
  static WeaponInfo& Blaster() { return *WEAPON_GetInfo(kBlaster, -1); }
  static int32_t Max() { return WEAPON_GetLevelInfo(kBlaster, -1)->maxAmmo; }
  static PowerupAmmoPvars* Pv(Moby* m) { return static_cast<PowerupAmmoPvars*>(m->pvars); }
  // Steps until the pickup lies still. The limit of 200 frames is longer than the five seconds a
  // fall may last, so a pickup that never lands fails the assertion.
  void Rested(Moby* m) {
    for (int i = 0; i < 200 && m->state != AMMO_RESTING; ++i) Step(1);
    ASSERT_EQ(m->state, AMMO_RESTING);
  }
};

TEST_F(Pickups, RecyclingTakesTheFarthestInstanceNeverOneInFlight) {
  ErrCapture reports;
  Load(Level(Pickup("a", 2, 0) + "," + Pickup("b", -10, 0) + "," + Pickup("c", 10, 0)));
  lotest::PlaceHero(0, 0, 0);
  Moby* a = MobyNamed("a");
  Moby* b = MobyNamed("b");
  Moby* c = MobyNamed("c");
  MobyType* type = a->type;
  // b and c are equally far: the first of them is taken.
  Moby* got = MOBY_SpawnRecycling(type, MOBY_GetForm(a)->name, a);
  ASSERT_EQ(got, b);
  EXPECT_TRUE(got->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(got->matrix.m[12], a->matrix.m[12]) << "the new pickup takes the source's matrix";
  // One in flight (state 3) is never taken, even when farthest.
  c->state = AMMO_FLYING;
  // Now c is farthest at 10 but in flight, so b at 5 must be chosen over a at 2.
  b->matrix.m[12] = -5.0f;
  EXPECT_EQ(MOBY_SpawnRecycling(type, MOBY_GetForm(a)->name, a), b);
  // With all three collected there is nothing to recycle, and the spawn must give null without
  // destroying one of them.
  for (Moby* m : {a, b, c}) m->state = 4;
  EXPECT_EQ(MOBY_SpawnRecycling(type, MOBY_GetForm(a)->name, a), nullptr);
  EXPECT_EQ(MOBY_SpawnByClassRecycling(0x12345678u, MOBY_GetForm(a)->name, a), nullptr) << "no such type";
}

TEST_F(Pickups, AFallingPickupExpiresInTheFirstFrameAboveFiveSeconds) {
  ErrCapture reports;
  Load(Level(Pickup("a", 2, 0)));
  Moby* a = MobyNamed("a");
  const float frame = TIMER_GetFrameSeconds();
  // One frame brings the age to exactly 5.0, which must not expire; the second case lands on the
  // next float above it.
  a->unk70 = 5.0f - frame;
  EXPECT_EQ(Pickup_Expire(a), 0);
  EXPECT_EQ(a->unk70, 5.0f);
  a->unk70 = std::nextafter(5.0f, 6.0f) - frame;
  EXPECT_EQ(Pickup_Expire(a), 1);
  EXPECT_FALSE(a->flags & MOBY_FLAG_ACTIVE);
}

TEST_F(Pickups, ThrownIntoFourQuadrantsInTurnAndTheMissingSoundReportedOnce) {
  ErrCapture reports;
  Load(Level(Pickup("a", 0, 0) + "," + Pickup("b", 0, 0) + "," + Pickup("c", 0, 0) + "," + Pickup("d", 0, 0)));
  int warnings = 0;
  // Counts the reports that begin with the sound's message. Four pickups are initialised, but one
  // warning is expected.
  for (const auto& r : reports.all()) warnings += r.second.find("AmmoPickup sound isn't loaded in global sound conf.") == 0;
  EXPECT_EQ(warnings, 1);
  // One step takes each pickup from new to falling and applies no gravity yet, so the velocities
  // are the ones thrown.
  Step(1);
  std::set<std::pair<bool, bool>> quadrants;
  for (const char* n : {"a", "b", "c", "d"}) {
    Moby* m = MobyNamed(n);
    ASSERT_EQ(m->state, AMMO_FALLING) << n;
    // The signs are enough to tell the quadrants apart, as a successful throw moves at least 1
    // unit per second along both axes.
    quadrants.insert({Pv(m)->velocity.x > 0, Pv(m)->velocity.z > 0});
  }
  EXPECT_EQ(quadrants.size(), 4u);
  for (const char* n : {"a", "b", "c", "d"}) Rested(MobyNamed(n));
}

TEST_F(Pickups, CollectingAddsWhatFitsAndHidesThePickupForTwoAndAHalfSeconds) {
  ErrCapture reports;
  Load(Level(Pickup("a", 0, 0)));
  Moby* a = MobyNamed("a");
  Rested(a);
  Blaster().owned = 1;
  // Room for two of the five rounds, so the gain must be cut to 2.
  Blaster().ammo = Max() - 2;
  weapontest::g_texts = {{WEAPON_GetLevelInfo(kBlaster, -1)->ammoNameMany, "%d blaster rounds"}};
  weapontest::UseTexts();
  // Inside the 6 units, so the next step launches the pickup from rest.
  lotest::PlaceHero(a->matrix.m[12] + 5.5f, 0, a->matrix.m[14]);
  Step(1);
  ASSERT_EQ(a->state, AMMO_FLYING);
  for (int i = 0; i < 60 && a->state == AMMO_FLYING; ++i) Step(1);
  ASSERT_EQ(a->state, AMMO_COLLECTED);
  EXPECT_EQ(Blaster().ammo, Max());
  EXPECT_EQ(Pv(a)->gain, 2);
  EXPECT_STREQ(PowerupAmmo_LastText(), "2 Blaster Rounds");
  EXPECT_TRUE(a->flags & MOBY_FLAG_HIDDEN);
  // 2.5 seconds are 75 frames at 30 a second: after 74 the pickup must still exist, and after 76
  // it must be gone.
  Step(74);
  EXPECT_TRUE(a->flags & MOBY_FLAG_ACTIVE);
  Step(2);
  EXPECT_FALSE(a->flags & MOBY_FLAG_ACTIVE);
}

TEST_F(Pickups, APickupTheHeroCannotTakeFadesNearTheHeroAndNeverFlies) {
  ErrCapture reports;
  // Two ways of being impossible to take: a full weapon, and an id with no weapon behind it.
  Load(Level(Pickup("full", 0, 0) + "," + Pickup("odd id", 5, 5, 200)));
  Moby* full = MobyNamed("full");
  Moby* odd = MobyNamed("odd id");
  Rested(full);
  Rested(odd);
  Blaster().owned = 1;
  Blaster().ammo = Max();
  for (Moby* m : {full, odd}) {
    // 1.2 units is inside the 1.5 at which the fade begins.
    lotest::PlaceHero(m->matrix.m[12] + 1.2f, 0, m->matrix.m[14]);
    std::vector<uint32_t> alphas;
    for (int i = 0; i < 14; ++i) {
      Step(1);
      alphas.push_back(m->colour >> 24);
    }
    EXPECT_EQ(m->state, AMMO_RESTING);
    // The first frame only switches to fading out, and the second takes off 17: 255 - 17 = 238.
    // The bottom is reached on frame 11 of the 14.
    EXPECT_EQ(alphas[1], 238u);
    EXPECT_EQ(alphas.back(), 96u);
    EXPECT_EQ(m->unk46, AMMO_FADED);
    EXPECT_TRUE(m->flags & MOBY_FLAG_FADE);
    // 4 units is outside the fade but inside the pickup range, so this also shows that a pickup
    // which cannot be taken stays put.
    lotest::PlaceHero(m->matrix.m[12] + 4.0f, 0, m->matrix.m[14]);
    // One frame to turn round and ten steps from 96 back to 255, with one frame to spare.
    Step(12);
    EXPECT_EQ(m->colour >> 24, 255u);
    EXPECT_EQ(m->unk46, AMMO_SHOWN);
    EXPECT_FALSE(m->flags & MOBY_FLAG_FADE);
    EXPECT_EQ(m->state, AMMO_RESTING);
  }
}

TEST_F(Pickups, AFlyingPickupDropsWhenTheWeaponFillsOrTheHeroIsDying) {
  ErrCapture reports;
  Load(Level(Pickup("a", 0, 0) + "," + Pickup("b", 3, 0)));
  Blaster().owned = 1;
  for (int which = 0; which < 2; ++which) {
    Moby* m = MobyNamed(which ? "b" : "a");
    Rested(m);
    // An empty weapon makes the pickup takeable, and from 5 units away it is still in flight after
    // three steps.
    Blaster().ammo = 0;
    heroObject.state = 0;
    lotest::PlaceHero(m->matrix.m[12], 0, m->matrix.m[14] + 5.0f);
    Step(3);
    ASSERT_EQ(m->state, AMMO_FLYING);
    // The first pass fills the weapon and the second changes the hero's state, which reaches two
    // separate conditions in Fly.
    if (which) heroObject.state = 42;
    else Blaster().ammo = Max();
    Step(1);
    EXPECT_TRUE(m->state == AMMO_FALLING || m->state == AMMO_RESTING) << which;
    // Out of reach again, so that the pickup of the next pass can come to rest.
    lotest::PlaceHero(20, 0, 20);
    heroObject.state = 0;
  }
}

}  // namespace
