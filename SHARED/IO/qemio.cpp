/*
 * Turns game file names into disc or host paths and repeats platform file calls that fail around a
 * disc event. The open calls map the name, go through WithDisc and record the handle in one of two
 * lists, plain or asynchronous; the close calls take it out again before closing. WithDisc rests
 * on UMD_WaitReady, which blocks until the drive is ready and the probe file opens. Each list has
 * a mutex only between qemIoCreateLocks and qemIoDeleteLocks and works unlocked otherwise.
 * qemIoCloseAll empties both lists and closes what was left in them.
 */
#include "SHARED/IO/qemio.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "SHARED/error.h"
#include "platform/kernel/kernel.h"
#include "platform/umd/umd.h"

namespace {

constexpr int32_t kDiscEventBits = UMD_STAT_NOT_PRESENT | UMD_STAT_CHANGED | UMD_STAT_INITING;
constexpr uint32_t kDiscPollMicros = 100000;
constexpr char kDevRoot[] = "C:/QEM/PROJECTS/DPX1/";  // the development machine's project root
constexpr char kHostDevRoot[] = "host0:C:/QEM/PROJECTS/DPX1/";

struct HandleList {
  int handles[QEMIO_MAX_OPEN];
  int count;
  int32_t mutex;
};

HandleList s_openFiles = {{}, 0, 0};
HandleList s_openAsyncFiles = {{}, 0, 0};
std::atomic<uint32_t> s_discEvents{0};

// An id of 0 (not created) or below (creation failed) means no locking, so opens also work before
// qemIoCreateLocks.
void Lock(HandleList& l) {
  if (l.mutex > 0) sceKernelLockMutex(l.mutex, 1, nullptr);
}
void Unlock(HandleList& l) {
  if (l.mutex > 0) sceKernelUnlockMutex(l.mutex, 1);
}

// With 128 entries in the list a further handle is not recorded: its open still succeeds, but
// qemIoCloseAll will not know of it.
void Record(HandleList& l, int fd) {
  Lock(l);
  if (l.count < QEMIO_MAX_OPEN) l.handles[l.count++] = fd;
  Unlock(l);
}

// Removes every entry of the handle: the last entry moves into its place.
void Forget(HandleList& l, int fd) {
  Lock(l);
  // The index stays put after a removal because the entry moved in may be the same handle: taking
  // a out of [a, b, c, a] gives [a, b, c], then [c, b].
  for (int i = 0; i < l.count;) {
    if (l.handles[i] == fd) {
      l.handles[i] = l.handles[--l.count];
      l.handles[l.count] = -1;
    } else {
      i++;
    }
  }
  Unlock(l);
}

// The list is copied and emptied under the lock, but the handles are closed after it is released:
// a close may wait for a running operation, and the lock would keep other threads from opening or
// closing files meanwhile.
void CloseLeaked(HandleList& l, const char* message) {
  int copy[QEMIO_MAX_OPEN];
  Lock(l);
  int n = l.count;
  for (int i = 0; i < n; i++) {
    copy[i] = l.handles[i];
    l.handles[i] = -1;
  }
  l.count = 0;
  Unlock(l);
  for (int i = 0; i < n; i++) {
    ERR_SetContext(ERR_WARNING, "qemIoCloseAll", "SHARED/IO/qemio", __LINE__, "");
    ERR_Report(message, copy[i]);
    if (sceIoClose(copy[i]) == QEMIO_ERROR_ASYNC_BUSY) {
      int64_t res;
      int w;
      do {
        w = sceIoWaitAsync(copy[i], &res);
      } while (w == 1);  // until the operation is done (an error ends the wait too)
      sceIoClose(copy[i]);
    }
  }
}

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

}  // namespace

int UMD_Activate(void) {
  int r = sceUmdActivate(1, "disc0:");
  // After a failed activation there is no wait; the negative result goes straight back.
  if (r >= 0) sceUmdWaitDriveStat(UMD_STAT_READY);
  return r;
}

int UMD_WaitReady(int wait) {
  if (!(sceUmdGetDriveStat() & kDiscEventBits)) return 0;
  if (!wait) return 1;
  for (;;) {
    // The state tested below was read before the pause, so even a drive found ready gets 100 ms
    // before the probe file is opened.
    int32_t state = sceUmdGetDriveStat();
    sceKernelDelayThread(kDiscPollMicros);
    if ((state & (UMD_STAT_NOT_PRESENT | UMD_STAT_INITING)) || !(state & UMD_STAT_INITED) || !(state & UMD_STAT_READY)) {
      continue;
    }
    int fd = sceIoOpen(QEMIO_PROBE_FILE, IO_O_RDONLY, 0);
    if (fd < 0) continue;
    sceIoClose(fd);
    // Counted once for each event waited out, not once for each step of the wait.
    s_discEvents++;
    return 1;
  }
}

uint32_t UMD_DiscEventCount(void) { return s_discEvents.load(); }

int qemIoMapPath(char* out, uint32_t outSize, const char* name) {
  char work[QEMIO_PATH_SIZE];
  std::snprintf(work, sizeof work, "%s", name ? name : "");
  // The four letters of "host" or "disc" keep their case because the tests below look for
  // lower-case "disc0:" and "host0:". The rest is upper-cased and its slashes unified first, so
  // that it can match the development roots.
  char* p = work + ((StartsWith(work, "host") || StartsWith(work, "disc")) && std::strlen(work) >= 4 ? 4 : 0);
  for (; *p; p++) {
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    if (*p == '\\') *p = '/';
  }
  // Runs of '/' become one.
  char* w = work;
  for (const char* r = work; *r; r++) {
    if (*r == '/' && w > work && w[-1] == '/') continue;
    *w++ = *r;
  }
  *w = 0;

  const char* root = "";
  const char* rest = work;
  int onHost = 0;
  if (StartsWith(work, "disc0:")) {
    // used as it stands
  } else if (StartsWith(work, "host0:")) {
    // "host0:c:\qem\projects\dpx1\ART\b.bin" has become "host0:C:/QEM/PROJECTS/DPX1/ART/B.BIN" by
    // now; without the root, "ART/B.BIN" is left to go below the disc root.
    if (StartsWith(work, kHostDevRoot)) {
      root = QEMIO_DISC_ROOT;
      rest = work + sizeof kHostDevRoot - 1;
    } else {
      onHost = 1;
    }
  } else {
    root = QEMIO_DISC_ROOT;
    if (StartsWith(work, kDevRoot)) rest = work + sizeof kDevRoot - 1;
  }
  if (outSize) std::snprintf(out, outSize, "%s%s", root, rest);
  return onHost;
}

namespace {

// Waits for the disc, makes the call, and repeats it while it fails and a disc event was waited out.
template <class Call, class Failed>
auto WithDisc(Call call, Failed failed) {
  UMD_WaitReady(1);
  // UMD_WaitReady(1) gives 0 at once when no event is pending, so an ordinary failure such as a
  // missing file is returned after a single call.
  auto r = call();
  while (failed(r) && UMD_WaitReady(1)) r = call();
  return r;
}

auto Negative = [](auto r) { return r < 0; };
auto NotZero = [](auto r) { return r != 0; };
// Poll and wait answer 0 for done and 1 for still busy; neither is a failure, so neither may cause
// a repeat.
auto NeitherDoneNorBusy = [](int r) { return r != 0 && r != 1; };

}  // namespace

int qemIoOpen(const char* name, int flags, int mode) {
  char path[QEMIO_PATH_SIZE];
  qemIoMapPath(path, sizeof path, name);
  int fd = WithDisc([&] { return sceIoOpen(path, flags, mode); }, Negative);
  if (fd >= 0) Record(s_openFiles, fd);
  return fd;
}

int qemIoOpenAsync(const char* name, int flags, int mode) {
  UMD_WaitReady(1);
  char path[QEMIO_PATH_SIZE];
  qemIoMapPath(path, sizeof path, name);
  int fd = WithDisc([&] { return sceIoOpenAsync(path, flags, mode); }, Negative);
  if (fd >= 0) Record(s_openAsyncFiles, fd);
  return fd;
}

int qemIoRead(int fd, void* buffer, uint32_t size) {
  return WithDisc([&] { return sceIoRead(fd, buffer, size); }, Negative);
}

int qemIoReadAsync(int fd, void* buffer, uint32_t size) {
  return WithDisc([&] { return sceIoReadAsync(fd, buffer, size); }, NotZero);
}

int64_t qemIoLseek(int fd, int64_t offset, int whence) {
  return WithDisc([&] { return sceIoLseek(fd, offset, whence); }, Negative);
}

int qemIoLseekAsync(int fd, int64_t offset, int whence) {
  return WithDisc([&] { return sceIoLseekAsync(fd, offset, whence); }, NotZero);
}

int qemIoPollAsync(int fd, int64_t* result) {
  return WithDisc([&] { return sceIoPollAsync(fd, result); }, NeitherDoneNorBusy);
}

int qemIoWaitAsync(int fd, int64_t* result) {
  return WithDisc([&] { return sceIoWaitAsync(fd, result); }, NeitherDoneNorBusy);
}

int qemIoGetstat(const char* name, IoStat* status) {
  char path[QEMIO_PATH_SIZE];
  qemIoMapPath(path, sizeof path, name);
  // Repeated after any disc event, whatever the result: the status may have changed with the disc.
  return WithDisc([&] { return sceIoGetstat(path, status); }, [](int) { return true; });
}

int qemIoClose(int fd) {
  // The entry goes whatever the close gives; left in place, it could make qemIoCloseAll close a
  // number that belongs to another file by then.
  Forget(s_openFiles, fd);
  return WithDisc([&] { return sceIoClose(fd); }, NotZero);
}

// QEMIO_ERROR_ASYNC_BUSY as the result means that the operation was waited for and a second close
// was made. It is kept out of the failures, so WithDisc does not repeat the close for it.
int qemIoCloseAsync(int fd) {
  Forget(s_openAsyncFiles, fd);
  return WithDisc(
      [&] {
        int r = sceIoCloseAsync(fd);
        if (r == QEMIO_ERROR_ASYNC_BUSY) {
          // Wait for the operation, close again, and still answer with the first close's result.
          int64_t res;
          sceIoWaitAsync(fd, &res);
          sceIoCloseAsync(fd);
        }
        return r;
      },
      [](int r) { return r != 0 && r != QEMIO_ERROR_ASYNC_BUSY; });
}

void qemIoCloseAll(void) {
  UMD_WaitReady(1);
  CloseLeaked(s_openFiles, "qemIoCloseAll - Leaked handle 0x%x is closing. This isn't necessarily bad.\n");
  CloseLeaked(s_openAsyncFiles, "qemIoCloseAll - Leaked ASYNC handle 0x%x is closing. This isn't necessarily bad.\n");
}

void qemIoCreateLocks(void) {
  s_openFiles.mutex = sceKernelCreateMutex("qemIoOpenFiles", 0x100, 0, nullptr);
  s_openAsyncFiles.mutex = sceKernelCreateMutex("qemIoOpenAsyncFiles", 0x100, 0, nullptr);
}

void qemIoDeleteLocks(void) {
  if (s_openAsyncFiles.mutex > 0) sceKernelDeleteMutex(s_openAsyncFiles.mutex);
  if (s_openFiles.mutex > 0) sceKernelDeleteMutex(s_openFiles.mutex);
  // With the ids at zero, Lock and Unlock do nothing, so the lists can still be used afterwards.
  s_openAsyncFiles.mutex = 0;
  s_openFiles.mutex = 0;
}

// Gives the full count even when it is above max; only the first max handles are written to out.
int qemIoRecordedHandles(int async, int* out, int max) {
  HandleList& l = async ? s_openAsyncFiles : s_openFiles;
  Lock(l);
  int n = l.count;
  for (int i = 0; i < n && i < max; i++) out[i] = l.handles[i];
  Unlock(l);
  return n;
}
