// The parts of the archive code that need nothing but the image: the decoder, the checked fix-up
// and the lookups. The launcher builds this file too, for the global archives it keeps.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "SHARED/WAD/wad.h"

namespace {

WadDecompressFault s_fault = WAD_DECOMP_OK;

constexpr uint32_t kCrcStep = 64 * 1024;  // output is checksummed in steps of this size

inline uintptr_t U(const void* p) { return reinterpret_cast<uintptr_t>(p); }

enum : uint32_t { kMarkListed = 1, kMarkHashed = 2 };

inline uint32_t BucketOf(Signature signature, uint32_t type) { return (signature & 0x3FF) ^ (type | (type << 5)); }

}  // namespace

WadDecompressFault WAD_GetDecompressFault(void) { return s_fault; }

WadHeaderFault WAD_CheckHeader(const WadHeader* h, int64_t fileSize) {
  if (h->magic != WAD_MAGIC) return WAD_HEADER_BAD_MAGIC;
  if (h->version != WAD_VERSION) return WAD_HEADER_BAD_VERSION;
  if (int64_t(h->compressedSize) > fileSize - WAD_HEADER_SIZE) return WAD_HEADER_TRUNCATED;
  // The image holds at least the buckets, and in-place decoding needs the packed data to fit
  // behind the image in its 128 KB margin.
  if (h->decompressedSize < WAD_RECORDS_START - WAD_HEADER_SIZE || h->decompressedSize > WAD_MAX_IMAGE ||
      h->compressedSize == 0 || uint64_t(h->compressedSize) + 16 > uint64_t(h->decompressedSize) + 0x20000) {
    return WAD_HEADER_BAD_SIZES;
  }
  return WAD_HEADER_OK;
}

uint32_t WAD_Decompress(const uint8_t* input, uint8_t* output, uint32_t compressedSize, uint32_t outputSize,
                        uint32_t* crcOut, const uint8_t* refillPoint, WAD_RefillFn refill) {
  s_fault = WAD_DECOMP_OK;
  const uint8_t* ip = input;
  const uint8_t* const iend = input + compressedSize;
  if (!refillPoint) refill = nullptr;
  // Input below `avail` is in memory; the refill is asked for more a little before it runs out.
  const uint8_t* avail = refill && U(refillPoint) < U(iend) ? refillPoint : iend;
  uintptr_t trigger = refill ? U(refillPoint) - WAD_REFILL_MARGIN : UINTPTR_MAX;
  uint8_t* op = output;
  uint8_t* const oend = output + outputSize;
  const bool inputBelow = U(input) < U(output);
  uint8_t* crcAt = output;
  uint32_t crc = 0;

  auto doRefill = [&]() -> bool {
    if (!refill) return false;
    const uint8_t* next = refill(refillPoint);
    if (!next || U(next) <= U(refillPoint)) {
      refill = nullptr;
      trigger = UINTPTR_MAX;
      return false;
    }
    refillPoint = next;
    avail = U(next) < U(iend) ? next : iend;
    trigger = U(next) - WAD_REFILL_MARGIN;
    return true;
  };
  // Makes sure k more input bytes are in memory.
  auto need = [&](uint32_t k) -> bool {
    while (U(avail) - U(ip) < k) {
      if (U(avail) >= U(iend) || !doRefill()) {
        s_fault = WAD_DECOMP_INPUT_ENDS;
        return false;
      }
    }
    return true;
  };
  // The output must never catch up with compressed input still unread (in-place decoding).
  auto order = [&]() -> bool {
    if ((U(ip) < U(op)) != inputBelow) {
      s_fault = WAD_DECOMP_OVERTAKEN;
      return false;
    }
    return true;
  };
  // Writes may run up to 16 bytes ahead of the output position only below this point.
  auto safeEnd = [&]() -> uintptr_t { return inputBelow || U(ip) > U(oend) ? U(oend) : U(ip); };
  auto literals = [&](uint32_t n) -> bool {
    if (!need(n)) return false;
    if (n > U(oend) - U(op)) {
      s_fault = WAD_DECOMP_OUTPUT_FULL;
      return false;
    }
    if (n <= 16 && U(op) + 16 <= safeEnd() && U(avail) - U(ip) >= 16) {
      uint64_t a, b;
      std::memcpy(&a, ip, 8);
      std::memcpy(&b, ip + 8, 8);
      std::memcpy(op, &a, 8);
      std::memcpy(op + 8, &b, 8);
    } else {
      std::memmove(op, ip, n);
    }
    op += n;
    ip += n;
    return true;
  };
  auto literalRun = [&]() -> bool {
    if (!need(1)) return false;
    uint32_t n = uint32_t(*ip++) + 2;
    if (n == 2) {
      if (!need(2)) return false;
      n = ip[0] | uint32_t(ip[1]) << 8;
      ip += 2;
    }
    return literals(n);
  };

  if (!literalRun() || !order()) return 0;
  while (U(ip) < U(iend)) {
    if (U(ip) >= trigger) doRefill();
    if (!need(2)) return 0;
    uint32_t t0 = ip[0], b1 = ip[1], n, d, t;
    if (t0 < 0xC0) {
      n = (t0 >> 5) + 4;
      d = ((t0 >> 2) & 3) << 8 | b1;
      t = t0 & 3;
      ip += 2;
    } else if ((t0 & 0xE0) == 0xC0) {
      if (!need(3)) return 0;
      n = (t0 & 0x1F) + 4;
      d = (b1 >> 2) << 8 | ip[2];
      t = b1 & 3;
      ip += 3;
    } else {
      uint32_t h = (t0 & 0x10) << 10, m = t0 & 0x0F;
      if (m) {
        if (!need(3)) return 0;
        n = m + 3;
        d = h + ((b1 >> 2) << 8) + ip[2];
        t = b1 & 3;
        ip += 3;
      } else if (b1) {
        if (!need(4)) return 0;
        n = b1 + 18;
        d = h + ((uint32_t(ip[2]) >> 2) << 8) + ip[3];
        t = ip[2] & 3;
        ip += 4;
      } else {
        if (!need(6)) return 0;
        n = uint32_t(ip[2]) << 8 | ip[3];
        d = h + ((uint32_t(ip[4]) >> 2) << 8) + ip[5];
        t = ip[4] & 3;
        ip += 6;
      }
    }
    if (d == 0 || d > U(op) - U(output)) {
      s_fault = WAD_DECOMP_BAD_DISTANCE;
      return 0;
    }
    if (n > U(oend) - U(op)) {
      s_fault = WAD_DECOMP_OUTPUT_FULL;
      return 0;
    }
    uint8_t* end = op + n;
    const uint8_t* src = op - d;
    if (d >= 8 && U(end) + 8 <= safeEnd()) {
      do {
        std::memcpy(op, src, 8);  // d >= 8: each 8-byte step reads bytes already final
        op += 8;
        src += 8;
      } while (U(op) < U(end));
      op = end;
    } else if (d == 1) {
      std::memset(op, op[-1], n);
      op = end;
    } else {
      while (op != end) *op++ = *src++;
    }
    if (!order()) return 0;
    if (t != 3 && U(ip) < U(iend)) {
      if (t == 0 ? !literalRun() : !literals(t)) return 0;
      if (!order()) return 0;
    }
    if (U(op) - U(crcAt) >= kCrcStep) {
      crc = SIG_UpdateCrc32(crc, crcAt, uint32_t(op - crcAt));
      crcAt = op;
    }
  }
  crc = SIG_UpdateCrc32(crc, crcAt, uint32_t(op - crcAt));
  if (crcOut) *crcOut = crc;
  return uint32_t(op - output);
}

int WAD_FixupImage(WadImage* image, char* why, uint32_t whySize) {
  uint8_t* base = reinterpret_cast<uint8_t*>(image);
  const uint32_t size = WAD_HEADER_SIZE + image->header.decompressedSize;
  auto bad = [&](const char* what, uint32_t offset) {
    std::snprintf(why, whySize, "%s (offset 0x%X)", what, offset);
    return 0;
  };
  // A record must lie wholly inside the image, after the buckets, with its data.
  auto recordAt = [&](uint32_t off) -> WadAsset* {
    if (off < WAD_RECORDS_START || off > size - WAD_RECORD_SIZE || (off & 3)) return nullptr;
    WadAsset* a = reinterpret_cast<WadAsset*>(base + off);
    if (a->dataSize > size - off - WAD_RECORD_SIZE) return nullptr;
    return a;
  };
  auto offsetOf = [](const void* field) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(field)); };
  if (size < WAD_RECORDS_START) return bad("the image is smaller than its bucket table", size);

  // The words of a record that the loader owns (its walk marks, the conversion state and result,
  // the run word) start at 0 whatever the file holds there, so that no file can pass for marked
  // or already converted. Every record that the checked walks below can reach is cleared first:
  // each list and chain is followed here too, with a step budget of one step per place a record
  // can start, so a loop ends the walk instead of spinning.
  auto clearOwnWords = [](WadAsset* a) {
    a->loaderMarks = 0;
    a->convState = WAD_CONV_NONE;
    a->convResult = nullptr;
    a->runWord = 0;
  };
  const uint32_t places = (size - WAD_RECORDS_START) / 4 + 1;
  uint32_t budget = places;
  std::vector<uint32_t> reached;  // where the records that the walks reach start
  for (int k = 0; k < WAD_TYPE_LISTS; k++) {
    for (uint32_t off = offsetOf(image->header.typeHeads[k]); off;) {
      WadAsset* a = recordAt(off);
      if (!a) break;  // the checked walk reports it
      if (budget-- == 0) return bad("a record lies in a type list twice", off);
      clearOwnWords(a);
      reached.push_back(off);
      const uint32_t target = offsetOf(a->refTarget);
      if (target && target <= size - WAD_RECORDS_START) {
        if (WadAsset* t = recordAt(WAD_RECORDS_START + target)) clearOwnWords(t);
      }
      off = offsetOf(a->typeNext);
    }
  }
  budget = places;
  for (uint32_t b = 0; b < WAD_BUCKETS; b++) {
    for (uint32_t off = offsetOf(image->buckets[b]); off;) {
      WadAsset* a = recordAt(off);
      if (!a) break;
      if (budget-- == 0) return bad("a record lies in the hash buckets twice", off);
      clearOwnWords(a);
      reached.push_back(off);
      off = offsetOf(a->hashNext);
    }
  }

  // Records that share bytes would change each other as the walks below convert and mark them,
  // after one of them has been checked: no two may overlap.
  std::sort(reached.begin(), reached.end());
  reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
  for (size_t i = 1; i < reached.size(); i++) {
    if (reached[i] - reached[i - 1] < WAD_RECORD_SIZE) return bad("two records overlap", reached[i]);
  }

  // Type lists first: each record may be reached once, which also ends any loop.
  for (int k = 0; k < WAD_TYPE_LISTS; k++) {
    uint32_t off = offsetOf(image->header.typeHeads[k]);
    if (!off) continue;
    WadAsset* a = recordAt(off);
    if (!a) return bad("a type list starts outside the records", off);
    image->header.typeHeads[k] = a;
    for (;;) {
      if (a->loaderMarks & kMarkListed) return bad("a record lies in a type list twice", uint32_t(U(a) - U(base)));
      a->loaderMarks |= kMarkListed;
      a->name[sizeof a->name - 1] = 0;
      uint32_t next = offsetOf(a->typeNext);
      if (!next) break;
      WadAsset* b = recordAt(next);
      if (!b) return bad("a type list runs outside the records", next);
      a->typeNext = b;
      a = b;
    }
  }
  // References, once every listed record is known.
  for (int k = 0; k < WAD_TYPE_LISTS; k++) {
    for (WadAsset* a = image->header.typeHeads[k]; a; a = a->typeNext) {
      uint32_t off = offsetOf(a->refTarget);
      if (!off) {
        if (a->type == WAD_TYPE_REFERENCE) return bad("a reference names no asset", uint32_t(U(a) - U(base)));
        continue;
      }
      WadAsset* t = off <= size - WAD_RECORDS_START ? recordAt(WAD_RECORDS_START + off) : nullptr;
      if (!t || !(t->loaderMarks & kMarkListed) || t->type == WAD_TYPE_REFERENCE) {
        return bad("a reference names no asset", off);
      }
      a->refTarget = t;
    }
  }
  // Hash chains: only listed records, each once; a reference lies in the bucket of its target's type.
  for (uint32_t b = 0; b < WAD_BUCKETS; b++) {
    uint32_t off = offsetOf(image->buckets[b]);
    if (!off) continue;
    WadAsset* a = recordAt(off);
    if (!a) return bad("a hash bucket starts outside the records", off);
    image->buckets[b] = a;
    for (;;) {
      uint32_t at = uint32_t(U(a) - U(base));
      if (!(a->loaderMarks & kMarkListed)) return bad("a record of a hash bucket lies in no type list", at);
      if (a->loaderMarks & kMarkHashed) return bad("a record lies in the hash buckets twice", at);
      a->loaderMarks |= kMarkHashed;
      if (a->type == WAD_TYPE_REFERENCE && BucketOf(a->signature, uint32_t(a->refTarget->type)) != b) {
        return bad("a reference lies in the bucket of another type", at);
      }
      uint32_t next = offsetOf(a->hashNext);
      if (!next) break;
      WadAsset* n = recordAt(next);
      if (!n) return bad("a hash chain runs outside the records", next);
      a->hashNext = n;
      a = n;
    }
  }
  return 1;
}

WadAsset* WAD_FindAsset(Signature signature, int32_t type, WadImage* image) {
  if (!image || !signature || type < 0 || type > 31) return nullptr;
  uint32_t b = BucketOf(signature, uint32_t(type));
  WadAsset* a = image->buckets[b];
  while (a && !(a->signature == signature && (a->type == type || a->type == WAD_TYPE_REFERENCE))) a = a->hashNext;
  if (!a || a->type == type) return a;
  WadAsset* t = a->refTarget;
  if (!t) return nullptr;
  if (!a->convResult && t->convResult) {
    a->convResult = t->convResult;
    a->dataSize = t->dataSize;
    if (a->convState == WAD_CONV_NONE) a->convState = t->convState;
  }
  return t;
}

WadAsset* WAD_FindByIndex(int32_t type, WadImage* image) {
  if (!image || type < 0 || type >= WAD_TYPE_LISTS) return nullptr;
  WadAsset* a = image->header.typeHeads[type];
  while (a && a->type != type) a = a->typeNext;
  return a;
}

WadAsset* WAD_NextOfType(WadAsset* asset) {
  if (!asset) return nullptr;
  WadAsset* a = asset->typeNext;
  while (a && a->type != asset->type) a = a->typeNext;
  return a;
}

void WAD_ResetRunState(WadImage* image) {
  if (!image) return;
  uintptr_t lo = U(image), hi = lo + WAD_HEADER_SIZE + image->header.decompressedSize;
  for (int k = 0; k < WAD_TYPE_LISTS; k++) {
    for (WadAsset* a = image->header.typeHeads[k]; a; a = a->typeNext) {
      a->runWord = 0;
      // A result outside the image was made in the last run's memory, which is gone.
      if (a->convResult && (U(a->convResult) < lo || U(a->convResult) >= hi)) {
        a->convResult = nullptr;
        a->convState = WAD_CONV_NONE;
      }
    }
  }
}
