// test-labels: ge render
// Recordings of the engine's work: a replay draws what the recorded frames drew, and the demo's
// recorded frames (the ge_demo fixture's, which ge_bench replays) come out the same on the fast
// path, with one worker and with many, as on the reference path.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ge/ge.h"
#include "platform/ge/ge_record.h"
#include "platform/ge/ge_test_scene.h"

namespace {

struct TV {  // through-mode vertex: texture coordinates, colour, position
  uint16_t u, v;
  uint32_t color;
  int16_t x, y, z;
};

std::string TempPath(const char* name) { return ::testing::TempDir() + "/ge_replay_" + name; }

// The list's callbacks (sceGuInit sets them up once, before anything is recorded).
void SetUpCallbacks() {
  static const bool done = [] {
    sceGuInit();
    sceGuSetCallback(GU_CALLBACK_SIGNAL, [](int) { sceGeContinue(); });
    return true;
  }();
  (void)done;
}

// One frame that draws into a texture in video memory, then samples it and a texture of user
// memory onto the screen, in a list of user memory: the recording must carry the list, the
// vertices, the user-memory texture and the video memory the frame found.
void DrawFrame(getest::Scene& s) {
  SetUpCallbacks();
  // As Scene::Begin, without the list sceGuInit sends from this program's own memory (a replay in
  // this program could not put back its page).
  ge::Reset();
  s.dataCursor = getest::kDataAddr;
  std::memset(plat::Ptr(plat::kVramBase), 0, plat::kVramSize);
  s.Start();
  getest::Scene::Screen(GU_PSM_8888);
  sceGuClearColor(0xFF102030);
  sceGuClear(GU_COLOR_BUFFER_BIT);
  auto* tex = s.Alloc<uint32_t>(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) tex[i] = 0xFF000000u | uint32_t(i * 2654435761u);
  auto* v = s.Alloc<TV>(6);
  v[0] = TV{0, 0, 0xFFFFFFFF, 0, 0, 0};
  v[1] = TV{64, 64, 0xFFFFFFFF, 64, 64, 0};
  v[2] = TV{0, 0, 0xFFFFFFFF, 100, 50, 0};
  v[3] = TV{64, 64, 0xFFFFFFFF, 300, 250, 0};
  v[4] = TV{0, 0, 0x80FFFFFF, 200, 20, 0};
  v[5] = TV{64, 64, 0x80FFFFFF, 460, 200, 0};
  // The pass into video memory at 0x150000 (64 wide).
  sceGuDrawBufferList(GU_PSM_8888, 0x150000, 64);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuTexMode(GU_PSM_8888, 0, 0, 0);
  sceGuTexImage(0, 64, 64, 64, tex);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuDrawArray(GU_SPRITES, GU_TEXTURE_16BIT | GU_COLOR_8888 | GU_VERTEX_16BIT | GU_THROUGH, 2, nullptr, v);
  sceGuDrawBufferList(GU_PSM_8888, 0, 512);
  sceGuDrawArray(GU_SPRITES, GU_TEXTURE_16BIT | GU_COLOR_8888 | GU_VERTEX_16BIT | GU_THROUGH, 2, nullptr, v + 2);
  // A pause whose signal callback lets the list go on at once, as the game's frame signal does.
  sceGuSignal(GU_BEHAVIOR_SUSPEND, 1);
  sceGuTexImage(0, 64, 64, 64, plat::Ptr(plat::kVramBase + 0x150000));
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuDrawArray(GU_SPRITES, GU_TEXTURE_16BIT | GU_COLOR_8888 | GU_VERTEX_16BIT | GU_THROUGH, 2, nullptr, v + 4);
  s.Run();
}

TEST(GeRecording, ReplayDrawsTheRecordedFrameWithoutItsMemory) {
  const std::string path = TempPath("frame.rec");
  getest::Scene s;
  std::string error;
  ASSERT_TRUE(ge::StartRecording(path, {{1, 1}}, &error)) << error;
  DrawFrame(s);  // frame 0 is not recorded
  ge::EndFrame();
  DrawFrame(s);
  const uint64_t live = ge::VramHash();
  ge::EndFrame();
  ge::StopRecording();
  // Nothing of the frame's memory is left for the replay but what the recording holds.
  std::memset(plat::Ptr(getest::kListAddr), 0, 0x200000);
  std::memset(plat::Ptr(plat::kVramBase), 0, plat::kVramSize);
  ge::Recording rec;
  ASSERT_TRUE(ge::LoadRecording(path, rec, &error)) << error;
  EXPECT_EQ(rec.frames, 1u);
  EXPECT_EQ(rec.stretches, 1u);
  std::vector<uint64_t> hashes;
  ASSERT_TRUE(ge::ReplayRecording(rec, [](uint32_t, void* h) { static_cast<std::vector<uint64_t>*>(h)->push_back(ge::VramHash()); },
                                  &hashes, &error))
      << error;
  EXPECT_EQ(hashes, std::vector<uint64_t>{live});
  std::remove(path.c_str());
}

TEST(GeRecording, BadFilesAreRefusedNamingTheFile) {
  // A recording to damage: one frame.
  const std::string good = TempPath("good.rec");
  getest::Scene s;
  std::string error;
  ASSERT_TRUE(ge::StartRecording(good, {{0, 0}}, &error)) << error;
  DrawFrame(s);
  ge::EndFrame();
  ge::StopRecording();
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 100u);
  std::string unknown = bytes;
  unknown[16] = 99;  // the first record's kind
  std::string badPage = bytes;
  // The first page record after the stretch record (kind 1, size of the registers).
  uint32_t regsSize;
  std::memcpy(&regsSize, bytes.data() + 20, 4);
  const size_t page = 16 + 8 + regsSize;
  const uint32_t odd = 0x08800010u;
  std::memcpy(badPage.data() + page + 8, &odd, 4);
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "not a recording of the graphics engine"},
      {"text", "DPXGEREX and more", "not a recording of the graphics engine"},
      {"cut", bytes.substr(0, bytes.size() - 100), "cut short"},
      {"unknown", unknown, "record of unknown kind 99"},
      {"badpage", badPage, "page at a bad address"},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath(c.name);
    std::ofstream(path, std::ios::binary) << c.content;
    ge::Recording rec;
    EXPECT_FALSE(ge::LoadRecording(path, rec, &error)) << c.name;
    EXPECT_EQ(error, "recording " + path + ": " + c.message) << c.name;
    std::remove(path.c_str());
  }
  ge::Recording rec;
  EXPECT_FALSE(ge::LoadRecording(TempPath("none"), rec, &error));
  EXPECT_EQ(error.rfind("recording " + TempPath("none") + ": cannot be read", 0), 0u) << error;
  std::remove(good.c_str());
}

// The first frames of each stretch: the reference path takes a good part of a second a frame (many
// times that under the sanitizers).
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kFramesPerStretch = 4;
#else
constexpr uint32_t kFramesPerStretch = 12;
#endif

std::vector<uint64_t> ReplayHashes(const std::vector<ge::Recording>& recs, ge::RasterPath path, int workers) {
  ge::SetRasterPath(path);
  ge::SetWorkers(workers);
  std::vector<uint64_t> hashes;
  std::string error;
  for (const ge::Recording& r : recs) {
    EXPECT_TRUE(ge::ReplayRecording(
        r, [](uint32_t, void* h) { static_cast<std::vector<uint64_t>*>(h)->push_back(ge::VramHash()); }, &hashes, &error, kFramesPerStretch))
        << error;
  }
  ge::SetRasterPath(ge::RasterPath::Reference);
  ge::SetWorkers(1);
  return hashes;
}

TEST(GeRecording, DemoFramesAreTheSameOnEveryPath) {
  std::vector<ge::Recording> recs;
  for (const char* name : {"demo.rec", "tour.rec"}) {
    ge::Recording r;
    std::string error;
    ASSERT_TRUE(ge::LoadRecording(std::string(DPX_GE_DEMO_DIR) + "/" + name, r, &error)) << error;
    EXPECT_GE(r.frames, 60u) << name;
    recs.push_back(std::move(r));
  }
  const std::vector<uint64_t> reference = ReplayHashes(recs, ge::RasterPath::Reference, 1);
  ASSERT_EQ(reference.size(), 4 * kFramesPerStretch);
  // The replay draws every frame anew (a replay that stops drawing would match itself).
  for (size_t i = 1; i < reference.size(); ++i) EXPECT_NE(reference[i], reference[i - 1]) << "frame " << i;
  const int all = std::max(2, int(std::thread::hardware_concurrency()));
  for (int workers : {1, all}) {
    const std::vector<uint64_t> fast = ReplayHashes(recs, ge::RasterPath::Fast, workers);
    ASSERT_EQ(fast.size(), reference.size()) << workers;
    for (size_t i = 0; i < fast.size(); ++i) ASSERT_EQ(fast[i], reference[i]) << "frame " << i << ", " << workers << " workers";
  }
}

}  // namespace
