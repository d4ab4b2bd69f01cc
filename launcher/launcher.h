// The host launcher: plays the part of the console's launcher and OS for the game module.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct LauncherOptions {
  std::string modulePath;   // the game module; default: dpx1.so beside the launcher
  std::string discDir;      // folder that "disc0:" maps to
  std::string hostDir;      // folder that "host0:" maps to (off when empty)
  std::string padScript;    // pad script file (neutral pad when empty)
  bool padRandom = false;   // a random pad after the script (or from the start)
  uint64_t padSeed = 0;     // its seed
  uint32_t padHold = 20;    // the longest a random press is held, in frames
  bool frameHash = false;   // print a hash of each shown frame and of the whole run
  std::string saveDir;      // where the saved game lives (default: the user's data folder)
  int64_t frames = -1;      // end the level after this many frames (-1: no limit)
  int runs = 1;             // most runs of the module, one level each
  double watchdogSeconds = 30.0;  // a phase (save, disc, module load, run) with no progress for this long ends the launcher
  bool realTime = false;    // pace in real time instead of the virtual clock
  bool saveAtExit = false;  // store the game state when the launcher ends
  std::string pngDir;       // shown frames go here as PNG files (none when empty)
  std::string wavFile;      // the sound output goes into this WAV file (none when empty)
  uint32_t pngEvery = 30;   // every N-th shown frame
  bool window = false;      // show the game in a window
  std::string traceFile;    // display-list trace (none when empty)
  std::string geRecordFile; // recording of the graphics engine's work (none when empty)
  std::vector<std::pair<uint32_t, uint32_t>> geRecordFrames;  // the shown frames it holds
  std::string cameraLog;    // one line per played frame: the camera and its target (none when empty)
  bool geReference = false; // draw with the graphics engine's reference rasterizer
  int geWorkers = 0;        // the engine's drawing threads on the fast path (0: one per processor)
  std::vector<std::pair<uint32_t, uint32_t>> mobyDump;  // frame ranges whose end the module dumps
  uint32_t openScreen = 0, openScreenFrame = 0;  // --open-screen ID@FRAME (0: none)
};

// Exit statuses of the launcher.
enum : int {
  LAUNCHER_OK = 0,            // every run ended normally
  LAUNCHER_BOOT_FAILED = 1,   // the module could not boot its level, or the disc or host folder is missing
  LAUNCHER_BAD_USAGE = 2,     // bad command line, or the module could not be loaded
  LAUNCHER_STUCK = 3,         // the watchdog ended a run that made no progress
};

// Parses the command line; returns false with a message in `error` (empty for --help).
bool LAUNCHER_ParseOptions(int argc, char** argv, LauncherOptions* out, std::string* error);
const char* LAUNCHER_Usage(void);

// Runs the module for up to options.runs levels. Returns an exit status above.
int LAUNCHER_Run(const LauncherOptions& options);
