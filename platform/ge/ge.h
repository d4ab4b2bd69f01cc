// The graphics engine: a display-list processor and a software rasterizer into VRAM.
//
// Lists are processed on the calling thread when they are queued, when their stall address moves
// and when a paused list is continued, so a run is deterministic and a sync never waits. The
// processor reads commands, vertices, indices, textures and palettes only from console memory and
// from the program images mapped below 0x10000000; a list that points elsewhere is reported once
// (command and address) and the command or draw is skipped. docs/ge.md gives the command set, the
// fill rule and how depth is stored.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// Callbacks of a list's signal and finish commands: the signal callback receives the signal's
// 16-bit value, the finish callback the value of the FINISH command's argument.
struct GeCallbackData {
  void (*signalFunc)(int value, void* arg);
  void* signalArg;
  void (*finishFunc)(int value, void* arg);
  void* finishArg;
};

// List states reported by sceGeListSync and sceGeDrawSync (mode 1 polls; mode 0 "waits", which on
// the host returns at once with the state the processor has reached).
enum GeListState : int {
  GE_LIST_DONE = 0,
  GE_LIST_QUEUED = 1,
  GE_LIST_DRAWING = 2,
  GE_LIST_STALLING = 3,
  GE_LIST_PAUSED = 4,
};

// Signal behaviours (bits 16-23 of the SIGNAL command).
enum GeSignalBehaviour : int { GE_SIGNAL_PAUSE = 1, GE_SIGNAL_CONTINUE = 2 };

constexpr int GE_ERROR_INVALID_ID = static_cast<int>(0x80000100u);
constexpr int GE_ERROR_QUEUE_FULL = static_cast<int>(0x80000101u);

void* sceGeEdramGetAddr();
uint32_t sceGeEdramGetSize();
int sceGeEdramSetAddrTranslation(int width);
int sceGeSetCallback(const GeCallbackData* cb);
int sceGeUnsetCallback(int cbid);
// Queues a list at the tail (or head) of the queue; stall null means no stall address.
int sceGeListEnQueue(const void* list, const void* stall, int cbid, void* arg);
int sceGeListEnQueueHead(const void* list, const void* stall, int cbid, void* arg);
int sceGeListDeQueue(int id);
int sceGeListUpdateStallAddr(int id, const void* stall);
int sceGeListSync(int id, int mode);
int sceGeDrawSync(int mode);
// Lets a list paused by a signal go on.
int sceGeContinue();

namespace ge {

// Where faults of bad lists go (one line each, without a newline); null restores the default,
// which prints "ge: ..." to stderr.
void SetReportHook(void (*hook)(const char* line));
// Forgets every queued list, the reported faults and all register state (tests and level restarts).
void Reset();
// While set, every command the processor executes is written to the stream, one decoded line each.
void SetTrace(FILE* out);
// Decodes one command word at an address into text ("0x08801000  PRIM  triangles count=3").
void DecodeCommand(uint32_t addr, uint32_t word, char* out, int size);
// Commands executed since start (the benchmark's measure).
uint64_t CommandCount();
// The most commands one list may execute before it is ended as runaway.
constexpr uint32_t kMaxCommandsPerList = 1u << 24;

// How pixels are made. The reference path is the plain per-fragment rasterizer that the tests use
// as the oracle; the fast path writes exactly the same bytes, with plain row stores for clears and
// flat fills and pixel loops specialised on the draw state. Kept across Reset.
enum class RasterPath { Reference, Fast };
void SetRasterPath(RasterPath path);
RasterPath GetRasterPath();

// Threads that draw on the fast path (the screen is cut into bands of rows, each band drawn by
// one worker in list order, so the pixels do not depend on the count). 1, the default, draws on
// the calling thread. Kept across Reset.
void SetWorkers(int count);
int Workers();

// The fast path's lane routines use the processor's AVX2 encoding where it has one (on by
// default; the bytes are the same either way). Off keeps them to SSE2, so tests can run both.
// Kept across Reset.
void SetWideLanes(bool on);
bool WideLanesAvailable();

// The vertex front end transforms four vertices at a time in SSE2 lanes where the draw's state
// allows (on by default; the bits are the same either way). Off transforms them one at a time, so
// tests can compare both. Kept across Reset.
void SetVertexLanes(bool on);
// The last draw's vertices as its primitives take them, as bits, for those tests: for each vertex
// its clip coordinates and attributes, its clip outcode and, where that is 0, its projection.
std::vector<uint32_t> LastDrawVertexBits();

// Bytes one vertex of a vertex type (the VTYPE command's 24 bits) takes, morph targets included,
// as draws read them: for loaders that check a stored draw against its vertex data.
uint32_t VertexBytes(uint32_t vertexType);

// Pixels covered by the triangles and sprites drawn since start, before any test (the benchmark's
// fragments).
uint64_t FragmentCount();

// Time spent processing lists (list processing and drawing), in seconds since start; the launcher
// divides it by the frames shown.
double EngineSeconds();

// The engine's time per shown picture: the display calls EndFrame for each picture it shows,
// which closes the time of that frame.
struct FrameTimes {
  uint32_t frames;
  double totalSeconds, worstSeconds;
};
void EndFrame();
FrameTimes GetFrameTimes();
void ResetFrameTimes();

}  // namespace ge
