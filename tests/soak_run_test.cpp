// test-labels: soak
// The soak of the whole game under random input: scripts/soak.sh plays the demo with seeded random
// pads in the sanitizer build and reports every run that went wrong; one seed played twice shows
// the same pictures frame by frame.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/run_launcher.h"

namespace {

std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/"));
}

// Runs a shell command from the build folder; its status and what it printed.
RunResult Shell(const std::string& command) {
  RunResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

std::string TempDir() {
  char tmpl[] = "/tmp/dpx_soak_test_XXXXXX";
  return mkdtemp(tmpl);
}

// The lines "launcher: shown N frame F hash H" of a run.
std::vector<std::string> FrameHashes(const std::string& output) {
  std::vector<std::string> lines;
  static const std::regex line("launcher: shown [0-9]+ frame [0-9]+ hash [0-9a-f]{16}");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    lines.push_back(it->str());
  return lines;
}

// The CI soak: three seeds of 3,000 frames each in the sanitizer build, all at once. A run that
// stops making progress is ended by the launcher's watchdog after a minute; the script's time limit
// (under ctest's) is the backstop. The plain build has no sanitizers to find anything with.
TEST(Soak, ThreeSeedsOfRandomPlayRunClean) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the soak runs in the sanitizer build (ctest --preset asan -L soak)";
#else
  const std::string out = TempDir();
  RunResult r = Shell("DPX_SOAK_BUILD=. DPX_SOAK_JOBS=3 DPX_SOAK_TIME=840 DPX_SOAK_OUT=" + out + " " + SourceDir() +
                      "/scripts/soak.sh 1-3 3000");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("soak: 3 clean, 0 faulty (of 3 seeds x 3000 frames)"), std::string::npos) << r.output;
  std::system(("rm -rf " + out).c_str());
#endif
}

// The same seed after the same script shows the same picture at every frame, and the two runs'
// hashes match; another seed shows other pictures once the script has ended. The three runs play
// at once.
TEST(Soak, ASeedReplaysFrameByFrame) {
  const std::string dir = TempDir();
  std::ofstream(dir + "/walk.pad") << "0-59 stick 128 0\n30 CROSS\n";
  const std::string args = "--frames 400 --frame-hash --ge fast:2 --pad-script " + dir + "/walk.pad --pad-random ";
  auto play = [&](const char* seed) { return std::async(std::launch::async, [=] { return RunDemoDisc(args + seed); }); };
  auto fa = play("11:15"), fb = play("11:15"), fc = play("12:15");
  const RunResult a = fa.get(), b = fb.get(), c = fc.get();
  std::system(("rm -rf " + dir).c_str());
  ASSERT_EQ(a.status, 0) << a.output;
  const std::vector<std::string> ha = FrameHashes(a.output), hb = FrameHashes(b.output), hc = FrameHashes(c.output);
  ASSERT_GT(ha.size(), 390u) << a.output;
  ASSERT_EQ(ha.size(), hb.size());
  for (size_t i = 0; i < ha.size(); ++i) ASSERT_EQ(ha[i], hb[i]) << "picture " << i;
  std::smatch run;
  ASSERT_TRUE(std::regex_search(a.output, run, std::regex("frame hash ([0-9a-f]{16}) over ([0-9]+) shown frames")))
      << a.output;
  EXPECT_EQ(std::stoul(run[2].str()), ha.size());
  EXPECT_NE(b.output.find(run[0].str()), std::string::npos);
  EXPECT_EQ(c.output.find(run[0].str()), std::string::npos);
  // The script's frames are shared: the pictures part only after its last frame (59).
  size_t same = 0;
  while (same < ha.size() && same < hc.size() && ha[same] == hc[same]) ++same;
  EXPECT_GT(same, 50u);
  EXPECT_LT(same, ha.size());
}

// A build folder in a new temporary folder whose launcher is the given shell script.
std::string FakeBuild(const std::string& launcherScript) {
  const std::string dir = TempDir();
  mkdir((dir + "/bin").c_str(), 0755);
  std::ofstream(dir + "/bin/dpx1.so") << "";
  std::ofstream(dir + "/bin/mkdisc") << "#!/bin/sh\nmkdir -p \"$2\"\n";
  std::ofstream(dir + "/bin/launcher") << launcherScript;
  Shell("chmod +x " + dir + "/bin/launcher " + dir + "/bin/mkdisc");
  return dir;
}

// A fake launcher whose every seed goes wrong in its own way: the script reports each with its
// seed and frame, and only the clean one as clean.
TEST(Soak, TheScriptReportsEveryKindOfFault) {
  const std::string dir = FakeBuild(
      "#!/bin/bash\n"
      "seed=''; save=''; next=1\n"
      "while [ $# -gt 0 ]; do case $1 in --pad-random) seed=${2%%:*}; next=0; shift;;"
      " --save-dir) save=$2; shift;; esac; shift; done\n"
      "if [ $next = 1 ]; then\n"
      "  if [ -f \"$save/broken\" ]; then echo 'launcher: the saved game is damaged'; exit 0; fi\n"
      "  echo \"launcher: loaded the saved game $save/x\"; exit 0\n"
      "fi\n"
      "for f in 1 2 3; do echo \"launcher: shown $f frame $((f * 40)) hash 0123456789abcdef\"; done\n"
      "case $seed in\n"
      "  2) echo '==1==ERROR: AddressSanitizer: heap-use-after-free'; exit 1;;\n"
      "  3) echo 'MOBYS/x.cpp:10:5: runtime error: load of null pointer'; exit 1;;\n"
      "  4) kill -SEGV $$;;\n"
      "  5) exec sleep 30;;\n"
      "  6) echo 'launcher: watchdog: run 1 made no progress'; exit 3;;\n"
      "  7) echo 'launcher: run 1: reports: 3 warnings, 1 fatal, 0 other';;\n"
      "  8) mkdir -p \"$save\"; touch \"$save/broken\";;\n"
      "  9) echo 'dpx1: warning: could not find file: LANG00/x'; echo 'launcher: run 1: reports: 1 warnings, 0 fatal, 0 other';;\n"
      "  10) echo 'launcher: run 2: starting dpx1.so'; kill -SEGV $$;;\n"
      "esac\n"
      "echo 'launcher: run 1: reports: 0 warnings, 0 fatal, 0 other'\n"
      "echo \"launcher: game saved to $save/x\"\n");
  RunResult r = Shell("DPX_SOAK_BUILD=" + dir + " DPX_SOAK_JOBS=4 DPX_SOAK_TIME=3 DPX_SOAK_OUT=" + dir + "/out " +
                      SourceDir() + "/scripts/soak.sh 1-10 100");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("soak: 1 clean, 9 faulty (of 10 seeds x 100 frames)"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("clean seed 1: 100 frames"), std::string::npos) << r.output;
  struct Case { int seed; const char* why; };
  for (Case c : {Case{2, "sanitizer finding: ==1==ERROR: AddressSanitizer: heap-use-after-free"},
                 Case{3, "sanitizer finding: MOBYS/x.cpp:10:5: runtime error"}, Case{4, "crashed: signal 11"},
                 Case{5, "hung: no end after 3 s"}, Case{6, "hung: launcher: watchdog"},
                 Case{7, "fatal report: reports: 3 warnings, 1 fatal"},
                 Case{8, "the save left by the soak does not load"},
                 Case{9, "warning report: reports: 1 warnings (dpx1: warning: could not find file: LANG00/x)"},
                 Case{10, "crashed: signal 11"}}) {
    const std::string head = "FAULT seed " + std::to_string(c.seed) + " frame 120: ";
    const size_t at = r.output.find(head);
    ASSERT_NE(at, std::string::npos) << c.seed << "\n" << r.output;
    EXPECT_EQ(r.output.compare(at + head.size(), std::strlen(c.why), c.why), 0) << r.output.substr(at, 200);
    // A run that stopped in the first level replays to the frame after the last shown, one that
    // played to its end (a report, the save) replays whole, and one that stopped in a later level
    // plays the levels before it whole. The replay prints the frame hashes.
    const std::string until = c.seed == 10 ? "--runs 2 --frames 100" : c.seed >= 7 ? "--frames 100" : "--frames 121";
    const size_t line = r.output.find('\n', at);
    EXPECT_NE(r.output.substr(at, line - at).find("--frame-hash --ge fast:2 " + until + " --pad-random " +
                                                  std::to_string(c.seed)), std::string::npos)
        << r.output.substr(at, line - at);
  }
  // Every run's log ends with the command that replays it, the clean one's too.
  std::ifstream clean(dir + "/out/1.log");
  std::string log((std::istreambuf_iterator<char>(clean)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("soak: replay: " + dir + "/bin/launcher --disc "), std::string::npos) << log;
  EXPECT_NE(log.find("--frame-hash --ge fast:2 --frames 100 --pad-random 1\n"), std::string::npos) << log;
  // Bad usage is refused before anything runs.
  for (const char* args : {"", "3", "x 100", "3 0", "1-3 ten"})
    EXPECT_EQ(Shell("DPX_SOAK_BUILD=" + dir + " " + SourceDir() + "/scripts/soak.sh " + args).status, 2) << args;
  std::system(("rm -rf " + dir).c_str());
}

// DPX_SOAK_FROM: the pad script keeps what it does up to the frame and the random pad follows it.
TEST(Soak, AScriptCutAtAFrameHandsOverToTheRandomPad) {
  const std::string dir = FakeBuild(
      "#!/bin/bash\n"
      "args=\"$*\"; save=''\n"
      "while [ $# -gt 0 ]; do case $1 in --save-dir) save=$2; shift;; esac; shift; done\n"
      "case $args in *--pad-random*) ;; *) echo \"launcher: loaded the saved game $save/x\"; exit 0;; esac\n"
      "echo \"args: $args\"\n"
      "echo 'launcher: shown 1 frame 1 hash 0123456789abcdef'\n"
      "echo 'launcher: run 1: reports: 0 warnings, 0 fatal, 0 other'\n"
      "echo \"launcher: game saved to $save/x\"\n");
  std::ofstream(dir + "/in.pad") << "# a comment line\n0-200 stick 1 2\n  50 CROSS   # pressed\n100- R\n"
                                   "101 START\n120- L\n90-99 SQUARE\n";
  RunResult r = Shell("DPX_SOAK_BUILD=" + dir + " DPX_SOAK_FROM=100 DPX_SOAK_PAD=" + dir + "/in.pad DPX_SOAK_OUT=" +
                      dir + "/out " + SourceDir() + "/scripts/soak.sh 7 50");
  EXPECT_EQ(r.status, 0) << r.output;
  std::ifstream cut(dir + "/out/from.pad");
  std::string text((std::istreambuf_iterator<char>(cut)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "0-100 stick 1 2\n50 CROSS\n100 R\n90-99 SQUARE\n");
  std::ifstream log(dir + "/out/7.log");
  std::string played((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(played.find("--pad-script " + dir + "/out/from.pad --pad-random 7"), std::string::npos) << played;
  // A frame that is not a number is bad usage.
  EXPECT_EQ(Shell("DPX_SOAK_BUILD=" + dir + " DPX_SOAK_FROM=x " + SourceDir() + "/scripts/soak.sh 1 50").status, 2);
  std::system(("rm -rf " + dir).c_str());
}

// DPX_SOAK_SAVE: every run starts from a copy of the given save ("tour": the one mkdisc writes
// beside the disc), and a save that is not a file is bad usage.
TEST(Soak, EachRunStartsFromACopyOfTheGivenSave) {
  const std::string dir = FakeBuild(
      "#!/bin/bash\n"
      "args=\"$*\"; save=''\n"
      "while [ $# -gt 0 ]; do case $1 in --save-dir) save=$2; shift;; esac; shift; done\n"
      "case $args in *--pad-random*) ;; *) echo \"launcher: loaded the saved game $save/x\"; exit 0;; esac\n"
      "echo \"started from: $(cat \"$save/dpx1.sav\" 2>/dev/null)\"\n"
      "echo 'tampered' >\"$save/dpx1.sav\"\n"
      "echo 'launcher: shown 1 frame 1 hash 0123456789abcdef'\n"
      "echo 'launcher: run 1: reports: 0 warnings, 0 fatal, 0 other'\n"
      "echo \"launcher: game saved to $save/x\"\n");
  std::ofstream(dir + "/bin/mkdisc") << "#!/bin/sh\nmkdir -p \"$2\" \"$2-tour\"\necho tour-save >\"$2-tour/dpx1.sav\"\n";
  std::ofstream(dir + "/mine.sav") << "my-save\n";
  for (const char* which : {"tour", "mine"}) {
    SCOPED_TRACE(which);
    const std::string save = std::string(which) == "tour" ? "tour" : dir + "/mine.sav";
    const std::string out = dir + "/out-" + which;
    RunResult r = Shell("DPX_SOAK_BUILD=" + dir + " DPX_SOAK_SAVE=" + save + " DPX_SOAK_OUT=" + out + " " +
                        SourceDir() + "/scripts/soak.sh 1-2 50");
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* seed : {"1", "2"}) {
      std::ifstream log(out + "/" + seed + ".log");
      std::string played((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      EXPECT_NE(played.find(std::string("started from: ") + (save == "tour" ? "tour-save" : "my-save")),
                std::string::npos)
          << played;
    }
  }
  std::ifstream mine(dir + "/mine.sav");
  std::string kept((std::istreambuf_iterator<char>(mine)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "my-save\n") << "the soak wrote over the save it starts from";
  EXPECT_EQ(Shell("DPX_SOAK_BUILD=" + dir + " DPX_SOAK_SAVE=" + dir + "/none.sav " + SourceDir() +
                  "/scripts/soak.sh 1 50").status, 2);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
