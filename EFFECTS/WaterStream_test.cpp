// test-labels: weaponfx faults
#include "EFFECTS/WaterStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/transient.h"
#include "ENGINE/sort.h"
#include "MOBYS/Splash/Splash.h"
#include "MOBYS/weapon_test_rig.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/error.h"

namespace {

struct Report {
  int severity;
  std::string text;
};
std::vector<Report>& Reports() {
  static std::vector<Report> r;
  return r;
}
int Sink(int severity, const char* text) {
  Reports().push_back({severity, text});
  return 1;
}

// A stand-in Splash type that never lands: the stream only spawns, starts and reads the state byte
// of its splashes.
const MobyClass kSplashClass = {.name = "Splash",
                                .init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); },
                                .destroy = [](Moby*) {},
                                .update = [](Moby*, float) {}};

class WaterStreamTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    std::srand(3);
    Reports().clear();
    oldSink_ = ERR_SetReportSink(Sink);
    stream_ = WaterStream{};
  }
  void TearDown() override {
    ERR_SetReportSink(oldSink_);
    PAR_Shutdown();
    Rig::TearDown();
  }
  // The level with `splashes` Splash instances (none: no Splash type), particle memory and the
  // stream's Init.
  void Ready(uint32_t splashes = 8) {
    if (splashes) splashType_ = AddWeaponType(kSplashClass, splashes, 0);
    splashCount_ = splashes;
    starts_ = 0;
    Build();
    fxtest::AllocateParticles();
    SORT_BeginFrame();
    WaterStream_Init(&stream_);
  }
  void Fire(const VEC3& nozzle, const VEC3& direction, uint32_t frames = 1, uint8_t firing = 1) {
    for (uint32_t i = 0; i < frames; ++i) {
      // A start writes the splash's inner radius over the mark.
      for (uint32_t k = 0; k < splashCount_; ++k) Pvars(k)->startRadius = -1.0f;
      WATERSTREAM_Update(&stream_, &nozzle, &direction, firing);
      for (uint32_t k = 0; k < splashCount_; ++k) starts_ += Pvars(k)->startRadius != -1.0f;
    }
  }
  SplashPvars* Pvars(uint32_t k) { return static_cast<SplashPvars*>(splashType_->instances[k].pvars); }
  int Starts() const { return starts_; }
  static int Particles() {
    return int(fxtest::Live<uint8_t>(FX_DrawParticles).size() + fxtest::Live<uint8_t>(FX_DrawGlowParticles).size() +
               fxtest::Live<uint8_t>(FX_DrawFlatParticles).size());
  }
  static int SplashQuads() { return int(fxtest::Live<FxSplashQuad>(FX_DrawSplashQuads).size()); }
  WaterStream stream_;
  MobyType* splashType_ = nullptr;
  uint32_t splashCount_ = 0;
  int starts_ = 0;  // splashes started
  ErrReportSink oldSink_ = nullptr;
  // Open air: up and forward, far from the floor and the wall.
  const VEC3 air_{5.0f, 10.0f, 0.0f}, up_{0.0f, 0.3f, 0.2f};
};

TEST_F(WaterStreamTest, NodesFillTheRingFromSlotZeroAndTheThirteenthReusesTheOldest) {
  Ready();
  Fire(air_, up_);
  EXPECT_EQ(stream_.count, 1);
  EXPECT_EQ(stream_.newest, 0) << "the newest index starts at 11";
  Fire(air_, up_, 11);
  EXPECT_EQ(stream_.count, 12);
  EXPECT_EQ(stream_.newest, 11);
  EXPECT_EQ(stream_.oldest, 0);
  Fire(air_, up_);
  EXPECT_EQ(stream_.count, 12);
  EXPECT_EQ(stream_.newest, 0) << "the oldest slot";
  EXPECT_EQ(stream_.oldest, 1);
  EXPECT_FALSE(stream_.hit);
}

TEST_F(WaterStreamTest, TheUScrollWrapsOnlyAbove2048) {
  Ready();
  struct Case {
    uint16_t before, after;
  };
  for (const Case c : {Case{2040, 12}, Case{2028, 2048}, Case{0, 20}}) {
    Fire(air_, up_);
    stream_.uScroll = c.before;
    Fire(air_, up_);
    EXPECT_EQ(stream_.uScroll, c.after) << c.before;
  }
}

TEST_F(WaterStreamTest, AHitOnTheNozzleSegmentCutsTheStreamToOneNodeThere) {
  Ready();
  Fire(air_, up_, 5);
  ASSERT_EQ(stream_.count, 5);
  // The newest node past the wall at z = 40, the nozzle before it; the nozzle segment is tested.
  stream_.nozzle = VEC3{0.0f, 5.0f, 39.5f};
  WaterStreamNode& newest = stream_.nodes[stream_.newest];
  newest.position = VEC3{0.0f, 5.0f, 40.5f};
  newest.velocity = VEC3{};
  stream_.probeStep = 0;
  stream_.hit = 0;
  WATERSTREAM_Simulate(&stream_);
  EXPECT_TRUE(stream_.hit);
  EXPECT_EQ(stream_.count, 1);
  EXPECT_EQ(stream_.oldest, stream_.newest);
  VEC3 at{};
  ASSERT_EQ(WATERSTREAM_GetSplashPoint(&stream_, &at), 1);
  EXPECT_NEAR(at.z, 40.0f, 1e-4f);
  EXPECT_NEAR(at.y, 5.0f, 1e-4f);
  // Without a hit the answer is no and the point untouched.
  stream_.hit = 0;
  VEC3 untouched{7, 7, 7};
  EXPECT_EQ(WATERSTREAM_GetSplashPoint(&stream_, &untouched), 0);
  EXPECT_EQ(untouched.x, 7.0f);
}

// Water fired at the floor hits on every update; a splash starts on the first hitting update and
// then on every third, splash quads come with each of them, and once all 8 are busy only quads.
TEST_F(WaterStreamTest, SplashesStartEveryThirdHittingUpdateAndQuadsAloneOnceAllAreBusy) {
  Ready();
  const VEC3 nozzle{5.0f, 0.5f, 5.0f}, down{0.0f, -3.0f, 0.3f};  // clear of the hero
  std::vector<int> starts, quadFrames;
  int hitting = 0;
  for (int f = 0; f < 40; ++f) {
    const int before = Starts(), quads = SplashQuads();
    Fire(nozzle, down);
    if (!stream_.hit) continue;
    if (Starts() > before) starts.push_back(hitting);
    if (SplashQuads() > quads) quadFrames.push_back(hitting);
    ++hitting;
  }
  ASSERT_GE(hitting, 28);
  EXPECT_EQ(starts, (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21})) << "8 splashes, then all busy";
  EXPECT_EQ(stream_.splashesInUse, 8);
  ASSERT_GE(quadFrames.size(), 10u);
  for (size_t i = 0; i < quadFrames.size(); ++i) EXPECT_EQ(quadFrames[i], int(3 * i)) << i;
  // A splash that lands (idle) is free again and the next start takes it.
  stream_.splashes[2]->state = 1;
  const int before = Starts();
  for (int f = 0; f < 10 && Starts() == before; ++f) Fire(nozzle, down);
  EXPECT_EQ(Starts(), before + 1);
}

TEST_F(WaterStreamTest, SprayIsTwoPerNodePlusTwoAFrameAndNoneForOneNode) {
  Ready();
  Fire(air_, up_);
  EXPECT_EQ(Particles(), 0) << "one node";
  for (int n = 2; n <= 4; ++n) {
    const int before = Particles();
    Fire(air_, up_);
    ASSERT_EQ(stream_.count, n);
    EXPECT_EQ(Particles() - before, 2 * n + 2) << n;
  }
}

TEST_F(WaterStreamTest, OneNodeIsDrawnWhileFiringAndResetAfterRelease) {
  Ready();
  Fire(air_, up_);
  ASSERT_EQ(stream_.count, 1);
  auto* entry = WATERSTREAM_BuildMesh(&stream_);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(SORT_QueuedCount(), 1u);
  Fire(air_, up_, 1, 0);
  EXPECT_EQ(stream_.count, 0) << "released with one node: reset";
  EXPECT_EQ(WATERSTREAM_BuildMesh(&stream_), nullptr);
}

TEST_F(WaterStreamTest, TheTubeJoinsFiveSidesWithTheTextureWrappingOnce) {
  WaterStreamRing a, b;
  const VEC3 ca{0, 0, 0}, cb{0, 0, -1}, dir{0, 0, 1};
  WATERSTREAM_BuildRing(&a, &ca, &dir, 100, 0.5f, 1.0f);
  WATERSTREAM_BuildRing(&b, &cb, &dir, 200, 1.0f, 0.5f);
  EXPECT_EQ(a.colour, 0xFFFFu);
  EXPECT_EQ(b.colour, 0x7FFFu);
  WaterStreamVertex t[30];
  EXPECT_EQ(WATERSTREAM_JoinRings(t, &a, &b, 10), t + 30);
  // Triangle 0 = (A0, B0, A1); the last pair closes on side 0 at u + 2048.
  EXPECT_EQ(t[0].u, 10u);
  EXPECT_EQ(t[0].v, 100u);
  EXPECT_EQ(t[1].v, 200u);
  EXPECT_EQ(t[2].u, 10u + 409u);
  EXPECT_EQ(t[26].u, 10u + 2048u);
  EXPECT_NEAR(t[26].x, t[0].x, 1e-6f);
  EXPECT_NEAR(t[1].x * t[1].x + t[1].y * t[1].y, 1.0f, 1e-5f) << "B's width";
}

TEST_F(WaterStreamTest, MissingSplashesAreReportedOnceAndTheStreamWorksOnWithQuads) {
  struct Case {
    uint32_t splashes;
    int filled;
  };
  for (const Case c : {Case{0, 0}, Case{3, 3}}) {
    SCOPED_TRACE(c.splashes);
    TearDown();
    SetUp();
    Ready(c.splashes);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].severity, ERR_FATAL);
    EXPECT_NE(Reports()[0].text.find("Each simultaneous WaterStream requires 8 splashes"), std::string::npos);
    EXPECT_NE(Reports()[0].text.find("WaterStream_Init - EFFECTS/WaterStream:227"), std::string::npos)
        << Reports()[0].text;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(stream_.splashes[i] != nullptr, i < c.filled) << i;
    // Every hit throws quads; splashes only from the filled slots.
    const VEC3 nozzle{5.0f, 0.5f, 5.0f}, down{0.0f, -3.0f, 0.3f};  // clear of the hero
    Fire(nozzle, down, 30);
    EXPECT_EQ(Starts(), c.filled);
    EXPECT_GT(SplashQuads(), 0);
  }
}

// A record that held busy splashes before: a fresh Init starts from none in use, so the first hit
// starts a splash.
TEST_F(WaterStreamTest, InitForgetsTheSplashesInUseOfBefore) {
  stream_.splashesInUse = 8;
  Ready();
  EXPECT_EQ(stream_.splashesInUse, 0);
  for (Moby* s : stream_.splashes) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(s->pvars)[26], 1) << "owned";
  }
  const VEC3 nozzle{5.0f, 0.5f, 5.0f}, down{0.0f, -3.0f, 0.3f};  // clear of the hero
  for (int f = 0; f < 5 && !stream_.hit; ++f) Fire(nozzle, down);
  ASSERT_TRUE(stream_.hit);
  EXPECT_EQ(Starts(), 1);
  // Shutdown gives the idle splashes back and keeps the running one until it lands.
  stream_.splashes[1]->state = 1;
  Moby* running = stream_.splashes[0];
  Moby* idle = stream_.splashes[1];
  WATERSTREAM_Shutdown(&stream_);
  EXPECT_EQ(stream_.splashesInUse, 0);
  EXPECT_TRUE(running->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(static_cast<uint8_t*>(running->pvars)[26], 0) << "no longer owned";
  EXPECT_TRUE(idle->flags & MOBY_FLAG_DYING) << "destroyed";
  for (Moby* s : stream_.splashes) EXPECT_EQ(s, nullptr);
}

}  // namespace
