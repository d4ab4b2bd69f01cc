// Signatures: the 32-bit ids by which the level data names assets, types, sounds and textures.
// A signature is the standard CRC-32 (reflected polynomial 0xEDB88320, initial value all ones,
// final complement) of a block of data or of a name.
#pragma once
#include <cstdint>

typedef uint32_t Signature;  // 0 means none wherever a signature is optional

// Running CRC-32 in the form zlib's crc32() has: start with 0, feed the result back in to continue
// over further bytes. Gives exactly what the byte-at-a-time 256-entry table form gives.
uint32_t SIG_UpdateCrc32(uint32_t crc, const void* data, uint32_t length);

// The CRC-32 of length bytes. Null data reports a warning and gives 0.
Signature SIG_CalcSignature(const void* data, uint32_t length);

// The CRC-32 of a NUL-terminated name with every '/' hashed as '\'. Null reports and gives 0.
Signature SIG_CalcCaseSensitiveSignature(const char* name);

// As the case-sensitive form, with 'a' to 'z' hashed as upper case first (the usual form for
// asset and type names). Bytes above 0x7F are left alone.
Signature SIG_CalcCaseInsensitiveSignature(const char* name);

// Display text "<0x%08X>" for a signature, in the next of eight rotating buffers of the calling
// thread: a text stays valid through the next seven calls on that thread.
const char* BOG_SignatureName(Signature signature);
