// test-labels: hero faults
#include "MOBYS/Gadwick.h"

#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/level_backup.h"
#include "EFFECTS/HeroFx.h"
#include "EFFECTS/HeroGlow.h"
#include "EFFECTS/fx_test_support.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_test_world.h"
#include "SHARED/error_capture.h"
#include "SHARED/signature.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"

namespace {

using herotest::HeroWorld;

// These empty hooks stand in for the wrench's real class, because the tests only need a moby that
// can be created. Init returns 1, the same result Gadwick_Init gives for the hero it keeps; 0 is
// its answer for a moby it discards.
int32_t PlainInit(Moby*) { return 1; }
void PlainDestroy(Moby*) {}
void PlainUpdate(Moby*, float) {}
const MobyClass kPlainClass = {"Plain", PlainInit, PlainDestroy, PlainUpdate};

Signature Sig(const char* n) { return SIG_CalcCaseInsensitiveSignature(n); }

// Gives each test a flat floor at height 0, reaching 50 units from the origin along x and z, and a
// freshly initialised player. A test adds its types first, then calls world_.Install(), and only
// then runs hooks that look types up in the level.
class HeroTypes : public HeroWorld {
 protected:
  void SetUp() override {
    HeroWorld::SetUp();
    colw::Mesh m;
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    UseWorld(m);
    PLAYER_Init(&heroObject);
  }
  // Adds a type whose first form carries the same name unless another is given. The wrench needs
  // the second name: its type is "Wrench" but its form is "WrenchDefault".
  MobyType* Type(const char* name, const MobyClass* cls, uint32_t count, const char* form = nullptr,
                 uint8_t kind = 0) {
    MobyType* t = world_.AddType(cls, count, kind);
    t->name = Sig(name);
    t->forms[0].name = Sig(form ? form : name);
    return t;
  }
  // Takes the first instance of the type, so a second call for the same type returns the same
  // moby. The mixer is attached here because PLAYER_SetHeroMoby refuses a hero moby without one.
  Moby* Placed(MobyType* t, float x = 0, float y = 0, float z = 0) {
    Moby* m = t->instances;
    MobyTestWorld::Place(m, 1, x, y, z);
    m->mixer = &mixer_;
    return m;
  }
  MobyTestWorld world_{8, 24, 512};
  alignas(16) ANIM_Mixer mixer_{};
};

TEST_F(HeroTypes, TheHeroMobyBindsOnceAndCreatesItsAttachments) {
  MobyType* gadwick = Type("Gadwick", &Gadwick_Class, 2);
  Type("Wrench", &kPlainClass, 1, "WrenchDefault");
  Type("Rotorpack", &Rotorpack_Class, 1);
  world_.Install();
  // Starting 0.3 above the floor makes the height check below meaningful: the player's matrix must
  // end at 0, not at the moby's own height.
  Moby* hero = Placed(gadwick, 0, 0.3f, 0);
  Moby* second = &gadwick->instances[1];
  MobyTestWorld::Place(second, 2);
  second->mixer = &mixer_;
  ErrCapture reports;
  EXPECT_EQ(Gadwick_Init(hero), 1);
  EXPECT_EQ(heroObject.heroMoby, hero);
  EXPECT_EQ(heroObject.matrix.row[3].y, 0.0f) << "placed on the floor below";
  ASSERT_NE(heroObject.heldWeapon, nullptr);
  ASSERT_NE(heroObject.rotorpack, nullptr);
  // No CogsyPack type was added, so this one attachment stays null and accounts for the single
  // report. The hero is bound all the same.
  EXPECT_EQ(heroObject.cogsyPack, nullptr);
  EXPECT_EQ(*static_cast<Player**>(hero->pvars), &heroObject);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0),
            "Unable to create CogsyPack moby.  Make sure a CogsyPack moby is reserved in the config file for the "
            "level.");
  // The refused second hero adds one report to the list, bringing it to two, and must leave the
  // first binding untouched.
  EXPECT_EQ(Gadwick_Init(second), 0);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.Text(1), "Too many hero mobys in the level.  There should be only one.  Discarding moby \"" +
                                 std::string(BOG_SignatureName(Sig("Gadwick"))) + "\".");
  EXPECT_EQ(heroObject.heroMoby, hero) << "the first stays bound";
}

// With no attachment type in the level, binding still succeeds and files three reports. The wrench
// comes first and the Rotorpack last; the text of the middle one is not compared here.
TEST_F(HeroTypes, MissingAttachmentsAreReportedVerbatim) {
  MobyType* gadwick = Type("Gadwick", &Gadwick_Class, 1);
  world_.Install();
  ErrCapture reports;
  EXPECT_TRUE(PLAYER_SetHeroMoby(&heroObject, Placed(gadwick), false));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports.Text(0),
            "Unable to create wrench moby.  Make sure a wrench moby is reserved in the config file for the level.");
  EXPECT_EQ(reports.Text(2),
            "Unable to create Rotorpack moby.  Make sure a Rotorpack moby is reserved in the config file for the "
            "level.");
}

// A missing mixer must be noticed before anything is bound: the call fails with one report, and
// both hero pointers stay null.
TEST_F(HeroTypes, AHeroMobyWithoutAMixerIsRefused) {
  MobyType* gadwick = Type("Gadwick", &Gadwick_Class, 1);
  world_.Install();
  Moby* hero = Placed(gadwick);
  hero->mixer = nullptr;
  ErrCapture reports;
  EXPECT_FALSE(PLAYER_SetHeroMoby(&heroObject, hero, false));
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(heroObject.heroMoby, nullptr);
  EXPECT_EQ(heroObject.levelHeroMoby, nullptr);
}

// A continue point of the given index at (3, 0, 0), taken as the alternate character or not.
void ReachContinuePoint(uint8_t index, uint16_t altState, GameStateBlock* block) {
  MATRIX4 point{};
  // An identity matrix with its translation in elements 12 to 14, of which only x is set, to 3.
  point.m[0] = point.m[5] = point.m[10] = point.m[15] = 1.0f;
  point.m[12] = 3.0f;
  LEVEL_SetContinuePoint(&point, index, 0);
  // Written apart from the index, so that the tests can pair an odd index with the hero and an
  // even one with the alternate character.
  block->continueAltState = altState;
}

// The continue point's own index (odd for every second one) has no say in the character.
TEST_F(HeroTypes, AContinuePointOfOddIndexBindsTheHeroVisibleWithItsWrench) {
  MobyType* gadwick = Type("Gadwick", &Gadwick_Class, 1);
  Type("Wrench", &kPlainClass, 1, "WrenchDefault");
  world_.Install();
  ReachContinuePoint(1, 0, block_.get());
  // Placed at x = 4 while the continue point lies at x = 3, so the position check below can tell
  // which of the two was used.
  Moby* hero = Placed(gadwick, 4.0f, 0.0f, 2.0f);
  EXPECT_TRUE(PLAYER_SetHeroMoby(&heroObject, hero, false));
  EXPECT_NE(heroObject.state, 33);
  EXPECT_FALSE(hero->flags & MOBY_FLAG_HIDDEN);
  EXPECT_EQ(heroObject.heroMoby, hero);
  EXPECT_EQ(heroObject.matrix.row[3].x, 4.0f) << "placed at the moby";
  EXPECT_NE(heroObject.heldWeapon, nullptr);
}

TEST_F(HeroTypes, AnAlternateCharacterContinuePointBindsHiddenWithoutAWrench) {
  MobyType* gadwick = Type("Gadwick", &Gadwick_Class, 1);
  // The wrench type is present on purpose. A null heldWeapon then shows that the alternate
  // character gets none, rather than that the level lacks one.
  Type("Wrench", &kPlainClass, 1, "WrenchDefault");
  world_.Install();
  ReachContinuePoint(2, 1, block_.get());
  Moby* hero = Placed(gadwick);
  EXPECT_TRUE(PLAYER_SetHeroMoby(&heroObject, hero, false));
  EXPECT_EQ(heroObject.state, 33);
  // State 33 is entered directly: -1 means that no state change is left waiting.
  EXPECT_EQ(heroObject.requestedState, -1);
  EXPECT_TRUE(hero->flags & MOBY_FLAG_HIDDEN);
  EXPECT_EQ(heroObject.heldWeapon, nullptr);
}

// Deploy acts on a pack that is folded or folding (0 and 3 become 1), and retract on one that is
// unfolding or open (1 and 2 become 3). The other listed pairs must stay as they are; state 4
// ignores both calls.
TEST_F(HeroTypes, RotorpackFoldsAndUnfolds) {
  Moby r{};
  struct Case {
    uint8_t from;
    bool deploy;
    uint8_t to;
  } cases[] = {{0, true, 1}, {3, true, 1}, {2, true, 2}, {4, true, 4},
               {1, false, 3}, {2, false, 3}, {0, false, 0}, {3, false, 3}, {4, false, 4}};
  for (const Case& c : cases) {
    r.state = c.from;
    if (c.deploy)
      Rotorpack_Deploy(&r);
    else
      Rotorpack_Retract(&r);
    EXPECT_EQ(r.state, c.to) << int(c.from) << " " << c.deploy;
  }
}

// The once-only flag outlives a single test, so this one cannot assume that its first call does
// the work. It starts the arcs after that call and uses them as the witness: they survive only if
// the second call returns early.
TEST_F(HeroTypes, TypeLoadWorksOncePerProgramRun) {
  Gadwick_TypeLoad(nullptr);
  EXPECT_TRUE(Gadwick_TypeLoadDone());
  Moby hero{};
  HeroLinks_Start(&hero);
  Gadwick_TypeLoad(nullptr);
  EXPECT_EQ(HeroLinks_IsActive(), 1) << "a second type load would have stopped the arcs";
  // The arcs are global state, so they are stopped here to keep them out of later tests.
  HeroLinks_Stop();
}

TEST_F(HeroTypes, FootstepEffectsByArmorSet) {
  MobyType* gadwick = Type("Gadwick", &Gadwick_Class, 1);
  world_.Install();
  Moby* hero = Placed(gadwick);
  *static_cast<Player**>(hero->pvars) = &heroObject;
  heroObject.onFloor = 1;
  ANIM_Event event{};
  int32_t kind = 1;
  // The event kind is read as a 32-bit value at byte 12 of the event, so it is copied there as raw
  // bytes.
  std::memcpy(reinterpret_cast<uint8_t*>(&event) + 12, &kind, 4);
  struct Case {
    int32_t combo;
    float dist;
    int effects;
  } cases[] = {{5, 0.049f, 0}, {5, 0.05f, 1}, {3, 1.0f, 0}, {1, 0.0f, 1}};
  // The order matters: new particle memory makes class ids from earlier tests stale, so they must
  // be forgotten before the two Init calls register the classes again.
  fxtest::ParticleMemory();
  HeroFx_ForgetClasses();  // the type-load test registered them in an earlier particle memory
  HeroFxB_Init();
  HeroFxD_Init();
  const HeroFxClasses* cls = HeroFx_GetClasses();
  if (cls->b < 0 || cls->d < 0) GTEST_SKIP() << "the ramp particles the marks are made of are not built";
  // Both mark classes draw alike, so their emitters share one chain: count each class's own.
  auto marks = [&] { return fxtest::OwnCount(cls->b) + fxtest::OwnCount(cls->d); };
  for (const Case& c : cases) {
    heroObject.armorCombo = c.combo;
    heroObject.frameGroundDist = c.dist;
    // Marks from earlier cases may still be alive, so each case compares the growth of the count
    // and not the count itself.
    const int32_t before = marks();
    EXPECT_EQ(Gadwick_AnimEvent(hero, &event), 0);
    EXPECT_EQ(marks() - before, c.effects) << c.combo << " " << c.dist;
  }
  PAR_Shutdown();
}

// Strafing with free-look turns back into running once the camera (no camera: +z) faces within
// 110 degrees of the way the hero moves.
TEST_F(HeroTypes, FreeLookStrafingTurnsBackIntoRunningBelow110Degrees) {
  Moby hero{};
  hero.matrix = heroObject.matrix;
  hero.mixer = &mixer_;
  mixer_.hookData = &heroObject;
  for (float degrees : {109.0f, 111.0f}) {
    heroObject.state = 52;
    // Cleared on each pass, because the 109 degree pass leaves a request of 2 that would make the
    // 111 degree pass fail.
    heroObject.requestedState = -1;
    heroObject.flags |= PF_FREELOOK | PF_AIM_FREELOOK;
    heroObject.weapon.current = 2;
    float a = degrees * 0.017453292f;
    // The heading is turned from +z by the tested angle, so with no camera that angle is exactly
    // the one being compared: 109 must request state 2, 111 must request nothing.
    heroObject.headingBackup.target = VEC4{std::sin(a), 0.0f, std::cos(a), 0.0f};
    PLAYER_BoneCallback(&hero);
    EXPECT_EQ(heroObject.requestedState, degrees < 110.0f ? 2 : -1) << degrees;
  }
}

// Adds both decoy halves and a weapon whose private block begins with a pointer to its player.
// Three instances of each half leave one spare beside two live decoys, so refusing a third comes
// from the limit of two and not from an empty pool. The outer type must be added second, since a
// test fetches it as Types()[1].
class HeroDecoys : public HeroTypes {
 protected:
  void SetUp() override {
    HeroTypes::SetUp();
    Type("GadwickDecoyInner", &GadwickDecoyInner_Class, 3);
    Type("GadwickDecoyOuter", &GadwickDecoyOuter_Class, 3);
    world_.Install();
    owner_ = &heroObject;
    weapon_.privateData = &owner_;
  }
  // The hero inside a closed box: every sight line from outside meets its walls.
  void SetUpWall() {
    colw::Mesh m;
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    m.AddBox({-1, 0, -1}, {1, 3, 1}, herotest::Id(herotest::kPlain));
    UseWorld(m);
  }
  Player* owner_ = nullptr;
  Moby weapon_{};
};

TEST_F(HeroDecoys, AtMostTwoLiveAndEachEndsAfterItsLife) {
  EXPECT_TRUE(GadwickDecoy_CheckSlot(&weapon_));
  Moby* a = GadwickDecoy_Spawn(&weapon_, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->unk70, 900.0f);
  EXPECT_TRUE(a->flags & MOBY_FLAG_HIDDEN);
  Moby* b = GadwickDecoy_Spawn(&weapon_, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(GadwickDecoy_CheckSlot(&weapon_)) << "a third is refused while two live";
  // The life of 900 counts updates: at 30 a second it lasts 30 seconds, after which the decoy
  // enters its ending state, 3.
  for (int i = 0; i < 900; ++i) GadwickDecoyInner_Update(a, 1.0f / 30.0f);
  EXPECT_EQ(a->state, 3);
  int updates = 0;
  // The cap of 100 ends the loop even if the decoy never goes away. Normally 15 steps of 17 use up
  // 255, and one more update removes the moby.
  while ((a->flags & MOBY_FLAG_ACTIVE) && updates < 100) {
    GadwickDecoyInner_Update(a, 1.0f / 30.0f);
    ++updates;
  }
  EXPECT_EQ(updates, 16) << "255 fades by 17 an update, then the decoy goes";
  // The second decoy is still alive here; one free place is enough for the check to pass.
  EXPECT_TRUE(GadwickDecoy_CheckSlot(&weapon_));
}

// The outer shell scrolls its texture by the draw item's offsets: its first material must say so,
// and only its first.
TEST_F(HeroDecoys, TheOuterShellTakesItsTextureOffsetFromTheDrawItem) {
  GDE_Material materials[2]{};
  // The second material starts with a flag of its own, so both an added bit and a lost one would
  // show.
  materials[1].flags = 0x1;
  GDE_Model model{};
  model.materialCount = 2;
  model.materials = materials;
  Moby shell{};
  MobyType* outer = &world_.Types()[1];
  outer->forms[0].model = &model;
  shell.type = outer;
  EXPECT_EQ(GadwickDecoyOuter_Init(&shell), 1);
  EXPECT_EQ(materials[0].flags, 0x40u);
  EXPECT_EQ(materials[1].flags, 0x1u);
  // Each update moves both offsets by 2, which gives 6 after three.
  for (int i = 0; i < 3; ++i) GadwickDecoyOuter_Update(&shell, 1.0f / 30.0f);
  EXPECT_EQ(shell.texOffsetU, 6);
  EXPECT_EQ(shell.texOffsetV, 6);
  // Detaches the local model from the type, which outlives it, and sets up the case of a form
  // without a model.
  outer->forms[0].model = nullptr;
  EXPECT_EQ(GadwickDecoyOuter_Init(&shell), 1) << "a form without a model is left alone";
}

// The result tells the caller what happened: 1 means the hit was ignored, 3 that it ended the
// decoy. A hit without a source counts as ignored, just like one from a type of kind 2.
TEST_F(HeroDecoys, OnlyEnemiesAndShotsEndADecoy) {
  Moby* d = GadwickDecoy_Spawn(&weapon_, nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  MobyType other{}, enemy{}, shot{};
  other.kind = 2, enemy.kind = 1, shot.kind = 9;
  Moby source{};
  source.type = &other;
  EXPECT_EQ(GadwickDecoyInner_Damage(d, 0, 0, nullptr, nullptr, &source, 1.0f), 1);
  EXPECT_EQ(GadwickDecoyInner_Damage(d, 0, 0, nullptr, nullptr, nullptr, 1.0f), 1);
  EXPECT_NE(d->state, 3);
  source.type = &shot;
  EXPECT_EQ(GadwickDecoyInner_Damage(d, 0, 0, nullptr, nullptr, &source, 1.0f), 3);
  EXPECT_EQ(d->state, 3);
  // A new decoy is needed because the first is already in state 3 and could not show a change.
  Moby* e = GadwickDecoy_Spawn(&weapon_, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  source.type = &enemy;
  EXPECT_EQ(GadwickDecoyInner_Damage(e, 0, 0, nullptr, nullptr, &source, 1.0f), 3);
}

TEST_F(HeroDecoys, TheDecoyStandsInForTheHeroOnlyNearby) {
  Moby* d = GadwickDecoy_Spawn(&weapon_, nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  GadwickDecoyInner_Update(d, 1.0f / 30.0f);
  EXPECT_FALSE(heroObject.flags & PF_FEED_TARGET);
  EXPECT_EQ(HERO_GetPositionPtr()->moby, d);
  // The hero is moved and the decoy stays, so only the distance between them differs from the
  // first update.
  heroObject.matrix.row[3] = VEC4{d->matrix.row[3].x + 10.0f, 0, d->matrix.row[3].z, 1};
  GadwickDecoyInner_Update(d, 1.0f / 30.0f);
  EXPECT_TRUE(heroObject.flags & PF_FEED_TARGET) << "10 away the hero publishes itself";
}

TEST_F(HeroDecoys, ABlockedSightLineLeavesNothing) {
  SetUpWall();
  Moby* d = GadwickDecoy_Spawn(&weapon_, nullptr, nullptr);
  EXPECT_EQ(d, nullptr);
  EXPECT_TRUE(GadwickDecoy_CheckSlot(&weapon_));
  // Checks every moby of the level, so a leftover of either half would be caught, not only the one
  // Spawn would have returned.
  for (uint32_t i = 0; i < MOBY_GetLevel()->mobyCount; ++i)
    EXPECT_FALSE(MOBY_GetLevel()->mobys[i].flags & MOBY_FLAG_ACTIVE);
}

}  // namespace
