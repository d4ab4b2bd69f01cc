// test-labels: locdb faults
// Localisation databases over files the writer makes: every flag combination, in memory and
// from the disc, the header and section checks, lookups, the subtitle hand-over, the UTF-8 and
// case helpers and the launcher's name tables.
#include "HUD/locdb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CORE/game_main.h"
#include "CORE/launch.h"
#include "tests/call_recorder.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/error_capture.h"
#include "SHARED/IO/test_disc.h"
#include "HUD/subtitle.h"
#include "tools/hudtool/locwriter.h"
#include "tools/levelwriter/json.h"

namespace {

// Both buffers need 16-byte alignment: LOCDBAS_InitDatabase refuses one that lies 4 bytes further
// on. They are shared by the tests, so each test fills them again through a load before it reads
// texts.
alignas(16) uint8_t g_main[LOC_MAIN_BYTES];
alignas(16) uint8_t g_help[LOC_HELP_BYTES];


// Pass sign -1 together with LOC_FLAG_NEGATED: the main database then finds the stored id -25 when
// it is asked for 25. The order of the entries matters too: 25 comes first, so the tests that
// damage the first string hit id 25, and entries[1] is id 7.
hudw::LocDesc TwoLanguages(uint32_t flags, int32_t sign = 1) {
  hudw::LocDesc d;
  d.flags = flags;
  // Eight different words, so a header read from a wrong place shows: word 0 must come back as
  // 0xFF000000 and word 7 as 0xFF000007.
  for (int i = 0; i < 8; ++i) d.header[i] = 0xFF000000u + uint32_t(i);
  d.headerLead = 0xAAAAAAAAu, d.tableLead = 0xBBBBBBBBu;
  for (const char* lang : {"en", "fr"}) {
    hudw::LocLanguage l;
    l.entries = {{sign * 25, std::string(lang) + " twenty-five", 1, 0x1111}, {sign * 7, std::string(lang) + " seven", 2, 0x2222}};
    // Only French has a subtitle table, although both languages get the bytes. Switching between
    // them therefore shows whether a table is installed and taken away again.
    l.hasSubtitles = std::strcmp(lang, "fr") == 0;
    l.subtitles = {1, 2, 3, 4};
    d.languages.push_back(l);
  }
  return d;
}

// The check is an EXPECT because ASSERT needs a function that returns void. When the build fails,
// the caller goes on with whatever bytes there are. Pass `layout` to learn the offsets of the
// language table and the sections for damaging the file.
std::vector<uint8_t> Bytes(const hudw::LocDesc& d, hudw::LocLayout* layout = nullptr) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(hudw::BuildLoc(d, &out, &error, layout)) << error;
  return out;
}
// Overwrites four bytes in the host's byte order at any alignment; at + 4 must not pass the end of
// the vector.
void SetWord(std::vector<uint8_t>& b, size_t at, uint32_t w) { std::memcpy(&b[at], &w, 4); }

class LocDbTest : public testing::Test {
 protected:
  void SetUp() override {
    // The directory has to exist before a test writes its database file there. The subtitle table
    // is global, so it is cleared as well, and a later SUBTITLE_HasTable answers for this test's
    // own loads.
    ASSERT_TRUE(disc_.Make({"CODE/HUD/DATA"}));
    SUBTITLE_SetTable(nullptr, 0);
  }
  // The databases, the subtitle table and the launcher block outlive the fixture, so each is put
  // back here for the next test. Open files are closed before the disc directory is removed.
  void TearDown() override {
    SUBTITLE_SetTable(nullptr, 0);
    LAUNCH_SetBlock(nullptr);
    qemIoCloseAll();
    LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), g_main, nullptr, 0);
    LOCDBAS_InitDatabase(LOCDBAS_HelpDatabase(), g_help, nullptr, 0);
    ASSERT_TRUE(disc_.Remove());
  }
  // An ASSERT that fails in here ends this helper and not the test that called it.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(disc_.Write(name, bytes)); }
  // In memory: the file is copied into the buffer.
  bool LoadInMemory(LocDb* db, uint8_t* buffer, uint32_t size, const std::vector<uint8_t>& bytes, int32_t language,
                    uint8_t subtitles = 1) {
    // A file longer than `size` is cut to it. Each call copies the bytes afresh, so nothing of an
    // earlier load or of earlier damage stays in the part that is copied. The copy comes before
    // the load, which with a null file name finds its data in the buffer.
    std::memcpy(buffer, bytes.data(), bytes.size() < size ? bytes.size() : size);
    LOCDBAS_InitDatabase(db, buffer, nullptr, size);
    return LOCDBAS_LoadDatabase(db, language, subtitles);
  }
  // A smaller `size` makes the database treat g_main as a shorter buffer, which lets a test
  // provoke a section that does not fit.
  bool LoadFile(const std::vector<uint8_t>& bytes, int32_t language, uint32_t size = LOC_MAIN_BYTES) {
    Write("CODE/HUD/DATA/LOCALDAT_E.BIN", bytes);
    LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), g_main, LOC_MAIN_FILE, size);
    return LOCDBAS_LoadDatabase(LOCDBAS_MainDatabase(), language, 1);
  }
  TestDisc disc_;
};

TEST_F(LocDbTest, EveryFlagCombinationInMemoryAndFromTheDisc) {
  // Three flag bits give 8 combinations, and with both ways of loading that makes 16 runs.
  for (uint32_t flags = 0; flags < 8; ++flags) {
    for (bool fromFile : {false, true}) {
      SCOPED_TRACE("flags " + std::to_string(flags) + (fromFile ? " file" : " memory"));
      const bool negated = flags & LOC_FLAG_NEGATED;
      const std::vector<uint8_t> bytes = Bytes(TwoLanguages(flags, negated ? -1 : 1));
      ErrCapture reports;
      ASSERT_TRUE(fromFile ? LoadFile(bytes, 1) : LoadInMemory(LOCDBAS_MainDatabase(), g_main, LOC_MAIN_BYTES, bytes, 1));
      EXPECT_TRUE(reports.empty()) << reports.Text(0);
      EXPECT_STREQ(LOCDBAS_GetString(25), "fr twenty-five");
      EXPECT_STREQ(LOCDBAS_GetString(7), "fr seven");
      // EXPECT_EQ on C strings compares addresses, so the lookup has to answer the shared error
      // constant itself and not merely an equal text.
      EXPECT_EQ(LOCDBAS_GetString(8), LOCDBAS_UndefBad);
      EXPECT_EQ(LOCDBAS_GetString(0), LOCDBAS_UndefBad);
      // With negated ids the file holds -25. The lookup by 25 finds it, while asking for -25
      // directly gets the error string for a wrong sign.
      if (negated) { EXPECT_EQ(LOCDBAS_GetString(-25), LOCDBAS_PlusIdsReq); }
      uint32_t header[8];
      EXPECT_TRUE(LOCDBAS_GetHeaderWords(LOCDBAS_MainDatabase(), header));
      EXPECT_EQ(header[0], 0xFF000000u);
      EXPECT_EQ(header[7], 0xFF000007u);
      // The trail word, by the id as stored.
      const uint32_t* data = LOCDBAS_GetEntryData(negated ? -7 : 7);
      // Without the trail flag the entries carry no such word, and the answer is null even for an
      // id that exists.
      if (flags & LOC_FLAG_TRAIL) {
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(*data, 0x2222u);
        if (negated) { EXPECT_EQ(LOCDBAS_GetEntryData(7), nullptr) << "compared without negation"; }
      } else {
        EXPECT_EQ(data, nullptr);
      }
      EXPECT_TRUE(SUBTITLE_HasTable()) << "language 1 has a subtitle table";
      // Language 0: its subtitle offset is its section size, so no table is handed over.
      ASSERT_TRUE(fromFile ? LOCDBAS_LoadDatabase(LOCDBAS_MainDatabase(), 0, 1)
                           : LoadInMemory(LOCDBAS_MainDatabase(), g_main, LOC_MAIN_BYTES, bytes, 0));
      // In file mode the second load needs no new LOCDBAS_InitDatabase: the database keeps its
      // file name and buffer, and only the language changes.
      EXPECT_STREQ(LOCDBAS_GetString(25), "en twenty-five");
      EXPECT_FALSE(SUBTITLE_HasTable()) << "no table of the earlier language stays";
    }
  }
}

// The sign rule is the reverse of the main database's. For a stored -25, LOCDBAS_GetString wants
// 25 and LOCDBAS_GetHelpString wants -25; the positive id gets an error string of its own.
TEST_F(LocDbTest, HelpDatabaseIdsAreNegative) {
  const std::vector<uint8_t> bytes = Bytes(TwoLanguages(LOC_FLAG_NEGATED, -1));
  ASSERT_TRUE(LoadInMemory(LOCDBAS_HelpDatabase(), g_help, LOC_HELP_BYTES, bytes, 0, 0));
  EXPECT_STREQ(LOCDBAS_GetHelpString(-25), "en twenty-five");
  EXPECT_EQ(LOCDBAS_GetHelpString(25), LOCDBAS_MinusIdsReq);
  EXPECT_EQ(LOCDBAS_GetHelpString(0), LOCDBAS_UndefBad);
  EXPECT_FALSE(SUBTITLE_HasTable());
}

// Each lookup that answers an error string shows that string on the screen: the run record counts
// every one and keeps the first different ids for the run summary.
TEST_F(LocDbTest, EveryLookupAnsweringAnErrorStringIsCountedForTheRun) {
  // The run record is global. It is cleared here so that the counts start at 0, and at the end so
  // that other tests don't see these ids.
  GAME_HostRunRecord = {};
  LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), g_main, nullptr, LOC_MAIN_BYTES);
  EXPECT_EQ(LOCDBAS_GetString(25), LOCDBAS_BadFormat);
  EXPECT_EQ(GAME_HostRunRecord.missingTexts, 1u) << "a database that never loaded";
  ASSERT_TRUE(LoadInMemory(LOCDBAS_MainDatabase(), g_main, LOC_MAIN_BYTES, Bytes(TwoLanguages(LOC_FLAG_NEGATED, -1)), 0));
  const std::vector<uint8_t> help = Bytes(TwoLanguages(LOC_FLAG_NEGATED, -1));
  ASSERT_TRUE(LoadInMemory(LOCDBAS_HelpDatabase(), g_help, LOC_HELP_BYTES, help, 0, 0));
  struct Case {
    const char* what;
    const char* (*lookUp)(int32_t);
    int32_t id;
    // Whether this lookup must raise the missing count by one.
    bool counted;
  };
  const Case cases[] = {
      {"a text of the database", LOCDBAS_GetString, 25, false},
      {"a help text of the database", LOCDBAS_GetHelpString, -7, false},
      {"an id the database lacks", LOCDBAS_GetString, 8, true},
      {"id 0", LOCDBAS_GetString, 0, true},
      {"a negative id of the main database", LOCDBAS_GetString, -25, true},
      {"a help id the help database lacks", LOCDBAS_GetHelpString, -138, true},
      {"the same missing id again", LOCDBAS_GetString, 8, true},
  };
  // Starts at 1 for the lookup of 25 made before anything was loaded.
  uint32_t expected = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.lookUp(c.id);
    expected += c.counted ? 1 : 0;
    EXPECT_EQ(GAME_HostRunRecord.missingTexts, expected);
  }
  // The trail: each different id once, in the order first asked for.
  const std::vector<int32_t> trail(GAME_HostRunRecord.missingTextTrail,
                                   GAME_HostRunRecord.missingTextTrail + GAME_HostRunRecord.missingTextIds);
  // 25 stays in the trail although it is found once the database is loaded. 8 was asked for twice
  // and stands here once, so there are 5 ids for 6 counted lookups.
  EXPECT_EQ(trail, (std::vector<int32_t>{25, 8, 0, -25, -138}));
  // It keeps the first ids only; the count goes on.
  for (int32_t id = 1000; id < 1020; ++id) LOCDBAS_GetString(id);
  EXPECT_EQ(GAME_HostRunRecord.missingTextIds, uint32_t(GAME_HOST_MISSING_TRAIL));
  // Five ids were there already, in slots 0 to 4. 1000, 1001 and 1002 take slots 5, 6 and 7, and
  // from 1003 on the ids are counted but not kept.
  EXPECT_EQ(GAME_HostRunRecord.missingTextTrail[GAME_HOST_MISSING_TRAIL - 1], 1002);
  EXPECT_EQ(GAME_HostRunRecord.missingTexts, expected + 20);
  GAME_HostRunRecord = {};
}

TEST_F(LocDbTest, UnloadedAndBrokenDatabasesAnswerTheirErrorStrings) {
  LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), g_main, nullptr, LOC_MAIN_BYTES);
  // Id 0 gets its own answer even while nothing is loaded; other ids report the state of the
  // database.
  EXPECT_EQ(LOCDBAS_GetString(0), LOCDBAS_UndefBad);
  EXPECT_EQ(LOCDBAS_GetString(25), LOCDBAS_BadFormat);
  EXPECT_STREQ(LOCDBAS_NotInited, "LOCDBAS_!INITED");
  EXPECT_FALSE(LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), g_main + 4, nullptr, 64)) << "buffer not 16-aligned";

  // Gives the damage functions the offsets of the language table and of each section in the good
  // file.
  hudw::LocLayout layout;
  // All three flags: the low byte of the version word is 7, and entries carry both extra words.
  const std::vector<uint8_t> good = Bytes(TwoLanguages(7, -1), &layout);
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer, so offsets reach it
    // through `l` and not through a capture.
    void (*damage)(std::vector<uint8_t>& b, const hudw::LocLayout& l);
    bool accepted;
    const char* text;  // what id 25 reads afterwards
  };
  // The word at 8 is the version with the flags in its low byte: adding 255 gives 0x120601FF,
  // which passes, and adding 256 gives 0x12060200, which does not. The word at 12 holds the text
  // count above the low byte and the language count in it, so 2 << 8 | 18 means two texts in 18
  // languages. A wrong tag or version reads as BadFormat afterwards, and damage found later reads
  // as NotInited.
  const Case cases[] = {
      {"version + 255", [](auto& b, auto&) { SetWord(b, 8, 0x12060100u + 0xFF); }, true, "en twenty-five"},
      {"version + 256", [](auto& b, auto&) { SetWord(b, 8, 0x12060100u + 256); }, false, LOCDBAS_BadFormat},
      {"tag", [](auto& b, auto&) { b[0] = 'X'; }, false, LOCDBAS_BadFormat},
      {"header past 256 bytes", [](auto& b, auto&) { SetWord(b, 12, 2u << 8 | 18u); }, false, LOCDBAS_NotInited},
      {"language past the count", [](auto& b, auto&) { SetWord(b, 12, 2u << 8 | 0u); }, false, LOCDBAS_NotInited},
      {"section too big", [](auto& b, auto& l) { SetWord(b, l.languageTable + 4, LOC_MAIN_BYTES); }, false, LOCDBAS_NotInited},
      {"entry count past the section", [](auto& b, auto&) { SetWord(b, 12, 0xFFFFu << 8 | 2u); }, false, LOCDBAS_NotInited},
      {"string outside", [](auto& b, auto& l) { SetWord(b, l.sections[0] + 8, 0x10000); }, false, LOCDBAS_NotInited},
      {"string unterminated",
       [](auto& b, auto& l) {
         // The first string is pointed at the last byte of its section, and that byte is made
         // non-zero. The string then has no terminator before the section ends.
         uint32_t size;
         std::memcpy(&size, &b[l.languageTable + 4], 4);
         SetWord(b, l.sections[0] + 8, size - 1);
         b[l.sections[0] + size - 1] = 'x';
       },
       false, LOCDBAS_NotInited},
      {"subtitles outside",
       [](auto& b, auto& l) { SetWord(b, l.languageTable + 8, 0x7FFFFFFFu); }, false, LOCDBAS_NotInited},
  };
  for (bool fromFile : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fromFile ? " file" : " memory"));
      // Each case damages its own copy, so the damages don't add up.
      std::vector<uint8_t> bytes = good;
      c.damage(bytes, layout);
      ErrCapture reports;
      const bool loaded =
          fromFile ? LoadFile(bytes, 0) : LoadInMemory(LOCDBAS_MainDatabase(), g_main, LOC_MAIN_BYTES, bytes, 0);
      EXPECT_EQ(loaded, c.accepted);
      // A refused load must leave a report, and an accepted one must leave none.
      EXPECT_EQ(reports.empty(), c.accepted);
      // In memory there is no file to name, so the name is looked for in file mode alone.
      if (!c.accepted && fromFile) { EXPECT_NE(reports.Text(0).find("localdat_e.bin"), std::string::npos) << reports.Text(0); }
      EXPECT_STREQ(LOCDBAS_GetString(25), c.text);
    }
  }
  // A section that fits in memory mode but not after the header in file mode.
  ErrCapture reports;
  EXPECT_FALSE(LoadFile(good, 0, 128));
  EXPECT_FALSE(reports.empty());
}

TEST_F(LocDbTest, FileModeRereadsAndAMissingFileIsNamed) {
  hudw::LocDesc d = TwoLanguages(0);
  ASSERT_TRUE(LoadFile(Bytes(d), 0));
  EXPECT_STREQ(LOCDBAS_GetString(7), "en seven");
  // entries[1] is the text of id 7. The new text is shorter, so the offsets in the file may move
  // as well.
  d.languages[0].entries[1].text = "en sept";
  Write("CODE/HUD/DATA/LOCALDAT_E.BIN", Bytes(d));
  // The database is not initialised again: the load by itself must go back to the disc.
  ASSERT_TRUE(LOCDBAS_LoadDatabase(LOCDBAS_MainDatabase(), 0, 0));
  EXPECT_STREQ(LOCDBAS_GetString(7), "en sept") << "every load reads the section again";

  ASSERT_TRUE(disc_.Erase("CODE/HUD/DATA/LOCALDAT_E.BIN"));
  ErrCapture reports;
  EXPECT_FALSE(LOCDBAS_LoadDatabase(LOCDBAS_MainDatabase(), 0, 0));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports.Text(0).find("localdat_e.bin"), std::string::npos) << reports.Text(0);
  // The text loaded before the file vanished is no longer answered: a failed load drops the old
  // contents.
  EXPECT_EQ(LOCDBAS_GetString(7), LOCDBAS_NotInited);
}

// A failed load of another language from the disc has read over the section of the one loaded
// before: every lookup then answers an error string, and no subtitle table stays installed, until
// a load succeeds.
TEST_F(LocDbTest, AFailedLoadOfAnotherLanguageLeavesNothingLoaded) {
  hudw::LocLayout layout;
  const std::vector<uint8_t> good = Bytes(TwoLanguages(LOC_FLAG_TRAIL), &layout);
  // Both directions are needed. With language 0 damaged, French is loaded first and has a subtitle
  // table to lose; with language 1 damaged, English is loaded first and has none.
  for (int32_t damaged : {0, 1}) {
    SCOPED_TRACE("language " + std::to_string(damaged) + " damaged");
    std::vector<uint8_t> bytes = good;
    SetWord(bytes, layout.sections[damaged] + 4, 0x10000);  // the first string's offset
    // The file already holds the damage, yet the other language loads: a load checks the section
    // of the language it is asked for.
    ASSERT_TRUE(LoadFile(bytes, 1 - damaged));
    ASSERT_STREQ(LOCDBAS_GetString(25), damaged ? "en twenty-five" : "fr twenty-five");
    EXPECT_EQ(SUBTITLE_HasTable(), damaged == 0);
    ErrCapture reports;
    EXPECT_FALSE(LOCDBAS_LoadDatabase(LOCDBAS_MainDatabase(), damaged, 1));
    EXPECT_EQ(reports.size(), 1u);
    for (int32_t id : {25, 7}) EXPECT_EQ(LOCDBAS_GetString(id), LOCDBAS_NotInited) << id;
    EXPECT_EQ(LOCDBAS_GetEntryData(7), nullptr);
    EXPECT_FALSE(SUBTITLE_HasTable());
    // A later good load recovers without a new LOCDBAS_InitDatabase.
    ASSERT_TRUE(LOCDBAS_LoadDatabase(LOCDBAS_MainDatabase(), 1 - damaged, 1));
    EXPECT_STREQ(LOCDBAS_GetString(7), damaged ? "en seven" : "fr seven");
  }
}

TEST(LocText, Utf8AndCase) {
  struct Utf8 {
    std::vector<uint8_t> bytes;
    uint32_t value;
    int32_t length;
  };
  // A length of 0 with value 0 means that no character was decoded. 0xC3 0xA9 gives 3 << 6 | 0x29
  // = 0xE9, and 0xE2 0x82 0xAC gives 2 << 12 | 2 << 6 | 0x2C = 0x20AC. 0x7F is refused although it
  // is a single byte, and so is 0x90, a continuation byte with no lead byte before it.
  const Utf8 utf8[] = {
      {{'A', 0}, 'A', 1},           {{0xC3, 0xA9, 0}, 0xE9, 2},  {{0x7F, 0}, 0, 0},
      {{0x90, 0}, 0, 0},            {{0xE2, 0x82, 0xAC, 0}, 0x20AC, 3},
      {{0xC3, 0}, 0, 0},  // a 0 inside a sequence ends the text
      {{0xE2, 0x82, 0}, 0, 0},      {{0xFF, 0}, 0, 0},
  };
  for (const Utf8& c : utf8) {
    // Starts at -1, so a decoder that leaves the length unwritten on refused input fails the test.
    int32_t length = -1;
    EXPECT_EQ(LOCDBAS_DecodeUtf8(c.bytes.data(), &length), c.value) << int(c.bytes[0]);
    EXPECT_EQ(length, c.length) << int(c.bytes[0]);
  }
  EXPECT_EQ(LOCDBAS_DecodeUtf8(utf8[1].bytes.data(), nullptr), 0xE9u);

  // The text is Latin-1, where a capital lies 0x20 below its small letter: 0xE0 becomes 0xC0.
  // 0xF0, 0xF7 and 0xFF stay as they are.
  uint8_t upper[] = {'a', 'z', 'A', '1', 0xE0, 0xEF, 0xF0, 0xF1, 0xF7, 0xF8, 0xFE, 0xFF};
  LOCDBAS_ToUpper(upper, sizeof upper);
  const uint8_t upperWant[] = {'A', 'Z', 'A', '1', 0xC0, 0xCF, 0xF0, 0xD1, 0xF7, 0xD8, 0xDE, 0xFF};
  EXPECT_EQ(std::memcmp(upper, upperWant, sizeof upper), 0);

  struct Title {
    std::string in, out;
  };
  // A letter after a space, '-', '/' or a digit starts a word, so "12abc" becomes "12Abc". Letters
  // inside a word keep their case, as "aBC" shows. Unlike LOCDBAS_ToUpper, the title case turns
  // 0xFF into 0xDF.
  const Title titles[] = {
      {"hello world", "Hello World"}, {"jean-luc/picard x", "Jean-Luc/Picard X"}, {"12abc def", "12Abc Def"},
      {"\xFF" "a \xE9t\xE9", "\xDF" "a \xC9t\xE9"}, {"aBC", "ABC"}, {"x", "X"},
  };
  for (const Title& t : titles) {
    std::string s = t.in;
    LOCDBAS_ToTitleCase(reinterpret_cast<uint8_t*>(s.data()), uint32_t(s.size()));
    EXPECT_EQ(s, t.out) << t.in;
  }
  std::string partial = "abc";
  // The length decides, not the terminator: with 0 not even the first letter changes.
  LOCDBAS_ToTitleCase(reinterpret_cast<uint8_t*>(partial.data()), 0);
  EXPECT_EQ(partial, "abc");
}

// The name tables and dialogue block, and the indexed names.
TEST_F(LocDbTest, LoadLanguageFillsTheLauncherTables) {
  hudw::LocDesc d;
  d.header[0] = 0xFF0000FFu;
  hudw::LocLanguage l;
  // The flags are 0, so ids are stored as they are. Ids left out, such as 182, show what the
  // tables hold for a missing text.
  for (int32_t id : {180, 181, 172, 173, 190, 192, 1821, 1823, 943, 534, 532, 941, 533, 945, 942, 955, 960})
    l.entries.push_back({id, "text " + std::to_string(id)});
  l.entries.push_back({189, std::string(100, 'n')});  // too long for a name entry
  l.entries.push_back({946, std::string(300, 'd')});  // too long for a dialogue entry
  d.languages.push_back(l);
  Write("CODE/HUD/DATA/LOCALDAT_E.BIN", Bytes(d));
  Write("CODE/HUD/DATA/HELPLOCALDAT_E.BIN", Bytes(d));

  static LauncherBlock block;
  static char namesA[LOC_NAME_ENTRIES * LOC_NAME_ENTRY + 16], namesB[LOC_NAME_ENTRIES * LOC_NAME_ENTRY + 16];
  static char dialog[LOC_DIALOG_BYTES + 16];
  // The '#' filling makes bytes that the load did not write recognisable, inside the tables and
  // behind them.
  std::memset(namesA, '#', sizeof namesA), std::memset(namesB, '#', sizeof namesB), std::memset(dialog, '#', sizeof dialog);
  // The block keeps addresses in 32 bits, so the static buffers have to lie where an address fits
  // that width.
  block.levelNames1 = uint32_t(uintptr_t(namesA));
  block.levelNames2 = uint32_t(uintptr_t(namesB));
  block.systemDialog = uint32_t(uintptr_t(dialog));
  // The block has to be set before LOCDBAS_LoadLanguage, which writes the tables through the
  // addresses in it.
  LAUNCH_SetBlock(&block);
  LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), g_main, LOC_MAIN_FILE, LOC_MAIN_BYTES);
  LOCDBAS_InitDatabase(LOCDBAS_HelpDatabase(), g_help, LOC_HELP_FILE, LOC_HELP_BYTES);
  ErrCapture reports;
  LOCDBAS_LoadLanguage();
  EXPECT_TRUE(reports.empty()) << reports.Text(0);
  EXPECT_STREQ(namesA + 1 * 64, "text 180");
  EXPECT_STREQ(namesA + 2 * 64, "text 181");
  EXPECT_STREQ(namesA + 3 * 64, " ") << "a missing text is a blank";
  EXPECT_EQ(std::string(namesA + 10 * 64), std::string(63, 'n')) << "cut to 63 and terminated";
  EXPECT_EQ(namesA[11 * 64], '#') << "entry 11 is not written";
  EXPECT_STREQ(namesB + 1 * 64, "text 172");
  EXPECT_STREQ(namesB + 5 * 64, " ") << "a name id of 0";
  EXPECT_STREQ(dialog + 0x0000, "text 943");
  EXPECT_STREQ(dialog + 0x0400, "text 533");
  EXPECT_STREQ(dialog + 0x0500, "");
  EXPECT_STREQ(dialog + 0x0900, "text 534");
  // A dialogue entry takes 256 bytes: of the 300 characters 255 stay, followed by the terminator.
  EXPECT_EQ(std::string(dialog + 0x1100), std::string(255, 'd'));
  EXPECT_STREQ(dialog + 0x1500, "text 942");
  EXPECT_STREQ(dialog + 0x1600, "");
  EXPECT_STREQ(dialog + 0x3000, "text 955");
  // A missing text shows the error string here, where the name tables put a blank.
  EXPECT_STREQ(dialog + 0x3200, "UNDEF_BAD");
  EXPECT_STREQ(dialog + 0x4500, "");
  EXPECT_EQ(dialog[0x4600], '#');
  EXPECT_EQ(LOCDBAS_HelpDatabase()->formatValid, 1);
  EXPECT_STREQ(LOCDBAS_GetHelpString(180), "text 180");

  EXPECT_EQ(LOCDBAS_GetIndexedString(0, false), nullptr);
  // Low indices count on from 190: 1 is id 190 and 3 is id 192. Index 0 has no name and answers
  // null.
  EXPECT_STREQ(LOCDBAS_GetIndexedString(1, false), "text 190");
  EXPECT_STREQ(LOCDBAS_GetIndexedString(22, true), "text 1823");
  EXPECT_EQ(LOCDBAS_GetIndexedString(22, false), nullptr);
  EXPECT_STREQ(LOCDBAS_GetIndexedString(3, false), "text 192");
  EXPECT_EQ(LOCDBAS_GetIndexedString(24, false), LOCDBAS_UndefBad) << "24 is 11: text 200 is not in the file";
  // Level 0 and level 12 both lie outside the named entries and read as a blank, not as null.
  EXPECT_STREQ(LOCDBAS_GetLevelNameA(0), " ");
  EXPECT_STREQ(LOCDBAS_GetLevelNameA(12), " ");
}

}  // namespace

namespace {

// The description hudtool and mkdisc read: escapes become code bytes, "negate" stores ids negated.
TEST(LocWriterJson, EscapesAndNegatedIds) {
  lvlw::Json json;
  std::string error;
  // In the raw string the JSON parser sees a doubled backslash and hands on a single one, so \x90
  // is still text when hudw::LocFromJson turns it into one byte.
  ASSERT_TRUE(lvlw::Json::Parse(R"({"negate": true, "header": ["0xFF00FF00", 5],
      "languages": [{"texts": {"232": "A\\x90\\x09B\u00e9", "-3": "x"}, "subtitles": "01020304"}]})", &json, &error)) << error;
  hudw::LocDesc d;
  ASSERT_TRUE(hudw::LocFromJson(json, &d, &error)) << error;
  EXPECT_EQ(d.flags, LOC_FLAG_NEGATED);
  EXPECT_EQ(d.header[0], 0xFF00FF00u);
  EXPECT_EQ(d.header[1], 5u);
  ASSERT_EQ(d.languages.size(), 1u);
  ASSERT_EQ(d.languages[0].entries.size(), 2u);
  EXPECT_EQ(d.languages[0].entries[0].id, -232);
  // The literal is split before B because B is a hex digit and would otherwise be read as part of
  // \x09.
  EXPECT_EQ(d.languages[0].entries[0].text, "A\x90\x09" "B\xE9") << "Latin-1 from UTF-8";
  EXPECT_EQ(d.languages[0].subtitles, (std::vector<uint8_t>{1, 2, 3, 4}));
  // Each of these parses as JSON, so the refusal comes from hudw::LocFromJson: an id that is no
  // number, a \x with one digit, a `languages` that is no list, and a character beyond Latin-1.
  for (const char* bad : {R"({"languages": [{"texts": {"x1": "a"}}]})", R"({"languages": [{"texts": {"1": "\\x9"}}]})",
                          R"({"languages": 3})", R"({"languages": [{"texts": {"1": "\u20ac"}}]})"}) {
    ASSERT_TRUE(lvlw::Json::Parse(bad, &json, &error));
    EXPECT_FALSE(hudw::LocFromJson(json, &d, &error)) << bad;
  }
  // The file stores one text count for all languages, so one language with 1 text and another with
  // 0 cannot be written.
  hudw::LocDesc twoSizes;
  twoSizes.languages.resize(2);
  twoSizes.languages[0].entries.resize(1);
  std::vector<uint8_t> out;
  EXPECT_FALSE(hudw::BuildLoc(twoSizes, &out, &error)) << "languages of different text counts";
}

// A language "like" an earlier one starts from its texts; its own replace them.
TEST(LocWriterJson, LanguagesLikeAnEarlierOne) {
  lvlw::Json json;
  std::string error;
  ASSERT_TRUE(lvlw::Json::Parse(R"({"languages": [{"texts": {"1": "one", "2": "two"}}, {"like": 0},
      {"like": 1, "texts": {"2": "deux"}}]})", &json, &error)) << error;
  hudw::LocDesc d;
  ASSERT_TRUE(hudw::LocFromJson(json, &d, &error)) << error;
  ASSERT_EQ(d.languages.size(), 3u);
  ASSERT_EQ(d.languages[2].entries.size(), 2u);
  EXPECT_EQ(d.languages[1].entries[1].text, "two");
  // Language 2 copies language 1, which has copied language 0, so "one" arrives through two steps
  // while "two" is replaced.
  EXPECT_EQ(d.languages[2].entries[0].text, "one");
  EXPECT_EQ(d.languages[2].entries[1].text, "deux");
  // `like` must be a whole number that names an earlier language. The first two rows point at the
  // language itself, and the last has a good `like` but a `texts` that is no object.
  for (const char* bad : {R"({"languages": [{"like": 0}]})", R"({"languages": [{"texts": {}}, {"like": 1}]})",
                          R"({"languages": [{"texts": {}}, {"like": -1}]})", R"({"languages": [{"texts": {}}, {"like": "0"}]})",
                          R"({"languages": [{"texts": {}}, {"like": 0.5}]})", R"({"languages": [{"texts": {}}, {"like": 0, "texts": 3}]})"}) {
    ASSERT_TRUE(lvlw::Json::Parse(bad, &json, &error));
    EXPECT_FALSE(hudw::LocFromJson(json, &d, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
