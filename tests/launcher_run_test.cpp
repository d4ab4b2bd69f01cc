// test-labels: launcher
// Whole-program runs: the launcher process loads the real game module.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct RunResult {
  int status = -1;
  std::string output;
};

RunResult RunLauncher(const std::string& args) {
  RunResult r;
  std::string cmd = "bin/launcher " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

TEST(LauncherRun, HelpListsTheOptions) {
  RunResult r = RunLauncher("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--disc", "--host", "--frames", "--pad-script", "--help"})
    EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

TEST(LauncherRun, BadArgumentsAreRefusedClearly) {
  struct Case { const char* args; const char* message; };
  for (Case c : {Case{"--frames ten", "--frames takes a whole number"}, Case{"--bogus", "unknown option --bogus"},
                 Case{"--disc", "--disc needs a value"}, Case{"--module /nonexistent/dpx1.so", "cannot load the game module"}}) {
    RunResult r = RunLauncher(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

// Without a level archive the module still boots through the handshake, then tells the launcher
// that it could not boot: result word 0 and the failure marker in the exit packet.
TEST(LauncherRun, MissingLevelArchiveEndsWithCouldNotBoot) {
  RunResult r = RunLauncher("--disc /nonexistent-disc --frames 5 --watchdog 20");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("start handshake answered"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("could not boot"), std::string::npos) << r.output;
}

}  // namespace
