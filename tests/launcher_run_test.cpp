// test-labels: launcher faults
// Whole-program runs: the launcher process loads the real game module.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/run_launcher.h"

namespace {


TEST(LauncherRun, HelpListsTheOptions) {
  RunResult r = RunLauncher("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--disc", "--host", "--frames", "--pad-script", "--pad-random", "--frame-hash", "--help"})
    EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

TEST(LauncherRun, BadArgumentsAreRefusedClearly) {
  struct Case { const char* args; const char* message; };
  for (Case c : {Case{"--frames ten", "--frames takes a whole number"}, Case{"--bogus", "unknown option --bogus"},
                 Case{"--disc", "--disc needs a value"}, Case{"--ge fast:0", "--ge takes fast, fast:N"},
                 Case{"--ge quick", "--ge takes fast, fast:N"},
                 Case{"--pad-random x", "--pad-random takes SEED or SEED:HOLD"},
                 Case{"--pad-random 5:0", "--pad-random takes SEED or SEED:HOLD"},
                 Case{"--pad-random 5:", "--pad-random takes SEED or SEED:HOLD"},
                 Case{"--pad-random 18446744073709551616", "--pad-random takes SEED or SEED:HOLD"}, Case{"--module /nonexistent/dpx1.so", "cannot load the game module"}}) {
    RunResult r = RunLauncher(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

// A disc or host folder that is not there stops the launcher before anything is loaded, with one
// line that names it.
TEST(LauncherRun, MissingFoldersStopTheLauncherAtOnce) {
  char tmpl[] = "/tmp/dpx1-folders-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::string file = root + "/plain-file";
  ASSERT_EQ(std::system(("touch " + file).c_str()), 0);
  struct Case { std::string args, message; };
  for (const Case& c : {Case{"--disc /nonexistent-disc", "disc folder \"/nonexistent-disc\" not found"},
                        Case{"--disc " + root + " --host /nonexistent-host", "host folder \"/nonexistent-host\" not found"},
                        Case{"--disc " + file, "disc folder \"" + file + "\" is not a folder"},
                        Case{"--disc " + root + " --host " + file, "host folder \"" + file + "\" is not a folder"}}) {
    RunResult r = RunLauncher(c.args + " --save-dir " + root + "/save --frames 5 --watchdog 20");
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.output;
    EXPECT_EQ(r.output, "launcher: " + c.message + "\n") << c.args;
  }
  std::system(("rm -rf " + root).c_str());
}

// Without a level archive the module still boots through the handshake, then tells the launcher
// that it could not boot: result word 0 and the failure marker in the exit packet.
TEST(LauncherRun, MissingLevelArchiveEndsWithCouldNotBoot) {
  char tmpl[] = "/tmp/dpx1-empty-disc-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  RunResult r = RunLauncher("--disc " + root + " --save-dir " + root + "/save --frames 5 --watchdog 20");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("start handshake answered"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("could not boot"), std::string::npos) << r.output;
  std::system(("rm -rf " + root).c_str());
}

// A disc whose level archive holds one data file: enough for the module to boot and play.
std::string MakeSmallDisc() {
  char tmpl[] = "/tmp/dpx1-disc-XXXXXX";
  std::string root = mkdtemp(tmpl);
  std::string usr = root + "/disc/PSP_GAME/USRDIR";
  std::string cmd = "mkdir -p " + usr + "/ART/LEVELS/LEVEL06/DATA " + usr + "/MODULES " + root + "/src/11 && echo data > " +
                    root + "/src/11/X.BIN && touch " + usr + "/MODULES/KORVALDINE01.QEM && bin/wadtool pack " + root +
                    "/src " + usr + "/ART/LEVELS/LEVEL06/DATA/LEVEL06.MB.WAD > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return root;
}

unsigned PlayTime(const std::string& output) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex("play time ([0-9]+) frames"))) return ~0u;
  return unsigned(std::stoul(m[1]));
}

// A frame limit that falls in the level's first frames, while the start state still asks for
// play, ends the run all the same.
TEST(LauncherRun, AnEarlyFrameLimitStillLeavesTheLevel) {
  std::string root = MakeSmallDisc();
  for (int frames : {1, 2, 3}) {
    RunResult r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --watchdog 20 --frames " +
                              std::to_string(frames),
                          "timeout -s KILL 60 env");  // a run that never leaves must not hang the test
    EXPECT_EQ(r.status, 0) << "--frames " << frames << "\n" << r.output;
    EXPECT_NE(r.output.find("no next level; done"), std::string::npos) << r.output;
  }
  std::system(("rm -rf " + root).c_str());
}

// A disc without text databases or sounds: the summary counts the lookups that found nothing and
// names the first of them.
TEST(LauncherRun, TheSummaryCountsAndNamesMissingTextsAndSounds) {
  std::string root = MakeSmallDisc();
  // The game menu, opened at frame 3, draws its texts from a database that never loaded.
  RunResult r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --watchdog 20 --frames 12 --open-screen 6@3",
                            "timeout -s KILL 60 env");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(std::regex_search(r.output, std::regex("launcher: run 1: missing texts: [1-9][0-9]* \\(ids -?[0-9]+(, -?[0-9]+)*\\)\n")))
      << r.output;
  EXPECT_TRUE(std::regex_search(r.output, std::regex("launcher: run 1: missing sounds: [1-9][0-9]* \\(0x[0-9a-f]+(, 0x[0-9a-f]+){0,7}\\)\n")))
      << r.output;
  std::system(("rm -rf " + root).c_str());
}

// The persistent game state survives runs and launcher restarts through the save file; a damaged
// save is refused with a message, the game starts from defaults and the file is left alone.
TEST(LauncherRun, SavedGameRoundTripAndDamagedSave) {
  std::string root = MakeSmallDisc();
  std::string common = "--disc " + root + "/disc --save-dir " + root + "/save --watchdog 20 --frames 30";
  RunResult first = RunLauncher(common + " --save-at-exit");
  ASSERT_EQ(first.status, 0) << first.output;
  unsigned t1 = PlayTime(first.output);
  ASSERT_GT(t1, 0u) << first.output;
  RunResult second = RunLauncher(common + " --save-at-exit");
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("loaded the saved game"), std::string::npos) << second.output;
  EXPECT_EQ(PlayTime(second.output), 2 * t1) << "the second run goes on from the first one's play time";

  // Damage one byte of the payload.
  std::string save = root + "/save/dpx1.sav";
  std::string bytes;
  {
    std::ifstream in(save, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 100000u);
  bytes[100000] ^= 0x55;
  { std::ofstream(save, std::ios::binary) << bytes; }
  RunResult third = RunLauncher(common);
  EXPECT_EQ(third.status, 0) << third.output;
  EXPECT_NE(third.output.find("starting a new game"), std::string::npos) << third.output;
  EXPECT_EQ(PlayTime(third.output), t1) << "defaults: the play time starts again";
  std::ifstream again(save, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), bytes) << "the damaged file is left as it was";

  // A named pipe at the save's name is refused at once (no writer is waited for) and left alone.
  std::remove(save.c_str());
  ASSERT_EQ(mkfifo(save.c_str(), 0600), 0);
  RunResult fourth = RunLauncher(common);
  EXPECT_EQ(fourth.status, 0) << fourth.output;
  EXPECT_NE(fourth.output.find("is not a regular file; starting a new game"), std::string::npos) << fourth.output;
  EXPECT_EQ(PlayTime(fourth.output), t1) << "defaults: the play time starts again";
  struct stat st;
  ASSERT_EQ(lstat(save.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::system(("rm -rf " + root).c_str());
}

// A save folder or a pad script that blocks (here every open of it hangs, as on a network share
// that stopped answering) is ended by the watchdog with its report and the launcher's "stuck"
// status: every phase of the launcher is watched, not only the module's run.
TEST(LauncherRun, PhasesThatBlockAreEndedByTheWatchdog) {
  std::string root = MakeSmallDisc();
  // A launcher that is not ended in time is killed, so the test cannot hang.
  const std::string kill = "timeout -s KILL 60 env ";
  const std::string stall = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "
                            "LD_PRELOAD=lib/libdpx_stall_open.so";
  struct Case {
    const char* args;
    std::string env;
    const char* phase;
  };
  const Case cases[] = {
      {" --save-dir DIR/dpx_stall", kill + stall, "loading the saved game"},
      {" --save-dir DIR/save --pad-script DIR/dpx_stall.pad", kill + stall, "reading the pad script"},
  };
  for (const Case& c : cases) {
    std::string args = std::string("--disc DIR/disc --watchdog 1 --frames 30") + c.args;
    for (size_t at; (at = args.find("DIR")) != std::string::npos;) args.replace(at, 3, root);
    RunResult r = RunLauncher(args, c.env);
    EXPECT_EQ(r.status, 3) << c.phase << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string("launcher: watchdog: ") + c.phase + " made no progress for 1 s; ending it"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("run 1: starting"), std::string::npos) << r.output;
  }
  std::system(("rm -rf " + root).c_str());
}

// A named pipe or a folder in place of a file does not hold the launcher: a pad script that is
// one is refused as a bad argument, a skin list that is one leaves the launcher without skins,
// each with its reason.
TEST(LauncherRun, PipesAndFoldersInPlaceOfFilesAreRefusedAtOnce) {
  std::string root = MakeSmallDisc();
  const std::string skins = root + "/disc/PSP_GAME/USRDIR/ART/SKINS.LIST";
  ASSERT_EQ(mkfifo((root + "/pad.fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((root + "/pad.folder").c_str(), 0700), 0);
  const std::string kill = "timeout -s KILL 60 env";  // a launcher that waits must not hang the test
  for (const char* pad : {"pad.fifo", "pad.folder"}) {
    RunResult r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --frames 30 --pad-script " +
                                  root + "/" + pad,
                              kill);
    EXPECT_EQ(r.status, 2) << pad << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string("cannot open ") + root + "/" + pad + ": not a regular file"), std::string::npos)
        << r.output;
  }
  for (bool pipe : {true, false}) {
    ASSERT_EQ(pipe ? mkfifo(skins.c_str(), 0600) : mkdir(skins.c_str(), 0700), 0);
    RunResult r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --frames 30", kill);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("launcher: skin list " + skins + ": not a regular file; no skins"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("no next level; done"), std::string::npos) << r.output;
    ASSERT_EQ(std::system(("rm -rf " + skins).c_str()), 0);
  }
  std::system(("rm -rf " + root).c_str());
}

// A damaged skin list is reported with its file and the line at fault: a line longer than the
// reader takes leaves the launcher without skins (reported under its own number, not the next
// line's); a list of more skins than skin numbers keeps the first 127.
TEST(LauncherRun, ADamagedSkinListIsReportedWithItsFileAndLine) {
  std::string root = MakeSmallDisc();
  const std::string skins = root + "/disc/PSP_GAME/USRDIR/ART/SKINS.LIST";
  std::string many;
  for (int i = 0; i < 130; ++i) many += "SKIN" + std::to_string(i) + ".GDE -\n";
  const struct {
    const char* what;
    std::string list;
    std::string message;
    bool skins;  // the game finds skin 0
  } cases[] = {
      {"130 skins", many, ": 130 skins; only the first 127 are taken", true},
      {"a long line", "SKIN.GDE -\nSKIN2.GDE - # " + std::string(600, 'x') + "\nSKIN3.GDE -\n",
       " line 2: longer than 511 characters; no skins", false},
      {"a broken line", "SKIN.GDE TEXTURE.GIM\n", " line 1: expected \"MESH -\" or \"MESH TEXTURE SIGNATURE\"; no skins", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* f = std::fopen(skins.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(c.list.c_str(), f);
    std::fclose(f);
    RunResult r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --frames 30");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string line = "launcher: skin list " + skins + c.message;
    const size_t at = r.output.find(line);
    EXPECT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("launcher: skin list", at + 1), std::string::npos) << "one report\n" << r.output;
    EXPECT_EQ(r.output.find("is not in the skin list (0 skins)") == std::string::npos, c.skins) << r.output;
  }
  std::system(("rm -rf " + root).c_str());
}

// The output without its load-time and drawing-time lines, the only ones measured in real time.
std::string WithoutLoadTimes(const std::string& output) {
  return std::regex_replace(output, std::regex("launcher: run [0-9]+: (load time|graphics engine) [^\n]*\n"), "");
}

// Headless runs replay exactly: two runs of the same disc print the same summary.
TEST(LauncherRun, HeadlessRunsAreDeterministic) {
  std::string root = MakeSmallDisc();
  std::string args = "--disc " + root + "/disc --save-dir " + root + "/save --frames 45";
  RunResult a = RunLauncher(args), b = RunLauncher(args);
  EXPECT_EQ(a.status, 0) << a.output;
  EXPECT_EQ(WithoutLoadTimes(a.output), WithoutLoadTimes(b.output));
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
