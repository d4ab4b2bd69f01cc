/*
 * Decodes 16-bit PCM out of a caller's buffer, for up to ATRAC_MAX_IDS streams at a time. Setting
 * the data parses the header and claims a slot in g_decoders; each decode call then takes samples
 * at readPos. When the file is larger than the buffer, the buffer is a ring: the caller asks
 * sceAtracGetStreamDataInfo where to write, copies file bytes there and reports them with
 * sceAtracAddStreamData. Every access to the slots happens under g_lock.
 */
#include "platform/atrac/atrac.h"

#include <cstring>
#include <mutex>

namespace {

struct Decoder {
  bool used = false;
  uint8_t* buffer = nullptr;
  // Bytes given at the start, and from then on the capacity of the ring.
  uint32_t size = 0;
  int32_t channels = 0;
  uint32_t frameBytes = 0;    // bytes of one sample frame in the file (2 a channel)
  uint32_t dataStart = 0;     // file offsets of the sample data
  uint32_t dataEnd = 0;
  uint32_t totalSamples = 0;
  bool hasLoop = false;
  uint32_t loopStart = 0, loopEnd = 0;  // sample frames, the end inclusive
  int32_t loops = 0;
  bool resident = false;  // the whole data came with the first bytes
  uint32_t readPos = 0;   // buffer position of the next byte to decode
  uint32_t filled = 0;    // bytes buffered from readPos on
  uint32_t fileNext = 0;  // file offset of the next byte a refill brings
  uint32_t sample = 0;    // next sample frame to decode
  bool ended = false;
};

std::mutex g_lock;
Decoder g_decoders[ATRAC_MAX_IDS];

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Call with g_lock held, and use the pointer only while holding it: a release resets the slot in
// place.
Decoder* Get(int32_t id) {
  if (id < 0 || id >= ATRAC_MAX_IDS || !g_decoders[id].used) return nullptr;
  return &g_decoders[id];
}

bool Looping(const Decoder& d) { return d.loops != 0 && d.hasLoop; }

// Reads the chunks up to the data chunk. Every chunk the header needs must lie in the bytes given.
int32_t ParseHeader(const uint8_t* p, uint32_t size, Decoder* d) {
  if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
    return ATRAC_ERROR_UNKNOWN_FORMAT;
  bool haveFormat = false;
  uint32_t at = 12;
  // size is at least 12 here, so size - 8 cannot wrap, and a full 8-byte chunk header is readable
  // at this position.
  while (at <= size - 8) {
    const uint8_t* chunk = p + at;
    uint32_t length = Le32(chunk + 4);
    uint32_t body = at + 8;
    // The data length is not checked against size, because the rest of the samples may arrive
    // through refills. The walk ends here, so a smpl chunk counts only if it comes before the
    // data.
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return ATRAC_ERROR_UNKNOWN_FORMAT;
      uint32_t samples = length / d->frameBytes;
      if (samples == 0) return ATRAC_ERROR_BAD_SIZE;
      d->dataStart = body;
      d->totalSamples = samples;
      // A trailing partial sample frame is dropped: 10 bytes of stereo data give 10 / 4 = 2
      // samples, and dataEnd lies 8 bytes after the body.
      d->dataEnd = body + samples * d->frameBytes;
      if (d->hasLoop && (d->loopStart > d->loopEnd || d->loopEnd >= samples)) return ATRAC_ERROR_BAD_SIZE;
      return 0;
    }
    if (length > size - body) return ATRAC_ERROR_BAD_SIZE;  // a header chunk cut off by the first read
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16) return ATRAC_ERROR_UNKNOWN_FORMAT;
      const uint8_t* f = p + body;
      uint16_t format = Le16(f), channels = Le16(f + 2), bits = Le16(f + 14), align = Le16(f + 12);
      uint32_t rate = Le32(f + 4);
      if (format != 1 || (channels != 1 && channels != 2) || rate != 44100 || bits != 16 || align != channels * 2)
        return ATRAC_ERROR_UNKNOWN_FORMAT;
      d->channels = channels;
      d->frameBytes = align;
      haveFormat = true;
    } else if (std::memcmp(chunk, "smpl", 4) == 0) {
      if (length < 36) return ATRAC_ERROR_UNKNOWN_FORMAT;
      uint32_t count = Le32(p + body + 28);
      if (count > 0) {
        if (length < 36 + 24) return ATRAC_ERROR_UNKNOWN_FORMAT;
        d->hasLoop = true;
        d->loopStart = Le32(p + body + 36 + 8);
        d->loopEnd = Le32(p + body + 36 + 12);
      }
    }
    // RIFF chunks are padded to even length: a body at 20 with length 15 puts the next chunk at
    // 36. The test for next < body catches 32-bit overflow.
    uint32_t next = body + length + (length & 1u);
    if (next < body || next > size) break;
    at = next;
  }
  return ATRAC_ERROR_UNKNOWN_FORMAT;  // no data chunk within the first bytes
}

// Gives -1 when the buffer holds all the data and -2 when a stream that does not loop has no more
// bytes to fetch. Otherwise it counts whole frames: 16340 stereo bytes / (4 * 2048) = 1.
int32_t Remaining(const Decoder& d) {
  if (d.resident) return -1;
  if (!Looping(d) && d.fileNext >= d.dataEnd) return -2;
  return int32_t(d.filled / (d.frameBytes * ATRAC_FRAME_SAMPLES));
}

}  // namespace

extern "C" {

int32_t sceAtracSetDataAndGetID(void* buffer, uint32_t size) {
  if (!buffer || size == 0) return ATRAC_ERROR_BAD_SIZE;
  // The header is parsed into a local copy, so a rejected file leaves the slots untouched.
  Decoder d;
  int32_t r = ParseHeader(static_cast<const uint8_t*>(buffer), size, &d);
  if (r < 0) return r;
  d.used = true;
  d.buffer = static_cast<uint8_t*>(buffer);
  d.size = size;
  d.readPos = d.dataStart;
  if (size >= d.dataEnd) {
    d.resident = true;
    d.filled = d.dataEnd - d.dataStart;
    d.fileNext = d.dataEnd;
  } else {
    // The header bytes before dataStart do not count as filled, which makes them the first free
    // space of the ring.
    d.filled = size - d.dataStart;
    d.fileNext = size;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  for (int32_t id = 0; id < ATRAC_MAX_IDS; ++id) {
    if (!g_decoders[id].used) {
      g_decoders[id] = d;
      return id;
    }
  }
  return ATRAC_ERROR_NO_ID;
}

int32_t sceAtracReleaseAtracID(int32_t id) {
  std::lock_guard<std::mutex> hold(g_lock);
  Decoder* d = Get(id);
  if (!d) return ATRAC_ERROR_BAD_ID;
  *d = Decoder{};
  return 0;
}

int32_t sceAtracGetOutputChannel(int32_t id, int32_t* channels) {
  std::lock_guard<std::mutex> hold(g_lock);
  Decoder* d = Get(id);
  if (!d) return ATRAC_ERROR_BAD_ID;
  if (channels) *channels = d->channels;
  return 0;
}

int32_t sceAtracGetRemainFrame(int32_t id, int32_t* remain) {
  std::lock_guard<std::mutex> hold(g_lock);
  Decoder* d = Get(id);
  if (!d) return ATRAC_ERROR_BAD_ID;
  if (remain) *remain = Remaining(*d);
  return 0;
}

int32_t sceAtracSetLoopNum(int32_t id, int32_t loops) {
  std::lock_guard<std::mutex> hold(g_lock);
  Decoder* d = Get(id);
  if (!d) return ATRAC_ERROR_BAD_ID;
  if (!d->hasLoop) return ATRAC_ERROR_NO_LOOP_INFO;
  d->loops = loops;
  return 0;
}

int32_t sceAtracDecodeData(int32_t id, int16_t* out, int32_t* samples, int32_t* end, int32_t* remain) {
  std::lock_guard<std::mutex> hold(g_lock);
  Decoder* d = Get(id);
  if (!d) return ATRAC_ERROR_BAD_ID;
  if (samples) *samples = 0;
  // These are set before the checks below, so a call that fails later still reports the current
  // state.
  if (end) *end = d->ended ? 1 : 0;
  if (remain) *remain = Remaining(*d);
  if (!out) return ATRAC_ERROR_BAD_SIZE;
  bool looping = Looping(*d);
  // Refills for a loop run to dataEnd before going back to loopStart, so the loop has to end on
  // the last sample.
  if (looping && d->loopEnd != d->totalSamples - 1) return ATRAC_ERROR_BAD_LOOP;
  if (d->sample >= d->totalSamples) {
    if (!looping) {
      d->ended = true;
      if (end) *end = 1;
      return ATRAC_ERROR_ALL_DECODED;
    }
    // Only a resident stream moves readPos here. In a ring the bytes of loopStart already follow
    // those of the last sample, because the refills continued there.
    d->sample = d->loopStart;
    if (d->resident) d->readPos = d->dataStart + d->loopStart * d->frameBytes;
  }
  // With 5000 samples and no loop, the calls give 2048, 2048 and 904.
  uint32_t n = d->totalSamples - d->sample;
  if (n > uint32_t(ATRAC_FRAME_SAMPLES)) n = ATRAC_FRAME_SAMPLES;
  // Refills that fell behind leave less than a frame: what is there is decoded.
  if (!d->resident && n > d->filled / d->frameBytes) n = d->filled / d->frameBytes;
  if (n == 0) return ATRAC_ERROR_NO_DATA;
  uint32_t bytes = n * d->frameBytes;
  for (uint32_t i = 0; i < n; ++i) {
    int16_t v[2];
    for (int32_t c = 0; c < d->channels; ++c) {
      // The ring wraps rarely: a division only where it does.
      uint32_t next = d->readPos + 1;
      // The two bytes of a sample can straddle the end of the ring: the low byte at size - 1, the
      // high byte at 0.
      if (next >= d->size) next %= d->size;
      uint8_t lo = d->buffer[d->readPos], hi = d->buffer[next];
      v[c] = int16_t(uint16_t(lo | hi << 8));
      d->readPos += 2;
      if (d->readPos >= d->size) d->readPos %= d->size;
    }
    out[2 * i] = v[0];
    out[2 * i + 1] = d->channels == 2 ? v[1] : v[0];
  }
  // A resident stream keeps its bytes: only the position moves.
  if (!d->resident) d->filled -= bytes;
  d->sample += n;
  // The end is flagged together with the last samples; the call after that returns
  // ATRAC_ERROR_ALL_DECODED.
  if (!looping && d->sample >= d->totalSamples) d->ended = true;
  if (samples) *samples = int32_t(n);
  if (end) *end = d->ended ? 1 : 0;
  if (remain) *remain = Remaining(*d);
  return 0;
}

int32_t sceAtracGetStreamDataInfo(int32_t id, uint8_t** writePointer, uint32_t* writableBytes, uint32_t* readOffset) {
  std::lock_guard<std::mutex> hold(g_lock);
  Decoder* d = Get(id);
  if (!d) return ATRAC_ERROR_BAD_ID;
  // For a looping stream this call also changes state: once the data is used up, it moves fileNext
  // back to the loop start. Without it, sceAtracAddStreamData finds nothing left and refuses
  // further bytes.
  if (d->fileNext >= d->dataEnd && Looping(*d) && !d->resident) d->fileNext = d->dataStart + d->loopStart * d->frameBytes;
  uint32_t writePos = (d->readPos + d->filled) % d->size;
  uint32_t writable = d->size - d->filled;
  // Only the part up to the end of the buffer is offered, so a wrapped refill takes two rounds.
  // With size 16384 and dataStart 44, filled starts at 16340, writePos is 0 and at most 44 bytes
  // fit; after one stereo frame of 8192 bytes there is room for 8236.
  if (writable > d->size - writePos) writable = d->size - writePos;
  uint32_t left = d->fileNext < d->dataEnd ? d->dataEnd - d->fileNext : 0;
  if (d->resident) left = 0;
  if (writable > left) writable = left;
  if (writePointer) *writePointer = d->buffer + writePos;
  if (writableBytes) *writableBytes = writable;
  if (readOffset) *readOffset = d->fileNext;
  return 0;
}

int32_t sceAtracAddStreamData(int32_t id, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(g_lock);
  Decoder* d = Get(id);
  if (!d) return ATRAC_ERROR_BAD_ID;
  if (d->resident) return bytes == 0 ? 0 : ATRAC_ERROR_ADD_DATA_TOO_BIG;
  uint32_t writePos = (d->readPos + d->filled) % d->size;
  uint32_t room = d->size - d->filled;
  if (room > d->size - writePos) room = d->size - writePos;
  uint32_t left = d->fileNext < d->dataEnd ? d->dataEnd - d->fileNext : 0;
  // The same limits as in sceAtracGetStreamDataInfo, worked out again from the current state. They
  // keep filled within size and fileNext within dataEnd; a refused call changes nothing.
  if (bytes > room || bytes > left) return ATRAC_ERROR_ADD_DATA_TOO_BIG;
  d->filled += bytes;
  d->fileNext += bytes;
  return 0;
}

}  // extern "C"

namespace plat {
int AtracIdsInUse() {
  std::lock_guard<std::mutex> hold(g_lock);
  int n = 0;
  for (const Decoder& d : g_decoders) n += d.used ? 1 : 0;
  return n;
}
}  // namespace plat
