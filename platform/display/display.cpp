#include "platform/display/display.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ctrl/ctrl.h"
#include "platform/ge/ge.h"
#include "platform/kernel/kernel.h"
#include "platform/memmap/memmap.h"

#ifdef DPX_HAVE_SDL2
#include <SDL.h>
#endif

namespace display {
namespace {

constexpr double kPeriodMicros = 1e6 / kRefreshHz;

std::mutex g_mutex;
Options g_options;
std::string g_pngFolder;
std::vector<uint32_t> g_pngFrames;
uint32_t g_vcount = 0;
uint64_t g_virtualMicros = 0;
uint32_t g_shown = 0;
const void* g_top = nullptr;
int g_stride = 512, g_psm = 3;
std::string g_lastDebug;
uint32_t g_debugCount = 0;
std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
bool g_window = false;

#ifdef DPX_HAVE_SDL2
SDL_Window* g_sdlWindow = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
SDL_GameController* g_pad = nullptr;
WindowPad g_windowPad{0, 128, 128, false};
std::mutex g_padMutex;  // g_windowPad only: the pad reads it with its own lock held
#endif

// Pixel (x, y) of the shown picture as 0xAABBGGRR.
uint32_t ShownPixel(const uint8_t* base, int x, int y) {
  if (g_psm == 3) {
    uint32_t v;
    std::memcpy(&v, base + (size_t(y) * g_stride + x) * 4, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, base + (size_t(y) * g_stride + x) * 2, 2);
  uint32_t r, g, b;
  if (g_psm == 0) {
    r = v & 31; g = (v >> 5) & 63; b = (v >> 11) & 31;
    return ((r << 3) | (r >> 2)) | (((g << 2) | (g >> 4)) << 8) | (((b << 3) | (b >> 2)) << 16);
  }
  if (g_psm == 1) {
    r = v & 31; g = (v >> 5) & 31; b = (v >> 10) & 31;
    return ((r << 3) | (r >> 2)) | (((g << 3) | (g >> 2)) << 8) | (((b << 3) | (b >> 2)) << 16);
  }
  return ((v & 15) * 17) | ((((v >> 4) & 15) * 17) << 8) | ((((v >> 8) & 15) * 17) << 16);
}

// The shown picture as 480 x 272 RGB rows.
bool ShownRgb(std::vector<uint8_t>& rgb) {
  if (!g_top) return false;
  uint32_t a = plat::Addr(g_top);
  size_t bytes = (size_t(271) * g_stride + 480) * (g_psm == 3 ? 4 : 2);
  if (!plat::IsConsoleMemory(a, uint32_t(bytes))) return false;
  const auto* base = static_cast<const uint8_t*>(g_top);
  rgb.resize(480 * 272 * 3);
  if (g_psm == 3) {  // the common case, without the per-pixel format switch
    for (int y = 0; y < 272; ++y) {
      const uint8_t* in = base + size_t(y) * g_stride * 4;
      uint8_t* o = &rgb[size_t(y) * 480 * 3];
      for (int x = 0; x < 480; ++x, in += 4, o += 3) {
        o[0] = in[0];
        o[1] = in[1];
        o[2] = in[2];
      }
    }
    return true;
  }
  for (int y = 0; y < 272; ++y)
    for (int x = 0; x < 480; ++x) {
      uint32_t p = ShownPixel(base, x, y);
      uint8_t* o = &rgb[(size_t(y) * 480 + x) * 3];
      o[0] = uint8_t(p);
      o[1] = uint8_t(p >> 8);
      o[2] = uint8_t(p >> 16);
    }
  return true;
}

// Frames are written by libpng as 8-bit RGB, with zlib's fastest level and no row filter: that
// keeps the writing of a frame to a few milliseconds (the row filters cost more time than they
// save bytes on pictures of flat and smoothly shaded surfaces), and such pictures still shrink to
// a small part of their raw size.
constexpr int kPngLevel = 1;
constexpr int kPngFilters = PNG_FILTER_NONE;

bool WritePng(const char* path, const std::vector<uint8_t>& rgb, int w, int h) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool ok = false;  // read after a long jump out of libpng
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kPngLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kPngFilters);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, rgb.data() + size_t(y) * size_t(w) * 3);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 && ok;
}

// Shown frames' PNG files are compressed and written by a thread of their own, so that a frame
// loop writing pictures spends on each only the copy of its pixels. At most kPngQueued pictures
// wait (the showing thread waits for room); WaitPngs and Shutdown return once every picture asked
// for is written.
class PngWriter {
 public:
  ~PngWriter() {
    Wait();
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void Put(std::string path, std::vector<uint8_t> rgb) {
    std::unique_lock<std::mutex> lock(m_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    changed_.wait(lock, [this] { return queue_.size() < kPngQueued; });
    queue_.push_back(Job{std::move(path), std::move(rgb)});
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [this] { return queue_.empty() && !writing_; });
  }

 private:
  struct Job {
    std::string path;
    std::vector<uint8_t> rgb;
  };
  static constexpr size_t kPngQueued = 4;
  void Loop() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      changed_.notify_all();  // room for the next
      lock.unlock();
      if (!WritePng(job.path.c_str(), job.rgb, 480, 272)) std::fprintf(stderr, "display: cannot write %s\n", job.path.c_str());
      lock.lock();
      writing_ = false;
      changed_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  bool writing_ = false, stop_ = false;
  std::thread thread_;
};

PngWriter& Pngs() {
  static PngWriter writer;
  return writer;
}

void PresentWindow() {
#ifdef DPX_HAVE_SDL2
  if (!g_window) return;
  std::vector<uint8_t> rgb;
  if (ShownRgb(rgb)) {
    SDL_UpdateTexture(g_texture, nullptr, rgb.data(), 480 * 3);
    SDL_RenderClear(g_renderer);
    SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
    SDL_RenderPresent(g_renderer);
  }
#endif
}

void PumpWindow() {
#ifdef DPX_HAVE_SDL2
  if (!g_window) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      std::lock_guard<std::mutex> lock(g_padMutex);
      g_windowPad.quit = true;
    }
    if (e.type == SDL_CONTROLLERDEVICEADDED && !g_pad) g_pad = SDL_GameControllerOpen(e.cdevice.which);
  }
  // Keyboard and game pad: see docs/display.md.
  const uint8_t* k = SDL_GetKeyboardState(nullptr);
  struct Map {
    SDL_Scancode key;
    SDL_GameControllerButton button;
    uint32_t bit;
  };
  static const Map kMap[] = {
      {SDL_SCANCODE_BACKSPACE, SDL_CONTROLLER_BUTTON_BACK, 0x1},
      {SDL_SCANCODE_RETURN, SDL_CONTROLLER_BUTTON_START, 0x8},
      {SDL_SCANCODE_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, 0x10},
      {SDL_SCANCODE_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x20},
      {SDL_SCANCODE_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x40},
      {SDL_SCANCODE_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x80},
      {SDL_SCANCODE_Q, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x100},
      {SDL_SCANCODE_E, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x200},
      {SDL_SCANCODE_I, SDL_CONTROLLER_BUTTON_Y, 0x1000},
      {SDL_SCANCODE_L, SDL_CONTROLLER_BUTTON_B, 0x2000},
      {SDL_SCANCODE_K, SDL_CONTROLLER_BUTTON_A, 0x4000},
      {SDL_SCANCODE_J, SDL_CONTROLLER_BUTTON_X, 0x8000},
  };
  uint32_t b = 0;
  for (const Map& m : kMap)
    if (k[m.key] || (g_pad && SDL_GameControllerGetButton(g_pad, m.button))) b |= m.bit;
  int lx = 128, ly = 128;
  if (k[SDL_SCANCODE_A]) lx = 0;
  if (k[SDL_SCANCODE_D]) lx = 255;
  if (k[SDL_SCANCODE_W]) ly = 0;
  if (k[SDL_SCANCODE_S]) ly = 255;
  if (g_pad) {
    int ax = SDL_GameControllerGetAxis(g_pad, SDL_CONTROLLER_AXIS_LEFTX);
    int ay = SDL_GameControllerGetAxis(g_pad, SDL_CONTROLLER_AXIS_LEFTY);
    if (ax < -4000 || ax > 4000) lx = (ax + 32768) >> 8;
    if (ay < -4000 || ay > 4000) ly = (ay + 32768) >> 8;
    if (SDL_GameControllerGetAxis(g_pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16000) b |= 0x100;
    if (SDL_GameControllerGetAxis(g_pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16000) b |= 0x200;
  }
  std::lock_guard<std::mutex> lock(g_padMutex);
  g_windowPad.buttons = b;
  g_windowPad.lx = uint8_t(lx);
  g_windowPad.ly = uint8_t(ly);
#endif
}

#ifdef DPX_HAVE_SDL2
bool WindowLiveSource(uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  std::lock_guard<std::mutex> lock(g_padMutex);
  *buttons = g_windowPad.buttons;
  *lx = g_windowPad.lx;
  *ly = g_windowPad.ly;
  return true;
}
#endif

void (*g_shownHook)(void*) = nullptr;
void* g_shownHookUser = nullptr;

void OnShown() {
  ge::EndFrame();
  uint32_t n = g_shown++;
  bool want = g_options.pngEvery && (n % g_options.pngEvery) == 0;
  for (uint32_t f : g_pngFrames) want |= f == n;
  if (want && !g_pngFolder.empty()) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/frame%05u.png", g_pngFolder.c_str(), n);
    std::vector<uint8_t> rgb;
    if (ShownRgb(rgb))
      Pngs().Put(path, std::move(rgb));
    else
      std::fprintf(stderr, "display: cannot write %s\n", path);
  }
  if (g_shownHook != nullptr) g_shownHook(g_shownHookUser);
  PresentWindow();
}

// The vertical blank. In real time it follows the steady clock: a wait sleeps to the next period
// boundary after it began, and every thread that waits meets the same blank. Headless it is a
// virtual event that comes when every thread of the frame clock waits for it (and at once when no
// thread has joined the clock). After a blank the joined threads go on one at a time, the oldest
// thread first, each until it waits again or leaves: so what each of them reads of the
// others' work is the same on every run, whatever the host's scheduling.
std::condition_variable g_blankChanged;
uint64_t g_blanks = 0;  // blanks so far (the field count the waits are measured against)
bool g_firing = false;  // a blank is being given (its listeners run)
// Threads of the frame clock and their joins not yet left, by thread id: kernel ids grow with
// each thread made, so this is also the order of going on after a blank.
std::map<int32_t, int> g_joined;
std::multiset<int32_t> g_waiting;  // threads waiting for a blank now
std::deque<int32_t> g_pending;     // joined threads still to go on after the last blank
int32_t g_running = 0;             // the joined thread going on now (0: none)

bool JoinedAllWaiting() {
  for (const auto& [id, count] : g_joined)
    if (g_waiting.count(id) == 0) return false;
  return true;
}

// Lets the next joined thread of the last blank go on (g_mutex held).
void ReleaseNext() {
  g_running = 0;
  while (!g_pending.empty() && g_running == 0) {
    const int32_t id = g_pending.front();
    g_pending.pop_front();
    if (g_joined.count(id) != 0) g_running = id;
  }
  g_blankChanged.notify_all();
}

// Headless: waits (g_mutex held through `lock`) for the next blank, giving it when this wait
// completes the frame clock.
void WaitVirtualBlank(std::unique_lock<std::mutex>& lock) {
  const int32_t self = sceKernelGetThreadId();
  const uint64_t target = g_blanks + (g_firing ? 2 : 1);
  g_waiting.insert(self);
  if (g_running == self) ReleaseNext();
  for (;;) {
    const bool joined = g_joined.count(self) != 0;
    if (g_blanks >= target && (!joined || g_running == self)) break;
    if (!g_firing && g_running == 0 && g_pending.empty() && JoinedAllWaiting()) {
      g_firing = true;
      ++g_vcount;
      g_virtualMicros = uint64_t(double(g_vcount) * kPeriodMicros);
      lock.unlock();
      // The kernel's clock, the pad and the sound output move on with the blank (outside the
      // lock: the sound output may hold the blank until its producer has caught up).
      plat::KernelNotifyVblank();
      lock.lock();
      ++g_blanks;
      g_firing = false;
      g_pending.clear();
      for (const auto& [id, count] : g_joined) g_pending.push_back(id);
      ReleaseNext();
      continue;
    }
    g_blankChanged.wait(lock);
  }
  g_waiting.erase(g_waiting.find(self));
  g_blankChanged.notify_all();
}

// Real time: sleeps to the next period boundary; the first waiter past it gives the blank.
void WaitRealBlank(std::unique_lock<std::mutex>& lock) {
  const auto start = g_start;
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  const uint32_t next = std::max(g_vcount, uint32_t(us / kPeriodMicros)) + 1;
  lock.unlock();
  std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(double(next) * kPeriodMicros)));
  lock.lock();
  if (g_vcount >= next) return;
  g_vcount = next;
  g_virtualMicros = uint64_t(double(g_vcount) * kPeriodMicros);
  ++g_blanks;
  lock.unlock();
  plat::KernelNotifyVblank();
  PumpWindow();
  lock.lock();
}

}  // namespace

bool Configure(const Options& options) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_options = options;
  g_pngFolder = options.pngFolder ? options.pngFolder : "";
  g_pngFrames.assign(options.pngFrames, options.pngFrames + (options.pngFrames ? options.pngFrameCount : 0));
  if (!options.window) return true;
#ifdef DPX_HAVE_SDL2
  if (g_window) return true;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) return false;
  int s = options.windowScale > 0 ? options.windowScale : 1;
  g_sdlWindow = SDL_CreateWindow("dpx1", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 480 * s, 272 * s, 0);
  if (!g_sdlWindow) {
    SDL_Quit();
    return false;
  }
  g_renderer = SDL_CreateRenderer(g_sdlWindow, -1, 0);
  g_texture = g_renderer ? SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, 480, 272) : nullptr;
  if (!g_texture) {
    SDL_DestroyWindow(g_sdlWindow);
    SDL_Quit();
    return false;
  }
  for (int i = 0; i < SDL_NumJoysticks() && !g_pad; ++i)
    if (SDL_IsGameController(i)) g_pad = SDL_GameControllerOpen(i);
  g_window = true;
  plat::CtrlSetLiveSource(WindowLiveSource);
  g_start = std::chrono::steady_clock::now() - std::chrono::microseconds(g_virtualMicros);
  return true;
#else
  return false;
#endif
}

void WaitPngs() { Pngs().Wait(); }

void Shutdown() {
  WaitPngs();
  std::lock_guard<std::mutex> lock(g_mutex);
#ifdef DPX_HAVE_SDL2
  if (g_window) {
    plat::CtrlSetLiveSource(nullptr);
    if (g_pad) SDL_GameControllerClose(g_pad);
    SDL_DestroyTexture(g_texture);
    SDL_DestroyRenderer(g_renderer);
    SDL_DestroyWindow(g_sdlWindow);
    SDL_Quit();
    g_pad = nullptr;
  }
#endif
  g_window = false;
}

bool HasWindow() { return g_window; }

void JoinFrameClock(int32_t thread) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_joined[thread];
  g_blankChanged.notify_all();
}

namespace {
void Drop(int32_t thread, bool all) {
  auto it = g_joined.find(thread);
  if (it != g_joined.end() && (all || --it->second <= 0)) g_joined.erase(it);
  if (g_running == thread && g_joined.count(thread) == 0) ReleaseNext();
  g_blankChanged.notify_all();
}
}  // namespace

void LeaveFrameClock(int32_t thread) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Drop(thread, false);
}

void QuitFrameClock(int32_t thread) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Drop(thread, true);
}

uint64_t BlankCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_blanks;
}
uint32_t ShownFrames() { return g_shown; }

void SetShownHook(void (*hook)(void* user), void* user) {
  g_shownHook = hook;
  g_shownHookUser = user;
}
uint64_t TimeMicros() { return g_virtualMicros; }

namespace {
// 64-bit FNV-1a in two 32-bit halves. Its prime is 2^40 + 0x1B3, so a step multiplies only the
// low half by the prime's low part at full width; the 2^40 part adds the low half, shifted, to
// the high half. On this 32-bit target that is a third of the work of a 64-bit multiply, and the
// step is done for every byte of every hashed frame.
struct Fnv1a {
  uint32_t lo = 0x84222325u, hi = 0xCBF29CE4u;
  void Add(uint32_t byte) {
    lo ^= byte;
    const uint64_t t = uint64_t(lo) * 0x1B3u;
    hi = hi * 0x1B3u + (lo << 8) + uint32_t(t >> 32);
    lo = uint32_t(t);
  }
  uint64_t Value() const { return uint64_t(hi) << 32 | lo; }
};
}  // namespace

uint64_t HashShownInHook() {
  if (!g_top) return 0;
  Fnv1a h;
  if (g_psm == 3) {  // the common case: straight from the frame buffer, as ShownRgb would copy it
    if (!plat::IsConsoleMemory(plat::Addr(g_top), uint32_t((size_t(271) * g_stride + 480) * 4))) return 0;
    for (int y = 0; y < 272; ++y) {
      const uint8_t* in = static_cast<const uint8_t*>(g_top) + size_t(y) * g_stride * 4;
      for (const uint8_t* end = in + 480 * 4; in != end; in += 4) {
        h.Add(in[0]);
        h.Add(in[1]);
        h.Add(in[2]);
      }
    }
    return h.Value();
  }
  static std::vector<uint8_t> rgb;
  if (!ShownRgb(rgb)) return 0;
  // Walked by pointer: soaks hash every frame in the unoptimised sanitizer build, where the
  // vector's iterators would be calls.
  for (const uint8_t *p = rgb.data(), *end = p + rgb.size(); p != end; ++p) h.Add(*p);
  return h.Value();
}

bool WriteShownPng(const char* path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<uint8_t> rgb;
  return ShownRgb(rgb) && WritePng(path, rgb, 480, 272);
}

WindowPad GetWindowPad() {
#ifdef DPX_HAVE_SDL2
  std::lock_guard<std::mutex> lock(g_padMutex);
  if (g_window) return g_windowPad;
#endif
  return WindowPad{0, 128, 128, false};
}

void DebugText(int x, int y, uint32_t color, const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lastDebug = text ? text : "";
  ++g_debugCount;
  std::fprintf(stderr, "[screen %d,%d #%08X] %s\n", x, y, color, g_lastDebug.c_str());
}

const char* LastDebugText() { return g_lastDebug.c_str(); }
uint32_t DebugTextCount() { return g_debugCount; }

}  // namespace display

using namespace display;

int sceDisplaySetMode(int, int, int) { return 0; }

int sceDisplaySetFrameBuf(const void* topaddr, int bufferwidth, int pixelformat, int) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_top = topaddr;
  g_stride = bufferwidth > 0 ? bufferwidth : 512;
  g_psm = pixelformat & 3;
  if (topaddr) OnShown();
  return 0;
}

int sceDisplayGetFrameBuf(void** topaddr, int* bufferwidth, int* pixelformat, int) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (topaddr) *topaddr = const_cast<void*>(g_top);
  if (bufferwidth) *bufferwidth = g_stride;
  if (pixelformat) *pixelformat = g_psm;
  return 0;
}

int sceDisplayWaitVblankStart() {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (!g_window && !g_options.realTime)
    WaitVirtualBlank(lock);
  else
    WaitRealBlank(lock);
  return 0;
}
int sceDisplayWaitVblankStartCB() { return sceDisplayWaitVblankStart(); }
int sceDisplayWaitVblank() { return sceDisplayWaitVblankStart(); }
uint32_t sceDisplayGetVcount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_vcount;
}
float sceDisplayGetFramePerSec() { return float(kRefreshHz); }
