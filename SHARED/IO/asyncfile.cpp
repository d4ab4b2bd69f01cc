/*
 * Runs file opens, reads and seeks in the background over a fixed table of slots, with callers
 * holding ids instead of handles. Starting an operation marks its slot busy, and only
 * ASYNCFILE_Poll turns that into done, so a caller must keep polling before it can collect a
 * result. One slot holds one state and one result, shared by the open and all later operations.
 */
#include "SHARED/IO/asyncfile.h"

#include "SHARED/IO/qemio.h"

namespace {

struct AsyncSlot {
  int handle;
  int state;
  int32_t id;
  int64_t result;  // of the last finished operation
};

AsyncSlot s_slots[ASYNCFILE_SLOTS] = {
    {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1},
    {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1},
};
uint32_t s_serial = 0;

// The low byte picks the slot; comparing the whole id rejects one whose file was closed, even
// after the slot is reused.
AsyncSlot* Find(int32_t id) {
  uint32_t slot = uint32_t(id) & 0xFF;
  if (id == -1 || slot >= ASYNCFILE_SLOTS || s_slots[slot].id != id) return nullptr;
  return &s_slots[slot];
}

int Started(AsyncSlot* s, int r) {
  if (r != 0) {
    s->state = ASYNCFILE_ERROR;
    return 0;
  }
  s->state = ASYNCFILE_BUSY;
  return 1;
}

}  // namespace

int32_t ASYNCFILE_Open(const char* name) {
  for (int i = 0; i < ASYNCFILE_SLOTS; i++) {
    AsyncSlot& s = s_slots[i];
    if (s.id != -1) continue;
    // Serial 3 in slot 2 gives 0x302; the next open there gets a different id.
    s.id = int32_t((s_serial++ << 8) | uint32_t(i));
    int fd = qemIoOpenAsync(name, IO_O_RDONLY, 0);
    if (fd < 0) {
      s = {0, ASYNCFILE_NONE, -1};
      return -1;
    }
    s.handle = fd;
    s.state = ASYNCFILE_BUSY;  // the open itself completes in the background
    return s.id;
  }
  return -1;
}

int ASYNCFILE_Read(int32_t id, void* buffer, uint32_t size) {
  AsyncSlot* s = Find(id);
  if (!s || !s->handle) return 0;
  s->result = -1;
  return Started(s, qemIoReadAsync(s->handle, buffer, size));
}

int ASYNCFILE_Seek(int32_t id, int64_t offset, int whence) {
  AsyncSlot* s = Find(id);
  if (!s || !s->handle) return 0;
  s->result = -1;
  return Started(s, qemIoLseekAsync(s->handle, offset, whence));
}

int64_t ASYNCFILE_GetResult(int32_t id) {
  AsyncSlot* s = Find(id);
  return s && s->state == ASYNCFILE_DONE ? s->result : -1;
}

int ASYNCFILE_GetState(int32_t id) {
  AsyncSlot* s = Find(id);
  return s ? s->state : 0;
}

void ASYNCFILE_Close(int32_t id) {
  AsyncSlot* s = Find(id);
  if (!s) return;
  if (s->handle) qemIoCloseAsync(s->handle);
  *s = {0, ASYNCFILE_NONE, -1};
}

void ASYNCFILE_Poll(void) {
  for (AsyncSlot& s : s_slots) {
    if (s.state != ASYNCFILE_BUSY) continue;
    int64_t result = 0;
    int r = qemIoPollAsync(s.handle, &result);
    // 1 means still running, so the slot stays busy until a later poll.
    if (r == 1) continue;
    s.state = (r == 0 && result >= 0) ? ASYNCFILE_DONE : ASYNCFILE_ERROR;
    s.result = r == 0 ? result : -1;
  }
}
