// test-labels: weapons faults
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/moby_test_world.h"
#include "HUD/panels.h"
#include "SHARED/error_capture.h"
#include "SHARED/signature.h"

namespace {

using herotest::HeroWorld;

int g_updates;
// A form with animations gets a mixer whose draw animation has not ended yet.
alignas(16) ANIM_Mixer g_drawMixer;
int32_t TestInit(Moby* m) {
  g_drawMixer = ANIM_Mixer{};
  if (const MobyForm* f = MOBY_GetForm(m); f && f->animSet) m->mixer = &g_drawMixer;
  return 1;
}
void TestDestroy(Moby*) {}
void TestUpdate(Moby*, float) { ++g_updates; }
const MobyClass kTestWeapon = {"TestWeapon", TestInit, TestDestroy, TestUpdate, nullptr, nullptr, 0, 16};

Signature Sig(const char* n) { return SIG_CalcCaseInsensitiveSignature(n); }

// A level with the held types of the wrench, blaster, scattergun, agents glove, shield caster and
// tethershot, made from a test weapon class.
class WeaponSwitch : public HeroWorld {
 protected:
  void SetUp() override {
    HeroWorld::SetUp();
    for (uint32_t id : {1u, 2u, 3u, 5u, 7u, 16u}) {
      const WeaponLevel* l = WEAPON_GetLevelStats(id, 0, -1);
      MobyType* t = world_.AddType(&kTestWeapon, 2);
      t->name = l->mobyClass;
      t->forms[0].name = l->mobyForm;
    }
    world_.Install();
    g_updates = 0;
  }
  // The hero after its start-of-level set-up with the saved selection words.
  Player& Start(int32_t current, int32_t last = 0, int32_t previous = 0) {
    block_->currentWeapon = current;
    block_->lastWeapon = last;
    block_->previousWeapon = previous;
    Player& p = Hero();
    p.state = 0;
    return p;
  }
  // Weapon steps until the switch machine is idle again, the states it passed through.
  static std::vector<int32_t> Run(Player& p, int steps = 4) {
    std::vector<int32_t> trace{p.weapon.switchState};
    for (int i = 0; i < steps; ++i) {
      WEAPON_Update(&p, 1.0f / 30.0f);
      if (trace.back() != p.weapon.switchState) trace.push_back(p.weapon.switchState);
    }
    return trace;
  }
  static Signature HeldClass(const Player& p) { return p.heldWeapon && p.heldWeapon->type ? p.heldWeapon->type->name : 0; }
  MobyTestWorld world_{8, 16, 64};
};

TEST_F(WeaponSwitch, SavedWeaponIsTakenOutAtTheFirstUpdate) {
  Player& p = Start(5, 3, 4);
  EXPECT_EQ(p.weapon.current, 1);
  EXPECT_EQ(p.weapon.pending, 5);
  EXPECT_EQ(p.weapon.last, 3);
  EXPECT_EQ(Run(p), (std::vector<int32_t>{0, 2, 0}));
  EXPECT_EQ(p.weapon.current, 5);
  EXPECT_EQ(HeldClass(p), Sig("AgentsGlove"));
  EXPECT_TRUE(p.heldWeapon->flags & MOBY_FLAG_OWNER_UPDATES);
  EXPECT_EQ(*static_cast<Player**>(p.heldWeapon->privateData), &p) << "the owner word";
  EXPECT_EQ(p.weapon.holdScale, 0.9f);
  EXPECT_EQ(p.weapon.holdFlag, 1);
  EXPECT_EQ(block_->currentWeapon, 5);
  EXPECT_GT(g_updates, 0) << "the held moby's update runs once ready";
  // The weapon panel shows the held weapon's ammunition, except in hero state 13.
  WEAPON_GetInfo(5, -1)->ammo = 4;
  HUD_PanelsReset();
  WEAPON_Update(&p, 0);
  EXPECT_EQ(HUD_PanelsView().count, 4);
  EXPECT_EQ(HUD_GetPanel(HUD_PANEL_WEAPON).request, 2) << "shown";
  p.state = 13;
  HUD_PanelsReset();
  WEAPON_Update(&p, 0);
  EXPECT_EQ(HUD_GetPanel(HUD_PANEL_WEAPON).request, 0);
  p.state = 0;
  // A last word of 0 reads as the blaster.
  Player& q = Start(0);
  EXPECT_EQ(q.weapon.last, 2);
}

// A weapon with a draw animation passes through the drawing state; a wrench request cuts it short.
TEST_F(WeaponSwitch, DrawAnimationTrace) {
  static ANIM_Animation anims[2];
  static ANIM_AnimationSet set{anims, 15.0f, 2, {}};
  MOBY_GetLevel()->types[3].forms[0].animSet = &set;  // the agents glove
  Player& p = Start(5, 3);
  EXPECT_EQ(Run(p, 3), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(WEAPON_GetHeldMobyState(&p), 3);
  EXPECT_EQ(p.weapon.ready, 0);
  EXPECT_EQ(g_updates, 0) << "no update hook before it is ready";
  p.weapon.request[0] = 1;
  EXPECT_EQ(Run(p, 1), (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(WEAPON_GetHeldMobyState(&p), 0);
  EXPECT_EQ(p.weapon.ready, 1);
  MOBY_GetLevel()->types[3].forms[0].animSet = nullptr;
}

// Saved words outside 0 to 24 read as 0: the machine does not hang in its create state.
TEST_F(WeaponSwitch, SavedWordsOutOfRangeReadAsNone) {
  Player& p = Start(77, 1000, -3);
  EXPECT_EQ(p.weapon.pending, 0);
  EXPECT_EQ(p.weapon.last, 2);
  EXPECT_EQ(p.weapon.previous, 0);
  EXPECT_EQ(Run(p), (std::vector<int32_t>{0}));
}

TEST_F(WeaponSwitch, RequestsButtonsAndHistory) {
  Player& p = Start(1, 2, 4);
  Run(p);
  ASSERT_EQ(HeldClass(p), Sig("Wrench"));
  // A request in hero state 10 with the wrench out only enters the history.
  p.state = 10;
  EXPECT_EQ(WEAPON_RequestSwitch(&p, 3), 1);
  Run(p, 1);
  EXPECT_EQ(p.weapon.current, 1);
  EXPECT_EQ(p.weapon.last, 3);
  EXPECT_EQ(p.weapon.previous, 2);
  p.state = 0;
  // The fire button takes the last weapon out only while the wrench plays its animation 0.
  p.padPressed = 0x2000;
  EXPECT_EQ(Run(p, 1), (std::vector<int32_t>{0})) << "a wrench without animations is not idle";
  static ANIM_Animation anims[1];
  static ANIM_AnimationSet set{anims, 15.0f, 1, {}};
  ANIM_Track track{};
  track.animation = &anims[0];
  static ANIM_Mixer mixer;
  mixer = ANIM_Mixer{};
  mixer.primary = &track;
  p.heldWeapon->type->forms[0].animSet = &set;
  p.heldWeapon->mixer = &mixer;
  EXPECT_EQ(Run(p, 1), (std::vector<int32_t>{0, 2}));
  p.heldWeapon->mixer = nullptr;
  p.heldWeapon->type->forms[0].animSet = nullptr;
  p.padPressed = 0;
  Run(p);
  EXPECT_EQ(p.weapon.current, 3);
  EXPECT_EQ(HeldClass(p), Sig("ScatterGun"));
  // The wrench button puts the wrench in the hand and keeps the last weapon.
  p.padPressed = 0x8000;
  EXPECT_EQ(Run(p), (std::vector<int32_t>{0, 2, 0}));
  EXPECT_EQ(p.weapon.current, 1);
  EXPECT_EQ(p.weapon.last, 3);
  // A set request block drops the request.
  WEAPON_RequestSwitch(&p, 2);
  p.padPressed = 0;
  p.weapon.requestFlags[0] = 1;
  Run(p, 1);
  EXPECT_EQ(p.weapon.request[0], 0);
  EXPECT_EQ(p.weapon.current, 1);
  EXPECT_EQ(p.weapon.requestFlags[0], 0) << "cleared every step";
  EXPECT_EQ(WEAPON_RequestSwitch(&p, 1), 0) << "the current weapon";
  // Blaster to scattergun: the history shifts.
  WEAPON_Switch(&p, 2);
  Run(p);
  WEAPON_RequestSwitch(&p, 3);
  Run(p);
  EXPECT_EQ(p.weapon.previous, 2);
  EXPECT_EQ(p.weapon.last, 3);
  WEAPON_RequestPrevious(&p);
  EXPECT_EQ(p.weapon.request[0], 2);
}

TEST_F(WeaponSwitch, TethershotShieldCasterAndMiniTurret) {
  Player& p = Start(2, 2, 4);
  Run(p);
  ASSERT_EQ(p.weapon.current, 2);
  WEAPON_RequestTethershot(&p);
  EXPECT_EQ(p.weapon.forcedSwitch, 2);
  EXPECT_EQ(Run(p), (std::vector<int32_t>{0, 2, 0}));
  EXPECT_EQ(p.weapon.current, 16);
  EXPECT_EQ(p.weapon.last, 2);
  EXPECT_EQ(p.weapon.previous, 4);
  p.weapon.forcedSwitch = 0;
  WEAPON_Switch(&p, 2);
  Run(p);
  // The shield caster works on its own: the blaster stays in the hand and current.
  Moby* blaster = p.heldWeapon;
  WEAPON_RequestSwitch(&p, 7);
  EXPECT_EQ(Run(p), (std::vector<int32_t>{0, 2, 0}));
  EXPECT_EQ(p.weapon.current, 2);
  EXPECT_EQ(p.heldWeapon, blaster);
  EXPECT_EQ(block_->currentWeapon, 2);
  int casters = 0;
  for (uint32_t i = 0; i < 2; ++i) {
    Moby& m = MOBY_GetLevel()->types[4].instances[i];
    casters += (m.flags & MOBY_FLAG_ACTIVE) && *static_cast<Player**>(m.privateData) == &p;
  }
  EXPECT_EQ(casters, 1);
  WEAPON_DestroyDeployed();
  for (uint32_t i = 0; i < 2; ++i) EXPECT_FALSE(MOBY_GetLevel()->types[4].instances[i].flags & MOBY_FLAG_ACTIVE);
  EXPECT_TRUE(p.heldWeapon->flags & MOBY_FLAG_ACTIVE) << "the blaster in the hand stays";
  // Weapon 14 touches no history and no game-state word.
  const int32_t last = p.weapon.last, previous = p.weapon.previous;
  WEAPON_RequestSwitch(&p, 14);
  Run(p, 1);
  EXPECT_EQ(p.weapon.current, 14);
  EXPECT_EQ(p.weapon.last, last);
  EXPECT_EQ(p.weapon.previous, previous);
  EXPECT_EQ(block_->currentWeapon, 2);
}

// A missing type is reported once per weapon; the switch falls back and keeps trying quietly.
TEST_F(WeaponSwitch, MissingTypeReportedOncePerWeapon) {
  Player& p = Start(0, 2);  // the hero's own set-up reports its missing crosshair picture
  ErrCapture capture;
  Run(p);
  for (int i = 0; i < 3; ++i) {
    WEAPON_Switch(&p, 8);  // no shock rocket type in the level
    Run(p, 2);
    EXPECT_EQ(p.weapon.current, 1) << "falls back to the wrench";
  }
  EXPECT_EQ(capture.size(), 1u);
  EXPECT_NE(capture.all()[0].second.find("Could not create selected weapon!"), std::string::npos);
  WEAPON_Switch(&p, 9);
  Run(p, 1);
  EXPECT_EQ(capture.size(), 2u);
}

TEST_F(WeaponSwitch, DrawCutShortPutAwayAndHeldState) {
  Player& p = Start(1);
  Run(p);
  EXPECT_EQ(WEAPON_GetHeldMobyState(&p), 0);
  WEAPON_Select(&p, false);
  EXPECT_EQ(p.heldWeapon, nullptr);
  EXPECT_EQ(p.weapon.switchState, 12);
  EXPECT_EQ(WEAPON_GetHeldMobyState(&p), 254);
  EXPECT_EQ(WEAPON_GetHeldMobyClass(&p), 254);
  Run(p);
  EXPECT_EQ(p.weapon.switchState, 12);
  WEAPON_Select(&p, true);
  EXPECT_EQ(p.weapon.switchState, 0);
  EXPECT_EQ(HeldClass(p), Sig("Wrench"));
  // While drawing, a wrench request makes the weapon ready.
  p.weapon.switchState = 3;
  p.weapon.request[0] = 1;
  WEAPON_Update(&p, 0);
  EXPECT_EQ(p.weapon.switchState, 0);
  // Hidden by the hero flag.
  p.flags |= 0x10000000;
  WEAPON_Update(&p, 0);
  EXPECT_TRUE(p.heldWeapon->flags & MOBY_FLAG_HIDDEN);
  p.flags &= ~0x10000000u;
  WEAPON_Update(&p, 0);
  EXPECT_FALSE(p.heldWeapon->flags & MOBY_FLAG_HIDDEN);
}

// The wall jump puts the weapon away; showing it again (as the landing does) takes it out.
TEST_F(WeaponSwitch, TheWallJumpPutsTheWeaponAwayAndShowingTakesItOut) {
  Player& p = Start(1);
  Run(p);
  ASSERT_EQ(HeldClass(p), Sig("Wrench"));
  p.requestedState = 58;
  PLAYER_ChangeStates(&p);
  EXPECT_EQ(p.state, 58);
  EXPECT_EQ(p.heldWeapon, nullptr);
  EXPECT_EQ(p.weapon.switchState, 12);
  PLAYER_ShowWeapon(&p, true);
  EXPECT_EQ(p.weapon.switchState, 0);
  EXPECT_EQ(HeldClass(p), Sig("Wrench"));
  PLAYER_SetWeaponVisible(false);
  EXPECT_EQ(heroObject.heldWeapon, nullptr) << "the global form acts on the hero";
}

TEST_F(WeaponSwitch, StatesThatForbidSwitching) {
  Player& p = Start(0);
  std::vector<int> forbidden;
  for (int s = 0; s < 80; ++s) {
    p.state = int16_t(s);
    if (!WEAPON_StateAllowsSwitch(&p)) forbidden.push_back(s);
  }
  EXPECT_EQ(forbidden, (std::vector<int>{9, 10, 11, 13, 16, 17, 18, 19, 22, 25, 36, 55}));
}

TEST_F(WeaponSwitch, PartMasks) {
  uint16_t mask = 0x2;
  WEAPON_SetPartFlags(&mask, 2, -1, -1);
  EXPECT_EQ(mask, 0x4 | 0x8);
  WEAPON_InstallMod(2, 1, -1);
  WEAPON_SetPartFlags(&mask, 2, -1, -1);
  EXPECT_EQ(mask, 0x2 | 0x8);
  // Weapon 3 at level 3 with its slot-0 mod: 0x1 and 0x4 drawn, 0x2 and 0x8 hidden.
  WEAPON_SetLevel(3, 3, -1);
  WEAPON_InstallMod(3, 4, -1);
  mask = 0x2 | 0x8;
  WEAPON_SetPartFlags(&mask, 3, -1, -1);
  EXPECT_EQ(mask, 0x1 | 0x4 | 0x10 | 0x20);
  mask = 0;
  WEAPON_SetPartFlags(&mask, 3, -1, 0);
  EXPECT_EQ(mask, 0x2 | 0x8 | 0x10 | 0x20) << "a level override below 3";
  // Weapon 5: 0x2 only while mod 11 is missing and at level 0.
  mask = 0x1;
  WEAPON_SetPartFlags(&mask, 5, -1, -1);
  EXPECT_EQ(mask, 0x1 | 0x2);
  WEAPON_SetPartFlags(&mask, 5, -1, 1);
  EXPECT_EQ(mask, 0x1);
  WEAPON_InstallMod(5, 11, -1);
  WEAPON_SetPartFlags(&mask, 5, -1, 0);
  EXPECT_EQ(mask, 0x1);
  WEAPON_GetInfo(2, -1)->modInstalled[0] = 0;
  WEAPON_GetInfo(3, -1)->modInstalled[0] = 0;
  WEAPON_GetInfo(5, -1)->modInstalled[1] = 0;
  WEAPON_SetLevel(3, 0, -1);
}

// The weapon's wall probe: its reach is the weapon's clearance below level 3 and its upgraded
// clearance from level 3; a steep hit fills the record and, with the push flag, moves the hero
// off the wall unless the polygon is magnetic.
TEST_F(WeaponSwitch, WallProbeReachAndPush) {
  struct Case { const char* what; int32_t weapon, level; float wallZ; const herotest::Floor* floor; uint32_t flags2;
                bool hit; float pushedZ; };
  const Case cases[] = {
      {"blaster, wall in reach", 2, 0, 0.5f, &herotest::kPlain, 0, true, 0.0f},
      {"blaster, wall past 0.7", 2, 0, 0.9f, &herotest::kPlain, 0, false, 0.0f},
      {"scattergun level 0 reaches 1.3", 3, 0, 1.35f, &herotest::kPlain, 0, false, 0.0f},
      {"scattergun level 3 reaches 1.4", 3, 3, 1.35f, &herotest::kPlain, 0, true, 0.0f},
      {"pushed by the rest of the reach", 3, 3, 1.35f, &herotest::kPlain, 0x10, true, -0.05f},
      {"push at most 0.1", 2, 0, 0.3f, &herotest::kPlain, 0x10, true, -0.1f},
      {"no push off a magnetic polygon", 3, 3, 1.35f, &herotest::kMagnetic, 0x10, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    colw::Mesh mesh;
    mesh.AddQuad({-2, -1, c.wallZ}, {-2, 3, c.wallZ}, {2, 3, c.wallZ}, {2, -1, c.wallZ}, herotest::Id(*c.floor));
    UseWorld(mesh);
    Player& p = Start(1);
    p.weapon.current = c.weapon;
    WEAPON_SetLevel(uint32_t(c.weapon), uint32_t(c.level), -1);
    p.flags2 = c.flags2;
    p.weaponWallContact = 0;
    PLAYER_WeaponWallCheck(&p, 0.75f);
    EXPECT_EQ(p.weaponWallContact, c.hit ? 1 : 0);
    if (c.hit) {
      EXPECT_NEAR(p.weaponWallPoint.z, c.wallZ, 1e-3f);
      EXPECT_NEAR(p.weaponWallNormal.z, -1.0f, 1e-3f);
    }
    EXPECT_NEAR(p.matrix.row[3].z, c.pushedZ, 1e-4f);
    WEAPON_SetLevel(uint32_t(c.weapon), 0, -1);
  }
}

}  // namespace
