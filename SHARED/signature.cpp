#include "SHARED/signature.h"

#include <array>
#include <cstdio>
#include <cstring>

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

}  // namespace

uint32_t SIG_UpdateCrc32(uint32_t crc, const void* data, uint32_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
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
  return ~crc;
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
