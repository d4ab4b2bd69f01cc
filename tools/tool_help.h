// `--help` of a command-line tool: the usage text on standard output, and the tool ends with
// status 0 (a bad command line still gets the text on standard error and status 2).
#pragma once
#include <cstdio>
#include <cstring>

inline bool TOOL_Help(int argc, char** argv, const char* usage) {
  if (argc != 2 || std::strcmp(argv[1], "--help") != 0) return false;
  std::fputs(usage, stdout);
  return true;
}
