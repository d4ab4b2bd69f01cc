// The console's file calls, over host files.
//
// Two devices exist: "disc0:" is the disc folder and "host0:" the development host folder (off
// until a folder is given). A name resolves inside its device's folder only: "..", and links that
// lead out of the folder, are refused exactly like a missing file. Missing components are looked
// up case-insensitively as well, so a hand-made disc folder in mixed case still works.
//
// Handles are small numbers from 3 to 31 shared by synchronous and asynchronous use; any handle
// may run one asynchronous operation at a time (read, seek), which a background thread carries
// out in the order started. While it runs, other calls on that handle answer IO_ERR_ASYNC_BUSY.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Open flags.
constexpr int IO_O_RDONLY = 0x0001;
constexpr int IO_O_WRONLY = 0x0002;
constexpr int IO_O_RDWR = 0x0003;
constexpr int IO_O_APPEND = 0x0100;
constexpr int IO_O_CREAT = 0x0200;
constexpr int IO_O_TRUNC = 0x0400;

// Seek origins.
constexpr int IO_SEEK_SET = 0;
constexpr int IO_SEEK_CUR = 1;
constexpr int IO_SEEK_END = 2;

// Error results (negative as int). Host errors come back as 0x80010000 | errno.
constexpr int IO_ERR_NOT_FOUND = static_cast<int>(0x80010002u);
constexpr int IO_ERR_BAD_HANDLE = static_cast<int>(0x80010009u);
constexpr int IO_ERR_INVALID = static_cast<int>(0x80010016u);
constexpr int IO_ERR_TOO_MANY = static_cast<int>(0x80010018u);
constexpr int IO_ERR_ASYNC_BUSY = static_cast<int>(0x80020329u);

constexpr int IO_FIRST_HANDLE = 3;
constexpr int IO_HANDLE_LIMIT = 32;  // handles stay below this

// Status record of sceIoGetstat.
constexpr uint32_t IO_S_IFDIR = 0x1000;
constexpr uint32_t IO_S_IFREG = 0x2000;
struct IoStat {
  uint32_t mode;   // IO_S_IFDIR or IO_S_IFREG, plus the permission bits 0777
  uint32_t attr;
  int64_t size;
  int64_t mtime;   // seconds since 1970
};

extern "C" {
int sceIoOpen(const char* name, int flags, int mode);
int sceIoClose(int fd);
int sceIoRead(int fd, void* buf, uint32_t size);
int sceIoWrite(int fd, const void* buf, uint32_t size);
int64_t sceIoLseek(int fd, int64_t offset, int whence);
int sceIoGetstat(const char* name, IoStat* stat);
int sceIoMkdir(const char* name, int mode);

// The open itself is done at once; its result (the handle) is collected like any operation's.
int sceIoOpenAsync(const char* name, int flags, int mode);
int sceIoReadAsync(int fd, void* buf, uint32_t size);
int sceIoLseekAsync(int fd, int64_t offset, int whence);
// 0 with the operation's result stored (the last one's when none is running), 1 while busy.
int sceIoPollAsync(int fd, int64_t* result);
int sceIoWaitAsync(int fd, int64_t* result);
// IO_ERR_ASYNC_BUSY while an operation runs; otherwise closes at once.
int sceIoCloseAsync(int fd);
int sceIoChangeAsyncPriority(int fd, int priority);
}

namespace plat {

// Sets the folders of "disc0:" and "host0:"; null or "" switches a device off. Returns false
// when a folder given does not exist (that device is then off).
bool IoSetRoots(const char* discDir, const char* hostDir);

// Resolves a device name to the host path it stands for, as the calls above do. Returns false
// when the name is refused or (unless it is to be created) does not exist.
bool IoResolvePath(const char* name, bool forCreate, char* out, uint32_t outSize);

// Opens a host file only when it is a regular file: a named pipe would hold the open (or the
// first read) until some writer comes, and a folder or a device is no file to read. Gives the
// host descriptor (open(2) flags, without O_NONBLOCK once open), IO_HOST_NOT_REGULAR (errno EINVAL)
// for what exists but is no regular file, or -1 with errno set. The device calls open through it.
constexpr int IO_HOST_NOT_REGULAR = -2;
int IoOpenRegular(const char* path, int hostFlags, int mode);
// The same for a text file read with stdio: null with `why` ("not a regular file", or the host's
// error text) when it does not open.
std::FILE* IoFopenRegular(const char* path, std::string* why);

// Tests: while held, asynchronous operations stay busy (started but not carried out).
void IoHoldAsync(bool hold);

// Number of handles open now (tests check for leaks).
int IoOpenHandleCount();

}  // namespace plat
