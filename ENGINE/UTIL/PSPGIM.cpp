#include "ENGINE/UTIL/PSPGIM.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "SHARED/error.h"

namespace {

constexpr const char* kSrc = "ENGINE/UTIL/PSPGIM";
// The lines the reader's own reports are filed under.
enum {
  kLineSize = 35,
  kLineSignature = 40,
  kLineVersion = 44,
  kLineStyle = 48,
  kLineLargeImage = 195,
  kLineLargePalette = 236,
  kLineWrongIndex = 269,
};

// What is being read, for the reports (null: reports name nothing).
thread_local const char* s_reportName = nullptr;

// A report of the reader, after the name of what is read when there is one.
void Report(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Report(const char* function, int line, const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  ERR_SetContext(ERR_WARNING, function, kSrc, line, "");
  if (s_reportName)
    ERR_Report("%s: %s", s_reportName, text);
  else
    ERR_Report("%s", text);
}
#define GIM_REPORT(function, line, ...) Report(function, line, __VA_ARGS__)

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
uint32_t Word(const void* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// Walks the children of a block, each of which must have a whole header, be at least 16 bytes,
// 4-aligned, and end inside its parent. A walk that meets one that does not is marked bad and
// ends there.
struct ChildWalk {
  explicit ChildWalk(GIM_BlockHeader* parent) : base(Bytes(parent)), end(parent->size), pos(parent->childOffset) {
    if (pos < sizeof(GIM_BlockHeader) || pos % 4 || pos > end) {
      bad = true;
      pos = end;
    }
  }
  GIM_BlockHeader* Next() {
    if (end - pos < sizeof(GIM_BlockHeader)) return nullptr;  // the children end (a short tail is padding)
    auto* child = reinterpret_cast<GIM_BlockHeader*>(base + pos);
    if (child->size < sizeof(GIM_BlockHeader) || child->size % 4 || child->size > end - pos) {
      bad = true;
      pos = end;
      return nullptr;
    }
    pos += child->size;
    return child;
  }
  uint8_t* base;
  uint32_t end, pos;
  bool bad = false;
};

GIM_BlockHeader* FindChild(GIM_BlockHeader* block, uint32_t type, int32_t n, bool* bad) {
  if (!block || n < 0) return nullptr;
  ChildWalk walk(block);
  int32_t seen = 0;
  for (GIM_BlockHeader* c = walk.Next(); c; c = walk.Next()) {
    if (type != 0 && c->type != type) continue;
    if (seen++ == n) return c;
  }
  if (bad) *bad = walk.bad;
  return nullptr;
}

// Bytes a level of an image or palette occupies (swizzled images in whole 16-byte x 8-row blocks).
uint64_t LevelBytes(const GIM_ImageHeader* h, bool palette, uint32_t level) {
  if (palette) return uint64_t(h->width) * (h->format == 3 ? 4 : 2);
  uint64_t w = h->width >> level, ht = h->height >> level;
  if (w == 0) w = 1;
  if (ht == 0) ht = 1;
  uint64_t row = (w * GIM_FormatBits(h->format) + 7) / 8;
  if (h->order == 1) {
    row = (row + 15) & ~uint64_t(15);
    ht = (ht + 7) & ~uint64_t(7);
  }
  return row * ht;
}

// Checks a child's data header, table and data against the child block, then relocates its table
// once. A refused child is left as it was. Gives null (after a report) when the child is refused.
GIM_ImageHeader* RelocateData(GIM_BlockHeader* child, bool palette) {
  const char* fn = "sceGimPictureLoad";
  const uint32_t size = child->size;
  const uint32_t at = child->dataOffset;
  if (at < sizeof(GIM_BlockHeader) || at % 4 || at > size || size - at < sizeof(GIM_ImageHeader)) {
    GIM_REPORT(fn, __LINE__, "wrong gim data ( offset )\n");
    return nullptr;
  }
  auto* h = reinterpret_cast<GIM_ImageHeader*>(Bytes(child) + at);
  const uint32_t room = size - at;  // bytes from the data header to the child's end
  if (palette ? h->format > 3 : GIM_FormatBits(h->format) == 0) {
    GIM_REPORT(fn, __LINE__, palette ? "wrong gim data ( palette format )\n" : "wrong gim data ( format )\n");
    return nullptr;
  }
  const uint32_t entries = uint32_t(h->levelCount) * h->frameCount;
  // The table lies after the header (relocating it must not change the header) and inside the block.
  if (entries == 0 || h->tableOffset % 4 || h->tableOffset < sizeof(GIM_ImageHeader) || h->tableOffset > room ||
      (room - h->tableOffset) / 4 < entries) {
    GIM_REPORT(fn, __LINE__, "wrong gim data ( table )\n");
    return nullptr;
  }
  uint8_t* table = Bytes(h) + h->tableOffset;
  const uint64_t tableEnd = h->tableOffset + 4ull * entries;
  for (uint32_t i = 0; i < entries; ++i) {
    uint64_t start = Word(table + 4 * i);
    if (h->relocated) start -= Address(h);  // already addresses: back to offsets for the check
    const uint64_t bytes = LevelBytes(h, palette, i % h->levelCount);
    // Inside the block, and clear of the header and the table (the pixels may be rewritten).
    const bool overlaps = start < sizeof(GIM_ImageHeader) || (start < tableEnd && start + bytes > h->tableOffset);
    if (start > room || room - start < bytes || overlaps) {
      GIM_REPORT(fn, __LINE__, palette ? "wrong gim data ( palette )\n" : "wrong gim data ( pixels )\n");
      return nullptr;
    }
  }
  return h;
}

}  // namespace

uint32_t GIM_FormatBits(uint32_t format) {
  static const uint8_t bits[] = {16, 16, 16, 32, 4, 8, 16, 32, 4, 8, 8};
  return format < sizeof bits ? bits[format] : 0;
}

bool sceGimPictureCheckFileHeader(const void* file, int32_t size) {
  const char* fn = "sceGimPictureCheckFileHeader";
  if (!file) return false;
  if (size > 0 && size < GIM_MIN_FILE_SIZE) {
    GIM_REPORT(fn, kLineSize, "wrong gim header ( size )\n");
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(file);
  if (Word(p) != GIM_SIGNATURE) {
    GIM_REPORT(fn, kLineSignature, "wrong gim header ( signature )\n");
    return false;
  }
  if (Word(p + 4) != GIM_VERSION) {
    GIM_REPORT(fn, kLineVersion, "wrong gim header ( version )\n");
    return false;
  }
  if (Word(p + 8) != GIM_STYLE) {
    GIM_REPORT(fn, kLineStyle, "wrong gim header ( style )\n");
    return false;
  }
  return true;
}

bool sceGimPictureLoadFile(GIM_Picture* picture, void* file, int32_t size, int32_t index) {
  const char* fn = "sceGimPictureLoadFile";
  if (!picture || !file) return false;
  if (size < 4 || Word(file) != GIM_SIGNATURE) {
    // Quiet for a caller that only asks; a named picture that is none is reported.
    if (s_reportName) {
      if (size < 4)
        GIM_REPORT(fn, __LINE__, "not a gim picture ( size %d )\n", int(size));
      else
        GIM_REPORT(fn, __LINE__, "not a gim picture ( signature )\n");
    }
    return false;
  }
  if (!sceGimPictureCheckFileHeader(file, size)) return false;
  GIM_BlockHeader* root = GIM_GetRootBlock(file);
  const uint32_t room = uint32_t(size) - GIM_FILE_HEADER_SIZE;
  if (Address(file) % 4 || root->size < sizeof(GIM_BlockHeader) || root->size % 4 || root->size > room) {
    GIM_REPORT(fn, __LINE__, "wrong gim data ( block )\n");
    return false;
  }
  bool bad = false;
  GIM_BlockHeader* block = FindChild(root, GIM_BLOCK_PICTURE, index, &bad);
  if (!block) {
    if (bad)
      GIM_REPORT(fn, __LINE__, "wrong gim data ( block )\n");
    else
      GIM_REPORT(fn, kLineWrongIndex, "cannot load picture ( wrong index )\n");
    return false;
  }
  return sceGimPictureLoad(picture, block);
}

bool sceGimPictureLoad(GIM_Picture* picture, GIM_BlockHeader* block) {
  const char* fn = "sceGimPictureLoad";
  if (!picture || !block) return false;
  picture->image = nullptr;
  picture->palette = nullptr;
  ChildWalk walk(block);
  for (GIM_BlockHeader* c = walk.Next(); c; c = walk.Next()) {
    if (c->type != GIM_BLOCK_IMAGE && c->type != GIM_BLOCK_PALETTE) continue;
    const bool isPalette = c->type == GIM_BLOCK_PALETTE;
    GIM_ImageHeader* h = RelocateData(c, isPalette);
    if (!h) return false;
    (isPalette ? picture->palette : picture->image) = h;
    if (h->relocated) continue;  // loaded before: neither relocated nor checked again
    h->relocated = 1;
    uint8_t* table = Bytes(h) + h->tableOffset;
    for (uint32_t i = 0, n = uint32_t(h->levelCount) * h->frameCount; i < n; ++i) {
      uint32_t entry = Word(table + 4 * i) + Address(h);
      std::memcpy(table + 4 * i, &entry, 4);
    }
    if (!isPalette && (h->width > GIM_MAX_SIDE || h->height > GIM_MAX_SIDE)) {
      GIM_REPORT(fn, kLineLargeImage, "too large image ( %dx%d )\n", int(h->width), int(h->height));
      return false;
    }
    if (isPalette && h->width > GIM_MAX_PALETTE) {
      GIM_REPORT(fn, kLineLargePalette, "too large palette ( %d )\n", int(h->width));
      return false;
    }
  }
  if (walk.bad) {
    GIM_REPORT(fn, __LINE__, "wrong gim data ( block )\n");
    return false;
  }
  picture->frame = 0;
  return true;
}

const char* GIM_SetReportName(const char* name) {
  const char* old = s_reportName;
  s_reportName = name;
  return old;
}

GIM_BlockHeader* GIM_GetRootBlock(void* file) {
  return file ? reinterpret_cast<GIM_BlockHeader*>(Bytes(file) + GIM_FILE_HEADER_SIZE) : nullptr;
}

GIM_BlockHeader* GIM_FindBlock(GIM_BlockHeader* block, uint32_t type, int32_t n) {
  return FindChild(block, type, n, nullptr);
}

GIM_BlockHeader* GIM_FindPicture(void* file, int32_t n) {
  return file ? GIM_FindBlock(GIM_GetRootBlock(file), GIM_BLOCK_PICTURE, n) : nullptr;
}

GIM_ImageHeader* GIM_GetImageBlock(const GIM_Picture* picture) { return picture ? picture->image : nullptr; }
GIM_ImageHeader* GIM_GetPaletteBlock(const GIM_Picture* picture) { return picture ? picture->palette : nullptr; }

namespace {
uint32_t TableEntry(const GIM_ImageHeader* h, int32_t level, int32_t frame) {
  if (!h || level < 0 || level >= h->levelCount) return 0;
  if (h->frameCount != 0) {
    frame %= int32_t(h->frameCount);
    if (frame < 0) frame += h->frameCount;
  }
  return Word(reinterpret_cast<const uint8_t*>(h) + h->tableOffset + 4 * (uint32_t(frame) * h->levelCount + level));
}
}  // namespace

uint32_t GIM_GetImageAddress(const GIM_Picture* picture, int32_t level, int32_t frame) {
  return picture ? TableEntry(picture->image, level, frame) : 0;
}
uint32_t GIM_GetPaletteAddress(const GIM_Picture* picture, int32_t level, int32_t frame) {
  return picture ? TableEntry(picture->palette, level, frame) : 0;
}
