/*
 * Plays movies whose pictures are zlib-compressed one by one and whose audio comes in blocks of
 * fixed size. The caller's callback fills a ring of packets, Demux cuts units out of it into one
 * queue per stream, a get call moves the front unit into the decoder's current slot, and a decode
 * call unpacks it into the caller's buffer. The library must be initialised before a decoder is
 * created, and a stream registered before units are asked of it. The put and demux sides share the
 * ring's counters.
 */
#include "platform/mpeg/mpeg.h"

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

namespace {

constexpr uint8_t kMagic[4] = {'D', 'P', 'X', 'M'};
constexpr uint32_t kVersion = 1;
// Demux reads the kind from byte 0, the audio channel from byte 1, the payload size from bytes 4
// to 7 and the time from bytes 8 to 11.
constexpr uint32_t kUnitHeader = 16;
constexpr uint8_t kPadding = 0, kVideo = 1, kAudio = 2;
constexpr int32_t kVideoStream = 1, kAudioStream = 2;
constexpr size_t kQueueMax = 128;  // units of one stream held while the other is looked for
constexpr uint32_t kPictureBytes = uint32_t(MPEG_WIDTH) * MPEG_HEIGHT * 4;

struct Unit {
  uint32_t pts;
  std::vector<uint8_t> payload;
};

struct Decoder {
  uint32_t magic = 0x4d504547u;
  MpegRingbuffer* ring = nullptr;
  int32_t frameWidth = 0;
  MpegStreamInfo info{};
  bool haveInfo = false;
  bool videoOn = false, audioOn = false;
  int32_t audioChannel = 0;
  uint64_t demuxed = 0;  // stream bytes taken out of the ring
  // Stays set for the rest of the decoder's life; gets then answer MPEG_ERROR_BAD_STREAM instead
  // of MPEG_ERROR_NO_DATA.
  bool broken = false;
  std::deque<Unit> video, audio;
  // The units last handed out. An MpegAu carries just times and a size, so the payload waits here
  // for the decode call.
  Unit currentVideo, currentAudio;
  bool haveVideo = false, haveAudio = false;
  alignas(16) uint8_t esBuffer[64];
};

std::atomic<int> g_alive{0};
std::atomic<bool> g_init{false};

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Gives null for a null handle, an empty one (as sceMpegDelete leaves it) or memory without the
// magic, so callers need a single check.
Decoder* Get(void** handle) {
  if (!handle || !*handle) return nullptr;
  Decoder* d = static_cast<Decoder*>(*handle);
  return d->magic == 0x4d504547u ? d : nullptr;
}

// Unread bytes: the packets in use, less what was already read of the first. With 8 packets, 5 of
// them free, and readOffset 100, that is 3 * MPEG_PACKET - 100.
int32_t Buffered(const MpegRingbuffer* r) { return (r->packets - r->freePackets) * MPEG_PACKET - r->readOffset; }

// Copies n bytes from `skip` bytes past the demuxer's read position (n + skip <= Buffered).
void Peek(const MpegRingbuffer* r, uint32_t skip, uint8_t* out, uint32_t n) {
  uint32_t size = uint32_t(r->packets) * MPEG_PACKET;
  uint32_t at = (uint32_t(r->readPacket) * MPEG_PACKET + uint32_t(r->readOffset) + skip) % size;
  while (n > 0) {
    // A unit may run past the end of the ring's memory; the copy then stops there and goes on from
    // the start.
    uint32_t part = size - at < n ? size - at : n;
    std::memcpy(out, r->data + at, part);
    out += part;
    n -= part;
    at = (at + part) % size;
  }
}

// A packet is freed once reading has passed its end, so the writer cannot overwrite one that is
// half read. From readOffset MPEG_PACKET - 10, consuming 30 bytes frees one packet and leaves
// readOffset at 20.
void Consume(MpegRingbuffer* r, uint32_t n) {
  uint32_t at = uint32_t(r->readOffset) + n;
  r->readPacket = int32_t((uint32_t(r->readPacket) + at / MPEG_PACKET) % uint32_t(r->packets));
  r->freePackets += int32_t(at / MPEG_PACKET);
  r->readOffset = int32_t(at % MPEG_PACKET);
}

// Moves the read position up to the writer's. writePacket stays as it is, so later puts and reads
// still agree.
void DropAll(Decoder* d) {
  MpegRingbuffer* r = d->ring;
  int32_t used = r->packets - r->freePackets;
  r->readPacket = (r->readPacket + used) % r->packets;
  r->freePackets = r->packets;
  r->readOffset = 0;
}

// Takes whole units out of the ring until the queue of `want` has one; false when none came.
bool Demux(Decoder* d, uint8_t want) {
  MpegRingbuffer* r = d->ring;
  std::deque<Unit>& target = want == kVideo ? d->video : d->audio;
  while (!d->broken && target.empty()) {
    int32_t buffered = Buffered(r);
    // Nothing has been consumed yet, so the same header is read again after the next put.
    if (buffered < int32_t(kUnitHeader)) return false;
    uint8_t h[kUnitHeader];
    Peek(r, 0, h, kUnitHeader);
    if (h[0] == kPadding) {
      // The rest of the packet is padding.
      uint32_t rest = MPEG_PACKET - uint32_t(r->readOffset);
      Consume(r, rest);
      d->demuxed += rest;
      continue;
    }
    uint32_t size = Le32(h + 4), pts = Le32(h + 8);
    // Added in 64 bits, so a damaged size near 2^32 cannot wrap and pass the stream end check.
    uint64_t end = d->demuxed + kUnitHeader + uint64_t(size);
    // A unit larger than the ring could never be buffered whole, and waiting for it would never
    // end.
    bool fits = size <= uint32_t(r->packets) * MPEG_PACKET - kUnitHeader;
    bool ok = (h[0] == kVideo && size <= compressBound(kPictureBytes)) || (h[0] == kAudio && size == MPEG_AUDIO_BYTES);
    if (!ok || !fits || (d->haveInfo && end > d->info.streamSize)) {
      d->broken = true;
      break;
    }
    // Must follow the checks above: they bound size, which keeps the sum and the cast in range.
    if (buffered < int32_t(kUnitHeader + size)) return false;
    // Units of a stream that is off, or of another audio channel, are still consumed below, just
    // not stored; left in the ring, they would block the units behind them.
    bool keep = (h[0] == kVideo && d->videoOn) || (h[0] == kAudio && d->audioOn && h[1] == d->audioChannel);
    std::deque<Unit>& queue = h[0] == kVideo ? d->video : d->audio;
    if (keep && queue.size() >= kQueueMax) return false;  // the other stream must be read first
    if (keep) {
      Unit u;
      u.pts = pts;
      u.payload.resize(size);
      Peek(r, kUnitHeader, u.payload.data(), size);
      queue.push_back(std::move(u));
    }
    Consume(r, kUnitHeader + size);
    d->demuxed = end;
  }
  if (d->broken) {
    // Runs again on each later call, so a reader that keeps putting packets still finds room.
    DropAll(d);
    return false;
  }
  return true;
}

int32_t GetAu(void** handle, int32_t stream, MpegAu* au, uint8_t kind) {
  Decoder* d = Get(handle);
  if (!d || !au) return MPEG_ERROR_INVALID_VALUE;
  if ((kind == kVideo && (stream != kVideoStream || !d->videoOn)) ||
      (kind == kAudio && (stream != kAudioStream || !d->audioOn)))
    return MPEG_ERROR_INVALID_VALUE;
  if (!Demux(d, kind)) return d->broken ? MPEG_ERROR_BAD_STREAM : MPEG_ERROR_NO_DATA;
  std::deque<Unit>& queue = kind == kVideo ? d->video : d->audio;
  Unit& current = kind == kVideo ? d->currentVideo : d->currentAudio;
  // Replaces a unit that was fetched but not decoded; that picture or block is then skipped.
  current = std::move(queue.front());
  queue.pop_front();
  (kind == kVideo ? d->haveVideo : d->haveAudio) = true;
  au->pts = current.pts;
  // Each picture unpacks without reference to others, so decode order and display order are the
  // same.
  au->dts = current.pts;
  au->esSize = uint32_t(current.payload.size());
  // Zero marks the au as filled; sceMpegInitAu and the decode calls set -1, which decoding
  // refuses.
  au->unit = 0;
  return 0;
}

}  // namespace

extern "C" {

int32_t sceMpegInit(void) {
  g_init = true;
  return 0;
}
int32_t sceMpegFinish(void) {
  g_init = false;
  return 0;
}

int32_t sceMpegRingbufferQueryMemSize(int32_t packets) {
  if (packets <= 0 || packets > 4096) return MPEG_ERROR_INVALID_VALUE;
  return packets * MPEG_PACKET;
}

int32_t sceMpegRingbufferConstruct(MpegRingbuffer* ring, int32_t packets, void* data, int32_t size,
                                   MpegRingCallback callback, void* callbackArg) {
  if (!ring || !data || packets <= 0 || size < packets * MPEG_PACKET || !callback) return MPEG_ERROR_INVALID_VALUE;
  *ring = MpegRingbuffer{packets, 0, 0, 0, packets, callback, callbackArg, static_cast<uint8_t*>(data), nullptr};
  return 0;
}

// The memory belongs to the caller and is not freed. Clearing data makes later puts and size
// queries fail.
int32_t sceMpegRingbufferDestruct(MpegRingbuffer* ring) {
  if (!ring) return MPEG_ERROR_INVALID_VALUE;
  ring->data = nullptr;
  ring->freePackets = ring->packets;
  return 0;
}

int32_t sceMpegRingbufferAvailableSize(MpegRingbuffer* ring) {
  if (!ring || !ring->data) return MPEG_ERROR_INVALID_VALUE;
  return ring->freePackets;
}

int32_t sceMpegRingbufferPut(MpegRingbuffer* ring, int32_t packets, int32_t available) {
  if (!ring || !ring->data) return MPEG_ERROR_INVALID_VALUE;
  int32_t want = packets < available ? packets : available;
  if (want > ring->freePackets) want = ring->freePackets;
  int32_t put = 0;
  while (put < want) {
    int32_t chunk = want - put;
    // The callback gets one contiguous stretch. In a ring of 8 with writePacket 6, a put of 5 asks
    // for 2 packets, then 3 from the start.
    if (chunk > ring->packets - ring->writePacket) chunk = ring->packets - ring->writePacket;
    int32_t got = ring->callback(ring->data + size_t(ring->writePacket) * MPEG_PACKET, chunk, ring->callbackArg);
    // Packets stored before the error still count, so their number is returned in its place.
    if (got < 0) return put > 0 ? put : got;
    if (got > chunk) got = chunk;
    ring->writePacket = (ring->writePacket + got) % ring->packets;
    ring->freePackets -= got;
    put += got;
    // A short read ends the put; without this, a callback that returns 0 would loop forever.
    if (got < chunk) break;
  }
  return put;
}

int32_t sceMpegQueryMemSize(int32_t) { return int32_t(sizeof(Decoder)); }

int32_t sceMpegCreate(void** handle, void* data, int32_t size, MpegRingbuffer* ring, int32_t frameWidth, int32_t,
                      int32_t) {
  if (!g_init) return MPEG_ERROR_NOT_INIT;
  if (!handle || !data || size < int32_t(sizeof(Decoder)) || !ring || frameWidth < MPEG_WIDTH ||
      reinterpret_cast<uintptr_t>(data) % alignof(Decoder) != 0)
    return MPEG_ERROR_INVALID_VALUE;
  // Built inside the caller's memory, which must stay in place until sceMpegDelete.
  Decoder* d = new (data) Decoder;
  d->ring = ring;
  d->frameWidth = frameWidth;
  ring->decoder = d;
  *handle = d;
  ++g_alive;
  return 0;
}

int32_t sceMpegDelete(void** handle) {
  Decoder* d = Get(handle);
  if (!d) return MPEG_ERROR_INVALID_VALUE;
  // Writes to the ring, so the MpegRingbuffer must outlive the decoder.
  if (d->ring) d->ring->decoder = nullptr;
  // Frees what the queues and payloads hold; the block itself remains the caller's.
  d->~Decoder();
  *handle = nullptr;
  --g_alive;
  return 0;
}

int32_t sceMpegQueryStreamOffset(void** handle, const void* header, uint32_t* offset) {
  Decoder* d = Get(handle);
  MpegStreamInfo info;
  if (!d || !header || !offset) return MPEG_ERROR_INVALID_VALUE;
  if (!plat::MpegReadHeader(header, &info)) return MPEG_ERROR_BAD_HEADER;
  // Keeping the header's info also turns on Demux's check that no unit runs past streamSize.
  d->info = info;
  d->haveInfo = true;
  *offset = info.streamOffset;
  return 0;
}

int32_t sceMpegQueryStreamSize(const void* header, uint32_t* size) {
  MpegStreamInfo info;
  if (!header || !size) return MPEG_ERROR_INVALID_VALUE;
  if (!plat::MpegReadHeader(header, &info)) return MPEG_ERROR_BAD_HEADER;
  *size = info.streamSize;
  return 0;
}

int32_t sceMpegRegistStream(void** handle, int32_t type, int32_t channel) {
  Decoder* d = Get(handle);
  if (!d || channel < 0 || channel > 15) return MPEG_ERROR_INVALID_VALUE;
  if (type == 0 && channel == 0) {
    d->videoOn = true;
    return kVideoStream;
  }
  if (type == 1) {
    // A channel the movie does not carry plays silent: no unit ever comes for it.
    d->audioOn = true;
    d->audioChannel = channel;
    return kAudioStream;
  }
  return MPEG_ERROR_INVALID_VALUE;
}

int32_t sceMpegUnRegistStream(void** handle, int32_t stream) {
  Decoder* d = Get(handle);
  if (!d) return MPEG_ERROR_INVALID_VALUE;
  // Clearing the queue matters: a full one that nobody reads would stop Demux for the other
  // stream.
  if (stream == kVideoStream) d->videoOn = false, d->video.clear();
  else if (stream == kAudioStream) d->audioOn = false, d->audio.clear();
  else return MPEG_ERROR_INVALID_VALUE;
  return 0;
}

void* sceMpegMallocAvcEsBuf(void** handle) {
  Decoder* d = Get(handle);
  // Nothing is allocated: each call gives the same buffer inside the decoder, and freeing just
  // compares the address.
  return d ? d->esBuffer : nullptr;
}

int32_t sceMpegFreeAvcEsBuf(void** handle, void* buffer) {
  Decoder* d = Get(handle);
  return d && buffer == d->esBuffer ? 0 : MPEG_ERROR_INVALID_VALUE;
}

int32_t sceMpegInitAu(void** handle, void* esBuffer, MpegAu* au) {
  if (!Get(handle) || !au) return MPEG_ERROR_INVALID_VALUE;
  *au = MpegAu{MPEG_NO_TIME, MPEG_NO_TIME, esBuffer, 0, -1};
  return 0;
}

int32_t sceMpegQueryAtracEsSize(void** handle, int32_t* esSize, int32_t* outSize) {
  if (!Get(handle) || !esSize || !outSize) return MPEG_ERROR_INVALID_VALUE;
  *esSize = MPEG_AUDIO_BYTES;
  *outSize = MPEG_AUDIO_BYTES;
  return 0;
}

int32_t sceMpegGetAvcAu(void** handle, int32_t stream, MpegAu* au, int32_t* attr) {
  if (attr) *attr = 0;
  return GetAu(handle, stream, au, kVideo);
}

int32_t sceMpegAvcDecode(void** handle, MpegAu* au, int32_t frameWidth, void** buffer, int32_t* got) {
  Decoder* d = Get(handle);
  if (got) *got = 0;
  if (!d || !au || !buffer || !*buffer || frameWidth < MPEG_WIDTH) return MPEG_ERROR_INVALID_VALUE;
  if (!d->haveVideo || au->unit < 0) return MPEG_ERROR_NO_DATA;
  // The unit is used up before unpacking, so a damaged picture is dropped and the next get moves
  // on.
  d->haveVideo = false;
  au->unit = -1;
  static thread_local std::vector<uint8_t> picture(kPictureBytes);
  uLongf length = kPictureBytes;
  const std::vector<uint8_t>& in = d->currentVideo.payload;
  // Unpacking goes to a scratch picture first, so a failure, or a picture of the wrong length,
  // leaves the caller's buffer untouched.
  if (uncompress(picture.data(), &length, in.data(), uLong(in.size())) != Z_OK || length != kPictureBytes)
    return MPEG_ERROR_DECODE;
  uint8_t* out = static_cast<uint8_t*>(*buffer);
  // Source rows are packed tight, while the caller's rows lie frameWidth pixels apart: at 512,
  // 2048 bytes. Bytes past MPEG_WIDTH pixels in a row are not written.
  for (int32_t y = 0; y < MPEG_HEIGHT; ++y)
    std::memcpy(out + size_t(y) * frameWidth * 4, picture.data() + size_t(y) * MPEG_WIDTH * 4, MPEG_WIDTH * 4);
  if (got) *got = 1;
  return 0;
}

int32_t sceMpegGetAtracAu(void** handle, int32_t stream, MpegAu* au, int32_t* attr) {
  if (attr) *attr = 0;
  return GetAu(handle, stream, au, kAudio);
}

int32_t sceMpegAtracDecode(void** handle, MpegAu* au, void* out, int32_t) {
  Decoder* d = Get(handle);
  if (!d || !au || !out) return MPEG_ERROR_INVALID_VALUE;
  if (!d->haveAudio || au->unit < 0) return MPEG_ERROR_NO_DATA;
  d->haveAudio = false;
  au->unit = -1;
  // Demux accepts audio units of exactly this size, so the copy cannot read past the payload.
  std::memcpy(out, d->currentAudio.payload.data(), MPEG_AUDIO_BYTES);
  return 0;
}

}  // extern "C"

namespace plat {

// Needs 32 readable bytes at header. out is written after all checks pass, so a refused header
// leaves it unchanged.
bool MpegReadHeader(const void* header, MpegStreamInfo* out) {
  const uint8_t* h = static_cast<const uint8_t*>(header);
  if (std::memcmp(h, kMagic, 4) != 0 || Le32(h + 4) != kVersion) return false;
  MpegStreamInfo i{Le32(h + 8), Le32(h + 12), Le32(h + 16), Le32(h + 20)};
  uint32_t width = Le32(h + 24), height = Le32(h + 28);
  if (i.streamOffset < uint32_t(MPEG_HEADER) || i.streamOffset % MPEG_PACKET != 0 || i.streamSize == 0 ||
      i.streamSize % MPEG_PACKET != 0 || i.streamSize > 0x7ffff000u - i.streamOffset)
    return false;
  if (i.frameRate100 < 100 || i.frameRate100 > 12000 || i.audioChannels > 16 || width != uint32_t(MPEG_WIDTH) ||
      height != uint32_t(MPEG_HEIGHT))
    return false;
  *out = i;
  return true;
}

int MpegDecodersAlive() { return g_alive.load(); }

}  // namespace plat
