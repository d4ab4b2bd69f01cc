// GIM picture reader.
//
// A GIM file is a 16-byte file header ("MIG." "00.1" "PSP\0") and a tree of blocks: the root at
// byte 16 holds pictures (type 3), each picture its image (type 4) and palette (type 5). The
// reader works on the loaded bytes in place: loading a picture turns the offsets of its
// level/frame tables into addresses once (a flag in the data header remembers it), so a file can
// be loaded again but must not move after its first load. Nothing is allocated.
//
// Every block, table and data extent is checked against its parent block and the file before it
// is used, so a damaged file is refused with a report rather than read past its end.
#pragma once
#include <cstdint>

enum {
  GIM_BLOCK_ROOT = 2,
  GIM_BLOCK_PICTURE = 3,
  GIM_BLOCK_IMAGE = 4,
  GIM_BLOCK_PALETTE = 5,
  GIM_BLOCK_FILE_INFO = 0xFF,
  GIM_MAX_SIDE = 512,
  GIM_MAX_PALETTE = 256,
  GIM_FILE_HEADER_SIZE = 16,
  GIM_MIN_FILE_SIZE = 32,  // the file header and the root block's header
};

constexpr uint32_t GIM_SIGNATURE = 0x2E47494Du;  // "MIG."
constexpr uint32_t GIM_VERSION = 0x312E3030u;    // "00.1"
constexpr uint32_t GIM_STYLE = 0x00505350u;      // "PSP\0"

struct GIM_BlockHeader {
  uint16_t type;
  uint16_t unused2;
  uint32_t size;         // the whole block with its header, data and children
  uint32_t childOffset;  // from the block's start
  uint32_t dataOffset;   // from the block's start
};
static_assert(sizeof(GIM_BlockHeader) == 16);

// The data header of an image or a palette (a palette's width is its entry count).
struct GIM_ImageHeader {
  uint16_t unused0;
  uint16_t relocated;   // 0 in a stored file; 1 once the table holds addresses
  uint16_t format;      // image: the GE's texture formats; palette: 0..3
  uint16_t order;       // 0 linear, 1 swizzled
  uint16_t width;
  uint16_t height;
  uint16_t bitsPerPixel;
  uint16_t unused14[5];
  uint32_t tableOffset; // from this header: level count x frame count u32 entries
  uint16_t unused28[7];
  uint16_t levelCount;
  uint16_t unused44;
  uint16_t frameCount;
};
static_assert(sizeof(GIM_ImageHeader) == 48);

struct GIM_Picture {
  uint32_t frame;
  GIM_ImageHeader* image;
  GIM_ImageHeader* palette;  // null for a picture without palette
};

bool sceGimPictureCheckFileHeader(const void* file, int32_t size);
// Loads picture n of a file: the record's headers point into the file. False (with a report
// for a damaged or unsuitable file) when it cannot.
bool sceGimPictureLoadFile(GIM_Picture* picture, void* file, int32_t size, int32_t index);
// Names what the reader reads next on this thread (a file, a package entry): its reports start
// with the name, and a named picture that is no picture at all (a size below 4, another
// signature) is reported too. Null names nothing. Gives the name it replaces.
const char* GIM_SetReportName(const char* name);
// The name for the life of a scope.
struct GIM_ReportNameScope {
  explicit GIM_ReportNameScope(const char* name) : old(GIM_SetReportName(name)) {}
  ~GIM_ReportNameScope() { GIM_SetReportName(old); }
  GIM_ReportNameScope(const GIM_ReportNameScope&) = delete;
  GIM_ReportNameScope& operator=(const GIM_ReportNameScope&) = delete;
  const char* old;
};
// Loads a picture block; its children must lie inside it.
bool sceGimPictureLoad(GIM_Picture* picture, GIM_BlockHeader* block);

GIM_BlockHeader* GIM_GetRootBlock(void* file);
// The n-th child of a type (0: any type), or null; the walk stops at the first child that does
// not lie inside its parent.
GIM_BlockHeader* GIM_FindBlock(GIM_BlockHeader* block, uint32_t type, int32_t n);
GIM_BlockHeader* GIM_FindPicture(void* file, int32_t n);
GIM_ImageHeader* GIM_GetImageBlock(const GIM_Picture* picture);
GIM_ImageHeader* GIM_GetPaletteBlock(const GIM_Picture* picture);
// Addresses of a level and frame (the frame wraps around the frame count), 0 when there is none.
uint32_t GIM_GetImageAddress(const GIM_Picture* picture, int32_t level, int32_t frame);
uint32_t GIM_GetPaletteAddress(const GIM_Picture* picture, int32_t level, int32_t frame);
// Bits per pixel of an image format (0 for a format the GE does not know).
uint32_t GIM_FormatBits(uint32_t format);
