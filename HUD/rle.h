// The "RE00" run-length streams of the map reveal masks (docs/formats/save.md): a 12-byte header
// (tag, unpacked size, stored size) and runs of a control byte, count = (cb & 0x7F) + 1, with
// bit 7 set one byte repeated count times, else count literal bytes.
//
// Packing and unpacking go in bounded steps so a caller can spread the work over frames; a state
// goes 0 (not started) -> 1 (running) -> 2 (finished), and the error byte tells how it finished.
#pragma once
#include <cstdint>

struct RleState {
  int32_t state;
  const uint8_t* source;
  uint8_t* destination;
  uint64_t size;      // decoder: unpacked size from the header; encoder: input bytes still to pack
  uint64_t written;   // bytes written in all (the encoder counts its header)
  uint64_t limit;     // output limit
  uint64_t position;  // output bytes produced against the limit
  uint8_t error;
  uint8_t* storedSizeField;
  uint8_t decoder;
  // Host bound on the decoder's source (null: unbounded): a stream read from a slot never reads
  // past the slot, whatever its runs say.
  const uint8_t* sourceEnd;
};

enum : int32_t { RLE_NOT_STARTED = 0, RLE_RUNNING = 1, RLE_FINISHED = 2 };

void RLE_InitDecoder(RleState* s, const void* source, void* destination, uint32_t ignored, uint32_t limitLow,
                     uint32_t limitHigh);
void RLE_InitEncoder(RleState* s, const void* source, void* destination, uint32_t sourceSize, uint32_t limitLow,
                     uint32_t limitHigh);
// Bounds the decoder's reads to `bytes` from its source.
void RLE_BoundSource(RleState* s, uint32_t bytes);
int32_t RLE_DecodeStep(RleState* s, uint32_t steps);
int32_t RLE_EncodeStep(RleState* s, uint32_t steps);
uint32_t RLE_RepeatLength(const uint8_t* bytes, uint32_t n);
uint32_t RLE_LiteralLength(const uint8_t* bytes, uint32_t n);
