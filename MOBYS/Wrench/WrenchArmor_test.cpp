// test-labels: weapons armorfx
#include "MOBYS/Wrench/WrenchArmor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CORE/game_main.h"
#include "ENGINE/anim_types.h"
#include "MOBYS/ElectroshockWave/ElectroshockWave.h"
#include "MOBYS/MobyIce/MobyIce.h"
#include "MOBYS/Spitfire/Spitfire.h"
#include "MOBYS/TripleWaveBeacon/TripleWaveBeacon.h"
#include "MOBYS/Wrench/wrench_test_support.h"
#include "MOBYS/ZuvevuZodezi/ZuvevuZodezi.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

// The other modules' services replaced by recorders: each call is named with one telling argument.
const WrenchArmorOps kRecordedServices = {
    [](const VEC3*, int32_t preset) { CALL_Record("HeroGroundFx_Puff", preset); },
    [](const VEC3*, const VEC3*, int32_t large) { CALL_Record("WrenchGroundFx_Spawn", large); },
    [](Moby*) { CALL_Record("WrenchLinks_Start"); },
    [] { CALL_Record("WrenchLinks_Update"); },
    [] { return CALL_Record("WrenchLinks_IsActive"); },
    [] { return CALL_Record("ChargeFx_IsFull"); },
    [] { CALL_Record("ChargeFx_Reset"); },
    [](int32_t type, const VEC3*) { CALL_Record("FX_SpawnEffect", type); },
    [](int32_t, const VEC3*, const VEC3*, uint32_t, int32_t, int32_t texture, int32_t, uint8_t, int16_t, float, float,
       float, float, float, float, float, float) { CALL_Record("FX_SpawnParticle", texture); },
    [](const VEC3*, const VEC3*, const FX_ArcDesc*, const int32_t*) { return CALL_Record("FX_SpawnArcSprites"); },
    [](Moby*, uint32_t entry, uint32_t, Player*, float) { CALL_Record("MobyFlame_StartPreset", int32_t(entry)); },
    [](Player*, Moby*, uint32_t entry, uint32_t, float frames) {
      CALL_Record("MobyPoison_Start", int32_t(entry), int32_t(frames));
    },
    [](Moby*, int32_t which, SND_Positional**) { CALL_Record("sound", which); },
    [](const VEC3*, float, float, float, float, float) { CALL_Record("CAM_ShakeFromPoint"); },
    [](Player*, const VEC3*, const VEC3*, Moby*, uint32_t delay, float, float) -> Moby* {
      CALL_Record("CrystalGroundShard_Spawn", int32_t(delay));
      return nullptr;
    },
    [](Player*, const VEC3*, Moby*) -> Moby* {
      CALL_Record("GravityCrystal_Spawn");
      return nullptr;
    },
};

class WrenchArmorTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    weaponrig::Rig::SetUp();
    Wrench_Shared = kRecordedRoutines;
    Wrench_Armor = kRecordedServices;
    Wrench_SlamDone = 0;
    GAME_FrameCounter = 0;
  }
  void TearDown() override {
    Wrench_Shared = Wrench_SharedRoutines;
    Wrench_Armor = Wrench_ArmorServices;
    Wrench_SlamDone = 0;
    weaponrig::Rig::TearDown();
  }
  // The wrench with the types its sets spawn, and the victims away from the slam's ground.
  Moby* Ready() {
    wrenchType_ = AddWeaponType(Wrench_Class, 1, SIG_CalcCaseInsensitiveSignature("WrenchDefault"));
    spitfireType_ = AddWeaponType(Spitfire_Class, 2, SPITFIRE_SIG);
    waveType_ = AddWeaponType(ElectroshockWave_Class, 2, 0);
    beaconType_ = AddWeaponType(TripleWaveBeacon_Class, 2, TRIPLE_WAVE_BEACON_SIG);
    iceType_ = AddWeaponType(MobyIce_Class, 10, MOBY_ICE_SIG);
    bubbleType_ = AddWeaponType(ZuvevuZodezi_Class, 2, ZUVEVU_ZODEZI_SIG);
    victim_ = AddTarget({8, 1, 8});
    nearby_ = AddTarget({9, 1, 8});
    farOff_ = AddTarget({12, 1, 8});
    defaultGridFlags_ = kGameGridFlags;
    Build();
    for (Moby* m : {victim_, nearby_, farOff_}) m->mixer = &targetMixer_;
    MATRIX4 unit{};
    unit.m[0] = unit.m[5] = unit.m[10] = unit.m[15] = 1.0f;
    Moby* w = MOBY_SpawnMoby(wrenchType_, SIG_CalcCaseInsensitiveSignature("WrenchDefault"), &unit, 255);
    EXPECT_NE(w, nullptr);
    P(w)->owner = &hero();
    hero().heldWeapon = w;
    hero().heroMoby->mixer = &mixer_;
    hero().state = 0;
    calls_.clear();
    return w;
  }
  void Set(int32_t set) { hero().armorCombo = set; }
  void HeroAt(int16_t state, float t) {
    hero().state = state;
    mixer_.trackSlots[0].time = t;
  }
  void PostPose(Moby* w) {
    P(w)->postPoseDone = 0;
    Wrench_PostPose(w);
  }
  // The recorded calls of one name, by their first argument.
  std::vector<int32_t> Args(const std::string& name) const {
    std::vector<int32_t> out;
    for (const weaponrig::Call& c : calls_)
      if (c.name == name) out.push_back(c.a);
    return out;
  }
  // The sounds but the flame loop of the per-frame effect.
  std::vector<int32_t> SlamSounds() const {
    std::vector<int32_t> out;
    for (int32_t s : Args("sound"))
      if (s != WRENCH_FLAME_LOOP) out.push_back(s);
    return out;
  }
  int HitsOn(const Moby* m) const {
    int n = 0;
    for (const weaponrig::Hit& h : hits_) n += h.victim == m;
    return n;
  }
  static WrenchPrivate* P(Moby* m) { return static_cast<WrenchPrivate*>(m->privateData); }
  void OwnCrusher() { WEAPON_GetInfo(24, -1)->owned = 1; }

  MobyType *wrenchType_ = nullptr, *spitfireType_ = nullptr, *waveType_ = nullptr, *beaconType_ = nullptr;
  MobyType *iceType_ = nullptr, *bubbleType_ = nullptr;
  Moby *victim_ = nullptr, *nearby_ = nullptr, *farOff_ = nullptr;
  alignas(16) ANIM_Mixer mixer_{};
  alignas(16) ANIM_Mixer targetMixer_{};
};

using Ints = std::vector<int32_t>;

// The per-frame effect of every full set, in a frame of the third swing at 0.45 s (inside its hit
// window, after the 0.4 s of the once-per-swing effects), the wrench in the draw list and its
// sparkle counter about to reach a fourth frame.
TEST_F(WrenchArmorTest, PerFrameEffectBySet) {
  Moby* w = Ready();
  struct Case {
    int32_t set;
    Ints particles;  // by texture
    int arcs, puffs, shards, spitfires, linkStarts;
    Ints sounds;
  } const cases[] = {
      {0, {}, 0, 0, 0, 0, 0, {}},
      {1, {23, 0, 0, 37}, 1, 0, 0, 0, 0, {WRENCH_FLAME_LOOP}},
      {2, {}, 0, 1, 0, 0, 0, {}},
      {3, {}, 0, 0, 8, 0, 0, {}},
      {4, {}, 0, 0, 0, 0, 1, {}},
      {5, {}, 0, 0, 0, 0, 0, {}},
      {6, {39}, 0, 0, 0, 0, 0, {}},
      {7, {}, 0, 0, 0, 0, 0, {}},
      {8, {}, 0, 0, 0, 1, 0, {}},
      {9, {}, 0, 0, 0, 0, 0, {}},
      {10, {}, 0, 0, 0, 0, 0, {}},
      {11, {}, 0, 0, 0, 0, 0, {}},
      {12, {39}, 0, 0, 0, 0, 0, {}},
      {13, {23, 0, 0, 37}, 1, 1, 0, 0, 0, {WRENCH_FLAME_LOOP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Set(c.set);
    HeroAt(11, 0.45f);
    P(w)->swingFxDone = 0;
    P(w)->arcCountdown = 0;
    P(w)->flameSound = nullptr;
    w->flags |= MOBY_FLAG_LISTED;
    w->unk70 = 3.0f;
    const int spitfires = Active(spitfireType_);
    calls_.clear();
    PostPose(w);
    EXPECT_EQ(Args("FX_SpawnParticle"), c.particles);
    EXPECT_EQ(Count("FX_SpawnArcSprites"), c.arcs);
    EXPECT_EQ(Count("HeroGroundFx_Puff"), c.puffs);
    EXPECT_EQ(Count("CrystalGroundShard_Spawn"), c.shards);
    EXPECT_EQ(Active(spitfireType_) - spitfires, c.spitfires);
    EXPECT_EQ(Count("WrenchLinks_Start"), c.linkStarts);
    EXPECT_EQ(Count("WrenchLinks_Update"), c.set == 4 ? 1 : 0);
    EXPECT_EQ(Args("sound"), c.sounds);
    if (c.shards) {
      EXPECT_EQ(Args("CrystalGroundShard_Spawn"), (Ints{0, 2, 4, 6, 8, 10, 12, 14}));
    }
    // A second frame of the same swing: the once-per-swing effects stay done.
    calls_.clear();
    PostPose(w);
    EXPECT_EQ(Count("CrystalGroundShard_Spawn"), 0);
    EXPECT_EQ(Active(spitfireType_) - spitfires, c.spitfires);
  }
  const SpitfirePrivate* s = static_cast<SpitfirePrivate*>(FirstActive(spitfireType_)->privateData);
  EXPECT_EQ(s->damageEntry, 251);
  EXPECT_FLOAT_EQ(s->strength, 30.0f);
}

// Set 2 puffs only inside each swing's hit window; sets 3 and 8 wait for 0.4 s of the third swing.
TEST_F(WrenchArmorTest, SwingWindowsOfThePuffsAndTheOnceEffects) {
  Moby* w = Ready();
  struct Case {
    int32_t set;
    int16_t state;
    float t;
    int puffs, shards;
  } const cases[] = {
      {2, 9, 0.5666667f, 0, 0}, {2, 9, 0.6f, 1, 0},  {2, 9, 0.7333333f, 0, 0}, {2, 10, 0.3f, 0, 0},
      {2, 10, 0.4f, 1, 0},      {2, 11, 0.5f, 1, 0}, {2, 11, 0.54f, 0, 0},     {2, 0, 0.6f, 0, 0},
      {3, 11, 0.39f, 0, 0},     {3, 10, 0.45f, 0, 0}, {3, 11, 0.4f, 0, 8},
  };
  for (const Case& c : cases) {
    Set(c.set);
    HeroAt(c.state, c.t);
    P(w)->swingFxDone = 0;
    calls_.clear();
    PostPose(w);
    EXPECT_EQ(Count("HeroGroundFx_Puff"), c.puffs) << c.set << " " << c.state << " " << c.t;
    EXPECT_EQ(Count("CrystalGroundShard_Spawn"), c.shards) << c.set << " " << c.state << " " << c.t;
  }
}

TEST_F(WrenchArmorTest, FlightPuffsEveryThirdFrameWithSetTwoOnly) {
  Moby* w = Ready();
  w->matrix.m[13] = 1.0f;
  for (int32_t set : {0, 1, 3, 13}) {
    Set(set);
    GAME_FrameCounter = 6;
    Wrench_ArmorFlightEffect(w, &hero());
  }
  EXPECT_TRUE(calls_.empty());
  Set(2);
  for (uint32_t f = 6; f < 12; ++f) {
    GAME_FrameCounter = f;
    Wrench_ArmorFlightEffect(w, &hero());
  }
  EXPECT_EQ(Args("HeroGroundFx_Puff"), (Ints{1, 1}));
  EXPECT_EQ(Args("WrenchGroundFx_Spawn"), (Ints{0, 0}));
}

// The hit extra of every set on a struck victim that answers 2.
TEST_F(WrenchArmorTest, HitExtraBySet) {
  Moby* w = Ready();
  const VEC3 point{8, 1, 8};
  for (int32_t set = 0; set <= 13; ++set) {
    SCOPED_TRACE(set);
    Set(set);
    P(w)->shared.hitCount = 0;
    stubAnswers_["ChargeFx_IsFull"] = 1;
    calls_.clear();
    hits_.clear();
    const int ice = Active(iceType_);
    EXPECT_EQ(Wrench_Hit(w, victim_, &point), 2);
    const Ints flames = set == 1 ? Ints{240} : set == 5 ? Ints{248} : set == 13 ? Ints{257} : Ints{};
    EXPECT_EQ(Args("MobyFlame_StartPreset"), flames);
    EXPECT_EQ(Count("MobyPoison_Start"), set == 13 ? 1 : 0);
    EXPECT_EQ(Active(iceType_) - ice, set == 6 ? 1 : 0);
    if (set == 5) {
      // The charged strike: entry 246 on the victim, the blast of 247 within 2, effect 13, sound 4.
      ASSERT_GE(hits_.size(), 2u);
      EXPECT_EQ(hits_[1].victim, victim_);
      EXPECT_EQ(hits_[1].kind, 2);
      EXPECT_FLOAT_EQ(hits_[1].amount, 100.0f);
      EXPECT_EQ(HitsOn(nearby_), 1);
      EXPECT_EQ(HitsOn(farOff_), 0);
      EXPECT_EQ(Count("ChargeFx_Reset"), 1);
      EXPECT_EQ(Args("FX_SpawnEffect"), Ints{13});
      EXPECT_EQ(Args("sound"), Ints{4});
    } else {
      EXPECT_EQ(HitsOn(nearby_), 0);
      EXPECT_EQ(Count("ChargeFx_Reset"), 0);
    }
    if (set == 13) {
      EXPECT_FLOAT_EQ(hits_[0].amount, 0.0f);
      EXPECT_EQ(calls_.back().name, "MobyPoison_Start");
      EXPECT_EQ(calls_.back().a, 258);
      EXPECT_EQ(calls_.back().b, 180);
    }
    if (set == 6) {
      EXPECT_EQ(hits_.back().kind, 6);  // frozen
    }
  }
  // Without a full charge set 5 adds nothing; an answer of 0 lights nothing.
  Set(5);
  stubAnswers_["ChargeFx_IsFull"] = 0;
  P(w)->shared.hitCount = 0;
  calls_.clear();
  hits_.clear();
  Wrench_Hit(w, nearby_, &point);
  EXPECT_EQ(hits_.size(), 1u);
  Set(1);
  answers_.push_back(0);
  calls_.clear();
  Wrench_Hit(w, nearby_, &point);
  EXPECT_EQ(Count("MobyFlame_StartPreset"), 0);
}

// The slam of every set, without and with the crate-crusher: what a frame of hero state 19 makes.
TEST_F(WrenchArmorTest, SlamBySet) {
  Moby* w = Ready();
  struct Case {
    int32_t set;
    Ints effects;
    Ints sounds;
    int puffs, shards, crystals;
    MobyType** spawned;  // the type of the one moby it spawns, or null
  } const cases[] = {
      {0, {15}, {}, 0, 0, 0, nullptr},
      {1, {7}, {3}, 0, 0, 0, nullptr},
      {2, {28}, {WRENCH_ARMOR_SOUND}, 10, 0, 0, nullptr},
      {3, {}, {WRENCH_ARMOR_SOUND + 1}, 0, 8, 0, nullptr},
      {4, {}, {}, 0, 0, 0, &waveType_},
      {5, {15}, {}, 0, 0, 0, nullptr},
      {6, {15}, {}, 0, 0, 0, nullptr},
      {7, {15}, {}, 0, 0, 0, nullptr},
      {8, {15}, {}, 0, 0, 0, nullptr},
      {9, {}, {}, 0, 0, 1, nullptr},
      {10, {}, {WRENCH_ARMOR_SOUND}, 10, 0, 0, &bubbleType_},
      {11, {31}, {}, 0, 0, 0, &beaconType_},
      {12, {}, {WRENCH_ARMOR_SOUND + 1}, 0, 0, 0, &iceType_},
      {13, {15}, {}, 0, 0, 0, nullptr},
  };
  HeroAt(19, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Set(c.set);
    Wrench_SlamDone = 0;
    const int before = c.spawned ? Active(*c.spawned) : 0;
    calls_.clear();
    PostPose(w);
    EXPECT_EQ(Wrench_SlamDone, 1);
    EXPECT_EQ(Args("FX_SpawnEffect"), c.effects);
    EXPECT_EQ(SlamSounds(), c.sounds);
    EXPECT_EQ(Count("HeroGroundFx_Puff"), c.puffs);
    EXPECT_EQ(Count("CrystalGroundShard_Spawn"), c.shards);
    EXPECT_EQ(Count("GravityCrystal_Spawn"), c.crystals);
    EXPECT_EQ(Count("WrenchGroundFx_Spawn"), c.set == 2 || c.set == 10 ? 1 : 0);
    EXPECT_EQ(Count("CAM_ShakeFromPoint"), 0);
    if (c.spawned) {
      EXPECT_EQ(Active(*c.spawned) - before, *c.spawned == iceType_ ? 8 : 1);
    }
    // Done: a later frame of the same slam makes nothing.
    calls_.clear();
    PostPose(w);
    EXPECT_EQ(Count("FX_SpawnEffect") + Count("HeroGroundFx_Puff") + Count("CrystalGroundShard_Spawn") +
                  Count("GravityCrystal_Spawn") + Count("WrenchGroundFx_Spawn"),
              0);
    EXPECT_TRUE(SlamSounds().empty());
  }
  EXPECT_EQ(static_cast<ElectroshockWavePrivate*>(FirstActive(waveType_)->privateData)->kind, 0);
  // With the crate-crusher the plain slam is effect 16 and shared sound 1, after the shake and the
  // slam sound, once.
  OwnCrusher();
  Set(0);
  Wrench_SlamDone = 0;
  P(w)->slamStarted = 0;
  calls_.clear();
  PostPose(w);
  PostPose(w);
  EXPECT_EQ(Count("CAM_ShakeFromPoint"), 1);
  EXPECT_EQ(Args("sound"), (Ints{WRENCH_SLAM_SOUND, 1}));
  EXPECT_EQ(Args("FX_SpawnEffect"), Ints{16});
}

// Set 12 makes no crystals while one stands and leaves the slam to be tried again; sets 2 and 10
// over ground that is not accepted make nothing and are not retried.
TEST_F(WrenchArmorTest, IceSlamWaitsForTheCrystalsOthersAreNotRetried) {
  Moby* w = Ready();
  HeroAt(19, 0.0f);
  Set(12);
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.m[12] = -8.0f;
  Moby* standing = MobyIce_SpawnCrystal(&hero(), &m, nullptr, 0.5f);
  ASSERT_NE(standing, nullptr);
  PostPose(w);
  EXPECT_EQ(Wrench_SlamDone, 0);
  EXPECT_EQ(Active(iceType_), 1);
  MOBY_DestroyMoby(standing, 1);
  Step(1);
  PostPose(w);
  EXPECT_EQ(Wrench_SlamDone, 1);
  EXPECT_EQ(Active(iceType_), 8);
}

TEST_F(WrenchArmorTest, GroundSlamOverAnEnemyMakesNothingAndIsNotRetried) {
  wrenchType_ = nullptr;
  Moby* enemy = AddTarget({0, 0.0f, 2.2f}, 1, weaponrig::Shape::Box);
  Moby* w = Ready();
  (void)enemy;
  HeroAt(19, 0.0f);
  for (int32_t set : {2, 10}) {
    Set(set);
    Wrench_SlamDone = 0;
    calls_.clear();
    PostPose(w);
    EXPECT_EQ(Wrench_SlamDone, 1);
    EXPECT_EQ(Count("HeroGroundFx_Puff"), 0) << set;
    EXPECT_EQ(Active(bubbleType_), 0);
  }
}

// The crate-crusher's push wave: 8 frames, radius 2.125 up to 10 round the wrench, amount 0 to
// every moby of kinds 4 and 5 it touches, on each frame it touches it.
TEST_F(WrenchArmorTest, PushWaveGrowsOverEightFrames) {
  wrenchType_ = nullptr;
  Moby* crate = AddTarget({0, 0.5f, -5.0f}, 4);
  Moby* enemy = AddTarget({0, 0.5f, -3.0f}, 1);
  Moby* w = Ready();
  OwnCrusher();
  HeroAt(19, 0.0f);
  Set(0);
  PostPose(w);
  EXPECT_EQ(P(w)->pushFrames, 7);
  HeroAt(0, 0.0f);
  for (int i = 0; i < 10; ++i) PostPose(w);
  EXPECT_EQ(P(w)->pushFrames, 0);
  // Radii 2.125, 3.25, 4.375, 5.5 ... 10 reach the crate's sphere (0.5 at 5) from the fourth on.
  EXPECT_EQ(HitsOn(crate), 5);
  EXPECT_EQ(HitsOn(enemy), 0);
  for (const weaponrig::Hit& h : hits_) {
    EXPECT_EQ(h.kind, 0);
    EXPECT_EQ(h.grade, 2);
    EXPECT_FLOAT_EQ(h.amount, 0.0f);
  }
}

// Set 1's slam strikes what stands at the slam point with entry 241, but never the hero.
TEST_F(WrenchArmorTest, FlameSlamStrikesAtTheSlamPoint) {
  wrenchType_ = nullptr;
  Moby* enemy = AddTarget({0, 0.5f, 2.6f}, 1);
  Moby* w = Ready();
  HeroAt(19, 0.0f);
  Set(1);
  PostPose(w);
  ASSERT_EQ(HitsOn(enemy), 1);
  EXPECT_EQ(hits_[0].kind, 0);
  EXPECT_EQ(hits_[0].grade, 2);
  EXPECT_FLOAT_EQ(hits_[0].amount, 8.0f);
  EXPECT_EQ(HitsOn(hero().heroMoby), 0);
}

// Sets 1 and 13 spark only out of free control or while the wrench flies; the loop sound plays
// all the same.
TEST_F(WrenchArmorTest, FlameSparksOutOfFreeControlOrInFlight) {
  Moby* w = Ready();
  Set(1);
  HeroAt(0, 0.0f);
  hero().firstPerson.viewMode = 2;  // free control in the first-person view
  PostPose(w);
  EXPECT_EQ(Count("FX_SpawnParticle"), 0);
  EXPECT_EQ(Args("sound"), Ints{WRENCH_FLAME_LOOP});
  w->unk46 = WRENCH_FLYING;
  calls_.clear();
  PostPose(w);
  EXPECT_GE(Count("FX_SpawnParticle"), 2);
  w->unk46 = WRENCH_IDLE;
  hero().firstPerson.viewMode = 0;
  calls_.clear();
  PostPose(w);
  EXPECT_GE(Count("FX_SpawnParticle"), 2);
}

}  // namespace
