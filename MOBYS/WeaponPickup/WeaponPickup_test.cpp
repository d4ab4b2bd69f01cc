// test-labels: pickups
// The weapon pickup on level data: single-weapon and regain modes.
#include "MOBYS/WeaponPickup/WeaponPickup.h"

#include <gtest/gtest.h>

#include <memory>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon_test_fixture.h"
#include "HUD/panels.h"
#include "MOBYS/levelobject_harness.h"
#include "SHARED/error_capture.h"

namespace {

// The JSON stops inside the mobys array; LoadPickups appends the entries and closes it. A moby's
// "form" is a position in this forms list, not in the pickup's own table: form 3 here is row 4
// there. Form 2 has no listed signature and serves as the unsupported one.
constexpr char kTypes[] = R"({
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}},
             "gun": {"kind": "static", "shape": {"box": [0.3, 0.2, 0.4]}}},
  "world": "ground",
  "collision": {"text": "surface Ground\nuse Ground\nbox -32 -1 -32 32 0 32\n"},
  "mobyTypes": [{"name": "WeaponPickup",
                 "pvars": "Toggle bRegainPickup; u8 formId; Toggle bEquipOnPickup; Toggle bFullAmmo; u8 pad[ 12 ];",
                 "forms": [{"name": "flamethrower", "signature": "0x1BD21ADA", "model": "gun"},
                           {"name": "regain", "signature": "0x7367AAD1", "model": "gun"},
                           {"name": "odd", "model": "gun"},
                           {"name": "blaster", "signature": "0x580418C2", "model": "gun"}]}],
  "mobys": [)";

class WeaponPickups : public lotest::LevelHarness {
 protected:
  void SetUp() override {
    weapontest::Start();
    LevelHarness::SetUp();
    // Each weapon record is copied afresh from the fixture's data, so ownership and ammo changed
    // by one test do not reach the next.
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) *WEAPON_GetInfo(id, -1) = weapontest::Start().records[id];
    // The lone percent sign at the end of text 342 checks that only the "%s" is replaced and other
    // percent signs pass through.
    weapontest::g_texts = {{342, "Got the %s! 100%"}, {393, "Weapons regained"}};
    weapontest::UseTexts();
    heroObject.weapon.pending = 0;
    lotest::PlaceHero(2, 0, 3);  // within their update distance of 20, out of reach
  }
  void LoadPickups(const std::string& mobys) {
    Load(kTypes + mobys + "]}");
    stubs_ = std::make_unique<lotest::StubAnswers>();  // after the harness set its own
  }
  int32_t Calls(const char* name) const { return stubs_->Calls(name); }
  static WeaponInfo& W(uint32_t id) { return *WEAPON_GetInfo(id, -1); }
  void TearDown() override {
    // The stubs were created after the harness was set up, so they go before it is torn down.
    stubs_.reset();
    LevelHarness::TearDown();
  }
  std::unique_ptr<lotest::StubAnswers> stubs_;
};

TEST_F(WeaponPickups, AnOwnedWeaponsPickupGoesSilentlyAReservedOneIsGivenBack) {
  ErrCapture reports;
  LoadPickups(R"({"name": "owned", "type": "WeaponPickup", "form": 0, "position": [0, 0, 0]},
                 {"name": "reserved", "type": "WeaponPickup", "form": 3, "position": [5, 0, 0],
                  "pvars": {"bEquipOnPickup": 1, "bFullAmmo": 1}})");
  // An owned value of 1 is normal ownership and 2 is held in reserve. Weapon 10 belongs to form 0
  // and weapon 2 to form 3.
  W(10).owned = 1;
  W(2).owned = 2;
  W(2).ammo = 0;
  Moby* owned = MobyNamed("owned");
  Moby* reserved = MobyNamed("reserved");
  EXPECT_EQ(static_cast<WeaponPickupPvars*>(reserved->pvars)->formId, 4);
  // The hero stands at (2, 0, 3), so the squared distances are 13 to the first pickup and 18 to
  // the second, both out of reach. The first one therefore goes because its weapon is owned, not
  // because it was touched.
  Step(1);
  EXPECT_FALSE(owned->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(HUD_OneLinerView().displayFrames, 0);
  EXPECT_TRUE(reserved->flags & MOBY_FLAG_ACTIVE);
  Step(5);
  EXPECT_TRUE(reserved->flags & MOBY_FLAG_ACTIVE);
  // Height is ignored: 0.9 away horizontally and far above still collects.
  lotest::PlaceHero(5.9f, 10, 0);
  Step(1);
  EXPECT_FALSE(reserved->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(W(2).owned, 1);
  EXPECT_EQ(W(2).ammo, WEAPON_GetLevelInfo(2, -1)->maxAmmo);
  // Only the pending weapon is checked, since that is what the pickup sets for bEquipOnPickup.
  EXPECT_EQ(heroObject.weapon.pending, 2);
  EXPECT_STREQ(HUD_OneLinerView().text, WeaponPickup_LastText());
  EXPECT_EQ(HUD_OneLinerView().displayFrames, 90);
  char name[64] = {};
  WEAPON_GetCurrentText(&heroObject, name, 2, 64);
  EXPECT_EQ(std::string(WeaponPickup_LastText()), std::string("Got the ") + name + "! 100%");
}

TEST_F(WeaponPickups, TheRegainFormGivesBackEveryReservedWeapon) {
  ErrCapture reports;
  LoadPickups(R"({"name": "regain pickup", "type": "WeaponPickup", "form": 1, "state": 1, "position": [0, 0, 0],
                  "pvars": {"bFullAmmo": 1}},
                 {"name": "regain again", "type": "WeaponPickup", "form": 1, "state": 1, "position": [8, 0, 0]})");
  // Ids 2 and 15 are the ends of the range that is given back and 16 lies just past it. Id 12 is
  // the one that gets no ammo. Ammo starts at 0 so that a fill shows.
  for (uint32_t id : {2u, 5u, 12u, 15u, 16u}) {
    W(id).owned = 2;
    W(id).ammo = 0;
  }
  W(3).owned = 1;
  Step(3);
  EXPECT_TRUE(MobyNamed("regain pickup")->flags & MOBY_FLAG_ACTIVE) << "regain mode stays until touched";
  // The squared distance is 0.25 + 0.25 = 0.5, within the reach of 1.0, while the second pickup at
  // x = 8 stays far out of reach for its own check below.
  lotest::PlaceHero(0.5f, 0, 0.5f);
  Step(1);
  EXPECT_FALSE(MobyNamed("regain pickup")->flags & MOBY_FLAG_ACTIVE);
  for (uint32_t id : {2u, 5u, 12u, 15u}) EXPECT_EQ(W(id).owned, 1) << id;
  EXPECT_EQ(W(16).owned, 2) << "only ids 2 to 15";
  EXPECT_EQ(W(3).owned, 1);
  EXPECT_GT(W(2).ammo, 0);
  EXPECT_EQ(W(12).ammo, 0) << "the vacuum cannon is not filled";
  EXPECT_STREQ(WeaponPickup_LastText(), "Weapons regained");
  // With nothing in reserve the message still shows.
  lotest::PlaceHero(8, 0, 0);
  HUD_HideOneLiner(0);
  Step(1);
  EXPECT_FALSE(MobyNamed("regain again")->flags & MOBY_FLAG_ACTIVE);
  EXPECT_STREQ(HUD_OneLinerView().text, "Weapons regained");
  EXPECT_STREQ(WeaponPickup_LastText(), "Weapons regained");
}

TEST_F(WeaponPickups, AnUnsupportedFormIsRefused) {
  ErrCapture reports;
  LoadPickups(R"({"name": "strange gun", "type": "WeaponPickup", "form": 2, "position": [0, 0, 0]})");
  // No step has run yet, so the moby is already inactive from Init's refusal alone.
  EXPECT_FALSE(MobyNamed("strange gun")->flags & MOBY_FLAG_ACTIVE);
  bool warned = false;
  // Other reports may be present too; one warning that begins with the expected text is enough.
  // The name is built from the moby's signature, just as Init prints it.
  for (const auto& r : reports.all())
    warned |= r.first == ERR_WARNING &&
              r.second.find(std::string("WeaponPickup \"") + BOG_SignatureName(wadw::NameSignature("strange gun")) +
                            "\" has an unsupported formId") == 0;
  EXPECT_TRUE(warned);
}

}  // namespace
