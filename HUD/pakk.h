// PAKK picture packages: numbered files (in practice GIM pictures) behind a small header and an
// entry table. A package is either attached whole in memory, its entry offsets turned into
// addresses once, or read from a file as its header and table only, its entries then staying file
// offsets for streaming (docs/formats/pakk.md).
#pragma once
#include <cstdint>

constexpr uint32_t PAKK_TAG = 0x4B4B4150u;  // "PAKK"
constexpr uint32_t PAKK_VERSION = 0x11060000u;
enum : uint32_t {
  PAKK_FLAG_EXTRA_WORD = 1u << 0,  // one word stands before the entry table
  PAKK_FLAG_FIXED_UP = 1u << 1,    // set in memory: the entries have been attached
  PAKK_FLAG_FILE = 1u << 2,        // set in memory by PAKK_LoadFile: entries are file offsets
};

struct PakkReader {
  uint32_t* header;
  int32_t count;
  const char* path;  // null when attached in memory
};
static_assert(sizeof(PakkReader) == 12);

// The byte size a header and table of `count` entries needs.
uint32_t PAKK_TableBytes(uint32_t flags, uint32_t count);
bool PAKK_IsValid(const void* header);
// Null for an invalid header, or one whose stated header-and-table size is smaller than its table.
void* PAKK_Attach(PakkReader* reader, void* header);
// Reads up to `size` bytes of the file into the buffer; null unless the header is valid and its
// header and table lie inside the bytes read.
void* PAKK_LoadFile(PakkReader* reader, void* buffer, uint32_t size, const char* path);
bool PAKK_IsFixedUp(const PakkReader* reader);
int32_t PAKK_GetCount(const PakkReader* reader);
void* PAKK_GetEntry(const PakkReader* reader, int32_t n);
uint32_t PAKK_GetEntrySize(const PakkReader* reader, int32_t n);
bool PAKK_IsFileBacked(const PakkReader* reader);
void* PAKK_GetFileEntry(const PakkReader* reader, int32_t n);
