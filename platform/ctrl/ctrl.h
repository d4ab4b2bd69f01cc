// The host's stand-in for the console's pad: samples taken at every vertical blank into a
// 64-sample buffer and a latch, fed by a pad script, by a live source (the window's keyboard or
// game pad), or by a neutral pad, in that order of preference.
//
// Pad script format: docs/formats/padscript.md.
#pragma once
#include <cstdint>
#include <string>

// Button bits.
constexpr uint32_t CTRL_SELECT = 0x000001u;
constexpr uint32_t CTRL_START = 0x000008u;
constexpr uint32_t CTRL_UP = 0x000010u;
constexpr uint32_t CTRL_RIGHT = 0x000020u;
constexpr uint32_t CTRL_DOWN = 0x000040u;
constexpr uint32_t CTRL_LEFT = 0x000080u;
constexpr uint32_t CTRL_LTRIGGER = 0x000100u;
constexpr uint32_t CTRL_RTRIGGER = 0x000200u;
constexpr uint32_t CTRL_TRIANGLE = 0x001000u;
constexpr uint32_t CTRL_CIRCLE = 0x002000u;
constexpr uint32_t CTRL_CROSS = 0x004000u;
constexpr uint32_t CTRL_SQUARE = 0x008000u;
constexpr uint32_t CTRL_HOME = 0x010000u;

constexpr int32_t CTRL_MODE_DIGITAL = 0;
constexpr int32_t CTRL_MODE_ANALOG = 1;
constexpr int32_t CTRL_BUFFER_SAMPLES = 64;
constexpr int32_t CTRL_ERROR_INVALID_ARG = int32_t(0x80000107u);

// One pad sample (16 bytes).
struct CtrlData {
  uint32_t timeStamp;  // system time (low word) of the sample
  uint32_t buttons;
  uint8_t lx;          // stick, 0 left .. 128 centre .. 255 right
  uint8_t ly;          // 0 up .. 255 down
  uint8_t reserved[6];
};
static_assert(sizeof(CtrlData) == 16);

// The latch (16 bytes): buttons that went down and up since the latch was last read, and the
// buttons down and up at the latest sample.
struct CtrlLatch {
  uint32_t make;
  uint32_t brk;
  uint32_t press;
  uint32_t release;
};
static_assert(sizeof(CtrlLatch) == 16);

extern "C" {
// Result: the previous value. Only cycle 0 (sample at each vertical blank) is kept by the host.
int32_t sceCtrlSetSamplingCycle(int32_t cycle);
int32_t sceCtrlGetSamplingCycle(int32_t* cycle);
// CTRL_MODE_DIGITAL reports the stick centred. Result: the previous mode.
int32_t sceCtrlSetSamplingMode(int32_t mode);
int32_t sceCtrlGetSamplingMode(int32_t* mode);
// The latest `count` samples (1..64), oldest first, without taking them. Result: samples given.
int32_t sceCtrlPeekBufferPositive(CtrlData* data, int32_t count);
// Takes up to `count` samples from the buffer, oldest first. With an empty buffer it gives the
// latest sample once more instead of waiting for the next blank (noted once).
int32_t sceCtrlReadBufferPositive(CtrlData* data, int32_t count);
// Result: samples since the latch was last read. Read also starts a new latch period.
int32_t sceCtrlPeekLatch(CtrlLatch* latch);
int32_t sceCtrlReadLatch(CtrlLatch* latch);
}

namespace plat {

// A live pad source: fills the buttons and stick bytes and returns true, or returns false when
// it has nothing (the pad is then neutral). The display layer sets it when a window is open;
// it is called at each sample, on the thread that reports the vertical blank, with the pad's
// lock held (so it must not call the pad's functions).
typedef bool (*CtrlLiveSourceFn)(uint32_t* buttons, uint8_t* lx, uint8_t* ly);
void CtrlSetLiveSource(CtrlLiveSourceFn fn);  // null removes it

// Pad scripts. Parse keeps the script that was loaded before when the text has an error, and
// then writes "line N: what" into *error. Load reads a file the same way.
bool CtrlParsePadScript(const std::string& text, std::string* error);
bool CtrlLoadPadScript(const char* path, std::string* error);
void CtrlClearPadScript();
bool CtrlHasPadScript();
// The random pad: a generator seeded with `seed` presses buttons and holds them for 1 to `hold`
// frames, sweeps the stick, presses START and SELECT now and then and every button at once once in
// a while; the same seed gives the same presses. With a script it takes over at the frame after
// the script's last (CtrlRandomPadStart), so a soak can start from any point of a scripted run.
void CtrlSetRandomPad(uint64_t seed, uint32_t hold);
void CtrlClearRandomPad();
uint32_t CtrlRandomPadStart();
// What the script (and the random pad after it) gives for a frame (buttons, stick); neutral
// outside the script's ranges when there is no random pad.
void CtrlScriptFrame(uint32_t frame, uint32_t* buttons, uint8_t* lx, uint8_t* ly);
// The script frame the pad is at: frames are 1/30 s (two vertical blanks), counted from the
// first read of the pad after the script was loaded.
uint32_t CtrlCurrentScriptFrame();
// Stops the script clock until the pad is read again, which then goes on from the frame it stood
// at: between two levels the blanks of the next level's loading (as many as that takes in real
// time) do not move a script or random pad, so a run of several levels replays.
void CtrlHoldPadClock();

// Takes one sample now (what a vertical blank does; the kernel's vblank notice calls it).
void CtrlSample();
// Empties the buffer and the latch, forgets the script position and the sampling settings.
void CtrlReset();

}  // namespace plat
