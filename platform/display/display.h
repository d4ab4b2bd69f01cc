// The display: the vertical blank at 59.94 Hz, the frame buffer shown, and the host's ways of
// showing it: PNG files of chosen frames and, when SDL2 is present and a display exists, a window
// (docs/display.md gives the keyboard and game-pad mapping).
//
// Headless (the default) the vertical blank is a virtual clock: each wait advances it by one
// period and returns at once, so runs are deterministic. With a window it follows real time.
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
};

// Applies options (the launcher calls it before the module starts). Returns false when a window
// was asked for and cannot be opened; the display then stays headless.
bool Configure(const Options& options);
void Shutdown();
bool HasWindow();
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
