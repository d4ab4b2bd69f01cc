// Writer of WAD archives (docs/formats/wad.md): the image layout with its hash buckets, type lists
// and references, the LZ encoder, and the file header with its CRC. Every tool that writes level
// data and every test fixture builds archives through this library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wadw {

constexpr uint32_t kHeaderSize = 192;
constexpr uint32_t kRecordSize = 192;
constexpr uint32_t kBucketCount = 1024;
constexpr uint32_t kTypeLists = 12;
constexpr uint32_t kRecordsStart = kHeaderSize + kBucketCount * 4;  // 4288
constexpr uint32_t kRecordAlign = 64;  // records, and so their data, sit 64-byte aligned
constexpr uint32_t kVersion = 6;
constexpr uint32_t kTypeReference = 20;

// Counts of the token forms one compression produced (tests check that all forms occur).
struct LzStats {
  uint32_t literalRunsShort = 0;  // length byte 1..255 (3 to 257 bytes)
  uint32_t literalRunsLong = 0;   // length byte 0 and a 16-bit count
  uint32_t trailerLiterals = 0;   // 1 or 2 literal bytes carried by a match's trailer
  uint32_t matchShort = 0;        // 2 bytes: length 4..9, distance < 1024
  uint32_t matchMedium = 0;       // 3 bytes: length 4..35, distance < 16384
  uint32_t matchLong3 = 0;        // 3 bytes: length 4..18, any distance
  uint32_t matchLong4 = 0;        // 4 bytes: length 19..273
  uint32_t matchLong6 = 0;        // 6 bytes: 16-bit length
  uint32_t matchChained = 0;      // matches followed directly by another match
};

struct LzOptions {
  int chainDepth = 48;  // match candidates tried per position; 0 stores everything as literals
  bool lazy = true;     // try one position later before taking a match
};

// Compresses data in the archive's LZ format.
std::vector<uint8_t> LzCompress(const uint8_t* data, size_t size, const LzOptions& options = {},
                                LzStats* stats = nullptr);

// Reference decoder of the writer side (tests compare it with the game's own); returns false on
// malformed input.
bool LzDecompressReference(const uint8_t* in, size_t inSize, std::vector<uint8_t>* out);

// The case-insensitive name signature the game uses for asset names ('/' hashed as '\').
uint32_t NameSignature(const std::string& name);
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// One asset of an archive. A reference (type 20) stands for an asset of `refType` and names it by
// `refTarget`, the index of the target in the list given to BuildImage.
struct Asset {
  std::string name;
  uint32_t signature = 0;  // 0: the name's signature
  uint32_t type = 0;
  std::vector<uint8_t> data;
  uint32_t refType = 0;
  int refTarget = -1;
};

// The decompressed image of an archive: the header's type-list heads and the bytes after the
// header (bucket table, then the records with their data).
struct Image {
  uint32_t typeHeads[kTypeLists] = {};
  std::vector<uint8_t> data;
  std::vector<uint32_t> recordOffsets;  // offset of each asset's record from the image start
};

// Lays the assets out; returns false with a message for an invalid list.
bool BuildImage(const std::vector<Asset>& assets, Image* out, std::string* error);

// Header fields the file gets; tests override them to build broken archives.
struct HeaderOverrides {
  const char* magic = nullptr;
  int64_t version = -1;
  int64_t crc = -1;
  int64_t decompressedSize = -1;
  int64_t compressedSize = -1;
};

// The whole file: header and the compressed image data.
std::vector<uint8_t> PackImage(const Image& image, const LzOptions& options = {},
                               const HeaderOverrides& overrides = {}, LzStats* stats = nullptr);

// The image of an archive file, read back (its records in type-list order in recordOffsets), so
// that tests can alter a written archive and pack it again; false for a file that is no archive.
bool UnpackFile(const std::vector<uint8_t>& file, Image* out);

// Deterministic sample contents for tests and benchmarks: text-like data with repeats near and
// far and stretches of noise, as level files look to the compressor.
std::vector<uint8_t> SampleLevelData(size_t size, uint32_t seed);

// Writes bytes to a file; false on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// The words of a line of a text source, without its comment ('#' to the end of the line).
std::vector<std::string> SplitWords(const std::string& line);

// Reads the assets of a folder or a manifest for `wadtool pack` (see the tool's usage text).
bool ReadAssetSource(const std::string& path, std::vector<Asset>* out, std::string* error);

}  // namespace wadw
