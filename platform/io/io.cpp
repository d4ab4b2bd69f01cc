/*
 * Maps device names onto host paths and does file work on host descriptors kept in a small handle
 * table. A synchronous call looks up its descriptor under the shared lock and does the host I/O
 * with the lock released. An asynchronous one fills in the handle, marks it busy and queues its
 * number for a single background thread, which stores the result and clears busy for poll and
 * wait. Opens pass through Resolve and then plat::IoOpenRegular before a handle is taken.
 * IoSetRoots has to set a device's folder before names on that device resolve.
 */
#include "platform/io/io.h"

#include "platform/notice/notice.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The low 16 bits keep errno: EEXIST (17 on Linux) becomes 0x80010011, which is negative as an
// int.
int HostError(int err) { return static_cast<int>(0x80010000u | static_cast<uint32_t>(err & 0xFFFF)); }

enum class AsyncOp { kNone, kOpen, kRead, kSeek };

// One slot of the table, guarded by IoState::lock; its index is the handle number. The fields from
// op to whence describe the pending operation, and StartAsync sets them before the worker reads
// them.
struct Handle {
  bool used = false;
  int hostFd = -1;
  bool busy = false;       // an asynchronous operation is queued or running
  int64_t result = 0;      // result of the last asynchronous operation
  int priority = 0;
  AsyncOp op = AsyncOp::kNone;
  void* buf = nullptr;
  uint32_t size = 0;
  int64_t offset = 0;
  int whence = 0;
};

// Never destroyed: the worker thread may still wait on it while the process exits.
struct IoState {
  std::mutex lock;
  std::condition_variable work;   // the worker waits here for queued operations
  std::condition_variable done;   // waiters of sceIoWaitAsync wait here
  Handle handles[IO_HANDLE_LIMIT];
  // Handle numbers in starting order. busy keeps a handle from being queued twice.
  std::deque<int> queue;
  bool workerStarted = false;
  bool hold = false;
  std::string discRoot;  // real paths, without a trailing '/'
  std::string hostRoot;
};

IoState& S() {
  static IoState* s = new IoState;
  return *s;
}

// The caller must hold S().lock. The range test comes first, so a bad number never indexes the
// table.
bool ValidHandle(int fd) { return fd >= IO_FIRST_HANDLE && fd < IO_HANDLE_LIMIT && S().handles[fd].used; }

// --- names ----------------------------------------------------------------------------------

bool InsideRoot(const std::string& real, const std::string& root) {
  // "/srv/disc2/a" starts with "/srv/disc" but lies outside it; the test for '/' at index 9 tells
  // them apart.
  return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                          real[root.size()] == '/');
}

// Finds an entry of a folder whose name matches case-insensitively.
bool FindCaseless(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      // When names differ only in case, the first in the folder's own order wins. The name is
      // copied because closedir ends the entry's life.
      found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

// Walks the name component by component from the device's root and writes out only on success.
// "disc0:" alone gives the root itself. It takes S().lock, so it must not be called with the lock
// held.
bool Resolve(const char* name, bool forCreate, std::string& out) {
  if (!name) return false;
  std::string root;
  const char* rest;
  {
    std::lock_guard<std::mutex> g(S().lock);
    if (strncmp(name, "disc0:", 6) == 0) {
      root = S().discRoot;
    } else if (strncmp(name, "host0:", 6) == 0) {
      root = S().hostRoot;
    } else {
      return false;
    }
  }
  if (root.empty()) return false;
  rest = name + 6;
  // A drive letter of the development machine ("host0:C:/...") stands for the host folder itself.
  if (strncmp(name, "host0:", 6) == 0) {
    const char* p = rest;
    while (*p == '/' || *p == '\\') p++;
    // "host0:C:/data/a" leaves "/data/a".
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') rest = p + 2;
  }

  std::string cur = root;
  const char* p = rest;
  while (*p) {
    while (*p == '/' || *p == '\\') p++;
    if (!*p) break;
    const char* e = p;
    while (*e && *e != '/' && *e != '\\') e++;
    std::string comp(p, e);
    p = e;
    while (*p == '/' || *p == '\\') p++;
    bool last = *p == 0;
    if (comp == ".") continue;
    if (comp == "..") return false;
    std::string cand = cur + "/" + comp;
    struct stat st;
    // The exact spelling wins over a caseless match. lstat also counts a dangling link as present,
    // which sends it to the realpath refusal below rather than to the create branch.
    if (lstat(cand.c_str(), &st) != 0) {
      std::string found;
      if (FindCaseless(cur, comp, found)) {
        cand = cur + "/" + found;
      } else if (last && forCreate) {
        // Only the final component may be missing: for "host0:a/b" a missing b gives a path to
        // create, while a missing a fails.
        out = cand;
        return true;
      } else {
        return false;
      }
    }
    // Every existing step must stay inside the root once links are followed; a dangling link is
    // refused, so that a create cannot write through it.
    char real[PATH_MAX];
    if (!realpath(cand.c_str(), real)) return false;
    if (!InsideRoot(real, root)) return false;
    cur = real;
  }
  out = cur;
  return true;
}

// --- handles --------------------------------------------------------------------------------

int TakeHandle(int hostFd) {
  std::lock_guard<std::mutex> g(S().lock);
  // The lowest free slot is taken; 3 to 31 makes 29 handles. When all are in use, hostFd stays
  // with the caller to close.
  for (int fd = IO_FIRST_HANDLE; fd < IO_HANDLE_LIMIT; fd++) {
    Handle& h = S().handles[fd];
    if (!h.used) {
      h = Handle();
      h.used = true;
      h.hostFd = hostFd;
      return fd;
    }
  }
  return -1;
}

int OpenHost(const char* name, int flags, int mode) {
  int acc = flags & 3;
  if (acc == 0) return IO_ERR_INVALID;
  std::string path;
  if (!Resolve(name, (flags & IO_O_CREAT) != 0, path)) return IO_ERR_NOT_FOUND;
  int hf = acc == IO_O_RDONLY ? O_RDONLY : acc == IO_O_WRONLY ? O_WRONLY : O_RDWR;
  if (flags & IO_O_APPEND) hf |= O_APPEND;
  if (flags & IO_O_CREAT) hf |= O_CREAT;
  if (flags & IO_O_TRUNC) hf |= O_TRUNC;
  int hostFd = plat::IoOpenRegular(path.c_str(), hf, (flags & IO_O_CREAT) ? (mode & 0777) : 0);
  if (hostFd == plat::IO_HOST_NOT_REGULAR) {
    // Refused like a missing file, but said once, since nothing else would tell why the file
    // the game asked for is not there.
    plat::NoteOnce(("sceIoOpen " + std::string(name)).c_str(), ("refused: " + path + " is not a regular file").c_str());
    return IO_ERR_NOT_FOUND;
  }
  if (hostFd < 0) return errno == ENOENT ? IO_ERR_NOT_FOUND : HostError(errno);
  int fd = TakeHandle(hostFd);
  if (fd < 0) {
    // No slot owns the descriptor, so nothing else would close it.
    close(hostFd);
    return IO_ERR_TOO_MANY;
  }
  return fd;
}

int ReadHost(int hostFd, void* buf, uint32_t size) {
  uint32_t got = 0;
  // read may return less than asked, so it repeats until size bytes or the end of the file; a
  // count below size means the end was reached.
  while (got < size) {
    ssize_t r = read(hostFd, static_cast<char*>(buf) + got, size - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return HostError(errno);
    }
    if (r == 0) break;
    got += static_cast<uint32_t>(r);
  }
  return static_cast<int>(got);
}

int64_t SeekHost(int hostFd, int64_t offset, int whence) {
  int w = whence == IO_SEEK_SET ? SEEK_SET : whence == IO_SEEK_CUR ? SEEK_CUR : whence == IO_SEEK_END ? SEEK_END : -1;
  if (w < 0) return IO_ERR_INVALID;
  off64_t r = lseek64(hostFd, offset, w);
  // The error is a negative int and stays negative when widened to int64_t.
  return r < 0 ? HostError(errno) : r;
}

// Looks up a handle that is free for a synchronous call; returns its host descriptor or an error.
int SyncFd(int fd) {
  std::lock_guard<std::mutex> g(S().lock);
  if (!ValidHandle(fd)) return IO_ERR_BAD_HANDLE;
  if (S().handles[fd].busy) return IO_ERR_ASYNC_BUSY;
  return S().handles[fd].hostFd;
}

// --- asynchronous worker --------------------------------------------------------------------

void Worker() {
  IoState& s = S();
  std::unique_lock<std::mutex> g(s.lock);
  for (;;) {
    s.work.wait(g, [&] { return !s.hold && !s.queue.empty(); });
    int fd = s.queue.front();
    s.queue.pop_front();
    Handle& h = s.handles[fd];
    AsyncOp op = h.op;
    int hostFd = h.hostFd;
    void* buf = h.buf;
    uint32_t size = h.size;
    int64_t offset = h.offset;
    int whence = h.whence;
    // The operation runs unlocked, on copies. busy stays set, so the handle cannot be closed or
    // started again meanwhile.
    g.unlock();
    // sceIoOpenAsync has already done the open, so the result of kOpen is just the handle number.
    int64_t r = fd;
    if (op == AsyncOp::kRead) r = ReadHost(hostFd, buf, size);
    if (op == AsyncOp::kSeek) r = SeekHost(hostFd, offset, whence);
    g.lock();
    h.result = r;
    h.busy = false;
    h.op = AsyncOp::kNone;
    s.done.notify_all();
  }
}

int StartAsync(int fd, AsyncOp op, void* buf, uint32_t size, int64_t offset, int whence) {
  IoState& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (!ValidHandle(fd)) return IO_ERR_BAD_HANDLE;
  Handle& h = s.handles[fd];
  if (h.busy) return IO_ERR_ASYNC_BUSY;
  // Set under the lock before the call returns, so a poll right after it cannot take an old result
  // for the new one.
  h.busy = true;
  h.op = op;
  h.buf = buf;
  h.size = size;
  h.offset = offset;
  h.whence = whence;
  s.queue.push_back(fd);
  // The worker starts on first use and only once, since the flag is read and set under the lock.
  if (!s.workerStarted) {
    std::thread(Worker).detach();
    s.workerStarted = true;
  }
  s.work.notify_one();
  return 0;
}

// Shared by poll and wait. The result is not used up: later calls give the same value until the
// next operation ends.
int CollectAsync(int fd, int64_t* result, bool wait) {
  IoState& s = S();
  std::unique_lock<std::mutex> g(s.lock);
  if (!ValidHandle(fd)) return IO_ERR_BAD_HANDLE;
  if (wait) {
    s.done.wait(g, [&] { return !s.handles[fd].used || !s.handles[fd].busy; });
    // wait has to take the lock again after the worker's notify, and another thread may have
    // closed the handle in between.
    if (!s.handles[fd].used) return IO_ERR_BAD_HANDLE;
  } else if (s.handles[fd].busy) {
    return 1;
  }
  if (result) *result = s.handles[fd].result;
  return 0;
}

int CloseHandle(int fd) {
  std::lock_guard<std::mutex> g(S().lock);
  if (!ValidHandle(fd)) return IO_ERR_BAD_HANDLE;
  Handle& h = S().handles[fd];
  if (h.busy) return IO_ERR_ASYNC_BUSY;
  int r = close(h.hostFd);
  h = Handle();
  return r == 0 ? 0 : HostError(errno);
}

}  // namespace

extern "C" {

int sceIoOpen(const char* name, int flags, int mode) { return OpenHost(name, flags, mode); }

int sceIoClose(int fd) { return CloseHandle(fd); }

int sceIoRead(int fd, void* buf, uint32_t size) {
  int hostFd = SyncFd(fd);
  if (hostFd < 0) return hostFd;
  // Counts come back as int, so a larger one would look like an error.
  if (size > 0x7FFFFFFFu || (!buf && size)) return IO_ERR_INVALID;
  return ReadHost(hostFd, buf, size);
}

int sceIoWrite(int fd, const void* buf, uint32_t size) {
  int hostFd = SyncFd(fd);
  if (hostFd < 0) return hostFd;
  if (size > 0x7FFFFFFFu || (!buf && size)) return IO_ERR_INVALID;
  uint32_t put = 0;
  while (put < size) {
    ssize_t r = write(hostFd, static_cast<const char*>(buf) + put, size - put);
    if (r < 0) {
      if (errno == EINTR) continue;
      return HostError(errno);
    }
    put += static_cast<uint32_t>(r);
  }
  return static_cast<int>(put);
}

int64_t sceIoLseek(int fd, int64_t offset, int whence) {
  int hostFd = SyncFd(fd);
  if (hostFd < 0) return hostFd;
  return SeekHost(hostFd, offset, whence);
}

int sceIoGetstat(const char* name, IoStat* out) {
  std::string path;
  if (!out || !Resolve(name, false, path)) return IO_ERR_NOT_FOUND;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return IO_ERR_NOT_FOUND;
  out->mode = (S_ISDIR(st.st_mode) ? IO_S_IFDIR : IO_S_IFREG) | (st.st_mode & 0777);
  out->attr = 0;
  out->size = st.st_size;
  out->mtime = st.st_mtime;
  return 0;
}

int sceIoMkdir(const char* name, int mode) {
  std::string path;
  // forCreate lets the last component be missing. An existing folder resolves too, and mkdir then
  // fails with EEXIST.
  if (!Resolve(name, true, path)) return IO_ERR_NOT_FOUND;
  if (mkdir(path.c_str(), mode & 0777) != 0) return HostError(errno);
  return 0;
}

int sceIoOpenAsync(const char* name, int flags, int mode) {
  int fd = OpenHost(name, flags, mode);
  if (fd < 0) return fd;
  // Queues a step without I/O, so that poll and wait deliver the handle. An open that failed has
  // returned above and leaves nothing to collect.
  StartAsync(fd, AsyncOp::kOpen, nullptr, 0, 0, 0);
  return fd;
}

int sceIoReadAsync(int fd, void* buf, uint32_t size) {
  if (size > 0x7FFFFFFFu || (!buf && size)) return IO_ERR_INVALID;
  return StartAsync(fd, AsyncOp::kRead, buf, size, 0, 0);
}

int sceIoLseekAsync(int fd, int64_t offset, int whence) {
  // Checked here, so a bad origin fails at once instead of arriving as the result.
  if (whence < IO_SEEK_SET || whence > IO_SEEK_END) return IO_ERR_INVALID;
  return StartAsync(fd, AsyncOp::kSeek, nullptr, 0, offset, whence);
}

int sceIoPollAsync(int fd, int64_t* result) { return CollectAsync(fd, result, false); }

int sceIoWaitAsync(int fd, int64_t* result) { return CollectAsync(fd, result, true); }

int sceIoCloseAsync(int fd) { return CloseHandle(fd); }

int sceIoChangeAsyncPriority(int fd, int priority) {
  std::lock_guard<std::mutex> g(S().lock);
  if (!ValidHandle(fd)) return IO_ERR_BAD_HANDLE;
  if (priority < 8 || priority > 119) return IO_ERR_INVALID;
  S().handles[fd].priority = priority;  // one worker serves all handles in order
  return 0;
}

}  // extern "C"

namespace plat {

bool IoSetRoots(const char* discDir, const char* hostDir) {
  bool ok = true;
  auto real = [&](const char* dir) {
    if (!dir || !*dir) return std::string();
    char buf[PATH_MAX];
    struct stat st;
    // Roots are stored as real paths because Resolve compares them with realpath output.
    if (!realpath(dir, buf) || stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) {
      ok = false;
      return std::string();
    }
    return std::string(buf);
  };
  std::string disc = real(discDir);
  std::string host = real(hostDir);
  std::lock_guard<std::mutex> g(S().lock);
  S().discRoot = disc;
  S().hostRoot = host;
  return ok;
}

bool IoResolvePath(const char* name, bool forCreate, char* out, uint32_t outSize) {
  std::string path;
  if (!Resolve(name, forCreate, path) || path.size() + 1 > outSize) return false;
  memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// Opened without blocking, so that a named pipe is seen before anything waits on it (a read-only
// open of one waits for a writer, a write-only one fails with ENXIO); the descriptor blocks again
// once it is known to be a regular file.
int IoOpenRegular(const char* path, int hostFlags, int mode) {
  int fd = open(path, hostFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  struct stat st;
  if (fd < 0) {
    const int err = errno;
    // A folder opened for writing gives EISDIR; stat confirms what the path is. stat may change
    // errno, hence the saved err.
    if ((err == EISDIR || err == ENXIO) && stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
      errno = EINVAL;
      return IO_HOST_NOT_REGULAR;
    }
    errno = err;
    return -1;
  }
  // A folder opens read-only without an error, so the type is checked on the open descriptor as
  // well.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return IO_HOST_NOT_REGULAR;
  }
  const int fl = fcntl(fd, F_GETFL);
  // Clears just the one flag; others in fl, such as O_APPEND, have to survive.
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

std::FILE* IoFopenRegular(const char* path, std::string* why) {
  const int fd = IoOpenRegular(path, O_RDONLY, 0);
  if (fd < 0) {
    if (why) *why = fd == IO_HOST_NOT_REGULAR ? std::string("not a regular file") : std::string(strerror(errno));
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "r");
  if (!f) {
    // Read before close, which may change errno. On success the FILE owns fd, and fclose closes
    // it.
    if (why) *why = strerror(errno);
    close(fd);
  }
  return f;
}

void IoHoldAsync(bool hold) {
  std::lock_guard<std::mutex> g(S().lock);
  S().hold = hold;
  S().work.notify_all();
}

int IoOpenHandleCount() {
  std::lock_guard<std::mutex> g(S().lock);
  int n = 0;
  for (const Handle& h : S().handles) n += h.used ? 1 : 0;
  return n;
}

}  // namespace plat
