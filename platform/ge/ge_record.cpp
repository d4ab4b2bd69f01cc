// Recording and replay of the engine's work (docs/formats/gerec.md).
//
// While a recorded frame is drawn, the processor reports every range it reads (commands,
// vertices, indices, textures, palettes). After each call that ran lists the recorder writes the
// pages of those ranges that differ from what a replay holds at that point, then the call. Video
// memory is the engine's own output as well as an input: before each call the recorder compares
// it with a copy taken after the last call, and writes the pages something else changed (all of
// it at a stretch's start), so a replay that draws the same lists holds the same video memory.
#include "platform/ge/ge_record.h"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/ge/ge.h"
#include "platform/ge/ge_internal.h"
#include "platform/memmap/memmap.h"

namespace ge {

namespace {

constexpr char kMagic[8] = {'D', 'P', 'X', 'G', 'E', 'R', 'E', 'C'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kPage = 4096;
constexpr uint32_t kPages = 0x10000000u / kPage;  // everything the engine reads lies below
constexpr uint32_t kVramEnd = plat::kVramBase + plat::kVramMirrors * plat::kVramSize;

enum Tag : uint32_t {
  kStretch = 1,   // Regs: the register state at the stretch's start; video memory is cleared
  kPageData = 2,  // address, 4096 bytes
  kEnqueue = 3,   // list, stall, has stall, head, id
  kStall = 4,     // id, stall, has stall
  kContinue = 5,
  kDequeue = 6,   // id
  kReset = 7,
  kFrame = 8,
};

// Pages of a program image hold the sanitizer's red zones between globals; the recorder copies
// and compares them as the engine reads them, word by word, outside the sanitizer's view.
__attribute__((no_sanitize_address, optimize("no-tree-loop-distribute-patterns"))) void RawCopy(
    uint8_t* dst, const void* src, uint32_t bytes) {
  const auto* s = static_cast<const volatile uint32_t*>(src);
  auto* d = reinterpret_cast<uint32_t*>(dst);
  for (uint32_t i = 0; i < bytes / 4; ++i) d[i] = s[i];
}
__attribute__((no_sanitize_address)) bool RawEqual(const void* a, const void* b, uint32_t bytes) {
  const auto* x = static_cast<const volatile uint32_t*>(a);
  const auto* y = static_cast<const volatile uint32_t*>(b);
  for (uint32_t i = 0; i < bytes / 4; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

struct Recorder {
  FILE* file = nullptr;
  std::string path;
  std::vector<FrameRange> ranges;
  uint32_t frame = 0;  // the picture being drawn
  bool active = false;
  std::vector<std::atomic<uint32_t>> marked = std::vector<std::atomic<uint32_t>>(kPages / 32);  // pages read since the last call
  std::map<uint32_t, std::vector<uint8_t>> held;       // what a replay holds of pages outside video memory
  std::vector<uint8_t> vram = std::vector<uint8_t>(plat::kVramSize);  // video memory after the last call
  uint32_t nestedContinues = 0;  // continues from signal callbacks during the current call
  bool failed = false;
};
std::unique_ptr<Recorder> g_rec;

void Write(const void* p, size_t n) {
  if (g_rec->failed) return;
  if (std::fwrite(p, 1, n, g_rec->file) != n) {
    std::fprintf(stderr, "ge: cannot write the recording %s: %s\n", g_rec->path.c_str(), std::strerror(errno));
    g_rec->failed = true;
  }
}

void WriteRecord(Tag tag, const void* payload, uint32_t size) {
  const uint32_t head[2] = {tag, size};
  Write(head, sizeof head);
  if (size) Write(payload, size);
}

void WritePage(uint32_t addr, const uint8_t* bytes) {
  const uint32_t head[3] = {kPageData, 4 + kPage, addr};
  Write(head, sizeof head);
  Write(bytes, kPage);
}

bool InRanges(uint32_t frame) {
  for (const FrameRange& r : g_rec->ranges)
    if (frame >= r.first && frame <= r.second) return true;
  return false;
}

void BeginStretch() {
  WriteRecord(kStretch, &g_regs, sizeof g_regs);
  g_rec->held.clear();
  std::memset(g_rec->vram.data(), 0, g_rec->vram.size());
}

void UpdateActive() {
  const bool now = InRanges(g_rec->frame);
  if (now && !(g_rec->active && InRanges(g_rec->frame - 1))) BeginStretch();
  g_rec->active = now;
  g_recordReads = now;
}

}  // namespace

bool g_recordReads = false;

void RecordRead(uint32_t addr, uint32_t size) {
  if (!g_rec || size == 0) return;
  const uint32_t a = addr & 0x1FFFFFFFu;
  if (a >= plat::kVramBase && a < kVramEnd) return;  // video memory is followed as a whole
  const uint64_t end = std::min<uint64_t>(uint64_t(a) + size, 0x10000000u);
  for (uint64_t p = a / kPage; p * kPage < end; ++p) {
    g_rec->marked[p >> 5].fetch_or(1u << (p & 31), std::memory_order_relaxed);
  }
}

void RecordBeforeCall() {
  if (!g_rec || !g_rec->active) return;
  // Pages of video memory that something besides the engine wrote since the last call.
  const auto* live = static_cast<const uint8_t*>(plat::Ptr(plat::kVramBase));
  for (uint32_t off = 0; off < plat::kVramSize; off += kPage)
    if (std::memcmp(live + off, g_rec->vram.data() + off, kPage) != 0) WritePage(plat::kVramBase + off, live + off);
}

void RecordCall(uint32_t tag, const uint32_t* args, uint32_t count) {
  if (!g_rec || !g_rec->active) return;
  // The pages outside video memory the call read, where a replay does not hold them yet. The
  // engine never writes there, so they are as the call found them.
  for (uint32_t w = 0; w < kPages / 32; ++w) {
    uint32_t bits = g_rec->marked[w].exchange(0, std::memory_order_relaxed);
    while (bits) {
      const int b = __builtin_ctz(bits);
      bits &= bits - 1;
      const uint32_t addr = (w * 32 + uint32_t(b)) * kPage;
      std::vector<uint8_t>& held = g_rec->held[addr];
      if (held.size() == kPage && RawEqual(held.data(), plat::Ptr(addr), kPage)) continue;
      held.resize(kPage);
      RawCopy(held.data(), plat::Ptr(addr), kPage);
      WritePage(addr, held.data());
    }
  }
  WriteRecord(Tag(tag), args, count * 4);
  for (; g_rec->nestedContinues > 0; --g_rec->nestedContinues) WriteRecord(kContinue, nullptr, 0);
  std::memcpy(g_rec->vram.data(), plat::Ptr(plat::kVramBase), plat::kVramSize);
}

void RecordEnqueue(uint32_t list, uint32_t stall, bool hasStall, bool head, int id) {
  const uint32_t a[5] = {list, stall, hasStall, head, uint32_t(id)};
  RecordCall(kEnqueue, a, 5);
}
void RecordStall(int id, uint32_t stall, bool hasStall) {
  const uint32_t a[3] = {uint32_t(id), stall, hasStall};
  RecordCall(kStall, a, 3);
}
void RecordContinue() { RecordCall(kContinue, nullptr, 0); }
void RecordNestedContinue() {
  if (g_rec && g_rec->active) ++g_rec->nestedContinues;
}
void RecordDequeue(int id) {
  const uint32_t a[1] = {uint32_t(id)};
  RecordCall(kDequeue, a, 1);
}
void RecordReset() { RecordCall(kReset, nullptr, 0); }

void RecordEndFrame() {
  if (!g_rec) return;
  if (g_rec->active) {
    WriteRecord(kFrame, nullptr, 0);
    std::fflush(g_rec->file);
  }
  ++g_rec->frame;
  UpdateActive();
}

bool StartRecording(const std::string& path, const std::vector<FrameRange>& frames, std::string* error) {
  StopRecording();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot write the recording " + path + ": " + std::strerror(errno);
    return false;
  }
  auto rec = std::make_unique<Recorder>();
  rec->file = f;
  rec->path = path;
  rec->ranges = frames;
  g_rec = std::move(rec);
  Write(kMagic, sizeof kMagic);
  const uint32_t head[2] = {kVersion, sizeof(Regs)};
  Write(head, sizeof head);
  UpdateActive();
  return true;
}

void StopRecording() {
  if (!g_rec) return;
  g_recordReads = false;
  std::fclose(g_rec->file);
  g_rec.reset();
}

// ---------------------------------------------------------------------------------------------
// Replay

namespace {

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool Take(void* out, size_t n) {
    if (size_t(end - p) < n) return false;
    std::memcpy(out, p, n);
    p += n;
    return true;
  }
};

// Pages below 0x10000000 outside console memory (a program image's static lists) that a replay
// maps for itself.
std::set<uint32_t> g_replayPages;

}  // namespace

bool ReplayReadable(uint32_t addr, uint32_t size) {
  if (g_replayPages.empty()) return false;
  for (uint64_t p = addr / kPage; p * kPage < uint64_t(addr) + size; ++p)
    if (!g_replayPages.count(uint32_t(p * kPage))) return false;
  return true;
}

bool LoadRecording(const std::string& path, Recording& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "recording " + path + ": " + why;
    return false;
  };
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail(std::string("cannot be read: ") + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  Reader r{bytes.data(), bytes.data() + bytes.size()};
  char magic[8];
  uint32_t head[2];
  if (!r.Take(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return fail("not a recording of the graphics engine");
  if (!r.Take(head, 8) || head[0] != kVersion || head[1] != sizeof(Regs)) return fail("of another version");
  uint32_t frames = 0, stretches = 0;
  bool inStretch = false;
  while (r.p != r.end) {
    uint32_t rh[2];
    if (!r.Take(rh, 8) || rh[1] > size_t(r.end - r.p)) return fail("cut short");
    const uint32_t tag = rh[0], size = rh[1];
    uint32_t want = 0;
    switch (tag) {
      case kStretch: want = sizeof(Regs); break;
      case kPageData: want = 4 + kPage; break;
      case kEnqueue: want = 20; break;
      case kStall: want = 12; break;
      case kDequeue: want = 4; break;
      case kContinue:
      case kReset:
      case kFrame: want = 0; break;
      default: return fail("record of unknown kind " + std::to_string(tag));
    }
    if (size != want) return fail("record of kind " + std::to_string(tag) + " has the wrong size");
    if (tag == kStretch) inStretch = true, ++stretches;
    else if (!inStretch) return fail("record before the first stretch");
    if (tag == kPageData) {
      uint32_t addr;
      std::memcpy(&addr, r.p, 4);
      if ((addr % kPage) != 0 || addr >= 0x10000000u) return fail("page at a bad address");
    }
    if (tag == kFrame) ++frames;
    r.p += size;
  }
  out.path = path;
  out.bytes = std::move(bytes);
  out.frames = frames;
  out.stretches = stretches;
  return true;
}

bool ReplayRecording(const Recording& rec, void (*onFrame)(uint32_t frame, void* user), void* user,
                     std::string* error, uint32_t framesPerStretch) {
  Reader r{rec.bytes.data() + 16, rec.bytes.data() + rec.bytes.size()};
  std::map<uint32_t, int> ids;  // recorded list id -> this replay's
  uint32_t frame = 0, inStretch = 0;
  while (r.p != r.end) {
    uint32_t rh[2];
    r.Take(rh, 8);
    const uint8_t* payload = r.p;
    r.p += rh[1];
    if (rh[0] == kStretch) inStretch = 0;
    if (framesPerStretch && inStretch >= framesPerStretch) continue;
    uint32_t a[5] = {};
    if (rh[0] != kPageData && rh[0] != kStretch) std::memcpy(a, payload, std::min<uint32_t>(rh[1], sizeof a));
    switch (rh[0]) {
      case kStretch:
        Reset();
        std::memcpy(&g_regs, payload, sizeof g_regs);
        std::memset(plat::Ptr(plat::kVramBase), 0, plat::kVramSize);
        ids.clear();
        break;
      case kPageData: {
        uint32_t addr;
        std::memcpy(&addr, payload, 4);
        // A page of a program image that this program holds as it is (the recording program's
        // own static lists) stays; any other page outside console memory is mapped for the replay.
        if (!plat::IsConsoleMemory(addr, kPage) && !g_replayPages.count(addr)) {
          if (Readable(addr, kPage) && RawEqual(plat::Ptr(addr), payload + 4, kPage)) break;
          void* m = mmap(plat::Ptr(addr), kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
          if (m != plat::Ptr(addr)) {
            if (m != MAP_FAILED) munmap(m, kPage);
            if (error) {
              char line[160];
              std::snprintf(line, sizeof line, "recording %s: its page at 0x%08X lies in this program's own memory", rec.path.c_str(), addr);
              *error = line;
            }
            return false;
          }
          g_replayPages.insert(addr);
        }
        std::memcpy(plat::Ptr(addr), payload + 4, kPage);
        break;
      }
      case kEnqueue: {
        const void* stall = a[2] ? plat::Ptr(a[1]) : nullptr;
        const int id = a[3] ? sceGeListEnQueueHead(plat::Ptr(a[0]), stall, -1, nullptr)
                            : sceGeListEnQueue(plat::Ptr(a[0]), stall, -1, nullptr);
        ids[a[4]] = id;
        break;
      }
      case kStall: {
        auto it = ids.find(a[0]);
        if (it != ids.end()) sceGeListUpdateStallAddr(it->second, a[2] ? plat::Ptr(a[1]) : nullptr);
        break;
      }
      case kContinue: sceGeContinue(); break;
      case kDequeue: {
        auto it = ids.find(a[0]);
        if (it != ids.end()) sceGeListDeQueue(it->second);
        break;
      }
      case kReset: Reset(); break;
      case kFrame:
        EndFrame();
        if (onFrame) onFrame(frame, user);
        ++frame;
        ++inStretch;
        break;
    }
  }
  return true;
}

uint64_t VramHash() {
  const auto* p = static_cast<const uint64_t*>(plat::Ptr(plat::kVramBase));
  uint64_t h = 1469598103934665603ull;
  for (uint32_t i = 0; i < plat::kVramSize / 8; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace ge
