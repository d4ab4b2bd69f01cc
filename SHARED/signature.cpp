#include "SHARED/signature.h"

#include <array>
#include <cstdio>
#include <cstring>

#include <immintrin.h>

#include "SHARED/error.h"

namespace {

// Table k gives the CRC of a byte followed by k zero bytes, so eight bytes are folded per step
// (slicing by eight); table 0 is the usual 256-entry table.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr auto kCrc = MakeTables();

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);  // little-endian target
  return v;
}

// Names: '/' is hashed as '\', and in the usual form a-z as A-Z.
template <bool kUpper>
Signature NameCrc(const char* name) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(name); *p; ++p) {
    uint8_t b = *p;
    if (b == '/') b = '\\';
    if (kUpper && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - ('a' - 'A'));
    crc = kCrc[0][(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

bool NullName(const char* name, const char* function) {
  if (name) return false;
  ERR_SetContext(ERR_WARNING, function, "SHARED/signature", __LINE__, "");
  ERR_Report("Attempting to calculate a signature for a NULL string.");
  return true;
}

// Carry-less multiplication folds 64 bytes per step (the usual folding constants of the reflected
// polynomial: x^(32*k) mod P for the fold distances, then a Barrett reduction). Takes and gives the
// inverted running value; length is a multiple of 16 and at least 64.
#define DPX_CLMUL __attribute__((target("pclmul,sse4.1")))

DPX_CLMUL inline __m128i Load128(const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

DPX_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

DPX_CLMUL uint32_t FoldCrc(uint32_t crc, const uint8_t* p, uint32_t length) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124LL);
  const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
  const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);

  __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x2 = Load128(p + 16), x3 = Load128(p + 32), x4 = Load128(p + 48);
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    x1 = Fold(x1, k1k2, Load128(p));
    x2 = Fold(x2, k1k2, Load128(p + 16));
    x3 = Fold(x3, k1k2, Load128(p + 32));
    x4 = Fold(x4, k1k2, Load128(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; length >= 16; p += 16, length -= 16) x1 = Fold(x1, k3k4, Load128(p));

  // 128 bits to 64, then to 32 by Barrett reduction.
  __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x10), _mm_srli_si128(x1, 8));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00), _mm_srli_si128(x, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

const bool haveClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");

// Slicing by eight over the inverted running value.
uint32_t SliceCrc(uint32_t crc, const uint8_t* p, uint32_t length) {
  while (length && (reinterpret_cast<uintptr_t>(p) & 3)) {
    crc = kCrc[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    --length;
  }
  while (length >= 8) {
    uint32_t a = Load32(p) ^ crc;
    uint32_t b = Load32(p + 4);
    crc = kCrc[7][a & 0xFF] ^ kCrc[6][(a >> 8) & 0xFF] ^ kCrc[5][(a >> 16) & 0xFF] ^ kCrc[4][a >> 24] ^
          kCrc[3][b & 0xFF] ^ kCrc[2][(b >> 8) & 0xFF] ^ kCrc[1][(b >> 16) & 0xFF] ^ kCrc[0][b >> 24];
    p += 8;
    length -= 8;
  }
  while (length--) crc = kCrc[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace

uint32_t SIG_UpdateCrc32(uint32_t crc, const void* data, uint32_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  if (haveClmul && length >= 64) {
    uint32_t folded = length & ~15u;
    crc = FoldCrc(crc, p, folded);
    p += folded;
    length -= folded;
  }
  return ~SliceCrc(crc, p, length);
}

Signature SIG_CalcSignature(const void* data, uint32_t length) {
  if (!data) {
    ERR_SetContext(ERR_WARNING, "SIG_CalcSignature", "SHARED/signature", __LINE__, "");
    ERR_Report("Attempting to calculate a signature for NULL data.");
    return 0;
  }
  return SIG_UpdateCrc32(0, data, length);
}

Signature SIG_CalcCaseSensitiveSignature(const char* name) {
  return NullName(name, "SIG_CalcCaseSensitiveSignature") ? 0 : NameCrc<false>(name);
}

Signature SIG_CalcCaseInsensitiveSignature(const char* name) {
  return NullName(name, "SIG_CalcCaseInsensitiveSignature") ? 0 : NameCrc<true>(name);
}

const char* BOG_SignatureName(Signature signature) {
  // Per thread, so that loader threads naming signatures in their reports do not share buffers.
  thread_local char names[8][16];
  thread_local unsigned next;
  char* text = names[next];
  next = (next + 1) & 7;
  std::snprintf(text, sizeof names[0], "<0x%08X>", signature);
  return text;
}
