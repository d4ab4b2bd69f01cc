// The host's stream decoder in place of the console's ATRAC library: the same calls over the
// project's own stream format (docs/formats/at3.md, RIFF WAVE with 16-bit PCM at 44100 Hz and an
// optional loop record). The caller owns the data buffer; the decoder reads the file's bytes
// from it as a ring and asks for refills through the stream-data calls.
//
// A decode call gives one frame of ATRAC_FRAME_SAMPLES interleaved stereo samples (a mono file
// is widened), fewer for the last frame of the data or when the refills fell behind and the
// buffer holds less. Remaining frames are the whole frames
// buffered ahead of the decoder; -1 when the rest of the file is all in the buffer.
#pragma once
#include <cstdint>

constexpr int32_t ATRAC_FRAME_SAMPLES = 2048;
constexpr int32_t ATRAC_MAX_IDS = 6;

constexpr int32_t ATRAC_ERROR_BAD_ID = int32_t(0x80630005u);
constexpr int32_t ATRAC_ERROR_NO_ID = int32_t(0x80630003u);
constexpr int32_t ATRAC_ERROR_UNKNOWN_FORMAT = int32_t(0x80630006u);
constexpr int32_t ATRAC_ERROR_BAD_SIZE = int32_t(0x80630011u);
// Looping was asked for but the loop point is not at the end of the data.
constexpr int32_t ATRAC_ERROR_BAD_LOOP = int32_t(0x80630012u);
constexpr int32_t ATRAC_ERROR_NO_LOOP_INFO = int32_t(0x80630021u);
constexpr int32_t ATRAC_ERROR_ADD_DATA_TOO_BIG = int32_t(0x80630018u);
// The buffer holds not one sample of the next frame (the refills fell behind or the file is short).
constexpr int32_t ATRAC_ERROR_NO_DATA = int32_t(0x80630023u);
// Every sample of a stream that does not loop has been decoded.
constexpr int32_t ATRAC_ERROR_ALL_DECODED = int32_t(0x80630024u);

extern "C" {
// Reads the header from the first bytes of the file in buffer (size: bytes held, the buffer's
// size too). Result: an id, or an error.
int32_t sceAtracSetDataAndGetID(void* buffer, uint32_t size);
int32_t sceAtracReleaseAtracID(int32_t id);
int32_t sceAtracGetOutputChannel(int32_t id, int32_t* channels);
int32_t sceAtracGetRemainFrame(int32_t id, int32_t* remain);
// -1 loops forever, 0 plays once; refused without a loop record.
int32_t sceAtracSetLoopNum(int32_t id, int32_t loops);
// One frame into out (16-bit stereo); samples: frames written; end: 1 once the last sample of a
// stream that does not loop has been given.
int32_t sceAtracDecodeData(int32_t id, int16_t* out, int32_t* samples, int32_t* end, int32_t* remain);
// Where the next refill goes (a contiguous part of the buffer), how much fits there, and the
// file offset it must come from.
int32_t sceAtracGetStreamDataInfo(int32_t id, uint8_t** writePointer, uint32_t* writableBytes, uint32_t* readOffset);
// bytes were written at the write pointer.
int32_t sceAtracAddStreamData(int32_t id, uint32_t bytes);
}

namespace plat {
// Ids in use (tests: leak checks).
int AtracIdsInUse();
}  // namespace plat
