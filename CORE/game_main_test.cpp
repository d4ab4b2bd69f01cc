// test-labels: shell
// The frame function: the order of a frame of play, the world draw, and what runs in each game
// state, seen through the calls that reach the empty subsystem functions.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/video.h"
#include "SHARED/maths.h"
#include "ENGINE/material.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/error.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/mempool.h"
#include "platform/display/display.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include <algorithm>

#include "CORE/cheat.h"
#include "CORE/draw_groups.h"
#include "CORE/shell_test_support.h"
#include "ENGINE/light.h"
#include "tools/wadtool/wadwriter.h"

namespace {

using shelltest::Count;
using shelltest::Only;
using shelltest::WithStep;
using Calls = std::vector<std::string>;

class FrameTest : public shelltest::ShellTest {};

TEST_F(FrameTest, PlayUpdateRunsItsStepsInOrder) {
  Enter(GAME_STATE_PLAY);
  shelltest::MarkHeroFrame();
  GAME_UpdatePlay();
  // step 3, the mission check, is the game state's own, as are steps 1, 2 and 4
  EXPECT_TRUE(shelltest::HeroFrameRan());
  EXPECT_EQ(recording_.calls, shelltest::HudUpdateCalls());
}

// The world draw in its order, with and without the shadow passes that the grind-rail camera
// can switch off for a frame.
TEST_F(FrameTest, WorldDrawRunsItsPassesInOrder) {
  // The hero shadow pass is real: without a hero moby it draws nothing, so both lists are the HUD's.
  const Calls withShadows = shelltest::HudDrawCalls();
  const Calls withoutShadows = withShadows;

  struct Case { uint8_t shadowPasses; const Calls* expected; };
  for (Case c : {Case{1, &withShadows}, Case{0, &withoutShadows}}) {
    recording_.calls.clear();
    LEVEL_ForceDrawGroup(0, 1);  // the frame's draw groups: 0 and 2
    LEVEL_ForceDrawGroup(2, 1);
    LEVEL_UpdateDrawGroups();
    MATERIAL_CullMode = 2;
    MATERIAL_CullSwap = 1;
    GAME_ShadowPassesOn = c.shadowPasses;
    const VEC3 at{1, 2, 3};
    LIGHT_AddDynamic(&at, 0xFFFFFF, 2.0f);
    GAME_DrawWorld();
    EXPECT_EQ(recording_.calls, *c.expected) << "shadow passes " << int(c.shadowPasses);
    EXPECT_EQ(dynamicLightCount, 0u) << "the frame's dynamic lights end with the world draw";
    EXPECT_EQ(MATERIAL_CullSwap, 0) << "the world draw clears the cull swap";
  }
}

TEST_F(FrameTest, PlayFrameUpdatesThenDrawsThenCountsThePlayTime) {
  Enter(GAME_STATE_PLAY);
  GAME_ShadowPassesOn = 0;
  const GameStateBlock* gs = GS_GetBlock();
  const uint32_t playedBefore = gs->framesPlayed;
  const uint32_t movieUpdates = VID_GetPlayerState()->updates;
  shelltest::MarkHeroFrame();
  shelltest::MarkHudDraw();
  Frame();
  EXPECT_TRUE(shelltest::HeroFrameRan());
  EXPECT_EQ(gs->framesPlayed, playedBefore + 1) << "the frame counts as play time";
  EXPECT_EQ(VID_GetPlayerState()->updates, movieUpdates + 1) << "the movie update ends the frame";
  EXPECT_EQ(GAME_ShadowPassesOn, 1) << "every play update switches the shadow passes on";
  // The HUD draws once.
  EXPECT_EQ(Only(recording_.calls, {"hud draw"}), Calls{"hud draw"});
}

// Mirror mode: the update half of a frame sees 0, the draw half 1.
TEST_F(FrameTest, MirrorFlagIsSetForTheDrawHalfOnly) {
  Enter(GAME_STATE_PLAY);
  CHEAT_Enable(4);
  int seenInDraw = -1;
  recording_.onCall = [&](const std::string& name) {
    if (name == "hud draw") seenInDraw = GAME_MirrorThisFrame;
  };
  shelltest::MarkHudDraw();
  Frame();
  EXPECT_EQ(seenInDraw, 1);
  CHEAT_Disable(4);
}

}  // namespace

namespace {

// Whole runs of GAME_Main on its own kernel thread, with this test playing the launcher: it
// answers the start handshake and reads the exit packet.
class MainRunTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    CreateLauncherLocks();
    toGame_ = sceKernelCreateMbx("to game", 0, nullptr);
    fromGame_ = sceKernelCreateMbx("from game", 0, nullptr);
    // A disc with one file, which the run opens and never closes.
    disc_ = std::filesystem::temp_directory_path() / ("shell_disc_" + std::to_string(getpid()));
    std::filesystem::create_directories(disc_ / "PSP_GAME" / "USRDIR");
    std::fclose(std::fopen((disc_ / "PSP_GAME" / "USRDIR" / "LEAK.BIN").c_str(), "wb"));
    ASSERT_TRUE(plat::IoSetRoots(disc_.c_str(), nullptr));
  }
  void TearDown() override {
    plat::IoSetRoots(nullptr, nullptr);
    std::filesystem::remove_all(disc_);
    sceKernelDeleteMbx(toGame_);
    sceKernelDeleteMbx(fromGame_);
    DeleteLauncherLocks();
    ShellTest::TearDown();
  }

  static int GameThread(uint32_t size, void* argBlock) {
    static char storage[256];
    static char* argv[GAME_MAX_ARGS + 1];
    return GAME_Main(GAME_SplitArguments(argBlock, size, storage, sizeof storage, argv), argv);
  }

  struct Outcome {
    bool exited = false;
    uint32_t exitCode = 0, exitValue = 0;
    uint32_t handshake = 0;
  };
  // Runs the module's main thread to its end; every wait has a limit so that a fault fails the
  // test instead of hanging it.
  Outcome Run(bool withBlock) {
    std::string words = "dpx1";
    words += '\0';
    if (withBlock) words += "-g" + std::string(1, '\0') + std::to_string(kBlockAddress) + '\0';
    words += "-mm" + std::string(1, '\0') + std::to_string(toGame_) + '\0';
    words += "-mt" + std::string(1, '\0') + std::to_string(fromGame_) + '\0';
    LAUNCH_Reset();  // the module parses its own arguments
    int32_t thread = sceKernelCreateThread("dpx level main", GameThread, 44, 128 * 1024, KERNEL_THREAD_ATTR_VFPU, nullptr);
    EXPECT_GE(thread, 0);
    EXPECT_EQ(sceKernelStartThread(thread, uint32_t(words.size()), words.data()), 0);
    Outcome out;
    volatile LauncherBlock* vb = block_;
    for (int polls = 0; polls < 500 && !out.exited; ++polls) {
      if (vb->handshake == 2) vb->handshake = 3;
      void* message = nullptr;
      uint32_t timeout = 10000;
      if (sceKernelReceiveMbx(fromGame_, &message, &timeout) == 0) {
        auto* packet = static_cast<LaunchPacket*>(message);
        if (packet->code != LAUNCH_CODE_EXIT) {  // the archive's progress while it loads
          packet->code = LAUNCH_CODE_ACK;
          continue;
        }
        out.exited = true;
        out.exitCode = packet->code;
        out.exitValue = packet->value;
      }
    }
    EXPECT_EQ(plat::KernelWaitThreadFinished(thread, 5000000), 0);
    out.handshake = vb->handshake;
    LAUNCH_SetBlock(block_);
    return out;
  }

  int32_t toGame_ = 0, fromGame_ = 0;
  std::filesystem::path disc_;
};

// A boot that fails (no level archive) and one that succeeds both undo what the boot started,
// and the exit packet tells them apart.
TEST_F(MainRunTest, FailedAndGoodBootsShutDownAndSayWhichTheyWere) {
  struct Case { bool archive; uint32_t frames; uint32_t exitValue; };
  const std::filesystem::path wad = disc_ / "PSP_GAME/USRDIR/ART/LEVELS/LEVEL06/DATA/LEVEL06.MB.WAD";
  for (Case c : {Case{false, 0, LAUNCH_EXIT_BOOT_FAILED}, Case{true, 4, LAUNCH_EXIT_NORMAL}}) {
    SCOPED_TRACE(c.archive ? "with the level archive" : "without the level archive");
    if (c.archive) {
      // The smallest archive: one data file.
      wadw::Image image;
      std::string error;
      ASSERT_TRUE(wadw::BuildImage({wadw::Asset{"X.BIN", 0, 11, {1, 2, 3}}}, &image, &error)) << error;
      std::filesystem::create_directories(wad.parent_path());
      ASSERT_TRUE(wadw::WriteFile(wad.string(), wadw::PackImage(image)));
    }
    GAME_MainModuleReset();
    GAME_StateModuleReset();
    LOADER_Reset();
    block_->result = -1;
    block_->handshake = 0;
    TakeSaveRequests();  // the launcher's worker has answered the last boot's icon request
    recording_.calls.clear();
    const int objectsBefore = plat::KernelObjectCount();
    bool installedDuringRun = false, lockedDuringBoot = false;
    int leaked = -1;
    const uint32_t movieUpdates = VID_GetPlayerState()->updates, movieStops = VID_GetPlayerState()->stops;
    auto eachCall = [&]() {
      // The last thing the run calls sees the launcher's callbacks still in place.
      installedDuringRun = block_->callbacks1[0] == VID_VolMemCallback;
      // The launcher ends the level in the third frame (after its second movie update).
      if (VID_GetPlayerState()->updates - movieUpdates == 2) block_->result = 0;
    };
    // At boot: the hero's initialisation reports the first-person crosshair texture the test
    // archives lack.
    static std::function<void()> atHero;
    int heroInits = 0;
    atHero = [&]() {
      if (++heroInits > 1) return;
      leaked = qemIoOpen("leak.bin", IO_O_RDONLY, 0);
      lockedDuringBoot = block_->powerLockCount > 0;
    };
    ErrReportSink oldSink = ERR_SetReportSink([](int, const char* text) {
      if (std::strstr(text, "Could not load texture 57 from asset bank 8")) atHero();
      return 7;
    });
    recording_.onCall = [&](const std::string&) { eachCall(); };
    // Every shown picture, as the launcher watches the frames.
    static std::function<void()> shown;
    shown = eachCall;
    display::SetShownHook([](void*) { shown(); }, nullptr);

    Outcome out = Run(true);
    display::SetShownHook(nullptr, nullptr);
    ERR_SetReportSink(oldSink);
    atHero = nullptr;
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exitCode, LAUNCH_CODE_EXIT);
    EXPECT_EQ(out.exitValue, c.exitValue);
    EXPECT_EQ(out.handshake, 4u);
    EXPECT_EQ(block_->result, 0);
    EXPECT_EQ(GAME_FrameCounter, c.frames);
    EXPECT_TRUE(lockedDuringBoot) << "the boot runs under the power lock";
    EXPECT_EQ(block_->powerLockCount, 0u) << "the boot's power lock is given back";
    // A failed boot shows no frame and calls nothing after the launcher's callbacks are in; that
    // they are gone again is checked below.
    if (c.archive) {
      EXPECT_TRUE(installedDuringRun);
    }
    for (int slot = 0; slot < 16; ++slot) {
      EXPECT_EQ(block_->callbacks1[slot], nullptr) << slot;
      EXPECT_EQ(block_->callbacks2[slot], nullptr) << slot;
    }
    EXPECT_GE(leaked, 0);
    EXPECT_EQ(plat::IoOpenHandleCount(), 0) << "the leaked file is closed";
    EXPECT_EQ(heroInits, 1) << "booted once";
    EXPECT_EQ(plat::KernelObjectCount(), objectsBefore) << "the file layer's locks are deleted";
    EXPECT_EQ(MEM_GetPool()->base, nullptr) << "the memory manager is released";
    EXPECT_EQ(SAVE_GetWorkerRecord(), static_cast<void*>(block_->saveWorker));
    EXPECT_TRUE(GS_IsValid()) << "the game state is attached at start-up";
    EXPECT_TRUE(GS_IsAuxValid());
    EXPECT_EQ(VID_GetPlayerState()->stops - movieStops, 1u) << "shut down once";
  }
}

// Without the launcher's block there is no run: nothing is booted, and the exit packet says so.
TEST_F(MainRunTest, MissingLauncherBlockEndsAtOnceAsAFailure) {
  Outcome out = Run(false);
  ASSERT_TRUE(out.exited);
  EXPECT_EQ(out.exitValue, LAUNCH_EXIT_BOOT_FAILED);
  EXPECT_EQ(shelltest::Count(recording_.calls, "GS_Attach"), 0);
  EXPECT_EQ(shelltest::Count(recording_.calls, "CAM_Init"), 0);
  EXPECT_EQ(GAME_FrameCounter, 0u);
}

// The runtime's split of the argument block: at most 20 arguments, never past the block.
TEST(ArgumentBlock, SplitsIntoAtMostTwentyWords) {
  struct Case { std::string block; size_t storage; std::vector<std::string> words; };
  std::string many;
  std::vector<std::string> first20;
  for (int i = 0; i < 25; ++i) {
    many += "a" + std::to_string(i) + '\0';
    if (i < 20) first20.push_back("a" + std::to_string(i));
  }
  const Case cases[] = {
      {std::string("dpx1\0-g\0" "123\0", 12), 64, {"dpx1", "-g", "123"}},
      {std::string("-mt\0" "7", 5), 64, {"-mt", "7"}},       // last word not terminated
      {std::string("abcdef\0", 7), 4, {"abc"}},             // cut to the storage
      {many, 256, first20},
      {std::string(), 64, {}},
  };
  for (const Case& c : cases) {
    std::vector<char> storage(c.storage, 'x');
    char* argv[GAME_MAX_ARGS + 1];
    int argc = GAME_SplitArguments(c.block.data(), uint32_t(c.block.size()), storage.data(), uint32_t(storage.size()), argv);
    std::vector<std::string> got(argv, argv + argc);
    EXPECT_EQ(got, c.words);
    EXPECT_EQ(argv[argc], nullptr);
  }
}

}  // namespace

// The run summary names every type a run spawned: a long run spawns far more than a handful.
TEST(HostRunRecord, CountsEverySpawnedTypeInOrderOfTheFirstSpawn) {
  GAME_MainModuleReset();
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("Type" + std::to_string(i));
  for (const std::string& n : names) GAME_HostCountSpawn(n.c_str());
  GAME_HostCountSpawn("Type3");
  const GAME_HostRun& run = GAME_HostRunRecord;
  ASSERT_EQ(run.spawnTypes, 40u);
  EXPECT_STREQ(run.spawns[39].name, "Type39");
  EXPECT_EQ(run.spawns[3].count, 2u);
  EXPECT_EQ(run.spawns[39].count, 1u);
  GAME_MainModuleReset();
}
