/*
 * Turns a list of assets into a WAD file and back. ReadAssetSource collects assets from a folder
 * or manifest, BuildImage lays them out as one block of linked records, and PackImage compresses
 * that block with LzCompress and puts the header in front. Inside the encoder, Finder proposes
 * matches and Emitter writes the tokens. UnpackFile goes the other way through
 * LzDecompressReference, so the token forms in Emitter and the decoder must change together, as
 * must the header and record offsets shared by BuildImage, PackImage and UnpackFile.
 */
#include "tools/wadtool/wadwriter.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "SHARED/signature.h"

namespace wadw {

namespace {

// 32767 is 15 bits: 14 in the distance bytes of a token and one in the 0x10 flag of the long
// forms.
constexpr uint32_t kWindow = 32767;      // farthest distance a token can name
constexpr uint32_t kMinMatch = 4;
// Match lengths and literal runs are both bounded by the 16-bit counts of their longest forms.
constexpr uint32_t kMaxMatch = 65535;
constexpr uint32_t kMaxRun = 65535;      // longest literal run
constexpr int kHashBits = 16;

void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}


// Writes the token stream and counts its forms. The stream alternates: a literal run first, then
// matches whose two trailer bits tell the decoder what comes next (0 a literal run, 1 or 2 that
// many plain bytes, 3 another match).
class Emitter {
 public:
  Emitter(std::vector<uint8_t>* out, LzStats* stats) : out_(out), st_(stats) {}

  // A literal run with its length byte; runs past the longest form are joined by empty matches.
  void Run(const uint8_t* p, uint32_t n) {
    for (;;) {
      uint32_t k = std::min(n, kMaxRun);
      // The short form stores k - 2 in 1..255, since a 0 byte announces the long form. Runs of 0,
      // 1 or 2 bytes therefore take the long form too: an empty run is 00 00 00. The long count
      // has its low byte first.
      if (k >= 3 && k <= 257) {
        out_->push_back(uint8_t(k - 2));
        st_->literalRunsShort++;
      } else {
        out_->push_back(0);
        out_->push_back(uint8_t(k));
        out_->push_back(uint8_t(k >> 8));
        st_->literalRunsLong++;
      }
      out_->insert(out_->end(), p, p + k);
      p += k;
      n -= k;
      if (n == 0) return;
      // Two runs cannot stand side by side, so 65536 literals become a run of 65535, this token
      // (E0 00 00 00 00 01) and a run of 1. Its distance is 1 because the decoder rejects distance
      // 0 even when nothing is copied.
      Match(0, 1, 0);  // an empty match: distance 1, nothing copied, a literal run follows
    }
  }

  // A match token of length n at distance d with trailer t, in its shortest form.
  void Match(uint32_t n, uint32_t d, uint32_t t) {
    // The distance is split into a low byte and up to six high bits, which share a byte with the
    // trailer. Bit 14 is masked off here and travels as `h`. Example: n = 6, d = 300, t = 0 gives
    // dh = 1 and dl = 44, written as 44 2C in the short form.
    uint32_t dh = (d & 16383) >> 8, dl = d & 255;
    // The first byte tells the forms apart: n - 4 is at most 5 here, which keeps it below 0xC0,
    // while the medium form starts at 0xC0 and the long ones at 0xE0.
    if (n >= 4 && n <= 9 && d <= 1023) {
      out_->push_back(uint8_t(((n - 4) << 5) | (dh << 2) | t));
      out_->push_back(uint8_t(dl));
      st_->matchShort++;
    } else if (n >= 4 && n <= 35 && d <= 16383) {
      out_->push_back(uint8_t(0xC0 | (n - 4)));
      out_->push_back(uint8_t((dh << 2) | t));
      out_->push_back(uint8_t(dl));
      st_->matchMedium++;
    } else {
      uint8_t h = d >= 16384 ? 0x10 : 0;
      // The low four bits hold n - 3 and must not be 0, because 0 sends the decoder to the next
      // byte for the length. In the same way n - 18 is never 0 in the following form, and a 0
      // there marks the 16-bit length.
      if (n >= 4 && n <= 18) {
        out_->push_back(uint8_t(0xE0 | h | (n - 3)));
        out_->push_back(uint8_t((dh << 2) | t));
        out_->push_back(uint8_t(dl));
        st_->matchLong3++;
      } else if (n >= 19 && n <= 273) {
        out_->push_back(uint8_t(0xE0 | h));
        out_->push_back(uint8_t(n - 18));
        out_->push_back(uint8_t((dh << 2) | t));
        out_->push_back(uint8_t(dl));
        st_->matchLong4++;
      } else {
        out_->push_back(uint8_t(0xE0 | h));
        out_->push_back(0);
        // High byte first, the opposite of the count in a long literal run.
        out_->push_back(uint8_t(n >> 8));
        out_->push_back(uint8_t(n));
        out_->push_back(uint8_t((dh << 2) | t));
        out_->push_back(uint8_t(dl));
        st_->matchLong6++;
      }
    }
    if (t == 3) st_->matchChained++;
  }

  // What follows a match: its trailer says how the next literals (or the next match) come.
  void MatchThenLiterals(uint32_t n, uint32_t d, const uint8_t* lit, uint32_t litLen, bool more) {
    if (litLen == 0) {
      Match(n, d, more ? 3 : 0);
    } else if (litLen <= 2) {
      Match(n, d, litLen);
      out_->insert(out_->end(), lit, lit + litLen);
      st_->trailerLiterals++;
    } else {
      // Three or more literals do not fit the trailer, so it is 0 and a separate run follows.
      Match(n, d, 0);
      Run(lit, litLen);
    }
  }

 private:
  std::vector<uint8_t>* out_;
  LzStats* st_;
};

// Reads four bytes, so callers must check that p + 4 is within the data. The top 16 bits of the
// product index Finder::head.
inline uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Hash chains over earlier positions: `head` holds the newest position for each hash and `prev`
// links it to the one before, with -1 as the end. Positions are kept as int32_t, which the size
// limit in BuildImage respects. Calls must not move backwards, or a candidate could lie at or
// after `pos`.
struct Finder {
  const uint8_t* data;
  size_t size;
  int depth;
  std::vector<int32_t> head;
  // A ring of 32768 slots indexed by the low 15 bits of the position. A candidate c within the
  // window still owns its slot, since the next position to share it, c + 32768, lies past the one
  // being searched.
  std::vector<int32_t> prev;
  size_t inserted = 0;  // positions below this are in the chains

  Finder(const uint8_t* d, size_t n, int depth_) : data(d), size(n), depth(depth_), head(1u << kHashBits, -1), prev(32768, -1) {}

  void InsertUpTo(size_t pos) {
    // The last three positions have no four bytes to hash and cannot start a match, so they are
    // skipped rather than linked.
    for (; inserted < pos && inserted + kMinMatch <= size; inserted++) {
      uint32_t h = Hash4(data + inserted);
      prev[inserted & 32767] = head[h];
      head[h] = int32_t(inserted);
    }
    if (inserted < pos) inserted = pos;
  }

  // Longest match at pos (length 0 when none of at least kMinMatch).
  uint32_t Find(size_t pos, uint32_t* dist) {
    if (depth <= 0 || pos + kMinMatch > size) return 0;
    // `pos` itself stays out of the chains, so each candidate is at least one byte back.
    InsertUpTo(pos);
    uint32_t best = 0;
    uint32_t limit = uint32_t(std::min<size_t>(kMaxMatch, size - pos));
    int32_t cand = head[Hash4(data + pos)];
    for (int tries = 0; cand >= 0 && tries < depth; tries++) {
      size_t c = size_t(cand);
      if (pos - c > kWindow) break;
      // A longer match must agree at offset `best`, so that byte is tested first to drop most
      // candidates cheaply. The index stays in range because the search stops once `best` reaches
      // `limit`. The memcmp is needed as different bytes can share a hash.
      if (data[c + best] == data[pos + best] && std::memcmp(data + c, data + pos, kMinMatch) == 0) {
        uint32_t n = kMinMatch;
        while (n < limit && data[c + n] == data[pos + n]) n++;
        // Chains run from newest to oldest, so the strict comparison keeps the nearest of equally
        // long matches.
        if (n > best) {
          best = n;
          *dist = uint32_t(pos - c);
          if (n == limit) break;
        }
      }
      int32_t nx = prev[c & 32767];
      if (nx >= cand) break;  // the slot was reused by a newer position
      cand = nx;
    }
    return best;
  }
};

}  // namespace

// A match is held back until the literals after it are known, because its trailer depends on their
// number. "abcdabcdabcdX" becomes the run 02 "abcd", then at position 4 a match of length 8 and
// distance 4, held until the tail and written as 81 04 with trailer 1 and the "X": 8 bytes for 13.
std::vector<uint8_t> LzCompress(const uint8_t* data, size_t size, const LzOptions& options, LzStats* stats) {
  LzStats local;
  LzStats* st = stats ? stats : &local;
  *st = LzStats();
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 64);
  Emitter em(&out, st);
  Finder f(data, size, options.chainDepth);

  size_t pos = 0, litStart = 0;
  bool first = true;  // the stream begins with a literal run
  uint32_t pendN = 0, pendD = 0;
  bool havePending = false;  // a match waiting for the literals that follow it
  // Writes the previous match with the literals from litStart to `pos`, then stores the new match
  // as pending. It reads `pos` by reference, so it has to run before `pos` moves past the new
  // match.
  auto flushTo = [&](uint32_t n, uint32_t d, bool more) {
    const uint8_t* lit = data + litStart;
    uint32_t litLen = uint32_t(pos - litStart);
    if (first) {
      em.Run(lit, litLen);
      first = false;
    } else {
      em.MatchThenLiterals(pendN, pendD, lit, litLen, more);
    }
    pendN = n;
    pendD = d;
    havePending = more;
  };

  while (pos < size) {
    uint32_t d = 0;
    uint32_t n = pos == 0 ? 0 : f.Find(pos, &d);
    if (n >= kMinMatch && options.lazy && pos + 1 < size) {
      uint32_t d2 = 0;
      uint32_t n2 = f.Find(pos + 1, &d2);
      // Waiting costs one more literal, so the later match must be at least two bytes longer:
      // after a match of 5, one of 6 is not enough and one of 7 is. The search then repeats from
      // the new position and may defer again.
      if (n2 > n + 1) {
        pos++;
        continue;
      }
    }
    if (n < kMinMatch) {
      pos++;
      continue;
    }
    flushTo(n, d, true);
    pos += n;
    litStart = pos;
  }
  // The tail: the last match (if any) with the literals after it, or the only literal run.
  if (first) {
    // Empty input also gets here and yields an empty run, as the decoder expects a run at the
    // start of each stream.
    em.Run(data + litStart, uint32_t(pos - litStart));
  } else if (havePending) {
    em.MatchThenLiterals(pendN, pendD, data + litStart, uint32_t(pos - litStart), false);
  }
  return out;
}

// Mirrors Emitter token by token. On false, `out` may already hold part of the data.
bool LzDecompressReference(const uint8_t* in, size_t inSize, std::vector<uint8_t>* out) {
  out->clear();
  size_t ip = 0;
  auto byte = [&](uint32_t* v) {
    if (ip >= inSize) return false;
    *v = in[ip++];
    return true;
  };
  auto run = [&]() {
    uint32_t l, lo, hi;
    if (!byte(&l)) return false;
    uint32_t n = l + 2;
    if (l == 0) {
      if (!byte(&lo) || !byte(&hi)) return false;
      n = lo | hi << 8;
    }
    if (inSize - ip < n) return false;
    out->insert(out->end(), in + ip, in + ip + n);
    ip += n;
    return true;
  };
  if (!run()) return false;
  while (ip < inSize) {
    uint32_t t0, b1, b2, b3, b4, b5, n, d, t;
    if (!byte(&t0) || !byte(&b1)) return false;
    if (t0 < 0xC0) {
      n = (t0 >> 5) + 4;
      d = ((t0 >> 2) & 3) * 256 + b1;
      t = t0 & 3;
    } else if ((t0 & 0xE0) == 0xC0) {
      if (!byte(&b2)) return false;
      n = (t0 & 0x1F) + 4;
      d = (b1 >> 2) * 256 + b2;
      t = b1 & 3;
    } else {
      // The 0x10 flag times 1024 gives the 16384 that was masked off the distance.
      uint32_t h = (t0 & 0x10) * 1024, m = t0 & 0x0F;
      if (m) {
        if (!byte(&b2)) return false;
        n = m + 3;
        d = h + (b1 >> 2) * 256 + b2;
        t = b1 & 3;
      } else if (b1) {
        if (!byte(&b2) || !byte(&b3)) return false;
        n = b1 + 18;
        d = h + (b2 >> 2) * 256 + b3;
        t = b2 & 3;
      } else {
        if (!byte(&b2) || !byte(&b3) || !byte(&b4) || !byte(&b5)) return false;
        n = b2 * 256 + b3;
        d = h + (b4 >> 2) * 256 + b5;
        t = b4 & 3;
      }
    }
    // Checked before copying, so a match can only reach bytes already produced.
    if (d == 0 || d > out->size()) return false;
    // Copied byte by byte because source and destination may overlap: with d = 1 the last byte
    // repeats n times. The source moves forward by itself, since `d` is measured from the growing
    // end.
    for (uint32_t i = 0; i < n; i++) {
      uint8_t b = (*out)[out->size() - d];
      out->push_back(b);
    }
    // The last match of a stream has nothing after it, so reaching the end of the input here is a
    // normal finish.
    if (t == 3 || ip >= inSize) continue;
    if (t == 0) {
      if (!run()) return false;
    } else {
      if (inSize - ip < t) return false;
      out->insert(out->end(), in + ip, in + ip + t);
      ip += t;
    }
  }
  return true;
}

// The update call gets a 32-bit length, so longer data goes in chunks of 1 GB. Passing a previous
// result as `crc` continues it.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  while (size) {
    uint32_t k = uint32_t(std::min<size_t>(size, 1u << 30));
    crc = SIG_UpdateCrc32(crc, data, k);
    data += k;
    size -= k;
  }
  return crc;
}

// Only ASCII letters are folded, and only for the hash: "sky/a.gde" is hashed as "SKY\A.GDE",
// while the record keeps the name as given.
uint32_t NameSignature(const std::string& name) {
  std::string s = name;
  for (char& c : s) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return Crc32(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Works in two passes: the first validates and fixes every offset, the second writes. A reference
// may point to an asset later in the list, whose offset must be known by then.
bool BuildImage(const std::vector<Asset>& assets, Image* out, std::string* error) {
  *out = Image();
  size_t n = assets.size();
  std::vector<uint32_t> offs(n), sigs(n), listOf(n);
  // A reference target is stored as an offset from the first byte after the buckets, where 0
  // means none: a record that is referenced may not sit right there, so a gap goes first.
  uint32_t at = kRecordsStart;
  for (const Asset& a : assets) {
    if (a.type == kTypeReference && a.refTarget == 0) at = kRecordsStart + kRecordAlign;
  }
  std::map<std::pair<uint32_t, uint32_t>, size_t> seen;
  for (size_t i = 0; i < n; i++) {
    const Asset& a = assets[i];
    bool ref = a.type == kTypeReference;
    // A reference is filed, and checked for duplicates, under the type it stands for.
    listOf[i] = ref ? a.refType : a.type;
    if (listOf[i] >= kTypeLists) {
      *error = "asset \"" + a.name + "\" has type " + std::to_string(a.type) + ": types 0 to 11 and 20 only";
      return false;
    }
    if (ref) {
      // The target's type must equal refType, which is below 12 here, so a reference can never
      // point to another reference.
      if (a.refTarget < 0 || size_t(a.refTarget) >= n || assets[size_t(a.refTarget)].type != a.refType) {
        *error = "reference \"" + a.name + "\" names no asset of type " + std::to_string(a.refType);
        return false;
      }
    }
    // The name field spans bytes 4 to 99 of the record; 95 characters leave its last byte as the
    // terminating zero.
    if (a.name.size() > 95) {
      *error = "asset name \"" + a.name + "\" is longer than 95 characters";
      return false;
    }
    sigs[i] = a.signature ? a.signature : NameSignature(a.name);
    if (!seen.emplace(std::make_pair(sigs[i], listOf[i]), i).second) {
      *error = "asset \"" + a.name + "\" appears twice with type " + std::to_string(listOf[i]);
      return false;
    }
    offs[i] = at;
    // Summed in 64 bits so that large data cannot wrap before the limit is tested. Example: 100
    // bytes of data at 4288 end at 4580, and the next record starts at 4608.
    uint64_t next = uint64_t(at) + kRecordSize + a.data.size();
    next = (next + kRecordAlign - 1) & ~uint64_t(kRecordAlign - 1);
    if (next > 0x7FF00000u) {
      *error = "the archive grows past 2 GB";
      return false;
    }
    at = uint32_t(next);
  }
  // The zero fill matters: unset links at 108 and 112 end their chains, empty buckets read as 0
  // and names are terminated.
  out->data.assign(at - kHeaderSize, 0);
  out->recordOffsets = offs;
  uint8_t* img = out->data.data() - kHeaderSize;  // offsets count from the header's first byte
  // Offset of the last record in each chain, 0 while it is empty, which no record can have.
  // Appending at the tail keeps the chains in asset order.
  uint32_t bucketTail[kBucketCount] = {};
  uint32_t listTail[kTypeLists] = {};
  for (size_t i = 0; i < n; i++) {
    const Asset& a = assets[i];
    uint8_t* r = img + offs[i];
    Put32(r, sigs[i]);
    std::memcpy(r + 4, a.name.c_str(), a.name.size());
    Put32(r + 100, a.type);
    Put32(r + 104, uint32_t(a.data.size()));
    // Counted from kRecordsStart, unlike the bucket and list links, which count from the start of
    // the header.
    if (a.type == kTypeReference) Put32(r + 132, offs[size_t(a.refTarget)] - kRecordsStart);
    if (!a.data.empty()) std::memcpy(r + kRecordSize, a.data.data(), a.data.size());
    uint32_t l = listOf[i];
    // The type term is at most 11 | 352 = 363, so the index stays below 1024. For list 5 it is
    // 165, and a signature with low bits 3 lands in bucket 166.
    uint32_t b = (sigs[i] & 0x3FF) ^ (l | (l << 5));
    if (bucketTail[b]) Put32(img + bucketTail[b] + 108, offs[i]);
    else Put32(img + kHeaderSize + b * 4, offs[i]);
    bucketTail[b] = offs[i];
    if (listTail[l]) Put32(img + listTail[l] + 112, offs[i]);
    else out->typeHeads[l] = offs[i];
    listTail[l] = offs[i];
  }
  return true;
}

std::vector<uint8_t> PackImage(const Image& image, const LzOptions& options, const HeaderOverrides& ov,
                               LzStats* stats) {
  std::vector<uint8_t> comp = LzCompress(image.data.data(), image.data.size(), options, stats);
  std::vector<uint8_t> file(kHeaderSize, 0);
  std::memcpy(file.data(), ov.magic ? ov.magic : "QEM!", 4);
  for (uint32_t i = 0; i < kTypeLists; i++) Put32(&file[4 + i * 4], image.typeHeads[i]);
  // Both the CRC and the size at 60 describe the uncompressed data without the header.
  uint32_t crc = Crc32(image.data.data(), image.data.size());
  Put32(&file[52], ov.crc >= 0 ? uint32_t(ov.crc) : crc);
  Put32(&file[56], ov.version >= 0 ? uint32_t(ov.version) : kVersion);
  Put32(&file[60], ov.decompressedSize >= 0 ? uint32_t(ov.decompressedSize) : uint32_t(image.data.size()));
  Put32(&file[64], ov.compressedSize >= 0 ? uint32_t(ov.compressedSize) : uint32_t(comp.size()));
  file.insert(file.end(), comp.begin(), comp.end());
  return file;
}

// `out` is written only on success. Bytes after the packed data are ignored.
bool UnpackFile(const std::vector<uint8_t>& file, Image* out) {
  auto get32 = [&file](size_t at) {
    uint32_t v;
    std::memcpy(&v, &file[at], 4);
    return v;
  };
  if (file.size() < kHeaderSize || std::memcmp(file.data(), "QEM!", 4) != 0) return false;
  const uint32_t packed = get32(64);
  if (packed > file.size() - kHeaderSize) return false;
  Image im;
  if (!LzDecompressReference(file.data() + kHeaderSize, packed, &im.data) || im.data.size() != get32(60)) return false;
  const uint32_t size = kHeaderSize + uint32_t(im.data.size());
  for (uint32_t k = 0; k < kTypeLists; k++) {
    im.typeHeads[k] = get32(4 + 4 * k);
    uint32_t steps = 0;
    for (uint32_t off = im.typeHeads[k]; off; steps++) {
      // Guards the read of the next link: the whole record must lie within the image, and the step
      // count ends a list that loops back on itself.
      if (off < kRecordsStart || off > size - kRecordSize || steps > size / kRecordSize) return false;
      im.recordOffsets.push_back(off);
      std::memcpy(&off, &im.data[off - kHeaderSize + 112], 4);
    }
  }
  *out = std::move(im);
  return true;
}

std::vector<uint8_t> SampleLevelData(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* const kWords[] = {"moby", "tie", "shrub", "vertex", "0.000000", "texture", "\n", " ", "{", "}"};
  std::vector<uint8_t> b;
  // One round adds at most 607 bytes, so the buffer never has to grow while it is being filled.
  b.reserve(n + 700);
  while (b.size() < n) {
    uint32_t r = rng() % 100;
    if (r < 60) {
      const char* w = kWords[rng() % 10];
      b.insert(b.end(), w, w + std::strlen(w));
    } else if (r < 80 && b.size() > 64) {
      size_t len = 4 + rng() % 300, dist = 1 + rng() % std::min<size_t>(b.size(), 32767);
      for (size_t i = 0; i < len; i++) b.push_back(b[b.size() - dist]);
    } else if (r < 90) {
      b.insert(b.end(), 8 + rng() % 600, uint8_t(rng()));
    } else {
      for (int i = 0; i < 16; i++) b.push_back(uint8_t(rng()));
    }
  }
  b.resize(n);
  return b;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs first in either case, so the file is closed after a failed write too, and an error
  // while flushing counts as failure.
  return std::fclose(f) == 0 && ok;
}

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

// Lets 12 to 20 through as well, so callers that want a list type must still compare with
// kTypeLists.
bool ParseType(const std::string& s, uint32_t* type) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 10);
  if (s.empty() || *end || v > 20) return false;
  *type = uint32_t(v);
  return true;
}

bool ParseSignature(const std::string& s, uint32_t* signature) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  // 0 is refused because it means "use the name's signature" in Asset, and a minus sign because
  // strtoull would wrap the value instead of failing.
  if (s.empty() || s[0] == '-' || *end || v == 0 || v > 0xFFFFFFFFull) return false;
  *signature = uint32_t(v);
  return true;
}

void Walk(const std::string& root, const std::string& rel, std::vector<std::string>* files) {
  std::string dir = rel.empty() ? root : root + "/" + rel;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  }
  closedir(d);
  // readdir gives no fixed order, and this order becomes the order of records in the archive.
  // Sorting is by text, so folder "11" comes before "5".
  std::sort(names.begin(), names.end());
  for (const std::string& nm : names) {
    std::string r = rel.empty() ? nm : rel + "/" + nm;
    struct stat st;
    if (stat((root + "/" + r).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) Walk(root, r, files);
    else if (S_ISREG(st.st_mode)) files->push_back(r);
  }
}

}  // namespace

std::vector<std::string> SplitWords(const std::string& line) {
  std::istringstream ls(line.substr(0, line.find('#')));
  std::vector<std::string> words;
  for (std::string s; ls >> s;) words.push_back(s);
  return words;
}

bool ReadAssetSource(const std::string& path, std::vector<Asset>* out, std::string* error) {
  out->clear();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = "cannot read " + path;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    // A folder: DIR/<type>/<name> gives an asset of that type; any other file a data file (11).
    std::vector<std::string> files;
    Walk(path, "", &files);
    for (const std::string& rel : files) {
      Asset a;
      size_t slash = rel.find('/');
      uint32_t type;
      // Only the first folder counts as a type: "5/x/a.gde" is type 5 named "x/a.gde", while
      // "12/a" is data named "12/a".
      if (slash != std::string::npos && ParseType(rel.substr(0, slash), &type) && type < kTypeLists) {
        a.type = type;
        a.name = rel.substr(slash + 1);
      } else {
        a.type = 11;
        a.name = rel;
      }
      if (!ReadWhole(path + "/" + rel, &a.data)) {
        *error = "cannot read " + path + "/" + rel;
        return false;
      }
      out->push_back(std::move(a));
    }
    return true;
  }
  // A manifest: "TYPE NAME FILE [SIGNATURE]" or "ref TYPE NAME TARGET-NAME" per line; '#' starts a
  // comment. A signature (decimal or 0x hex, not 0) stands in for the name's own.
  std::ifstream f(path);
  std::string base = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  std::string line;
  int lineNo = 0;
  // References wait until all lines are read, so one may name an asset further down. Indices are
  // kept, as pointers would break when `out` grows.
  std::vector<std::pair<size_t, std::string>> refs;
  while (std::getline(f, line)) {
    lineNo++;
    const std::vector<std::string> w = SplitWords(line);
    if (w.empty()) continue;
    auto bad = [&](const std::string& why) {
      *error = path + ":" + std::to_string(lineNo) + ": " + why;
      return false;
    };
    Asset a;
    if (w[0] == "ref") {
      if (w.size() != 4 || !ParseType(w[1], &a.refType) || a.refType >= kTypeLists) return bad("expected: ref TYPE NAME TARGET");
      a.type = kTypeReference;
      a.name = w[2];
      refs.emplace_back(out->size(), w[3]);
    } else {
      if ((w.size() != 3 && w.size() != 4) || !ParseType(w[0], &a.type) || a.type >= kTypeLists)
        return bad("expected: TYPE NAME FILE [SIGNATURE]");
      if (w.size() == 4 && !ParseSignature(w[3], &a.signature)) return bad("bad signature \"" + w[3] + "\"");
      a.name = w[1];
      std::string file = w[2][0] == '/' ? w[2] : base + w[2];
      if (!ReadWhole(file, &a.data)) return bad("cannot read " + file);
    }
    out->push_back(std::move(a));
  }
  for (auto& [idx, target] : refs) {
    Asset& r = (*out)[idx];
    for (size_t j = 0; j < out->size(); j++) {
      // Names are compared exactly, case included. If several assets share the type and name, the
      // last one wins.
      if ((*out)[j].type == r.refType && (*out)[j].name == target) r.refTarget = int(j);
    }
    if (r.refTarget < 0) {
      *error = "reference \"" + r.name + "\" names \"" + target + "\", which is no asset of type " + std::to_string(r.refType);
      return false;
    }
  }
  return true;
}

}  // namespace wadw
