/*
 * Takes a BOG level file that is already in memory and makes it usable in place, without copying
 * its tables. BOG_LoadFile tests the header, has CheckFile prove the offsets and counts with a
 * Checker, and then turns file offsets into pointers and publishes them through a BogInfo.
 * Checking has to come first, because the conversion overwrites the offsets it reads and tests
 * nothing itself. BOG_MakeEmptyInfo provides a BogInfo without a file, and BOG_Reset forgets the
 * current one. The three globals are the state that these entry points share.
 */
#include "SHARED/BOG/bog.h"

#include <algorithm>
#include <cstring>

#include "ENGINE/moby.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"

// Allocated from the memory pool by BOG_LoadFile or BOG_MakeEmptyInfo, and null after BOG_Reset.
BogInfo* BOG_Info = nullptr;
uint8_t* BOG_DataBase = nullptr;
uint32_t BOG_DataSize = 0;

namespace {

constexpr const char* kSrc = "SHARED/BOG/bog";

// The do/while wrapper makes the two calls one statement, so the macro can follow an unbraced if.
// __LINE__ is that of the place of use, while the function name in the context is fixed.
#define BOG_REPORT(...)                                             \
  do {                                                              \
    ERR_SetContext(ERR_WARNING, "BOG_LoadFile", kSrc, __LINE__, ""); \
    ERR_Report(__VA_ARGS__);                                        \
  } while (0)

// Gives a reference, so the same helper reads an offset during checking and overwrites it during
// conversion. It goes by byte position because these words hold file offsets until they are
// converted, even where the record's struct declares a pointer.
inline uint32_t& Word(void* record, uint32_t offset) {
  return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(record) + offset);
}

// Half-open: end is the first byte behind the table, so a table may start exactly where another
// ends.
struct Range {
  uint32_t start, end;
  const char* what;
};

// Everything the conversion and the loaders after it will touch is checked here first, so that a
// file is either taken whole or refused with nothing changed. Work space comes from the pool and
// is given back before the file is converted.
class Checker {
 public:
  Checker(uint8_t* base, uint32_t size) : base_(base), size_(size) {}

  // Must succeed before any other check runs, since the others write into these arrays. The extra
  // 16 bytes keep a request from being zero when there is nothing to count. The Checker does not
  // free the arrays; CheckFile does so by rolling the pool back.
  bool Setup(uint32_t structural, uint32_t boundaries) {
    capacity_ = structural;
    ranges_ = static_cast<Range*>(MEM_Alloc(structural * sizeof(Range) + 16, 0, kSrc, __LINE__));
    boundaryCapacity_ = boundaries;
    boundaries_ = static_cast<uint32_t*>(MEM_Alloc(boundaries * 4 + 16, 0, kSrc, __LINE__));
    if (!ranges_ || !boundaries_) {
      BOG_REPORT("Unable to allocate %u bytes for checking the BOG file.",
                 unsigned(structural * sizeof(Range) + boundaries * 4 + 32));
      return false;
    }
    return true;
  }

  // A table of count records: inside the file, behind the header, 4-byte aligned. A table of no
  // records still gets a pointer when the loader sets one: its offset must lie in the file.
  bool Table(uint32_t offset, uint32_t count, uint32_t recordSize, const char* what, bool structural) {
    if (count == 0) return Pointer(offset, what);
    // Worked out in 64 bits because the product can wrap: 0x10000000 records of 32 bytes are
    // 0x200000000 bytes, which would be 0 in 32 bits and pass the test. Once end is known to be
    // within size_, narrowing it again loses nothing.
    uint64_t end = uint64_t(offset) + uint64_t(count) * recordSize;
    if (offset < BOG_HEADER_SIZE || offset % 4 || end > size_) {
      BOG_REPORT("BOG table \"%s\" (offset 0x%X, %u records of %u bytes) lies outside the file (%u bytes).", what,
                 offset, count, recordSize, size_);
      return false;
    }
    // Tables that are not structural, such as the lights, are tested for bounds but take no part
    // in the overlap test.
    return !structural || Structural(offset, uint32_t(end), what);
  }

  // A table whose record size the level exporter defines: only its start can be checked.
  bool Start(uint32_t offset, uint32_t count, const char* what) {
    if (count == 0) return true;
    // With the record size unknown, a count above the file's size in bytes is still refused.
    if (offset < BOG_HEADER_SIZE || offset % 4 || offset > size_ || count > size_) {
      BOG_REPORT("BOG table \"%s\" (offset 0x%X, %u records) lies outside the file (%u bytes).", what, offset, count,
                 size_);
      return false;
    }
    return true;
  }

  // The offset of a table of no records, which still becomes a pointer.
  bool Pointer(uint32_t offset, const char* what) {
    if (offset % 4 || offset > size_) {
      BOG_REPORT("BOG table \"%s\" (offset 0x%X, no records) lies outside the file (%u bytes).", what, offset, size_);
      return false;
    }
    return true;
  }

  // A block that a record points at.
  bool Block(uint32_t offset, uint32_t length, uint32_t align, const char* what, uint32_t owner) {
    // The sum is 64-bit so that a large offset cannot wrap. The block may end exactly at the end
    // of the file, and align must not be zero; 1 accepts any offset. The owner offset serves the
    // message alone.
    if (uint64_t(offset) + length > size_ || offset % align) {
      BOG_REPORT("The %s of the BOG record at 0x%X (offset 0x%X, %u bytes) lies outside the file (%u bytes).", what,
                 owner, offset, length, size_);
      return false;
    }
    return true;
  }

  // Notes a range for Disjoint and OutsideTables. Empty ranges are dropped, as they cannot overlap
  // anything, and the capacity test keeps the write inside the array that Setup sized.
  bool Structural(uint32_t start, uint32_t end, const char* what) {
    if (start == end) return true;
    if (count_ == capacity_) {
      BOG_REPORT("BOG file has more tables than it can hold.");
      return false;
    }
    ranges_[count_++] = {start, end, what};
    return true;
  }

  // Variable-size instance records one after another: their starts, and the end of the run.
  bool Instances(uint32_t offset, uint32_t count, uint32_t base, uint32_t countByte, const char* what,
                 uint32_t* first, uint32_t* end) {
    *first = boundaryCount_;
    if (count == 0 && !Pointer(offset, what)) return false;
    uint32_t at = offset;
    for (uint32_t i = 0; i < count; i++) {
      // The fixed part must fit before the count byte inside it may be read; the full size is
      // tested after that.
      if (at % 4 || uint64_t(at) + base > size_ || at < BOG_HEADER_SIZE) {
        BOG_REPORT("BOG table \"%s\" (offset 0x%X, %u records) lies outside the file (%u bytes).", what, offset, count,
                   size_);
        return false;
      }
      // The count byte says how many 8-byte entries follow the fixed part, so a value of 3 adds 24
      // bytes. The next record's start is therefore known only after this one has been read.
      uint32_t size = base + 8u * base_[at + countByte];
      if (uint64_t(at) + size > size_) {
        BOG_REPORT("BOG table \"%s\" (offset 0x%X, %u records) lies outside the file (%u bytes).", what, offset, count,
                   size_);
        return false;
      }
      // Starts are stored in ascending order, which the binary search in TypeRun needs. Shrubs and
      // ties share this array, and *first tells where a kind's part begins. CheckFile sizes the
      // array from the sum of both counts.
      boundaries_[boundaryCount_++] = at;
      at += size;
    }
    *end = at;
    return count == 0 || Structural(offset, at, what);
  }

  // The instance run of a tie or shrub type: it starts at a record of the table and stays in it.
  bool TypeRun(uint32_t typeAt, uint32_t offset, uint32_t count, uint32_t first, uint32_t total, uint32_t tableEnd,
               const char* what) {
    if (offset == 0) {
      if (count == 0) return true;
      BOG_REPORT("The %s type at 0x%X has %u instances but no first instance.", what, typeAt, count);
      return false;
    }
    // With record starts 0x100, 0x160 and 0x1C8, offset 0x160 is found at index 1. A run of 2
    // fits, as 1 + 2 = 3, while a run of 3 is refused. Offset 0x170 matches no start and is
    // refused whatever the count.
    const uint32_t* b = boundaries_ + first;
    const uint32_t* at = std::lower_bound(b, b + total, offset);
    uint32_t index = uint32_t(at - b);
    bool atRecord = index < total && *at == offset;
    // An empty run may also point just behind the last record, where lower_bound finds no start.
    bool atEnd = count == 0 && offset == tableEnd;
    if ((!atRecord && !atEnd) || uint64_t(index) + count > total) {
      BOG_REPORT("The %s type at 0x%X names instances (offset 0x%X, %u records) that are not in its instance table.",
                 what, typeAt, offset, count);
      return false;
    }
    return true;
  }

  // Structural tables may not overlap one another: the loaders write into them.
  bool Disjoint() {
    // Once the ranges are sorted by start, comparing neighbours is enough: if each one ends before
    // the next begins, no two can overlap. The sorted order is also what OutsideTables searches,
    // so this must run before it.
    std::sort(ranges_, ranges_ + count_, [](const Range& a, const Range& b) { return a.start < b.start; });
    for (uint32_t i = 1; i < count_; i++) {
      if (ranges_[i].start < ranges_[i - 1].end) {
        BOG_REPORT("BOG tables \"%s\" (0x%X) and \"%s\" (0x%X) overlap.", ranges_[i - 1].what, ranges_[i - 1].start,
                   ranges_[i].what, ranges_[i].start);
        return false;
      }
    }
    return true;
  }

  // A data block (pvars) may lie anywhere in the file but inside a structural table.
  bool OutsideTables(uint32_t start, uint32_t length, const char* what, uint32_t owner) {
    if (length == 0) return true;
    // Cannot wrap, because Block has already shown that the block ends inside the file.
    uint32_t end = start + length;
    // As the tables are disjoint, two of them decide the answer: the last one starting at or
    // before the block and the first one after it. With tables at 0x100 to 0x200 and 0x300 to
    // 0x400, a block of 0x80 bytes at 0x280 ends at 0x300 and passes; one byte more would reach
    // into the second table.
    const Range* r = std::upper_bound(ranges_, ranges_ + count_, start,
                                      [](uint32_t s, const Range& x) { return s < x.start; });
    // The range starting at or before `start`, and the one after it.
    if ((r != ranges_ && (r - 1)->end > start) || (r != ranges_ + count_ && r->start < end)) {
      const Range& hit = (r != ranges_ && (r - 1)->end > start) ? *(r - 1) : *r;
      BOG_REPORT("The %s of the BOG record at 0x%X (offset 0x%X) lies inside the table \"%s\".", what, owner, start,
                 hit.what);
      return false;
    }
    return true;
  }

 private:
  uint8_t* base_;
  uint32_t size_;
  Range* ranges_ = nullptr;
  uint32_t count_ = 0, capacity_ = 0;
  uint32_t* boundaries_ = nullptr;
  uint32_t boundaryCount_ = 0, boundaryCapacity_ = 0;
};

// Checks run in stages linked by ok: the first failure reports itself and the later stages are
// skipped, down to the rollback at the end. The order matters, since later stages read records
// whose place in the file the earlier ones have proved.
bool CheckFile(uint8_t* base, const BogHeader* h) {
  const uint32_t size = h->fileSize;
  // A group is checked only when its deciding count is not zero. BOG_LoadFile converts groups
  // under the same conditions, so a change to one must be made in the other, or unchecked offsets
  // would become pointers.
  const bool shrubs = h->shrubTypeCount != 0, ties = h->tieTypeCount != 0, mobys = h->mobyCount != 0;
  const bool curves = h->curveCount != 0;
  // Up to nine fixed ranges are noted: the header, types and instances for shrubs and for ties,
  // moby types, mobys, table 3 and curves. Each moby type can add one table of forms.
  uint32_t structural = 12 + (mobys ? h->mobyTypeCount : 0);
  uint64_t boundaries = uint64_t(shrubs ? h->shrubInstanceCount : 0) + (ties ? h->tieInstanceCount : 0);
  // Bounds the counts by the file size before work space is sized from them. The sum is 64-bit so
  // that two large counts cannot wrap to a small one, and past this test it fits the 32-bit
  // argument of Setup.
  if (boundaries > size / 84 || (mobys && h->mobyTypeCount > size / 80)) {
    BOG_REPORT("BOG file counts more records (%u shrubs, %u ties, %u moby types) than its %u bytes can hold.",
               h->shrubInstanceCount, h->tieInstanceCount, h->mobyTypeCount, size);
    return false;
  }
  MemMark mark = MEM_GetMark();
  Checker c(base, size);
  bool ok = c.Setup(structural, uint32_t(boundaries));
  // With the header noted as a range, a structural table or pvars block that reaches into it is
  // caught as an overlap.
  ok = ok && c.Structural(0, BOG_HEADER_SIZE, "header");
  ok = ok && c.Table(h->pointLights, h->pointLightCount, BOG_POINT_LIGHT_SIZE, "point lights", false);
  ok = ok && c.Table(h->dirLights, h->dirLightCount, BOG_DIR_LIGHT_SIZE, "directional lights", false);

  // Shrubs and ties differ in the size of the fixed part and the position of the count byte, so
  // one loop serves both. Instances fills in first and end, which TypeRun then uses.
  struct Kind {
    bool used;
    uint32_t types, typeCount, instances, instanceCount, base, countByte;
    const char* name;
    uint32_t first = 0, end = 0;
  } kinds[2] = {
      {shrubs, h->shrubTypes, h->shrubTypeCount, h->shrubInstances, h->shrubInstanceCount, BOG_SHRUB_INSTANCE_BASE,
       0x51, "shrub"},
      {ties, h->tieTypes, h->tieTypeCount, h->tieInstances, h->tieInstanceCount, BOG_TIE_INSTANCE_BASE, 0x62, "tie"},
  };
  for (Kind& k : kinds) {
    if (!ok || !k.used) continue;
    ok = c.Table(k.types, k.typeCount, BOG_TYPE_SIZE, k.name, true) &&
         c.Instances(k.instances, k.instanceCount, k.base, k.countByte, k.name, &k.first, &k.end);
    for (uint32_t i = 0; ok && i < k.typeCount; i++) {
      uint32_t at = k.types + i * BOG_TYPE_SIZE;
      // Word 16 of a type record is the offset of its first instance and word 20 the number of
      // them.
      ok = c.TypeRun(at, Word(base, at + 16), Word(base, at + 20), k.first, k.instanceCount, k.end, k.name);
    }
  }

  if (ok && mobys) {
    ok = c.Start(h->table1, h->table1Count, "table 1") &&
         c.Table(h->mobyTypes, h->mobyTypeCount, sizeof(MobyType), "moby types", true) &&
         c.Table(h->mobys, h->mobyCount, sizeof(Moby), "mobys", true);
    for (uint32_t i = 0; ok && i < h->mobyTypeCount; i++) {
      uint32_t at = h->mobyTypes + i * uint32_t(sizeof(MobyType));
      const MobyType* t = reinterpret_cast<const MobyType*>(base + at);
      uint32_t forms = Word(base, at + 0x04), pvars = Word(base, at + 0x08), first = Word(base, at + 0x0C);
      // A zero offset stays null after conversion, so a type that counts forms or instances must
      // name a table for them.
      if ((t->formCount && !forms) || (t->instanceCount && !first)) {
        BOG_REPORT("The moby type at 0x%X has %u forms and %u instances but no table of them.", at, t->formCount,
                   t->instanceCount);
        ok = false;
        break;
      }
      if (forms) ok = c.Table(forms, t->formCount, sizeof(MobyForm), "moby forms", true);
      if (ok && pvars) ok = c.Block(pvars, t->pvarsSize, 1, "default pvars", at);
      if (ok && first) {
        uint32_t rel = first - h->mobys;
        // The subtraction above wraps when first lies before the table, so that case is tested
        // first. In a table of 10 mobys, a run of 3 from record 7 fits and a run of 4 does not.
        if (first < h->mobys || rel % sizeof(Moby) || uint64_t(rel / sizeof(Moby)) + t->instanceCount > h->mobyCount) {
          BOG_REPORT("The moby type at 0x%X names instances (offset 0x%X, %u records) that are not in the moby table.",
                     at, first, t->instanceCount);
          ok = false;
        }
      }
    }
    for (uint32_t i = 0; ok && i < h->mobyCount; i++) {
      uint32_t at = h->mobys + i * uint32_t(sizeof(Moby));
      uint32_t type = Word(base, at + 0x40), pvars = Word(base, at + 0x54);
      uint32_t pvarsSize = 0;
      if (type) {
        uint32_t rel = type - h->mobyTypes;
        // The type offset must be proved to hit a record of the table before pvarsSize is read
        // through it below.
        if (type < h->mobyTypes || rel % sizeof(MobyType) || rel / sizeof(MobyType) >= h->mobyTypeCount) {
          BOG_REPORT("The moby at 0x%X names a type (offset 0x%X) that is not in the moby type table.", at, type);
          ok = false;
          break;
        }
        pvarsSize = reinterpret_cast<const MobyType*>(base + type)->pvarsSize;
        // The class's code reads its pvars without asking whether they are there.
        if (pvarsSize && !pvars) {
          BOG_REPORT("The moby at 0x%X has no pvars, but its type (offset 0x%X) declares %u bytes of them.", at, type,
                     pvarsSize);
          ok = false;
          break;
        }
      }
      // For a moby without a type the size is 0, so this tests just that the offset lies in the
      // file.
      if (pvars) ok = c.Block(pvars, pvarsSize, 1, "pvars", at);
    }
  }
  ok = ok && c.Start(h->table2, h->table2Count, "table 2");
  if (ok && curves) {
    ok = c.Table(h->table3, h->table3Count, BOG_TABLE3_SIZE, "table 3", true) &&
         c.Table(h->curves, h->curveCount, BOG_CURVE_SIZE, "curves", true);
    for (uint32_t i = 0; ok && i < h->table3Count; i++) {
      uint32_t at = h->table3 + i * BOG_TABLE3_SIZE;
      uint32_t target = Word(base, at + 12);
      // The target's size is not known here; one byte is enough to prove that the offset points
      // into the file.
      if (target) ok = c.Block(target, 1, 1, "target", at);
    }
    for (uint32_t i = 0; ok && i < h->curveCount; i++) {
      uint32_t at = h->curves + i * BOG_CURVE_SIZE;
      const BogCurve* cv = reinterpret_cast<const BogCurve*>(base + at);
      uint32_t extra = Word(base, at + 8);
      ok = c.Block(Word(base, at + 4), 16u * cv->pointCount, 4, "points", at);
      // The further block holds the segment lengths, the total and every point's values.
      const uint32_t words = cv->pointCount + 1u + uint32_t(cv->pointCount) * cv->valuesPerPoint;
      // A curve of 5 points with 2 values per point needs 5 + 1 + 10 = 16 words, or 64 bytes.
      if (ok && extra) ok = c.Block(extra, 4u * words, 4, "further block", at);
    }
  }

  // Runs after the last structural table has been noted; a table added later would escape the test
  // and break the sorted order.
  ok = ok && c.Disjoint();
  // pvars blocks are copied over at run time, so they may not lie inside a table.
  for (uint32_t i = 0; ok && mobys && i < h->mobyTypeCount; i++) {
    uint32_t at = h->mobyTypes + i * uint32_t(sizeof(MobyType));
    uint32_t pvars = Word(base, at + 0x08);
    if (pvars) ok = c.OutsideTables(pvars, reinterpret_cast<const MobyType*>(base + at)->pvarsSize, "default pvars", at);
  }
  // A second pass over the mobys is needed because the list of ranges was not complete and sorted
  // during the first. The type can be followed here without a test, as the first pass proved it.
  for (uint32_t i = 0; ok && mobys && i < h->mobyCount; i++) {
    uint32_t at = h->mobys + i * uint32_t(sizeof(Moby));
    uint32_t type = Word(base, at + 0x40), pvars = Word(base, at + 0x54);
    if (pvars && type) ok = c.OutsideTables(pvars, reinterpret_cast<const MobyType*>(base + type)->pvarsSize, "pvars", at);
  }
  // Gives back both work arrays at once. It has to happen before BOG_LoadFile allocates the
  // BogInfo, which a later rollback to this mark would release as well.
  MEM_RollBack(mark);
  return ok;
}

template <typename T>
T* At(uint8_t* base, uint32_t offset) {
  return reinterpret_cast<T*>(base + offset);
}

// Adds the base address to an offset and leaves 0 as a null pointer. With the file at 0x10000000,
// offset 0x240 becomes 0x10000240. The result is kept in 32 bits, so the file must lie at an
// address that fits them, and a word may be converted just once.
void Convert(uint8_t* base, uint32_t& word) {
  if (word) word = uint32_t(reinterpret_cast<uintptr_t>(base + word));
}

void ConvertTypes(uint8_t* base, uint32_t types, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) Convert(base, Word(base, types + i * BOG_TYPE_SIZE + 16));
}

}  // namespace

int BOG_LoadFile(void* data, uint32_t available, Signature nog, int check) {
  uint8_t* base = static_cast<uint8_t*>(data);
  if (!base || available < 12) {
    BOG_REPORT("BOG file of %u bytes is too short to hold its header.", base ? available : 0u);
    return 0;
  }
  BogHeader* h = reinterpret_cast<BogHeader*>(base);
  if (h->tag != BOG_TAG) {
    BOG_REPORT("BOG file has incorrect tag.  The file is probably not a valid BOG file.");
    return 0;
  }
  if (h->version != BOG_VERSION) {
    BOG_REPORT("Game expects BOG file version %d, but BOG file is actually version %d.", BOG_VERSION,
               int(h->version));
    return 0;
  }
  // From here on the file's own size is the limit for its offsets, so it must not exceed the bytes
  // really present.
  if (h->fileSize > available) {
    BOG_REPORT("BOG file claims %u bytes, but only %u are there.", h->fileSize, available);
    return 0;
  }
  // A file with nothing behind its header counts as loaded, and the globals keep their former
  // values.
  if (h->fileSize <= BOG_HEADER_SIZE) return 1;
  // A mismatch is reported but does not stop the load.
  if (check && nog != h->nogSignature) BOG_REPORT("Signature of NOG file does not match BOG file.");
  if (!CheckFile(base, h)) return 0;

  BOG_DataBase = base;
  BOG_DataSize = h->fileSize;
  BogInfo* info = static_cast<BogInfo*>(MEM_Alloc(sizeof(BogInfo), BOG_MEM_CATEGORY, kSrc, __LINE__));
  if (!info) {
    BOG_REPORT("Unable to allocate %d bytes for BOG structure information.", int(sizeof(BogInfo)));
    return 0;
  }
  // Zeroing gives null pointers and zero counts to the groups that are skipped below.
  std::memset(info, 0, sizeof *info);
  BOG_Info = info;
  // Forces the top byte to full: 0x00336699 becomes 0xFF336699.
  info->colour = h->colour | 0xFF000000u;

  info->pointLightCount = h->pointLightCount;
  if (h->pointLightCount) info->pointLights = base + h->pointLights;
  info->dirLightCount = h->dirLightCount;
  if (h->dirLightCount) info->dirLights = base + h->dirLights;

  info->shrubTypeCount = h->shrubTypeCount;
  info->shrubInstanceCount = h->shrubInstanceCount;
  if (h->shrubTypeCount) {
    info->shrubTypes = At<ShrubType>(base, h->shrubTypes);
    info->shrubInstances = At<ShrubInstance>(base, h->shrubInstances);
    ConvertTypes(base, h->shrubTypes, h->shrubTypeCount);
  }
  if (h->tieTypeCount) {
    info->tieTypes = At<TieType>(base, h->tieTypes);
    info->tieInstances = At<TieInstance>(base, h->tieInstances);
    info->tieTypeCount = h->tieTypeCount;
    info->tieInstanceCount = h->tieInstanceCount;
    ConvertTypes(base, h->tieTypes, h->tieTypeCount);
  }

  info->table1Count = h->table1Count;
  info->mobyTypeCount = h->mobyTypeCount;
  info->mobyCount = h->mobyCount;
  if (h->mobyCount) {
    if (h->table1Count) info->table1 = base + h->table1;
    info->mobyTypes = At<MobyType>(base, h->mobyTypes);
    info->mobys = At<Moby>(base, h->mobys);
    for (uint32_t i = 0; i < h->mobyTypeCount; i++) {
      uint32_t at = h->mobyTypes + i * uint32_t(sizeof(MobyType));
      // The three words are the forms, the default pvars and the first instance, at the same
      // positions that CheckFile tested.
      Convert(base, Word(base, at + 0x04));
      Convert(base, Word(base, at + 0x08));
      Convert(base, Word(base, at + 0x0C));
    }
    // A moby of no type keeps a null type (the offset 0 is not made a pointer to the file start).
    for (uint32_t i = 0; i < h->mobyCount; i++) {
      uint32_t at = h->mobys + i * uint32_t(sizeof(Moby));
      Convert(base, Word(base, at + 0x40));
      Convert(base, Word(base, at + 0x54));
    }
  }

  info->table2Count = h->table2Count;
  if (h->table2Count) info->table2 = base + h->table2;

  info->table3Count = h->table3Count;
  info->curveCount = h->curveCount;
  if (h->curveCount) {
    info->table3 = At<BogTable3Record>(base, h->table3);
    info->curves = At<BogCurve>(base, h->curves);
    for (uint32_t i = 0; i < h->table3Count; i++) Convert(base, Word(base, h->table3 + i * BOG_TABLE3_SIZE + 12));
    for (uint32_t i = 0; i < h->curveCount; i++) {
      uint32_t at = h->curves + i * BOG_CURVE_SIZE;
      // Converted without the zero test of Convert, so offset 0 would become the start of the file
      // and not null.
      Word(base, at + 4) = uint32_t(reinterpret_cast<uintptr_t>(base + Word(base, at + 4)));
      Convert(base, Word(base, at + 8));
    }
  }
  return 1;
}

// Leaves a BogInfo with a colour, zero counts and null tables. BOG_DataBase and BOG_DataSize are
// not touched.
int BOG_MakeEmptyInfo(uint32_t colour) {
  BogInfo* info = static_cast<BogInfo*>(MEM_Alloc(sizeof(BogInfo), BOG_MEM_CATEGORY, kSrc, __LINE__));
  if (!info) {
    BOG_REPORT("Unable to allocate %d bytes for BOG structure information.", int(sizeof(BogInfo)));
    return 0;
  }
  std::memset(info, 0, sizeof *info);
  info->colour = colour | 0xFF000000u;
  BOG_Info = info;
  return 1;
}

// Drops the pointers without freeing anything; the pool and the file's buffer are left to whoever
// manages them.
void BOG_Reset(void) {
  BOG_Info = nullptr;
  BOG_DataBase = nullptr;
  BOG_DataSize = 0;
}
