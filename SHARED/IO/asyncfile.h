// Background file reads for code that must not block: up to 16 files whose operations run in the
// background and whose state is polled once per frame (ASYNCFILE_Poll). Main thread only.
#pragma once
#include <cstdint>

enum {
  ASYNCFILE_SLOTS = 16,
  ASYNCFILE_NONE = 0,
  ASYNCFILE_BUSY = 1,
  ASYNCFILE_DONE = 2,
  ASYNCFILE_ERROR = 3,
};

// Opens a file read only in the background; the id (slot in bits 0-7, a serial number above), or
// -1 when no slot is free or the open fails.
int32_t ASYNCFILE_Open(const char* name);
// 1 when the read was started; 0 for an unknown id, a slot without handle, or a failed start.
int ASYNCFILE_Read(int32_t id, void* buffer, uint32_t size);
// whence in the platform's values (IO_SEEK_*).
int ASYNCFILE_Seek(int32_t id, int64_t offset, int whence);
// The slot's state, 0 for an unknown id.
int ASYNCFILE_GetState(int32_t id);
// What the last operation gave once it is done (the bytes a read moved, a seek's new position);
// -1 while it is not done, after an error, or for an unknown id.
int64_t ASYNCFILE_GetResult(int32_t id);
void ASYNCFILE_Close(int32_t id);
// Collects finished operations. Once per frame.
void ASYNCFILE_Poll(void);
