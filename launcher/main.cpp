/*
 * Parses the command line and passes the options to LAUNCHER_Run, whose result becomes the exit
 * status; a help request ends with 0.
 */
#include <cstdio>
#include <string>

#include "launcher/launcher.h"

int main(int argc, char** argv) {
  LauncherOptions options;
  std::string error;
  if (!LAUNCHER_ParseOptions(argc, argv, &options, &error)) {
    if (error.empty()) {
      std::fputs(LAUNCHER_Usage(), stdout);
      return 0;
    }
    std::fprintf(stderr, "%s\n", error.c_str());
    return LAUNCHER_BAD_USAGE;
  }
  return LAUNCHER_Run(options);
}
