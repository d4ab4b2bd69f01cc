// test-labels: wad
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CORE/game_main.h"
#include "CORE/launch.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/WAD/wad.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/io/io.h"
#include "platform/memmap/memmap.h"
#include "platform/umd/umd.h"
#include "tools/wadtool/wadwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Filled by Capture and emptied in SetUp. The strings carry the context suffix that ERR_Report
// appends, so the tests look for a part of a report and don't compare it whole.
std::vector<std::string> g_reports;
// ERR_Report formats into a buffer on its own stack, so the text has to be copied before
// returning; push_back builds a std::string from it.
int Capture(int, const char* text) {
  g_reports.push_back(text);
  return 0;
}

// A fixed seed makes mt19937 give the same sequence on every run, so a failure can be repeated.
// The noise has practically no repeats for the compressor to find.
Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

Bytes Realistic(size_t n, uint32_t seed) { return wadw::SampleLevelData(n, seed); }

wadw::Asset MakeAsset(const std::string& name, uint32_t type, Bytes data) {
  wadw::Asset a;
  a.name = name;
  a.type = type;
  a.data = std::move(data);
  return a;
}

// The target is an index into the asset list that the archive is built from: 0 stands for the
// first asset. The asset's own type says "reference", and the type it stands in for goes into
// refType, whose list it joins.
wadw::Asset MakeRef(const std::string& name, uint32_t type, int target) {
  wadw::Asset a;
  a.name = name;
  a.type = wadw::kTypeReference;
  a.refType = type;
  a.refTarget = target;
  return a;
}

// Gives each test its own disc tree under /tmp, a freshly attached memory pool, an empty report
// list and no launcher block, so that tests don't depend on the order they run in.
class WadTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dpx_wad_XXXXXX";
    // mkdtemp replaces the X characters in tmpl itself, which is why the template is a writable
    // array and not a pointer to a literal.
    base_ = mkdtemp(tmpl);
    usr_ = base_ + "/PSP_GAME/USRDIR";
    ASSERT_EQ(std::system(("mkdir -p '" + usr_ + "/MODULES'").c_str()), 0);
    ASSERT_TRUE(wadw::WriteFile(usr_ + "/MODULES/KORVALDINE01.QEM", {1}));
    ASSERT_TRUE(plat::IoSetRoots(base_.c_str(), nullptr));
    plat::UmdReset();
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
    // The list is emptied before the sink goes in. TearDown removed the sink of the test before,
    // so from here on the list holds reports of the current test alone.
    g_reports.clear();
    ERR_SetReportSink(Capture);
    LAUNCH_SetBlock(nullptr);
    LOADER_Reset();
  }
  void TearDown() override {
    ERR_SetReportSink(nullptr);
    // A block registered by a test belongs to a unique_ptr in the test body and is already
    // destroyed here. The pointer must be dropped before LOADER_Reset or anything later could
    // follow it.
    LAUNCH_SetBlock(nullptr);
    LOADER_Reset();
    // Counted after the loader's reset and before the tree is deleted. A load path that forgets to
    // close its file, on success or on failure, makes the test fail here.
    EXPECT_EQ(plat::IoOpenHandleCount(), 0);
    ASSERT_EQ(std::system(("rm -rf '" + base_ + "'").c_str()), 0);
  }

  // Writes an archive of the assets as the named file on the disc; returns the file's bytes.
  Bytes Put(const std::string& name, const std::vector<wadw::Asset>& assets, const wadw::HeaderOverrides& ov = {},
            std::function<void(wadw::Image&)> damage = nullptr) {
    wadw::Image image;
    std::string error;
    EXPECT_TRUE(wadw::BuildImage(assets, &image, &error)) << error;
    // Damage works on the uncompressed image, before PackImage compresses it and writes the
    // header. Header fields are falsified separately, through ov.
    if (damage) damage(image);
    Bytes file = wadw::PackImage(image, {}, ov);
    EXPECT_TRUE(wadw::WriteFile(usr_ + "/" + name, file));
    return file;
  }

  // Searches the reports gathered since the last clear, in any position. Tests that care which
  // report came last look at g_reports.back() instead.
  bool Reported(const std::string& part) const {
    for (const std::string& r : g_reports) {
      if (r.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Not usable for references: a lookup by a reference's name gives the target's record, so the
  // name comparison would fail. A failed ASSERT leaves this helper but not the test that called
  // it.
  static void ExpectData(WadImage* image, const wadw::Asset& a) {
    WadAsset* r = WAD_FindAsset(wadw::NameSignature(a.name), int32_t(a.type), image);
    ASSERT_NE(r, nullptr) << a.name;
    EXPECT_STREQ(r->name, a.name.c_str());
    ASSERT_EQ(r->dataSize, a.data.size()) << a.name;
    // An empty vector may give a null data pointer, which memcmp must not receive even for a
    // length of 0. The alignment below is still checked for an empty asset.
    if (!a.data.empty()) {
      EXPECT_EQ(std::memcmp(WAD_AssetData(r), a.data.data(), a.data.size()), 0) << a.name;
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(WAD_AssetData(r)) % 64, 0u);
  }

  std::string base_, usr_;
};

// outputSize is the room the decompressor is told about, which may be more than the stream fills.
// With a fault the expected bytes are empty, so the returned count must then be 0.
struct TokenCase {
  const char* what;
  Bytes stream;
  uint32_t outputSize;
  Bytes expected;  // empty with a fault
  WadDecompressFault fault;
};

TEST(WadDecompress, TokenFormsAndTheirFaults) {
  Bytes history(272);
  // The values repeat only after 256 steps. If the distance 272 lost its high byte and became 16,
  // the first 16 copied bytes would still be right, as history[256] equals history[0], but the
  // next 16 would repeat them instead of going on. The copy of 32 bytes therefore shows the error.
  for (int i = 0; i < 272; i++) history[i] = uint8_t(i * 7 + 1);
  // The count is stored low byte first: 0x10 + 0x01 * 256 = 272.
  Bytes longForm = {0x00, 0x10, 0x01};  // a literal run of 272 bytes in the 16-bit form
  longForm.insert(longForm.end(), history.begin(), history.end());
  Bytes tail = {0xE0, 0x00, 0x00, 0x20, 0x05, 0x10, 0x5A};  // length 32, distance 272, one literal
  longForm.insert(longForm.end(), tail.begin(), tail.end());
  // The match reaches back exactly to the first output byte, the furthest distance valid at that
  // point. The result has 272 + 32 + 1 = 305 bytes, fewer than the 400 allowed, so the stream's
  // end and not a full buffer stops the decoder.
  Bytes longOut = history;
  longOut.insert(longOut.end(), history.begin(), history.begin() + 32);
  longOut.push_back(0x5A);

  // Several matches overlap their own output and must be copied byte by byte from the front: at
  // distance 1 a single 'x' grows to 11, and at distance 3 "abc" grows to 16 bytes. A block copy
  // would read bytes not yet written.
  const TokenCase cases[] = {
      {"E0 00 00 20 05 10", longForm, 400, longOut, WAD_DECOMP_OK},
      {"distance 1, length 10", {0x00, 0x01, 0x00, 'x', 0xC6, 0x00, 0x01}, 64, Bytes(11, 'x'), WAD_DECOMP_OK},
      {"empty literal run", {0x00, 0x00, 0x00}, 64, {}, WAD_DECOMP_OK},
      {"short run form, chained matches",
       {0x01, 'a', 'b', 'c', 0x03, 0x03, 0xA0, 0x03},
       64,
       {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a'},
       WAD_DECOMP_OK},
      {"trailer literals", {0x00, 0x01, 0x00, 'q', 0x02, 0x01, 'r', 's'}, 64, {'q', 'q', 'q', 'q', 'q', 'r', 's'},
       WAD_DECOMP_OK},
      {"back-reference before the start", {0x00, 0x01, 0x00, 'A', 0x00, 0x02}, 64, {}, WAD_DECOMP_BAD_DISTANCE},
      {"distance 0", {0x00, 0x01, 0x00, 'A', 0x00, 0x00}, 64, {}, WAD_DECOMP_BAD_DISTANCE},
      {"length past the end of the output", {0x00, 0x01, 0x00, 'A', 0xE0, 0x00, 0xFF, 0xFF, 0x00, 0x01}, 64, {},
       WAD_DECOMP_OUTPUT_FULL},
      {"literal run past the end of the output", {0x05, 1, 2, 3, 4, 5, 6, 7}, 4, {}, WAD_DECOMP_OUTPUT_FULL},
      {"token cut short", {0x00, 0x01, 0x00, 'A', 0xE0, 0x00}, 64, {}, WAD_DECOMP_INPUT_ENDS},
      {"literal run cut short", {0x05, 1, 2, 3}, 64, {}, WAD_DECOMP_INPUT_ENDS},
      {"no input", {}, 64, {}, WAD_DECOMP_INPUT_ENDS},
  };
  for (const TokenCase& c : cases) {
    // Sixteen guard bytes of 0xEE follow the room the decompressor is given. The loop at the end
    // finds any write past outputSize, also in the cases that must stop with a fault.
    Bytes out(c.outputSize + 16, 0xEE);
    uint32_t crc = 0;
    uint32_t n = WAD_Decompress(c.stream.data(), out.data(), uint32_t(c.stream.size()), c.outputSize, &crc, nullptr, nullptr);
    // The count alone can't tell success from failure: "empty literal run" and "no input" both
    // give 0 bytes, but the first is a valid stream and the second a fault. The fault belongs to
    // the latest call, so it is read before the next one.
    EXPECT_EQ(WAD_GetDecompressFault(), c.fault) << c.what;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.expected) << c.what;
    // The checksum is compared for complete streams alone; after a fault its value isn't relied
    // on.
    if (c.fault == WAD_DECOMP_OK) {
      EXPECT_EQ(crc, wadw::Crc32(c.expected.data(), c.expected.size())) << c.what;
    }
    for (size_t i = c.outputSize; i < out.size(); i++) ASSERT_EQ(out[i], 0xEE) << c.what << ": wrote past the output";
  }
}

TEST(WadCompress, EveryTokenFormRoundTrips) {
  // Near and far repeats of every length class, long zero runs, and a stretch of noise longer
  // than the longest literal run.
  Bytes data = Random(70000, 1);
  // The same phrase is inserted again and again at different lengths, so later copies can be
  // encoded as matches to earlier ones. It is 300 bytes long because the longest length in the
  // loop takes all of it.
  Bytes phrase = Random(300, 2);
  for (int rep = 0; rep < 3; rep++) {
    for (size_t len : {4, 7, 12, 30, 40, 200, 300}) {
      // Fresh noise before each copy keeps neighbouring phrases from merging into one long match.
      // The seed rep * 100 + len differs for all 21 combinations: rep 0 with length 300 gives 300,
      // while rep 2 with length 200 gives 400.
      Bytes noise = Random(20, uint32_t(rep * 100 + len));
      data.insert(data.end(), noise.begin(), noise.end());
      data.insert(data.end(), phrase.begin(), phrase.begin() + len);
    }
    Bytes gap = Random(17000, uint32_t(rep + 9));  // pushes the next phrases past 16 KB
    data.insert(data.end(), gap.begin(), gap.end());
  }
  // The 1 ends the run of zeros, and the five phrase bytes after it make the data finish on a
  // short repeat with nothing behind it.
  data.insert(data.end(), 5000, 0);
  data.push_back(1);
  data.insert(data.end(), phrase.begin(), phrase.begin() + 5);
  wadw::LzStats st;
  Bytes comp = wadw::LzCompress(data.data(), data.size(), {}, &st);
  // These counts prove that the data really drives the encoder through each token form. Without
  // them a change to the encoder or to the data could drop a form, and the round trip would still
  // pass without having tested it.
  EXPECT_GT(st.literalRunsShort, 0u);
  EXPECT_GT(st.literalRunsLong, 0u);
  EXPECT_GT(st.trailerLiterals, 0u);
  EXPECT_GT(st.matchShort, 0u);
  EXPECT_GT(st.matchMedium, 0u);
  EXPECT_GT(st.matchLong3, 0u);
  EXPECT_GT(st.matchLong4, 0u);
  EXPECT_GT(st.matchLong6, 0u);
  EXPECT_GT(st.matchChained, 0u);

  Bytes ref;
  // The reference decoder goes first and is asserted, so a bad stream from the compressor stops
  // the test before it can look like a fault of WAD_Decompress.
  ASSERT_TRUE(wadw::LzDecompressReference(comp.data(), comp.size(), &ref));
  EXPECT_EQ(ref, data);
  // The output is exactly as large as the data, so the decoder must accept a stream that fills its
  // room to the last byte.
  Bytes out(data.size());
  uint32_t crc;
  ASSERT_EQ(WAD_Decompress(comp.data(), out.data(), uint32_t(comp.size()), uint32_t(out.size()), &crc, nullptr, nullptr),
            data.size());
  EXPECT_EQ(out, data);
  EXPECT_EQ(crc, wadw::Crc32(data.data(), data.size()));

  // Sizes at the edges: nothing, one byte, all literals.
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(258), size_t(65536)}) {
    Bytes d = Random(n, uint32_t(n));
    Bytes c = wadw::LzCompress(d.data(), d.size(), {0, false});
    // ref still holds the result of the previous decode. For n = 0 the comparison passes only if
    // the decoder replaces the old contents rather than adding to them.
    ASSERT_TRUE(wadw::LzDecompressReference(c.data(), c.size(), &ref));
    EXPECT_EQ(ref, d) << n;
  }
}

TEST_F(WadTest, ArchivesRoundTripByteForByte) {
  std::vector<wadw::Asset> assets = {
      MakeAsset("empty.bin", 11, {}),
      MakeAsset("one.bin", 11, {42}),
      MakeAsset("art/level.bog", 3, Realistic(200000, 3)),
      MakeAsset("noise.gim", 8, Random(900000, 4)),
      MakeAsset("mesh.gde", 5, Realistic(2500000, 5)),
      MakeAsset("sound.gdesound", 4, Realistic(3000, 6)),
      MakeAsset("music.gdesound", 4, Random(1500000, 7)),
  };
  Bytes file = Put("BIG.WAD", assets);
  uint32_t comp = uint32_t(file.size() - WAD_HEADER_SIZE);
  // The refill checks below need a file that crosses several chunk boundaries. If the sample data
  // ever packed better, this would stop the test instead of letting it check next to nothing.
  ASSERT_GT(comp, 4u * WAD_CHUNK);

  const MemPool* pool = MEM_GetPool();
  // The category counter is compared as a difference, so sounds counted before this load don't
  // matter. The two assets of type 4 hold 3000 + 1500000 = 1503000 bytes.
  uint32_t soundsBefore = pool->categoryBytes[LOADER_MEM_CATEGORY_SOUNDS];
  ASSERT_EQ(LOADER_LoadLevelWad("big.wad"), 1) << (g_reports.empty() ? "" : g_reports[0]);
  WadImage* image = LOADER_GetLevelWad();
  ASSERT_NE(image, nullptr);
  for (const wadw::Asset& a : assets) ExpectData(image, a);
  EXPECT_EQ(pool->categoryBytes[LOADER_MEM_CATEGORY_SOUNDS] - soundsBefore, 1503000u);

  // The refills and the counts sent to the launcher: one refill per chunk boundary crossed, each
  // sending the bytes still to request (one chunk ahead of the reads), then 0 at the end.
  const WadLoadStats* st = WAD_GetLoadStats();
  // Rounds up: 4.5 chunks of data need 5 reads. The first read isn't a refill, which leaves 4
  // refills.
  uint32_t chunks = (comp + WAD_CHUNK - 1) / WAD_CHUNK;
  EXPECT_EQ(st->refills, chunks - 1);
  std::vector<uint32_t> want;
  // Traced for 4.5 chunks: left starts at 3.5, and the steps push 2.5, 1.5, 0.5 and 0 chunks, one
  // per refill. The closing 0 is added after the loop, so the list ends in two zeros. left is
  // signed because an archive below one chunk would otherwise wrap to a huge count.
  for (int64_t left = int64_t(comp) - WAD_CHUNK; left > 0;) {
    left -= std::min<int64_t>(left, WAD_CHUNK);
    if (want.size() < st->refills) want.push_back(uint32_t(left));
  }
  want.push_back(0);
  EXPECT_EQ(std::vector<uint32_t>(st->progress, st->progress + st->progressCount), want);
  EXPECT_TRUE(g_reports.empty());

  // An archive smaller than one chunk is read by the first read alone.
  Put("SMALL.WAD", {MakeAsset("a", 11, Realistic(1000, 8))});
  WadImage* small = nullptr;
  ASSERT_EQ(WAD_Load("small.wad", &small), 1);
  // The big archive loaded just before had several refills, so a 0 here also shows that the
  // statistics start afresh with each load.
  EXPECT_EQ(WAD_GetLoadStats()->refills, 0u);
  EXPECT_EQ(WAD_GetLoadStats()->progressCount, 1u);
  EXPECT_EQ(WAD_GetLoadStats()->progress[0], 0u);
  EXPECT_NE(WAD_FindAsset(wadw::NameSignature("A"), 11, small), nullptr);  // names hash case-insensitively
}

TEST_F(WadTest, ListsWalkTheirTypeAndReferencesResolveToTheirTarget) {
  std::vector<wadw::Asset> assets = {
      MakeAsset("first.gde", 5, {1, 2, 3}),
      MakeAsset("a.bog", 3, {9}),
      MakeAsset("second.gde", 5, {4, 5}),
      MakeRef("alias.gde", 5, 0),
      MakeAsset("third.gde", 5, {6}),
  };
  Put("REF.WAD", assets);
  WadImage* image = nullptr;
  ASSERT_EQ(WAD_Load("ref.wad", &image), 1) << (g_reports.empty() ? "" : g_reports.back());
  // The list follows the order of the assets in the archive, so the first asset of the type comes
  // out here although others were added after it.
  WadAsset* first = WAD_FindByIndex(5, image);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "first.gde");
  WadAsset* second = WAD_NextOfType(first);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->name, "second.gde");
  WadAsset* third = WAD_NextOfType(second);  // the reference in between is skipped
  ASSERT_NE(third, nullptr);
  EXPECT_STREQ(third->name, "third.gde");
  EXPECT_EQ(WAD_NextOfType(third), nullptr);
  // Lookups that must give null and not fail: a type without assets, signature 0, a right name
  // under the wrong type, and no archive at all.
  EXPECT_EQ(WAD_FindByIndex(12, image), nullptr);
  EXPECT_EQ(WAD_FindAsset(0, 5, image), nullptr);
  EXPECT_EQ(WAD_FindAsset(wadw::NameSignature("a.bog"), 5, image), nullptr);
  EXPECT_EQ(WAD_FindAsset(wadw::NameSignature("a.bog"), 3, nullptr), nullptr);

  Signature alias = wadw::NameSignature("alias.gde");
  // typeNext is the raw link and shows the reference record itself. WAD_NextOfType would step over
  // it, and WAD_FindAsset would return its target.
  WadAsset* ref = second->typeNext;  // the reference lies in the list of the type it stands for
  ASSERT_EQ(ref->type, WAD_TYPE_REFERENCE);
  EXPECT_EQ(ref->refTarget, first);
  // A target never converted leaves the reference as it was.
  EXPECT_EQ(WAD_FindAsset(alias, 5, image), first);
  EXPECT_EQ(ref->convResult, nullptr);
  // Once converted, the reference takes over the result, the size and the state.
  int converted = 0;
  // The address of a local int serves as the result, since the lookup copies the pointer and the
  // test compares it without reading through it.
  first->convResult = &converted;
  first->convState = WAD_CONV_DONE;
  EXPECT_EQ(WAD_FindAsset(alias, 5, image), first);
  // The second lookup meets a reference that already carries the result and must still return the
  // target, not the reference. The size 3 checked below is that of first.gde.
  EXPECT_EQ(WAD_FindAsset(alias, 5, image), first);
  EXPECT_EQ(ref->convResult, &converted);
  EXPECT_EQ(ref->convState, WAD_CONV_DONE);
  EXPECT_EQ(ref->dataSize, 3u);
}

TEST_F(WadTest, LookupsSearchTheLevelThenTheSecondThenTheFirstGlobal) {
  // Every lookup copes with no launcher block and no archives at all.
  EXPECT_EQ(LOADER_FindAsset(wadw::NameSignature("x"), 11), nullptr);
  EXPECT_EQ(LOADER_FindByIndex(11), nullptr);
  GLOBALWAD_ResetRunState();
  EXPECT_EQ(GLOBALWAD_FindGlobalSound(1), nullptr);

  // Each asset's single byte names its archive: 1 and 2 for the globals, 3 for the level. "all" is
  // in three archives, "globals" in two and "first" in one, so the byte found shows exactly how
  // far the search went.
  Put("G1.WAD", {MakeAsset("all", 11, {1}), MakeAsset("globals", 11, {1}), MakeAsset("first", 11, {1})});
  Put("G2.WAD", {MakeAsset("all", 11, {2}), MakeAsset("globals", 11, {2})});
  Put("LEVEL.WAD", {MakeAsset("all", 11, {3})});
  WadImage *g1 = nullptr, *g2 = nullptr;
  ASSERT_EQ(WAD_Load("g1.wad", &g1), 1);
  ASSERT_EQ(WAD_Load("g2.wad", &g2), 1);
  // The parentheses value-initialise the block, so the fields not set here start at zero instead
  // of holding leftover memory.
  std::unique_ptr<LauncherBlock> block(new LauncherBlock());
  block->globalWad = g1;
  block->secondGlobalWad = g2;
  block->secondGlobalWadPresent = 1;
  LAUNCH_SetBlock(block.get());
  // Turns a lookup into the number of the archive that answered. 0 means not found, which can't be
  // mistaken for an archive because none of them stores a 0.
  auto from = [](const char* name) {
    WadAsset* a = LOADER_FindAsset(wadw::NameSignature(name), 11);
    return a ? int(WAD_AssetData(a)[0]) : 0;
  };
  EXPECT_EQ(from("all"), 2);  // no level archive yet
  ASSERT_EQ(LOADER_LoadLevelWad("level.wad"), 1);
  EXPECT_EQ(from("all"), 3);
  EXPECT_EQ(from("globals"), 2);
  EXPECT_EQ(from("first"), 1);
  EXPECT_EQ(from("none"), 0);
  EXPECT_EQ(WAD_AssetData(LOADER_FindByIndex(11))[0], 3);
  EXPECT_EQ(WAD_AssetData(GLOBALWAD_FindByIndex(11))[0], 2);
  int32_t origin = -1;
  EXPECT_EQ(WAD_AssetData(LOADER_FindAssetWithOrigin(&origin, wadw::NameSignature("all"), 11, 0))[0], 3);
  EXPECT_EQ(origin, LOADER_ORIGIN_LEVEL);
  // With 1 as the last argument the level archive is passed over: the same name now gives the
  // second global's byte 2 instead of the level's 3.
  EXPECT_EQ(WAD_AssetData(LOADER_FindAssetWithOrigin(&origin, wadw::NameSignature("all"), 11, 1))[0], 2);
  EXPECT_EQ(origin, LOADER_ORIGIN_GLOBAL);
  // Reset first, since the earlier lookups left a valid origin behind. A lookup that finds nothing
  // must leave the caller's variable untouched.
  origin = -1;
  EXPECT_EQ(LOADER_FindAssetWithOrigin(&origin, wadw::NameSignature("none"), 11, 0), nullptr);
  EXPECT_EQ(origin, -1);

  block->secondGlobalWadPresent = 0;  // the second archive is ignored unless flagged present
  EXPECT_EQ(WAD_AssetData(GLOBALWAD_FindAsset(wadw::NameSignature("globals"), 11))[0], 1);
}

TEST_F(WadTest, GlobalArchivesForgetTheLastRunsConversions) {
  // The fixture sound has a float version in its first four bytes and its fix-up state at byte 20.
  // oldSound starts as a copy, then gets version 12 and state 0, so it breaks both conditions at
  // once.
  Bytes sound(24, 0);
  float version = 13.0f;
  std::memcpy(sound.data(), &version, 4);
  sound[20] = 2;  // fixed up
  Bytes oldSound = sound;
  version = 12.0f;
  std::memcpy(oldSound.data(), &version, 4);
  oldSound[20] = 0;
  Put("G.WAD", {MakeAsset("a", 5, {1}), MakeAsset("b", 5, {2}), MakeAsset("snd", 4, sound), MakeAsset("old", 4, oldSound)});
  WadImage* g = nullptr;
  ASSERT_EQ(WAD_Load("g.wad", &g), 1);
  std::unique_ptr<LauncherBlock> block(new LauncherBlock());
  block->globalWad = g;
  LAUNCH_SetBlock(block.get());

  WadAsset* a = WAD_FindAsset(wadw::NameSignature("a"), 5, g);
  WadAsset* b = WAD_FindAsset(wadw::NameSignature("b"), 5, g);
  // Any address outside the archive would do. What decides is whether the result points at the
  // asset's own data, which lives as long as the archive, or elsewhere, into memory that the next
  // run reuses.
  static int lastRunObject;
  a->convResult = &lastRunObject;  // made in the last run's memory
  a->convState = WAD_CONV_DONE;
  b->convResult = WAD_AssetData(b);  // converted in place: still good
  b->convState = WAD_CONV_DONE;
  // Set on both assets, because the run word must be cleared even where the conversion result is
  // kept.
  a->runWord = b->runWord = 7;
  GLOBALWAD_ResetRunState();
  EXPECT_EQ(a->convResult, nullptr);
  EXPECT_EQ(a->convState, WAD_CONV_NONE);
  EXPECT_EQ(b->convResult, WAD_AssetData(b));
  EXPECT_EQ(b->convState, WAD_CONV_DONE);
  EXPECT_EQ(a->runWord, 0u);
  EXPECT_EQ(b->runWord, 0u);

  // A sound is returned as the address 4 bytes into its data, just behind the version number.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(GLOBALWAD_FindGlobalSound(wadw::NameSignature("snd"))),
            WAD_AssetData(WAD_FindAsset(wadw::NameSignature("snd"), 4, g)) + 4);
  // Checked between the two lookups: a good sound must report nothing, while the old one below
  // gives two separate messages in a single call.
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(GLOBALWAD_FindGlobalSound(wadw::NameSignature("old")), nullptr);
  EXPECT_TRUE(Reported("is an old version. Expected ver 13.000000 but found ver 12.000000"));
  EXPECT_TRUE(Reported("has not been fixed up, but someone is trying to play it!"));
}

// A sound the disc lacks plays nothing, so the run record counts each lookup that finds none.
TEST_F(WadTest, SoundsLookedUpAndNotFoundAreCountedForTheRun) {
  Bytes sound(24, 0);
  float version = 13.0f;
  std::memcpy(sound.data(), &version, 4);
  sound[20] = 2;  // fixed up
  Put("G.WAD", {MakeAsset("snd", 4, sound)});
  WadImage* g = nullptr;
  ASSERT_EQ(WAD_Load("g.wad", &g), 1);
  std::unique_ptr<LauncherBlock> block(new LauncherBlock());
  block->globalWad = g;
  LAUNCH_SetBlock(block.get());
  // The record is global and outlives the test. It is cleared here so that the counts start at 0,
  // and again at the end so that they don't reach another test.
  GAME_HostRunRecord = {};
  struct Case {
    const char* what;
    bool global;
    Signature signature;
    uint32_t count;  // after the lookup
  };
  // The order matters, because the count runs on from case to case: 0, 1, 1, 2, 2, 3. Signature 0
  // means that no sound was wanted, so it leaves the count unchanged in both functions.
  const Case cases[] = {
      {"a global sound on the disc", true, wadw::NameSignature("snd"), 0},
      {"a global sound the disc lacks", true, 0xC0FFEEu, 1},
      {"signature 0: no sound asked for", true, 0, 1},
      {"a type's sound the disc lacks", false, 0xBADu, 2},
      {"a type's signature 0", false, 0, 2},
      {"the same type's sound again", false, 0xBADu, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.global)
      GLOBALWAD_FindGlobalSound(c.signature);
    else
      EXPECT_EQ(LOADER_FixupSound(c.signature), nullptr);
    EXPECT_EQ(GAME_HostRunRecord.missingSounds, c.count);
  }
  // Three misses but two names: 0xBAD was missed twice and is listed once. The assertion also
  // guards the two indexed reads that follow.
  ASSERT_EQ(GAME_HostRunRecord.missingSoundNames, 2u);
  EXPECT_STREQ(GAME_HostRunRecord.missingSoundTrail[0], "0xc0ffee");
  EXPECT_STREQ(GAME_HostRunRecord.missingSoundTrail[1], "0xbad");
  GAME_HostRunRecord = {};
}

// A case can break an archive at three stages: damage changes the image before packing, ov
// falsifies header fields during packing, and cut edits the finished file, which may then no
// longer agree with its own header.
struct BrokenCase {
  const char* what;
  const char* message;  // null: the archive loads, with every record's own words at 0
  wadw::HeaderOverrides ov;
  std::function<void(wadw::Image&)> damage;  // on the image before packing
  std::function<void(Bytes&)> cut;           // on the file bytes
};

// Offsets in the image count from the start of the header, but im.data begins behind it, hence the
// subtraction: WAD_HEADER_SIZE + 28 is data[28]. An offset below WAD_HEADER_SIZE would wrap around
// and must not be passed.
uint32_t& Word(wadw::Image& im, uint32_t imageOffset) {
  return *reinterpret_cast<uint32_t*>(&im.data[imageOffset - WAD_HEADER_SIZE]);
}

TEST_F(WadTest, BrokenArchivesFailCleanlyAndLeaveThePoolAsItWas) {
  std::vector<wadw::Asset> assets = {MakeAsset("a.gde", 5, Realistic(700000, 11)), MakeAsset("b.gde", 5, {1, 2, 3}),
                                     MakeRef("r.gde", 5, 1)};
  wadw::Image good;
  std::string error;
  ASSERT_TRUE(wadw::BuildImage(assets, &good, &error));
  const uint32_t recB = good.recordOffsets[1], recR = good.recordOffsets[2];
  const uint32_t size = uint32_t(good.data.size());
  // Replaces the compressed data with a handwritten stream and writes matching sizes into the
  // header, at byte 60 the decompressed and at 64 the compressed one. Without them the load would
  // fail on the sizes before the decoder met the bad token. The inner lambda captures by value, as
  // it is called after hand has returned.
  auto hand = [size](Bytes stream, uint32_t decomp) {
    return [stream, decomp](Bytes& f) {
      f.resize(WAD_HEADER_SIZE);
      f.insert(f.end(), stream.begin(), stream.end());
      uint32_t comp = uint32_t(stream.size());
      std::memcpy(&f[60], &decomp, 4);
      std::memcpy(&f[64], &comp, 4);
    };
  };
  auto everyRecord = [&good](wadw::Image& im, uint32_t at, uint32_t value) {
    for (uint32_t r : good.recordOffsets) Word(im, r + at) = value;
  };
  // Words are read low byte first, so the magic "QEM?" is reported as 0x3F4D4551, with '?' (0x3F)
  // on top. A decompressed size wrong by a little passes the allocation and fails on the length,
  // while 0x7000000, about 117 million bytes, is turned down for lack of memory.
  const BrokenCase cases[] = {
      {"wrong magic", "is not a WAD! Expected ID 0x214D4551 but found ID 0x3F4D4551. D'OH!", {"QEM?"}, nullptr, nullptr},
      {"wrong version", "file is version 5, but we expect version 6", {nullptr, 5}, nullptr, nullptr},
      {"no header", "Couldn't read the header from file", {}, nullptr, [](Bytes& f) { f.resize(100); }},
      {"truncated file", "is truncated", {}, nullptr, [](Bytes& f) { f.resize(f.size() / 2); }},
      {"compressed size larger than the file", "is truncated", {nullptr, -1, -1, -1, 0x7FFFFFFF}, nullptr, nullptr},
      {"decompressed size too small", "Decompressed length error", {nullptr, -1, -1, size - 1}, nullptr, nullptr},
      {"decompressed size too large", "Decompressed length error", {nullptr, -1, -1, size + 64}, nullptr, nullptr},
      {"decompressed size far too large", "Not enough memory to load WAD file", {nullptr, -1, -1, 0x7000000}, nullptr,
       nullptr},
      {"back-reference before the start", "a back-reference reaches before the start", {}, nullptr,
       hand({0x00, 0x01, 0x00, 'A', 0x00, 0x02}, 8192)},
      {"length running past the end", "Decompressed length error", {}, nullptr,
       hand({0x00, 0x01, 0x00, 'A', 0xE0, 0x00, 0xFF, 0xFF, 0x00, 0x01}, 8192)},
      {"compressed data cut inside a token", "ends inside a token", {}, nullptr, hand({0x00, 0x01, 0x00, 'A', 0xE0}, 8192)},
      {"bad CRC", "Wad Signature failure on", {nullptr, -1, 0x12345678}, nullptr, nullptr},
      {"bucket outside the image", "a hash bucket starts outside the records", {},
       [](wadw::Image& im) { Word(im, WAD_HEADER_SIZE + 7 * 4) = 0x7FFFFF00; }, nullptr},
      {"hash chain outside the image", "a hash chain runs outside the records", {},
       [recB](wadw::Image& im) { Word(im, recB + 108) = 0x100; }, nullptr},
      {"type list outside the image", "a type list starts outside the records", {},
       [](wadw::Image& im) { im.typeHeads[9] = 0xFFFFFFF0; }, nullptr},
      {"type list into the buckets", "a type list runs outside the records", {},
       [recB](wadw::Image& im) { Word(im, recB + 112) = 200; }, nullptr},
      {"type list loop", "a record lies in a type list twice", {},
       [recB](wadw::Image& im) { Word(im, recB + 112) = recB; }, nullptr},
      {"record data past the end", "a type list runs outside the records", {},
       [recB](wadw::Image& im) { Word(im, recB + 104) = 0x10000000; }, nullptr},
      {"reference to nothing", "a reference names no asset", {},
       [recR](wadw::Image& im) { Word(im, recR + 132) = 0; }, nullptr},
      {"reference into the middle of a record", "a reference names no asset", {},
       [recR, recB](wadw::Image& im) { Word(im, recR + 132) = recB - WAD_RECORDS_START + 4; }, nullptr},
      // A record that shares bytes with another would be changed by the other's conversion.
      {"records that overlap", "two records overlap", {},
       [recB](wadw::Image& im) {
         // Links the list to a false record 16 bytes inside B. Its size word falls on recB + 120
         // and its next word on recB + 128; both are zeroed so that neither a size nor a link
         // check stops the load before the overlap is noticed.
         Word(im, recB + 112) = recB + 16;
         Word(im, recB + 16 + 104) = 0;  // the second record's data size (B's conversion state)
         Word(im, recB + 16 + 112) = 0;  // and its next (B's run word): the list ends there
       },
       nullptr},
      {"hash chain loop", "a record lies in the hash buckets twice", {},
       [recB](wadw::Image& im) { Word(im, recB + 108) = recB; }, nullptr},
      // The words the loader owns may hold anything in a file: they start at 0 when it is loaded.
      {"conversion state done", nullptr, {}, [&](wadw::Image& im) { everyRecord(im, 120, 1); }, nullptr},
      {"conversion state 5 with a result", nullptr, {},
       [&](wadw::Image& im) {
         everyRecord(im, 120, 5);
         everyRecord(im, 124, 0x08801000);
       },
       nullptr},
      {"conversion state large, running and failed", nullptr, {},
       [&](wadw::Image& im) {
         // Three different states, one per record, so a single load covers all of them.
         Word(im, good.recordOffsets[0] + 120) = 0x7FFFFFF3;
         Word(im, recB + 120) = uint32_t(WAD_CONV_RUNNING);
         Word(im, recR + 120) = WAD_CONV_FAILED;
       },
       nullptr},
      {"unused word set", nullptr, {}, [&](wadw::Image& im) { everyRecord(im, 116, 0xFFFFFFFF); }, nullptr},
      {"run word set", nullptr, {}, [&](wadw::Image& im) { everyRecord(im, 128, 3); }, nullptr},
  };
  for (const BrokenCase& c : cases) {
    // A fresh copy for each case keeps the damage of one from adding to the next.
    wadw::Image im = good;
    if (c.damage) c.damage(im);
    Bytes file = wadw::PackImage(im, {}, c.ov);
    if (c.cut) c.cut(file);
    ASSERT_TRUE(wadw::WriteFile(usr_ + "/BROKEN.WAD", file));
    g_reports.clear();
    // The pool is copied by value, because a pointer would show the changed pool afterwards and
    // the comparison would hold for any outcome.
    const MemPool before = *MEM_GetPool();
    const MemMark mark = MEM_GetMark();
    // A value that is neither null nor a real archive. Finding null after a failed load then
    // proves that WAD_Load wrote it.
    WadImage* image = reinterpret_cast<WadImage*>(1);
    if (!c.message) {
      ASSERT_EQ(WAD_Load("broken.wad", &image), 1) << c.what;
      EXPECT_TRUE(g_reports.empty()) << c.what;
      for (const wadw::Asset& a : assets) {
        if (a.type != wadw::kTypeReference) ExpectData(image, a);
      }
      for (int k = 0; k < WAD_TYPE_LISTS; k++) {
        // Walks the raw links so that reference records are checked too; a lookup by name would
        // lead to their targets and leave their own words unseen.
        for (WadAsset* a = image->header.typeHeads[k]; a; a = a->typeNext) {
          EXPECT_EQ(a->convState, WAD_CONV_NONE) << c.what;
          EXPECT_EQ(a->convResult, nullptr) << c.what;
          EXPECT_EQ(a->runWord, 0u) << c.what;
        }
      }
      EXPECT_EQ(WAD_FindAsset(wadw::NameSignature("r.gde"), 5, image), WAD_FindAsset(wadw::NameSignature("b.gde"), 5, image));
      // A successful load stays in the pool, so the test hands the memory back itself and the next
      // case starts from the same cursor.
      EXPECT_EQ(MEM_RollBack(mark), 1) << c.what;
      EXPECT_EQ(MEM_GetPool()->cursor, before.cursor) << c.what;
      continue;
    }
    EXPECT_EQ(WAD_Load("broken.wad", &image), 0) << c.what;
    EXPECT_EQ(image, nullptr) << c.what;
    EXPECT_EQ(WAD_GetLoadStats()->attempts, 1u) << c.what << ": retried without a disc event";
    // One report of the loader's (a short header read is also reported by the stream layer).
    ASSERT_FALSE(g_reports.empty()) << c.what;
    EXPECT_LE(g_reports.size(), 2u) << c.what;
    // The loader's own message is the last one, behind a possible report from the stream layer. It
    // must give the reason and also name the file.
    EXPECT_NE(g_reports.back().find(c.message), std::string::npos) << c.what << ": " << g_reports.back();
    EXPECT_NE(g_reports.back().find("broken.wad"), std::string::npos) << c.what << ": " << g_reports.back();
    // No rollback here, unlike in the successful cases: WAD_Load itself must have given back what
    // it took, whatever stage it failed at.
    const MemPool* after = MEM_GetPool();
    EXPECT_EQ(after->cursor, before.cursor) << c.what;
    EXPECT_EQ(after->last, before.last) << c.what;
    EXPECT_EQ(after->remaining, before.remaining) << c.what;
  }
  // Nothing was lost: the good archive loads afterwards.
  Bytes file = wadw::PackImage(good);
  ASSERT_TRUE(wadw::WriteFile(usr_ + "/GOOD.WAD", file));
  WadImage* image = nullptr;
  ASSERT_EQ(WAD_Load("good.wad", &image), 1);
  for (const wadw::Asset& a : assets) {
    if (a.type != wadw::kTypeReference) ExpectData(image, a);
  }
  // A missing file is reported once and not retried.
  g_reports.clear();
  EXPECT_EQ(WAD_Load("missing.wad", &image), 0);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(g_reports.size(), 1u);
  EXPECT_TRUE(Reported("Unable to open WAD file \"missing.wad\"."));
}

TEST_F(WadTest, AFailureDuringADiscEventIsTriedAgain) {
  // The event has to be pending before the load starts, since it is what turns a failed attempt
  // into one worth repeating. The file doesn't exist, so the second attempt fails as well.
  plat::UmdInjectEvent(UMD_STAT_PRESENT | UMD_STAT_CHANGED, 1);
  WadImage* image = nullptr;
  EXPECT_EQ(WAD_Load("missing.wad", &image), 0);
  EXPECT_EQ(WAD_GetLoadStats()->attempts, 2u);  // once more after the event, then no more
  // Both attempts report their failure, one message each.
  EXPECT_EQ(g_reports.size(), 2u);
}

}  // namespace
