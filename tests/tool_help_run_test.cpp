// test-labels: tools launcher
// Every program of the build that is a tool answers --help with its usage on standard output and
// status 0; a bad command line still gets status 2 and nothing on standard output.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Output {
  int status = -1;
  std::string out;  // standard output only
};

Output RunTool(const std::string& command) {
  Output o;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  const int st = pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return o;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The tools: every program in bin/ but tests, benchmarks and fuzz drivers (which take libFuzzer's
// options).
std::vector<std::string> Tools() {
  std::vector<std::string> tools;
  for (const auto& e : std::filesystem::directory_iterator("bin")) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.find('.') != std::string::npos) continue;
    if (EndsWith(name, "_test") || EndsWith(name, "_bench") || EndsWith(name, "_fuzz")) continue;
    tools.push_back(name);
  }
  std::sort(tools.begin(), tools.end());
  return tools;
}

TEST(ToolHelp, EveryToolPrintsItsUsageAndEndsNormally) {
  const std::vector<std::string> tools = Tools();
  for (const char* known : {"animwriter", "avtool", "colwriter", "getrace", "gimtool", "hudtool", "launcher",
                            "levelseeds", "mkdisc", "soundtool", "wadseeds", "wadtool"})
    EXPECT_NE(std::find(tools.begin(), tools.end(), known), tools.end()) << known << " not found in bin/";
  for (const std::string& tool : tools) {
    Output help = RunTool("bin/" + tool + " --help");
    EXPECT_EQ(help.status, 0) << tool;
    EXPECT_EQ(help.out.rfind("usage: " + tool, 0), 0u) << tool << ":\n" << help.out;
    // The launcher without arguments would play; an unknown option is its bad command line.
    Output bad = RunTool("bin/" + tool + (tool == "launcher" ? " --no-such-option" : ""));
    EXPECT_EQ(bad.status, 2) << tool;
    EXPECT_EQ(bad.out, "") << tool;
  }
}

}  // namespace
