/*
 * Packs and unpacks byte runs in slices, so a long buffer can be spread over several calls. Each
 * stream is a 12-byte header followed by packets: a control byte, then one byte to repeat or a
 * stretch of literal bytes. An init call fills the RleState, and repeated step calls advance its
 * pointers and counters until the state is RLE_FINISHED. Failure ends in that same state with
 * error set, so callers must check both.
 */
#include "HUD/rle.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxRun = 128;

// Assembled byte by byte, so the source needs no alignment and the stream is little-endian on
// every host.
uint32_t ReadWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void WriteWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void Init(RleState* s, const void* source, void* destination, uint64_t size, uint32_t lo, uint32_t hi, bool decoder) {
  std::memset(s, 0, sizeof *s);
  s->source = static_cast<const uint8_t*>(source);
  s->destination = static_cast<uint8_t*>(destination);
  s->size = size;
  // The two halves form one 64-bit limit: lo 0 and hi 1 give 4294967296 bytes.
  s->limit = uint64_t(hi) << 32 | lo;
  s->decoder = decoder ? 1 : 0;
}

void Fail(RleState* s) {
  s->error = 1;
  s->state = RLE_FINISHED;
}

// Bytes of source still readable (unbounded without a bound).
uint64_t SourceLeft(const RleState* s) { return s->sourceEnd ? uint64_t(s->sourceEnd - s->source) : UINT64_MAX; }

// The encoder's output: every byte counts against the limit; false (nothing written) when the
// bytes do not fit.
bool Emit(RleState* s, const uint8_t* bytes, uint32_t n) {
  if (s->position + n > s->limit) return false;
  std::memcpy(s->destination, bytes, n);
  s->destination += n;
  s->position += n;
  s->written += n;
  return true;
}

}  // namespace

// The unnamed size argument is ignored; the first decode step reads the size from the header.
void RLE_InitDecoder(RleState* s, const void* source, void* destination, uint32_t, uint32_t limitLow,
                     uint32_t limitHigh) {
  Init(s, source, destination, 0, limitLow, limitHigh, true);
}

void RLE_InitEncoder(RleState* s, const void* source, void* destination, uint32_t sourceSize, uint32_t limitLow,
                     uint32_t limitHigh) {
  Init(s, source, destination, sourceSize, limitLow, limitHigh, false);
}

// Counts from the current source position, header included. Call it after the init, which clears
// the bound, and before the first step.
void RLE_BoundSource(RleState* s, uint32_t bytes) { s->sourceEnd = s->source + bytes; }

uint32_t RLE_RepeatLength(const uint8_t* bytes, uint32_t n) {
  if (n > kMaxRun) n = kMaxRun;
  if (n < 2 || bytes[1] != bytes[0]) return 0;
  uint32_t r = 2;
  while (r < n && bytes[r] == bytes[0]) ++r;
  return r;
}

// Stops before the first equal pair, leaving it for a repeat packet: A B C C gives 2. The window's
// last byte has no neighbour to compare with and counts as literal.
uint32_t RLE_LiteralLength(const uint8_t* bytes, uint32_t n) {
  if (n > kMaxRun) n = kMaxRun;
  uint32_t k = 0;
  while (k < n && !(k + 1 < n && bytes[k] == bytes[k + 1])) ++k;
  return k;
}

int32_t RLE_DecodeStep(RleState* s, uint32_t steps) {
  if (s->state == RLE_FINISHED) return s->state;
  if (s->state == RLE_NOT_STARTED) {
    if (SourceLeft(s) < 12 || std::memcmp(s->source, "RE00", 4) != 0) {
      Fail(s);
      return s->state;
    }
    s->size = ReadWord(s->source + 4);
    s->source += 12;
    s->state = RLE_RUNNING;
  }
  // The budget is checked only between packets, so a call never stops inside one and may overshoot
  // slightly.
  uint64_t budget = uint64_t(steps) * kMaxRun;
  while (s->position < s->limit && budget > 0 && s->state == RLE_RUNNING) {
    if (SourceLeft(s) < 1) {
      Fail(s);
      break;
    }
    const uint8_t cb = *s->source;
    // The low seven bits hold the count less one: 0x82 repeats the next byte 3 times, 0x02 copies
    // 3 literal bytes.
    const uint32_t count = (cb & 0x7Fu) + 1;
    const bool repeat = (cb & 0x80u) != 0;
    const uint32_t data = repeat ? 1 : count;
    const uint32_t charge = (cb & 0x7Fu) + 2;
    budget = budget > charge ? budget - charge : 0;
    if (s->position + count > s->limit || SourceLeft(s) < 1 + uint64_t(data)) {
      Fail(s);
      break;
    }
    if (repeat)
      std::memset(s->destination, s->source[1], count);
    else
      std::memcpy(s->destination, s->source + 1, count);
    s->source += 1 + data;
    s->destination += count;
    s->position += count;
    s->written += count;
    // Size is tested before the limit, so output that exactly fills the limit still succeeds.
    if (s->written >= s->size)
      s->state = RLE_FINISHED;
    else if (s->position >= s->limit)
      Fail(s);
  }
  return s->state;
}

int32_t RLE_EncodeStep(RleState* s, uint32_t steps) {
  if (s->state == RLE_FINISHED) return s->state;
  if (s->state == RLE_NOT_STARTED) {
    uint8_t header[12] = {'R', 'E', '0', '0'};
    WriteWord(header + 4, uint32_t(s->size));
    if (!Emit(s, header, 12)) {
      Fail(s);
      return s->state;
    }
    // The last header word stays zero until the end, so the output buffer must not move between
    // calls.
    s->storedSizeField = s->destination - 4;
    s->state = RLE_RUNNING;
  }
  uint64_t budget = uint64_t(steps) * kMaxRun;
  while (budget > 0 && s->state == RLE_RUNNING && s->size > 0) {
    const uint32_t n = s->size < kMaxRun ? uint32_t(s->size) : kMaxRun;
    const uint32_t r = RLE_RepeatLength(s->source, n);
    uint32_t consumed;
    bool fitted;
    if (r >= 2) {
      const uint8_t run[2] = {uint8_t((r - 1) | 0x80u), s->source[0]};
      fitted = Emit(s, run, 2);
      consumed = r;
    } else {
      // With no repeat at the front, k is at least 1 and k - 1 cannot wrap.
      const uint32_t k = RLE_LiteralLength(s->source, n);
      const uint8_t cb = uint8_t(k - 1);
      // Checks control byte and data together, so a literal packet that does not fit leaves no
      // stray control byte.
      fitted = s->position + 1 + k <= s->limit && Emit(s, &cb, 1) && Emit(s, s->source, k);
      consumed = k;
    }
    if (!fitted) {
      Fail(s);
      return s->state;
    }
    s->source += consumed;
    s->size -= consumed;
    budget = budget > consumed ? budget - consumed : 0;
  }
  if (s->state == RLE_RUNNING && s->size == 0) {
    // The total includes the 12 header bytes.
    WriteWord(s->storedSizeField, uint32_t(s->written));
    s->state = RLE_FINISHED;
  }
  return s->state;
}
