// The disc and file layer: every file the game reads goes through here. Names are mapped onto the
// game disc (or, for development, the host); each call waits out a disc that is missing, changed
// or spinning up and is then repeated; every open handle is recorded so that shut-down can close
// what was leaked.
#pragma once
#include <cstdint>

#include "platform/io/io.h"

enum {
  QEMIO_MAX_OPEN = 128,      // recorded handles per list
  QEMIO_PATH_SIZE = 256,     // mapped names
  QEMIO_ERROR_ASYNC_BUSY = (int)0x80020329u,
};

#define QEMIO_DISC_ROOT "disc0:/PSP_GAME/USRDIR/"
#define QEMIO_PROBE_FILE "disc0:/PSP_GAME/USRDIR/MODULES/KORVALDINE01.QEM"

// Activates the drive for "disc0:" and waits until it is ready. Once at start-up.
int UMD_Activate(void);
// 1 when the drive reports a disc event (no disc, changed, initialising); with wait set, returns
// only once the disc is usable again and the probe file opens (100 ms steps).
int UMD_WaitReady(int wait);
// Disc events waited out so far (a load that failed during one is worth another try).
uint32_t UMD_DiscEventCount(void);

// Writes the mapped name (at most outSize - 1 characters, terminated); 1 when it stays on the
// host file system, else 0.
int qemIoMapPath(char* out, uint32_t outSize, const char* name);

int qemIoOpen(const char* name, int flags, int mode);
int qemIoOpenAsync(const char* name, int flags, int mode);
int qemIoRead(int fd, void* buffer, uint32_t size);
int qemIoReadAsync(int fd, void* buffer, uint32_t size);
int64_t qemIoLseek(int fd, int64_t offset, int whence);
int qemIoLseekAsync(int fd, int64_t offset, int whence);
int qemIoPollAsync(int fd, int64_t* result);
int qemIoWaitAsync(int fd, int64_t* result);
int qemIoGetstat(const char* name, IoStat* status);
int qemIoClose(int fd);
int qemIoCloseAsync(int fd);
// Closes every recorded handle, reporting each as leaked. At shut-down.
void qemIoCloseAll(void);

void qemIoCreateLocks(void);
void qemIoDeleteLocks(void);

// The recorded handles of one list (async 0 or 1), for reports and tests.
int qemIoRecordedHandles(int async, int* out, int max);
