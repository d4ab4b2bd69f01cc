/*
 * Offers whole-item reads, seeks and a per-stream error flag on top of the qemIo calls. The stream
 * number is the handle itself, so it indexes the flag table directly, and WOB_fopen refuses
 * handles that would not fit there. Opening and each read clear the flag, and a failed read sets
 * it.
 */
#include "SHARED/IO/wobfile.h"

#include <cstring>

#include "SHARED/IO/qemio.h"
#include "SHARED/error.h"

namespace {

// Closing leaves the flag as it is, so WOB_ferror still answers for a closed stream until its
// number is opened or read again.
uint8_t s_streamError[WOB_FDNUM];

struct ModeEntry {
  const char* text;
  int flags;
};
// Order matters: the two-character forms are tried first.
const ModeEntry kModes[] = {
    {"r+", IO_O_RDWR},
    {"w+", IO_O_RDWR | IO_O_CREAT | IO_O_TRUNC},
    {"a+", IO_O_RDWR | IO_O_CREAT | IO_O_APPEND},
    {"r", IO_O_RDONLY},
    {"w", IO_O_WRONLY | IO_O_CREAT | IO_O_TRUNC},
    {"a", IO_O_WRONLY | IO_O_CREAT | IO_O_APPEND},
};

}  // namespace

int WOB_fopen(const char* name, const char* mode) {
  int flags = IO_O_RDONLY;
  for (const ModeEntry& m : kModes) {
    // Only as many characters as the entry has are compared: "rb" fails against "r+" and then
    // matches "r". A null mode leaves the read-only default.
    if (mode && std::strncmp(mode, m.text, std::strlen(m.text)) == 0) {
      flags = m.flags;
      break;
    }
  }
  int fd = qemIoOpen(name, flags, (flags & IO_O_CREAT) ? 0777 : 0);
  if (fd <= 0) return 0;
  if (fd >= WOB_FDNUM) {
    // No error flag for it: such a stream could not be told apart safely, so it is refused.
    qemIoClose(fd);
    return 0;
  }
  s_streamError[fd] = 0;
  return fd;
}

uint32_t WOB_fread(void* buffer, uint32_t size, uint32_t count, int stream) {
  if (stream < 0 || stream >= WOB_FDNUM) {
    ERR_SetContext(ERR_FATAL, "WOB_fread", "SHARED/IO/wobfile", __LINE__, "");
    ERR_Report("WOB_fread - size=%d, count=%d, stream(0x%x) >= FDNUM", size, count, stream);
    return 0;
  }
  s_streamError[stream] = 0;
  // The product is formed in 64 bits so that it cannot wrap, then capped at 0x7FFFFFFF because the
  // read returns its byte count as an int.
  uint64_t wanted64 = uint64_t(size) * count;
  uint32_t wanted = wanted64 > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(wanted64);
  int r = qemIoRead(stream, buffer, wanted);
  if (r < 0) {
    ERR_SetContext(ERR_FATAL, "WOB_fread", "SHARED/IO/wobfile", __LINE__, "");
    ERR_Report("WOB_fread - qemIoRead on stream 0x%X fails with return code 0x%X", stream, r);
    s_streamError[stream] = 1;
    return 0;
  }
  if (uint64_t(r) == wanted64) return count;
  ERR_SetContext(ERR_WARNING, "WOB_fread", "SHARED/IO/wobfile", __LINE__, "");
  ERR_Report("WOB_fread - read truncated due to EOF on stream %x. We wanted to read %i bytes, but could only read %i",
             stream, int(wanted), r);
  // Reaching the end is no error, so the flag stays 0. The bytes of a partial last item are in the
  // buffer, but they are not counted.
  return size ? uint32_t(r) / size : 0;
}

int32_t WOB_fseek(int stream, int32_t offset, int whence) {
  static const int kWhence[3] = {IO_SEEK_CUR, IO_SEEK_END, IO_SEEK_SET};
  if (whence < 0 || whence > 2) return IO_ERR_INVALID;
  return int32_t(qemIoLseek(stream, offset, kWhence[whence]));
}

int WOB_fclose(int stream) { return qemIoClose(stream); }

int WOB_ferror(int stream) {
  if (stream < 0 || stream >= WOB_FDNUM) return -1;
  return s_streamError[stream];
}

uint32_t WOB_GetFileSize(const char* name) {
  IoStat st;
  if (qemIoGetstat(name, &st) < 0) return 0;
  return uint32_t(st.size);
}
