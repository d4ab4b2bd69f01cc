// The host's movie demuxer and decoders in place of the console's MPEG library: the same calls
// over the project's own movie container (docs/formats/pmf.md): a 2048-byte header, then
// 2048-byte packets carrying video units (a deflate-compressed 480 x 272 picture) and audio units
// (2048 stereo 16-bit samples of one language channel), each with its 90 kHz time.
//
// The caller owns the memory: the ring buffer's packets, the decoder's record, the access units
// and the frame buffers. The ring buffer is filled through the caller's read callback; the
// demuxer takes whole units out of it in file order, keeping the units of the registered
// streams until their access units are asked for. A unit that cannot be right (an unknown
// kind, a size past the stream or the picture) breaks the stream: every later access-unit call
// fails, and the ring buffer is emptied as it fills, so a player reading on reaches the end.
#pragma once
#include <cstdint>

constexpr int32_t MPEG_PACKET = 2048;
constexpr int32_t MPEG_HEADER = 2048;
constexpr int32_t MPEG_WIDTH = 480, MPEG_HEIGHT = 272;
constexpr int32_t MPEG_AUDIO_SAMPLES = 2048;
constexpr int32_t MPEG_AUDIO_BYTES = MPEG_AUDIO_SAMPLES * 4;
constexpr uint32_t MPEG_NO_TIME = 0xffffffffu;

constexpr int32_t MPEG_ERROR_NOT_INIT = int32_t(0x80618009u);
constexpr int32_t MPEG_ERROR_INVALID_VALUE = int32_t(0x806101feu);
constexpr int32_t MPEG_ERROR_BAD_HEADER = int32_t(0x80610002u);
constexpr int32_t MPEG_ERROR_NO_MEMORY = int32_t(0x80610022u);
// No whole unit of the stream is in the ring buffer yet (or the data has ended).
constexpr int32_t MPEG_ERROR_NO_DATA = int32_t(0x80618001u);
// The stream broke: a unit that cannot be right was met.
constexpr int32_t MPEG_ERROR_BAD_STREAM = int32_t(0x80618003u);
constexpr int32_t MPEG_ERROR_DECODE = int32_t(0x80628002u);

// Reads `packets` packets of the movie to dest; result: packets read (fewer at the end or on a
// failed read), or a negative error.
typedef int32_t (*MpegRingCallback)(void* dest, int32_t packets, void* arg);

struct MpegRingbuffer {
  int32_t packets;      // capacity
  int32_t readPacket;   // the packet the demuxer reads
  int32_t readOffset;   // bytes of it already taken
  int32_t writePacket;  // the next packet a put fills
  int32_t freePackets;
  MpegRingCallback callback;
  void* callbackArg;
  uint8_t* data;        // packets x 2048 bytes
  void* decoder;        // the decoder that reads it (set by sceMpegCreate)
};

// An access unit: its time (MPEG_NO_TIME none) and the unit it stands for.
struct MpegAu {
  uint32_t pts;
  uint32_t dts;
  void* esBuffer;
  uint32_t esSize;
  int32_t unit;  // internal: the decoder's current unit of this kind, -1 none
};

struct MpegStreamInfo {
  uint32_t streamOffset, streamSize;
  uint32_t frameRate100;  // frames per 100 s
  uint32_t audioChannels;
};

extern "C" {
int32_t sceMpegInit(void);
int32_t sceMpegFinish(void);
int32_t sceMpegRingbufferQueryMemSize(int32_t packets);
int32_t sceMpegRingbufferConstruct(MpegRingbuffer* ring, int32_t packets, void* data, int32_t size,
                                   MpegRingCallback callback, void* callbackArg);
int32_t sceMpegRingbufferDestruct(MpegRingbuffer* ring);
// Free packets.
int32_t sceMpegRingbufferAvailableSize(MpegRingbuffer* ring);
// Reads up to `packets` (at most `available`, at most the free packets) through the callback;
// result: packets put, or the callback's error.
int32_t sceMpegRingbufferPut(MpegRingbuffer* ring, int32_t packets, int32_t available);
int32_t sceMpegQueryMemSize(int32_t mode);
// The decoder's record goes into data (sceMpegQueryMemSize bytes); handle receives it.
int32_t sceMpegCreate(void** handle, void* data, int32_t size, MpegRingbuffer* ring, int32_t frameWidth,
                      int32_t mode, int32_t ddrTop);
int32_t sceMpegDelete(void** handle);
// From the 2048-byte header: checks it and gives where the stream starts and its size.
int32_t sceMpegQueryStreamOffset(void** handle, const void* header, uint32_t* offset);
int32_t sceMpegQueryStreamSize(const void* header, uint32_t* size);
// type 0 video (channel 0), 1 audio (a language channel); result: a stream handle (> 0) or error.
int32_t sceMpegRegistStream(void** handle, int32_t type, int32_t channel);
int32_t sceMpegUnRegistStream(void** handle, int32_t stream);
void* sceMpegMallocAvcEsBuf(void** handle);
int32_t sceMpegFreeAvcEsBuf(void** handle, void* buffer);
int32_t sceMpegInitAu(void** handle, void* esBuffer, MpegAu* au);
int32_t sceMpegQueryAtracEsSize(void** handle, int32_t* esSize, int32_t* outSize);
int32_t sceMpegGetAvcAu(void** handle, int32_t stream, MpegAu* au, int32_t* attr);
// Decodes the unit of au into *buffer (32-bit pixels, stride frameWidth); got: 1 with a picture.
int32_t sceMpegAvcDecode(void** handle, MpegAu* au, int32_t frameWidth, void** buffer, int32_t* got);
int32_t sceMpegGetAtracAu(void** handle, int32_t stream, MpegAu* au, int32_t* attr);
// The unit's 2048 stereo samples into out.
int32_t sceMpegAtracDecode(void** handle, MpegAu* au, void* out, int32_t init);
}

namespace plat {
// The header's fields; false when it is not a movie header this build reads.
bool MpegReadHeader(const void* header, MpegStreamInfo* out);
// Decoders alive (tests: leak checks).
int MpegDecodersAlive();
}  // namespace plat
