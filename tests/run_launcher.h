// Whole-program tests: runs the launcher from the build folder and collects what it printed.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct RunResult {
  int status = -1;
  std::string output;  // standard output and error together
};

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
