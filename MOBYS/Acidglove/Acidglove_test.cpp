// test-labels: weapons gloves faults
#include "MOBYS/Acidglove/Acidglove.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CORE/game_main.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/ramp_particles.h"
#include "EFFECTS/streaks.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/damage.h"
#include "ENGINE/par.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000;
constexpr float kDt = 1.0f / 30.0f;

class AcidgloveTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = 0x101;
    MobyFlame_Reset();
  }
  void Ready(int32_t level, uint32_t bombs = 4, uint32_t epoxies = 4) {
    WEAPON_SetLevel(ACIDGLOVE_WEAPON, uint32_t(level), -1);
    W().ammo = 20;
    AddWeaponType(Acidglove_Class, 1, 0x6CA211F1);
    bombType_ = AddWeaponType(Zevidazi_Class, bombs, ZEVIDAZI_SIG);
    bombType_->formCount = 2;
    bombType_->forms[1] = bombType_->forms[0];
    bombType_->forms[1].name = ZEVIDAZI_UPGRADED_FORM;
    epoxyType_ = AddWeaponType(ZevidaziEpoxy_Class, epoxies, ZEVIDAZI_EPOXY_SIG);
  }
  static WeaponInfo& W() { return *WEAPON_GetInfo(ACIDGLOVE_WEAPON, -1); }
  static ZevidaziPrivate* B(Moby* m) { return static_cast<ZevidaziPrivate*>(m->privateData); }
  // A bomb dropped straight down from the point.
  Moby* Drop(VEC3 at) {
    const VEC4 hand{at.x, at.y, at.z, 1.0f}, down{0.0f, -1.0f, 0.0f, 0.0f};
    Moby* b = Zevidazi_Spawn(&hero(), nullptr, &hand, &down, 0.2f);
    EXPECT_NE(b, nullptr);
    return b;
  }
  // Frames of play in which the glove's animation passes an event each frame (its mixer's
  // events are what let the bomb go).
  void Play(uint32_t frames, Moby* glove) {
    for (uint32_t i = 0; i < frames; ++i) {
      Step(1);
      Acidglove_AnimEvent(glove, nullptr);
    }
  }
  int HitsOn(const Moby* m) const {
    int n = 0;
    for (const weaponrig::Hit& h : hits_) n += h.victim == m;
    return n;
  }
  MobyType* bombType_ = nullptr;
  MobyType* epoxyType_ = nullptr;
};

TEST_F(AcidgloveTest, RecordsSignaturesAndTable) {
  EXPECT_EQ(Acidglove_Class.privateSize, 68u);
  EXPECT_EQ(Zevidazi_Class.privateSize, 72u);
  EXPECT_EQ(ZevidaziEpoxy_Class.privateSize, 28u);
  EXPECT_EQ(ACIDGLOVE_SIG, SIG_CalcCaseInsensitiveSignature("Acidglove"));
  EXPECT_EQ(ZEVIDAZI_SIG, SIG_CalcCaseInsensitiveSignature("Zevidazi"));
  EXPECT_EQ(ZEVIDAZI_EPOXY_SIG, SIG_CalcCaseInsensitiveSignature("ZevidaziEpoxy"));
  for (const MobyClass* c : {&Acidglove_Class, &Zevidazi_Class, &ZevidaziEpoxy_Class})
    EXPECT_EQ(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature(c->name)), c) << c->name;
}

// The splats' draw callback writes strip pieces of world vertices (format 6): a key naming screen
// vertices drew the splats as screen-filling quads and washed the picture out.
TEST_F(AcidgloveTest, TheAcidSplatClassDrawsStripsOfWorldVertices) {
  Ready(0);
  Zevidazi_TypeLoad(bombType_);
  int splatClasses = 0;
  for (int32_t i = 0; i < PAR_ClassCount(); ++i) {
    const ParticleClass* c = PAR_GetClass(i);
    if (c->desc.draw != PARFX_DrawA) continue;
    ++splatClasses;
    EXPECT_EQ(c->desc.key & 3u, 1u) << "primitive kind";
    EXPECT_EQ(c->desc.key >> 2 & 15u, 6u) << "vertex format";
  }
  EXPECT_EQ(splatClasses, 1);
}

// The press starts the throw; the bomb leaves at the first animation event 0.5 s later, one
// ammunition for it; the next press waits for the 3.0 s refire.
TEST_F(AcidgloveTest, ThrowLeavesHalfASecondAfterThePressAndRefiresAfterThree) {
  Ready(0);
  Build();
  Moby* glove = Hold(ACIDGLOVE_WEAPON);
  ASSERT_NE(glove, nullptr);
  hero().padHeld = kFire;
  std::vector<uint32_t> thrown;
  for (uint32_t f = 1; f <= 200; ++f) {
    const int before = Active(bombType_);
    Play(1, glove);
    if (Active(bombType_) > before) thrown.push_back(f);
    if (f == 1) {
      EXPECT_EQ(glove->state, ACIDGLOVE_THROWING);
    }
  }
  // Pressed in frame 1; 0.5 s in float frame steps runs out at the 16th step after it, the
  // throw at that frame's event; the next press 3.0 s (91 float steps) after the first.
  ASSERT_GE(thrown.size(), 2u);
  EXPECT_EQ(thrown[0], 17u);
  EXPECT_EQ(thrown[1], 17u + 91u);
  EXPECT_EQ(W().ammo, 20 - int(thrown.size()));
}

TEST_F(AcidgloveTest, NoFreeBombTakesNoAmmunition) {
  Ready(0, 0);
  Build();
  Moby* glove = Hold(ACIDGLOVE_WEAPON);
  hero().padHeld = kFire;
  Play(40, glove);
  EXPECT_EQ(W().ammo, 20);
  EXPECT_EQ(glove->unk46, ACIDGLOVE_SIGNAL_THROWN);
}

// Speed 0.4 plus the hero's horizontal speed; the lift 0.09 / speed along the hero's up row; the
// form by level index.
TEST_F(AcidgloveTest, ThrowSpeedLiftAndForm) {
  struct Case {
    int32_t level;
    VEC3 heroVelocity;
    Signature form;
  };
  for (const Case& c : {Case{0, {0, 0, 0}, ZEVIDAZI_SIG}, Case{2, {0.3f, 0.0f, 0.4f}, ZEVIDAZI_SIG},
                        Case{3, {0, 0, 0}, ZEVIDAZI_UPGRADED_FORM}}) {
    TearDown();
    SetUp();
    Ready(c.level);
    Build();
    Moby* glove = Hold(ACIDGLOVE_WEAPON);
    hero().padHeld = kFire;
    Play(1, glove);
    hero().velocity = VEC4{c.heroVelocity.x, c.heroVelocity.y, c.heroVelocity.z, 0.0f};
    Play(16, glove);
    Moby* b = FirstActive(bombType_);
    ASSERT_NE(b, nullptr) << c.level;
    const float s = 0.4f + std::hypot(c.heroVelocity.x, c.heroVelocity.z);
    EXPECT_FLOAT_EQ(B(b)->speed, s);
    // Thrown along the look (+z) with the lift 0.09 / s on the up row, times s.
    EXPECT_NEAR(B(b)->velocity.z, s, 1e-5f);
    EXPECT_NEAR(B(b)->velocity.y, 0.09f, 1e-5f);
    EXPECT_EQ(b->type->forms[b->form].name, c.form) << c.level;
  }
}

// A glove against a wall throws from just off the wall, not from its hand inside it.
TEST_F(AcidgloveTest, AgainstAWallTheBombLeavesFromTheWallContact) {
  Ready(0);
  Build();
  Moby* glove = Hold(ACIDGLOVE_WEAPON);
  hero().padHeld = kFire;
  Moby* b = nullptr;
  for (int i = 0; i < 30 && !b; ++i) {
    hero().weaponWallContact = 1;
    hero().weaponWallPoint = VEC3{0.5f, 1.0f, 0.75f};
    hero().weaponWallNormal = VEC3{0.0f, 0.0f, -1.0f};
    Play(1, glove);
    b = FirstActive(bombType_);
  }
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->matrix.m[12], 0.5f);
  EXPECT_FLOAT_EQ(b->matrix.m[13], 1.0f);
  EXPECT_FLOAT_EQ(b->matrix.m[14], 0.73f);
}

// The splash hurts each victim within 2.0 once (row 1 + level); the hero moby takes nothing and
// does not stop the bomb; the pool then waits for a droplet.
TEST_F(AcidgloveTest, SplashOnceWithinTwoThenPoolAfterADroplet) {
  Ready(2);
  Moby* near = AddTarget({0.0f, 0.5f, 1.5f});
  Moby* far = AddTarget({0.0f, 0.5f, 3.0f});
  Build();
  Moby* b = Drop({0.0f, 2.5f, 0.0f});
  hero().heroMoby->matrix.m[13] = 1.5f;  // the hero moby right under the bomb's path
  Step(40);
  ASSERT_EQ(b->state, ZEVIDAZI_POOL);
  EXPECT_TRUE(b->flags & MOBY_FLAG_HIDDEN);
  EXPECT_NEAR(b->matrix.m[13], 0.0f, 0.15f);  // on the floor, not on the hero moby
  ASSERT_EQ(HitsOn(near), 1);
  EXPECT_EQ(HitsOn(far), 0);
  EXPECT_EQ(HitsOn(hero().heroMoby), 0);
  EXPECT_EQ(hits_[0].amount, DAMAGE_GetEntry(1 + 2)->amount);
  EXPECT_EQ(hits_[0].kind, 5);
  EXPECT_EQ(hits_[0].source, b);
  // No droplet has landed: the pool does nothing.
  Step(5);
  EXPECT_EQ(HitsOn(far), 0);
  B(b)->acidLanded = 1;
  hits_.clear();
  Step(3);
  EXPECT_EQ(HitsOn(far), 3);  // every frame within 3.0, row 9 + level
  EXPECT_EQ(hits_.back().amount, DAMAGE_GetEntry(9 + 2)->amount);
  EXPECT_EQ(HitsOn(hero().heroMoby), 0);
}

// The pool's reach: 4.5 at level index 3 exactly, 3.0 at any other; it lasts 4.66676 s.
TEST_F(AcidgloveTest, PoolReachAndTime) {
  for (int32_t level : {2, 3, 4}) {
    TearDown();
    SetUp();
    Ready(level);
    Moby* t = AddTarget({0.0f, 0.5f, 4.0f});
    Build();
    Moby* b = Drop({0.0f, 0.3f, 0.0f});
    Step(5);
    ASSERT_EQ(b->state, ZEVIDAZI_POOL);
    B(b)->acidLanded = 1;
    uint32_t frames = 0;
    while (b->flags & MOBY_FLAG_ACTIVE) {
      Step(1);
      ++frames;
      ASSERT_LT(frames, 400u);
    }
    EXPECT_EQ(HitsOn(t) > 0, level == 3) << level;
    // 4.66676 s from the landing; the landing frame counted its own step.
    EXPECT_NEAR(float(frames), 4.66676f * 30.0f - 4.0f, 2.0f) << level;
  }
}

TEST_F(AcidgloveTest, LandsOnAMobyBelowAndEndsOutsideTheGrid) {
  Ready(0);
  Moby* under = AddTarget({0.0f, 3.0f, 0.0f});
  Moby* outside = AddTarget({100.0f, 20.0f, 1.5f});
  Build();
  // Flying level over it, 0.7 above its top.
  const VEC4 over{0.0f, 4.2f, -0.7f, 1.0f}, along{0.0f, 0.0f, 1.0f, 0.0f};
  Moby* b = Zevidazi_Spawn(&hero(), nullptr, &over, &along, 0.2f);
  ASSERT_NE(b, nullptr);
  Step(3);
  ASSERT_EQ(b->state, ZEVIDAZI_POOL);
  EXPECT_EQ(b->matrix.m[13], under->matrix.m[13]);
  // Outside the collision grid the fuse ends it with a splash and no pool.
  const VEC4 hand{100.0f, 20.0f, 0.0f, 1.0f}, level{0.0f, 0.0f, 0.0f, 0.0f};
  Moby* lost = Zevidazi_Spawn(&hero(), nullptr, &hand, &level, 0.0f);
  ASSERT_NE(lost, nullptr);
  B(lost)->gravity = 0.0f;
  hits_.clear();
  Step(40);
  EXPECT_FALSE(lost->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(HitsOn(outside), 1);
}

// Mod 7 sets an ignitable victim that answered burning; mod 8 glues only pool victims answering
// 2, standing on a floor, one epoxy each, holding with kind 6 every frame and kind 7 at its end.
TEST_F(AcidgloveTest, FlameAndEpoxyMods) {
  Ready(0);
  WEAPON_InstallMod(ACIDGLOVE_WEAPON, 7, -1);
  WEAPON_InstallMod(ACIDGLOVE_WEAPON, 8, -1);
  Moby* ground = AddTarget({0.0f, 0.0f, 1.0f});
  Moby* floating = AddTarget({0.0f, 1.5f, -1.0f});
  Moby* refused = AddTarget({1.0f, 0.0f, 0.0f});
  refused->type->name = 0x131380AC;
  Build();
  alignas(16) static ANIM_Mixer mixer{};
  ground->mixer = &mixer;
  Moby* b = Drop({0.0f, 0.3f, 0.0f});
  Step(3);
  ASSERT_EQ(b->state, ZEVIDAZI_POOL);
  EXPECT_NE(MobyFlame_Find(ground), nullptr);  // the splash answered 2
  EXPECT_EQ(Active(epoxyType_), 0);             // the splash glues nothing
  B(b)->acidLanded = 1;
  hits_.clear();
  Step(1);
  EXPECT_EQ(Active(epoxyType_), 1);  // only the grounded victim of no refused type
  Moby* e = FirstActive(epoxyType_);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<ZevidaziEpoxyPrivate*>(e->privateData)->victim, ground);
  Step(3);
  EXPECT_EQ(Active(epoxyType_), 1);  // one per victim
  int holds = 0;
  for (const weaponrig::Hit& h : hits_) holds += h.victim == ground && h.kind == 6 && h.source == e;
  EXPECT_GE(holds, 3);
  (void)floating;
  // The pool ends: the epoxy lets go with kind 7.
  hits_.clear();
  MOBY_DestroyMoby(b, 1);
  Step(2);
  EXPECT_EQ(Active(epoxyType_), 0);
  bool released = false;
  for (const weaponrig::Hit& h : hits_) released |= h.victim == ground && h.kind == 7;
  EXPECT_TRUE(released);
}

// A droplet sets the acid-landed flag only of the bomb that threw it: not of a bomb that has
// ended, nor of another bomb in its record since.
TEST_F(AcidgloveTest, DropletMarksOnlyItsOwnLiveBomb) {
  Ready(0, 1);
  Build();
  auto droplet = [&](Moby* bomb, float spawnFrame) {
    FX_QuadPrimitive s{};
    s.centre = VEC3{5.0f, 0.05f, 5.0f};
    auto* f = FX_Fields<BallisticFields>(&s);
    f->velocity = VEC3{0.0f, -0.1f, 0.0f};
    f->framesLeft = 50.0f;
    f->damping = 1.0f;
    float bits;
    std::memcpy(&bits, &bomb, sizeof bits);
    Zevidazi_DropletUpdate(&s, bits, spawnFrame);
  };
  GAME_FrameCounter = 100;
  Moby* b = Drop({0.0f, 10.0f, 0.0f});
  const float frame = Zevidazi_GetSpawnFrame(b);
  droplet(b, frame);
  EXPECT_EQ(B(b)->acidLanded, 1);
  // Ended: its record stays untouched.
  MOBY_DestroyMoby(b, 1);
  Step(4);
  B(b)->acidLanded = 0;
  droplet(b, frame);
  EXPECT_EQ(B(b)->acidLanded, 0);
  // Reused by a later bomb.
  GAME_FrameCounter = 200;
  Moby* again = Drop({0.0f, 10.0f, 0.0f});
  ASSERT_EQ(again, b);
  droplet(b, frame);
  EXPECT_EQ(B(again)->acidLanded, 0);
}

}  // namespace
