/*
 * Serves the game's stream requests from a shared record, one step per vertical blank and under
 * the streamer mutex. One tick accepts a request by marking it as reading, and a later tick does
 * the whole read and returns the record to idle. Counters of reads, bytes, failures and cancels
 * are kept for the run.
 */
#include "launcher/streamreader.h"

#include <cstring>

#include "CORE/launch.h"
#include "HUD/texturestreamer.h"
#include "SHARED/IO/qemio.h"
#include "platform/io/io.h"
#include "launcher/held_mutex.h"
#include "platform/kernel/kernel.h"

namespace {

// Null while stopped; the public functions test it before they touch the record or its mutex.
LauncherBlock* g_block = nullptr;
LSTREAM_Counts g_counts;

volatile StreamRequestBlock* Request() { return reinterpret_cast<volatile StreamRequestBlock*>(g_block->streamer); }

using Held = LauncherHeld;

// Reads the request's bytes into its buffer: the bytes read (fewer where the file ends), or -1
// when the file does not open, the offset lies past its end or the read fails.
int64_t ReadRequest(volatile StreamRequestBlock* r) {
  const char* name = reinterpret_cast<const char*>(uintptr_t(r->path));
  char path[QEMIO_PATH_SIZE];
  qemIoMapPath(path, sizeof path, name);
  const int fd = sceIoOpen(path, IO_O_RDONLY, 0);
  if (fd < 0) return -1;
  int64_t got = -1;
  const int64_t size = sceIoLseek(fd, 0, IO_SEEK_END);
  // An offset equal to the file size is accepted and reads 0 bytes, which counts as success.
  if (size >= 0 && int64_t(r->offset) <= size && sceIoLseek(fd, int64_t(r->offset), IO_SEEK_SET) == int64_t(r->offset)) {
    const int n = sceIoRead(fd, reinterpret_cast<void*>(uintptr_t(r->buffer)), r->count);
    if (n >= 0) got = n;
  }
  sceIoClose(fd);
  return got;
}

void Listener() { LSTREAM_Tick(); }

}  // namespace

void LSTREAM_Start(LauncherBlock* block) {
  // Removes an earlier listener first, so a repeated start does not step the record twice per
  // blank.
  LSTREAM_Stop();
  g_block = block;
  LSTREAM_BeginRun();
  plat::KernelAddVblankListener(Listener);
}

void LSTREAM_Stop() {
  plat::KernelRemoveVblankListener(Listener);
  g_block = nullptr;
}

void LSTREAM_Tick() {
  if (!g_block) return;
  Held held(g_block->streamerMutex);
  volatile StreamRequestBlock* r = Request();
  if (r->status == STREAM_STATUS_CANCEL) {
    r->status = STREAM_STATUS_IDLE;
    // A count left standing in an idle record would be taken as a new request on the next tick.
    r->count = 0;
    ++g_counts.cancelled;
  } else if (r->status == STREAM_STATUS_READING) {
    const int64_t got = ReadRequest(r);
    if (got < 0) {
      r->state = STREAM_STATE_ERROR;
      ++g_counts.failed;
    } else {
      ++g_counts.reads;
      g_counts.bytes += uint64_t(got);
    }
    r->count = 0;
    r->status = STREAM_STATUS_IDLE;
  } else if (r->status == STREAM_STATUS_IDLE && r->state == 0 && r->count != 0) {
    // A new request. The count bounds what the game's staging buffer holds.
    if (r->count > STREAM_PIECE_BYTES || r->buffer == 0 || r->path == 0) {
      r->state = STREAM_STATE_ERROR;
      r->count = 0;
      ++g_counts.failed;
    } else {
      // The read waits for the next tick, which leaves room for a cancel in between.
      r->status = STREAM_STATUS_READING;
    }
  }
}

LSTREAM_Counts LSTREAM_GetCounts() {
  if (!g_block) return g_counts;
  Held held(g_block->streamerMutex);
  return g_counts;
}

void LSTREAM_BeginRun() {
  if (!g_block) return;
  Held held(g_block->streamerMutex);
  std::memset(g_block->streamer, 0, sizeof g_block->streamer);
  g_counts = {};
}

LSTREAM_Counts LSTREAM_EndRun() {
  if (!g_block) return g_counts;
  Held held(g_block->streamerMutex);
  // Clears the record but keeps the counters, which the next LSTREAM_BeginRun resets.
  std::memset(g_block->streamer, 0, sizeof g_block->streamer);
  return g_counts;
}
