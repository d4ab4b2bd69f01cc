// test-labels: levelup
// A whole-program run of the weapon level-up presentation: a saved game whose game flag 144
// parks a Blaster level-up (written by the launcher's own save code) starts the demo level with
// the presentation, which shows the turning Blaster in its rings on the clear colour and then
// hands back to play with the level message.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "launcher/save.h"
#include "platform/display/png_reader.h"
#include "tests/run_launcher.h"

namespace {

std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/"));
}

// The colour of the top-left pixel (the sky while the level is drawn).
uint32_t Corner(const pngread::Picture& p) {
  const uint8_t* px = p.pixels.data();
  return p.pixels.size() >= 3 ? uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2] : 0xFFFFFFFFu;
}

TEST(LevelUpRun, ASavedLevelUpShowsThePresentationThenPlayResumes) {
  char tmpl[] = "/tmp/dpx_levelup_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  lvlw::LevelBuild level;
  std::string error, wad;
  ASSERT_TRUE(lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;
  const std::string args = "--disc " + root + "/disc --save-dir " + root + "/save --watchdog 60 ";

  // A first short run leaves a saved game of the new game.
  RunResult first = RunLauncher(args + "--frames 5 --save-at-exit");
  ASSERT_EQ(first.status, 0) << first.output;
  auto block = std::make_unique<LauncherBlock>();
  std::memset(block.get(), 0, sizeof(LauncherBlock));
  std::string message;
  ASSERT_EQ(LSAVE_Load(root + "/save", block.get(), &message), LSAVE_LOADED) << message;
  // The Blaster has reached its second level, and the level it was reached in parked it.
  auto* state = reinterpret_cast<GameStateBlock*>(block->gameState);
  state->weaponStates[2].level = 1;
  state->flags[144] = 2;
  ASSERT_TRUE(LSAVE_Store(root + "/save", block.get(), &message)) << message;

  const std::string png = root + "/png";
  RunResult r = RunLauncher(args + "--frames 150 --png-dir " + png + " --png-every 5");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("state changes: 1 4 5 4"), std::string::npos) << r.output;

  auto frame = [&](int n, pngread::Picture* p) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05d.png", n);
    size_t size = 0;
    std::string why;
    return pngread::ReadFile(png + name, p, &why, &size);
  };
  // Frame 10 is play (the countdown runs 15 frames); the presentation covers about 20 to 95.
  pngread::Picture p;
  ASSERT_TRUE(frame(10, &p));
  const uint32_t sky = Corner(p);
  for (int n : {25, 60, 90}) {
    ASSERT_TRUE(frame(n, &p)) << n;
    EXPECT_NE(Corner(p), sky) << "frame " << n << ": the presentation, not the level";
  }
  ASSERT_TRUE(frame(140, &p));
  EXPECT_EQ(Corner(p), sky) << "the level drawn again";
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
