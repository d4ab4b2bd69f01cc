#include "platform/ctrl/ctrl.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include "platform/notice/notice.h"

namespace plat {
namespace {

constexpr uint32_t kOpenEnd = 0xFFFFFFFFu;
constexpr uint32_t kBlanksPerFrame = 2;  // the game runs at 30 frames per second on 60 Hz

// The buttons the random pad presses on its own, and the two it presses only now and then. HOME
// is left out: on the console it belongs to the system, not the game.
constexpr uint32_t kRandomButtons[] = {CTRL_UP, CTRL_RIGHT, CTRL_DOWN, CTRL_LEFT, CTRL_LTRIGGER, CTRL_RTRIGGER,
                                       CTRL_TRIANGLE, CTRL_CIRCLE, CTRL_CROSS, CTRL_SQUARE, CTRL_START, CTRL_SELECT};
constexpr int kRandomButtonCount = int(sizeof kRandomButtons / sizeof kRandomButtons[0]);
constexpr int kRandomRareButtons = 2;  // the last ones of the list: START and SELECT
constexpr uint32_t kEveryButton = CTRL_UP | CTRL_RIGHT | CTRL_DOWN | CTRL_LEFT | CTRL_LTRIGGER | CTRL_RTRIGGER |
                                  CTRL_TRIANGLE | CTRL_CIRCLE | CTRL_CROSS | CTRL_SQUARE | CTRL_START | CTRL_SELECT;

// One line of a pad script.
struct ScriptLine {
  uint32_t from;
  uint32_t to;  // inclusive; kOpenEnd for "N-"
  bool setsButtons;
  uint32_t buttons;
  bool setsStick;
  uint8_t lx, ly;
};

// The random pad's state at one frame; stepping it once gives the next frame's.
struct RandomPad {
  uint64_t seed = 0;
  uint32_t hold = 1;
  uint64_t rng = 0;
  uint32_t frame = 0;  // the frame the state below is for (relative to the pad's first frame)
  bool started = false;
  uint32_t holdLeft[kRandomButtonCount] = {};  // frames each button stays down
  uint32_t burstLeft = 0;                       // frames of a burst of every button
  int32_t fromX = 128, fromY = 128, toX = 128, toY = 128;  // the stick's sweep
  uint32_t sweepAt = 0, sweepSpan = 1;
};

struct State {
  int32_t cycle = 0;
  int32_t mode = CTRL_MODE_DIGITAL;
  CtrlData ring[CTRL_BUFFER_SAMPLES] = {};
  int next = 0;    // ring slot of the next sample
  int stored = 0;  // samples in the ring (at most 64)
  int unread = 0;  // samples not yet taken by a read
  CtrlData latest = {0, 0, 128, 128, {}};
  uint32_t make = 0, brk = 0, held = 0;
  int32_t samplesSinceLatch = 0;
  std::vector<ScriptLine> script;
  bool hasScript = false;
  bool anchored = false;      // the script clock has started
  bool clockHeld = false;     // the clock stands until the next read, which goes on from it
  uint64_t scriptSamples = 0;  // samples since the script clock started
  bool hasRandom = false;
  uint32_t randomFrom = 0;  // the first frame the random pad gives: the one after the script's last
  RandomPad random;
};

std::mutex g_lock;
State g_state;
std::atomic<CtrlLiveSourceFn> g_live{nullptr};

void Evaluate(const std::vector<ScriptLine>& script, uint32_t frame, uint32_t* buttons, uint8_t* lx,
              uint8_t* ly) {
  *buttons = 0;
  *lx = *ly = 128;
  for (const ScriptLine& l : script) {
    if (frame < l.from || frame > l.to) continue;
    if (l.setsButtons) *buttons = l.buttons;
    if (l.setsStick) {
      *lx = l.lx;
      *ly = l.ly;
    }
  }
}

// splitmix64: small, fast and the same on every host.
uint64_t NextRandom(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A number from 0 to n - 1.
uint32_t Below(uint64_t* state, uint32_t n) { return uint32_t(NextRandom(state) % n); }

void StartRandom(RandomPad* r) {
  r->rng = r->seed;
  r->frame = 0;
  r->started = true;
  r->burstLeft = 0;
  std::memset(r->holdLeft, 0, sizeof r->holdLeft);
  r->fromX = r->fromY = r->toX = r->toY = 128;
  r->sweepAt = 0;
  r->sweepSpan = 1;
}

// One frame of careless play: each button goes down now and then and stays down for 1 to `hold`
// frames; START and SELECT only rarely and briefly; once in a while every button at once; the
// stick sweeps from one place to another, often to a corner or an edge, now and then to the centre.
void StepRandom(RandomPad* r) {
  ++r->frame;
  for (int i = 0; i < kRandomButtonCount; ++i) {
    const bool rare = i >= kRandomButtonCount - kRandomRareButtons;
    if (r->holdLeft[i] > 0) {
      --r->holdLeft[i];
    } else if (Below(&r->rng, rare ? 240 : 10) == 0) {
      r->holdLeft[i] = 1 + Below(&r->rng, rare ? 3 : r->hold);
    }
  }
  if (r->burstLeft > 0) {
    --r->burstLeft;
  } else if (Below(&r->rng, 400) == 0) {
    r->burstLeft = 1 + Below(&r->rng, std::max<uint32_t>(1, r->hold / 2));
  }
  if (++r->sweepAt >= r->sweepSpan) {
    r->fromX = r->toX;
    r->fromY = r->toY;
    const uint32_t kind = Below(&r->rng, 8);
    if (kind == 0) {
      r->toX = r->toY = 128;
    } else if (kind < 4) {  // a corner or an edge: the stick pushed all the way
      r->toX = int32_t(Below(&r->rng, 3)) * 255 / 2;
      r->toY = int32_t(Below(&r->rng, 3)) * 255 / 2;
    } else {
      r->toX = int32_t(Below(&r->rng, 256));
      r->toY = int32_t(Below(&r->rng, 256));
    }
    r->sweepAt = 0;
    r->sweepSpan = 1 + Below(&r->rng, 2 * r->hold);
  }
}

// What the random pad gives at a frame counted from its first; frames are asked in order, so the
// state steps once a frame (it starts again from the seed should an earlier frame be asked for).
void RandomFrame(RandomPad* r, uint32_t frame, uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  if (!r->started || frame < r->frame) StartRandom(r);
  while (r->frame < frame) StepRandom(r);
  uint32_t b = r->burstLeft > 0 ? kEveryButton : 0;
  for (int i = 0; i < kRandomButtonCount; ++i)
    if (r->holdLeft[i] > 0) b |= kRandomButtons[i];
  *buttons = b;
  *lx = uint8_t(r->fromX + (r->toX - r->fromX) * int32_t(r->sweepAt) / int32_t(r->sweepSpan));
  *ly = uint8_t(r->fromY + (r->toY - r->fromY) * int32_t(r->sweepAt) / int32_t(r->sweepSpan));
}

// The pad a driven frame gives: the script's, then the random pad's after the script's last frame.
void DrivenFrame(State& s, uint32_t frame, uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  if (s.hasRandom && frame >= s.randomFrom) {
    RandomFrame(&s.random, frame - s.randomFrom, buttons, lx, ly);
  } else {
    Evaluate(s.script, frame, buttons, lx, ly);
  }
}

bool Driven(const State& s) { return s.hasScript || s.hasRandom; }

// The first frame after the script's last: the end of its last range (the start of an open one).
uint32_t AfterScript(const std::vector<ScriptLine>& script) {
  uint32_t last = 0;
  bool any = false;
  for (const ScriptLine& l : script) {
    last = std::max(last, l.to == kOpenEnd ? l.from : l.to);
    any = true;
  }
  return any ? last + 1 : 0;
}

uint32_t ScriptFrameLocked() {
  return static_cast<uint32_t>(g_state.scriptSamples / kBlanksPerFrame);
}

// Takes one sample from the script, the live source or the neutral pad (g_lock held).
void SampleLocked() {
  State& s = g_state;
  uint32_t buttons = 0;
  uint8_t lx = 128, ly = 128;
  if (Driven(s)) {
    DrivenFrame(s, ScriptFrameLocked(), &buttons, &lx, &ly);
    if (s.anchored) ++s.scriptSamples;
  } else if (CtrlLiveSourceFn live = g_live.load()) {
    if (!live(&buttons, &lx, &ly)) {
      buttons = 0;
      lx = ly = 128;
    }
  }
  if (s.mode != CTRL_MODE_ANALOG) lx = ly = 128;
  CtrlData d = {sceKernelGetSystemTimeLow(), buttons, lx, ly, {}};
  s.latest = d;
  s.ring[s.next] = d;
  s.next = (s.next + 1) % CTRL_BUFFER_SAMPLES;
  if (s.stored < CTRL_BUFFER_SAMPLES) ++s.stored;
  if (s.unread < CTRL_BUFFER_SAMPLES) ++s.unread;
  s.make |= buttons & ~s.held;
  s.brk |= s.held & ~buttons;
  s.held = buttons;
  ++s.samplesSinceLatch;
}

// A read by the game starts the script clock; the pad then shows frame 0 at once (g_lock held).
void OnRead() {
  State& s = g_state;
  if (!Driven(s) || s.anchored) return;
  s.anchored = true;
  if (!s.clockHeld) s.scriptSamples = 0;
  s.clockHeld = false;
  SampleLocked();
}

// Copies the newest `count` samples of the ring, oldest first.
int CopyRecent(CtrlData* data, int count) {
  const State& s = g_state;
  for (int i = 0; i < count; ++i) {
    const int slot = (s.next - count + i + 2 * CTRL_BUFFER_SAMPLES) % CTRL_BUFFER_SAMPLES;
    data[i] = s.ring[slot];
  }
  return count;
}

void FillLatch(CtrlLatch* latch) {
  const State& s = g_state;
  latch->make = s.make;
  latch->brk = s.brk;
  latch->press = s.held;
  latch->release = ~s.held;
}

void SampleAtBlank() { CtrlSample(); }

// The pad samples at every vertical blank from program start.
[[maybe_unused]] const bool g_listening = KernelAddVblankListener(SampleAtBlank);

// ---- Pad script parsing ----

struct ButtonName {
  const char* name;
  uint32_t bit;
};
const ButtonName kButtons[] = {
    {"SELECT", CTRL_SELECT}, {"START", CTRL_START},       {"UP", CTRL_UP},         {"RIGHT", CTRL_RIGHT},
    {"DOWN", CTRL_DOWN},     {"LEFT", CTRL_LEFT},         {"L", CTRL_LTRIGGER},    {"R", CTRL_RTRIGGER},
    {"TRIANGLE", CTRL_TRIANGLE}, {"CIRCLE", CTRL_CIRCLE}, {"CROSS", CTRL_CROSS},   {"SQUARE", CTRL_SQUARE},
    {"HOME", CTRL_HOME},
};

std::string Upper(std::string w) {
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return w;
}

// Reads an unsigned decimal (or 0x hex) number that fills the whole word.
bool Number(const std::string& w, uint64_t limit, uint64_t* out) {
  if (w.empty() || w[0] == '-' || w[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(w.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > limit) return false;
  *out = v;
  return true;
}

bool ParseRange(const std::string& w, ScriptLine* l) {
  const size_t dash = w.find('-');
  uint64_t a = 0, b = 0;
  if (dash == std::string::npos) {
    if (!Number(w, kOpenEnd - 1, &a)) return false;
    l->from = l->to = static_cast<uint32_t>(a);
    return true;
  }
  if (!Number(w.substr(0, dash), kOpenEnd - 1, &a)) return false;
  const std::string rest = w.substr(dash + 1);
  if (rest.empty()) {
    b = kOpenEnd;
  } else if (!Number(rest, kOpenEnd - 1, &b) || b < a) {
    return false;
  }
  l->from = static_cast<uint32_t>(a);
  l->to = static_cast<uint32_t>(b);
  return true;
}

// Parses one line (comment already removed). Returns "" or the error.
std::string ParseLine(const std::string& text, bool* empty, ScriptLine* l) {
  std::istringstream in(text);
  std::string word;
  *empty = !(in >> word);
  if (*empty) return "";
  *l = {};
  if (!ParseRange(word, l)) return "bad frame range \"" + word + "\" (want N, N-M with M >= N, or N-)";
  bool any = false;
  while (in >> word) {
    any = true;
    const std::string up = Upper(word);
    if (up == "STICK") {
      std::string x, y;
      uint64_t vx = 0, vy = 0;
      if (!(in >> x >> y) || !Number(x, 255, &vx) || !Number(y, 255, &vy)) {
        return "stick wants two numbers from 0 to 255";
      }
      l->setsStick = true;
      l->lx = static_cast<uint8_t>(vx);
      l->ly = static_cast<uint8_t>(vy);
      continue;
    }
    if (up == "NONE" || up == "NEUTRAL") {
      l->setsButtons = true;
      if (up == "NEUTRAL") {
        l->setsStick = true;
        l->lx = l->ly = 128;
      }
      continue;
    }
    uint32_t bit = 0;
    for (const ButtonName& b : kButtons) {
      if (up == b.name) bit = b.bit;
    }
    uint64_t raw = 0;
    if (bit == 0 && up.rfind("0X", 0) == 0 && Number(word, 0xFFFFFFFFu, &raw) && raw != 0) {
      bit = static_cast<uint32_t>(raw);
    }
    if (bit == 0) return "unknown button \"" + word + "\"";
    l->setsButtons = true;
    l->buttons |= bit;
  }
  if (!any) return "a frame range wants buttons, none, neutral or a stick";
  return "";
}

}  // namespace

void CtrlSetLiveSource(CtrlLiveSourceFn fn) { g_live.store(fn); }

bool CtrlParsePadScript(const std::string& text, std::string* error) {
  std::vector<ScriptLine> lines;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    bool empty = false;
    ScriptLine l;
    const std::string why = ParseLine(line, &empty, &l);
    if (!why.empty()) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    if (!empty) lines.push_back(l);
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_state.script = std::move(lines);
  g_state.hasScript = true;
  g_state.anchored = false;
  g_state.scriptSamples = 0;
  g_state.randomFrom = AfterScript(g_state.script);
  return true;
}

bool CtrlLoadPadScript(const char* path, std::string* error) {
  // A named pipe with no writer would hold the open for ever, and a folder reads as nothing.
  std::string why;
  std::FILE* file = IoFopenRegular(path, &why);
  if (!file) {
    if (error != nullptr) *error = std::string("cannot open ") + path + (errno == EINVAL ? ": " + why : std::string());
    return false;
  }
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    if (error != nullptr) *error = std::string("cannot read ") + path;
    return false;
  }
  if (!CtrlParsePadScript(text, &why)) {
    if (error != nullptr) *error = std::string(path) + ": " + why;
    return false;
  }
  return true;
}

void CtrlClearPadScript() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_state.script.clear();
  g_state.hasScript = false;
  g_state.anchored = false;
  g_state.randomFrom = 0;
}

void CtrlSetRandomPad(uint64_t seed, uint32_t hold) {
  std::lock_guard<std::mutex> hold_lock(g_lock);
  g_state.hasRandom = true;
  g_state.random = RandomPad();
  g_state.random.seed = seed;
  g_state.random.hold = std::max<uint32_t>(1, hold);
  g_state.anchored = false;
  g_state.scriptSamples = 0;
}

void CtrlHoldPadClock() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_state.anchored) return;
  g_state.anchored = false;
  g_state.clockHeld = true;
}

void CtrlClearRandomPad() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_state.hasRandom = false;
}

uint32_t CtrlRandomPadStart() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_state.randomFrom;
}

bool CtrlHasPadScript() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_state.hasScript;
}

void CtrlScriptFrame(uint32_t frame, uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  std::lock_guard<std::mutex> hold(g_lock);
  DrivenFrame(g_state, frame, buttons, lx, ly);
}

uint32_t CtrlCurrentScriptFrame() {
  std::lock_guard<std::mutex> hold(g_lock);
  return ScriptFrameLocked();
}

void CtrlSample() {
  std::lock_guard<std::mutex> hold(g_lock);
  SampleLocked();
}

void CtrlReset() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<ScriptLine> script = std::move(g_state.script);
  const bool hasScript = g_state.hasScript, hasRandom = g_state.hasRandom;
  const uint32_t randomFrom = g_state.randomFrom;
  RandomPad random = g_state.random;
  g_state = State();
  g_state.script = std::move(script);
  g_state.hasScript = hasScript;
  g_state.hasRandom = hasRandom;
  g_state.randomFrom = randomFrom;
  g_state.random = random;
  g_state.random.started = false;
}

}  // namespace plat

using plat::g_lock;
using plat::g_state;

extern "C" {

int32_t sceCtrlSetSamplingCycle(int32_t cycle) {
  if (cycle != 0 && (cycle < 5555 || cycle > 20000)) return CTRL_ERROR_INVALID_ARG;
  if (cycle != 0) {
    plat::NoteOnce("sceCtrlSetSamplingCycle", "the host samples the pad at each vertical blank only");
  }
  std::lock_guard<std::mutex> hold(g_lock);
  const int32_t previous = g_state.cycle;
  g_state.cycle = cycle;
  return previous;
}

int32_t sceCtrlGetSamplingCycle(int32_t* cycle) {
  if (cycle == nullptr) return CTRL_ERROR_INVALID_ARG;
  std::lock_guard<std::mutex> hold(g_lock);
  *cycle = g_state.cycle;
  return 0;
}

int32_t sceCtrlSetSamplingMode(int32_t mode) {
  if (mode != CTRL_MODE_DIGITAL && mode != CTRL_MODE_ANALOG) return CTRL_ERROR_INVALID_ARG;
  std::lock_guard<std::mutex> hold(g_lock);
  const int32_t previous = g_state.mode;
  g_state.mode = mode;
  return previous;
}

int32_t sceCtrlGetSamplingMode(int32_t* mode) {
  if (mode == nullptr) return CTRL_ERROR_INVALID_ARG;
  std::lock_guard<std::mutex> hold(g_lock);
  *mode = g_state.mode;
  return 0;
}

int32_t sceCtrlPeekBufferPositive(CtrlData* data, int32_t count) {
  if (data == nullptr || count < 1 || count > CTRL_BUFFER_SAMPLES) return CTRL_ERROR_INVALID_ARG;
  std::lock_guard<std::mutex> hold(g_lock);
  plat::OnRead();
  if (g_state.stored == 0) {
    data[0] = g_state.latest;
    return 1;
  }
  return plat::CopyRecent(data, std::min(count, g_state.stored));
}

int32_t sceCtrlReadBufferPositive(CtrlData* data, int32_t count) {
  if (data == nullptr || count < 1 || count > CTRL_BUFFER_SAMPLES) return CTRL_ERROR_INVALID_ARG;
  std::lock_guard<std::mutex> hold(g_lock);
  plat::OnRead();
  if (g_state.unread == 0) {
    plat::NoteOnce("sceCtrlReadBufferPositive",
                   "with no new sample it gives the latest again instead of waiting for the next blank");
    data[0] = g_state.latest;
    return 1;
  }
  // The oldest unread samples first, at most `count` of them.
  const int take = std::min(count, g_state.unread);
  const int skip = g_state.unread - take;
  for (int i = 0; i < take; ++i) {
    const int back = g_state.unread - i;  // how many samples back from the newest
    const int slot = (g_state.next - back + 2 * CTRL_BUFFER_SAMPLES) % CTRL_BUFFER_SAMPLES;
    data[i] = g_state.ring[slot];
  }
  g_state.unread = skip;
  return take;
}

int32_t sceCtrlPeekLatch(CtrlLatch* latch) {
  if (latch == nullptr) return CTRL_ERROR_INVALID_ARG;
  std::lock_guard<std::mutex> hold(g_lock);
  plat::OnRead();
  plat::FillLatch(latch);
  return g_state.samplesSinceLatch;
}

int32_t sceCtrlReadLatch(CtrlLatch* latch) {
  if (latch == nullptr) return CTRL_ERROR_INVALID_ARG;
  std::lock_guard<std::mutex> hold(g_lock);
  plat::OnRead();
  plat::FillLatch(latch);
  const int32_t samples = g_state.samplesSinceLatch;
  g_state.make = g_state.brk = 0;
  g_state.samplesSinceLatch = 0;
  return samples;
}

}  // extern "C"
