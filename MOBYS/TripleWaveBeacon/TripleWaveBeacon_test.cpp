// test-labels: weapons electric faults
#include "MOBYS/TripleWaveBeacon/TripleWaveBeacon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "MOBYS/ElectroshockWave/ElectroshockWave.h"
#include "MOBYS/electric_test_rig.h"
#include "MOBYS/weapon_common.h"

namespace {

// A rig with beacons, waves and a do-nothing platform class. A test adds its types first, then
// calls Build, then plants and steps.
class Beacon : public electricrig::Rig {
 protected:
  void SetUp() override {
    electricrig::Rig::SetUp();
    platformClass_ = MobyClass{};
    platformClass_.name = "RigPlatform";
    platformClass_.init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); };
    platformClass_.destroy = [](Moby*) {};
    platformClass_.update = [](Moby*, float) {};
    // This is the class flag a platform needs for a beacon to ride it.
    platformClass_.flags = 0x8;
  }
  void Add(bool bounds = true) {
    beaconType_ = AddWeaponType(TripleWaveBeacon_Class, 2, TRIPLE_WAVE_BEACON_SIG);
    waveType_ = AddWeaponType(ElectroshockWave_Class, 4, 0);
    // The sphere gives the beacon bounds. Without them Init leaves the grid entry unlinked, which
    // the last test relies on.
    if (bounds) beaconType_->forms[0].prims[0] = &sphereSet_;
  }
  Moby* Platform(VEC3 at) {
    // Each call adds a type of its own with a single instance, so two platforms can stand side by
    // side.
    MobyType* t = AddWeaponType(platformClass_, 1, 0x9A7F0000u);
    MobyTestWorld::Place(&t->instances[0], 0x9A7F0001u, at.x, at.y, at.z);
    return &t->instances[0];
  }
  Moby* Plant(VEC3 at, Moby* platform = nullptr) {
    Moby* b = TripleWaveBeacon_Spawn(&hero(), &at, platform);
    EXPECT_NE(b, nullptr);
    return b;
  }
  static TripleWaveBeaconPrivate* P(Moby* m) { return static_cast<TripleWaveBeaconPrivate*>(m->privateData); }
  static ElectroshockWavePrivate* W(Moby* m) { return static_cast<ElectroshockWavePrivate*>(m->privateData); }
  // The waves started in each of n frames: (frame, kind).
  std::vector<std::pair<uint32_t, int32_t>> Waves(uint32_t n) {
    std::vector<std::pair<uint32_t, int32_t>> out;
    // Remembers which instances were active one frame ago; a wave is recorded only in the frame
    // where its instance turns active.
    std::vector<bool> was(waveType_->instanceCount, false);
    for (uint32_t f = 1; f <= n; ++f) {
      Step(1);
      for (uint32_t i = 0; i < waveType_->instanceCount; ++i) {
        Moby* w = &waveType_->instances[i];
        const bool active = (w->flags & MOBY_FLAG_ACTIVE) != 0;
        if (active && !was[i]) out.push_back({frame_, W(w)->kind});
        was[i] = active;
      }
    }
    return out;
  }
  MobyClass platformClass_{};
  // The set points at this sphere and the beacon's form points at the set, so both are members and
  // last as long as the test.
  MobyCollPrim sphere_{MOBY_PRIM_SPHERE, {0, 0, 0}, 0, {0.3f, 0, 0}, {}};
  MobyPrimSet sphereSet_{1, {}, &sphere_};
  MobyType* beaconType_ = nullptr;
  MobyType* waveType_ = nullptr;
};

TEST_F(Beacon, SixWavesOfKindsOneTwoThreeThenAFifteenFrameFade) {
  Add();
  Build();
  Moby* b = Plant({3.0f, 0.0f, 3.0f});
  EXPECT_EQ(P(b)->owner, &hero());
  EXPECT_EQ(b->unk70, 270.0f);
  EXPECT_NEAR(V3LenSq(WEAPON_Row(b->matrix, 0)), 1.0f, 1e-5f);
  EXPECT_EQ(b->matrix.m[13], 0.0f);
  // The life of 270 runs out in the last of these steps, so the beacon is already fading
  // afterwards but has not lost any alpha.
  const auto waves = Waves(270);
  const std::vector<std::pair<uint32_t, int32_t>> want = {{23, 1}, {68, 2}, {113, 3}, {158, 1}, {203, 2}, {248, 3}};
  EXPECT_EQ(waves, want);
  // The wave starts 0.2 above the beacon.
  EXPECT_EQ(b->state, BEACON_FADING);
  EXPECT_TRUE(b->flags & MOBY_FLAG_FADE);
  std::vector<uint32_t> alphas;
  for (int f = 0; f < 15; ++f) {
    Step(1);
    alphas.push_back(b->colour >> 24);
  }
  // The first fade step gives 255 - 17 = 238 and the fifteenth gives 0. The beacon is still active
  // then, because the zero is only noticed one update later.
  EXPECT_EQ(alphas.front(), 238u);
  EXPECT_EQ(alphas.back(), 0u);
  EXPECT_TRUE(b->flags & MOBY_FLAG_ACTIVE);
  Step(1);
  EXPECT_FALSE(b->flags & MOBY_FLAG_ACTIVE) << "destroyed in the frame that finds the alpha at 0";
}

TEST_F(Beacon, TheWaveRisesFromPointTwoAboveIt) {
  Add();
  Build();
  Plant({3.0f, 1.0f, -2.0f});
  // The first wave starts in frame 23, so it is seen in its starting place: y is 1.0 + 0.2 = 1.2.
  Waves(23);
  Moby* w = FirstActive(waveType_);
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->matrix.m[12], 3.0f, 1e-6f);
  EXPECT_NEAR(w->matrix.m[13], 1.2f, 1e-6f);
  EXPECT_NEAR(w->matrix.m[14], -2.0f, 1e-6f);
}

TEST_F(Beacon, RidesAUnitPlatformAndFadesAtOnceWhenItGoes) {
  Add();
  Moby* platform = Platform({10.0f, 2.0f, 0.0f});
  Moby* scaled = Platform({-10.0f, 2.0f, 0.0f});
  // Doubling one element breaks the unit length of row 0, which is enough to keep a beacon from
  // riding this platform.
  scaled->matrix.m[0] = 2.0f;
  Build();
  Moby* b = Plant({11.0f, 2.0f, 1.0f}, platform);
  Moby* still = Plant({-9.0f, 2.0f, 1.0f}, scaled);
  EXPECT_EQ(P(b)->floor, platform);
  EXPECT_EQ(P(still)->floor, nullptr) << "scaled rows are not followed";
  // A quarter turn about y and a move: the beacon keeps its place on the platform.
  MATRIX4& m = platform->matrix;
  // Row 0 becomes (0, 0, -1) and row 2 becomes (1, 0, 0). The beacon's offset (1, 0, 1) turns into
  // (1, 0, -1), and with the platform at (20, 2, 0) it lands on (21, 2, -1).
  m.m[0] = 0, m.m[2] = -1, m.m[8] = 1, m.m[10] = 0;
  m.m[12] = 20.0f;
  scaled->matrix.m[12] = -30.0f;
  Step(1);
  EXPECT_NEAR(b->matrix.m[12], 20.0f + 1.0f, 1e-5f);
  EXPECT_NEAR(b->matrix.m[14], -1.0f, 1e-5f);
  EXPECT_NEAR(b->matrix.m[13], 2.0f, 1e-5f);
  // The scaled platform moved to x = -30, yet its beacon stayed where it was planted.
  EXPECT_EQ(still->matrix.m[12], -9.0f);
  MOBY_DestroyMoby(platform, 0);
  // 40 frames outlast the whole fade of the first beacon, which ends without sending a wave, while
  // the other one lives on.
  const auto waves = Waves(40);
  EXPECT_TRUE(waves.size() == 0 || waves.size() == 1u) << "only the unscaled one's";
  EXPECT_EQ(b->state, BEACON_FADING);
  EXPECT_EQ(b->colour, 0xFFFFFFFFu) << "opaque while its platform is gone";
  EXPECT_FALSE(b->flags & MOBY_FLAG_ACTIVE) << "faded and gone 16 frames after";
  EXPECT_TRUE(still->flags & MOBY_FLAG_ACTIVE);
}

TEST_F(Beacon, ItsGridEntryIsLinkedAndTakenOutByItsDestroy) {
  Add();
  Build();
  Moby* a = Plant({3.0f, 0.0f, 3.0f});
  // Planted 0.2 away so that both entries share a cell, which lets the test watch the list being
  // repaired when the first one leaves.
  Moby* b = Plant({3.2f, 0.0f, 3.0f});
  GridNode& na = P(a)->gridEntry;
  GridNode& nb = P(b)->gridEntry;
  ASSERT_NE(na.prev, nullptr) << "linked";
  ASSERT_NE(nb.prev, nullptr);
  EXPECT_EQ(na.handle.owner, a);
  EXPECT_EQ(na.handle.index & 0x11, 0x11) << "flags 1 and 0x10";
  EXPECT_TRUE(a->flags & 0x1000);
  EXPECT_EQ(nb.next, &na) << "the newer entry first in the cell";
  MOBY_DestroyMoby(a, 0);
  EXPECT_EQ(na.prev, nullptr);
  EXPECT_EQ(nb.next, nullptr) << "its neighbour lost the link to it";
  MOBY_DestroyMoby(b, 0);
  EXPECT_EQ(nb.prev, nullptr);
}

// A beacon without bounds was never linked into the grid: its Destroy must leave the grid alone
// instead of writing through the link of an entry that points nowhere.
TEST_F(Beacon, ABeaconWithoutBoundsIsDestroyedWithoutTouchingTheGrid) {
  Add(false);
  Build();
  // No primitive set means no bounds, so the entry's links stay null from Init to Destroy.
  Moby* b = Plant({3.0f, 0.0f, 3.0f});
  EXPECT_EQ(P(b)->gridEntry.prev, nullptr) << "never linked";
  MOBY_DestroyMoby(b, 0);
  EXPECT_FALSE(b->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(P(b)->gridEntry.prev, nullptr);
}

}  // namespace
