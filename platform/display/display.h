// The display: the vertical blank at 59.94 Hz, the frame buffer shown, and the host's ways of
// showing it: PNG files of chosen frames and, when SDL2 is present and a display exists, a window
// (docs/display.md gives the keyboard and game-pad mapping).
//
// Headless (the default) the vertical blank is a virtual event: it comes as soon as every thread
// of the frame clock (below) waits for it, so runs are deterministic. With a window, or with
// `realTime`, it follows real time.
#pragma once
#include <cstdint>

constexpr int DISPLAY_SETBUF_IMMEDIATE = 0;
constexpr int DISPLAY_SETBUF_NEXTFRAME = 1;

int sceDisplaySetMode(int mode, int width, int height);
// Shows the 480 x 272 picture at an address (VRAM), stride in pixels, pixel format 0..3.
int sceDisplaySetFrameBuf(const void* topaddr, int bufferwidth, int pixelformat, int sync);
int sceDisplayGetFrameBuf(void** topaddr, int* bufferwidth, int* pixelformat, int sync);
int sceDisplayWaitVblankStart();
int sceDisplayWaitVblankStartCB();
int sceDisplayWaitVblank();
uint32_t sceDisplayGetVcount();
float sceDisplayGetFramePerSec();

namespace display {

constexpr double kRefreshHz = 59.94;

struct Options {
  const char* pngFolder = nullptr;  // where shown frames go as frame%05u.png; null: none
  uint32_t pngEvery = 0;            // write every N-th shown frame (0: only the chosen ones)
  const uint32_t* pngFrames = nullptr;  // chosen frame numbers (counted from 0)
  int pngFrameCount = 0;
  bool window = false;  // open a window when SDL2 and a display are there
  int windowScale = 2;
  bool realTime = false;  // the blank follows real time also without a window
};

// Applies options (the launcher calls it before the module starts). Returns false when a window
// was asked for and cannot be opened; the display then stays headless.
bool Configure(const Options& options);
// Closes the window and returns once every shown frame's PNG file asked for is written.
void Shutdown();
// Shown frames' PNG files are written in the background, in the order shown: returns once every
// one asked for so far is written.
void WaitPngs();
bool HasWindow();
// The frame clock of headless runs: a thread that has joined it is waited for at every blank, so
// a blank comes only when each joined thread waits for one (sceDisplayWaitVblankStart); after it
// the joined threads go on one at a time, the oldest thread first, each until it waits again or
// leaves. With none joined, a wait gives the next blank at once. Threads that show pictures
// together (a movie's playback thread and the frame loop that waits on it) join; a thread leaves
// before it waits for anything else or ends. Joins are counted (each leave takes one back; quit
// takes all). Ids are kernel thread ids; any thread may join or remove another. In real time the
// blank follows the clock and these change nothing.
void JoinFrameClock(int32_t thread);
void LeaveFrameClock(int32_t thread);
void QuitFrameClock(int32_t thread);
// Blanks given so far.
uint64_t BlankCount();
// Called on the showing thread each time a new picture is shown (after its PNG, if any); null
// removes it. The launcher logs what the game module did in the frame with it.
void SetShownHook(void (*hook)(void* user), void* user);
// A 64-bit FNV-1a hash of the shown picture's 480 x 272 RGB pixels (0 when nothing is shown), so
// two runs can be compared picture by picture without writing them. Only from the shown hook,
// which runs with the display's lock held.
uint64_t HashShownInHook();
// Number of pictures shown so far (each sceDisplaySetFrameBuf with a new picture counts one).
uint32_t ShownFrames();
// Microseconds of display time since start (virtual when headless).
uint64_t TimeMicros();
// Writes the picture now shown to a PNG file; false when nothing is shown or the file fails.
bool WriteShownPng(const char* path);

// The window's pad: buttons in the console's pad bits and the analog stick (0..255, 128 centre).
struct WindowPad {
  uint32_t buttons;
  uint8_t lx, ly;
  bool quit;  // the window was closed
};
WindowPad GetWindowPad();

// Debug text on the shown picture (and the host console): the overrun message of the frame code.
void DebugText(int x, int y, uint32_t color, const char* text);
// The last debug text written and how many were written (tests).
const char* LastDebugText();
uint32_t DebugTextCount();

}  // namespace display
