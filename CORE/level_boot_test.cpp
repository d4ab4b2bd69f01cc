// test-labels: levelflow
// The level boot: its step order around the start handshake, the level-number tables, and what
// the boot leaves behind with and without the level archive.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <cstring>

#include <gtest/gtest.h>

#include "SHARED/error.h"

#include "CORE/level.h"
#include "CORE/level_boot.h"
#include "HUD/fade.h"
#include "HUD/hud.h"
#include "HUD/texturestreamer.h"
#include "CORE/shell_test_support.h"
#include "ENGINE/light.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/video.h"
#include "SHARED/maths.h"
#include "ENGINE/controller.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/mempool.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include "tools/wadtool/wadwriter.h"

namespace {

using shelltest::Calls;
using shelltest::Only;

// The cases cover levels with a list of their own, levels that share one, and the edges: 24 is the
// last table entry, 25 the first number beyond it and -1 lies below it.
TEST(LevelTables, DisplayListSizesAnimationPoolsAndGridCellsByLevel) {
  struct Case { int32_t level; uint32_t listSize; std::vector<uint32_t> pools; float cell; };
  const Case cases[] = {
      {6, 0x80000, {13, 10, 21, 10, 49, 20, 60, 10, 112, 10}, 38.0f},
      {0, 0x37000, {128, 50}, 38.0f},
      {3, 0x50000, {36, 10, 49, 30, 71, 3, 90, 1, 112, 10}, 38.0f},
      {11, 0x37000, {128, 50}, 38.0f},  // 11, 13 and 14 take the default list
      {12, 0x37000, {128, 50}, 38.0f},  // 12 and 24 have their own entry with the same values
      {15, 0x50000, {128, 2}, 38.0f},
      {18, 0x41000, {13, 20, 21, 8, 58, 7, 112, 9}, 48.0f},
      {21, 0x4B000, {128, 2}, 38.0f},
      {22, 0x80000, {128, 20}, 64.0f},
      {23, 0x80000, {128, 20}, 64.0f},
      {24, 0x80000, {128, 50}, 38.0f},
      {25, 0x37000, {128, 50}, 38.0f},  // beyond the tables
      {-1, 0x37000, {128, 50}, 38.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LEVEL_GetDisplayListSize(c.level), c.listSize) << c.level;
    EXPECT_EQ(LEVEL_GetDynaGridCellSize(c.level), c.cell) << c.level;
    uint32_t count = 0;
    const uint32_t* pairs = LEVEL_GetAnimPoolClasses(c.level, &count);
    // The count is in pairs, so twice as many values are copied. Comparing whole vectors catches a
    // wrong count as well as a wrong value: level 12 must give one pair, {128, 50}.
    EXPECT_EQ(std::vector<uint32_t>(pairs, pairs + 2 * count), c.pools) << c.level;
  }
}

// GAME_BootLevel on the game's own thread, with the test playing the launcher's side of the
// start handshake.
class LevelBootTest : public shelltest::ShellTest {
 protected:
  // The process id in the directory name keeps test processes running side by side apart. The
  // loader is reset so that an archive left by an earlier test cannot pass for one loaded by this
  // boot.
  void SetUp() override {
    ShellTest::SetUp();
    CreateLauncherLocks();
    disc_ = std::filesystem::temp_directory_path() / ("boot_disc_" + std::to_string(getpid()));
    std::filesystem::create_directories(disc_ / "PSP_GAME/USRDIR");
    ASSERT_TRUE(plat::IoSetRoots(disc_.c_str(), nullptr));
    LOADER_Reset();
  }
  // Takes down what the boot installed before the fixture's own set-up, and clears the file roots
  // before deleting the directory they point to. The base class comes last, as it came first in
  // SetUp.
  void TearDown() override {
    LAUNCH_RemoveCallbacks();
    PSP_ShutdownGraphics();
    LOADER_Reset();
    plat::IoSetRoots(nullptr, nullptr);
    std::filesystem::remove_all(disc_);
    DeleteLauncherLocks();
    ShellTest::TearDown();
  }

  // Writes a valid archive with a single three-byte asset: enough for the load to succeed, but
  // without the textures whose absence the order test listens for. Call it before Boot; a test
  // that leaves it out gets the missing-archive case.
  void WriteArchive() {
    wadw::Image image;
    std::string error;
    ASSERT_TRUE(wadw::BuildImage({wadw::Asset{"X.BIN", 0, 11, {1, 2, 3}}}, &image, &error)) << error;
    const auto wad = disc_ / "PSP_GAME/USRDIR/ART/LEVELS/LEVEL06/DATA/LEVEL06.MB.WAD";
    std::filesystem::create_directories(wad.parent_path());
    ASSERT_TRUE(wadw::WriteFile(wad.string(), wadw::PackImage(image)));
  }

  // The thread receives a copy of its argument block: here, the address of the result.
  static int BootThread(uint32_t, void* argBlock) {
    **static_cast<std::atomic<int32_t>**>(argBlock) = GAME_BootLevel();
    // The result has already gone out through the atomic, so the exit code carries nothing.
    return 0;
  }

  // What the launcher saw when the boot offered the handshake.
  struct AtHandshake {
    bool offered = false;
    bool archiveLoaded = false;
    // Starts at 1 so that the expected 0 proves the size was really read at the handshake.
    uint32_t listSizeBefore = 1;
  };
  // Starts the boot on its own thread and answers the handshake from this one. The boot returns 0
  // or 1, so -1 means it is still running.
  int32_t Boot(AtHandshake* seen) {
    std::atomic<int32_t> result{-1};
    int32_t thread = sceKernelCreateThread("dpx level main", BootThread, 44, 128 * 1024, KERNEL_THREAD_ATTR_VFPU, nullptr);
    std::atomic<int32_t>* resultAddress = &result;
    EXPECT_EQ(sceKernelStartThread(thread, sizeof resultAddress, &resultAddress), 0);
    // The boot thread changes the handshake while this loop polls it, so each pass has to read the
    // field from memory again.
    volatile LauncherBlock* vb = block_;
    // Gives up after 2000 polls of 1000 microseconds, about two seconds, so a boot that never
    // offers the handshake cannot hang the loop.
    for (int polls = 0; polls < 2000 && result == -1; ++polls) {
      // The state is recorded before the 3 is written, because that answer lets the boot go on to
      // start graphics and the list size would no longer be 0.
      if (vb->handshake == 2) {
        seen->offered = true;
        seen->archiveLoaded = LOADER_GetLevelWad() != nullptr;
        seen->listSizeBefore = PSP_GetDisplayLists()->listSize;
        vb->handshake = 3;
      }
      sceKernelDelayThread(1000);
    }
    // The thread writes to `result`, a local of this function, so it has to finish before the
    // function returns.
    EXPECT_EQ(plat::KernelWaitThreadFinished(thread, 5000000), 0);
    return result;
  }

  std::filesystem::path disc_;
};

TEST_F(LevelBootTest, StepsRunInOrderAroundTheHandshake) {
  WriteArchive();
  // 0xFD is 253, or -3 as a signed byte. If the boot passed it on unsigned, the sink below would
  // not find its text and handshakeAtSkin would stay 99.
  GS_GetBlock()->heroSkin = 0xFD;  // a signed byte
  GS_GetBlock()->deathCount = 9;
  GS_GetBlock()->continueValid = 1;
  // 99 marks a value not yet recorded; the handshake values expected here are 0 and 4, so a report
  // that never came fails the checks.
  uint32_t handshakeAtSkin = 99, handshakeAtHero = 99, listSizeAtHero = 0;
  bool poolAtSkin = false;
  // The skin's first step is its warning about skin -3, which the launcher's list lacks.
  // The hero's initialisation shows in the first-person view's crosshair texture, which the
  // test archive lacks.
  static uint32_t *s_handshake, *s_handshakeAtHero, *s_listSizeAtHero;
  static bool* s_pool;
  // The sink is a plain function pointer and its lambda can capture nothing, so it reaches this
  // test's locals through the static pointers.
  s_handshake = &handshakeAtSkin;
  s_pool = &poolAtSkin;
  s_handshakeAtHero = &handshakeAtHero;
  s_listSizeAtHero = &listSizeAtHero;
  ErrReportSink oldSink = ERR_SetReportSink([](int, const char* text) {
    if (std::strstr(text, "Hero skin -3 is not in the skin list")) {
      *s_handshake = LAUNCH_GetHandshake();
      *s_pool = MEM_GetPool()->base != nullptr;
    }
    // The test for 99 keeps the first report; a later one with the same text cannot overwrite what
    // was seen at the hero's initialisation.
    if (std::strstr(text, "Could not load texture 57 from asset bank 8") && *s_handshakeAtHero == 99) {
      *s_handshakeAtHero = LAUNCH_GetHandshake();
      *s_listSizeAtHero = PSP_GetDisplayLists()->listSize;
    }
    return 7;
  });
  AtHandshake seen;
  EXPECT_EQ(Boot(&seen), 1);
  // Put back before the locals behind the static pointers go out of scope.
  ERR_SetReportSink(oldSink);

  EXPECT_EQ(recording_.calls, Calls{}) << "the boot calls no empty function";
  EXPECT_EQ(SAVE_GetWorkerRecord(), static_cast<void*>(block_->saveWorker)) << "the worker record is handed over";
  EXPECT_EQ(static_cast<void*>(BACKG_TEXTSTREAMER_GetRequestBlock()), static_cast<void*>(block_->streamer))
      << "so is the streamer's request block";
  EXPECT_EQ(defaultMaterial[0x6C], 1) << "the default material is reset at boot: one pass";

  EXPECT_TRUE(poolAtSkin) << "the memory manager is up before the skin starts loading";
  EXPECT_EQ(handshakeAtSkin, 0u) << "the skin starts loading before the archive and the handshake";
  ASSERT_TRUE(seen.offered);
  EXPECT_TRUE(seen.archiveLoaded) << "the handshake is offered once the archive is read";
  EXPECT_EQ(seen.listSizeBefore, 0u) << "graphics start only after the launcher's answer";
  // The handshake went from 2, as offered, to 3, the test's answer, and stands at 4 by the time
  // the hero is initialised.
  EXPECT_EQ(handshakeAtHero, 4u);
  EXPECT_EQ(listSizeAtHero, 0x80000u) << "level 6's display-list size";
  EXPECT_EQ(block_->levelNumber, 6);

  // What the boot leaves behind.
  EXPECT_TRUE(GAME_IsNextState(GAME_STATE_START));
  EXPECT_EQ(GS_GetBlock()->currentLevel, 6);
  EXPECT_EQ(GS_GetBlock()->continueValid, 0) << "no continue point survives into a new run";
  EXPECT_EQ(GS_GetAssistLevel(), 2);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 2u);
  EXPECT_EQ(block_->callbacks1[0], VID_VolMemCallback);
  const LEVEL_World* world = LEVEL_GetWorld();
  // The matrices scale by 0.01 without moving anything, so 100 units become 1. The sky slots are
  // checked although this archive has no sky meshes: their matrices do not depend on a loaded
  // model.
  for (const MATRIX4* m : {&world->worldMatrix, &world->sky[0].matrix, &world->sky[7].matrix}) {
    EXPECT_EQ(m->row[0].x, 0.01f);
    EXPECT_EQ(m->row[1].y, 0.01f);
    EXPECT_EQ(m->row[2].z, 0.01f);
    EXPECT_EQ(m->row[3].w, 1.0f);
    EXPECT_EQ(m->row[3].x, 0.0f);
  }
}

// Without the archive every step still runs; only the result says so.
TEST_F(LevelBootTest, MissingArchiveRunsEveryStepAndGivesZero) {
  // The counter runs on across tests, so the check below compares against its value before the
  // boot.
  const uint32_t loadsBefore = HUD_LoadCount();
  AtHandshake seen;
  EXPECT_EQ(Boot(&seen), 0);
  EXPECT_TRUE(seen.offered);
  EXPECT_FALSE(seen.archiveLoaded);
  EXPECT_EQ(HUD_LoadCount(), loadsBefore + 1);
  EXPECT_TRUE(GAME_IsNextState(GAME_STATE_START));
}

}  // namespace
