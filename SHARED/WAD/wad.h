// WAD archives: one compressed file read whole into memory, decompressed while it streams in,
// verified, and turned into a linked image whose assets are found by (signature, type). The file
// format is described in docs/formats/wad.md.
#pragma once
#include <cstddef>
#include <cstdint>

#include "SHARED/signature.h"

enum {
  WAD_HEADER_SIZE = 192,
  WAD_RECORD_SIZE = 192,
  WAD_BUCKETS = 1024,
  WAD_TYPE_LISTS = 12,
  WAD_RECORDS_START = WAD_HEADER_SIZE + WAD_BUCKETS * 4,  // 4288: first byte after the buckets
  WAD_VERSION = 6,
  WAD_MAGIC = 0x214D4551,  // "QEM!" read as a little-endian word
  WAD_CHUNK = 0x80000,     // streaming read size
  WAD_WORK_AREA = 0x20004, // in-place margin behind the image
  WAD_REFILL_MARGIN = 32,
};

// Asset types.
enum {
  WAD_TYPE_WORLD_MESH = 0,
  WAD_TYPE_SKY_MESHES = 1,
  WAD_TYPE_WORLD_COLLISION = 2,
  WAD_TYPE_BOG = 3,
  WAD_TYPE_SOUNDS = 4,
  WAD_TYPE_MOBY_FORMS = 5,
  WAD_TYPE_TIES = 6,
  WAD_TYPE_SHRUBS = 7,
  WAD_TYPE_TEXTURES = 8,
  WAD_TYPE_TEXTURE_SETS = 9,
  WAD_TYPE_DATA = 11,
  WAD_TYPE_REFERENCE = 20,
};

// Conversion states of an asset (written by the asset loader).
enum {
  WAD_CONV_NONE = 0,
  WAD_CONV_DONE = 1,
  WAD_CONV_FAILED = 2,
  WAD_CONV_RUNNING = -1,
};

// One asset record; the asset's data follows it at record + 192. In the file the links are
// offsets; the fix-up turns them into pointers in place.
struct WadAsset {
  Signature signature;
  char name[96];
  int32_t type;
  uint32_t dataSize;
  WadAsset* hashNext;       // next record of the same hash bucket
  WadAsset* typeNext;       // next record of the same type list
  // The four words below are the loader's own: whatever the file holds there, the fix-up starts
  // them at 0.
  uint32_t loaderMarks;     // which checked walks reached the record
  int32_t convState;        // WAD_CONV_*
  void* convResult;
  uint32_t runWord;         // cleared in the global archives at every level boot
  WadAsset* refTarget;      // type 20: the asset it stands for (file: offset from image + 4288)
  uint8_t unused136[56];
};
static_assert(sizeof(WadAsset) == 192);
static_assert(offsetof(WadAsset, type) == 100);
static_assert(offsetof(WadAsset, hashNext) == 108);
static_assert(offsetof(WadAsset, convState) == 120);
static_assert(offsetof(WadAsset, refTarget) == 132);

struct WadHeader {
  uint32_t magic;
  WadAsset* typeHeads[WAD_TYPE_LISTS];
  uint32_t crc;              // CRC-32 of the decompressed data
  uint32_t version;
  uint32_t decompressedSize; // bytes after the header once decompressed
  uint32_t compressedSize;   // bytes after the header in the file
  uint8_t unused68[124];
};
static_assert(sizeof(WadHeader) == 192);
static_assert(offsetof(WadHeader, crc) == 52);

// An image: the header as read, then the bucket table and the records.
struct WadImage {
  WadHeader header;
  WadAsset* buckets[WAD_BUCKETS];
};
static_assert(sizeof(WadImage) == WAD_RECORDS_START);

inline uint8_t* WAD_AssetData(WadAsset* asset) { return reinterpret_cast<uint8_t*>(asset) + WAD_RECORD_SIZE; }

// Called when the decoder's input reaches refillPoint - 32: makes more input available and gives
// the next refill point, or null when no more input will come.
typedef const uint8_t* (*WAD_RefillFn)(const uint8_t* refillPoint);

// Why the last WAD_Decompress gave 0.
enum WadDecompressFault {
  WAD_DECOMP_OK = 0,
  WAD_DECOMP_OUTPUT_FULL,     // more output than the image holds
  WAD_DECOMP_BAD_DISTANCE,    // a back-reference before the start of the output
  WAD_DECOMP_INPUT_ENDS,      // a token or literal run runs past the compressed data
  WAD_DECOMP_OVERTAKEN,       // the output caught up with compressed input still unread
};

// Decodes compressedSize bytes of input into at most outputSize bytes of output; gives the bytes
// written, or 0 on any fault (WAD_GetDecompressFault says which). The CRC-32 of the output goes
// to crcOut. Input and output may share a buffer with the input behind the output.
uint32_t WAD_Decompress(const uint8_t* input, uint8_t* output, uint32_t compressedSize, uint32_t outputSize,
                        uint32_t* crcOut, const uint8_t* refillPoint, WAD_RefillFn refill);
WadDecompressFault WAD_GetDecompressFault(void);

// What is wrong with a header, judged against the size of the file that holds it.
enum WadHeaderFault {
  WAD_HEADER_OK = 0,
  WAD_HEADER_BAD_MAGIC,
  WAD_HEADER_BAD_VERSION,
  WAD_HEADER_TRUNCATED,  // the compressed size runs past the end of the file
  WAD_HEADER_BAD_SIZES,  // the sizes cannot describe an archive
};
WadHeaderFault WAD_CheckHeader(const WadHeader* header, int64_t fileSize);
enum : uint32_t { WAD_MAX_IMAGE = 0x7FF00000u };

// The refill of the level load: waits for the chunk in flight and starts the next.
const uint8_t* WAD_DecompCallback(const uint8_t* refillPoint);

// Loads, verifies and fixes up an archive from the pool; 1 with *imageOut set, or 0 after a report
// with *imageOut null and the pool as it was before.
int WAD_LoadInternal(const char* path, WadImage** imageOut);
// WAD_LoadInternal, tried again (a few times) only when a disc event happened during a failure.
int WAD_Load(const char* path, WadImage** imageOut);
enum { WAD_LOAD_ATTEMPTS = 4 };

// Turns the image's offsets into pointers after checking every one of them, and starts every
// record's own words (marks, conversion, run word) at 0; 0 (with a report naming `path`) when an
// offset or link is bad. Runs once per image.
int WAD_FixupPointers(WadImage* image, const char* path);
// The same without reporting: 0 with the reason in `why`.
int WAD_FixupImage(WadImage* image, char* why, uint32_t whySize);

WadAsset* WAD_FindAsset(Signature signature, int32_t type, WadImage* image);
WadAsset* WAD_FindByIndex(int32_t type, WadImage* image);
WadAsset* WAD_NextOfType(WadAsset* asset);

// Clears the per-run state of an archive that outlives the run: every record's run word, and the
// conversion of every record whose result lies outside the image (it pointed into the last run's
// memory).
void WAD_ResetRunState(WadImage* image);

// What the last load did (progress values sent to the launcher, refills), for tools and tests.
enum { WAD_PROGRESS_LOG = 64 };
struct WadLoadStats {
  uint32_t refills;
  uint32_t progressCount;
  uint32_t progress[WAD_PROGRESS_LOG];  // the first values sent, in order
  uint32_t attempts;                    // of the last WAD_Load
};
const WadLoadStats* WAD_GetLoadStats(void);
