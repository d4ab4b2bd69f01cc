/*
 * Turns a raw PAKK buffer into numbered entries, held as addresses or as file offsets. Loading and
 * attaching end in one routine that checks the header, reports entries overlapping the table and
 * fills the reader. Progress is kept as flag bits in the package's own header, so the buffer must
 * be writable and outlive the reader. The getters recheck those flags, and a reader cleared by a
 * refused package answers null, 0 or -1.
 */
#include "HUD/pakk.h"

#include <cstring>

#include "SHARED/IO/wobfile.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kSrc = "HUD/pakk";

// The extra-word flag is bit 0, so the masked value is itself the number of words to skip: the
// table starts at word 4 or 5.
uint32_t* Table(uint32_t* header) { return header + 4 + (header[1] & PAKK_FLAG_EXTRA_WORD); }

// The stated header-and-table size holds the table of the stated count.
bool TableFits(const uint32_t* header) {
  if (header[2] >= PAKK_TableBytes(header[1], header[3])) return true;
  ERR_SetContext(ERR_WARNING, "PAKK_Attach", kSrc, __LINE__, "");
  ERR_Report("PAKK package of %u entries states a table of %u bytes", header[3], header[2]);
  return false;
}

// Where an entry starts, counted from the package's start (an attached package's entries are
// addresses once fixed up).
uint32_t EntryOffset(const uint32_t* header, const uint32_t* entry) {
  // The base is taken off in 32 bits, as it was added, so a package attached a second time is
  // still checked by offsets.
  const bool address = (header[1] & PAKK_FLAG_FIXED_UP) && !(header[1] & PAKK_FLAG_FILE);
  return address ? entry[0] - uint32_t(uintptr_t(header)) : entry[0];
}

// An entry that starts inside the header and table would give the table's bytes as its own: it is
// left out (no entry, size 0).
uint32_t* EntryWords(const PakkReader* reader, int32_t n) {
  if (!PAKK_IsFixedUp(reader) || n < 1 || n > reader->count) return nullptr;
  // Numbers start at 1 and an entry is two words, start and size: entry 3 lies four words into the
  // table.
  uint32_t* e = Table(reader->header) + 2 * (n - 1);
  return EntryOffset(reader->header, e) < reader->header[2] ? nullptr : e;
}

// Reports every entry that starts inside the header and table, once, when the package is attached.
void ReportEntriesInTable(const uint32_t* header, const char* path) {
  const uint32_t* table = Table(const_cast<uint32_t*>(header));
  for (uint32_t i = 0; i < header[3]; ++i) {
    const uint32_t offset = EntryOffset(header, table + 2 * i);
    if (offset >= header[2]) continue;
    ERR_SetContext(ERR_WARNING, "PAKK_Attach", kSrc, __LINE__, "");
    if (path)
      ERR_Report("PAKK package %s: entry %u starts at 0x%X, inside its header and table (%u bytes); it is left out", path,
                 i + 1, offset, header[2]);
    else
      ERR_Report("PAKK package at 0x%08X: entry %u starts at 0x%X, inside its header and table (%u bytes); it is left out",
                 unsigned(uintptr_t(header)), i + 1, offset, header[2]);
  }
}

void* Attach(PakkReader* reader, void* header, const char* path) {
  *reader = {};
  if (!PAKK_IsValid(header)) return nullptr;
  auto* w = static_cast<uint32_t*>(header);
  if (!TableFits(w)) return nullptr;
  ReportEntriesInTable(w, path);
  reader->header = w;
  reader->count = int32_t(w[3]);
  if (w[1] & PAKK_FLAG_FILE) {
    w[1] |= PAKK_FLAG_FIXED_UP;
    return header;
  }
  reader->path = nullptr;
  // Adding the base twice would ruin the addresses. The flag lives in the buffer, so even a fresh
  // reader sees that the work is done.
  if (!(w[1] & PAKK_FLAG_FIXED_UP)) {
    uint32_t* entry = Table(w);
    const uint32_t base = uint32_t(uintptr_t(header));
    for (uint32_t i = 0; i < w[3]; ++i) entry[2 * i] += base;
    w[1] |= PAKK_FLAG_FIXED_UP;
  }
  return header;
}

}  // namespace

uint32_t PAKK_TableBytes(uint32_t flags, uint32_t count) {
  // Counted in 64 bits and capped: 3 entries with the extra word need 16 + 4 + 24 = 44, while
  // 0x20000000 entries give the cap instead of wrapping round to 16.
  const uint64_t bytes = 16u + 4u * (flags & PAKK_FLAG_EXTRA_WORD) + 8ull * count;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
}

bool PAKK_IsValid(const void* header) {
  if (!header) return false;
  const auto* w = static_cast<const uint32_t*>(header);
  // The low byte is left for flags. The subtraction is unsigned, so a version below the base wraps
  // to a huge value and fails too.
  return w[0] == PAKK_TAG && w[1] - PAKK_VERSION < 256u;
}

void* PAKK_Attach(PakkReader* reader, void* header) { return Attach(reader, header, nullptr); }

void* PAKK_LoadFile(PakkReader* reader, void* buffer, uint32_t size, const char* path) {
  *reader = {};
  const int stream = WOB_fopen(path, "r");
  if (!stream) return nullptr;
  const uint32_t got = WOB_fread(buffer, 1, size, stream);
  WOB_fclose(stream);
  auto* w = static_cast<uint32_t*>(buffer);
  // The four header words must have been read before the sizes in them can be used below.
  if (got < 16 || !PAKK_IsValid(buffer)) return nullptr;
  if (got < w[2] || got < PAKK_TableBytes(w[1], w[3])) {
    ERR_SetContext(ERR_WARNING, __func__, kSrc, __LINE__, "");
    ERR_Report("PAKK package %s: its table of %u bytes is past the %u bytes read", path, w[2], got);
    return nullptr;
  }
  // Set before Attach, which would otherwise add the buffer's address to the file offsets.
  w[1] |= PAKK_FLAG_FILE;
  if (!Attach(reader, buffer, path)) return nullptr;
  // Stored after Attach, which clears the reader. The pointer is kept, not the text, so the string
  // must stay alive.
  reader->path = path;
  return buffer;
}

bool PAKK_IsFixedUp(const PakkReader* reader) {
  return PAKK_IsValid(reader->header) && (reader->header[1] & PAKK_FLAG_FIXED_UP);
}

int32_t PAKK_GetCount(const PakkReader* reader) { return PAKK_IsFixedUp(reader) ? reader->count : -1; }

void* PAKK_GetEntry(const PakkReader* reader, int32_t n) {
  const uint32_t* e = EntryWords(reader, n);
  // For a file-backed package this is a file offset in pointer form and must not be dereferenced.
  return e ? reinterpret_cast<void*>(uintptr_t(e[0])) : nullptr;
}

uint32_t PAKK_GetEntrySize(const PakkReader* reader, int32_t n) {
  const uint32_t* e = EntryWords(reader, n);
  return e ? e[1] : 0;
}

bool PAKK_IsFileBacked(const PakkReader* reader) {
  return PAKK_IsFixedUp(reader) && (reader->header[1] & PAKK_FLAG_FILE);
}

void* PAKK_GetFileEntry(const PakkReader* reader, int32_t n) {
  return PAKK_IsFileBacked(reader) ? PAKK_GetEntry(reader, n) : nullptr;
}
