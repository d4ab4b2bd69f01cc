/*
 * Turns a GDE model file held in a WAD asset into a usable model in place, adding the file's base
 * address to its stored offsets, and enters it in the model table. LOADER_LoadGdeFile drives the
 * work: on the first load CheckFile and its Checker validate the raw offsets, and then one Load
 * function per mesh kind converts them and prepares the drawing data. The asset's convState
 * carries over between loads, so a repeat load skips the check and the conversion but redoes
 * texture slots, copies for drawing and grid levels. The check has to finish before the first
 * conversion, because afterwards the same words hold addresses instead of offsets.
 */
#include "SHARED/WAD/loadGde.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ENGINE/model.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/WAD/wad.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"

namespace {

constexpr const char* kSrc = "SHARED/WAD/loadGde";
constexpr uint32_t kStaticVersion = 4, kShrubVersion = 2, kTieVersion = 5, kDeformableVersion = 2;
// Byte positions, counted from the deformable mesh header, of the words that hold file offsets.
// CheckDeformable bounds them and LoadDeformable converts them, so both follow this one list.
constexpr uint32_t kDeformableSlots[6] = {40, 44, 48, 56, 60, 68};
constexpr uint32_t kMemStatic = 2, kMemTie = 4, kMemShrub = 5, kMemGrid = 0;
constexpr uint32_t kPieceVertexSize = 24;
constexpr uint32_t kGePrim = 0x04, kGeRet = 0x0B, kGeEnd = 0x0C;  // command codes of a tie's command block
constexpr float kTieScale = 0.000030517578f;  // 1 / 32768

// The do/while makes the two calls act as one statement, so the macro can stand under an if
// without braces. __LINE__ is the line of the use; for a failure passed through Checker::Fail that
// is the line inside Fail, so the message text has to identify the problem.
#define GDE_REPORT(...)                                                   \
  do {                                                                    \
    ERR_SetContext(ERR_WARNING, "LOADER_LoadGdeFile", kSrc, __LINE__, ""); \
    ERR_Report(__VA_ARGS__);                                              \
  } while (0)

// Scratch table from a file's texture number to the slot registered for it. Each load overwrites
// it, so its contents count only while that load fills in its material layers. CheckFile's limit
// on textureCount keeps the writes inside the array.
int32_t s_textureSlots[GDE_MAX_TEXTURES];

inline uint32_t& Word(uint8_t* base, uint32_t offset) { return *reinterpret_cast<uint32_t*>(base + offset); }
inline uint16_t Half(uint8_t* base, uint32_t offset) { return *reinterpret_cast<uint16_t*>(base + offset); }
// Keeps 32 bits of the pointer. File fields are 32-bit words that later serve as pointers, so the
// scheme relies on addresses of that width.
inline uint32_t Addr(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
template <typename T>
inline T* As(uint8_t* base, uint32_t offset) {
  return reinterpret_cast<T*>(base + offset);
}
// Adds the base to whatever the word holds, so it must run exactly once per field: a second run
// would add the base twice. An offset of 0 becomes the base itself rather than null, so callers
// for whom 0 means "none" must test before converting.
inline void Convert(uint8_t* base, void* field) { *static_cast<uint32_t*>(field) += Addr(base); }

// The command pair that points the graphics engine at an address.
inline void WritePair(uint32_t* place, uint32_t address) {
  // The address is split over two commands: bits 24 to 31 go into bits 16 to 23 of the first, the
  // low 24 bits into the second. For 0x09234560 the operands are 0x090000 and 0x234560.
  place[0] = GDE_GE_BASE | ((address >> 8) & 0x00FF0000u);
  place[1] = GDE_GE_VADDR | (address & 0x00FFFFFFu);
}
// Inverse of WritePair: operands 0x090000 and 0x234560 give 0x09234560 again. LoadTie uses it to
// shift an address that is already packed in a command block.
inline uint32_t PairAddress(const uint32_t* place) { return ((place[0] & 0x00FF0000u) << 8) | (place[1] & 0x00FFFFFFu); }

// Checks a file before anything in it changes: every record the loader reads or writes lies in the
// file, 4-byte aligned, and no two of them share a word (so no word is converted twice and no
// command pair lands on a record); every index names an entry of its table.
class Checker {
 public:
  Checker(uint8_t* base, uint32_t size, const char* name) : base_(base), size_(size), name_(name) {}

  // Allocates the map that Record marks, one bit per 4-byte word of the file. A file of 100 bytes
  // has 25 words and gets two 32-bit map words, one of them spare. The memory is given back by
  // CheckFile's rollback, not by this class.
  bool Setup() {
    words_ = (size_ + 3) / 4;
    bits_ = static_cast<uint32_t*>(MEM_AllocZeroed((words_ + 31) / 32 + 1, 4, 0, kSrc, __LINE__));
    if (!bits_) return Fail("GDE file \"%s\": unable to allocate %u bytes for checking it.", name_, (words_ + 31) / 8 + 4);
    return true;
  }

  // Returns false in every case so that a check can report and give up in one return statement.
  // The text is formatted first and handed on through "%s", so a percent sign in a file name is
  // not read as a format. Text beyond 511 characters is cut off.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    GDE_REPORT("%s", text);
    return false;
  }

  // A block inside the file.
  bool In(uint32_t offset, uint64_t length, uint32_t align, const char* what) {
    // The sum is made in 64 bits, so a large offset plus a large length cannot wrap round and pass
    // as small. An empty block may start exactly at the end of the file.
    if (offset % align || uint64_t(offset) + length > size_) {
      return Fail("GDE file \"%s\": %s (offset 0x%X, %llu bytes) lies outside the file (%u bytes).", name_, what, offset,
                  (unsigned long long)length, size_);
    }
    return true;
  }

  // A block of vertices or other data that is drawn or read: inside the file and clear of the
  // header, which is not data (and is converted in place).
  bool Data(uint32_t offset, uint64_t length, uint32_t align, const char* what) {
    if (!In(offset, length, align, what)) return false;
    // An empty block is exempt, so a count of 0 with an offset of 0 is accepted.
    if (length && offset < sizeof(GDE_Model)) {
      return Fail("GDE file \"%s\": %s (offset 0x%X, %llu bytes) lies inside its header.", name_, what, offset,
                  (unsigned long long)length);
    }
    return true;
  }

  // A record the loader reads or writes: inside the file and sharing no word with another.
  bool Record(uint32_t offset, uint64_t length, const char* what) {
    if (!In(offset, length, 4, what)) return false;
    // In has already shown that the offset is aligned and the end lies in the file, so each bit
    // belongs to the map. A record at offset 8 of 8 bytes takes words 2 and 3; a record of no
    // bytes takes none and cannot overlap.
    for (uint32_t w = offset / 4; w < (offset + uint32_t(length) + 3) / 4; w++) {
      uint32_t& bits = bits_[w / 32];
      if (bits & (1u << (w % 32))) return Fail("GDE file \"%s\": %s at 0x%X overlaps another record.", name_, what, offset);
      bits |= 1u << (w % 32);
    }
    return true;
  }

  // The index is unsigned, so one comparison covers the whole range, and a count of 0 rejects
  // every index. The argument at is the file offset of the naming record and serves the message.
  bool Index(uint32_t index, uint32_t count, const char* what, uint32_t at) {
    if (index >= count) {
      return Fail("GDE file \"%s\": the record at 0x%X names %s %u of %u.", name_, at, what, index, count);
    }
    return true;
  }

  uint8_t* base_;
  uint32_t size_;
  const char* name_;
  uint32_t* bits_ = nullptr;
  uint32_t words_ = 0;
  // Running total over all patches of the bytes needed for built grid levels; CheckGridLevels adds
  // to it and limits it.
  uint64_t gridBytes = 0;
};

bool CheckDraws(Checker& c, uint32_t offset, uint32_t count, uint32_t materials) {
  // Claiming the whole array first makes the field reads below legal. The blocks that the records
  // point at go through Data instead, which marks nothing, so several records may share them.
  if (!c.Record(offset, uint64_t(count) * sizeof(GDE_DrawRecord), "draw records")) return false;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t at = offset + i * uint32_t(sizeof(GDE_DrawRecord));
    uint32_t tris = Half(c.base_, at + 16);
    // The three words are still a material number and two file offsets here. Ten triangles need
    // 160 bytes of centroids and 720 bytes of corners, three corners of 24 bytes each.
    if (!c.Index(Word(c.base_, at + 20), materials, "material", at) ||
        !c.Data(Word(c.base_, at + 24), 16ull * tris, 4, "draw record centroids") ||
        !c.Data(Word(c.base_, at + 28), uint64_t(kPieceVertexSize) * 3 * tris, 4, "draw record triangles")) {
      return false;
    }
  }
  return true;
}

bool CheckStatic(Checker& c, uint32_t td, uint32_t materials) {
  // The walk goes from the outside in: each table is claimed before a count or offset is read out
  // of it. Keep that order, since the reads through Word and Half have no bounds test of their
  // own.
  if (!c.Record(td, sizeof(GDE_StaticMesh), "static mesh header")) return false;
  uint32_t groups = Word(c.base_, td + 20), groupCount = Word(c.base_, td + 16);
  if (!c.Record(groups, uint64_t(groupCount) * sizeof(GDE_StaticGroup), "groups")) return false;
  for (uint32_t g = 0; g < groupCount; g++) {
    uint32_t ga = groups + g * uint32_t(sizeof(GDE_StaticGroup));
    uint32_t sections = Word(c.base_, ga + 4), sectionCount = Half(c.base_, ga + 2);
    if (!c.Index(Half(c.base_, ga), materials, "material", ga) ||
        !c.Record(sections, uint64_t(sectionCount) * sizeof(GDE_StaticSection), "sections")) {
      return false;
    }
    for (uint32_t s = 0; s < sectionCount; s++) {
      uint32_t sa = sections + s * uint32_t(sizeof(GDE_StaticSection));
      uint32_t items = Word(c.base_, sa + 4), itemCount = Half(c.base_, sa + 2);
      if (!c.Record(items, uint64_t(itemCount) * sizeof(GDE_StaticItem), "items")) return false;
      for (uint32_t i = 0; i < itemCount; i++) {
        uint32_t ia = items + i * uint32_t(sizeof(GDE_StaticItem));
        uint32_t csize = Half(c.base_, ia + 4), dsize = Half(c.base_, ia + 6);
        // LoadStatic skips items by the same test. The two must stay alike, or the loader would
        // convert offsets that were not checked here.
        if (!csize || !dsize) continue;  // skipped by the loader
        if (csize < 8) return c.Fail("GDE file \"%s\": the item at 0x%X has a command block of %u bytes.", c.name_, ia, csize);
        // The whole command block must lie in the file, but just its first 8 bytes are claimed as
        // a record, because the command pair is the part the loader rewrites. The 8-byte minimum
        // above guarantees room for that pair.
        if (!c.In(Word(c.base_, ia + 8), csize, 4, "item commands") ||
            !c.Record(Word(c.base_, ia + 8), 8, "item command pair") || !c.Data(Word(c.base_, ia + 16), dsize, 1, "item data")) {
          return false;
        }
      }
      if (!CheckDraws(c, Word(c.base_, sa + 12), Half(c.base_, sa + 8), materials)) return false;
    }
  }
  // The quadtree: walked with an explicit stack, every node once (a node reached twice overlaps).
  uint32_t root = Word(c.base_, td + 24);
  if (root) {
    // Nodes that share no word cannot outnumber the file size divided by the node size, so this
    // bounds a valid tree. Damaged links can still push the same node several times before it is
    // popped, which is why each push below tests the depth.
    uint32_t capacity = c.size_ / uint32_t(sizeof(GDE_QuadNode)) + 1;
    MemMark mark = MEM_GetMark();
    uint32_t* stack = static_cast<uint32_t*>(MEM_Alloc(capacity * 4, 0, kSrc, __LINE__));
    if (!stack) return c.Fail("GDE file \"%s\": unable to allocate %u bytes for checking it.", c.name_, capacity * 4);
    uint32_t depth = 0;
    stack[depth++] = root;
    bool ok = true;
    while (ok && depth) {
      uint32_t n = stack[--depth];
      // Claiming the node when it is popped also ends cycles: the second visit finds its words
      // taken and fails. The child offsets are read after this has succeeded.
      ok = c.Record(n, sizeof(GDE_QuadNode), "quadtree node");
      for (uint32_t k = 0; ok && k < 4; k++) {
        uint32_t child = Word(c.base_, n + 28 + 4 * k);
        if (!child) continue;
        if (depth == capacity) ok = c.Fail("GDE file \"%s\": its quadtree has more nodes than the file holds.", c.name_);
        else stack[depth++] = child;
      }
    }
    // Gives back the stack alone; the overlap map was allocated before the mark and is still
    // needed by the caller.
    MEM_RollBack(mark);
    if (!ok) return false;
  }
  return true;
}

bool CheckShrub(Checker& c, uint32_t td, uint32_t materials) {
  if (!c.Record(td, sizeof(GDE_ShrubData), "shrub header")) return false;
  uint32_t csize = Word(c.base_, td + 36);
  if (!c.Index(Word(c.base_, td + 16), materials, "material", td)) return false;
  if (csize < 8) return c.Fail("GDE file \"%s\": the shrub has a command block of %u bytes.", c.name_, csize);
  // As with static items, the block is bounded as a whole and just the pair is claimed. The data
  // may be empty here, since a shrub has no rule for skipping it.
  return c.In(Word(c.base_, td + 40), csize, 4, "shrub commands") && c.Record(Word(c.base_, td + 40), 8, "shrub command pair") &&
         c.Data(Word(c.base_, td + 52), Word(c.base_, td + 48), 1, "shrub data");
}

bool CheckTie(Checker& c, uint32_t td, uint32_t materials) {
  if (!c.Record(td, sizeof(GDE_TieData), "tie header")) return false;
  uint32_t rows = Word(c.base_, td + 4);
  // The rows are stored inside the header itself, so a higher count would read beyond the record
  // claimed above.
  if (rows > GDE_TIE_ROWS) {
    return c.Fail("GDE file \"%s\": the tie has %u rows; its header holds %u.", c.name_, rows, unsigned(GDE_TIE_ROWS));
  }
  for (uint32_t r = 0; r < rows; r++) {
    uint32_t ra = td + 8 + r * uint32_t(sizeof(GDE_TieRow));
    uint32_t vsize = Word(c.base_, ra + 12), subs = Word(c.base_, ra + 28), subCount = Word(c.base_, ra + 24);
    if (!c.Data(Word(c.base_, ra + 16), vsize, 4, "tie vertices") ||
        !c.Record(subs, uint64_t(subCount) * sizeof(GDE_TieSubmesh), "tie submeshes") ||
        !c.Data(Word(c.base_, ra + 44), uint64_t(Word(c.base_, ra + 40)) * sizeof(GDE_DebrisPiece), 4, "debris pieces")) {
      return false;
    }
    for (uint32_t s = 0; s < subCount; s++) {
      uint32_t sa = subs + s * uint32_t(sizeof(GDE_TieSubmesh));
      uint32_t csize = Word(c.base_, sa + 4), cmd = Word(c.base_, sa + 8);
      if (csize < 8) return c.Fail("GDE file \"%s\": the submesh at 0x%X has a command block of %u bytes.", c.name_, sa, csize);
      // The order matters: In proves that the first command word can be read before it is used as
      // a vertex number. In the file that word is the submesh's first vertex; LoadTie replaces it
      // with the command pair. A row of 160 bytes holds 16-byte vertices 0 to 9.
      if (!c.Index(c.base_[sa + 2], materials, "material", sa) || !c.In(cmd, csize, 4, "submesh commands") ||
          !c.Index(Word(c.base_, cmd), vsize / 16, "vertex", cmd) || !c.Record(cmd, 8, "submesh command pair")) {
        return false;
      }
      // The strips draw the row's vertices one after another from the submesh's first vertex: the
      // graphics engine would read past the block (garbage, and slowly) for a strip that runs on.
      uint64_t vertexAt = 16ull * Word(c.base_, cmd);
      // Starts behind the 8 bytes reserved for the pair. With first vertex 4 and strips of 10 and
      // 6 vertices, vertexAt goes from 64 to 224 and then 320, so the row needs at least 320
      // bytes.
      for (uint32_t at = cmd + 8; at + 4 <= cmd + csize; at += 4) {
        const uint32_t w = Word(c.base_, at);
        if (w >> 24 == kGePrim) {
          vertexAt += 16ull * (w & 0xFFFF);
          if (vertexAt > vsize) {
            return c.Fail("GDE file \"%s\": the submesh at 0x%X draws a strip of %u vertices past its row's %u-byte "
                          "vertex block.",
                          c.name_, sa, w & 0xFFFF, vsize);
          }
        } else if (w >> 24 == kGeRet || w >> 24 == kGeEnd) {
          // Words after a return or end command are not counted as strips.
          break;
        }
      }
    }
    if (!CheckDraws(c, Word(c.base_, ra + 36), Half(c.base_, ra + 32), materials)) return false;
  }
  return true;
}

// Levels 1 to n - 1 of a patch are built from the level before; this checks that every vertex they
// take lies in that level, and counts the bytes they need.
bool CheckGridLevels(Checker& c, uint32_t pa, uint32_t n, uint32_t a, uint32_t b, uint64_t rows0, uint64_t cols0) {
  uint64_t prevRows = rows0, prevCols = cols0;
  for (uint32_t j = 1; j < n; j++) {
    // The exponents must be at least j, or the unsigned subtractions below would wrap and give a
    // bad shift. The limit of 24 keeps the sizes well inside 64 bits.
    if (j > a || j > b || a > 24 || b > 24) {
      return c.Fail("GDE file \"%s\": grid patch at 0x%X has %u levels but size exponents %u and %u.", c.name_, pa, n, a, b);
    }
    uint64_t rows = 1ull << (a - j), cols = 2ull * (1ull << (b - j)) + 2;
    uint64_t prevCount = prevRows * prevCols;
    uint64_t stride = prevCount / rows;
    // Mirrors the copy loop in LoadGrid: start of the last row, its last step of 4, then the
    // partner vertex one row and one column on. With a level of 8 by 10 and exponents 3 and 2,
    // level 1 is 4 by 6, the stride is 80 / 4 = 20, and last is 60 + 8 + 10 + 1 = 79, the final
    // vertex of 80. An empty previous level fails here as well.
    uint64_t last = (rows - 1) * stride + 4 * (cols / 2 - 1) + prevCols + 1;
    if (last >= prevCount) {
      return c.Fail("GDE file \"%s\": level %u of the grid patch at 0x%X reads past level %u.", c.name_, j, pa, j - 1);
    }
    c.gridBytes += rows * cols * GDE_GRID_VERTEX_SIZE;
    prevRows = rows;
    prevCols = cols;
  }
  // Small files can ask for large levels, so the total is capped at eight times the file plus 1
  // MiB: 9 MiB for a file of 1 MiB. It is tested after each patch, on the sum so far.
  if (c.gridBytes > c.size_ * 8ull + 0x100000) {
    return c.Fail("GDE file \"%s\": its grid levels need %llu bytes.", c.name_, (unsigned long long)c.gridBytes);
  }
  return true;
}

bool CheckGrid(Checker& c, uint32_t td) {
  if (!c.Record(td, sizeof(GDE_GridMesh), "grid header")) return false;
  uint32_t patches = Word(c.base_, td + 4), count = Word(c.base_, td);
  if (!c.Record(patches, uint64_t(count) * sizeof(GDE_GridPatch), "grid patches")) return false;
  for (uint32_t p = 0; p < count; p++) {
    uint32_t pa = patches + p * uint32_t(sizeof(GDE_GridPatch));
    uint32_t n = c.base_[pa], a = c.base_[pa + 1], b = c.base_[pa + 2], table = Word(c.base_, pa + 24);
    // Level 0 is read unconditionally here and in LoadGrid, so a patch needs at least one level.
    if (n == 0) return c.Fail("GDE file \"%s\": grid patch at 0x%X has no levels.", c.name_, pa);
    if (!c.Record(table, uint64_t(n) * sizeof(GDE_GridLevel), "grid level table")) return false;
    uint64_t rows = Word(c.base_, table), cols = Word(c.base_, table + 4);
    // Just level 0 has its vertices in the file. The table entries of the higher levels are
    // claimed but not read, because LoadGrid fills them in.
    if (!c.Data(Word(c.base_, table + 8), rows * cols * GDE_GRID_VERTEX_SIZE, 1, "grid vertices") ||
        !CheckGridLevels(c, pa, n, a, b, rows, cols)) {
      return false;
    }
  }
  return true;
}

bool CheckDeformable(Checker& c, uint32_t td) {
  if (!c.Record(td, GDE_DEFORMABLE_HEADER_SIZE, "deformable mesh header")) return false;
  for (uint32_t k : kDeformableSlots) {
    // A length of 0 shows that each offset falls within the file or at its end; the extent of the
    // block behind it is not checked.
    if (!c.In(Word(c.base_, td + k), 0, 1, "deformable mesh block")) return false;
  }
  return true;
}

// Version and kind first, with their own messages; then the whole structure.
bool CheckFile(WadAsset* asset, uint8_t* base, uint32_t size) {
  const char* name = asset->name;
  // Must come before any header field is read.
  if (size < sizeof(GDE_Model)) {
    GDE_REPORT("GDE file \"%s\" is %u bytes long, shorter than its header.", name, size);
    return false;
  }
  GDE_Model* m = reinterpret_cast<GDE_Model*>(base);
  if (m->version != GDE_VERSION) {
    GDE_REPORT("Game expects GDE file version 0x%08X, but GDE file \"%s\" is actually version 0x%08X.", GDE_VERSION, name,
               m->version);
    return false;
  }
  uint32_t type = m->meshType;
  if (type != GDE_MESH_STATIC && type != GDE_MESH_SHRUB && type != GDE_MESH_TIE && type != GDE_MESH_DEFORMABLE &&
      type != GDE_MESH_GRID) {
    GDE_REPORT("Unsupported mesh type 0x%08X for GDE file \"%s\".", type, name);
    return false;
  }
  uint32_t td = Word(base, 28);
  // Asks for just the first word, enough to read the version; the check for the mesh kind later
  // claims the full header.
  if (td % 4 || uint64_t(td) + 4 > size) {
    GDE_REPORT("GDE file \"%s\": its mesh header (offset 0x%X) lies outside the file (%u bytes).", name, td, size);
    return false;
  }
  uint32_t meshVersion = Word(base, td);
  switch (type) {
    case GDE_MESH_STATIC:
      if (meshVersion != kStaticVersion) {
        GDE_REPORT("Game expects STATICMESH version 0x%08X, but STATICMESH  \"%s\" is actually version 0x%08X.",
                   kStaticVersion, name, meshVersion);
        return false;
      }
      break;
    case GDE_MESH_SHRUB:
      if (meshVersion != kShrubVersion) {
        GDE_REPORT("Game expects SHRUB version 0x%08X, but SHRUB \"%s\" is actually version 0x%08X.", kShrubVersion, name,
                   meshVersion);
        return false;
      }
      break;
    case GDE_MESH_TIE:
      if (meshVersion != kTieVersion) {
        GDE_REPORT("Game expects TIE version 0x%08X, but TIE  \"%s\" is actually version 0x%08X.", kTieVersion, name,
                   meshVersion);
        return false;
      }
      break;
    case GDE_MESH_DEFORMABLE:
      if (meshVersion != kDeformableVersion) {
        GDE_REPORT(
            "Game expects DEFORMABLE MESH version 0x%08X, but DEFORMABLE MESH \"%s\" is actually version 0x%08X.",
            kDeformableVersion, name, meshVersion);
        return false;
      }
      break;
    // A grid has no version test: the first word of its header is the patch count.
    default:
      break;
  }

  MemMark mark = MEM_GetMark();
  Checker c(base, size, name);
  // Claiming the file header first makes any later record that points into it count as an overlap.
  bool ok = c.Setup() && c.Record(0, sizeof(GDE_Model), "header");
  if (ok && m->textureCount > GDE_MAX_TEXTURES) {
    ok = c.Fail("GDE file \"%s\" has %u textures; at most %u are allowed.", name, m->textureCount,
                unsigned(GDE_MAX_TEXTURES));
  }
  uint32_t materials = Word(base, 12), textures = Word(base, 20);
  ok = ok && c.Record(textures, uint64_t(m->textureCount) * sizeof(GDE_TextureEntry), "texture table") &&
       c.Record(materials, uint64_t(m->materialCount) * sizeof(GDE_Material), "materials");
  for (uint32_t i = 0; ok && i < m->materialCount; i++) {
    GDE_Material* mat = As<GDE_Material>(base, materials + i * uint32_t(sizeof(GDE_Material)));
    // The layers, and the texture numbers within a layer, are arrays of fixed length inside the
    // record, so each count is limited before its loop runs.
    if (mat->layerCount > GDE_MAX_LAYERS) {
      ok = c.Fail("GDE file \"%s\": the material at 0x%X has %u layers; %u fit a material.", name, Addr(mat) - Addr(base),
                  mat->layerCount, unsigned(GDE_MAX_LAYERS));
    }
    for (uint32_t l = 0; ok && l < mat->layerCount; l++) {
      const GDE_MaterialLayer& layer = mat->layers[l];
      if (layer.textureCount > GDE_MAX_LAYER_TEXTURES) {
        ok = c.Fail("GDE file \"%s\": the layer at 0x%X has %u textures; %u fit a layer.", name, Addr(&layer) - Addr(base),
                    unsigned(layer.textureCount), unsigned(GDE_MAX_LAYER_TEXTURES));
      }
      for (uint32_t f = 0; ok && f < layer.textureCount; f++) {
        ok = c.Index(layer.textureIndex[f], m->textureCount, "texture", Addr(&layer) - Addr(base));
      }
    }
  }
  if (ok) {
    switch (type) {
      case GDE_MESH_STATIC: ok = CheckStatic(c, td, m->materialCount); break;
      case GDE_MESH_SHRUB: ok = CheckShrub(c, td, m->materialCount); break;
      case GDE_MESH_TIE: ok = CheckTie(c, td, m->materialCount); break;
      case GDE_MESH_DEFORMABLE: ok = CheckDeformable(c, td); break;
      case GDE_MESH_GRID: ok = CheckGrid(c, td); break;
    }
  }
  // Reached on success and failure alike, so the overlap map does not outlive the check.
  MEM_RollBack(mark);
  return ok;
}

// Bytes of the levels a grid builds at every load (the file is converted when first is false).
uint64_t GridBytes(GDE_GridMesh* g) {
  uint64_t total = 0;
  for (uint32_t p = 0; p < g->patchCount; p++) {
    const GDE_GridPatch& patch = g->patches[p];
    for (uint32_t j = 1; j < patch.levels; j++) {
      // The same size formula stands in CheckGridLevels, in LOADER_LoadGdeFile and, as rows times
      // columns, in LoadGrid. All of them must change together, or the block allocated will not
      // match what LoadGrid writes.
      total += (uint64_t(1) << (patch.a - j)) * (2ull * (1ull << (patch.b - j)) + 2) * GDE_GRID_VERTEX_SIZE;
    }
  }
  return total;
}

void ConvertDraws(uint8_t* base, GDE_DrawRecord* draws, uint32_t count, GDE_Material* materials) {
  for (uint32_t i = 0; i < count; i++) {
    GDE_DrawRecord& d = draws[i];
    // In the file the pointer field holds a material number, not an offset, so it is scaled by the
    // record size: 3 becomes the address of materials[3]. The materials pointer passed in must
    // already be converted.
    d.material = materials + *reinterpret_cast<uint32_t*>(&d.material);
    Convert(base, &d.centroids);
    Convert(base, &d.triangles);
  }
}

void LoadStatic(uint8_t* base, GDE_Model* m, bool first, GDE_QuadNode** stack) {
  GDE_StaticMesh* sm = static_cast<GDE_StaticMesh*>(m->typeData);
  if (first) Convert(base, &sm->groups);
  for (uint32_t g = 0; g < sm->groupCount; g++) {
    GDE_StaticGroup& group = sm->groups[g];
    if (first) Convert(base, &group.sections);
    for (uint32_t s = 0; s < group.sectionCount; s++) {
      GDE_StaticSection& sec = group.sections[s];
      if (first) Convert(base, &sec.items);
      for (uint32_t i = 0; i < sec.itemCount; i++) {
        GDE_StaticItem& it = sec.items[i];
        if (!it.commandSize || !it.dataSize) continue;
        if (first) {
          Convert(base, &it.commands);
          Convert(base, &it.data);
          // Clears whatever the file holds in these fields before the copy routine first gets the
          // item.
          it.commandsInUse = nullptr;
          it.dataInUse = nullptr;
        }
        // Has to run before the pairs are written, because commandsInUse and dataInUse are read
        // right after it. Each command block is then pointed at its own data: the one in use at
        // the data in use, the file's at the file's.
        MODEL_CopyTextureToVram(&it);
        WritePair(it.commandsInUse, Addr(it.dataInUse));
        WritePair(it.commands, Addr(it.data));
      }
    }
  }
  if (!first) return;
  for (uint32_t g = 0; g < sm->groupCount; g++) {
    GDE_StaticGroup& group = sm->groups[g];
    for (uint32_t s = 0; s < group.sectionCount; s++) {
      GDE_StaticSection& sec = group.sections[s];
      Convert(base, &sec.draws);
      ConvertDraws(base, sec.draws, sec.drawCount, m->materials);
    }
  }
  // A root of 0 means the mesh has no quadtree (sky meshes); it stays null.
  if (!sm->root) return;
  Convert(base, &sm->root);
  uint32_t depth = 0;
  stack[depth++] = sm->root;
  while (depth) {
    GDE_QuadNode* n = stack[--depth];
    for (GDE_QuadNode*& child : n->children) {
      if (!child) continue;
      // child is a reference, so the link inside the node is changed, and the address pushed next
      // is the converted one.
      Convert(base, &child);
      stack[depth++] = child;  // the check saw every node once, so the stack holds them all
    }
  }
}

void LoadShrub(uint8_t* base, GDE_Model* m, bool first) {
  GDE_ShrubData* sd = static_cast<GDE_ShrubData*>(m->typeData);
  if (first) {
    Convert(base, &sd->commands);
    Convert(base, &sd->data);
  }
  MODEL_CopyShrubToVram(sd);
  WritePair(sd->commandsInUse, Addr(sd->dataInUse));
  WritePair(sd->commands, Addr(sd->data));
}

void LoadTie(uint8_t* base, GDE_Model* m, bool first) {
  GDE_TieData* td = static_cast<GDE_TieData*>(m->typeData);
  for (uint32_t r = 0; r < td->rowCount; r++) {
    GDE_TieRow& row = td->rows[r];
    if (first) {
      Convert(base, &row.submeshes);
      Convert(base, &row.debris);
      Convert(base, &row.vertices);
      // Scaling happens in place and must not be repeated on a later load, or the value would
      // shrink by 32768 again.
      row.scale *= kTieScale;
      for (uint32_t s = 0; s < row.submeshCount; s++) {
        GDE_TieSubmesh& sub = row.submeshes[s];
        Convert(base, &sub.commands);
        // commands[0] is read as the first vertex number while the argument is worked out, before
        // WritePair overwrites it. Vertex 5 gives the row's vertices plus 80 bytes, so the
        // vertices pointer must be converted by now.
        WritePair(sub.commands, Addr(row.vertices) + 16u * sub.commands[0]);
      }
    }
    if (MODEL_CopyMeshDataToVram(&row)) {
      // Shifts each address by the distance between the two vertex blocks and so keeps the
      // submesh's own starting vertex. From 0x08900000 to 0x04100000, a pair at 0x08900050 becomes
      // 0x04100050; the unsigned difference wraps, and the addition wraps back.
      uint32_t moved = Addr(row.verticesInUse) - Addr(row.vertices);
      for (uint32_t s = 0; s < row.submeshCount; s++) {
        uint32_t* place = row.submeshes[s].commandsInUse;
        WritePair(place, PairAddress(place) + moved);
      }
    }
    if (first) {
      Convert(base, &row.draws);
      ConvertDraws(base, row.draws, row.drawCount, m->materials);
    }
  }
  m->self = m;
}

void LoadDeformable(uint8_t* base, GDE_Model* m, bool first) {
  if (!first) return;
  uint8_t* td = static_cast<uint8_t*>(m->typeData);
  for (uint32_t k : kDeformableSlots) Convert(base, td + k);
}

void LoadGrid(uint8_t* base, GDE_Model* m, bool first, uint8_t* memory) {
  GDE_GridMesh* g = static_cast<GDE_GridMesh*>(m->typeData);
  if (first) Convert(base, &g->patches);
  for (uint32_t p = 0; p < g->patchCount; p++) {
    GDE_GridPatch& patch = g->patches[p];
    if (first) {
      Convert(base, &patch.levelTable);
      Convert(base, &patch.levelTable[0].vertices);
    }
    // Levels must be built in rising order, as each takes its vertices from the one before.
    for (uint32_t j = 1; j < patch.levels; j++) {
      GDE_GridLevel& level = patch.levelTable[j];
      const GDE_GridLevel& prev = patch.levelTable[j - 1];
      // The sizes stay in the file's table after the first load. The vertices pointer is set on
      // every load, because the levels are built in memory allocated for that load.
      if (first) {
        level.rows = 1u << (patch.a - j);
        level.columns = 2u * (1u << (patch.b - j)) + 2u;
      }
      level.vertices = memory;
      memory += level.rows * level.columns * GDE_GRID_VERTEX_SIZE;
      uint32_t stride = prev.rows * prev.columns / level.rows;
      for (uint32_t r = 0; r < level.rows; r++) {
        uint32_t s = r * stride, d = r * level.columns;
        // Each step copies a vertex and the one a row and a column further on, then skips four in
        // the source. Building 4 by 6 from 8 by 10, row 1 starts at vertex 20 and takes 20, 31,
        // 24, 35, 28 and 39.
        for (uint32_t k = 0; k < level.columns / 2; k++, s += 4, d += 2) {
          std::memcpy(level.vertices + d * GDE_GRID_VERTEX_SIZE, prev.vertices + s * GDE_GRID_VERTEX_SIZE,
                      GDE_GRID_VERTEX_SIZE);
          std::memcpy(level.vertices + (d + 1) * GDE_GRID_VERTEX_SIZE,
                      prev.vertices + (s + prev.columns + 1) * GDE_GRID_VERTEX_SIZE, GDE_GRID_VERTEX_SIZE);
        }
      }
    }
  }
}

}  // namespace

// Returns the model's slot, or -1 on failure. A failed asset stays failed and is refused on later
// calls, and the running state refuses a call for an asset whose load has not finished.
int32_t LOADER_LoadGdeFile(WadAsset* asset, int32_t) {
  if (!asset || asset->convState == WAD_CONV_RUNNING || asset->convState == WAD_CONV_FAILED) return -1;
  uint8_t* base = WAD_AssetData(asset);
  GDE_Model* m = reinterpret_cast<GDE_Model*>(base);
  // The stored result is the model itself, inside the archive: an archive that outlives the run
  // (a global archive) keeps it, and with it the conversion, while the model table is new.
  const int32_t known = MODEL_FindSlot(m);
  // The model is in the table already, so nothing is registered or copied again.
  if (known >= 0) return known;
  // Has to be read before the next line changes the state. It decides whether the words in the
  // file are taken as offsets or as addresses.
  const bool first = asset->convState == WAD_CONV_NONE;
  asset->convState = WAD_CONV_RUNNING;
  asset->convResult = nullptr;

  if (first && !CheckFile(asset, base, asset->dataSize)) {
    asset->convState = WAD_CONV_FAILED;
    return -1;
  }
  MemMark mark = MEM_GetMark();
  uint8_t* grid = nullptr;
  GDE_QuadNode** stack = nullptr;  // work space of the quadtree walk, given back after it
  if (first && m->meshType == GDE_MESH_STATIC) {
    uint32_t bytes = (asset->dataSize / uint32_t(sizeof(GDE_QuadNode)) + 1) * 4;
    // Allocated before a slot is taken, so running out of memory leaves the model table untouched.
    // On repeat loads stack stays null, and LoadStatic returns before it would use it.
    stack = static_cast<GDE_QuadNode**>(MEM_Alloc(bytes, 0, kSrc, __LINE__));
    if (!stack) {
      GDE_REPORT("Unable to allocate %u bytes for loading GDE file \"%s\".", bytes, asset->name);
      asset->convState = WAD_CONV_FAILED;
      return -1;
    }
  }
  if (m->meshType == GDE_MESH_GRID) {
    GDE_GridMesh* g = first ? nullptr : static_cast<GDE_GridMesh*>(m->typeData);
    uint64_t bytes = 0;
    if (g) {
      bytes = GridBytes(g);
    } else {
      // Not converted yet: sizes from the checked file.
      uint32_t td = Word(base, 28), patches = Word(base, td + 4);
      for (uint32_t p = 0; p < Word(base, td); p++) {
        uint8_t* pa = base + patches + p * uint32_t(sizeof(GDE_GridPatch));
        for (uint32_t j = 1; j < pa[0]; j++) {
          bytes += (uint64_t(1) << (pa[1] - j)) * (2ull * (1ull << (pa[2] - j)) + 2) * GDE_GRID_VERTEX_SIZE;
        }
      }
    }
    // If every patch has a single level there is nothing to build; grid stays null and LoadGrid
    // does not write through it.
    if (bytes) {
      grid = static_cast<uint8_t*>(MEM_Alloc(uint32_t(bytes), kMemGrid, kSrc, __LINE__));
      if (!grid) {
        GDE_REPORT("Unable to allocate %u bytes for the grid levels of GDE file \"%s\".", uint32_t(bytes), asset->name);
        asset->convState = WAD_CONV_FAILED;
        return -1;
      }
    }
  }
  int32_t slot = MODEL_NextSlot();
  if (slot < 0) {
    GDE_REPORT("No model slot is left for GDE file \"%s\".", asset->name);
    MEM_RollBack(mark);
    asset->convState = WAD_CONV_FAILED;
    return -1;
  }
  MODEL_SetSlot(slot, m);

  if (first) {
    Convert(base, &m->materials);
    Convert(base, &m->textures);
  }
  for (uint32_t i = 0; i < m->textureCount; i++) {
    WadAsset* tex = LOADER_FindAsset(m->textures[i].signature, WAD_TYPE_TEXTURES);
    // A missing texture is reported but does not stop the load; the null asset is passed on and
    // its result is stored like any other.
    if (!tex) GDE_REPORT("Unable to load texture file with Signature = %u.", m->textures[i].signature);
    s_textureSlots[i] = TEX_RegisterAsset(tex);
  }
  for (uint32_t i = 0; i < m->materialCount; i++) {
    GDE_Material& mat = m->materials[i];
    mat.word24 = 0;
    TEXANIM_Register(&mat);
    for (uint32_t l = 0; l < mat.layerCount; l++) {
      GDE_MaterialLayer& layer = mat.layers[l];
      // Goes from the file's texture number to the slot of this run: number 2 with
      // s_textureSlots[2] equal to 17 stores 17. This is redone on every load, since the slots
      // come from the registrations just made.
      for (uint32_t f = 0; f < layer.textureCount; f++) layer.textureSlot[f] = uint16_t(s_textureSlots[layer.textureIndex[f]]);
    }
  }
  // The Load functions reach their header through this pointer, so it is converted before the
  // switch.
  if (first) Convert(base, &m->typeData);
  switch (m->meshType) {
    case GDE_MESH_STATIC:
      MEM_AddCategoryBytes(kMemStatic, asset->dataSize);
      LoadStatic(base, m, first, stack);
      // Gives back the quadtree stack once the walk is over. The grid case has no such rollback,
      // because its levels are part of the finished model.
      MEM_RollBack(mark);
      break;
    case GDE_MESH_SHRUB:
      MEM_AddCategoryBytes(kMemShrub, asset->dataSize);
      LoadShrub(base, m, first);
      break;
    case GDE_MESH_TIE:
      MEM_AddCategoryBytes(kMemTie, asset->dataSize);
      LoadTie(base, m, first);
      break;
    case GDE_MESH_DEFORMABLE:
      LoadDeformable(base, m, first);
      break;
    case GDE_MESH_GRID:
      LoadGrid(base, m, first, grid);
      break;
  }
  // Set after all conversions are done, so that a later load may take every pointer in the file as
  // converted.
  asset->convState = WAD_CONV_DONE;
  asset->convResult = m;
  return slot;
}
