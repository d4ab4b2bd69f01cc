// Whole-program tests: runs the launcher from the build folder and collects what it printed.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/levelwriter/leveldesc.h"

struct RunResult {
  int status = -1;
  std::string output;  // standard output and error together
};

// The repository, from this file's place in it.
inline std::string SourceRoot() {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/"));
}

// A whole file (empty when it cannot be read).
inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `env`: variable settings put before the command, for the launcher only.
inline RunResult RunLauncher(const std::string& args, const std::string& env = "") {
  RunResult r;
  FILE* p = popen((env + " bin/launcher " + args + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

// The demo level (tools/levels/demo) built into the disc folder `disc`; false with the error.
inline bool BuildDemoDisc(const std::string& disc, std::string* error) {
  lvlw::LevelBuild level;
  std::string wad;
  return lvlw::BuildLevelFile(SourceRoot() + "/tools/levels/demo/level.json", &level, error) &&
         lvlw::WriteLevelDisc(level, disc, &wad, error);
}

// The demo level (tools/levels/demo) built into a disc of its own and run with a neutral pad.
inline RunResult RunDemoDisc(const std::string& options) {
  char tmpl[] = "/tmp/dpx_demo_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  std::string error;
  RunResult r;
  if (!BuildDemoDisc(root + "/disc", &error)) {
    r.status = -1;
    r.output = error;
  } else {
    r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --watchdog 60 " + options);
  }
  std::system(("rm -rf " + root).c_str());
  return r;
}

// The hero's state trail of a run's summary ("hero: ...; states 2, 0, 23;") into *states, the
// trail's text into *text; false when the run printed none.
inline bool HeroStates(const std::string& output, std::vector<int>* states, std::string* text) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex("launcher: run 1: hero: [^\n]*; states ([^;\n]*);"))) return false;
  *text = m[1].str();
  states->clear();
  std::istringstream in(*text);
  std::string n;
  while (std::getline(in, n, ',')) states->push_back(std::atoi(n.c_str()));
  return true;
}

// True when `want` appears in `states` in this order.
inline bool InOrder(const std::vector<int>& states, const std::vector<int>& want) {
  size_t k = 0;
  for (int s : states)
    if (k < want.size() && s == want[k]) ++k;
  return k == want.size();
}
