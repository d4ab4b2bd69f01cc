// test-labels: travelscreens menus faults
// The planet menu's staged loader against a stand-in for the asynchronous file layer that delays
// every operation and fails any one of them, packages whose tables do not hold together, the split
// of the planet package between the two buffers, the travel list, the zoom and the banner that
// arrives too late.
#include "HUD/planetmenu.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CORE/build_level.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/controller.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/hudmap.h"
#include "HUD/screen.h"
#include "SHARED/IO/asyncfile.h"
#include "SHARED/error_capture.h"
#include "tools/hudtool/w3dwriter.h"

namespace {

constexpr uint32_t kTriangle = 0x1000, kCross = 0x4000, kDown = 0x40, kUp = 0x10;

// The stand-in: files in memory, each operation busy for `delay` polls; operation number
// `failAt` (counting opens, reads and seeks from 1) ends in an error, or is refused at once.
struct FakeFiles {
  std::map<std::string, std::vector<uint8_t>> files;
  // With 2, an operation is still busy after the first poll and finishes on the second.
  int delay = 2;
  int failAt = 0;
  bool refuse = false;
  int operations = 0;
  // The open file.
  int32_t id = -1;
  // Points into the files map, so the bytes of an entry must stay as they are while it is open.
  const std::vector<uint8_t>* file = nullptr;
  uint64_t position = 0;
  int state = ASYNCFILE_NONE, countdown = 0;
  bool failing = false;
  int opens = 0, closes = 0;
  int64_t got = -1;  // bytes the last read gave

  // Every open, read and seek goes through here, so operation numbers follow the loader's own
  // order. A refusal returns false at once and the caller reports it. A failure returns true and
  // shows up as an error only after the delay, so the loader meets it while waiting.
  bool Start() {
    ++operations;
    if (operations == failAt && refuse) {
      state = ASYNCFILE_ERROR;
      return false;
    }
    failing = operations == failAt;
    state = ASYNCFILE_BUSY, countdown = delay;
    return true;
  }
} g_fake;

// The operation is counted even when the name is unknown. An open that is to fail later still
// hands out an id and counts as opened, so the loader has to close it; a refused one gives -1 and
// needs no close.
int32_t FakeOpen(const char* name) {
  auto it = g_fake.files.find(name);
  if (!g_fake.Start() || it == g_fake.files.end()) return -1;
  ++g_fake.opens;
  g_fake.file = &it->second, g_fake.position = 0;
  return g_fake.id = 0x100 + g_fake.opens;
}
// The bytes are copied at once although the operation is still busy, even for a read that ends in
// an error. What counts for the loader is therefore the state and FakeResult, not what already
// lies in the buffer.
int FakeRead(int32_t id, void* buffer, uint32_t size) {
  if (id != g_fake.id || !g_fake.Start()) return 0;
  // The planet loader never reads more than a buffer holds.
  EXPECT_LE(size, PLANET_BUFFER_BYTES);
  // A position at or past the end leaves nothing, so the read succeeds with 0 bytes. A package cut
  // to 100 bytes and read from 24 for 88 bytes gives 76.
  const uint64_t left = g_fake.position < g_fake.file->size() ? g_fake.file->size() - g_fake.position : 0;
  const uint64_t n = std::min<uint64_t>(std::min<uint64_t>(size, left), PLANET_BUFFER_BYTES);
  std::memcpy(buffer, g_fake.file->data() + g_fake.position, size_t(n));
  g_fake.position += n;
  g_fake.got = int64_t(n);
  return 1;
}
// The count is given only once the read is done; while it is busy, after an error or for another
// id the answer is -1.
int64_t FakeResult(int32_t id) { return id == g_fake.id && g_fake.state == ASYNCFILE_DONE ? g_fake.got : -1; }
// The offset is taken from the start of the file whatever the third argument says.
int FakeSeek(int32_t id, int64_t offset, int) {
  if (id != g_fake.id || !g_fake.Start()) return 0;
  g_fake.position = uint64_t(offset);
  return 1;
}
int FakeState(int32_t id) { return id == g_fake.id ? g_fake.state : 0; }
// An id that is not the open one is ignored and not counted. With nothing open the stored id is
// -1, so closing -1 would count and upset the tests' comparison of opens with closes.
void FakeClose(int32_t id) {
  if (id != g_fake.id) return;
  ++g_fake.closes;
  g_fake.id = -1, g_fake.state = ASYNCFILE_NONE;
}
// Time passes only here: an operation never finishes unless the loader polls, and a poll with
// nothing busy changes nothing.
void FakePoll() {
  if (g_fake.state != ASYNCFILE_BUSY || --g_fake.countdown > 0) return;
  g_fake.state = g_fake.failing ? ASYNCFILE_ERROR : ASYNCFILE_DONE;
}
const PlanetFileOps kFake = {FakeOpen, FakeRead, FakeSeek, FakeState, FakeClose, FakePoll, FakeResult};

// One filled rectangle over the whole picture; its far corner is inclusive, hence width - 1 and
// height - 1.
std::vector<uint8_t> Picture(uint32_t w, uint32_t h, uint32_t colour) {
  hudw::SpriteDesc d;
  d.width = w, d.height = h;
  hudw::SpriteShape s;
  s.p[2] = int32_t(w) - 1, s.p[3] = int32_t(h) - 1, s.colour = colour;
  d.shapes.push_back(s);
  std::vector<uint8_t> gim;
  std::string error;
  EXPECT_TRUE(hudw::BuildSprite(d, {}, &gim, &error)) << error;
  return gim;
}
// Twelve pictures, the map first. Entry n is at index n - 1, and each small one has its own
// colour.
std::vector<std::vector<uint8_t>> PlanetFiles() {
  std::vector<std::vector<uint8_t>> files{Picture(64, 32, 0xFF402010u)};
  for (uint32_t n = 2; n <= 12; ++n) files.push_back(Picture(16, 16, 0xFF000000u | n * 0x10u));
  return files;
}
std::vector<uint8_t> BannerPackage() {
  std::vector<std::vector<uint8_t>> files;
  for (uint32_t n = 1; n <= 10; ++n) files.push_back(Picture(32, 8, 0xFF000000u | n << 16));
  return hudw::BuildPakk(files);
}
// Used to damage a package in place. The words these tests touch are the flags at 4, the entry
// count at 12, and for entry n its offset at 16 + 8 * (n - 1) and its size 4 bytes further on:
// entry 3 has them at 32 and 36.
void Put32(std::vector<uint8_t>* b, uint32_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }
// The picture's pixels (its last bytes): registering a picture rewrites its header in place.
bool SamePixels(const uint8_t* placed, const uint8_t* file, uint32_t size) {
  // Below 64 bytes the answer is false, which also keeps the subtraction from reaching in front of
  // the picture.
  return size >= 64 && std::memcmp(placed + size - 64, file + size - 64, 64) == 0;
}
uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class PlanetMenu : public hudwidgets::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    GAME_StateModuleReset();
    SCREEN_ModuleReset();
    SCRNPLANET_ModuleReset();
    CONTROLLER_SetEnabledMask(0x200);
    g_fake = FakeFiles{};
    g_fake.files[PLANET_PACKAGE] = hudw::BuildPakk(PlanetFiles());
    g_fake.files[PLANET_BANNER_PACKAGE] = BannerPackage();
    SCRNPLANET_SetFileOps(&kFake);
  }
  void TearDown() override {
    CONTROLLER_SetPressed(1, 0);
    SCRNPLANET_ModuleReset();
    WidgetTest::TearDown();
  }
  static void Update(uint32_t pressed = 0) {
    CONTROLLER_SetPressed(1, pressed);
    SCRNPLANET_Update();
  }
  // Updates until the loader rests (idle, or waiting for a banner request), at most `limit`.
  static std::vector<int32_t> Run(int limit = 200) {
    // A state is noted only when it differs from the last one, so waiting over several updates
    // leaves one entry. The first sample comes after the first update, and reaching the limit is
    // not an error here: the caller's expectations have to notice it.
    std::vector<int32_t> states;
    for (int i = 0; i < limit; ++i) {
      Update();
      if (states.empty() || states.back() != SCRNPLANET_State().loaderState)
        states.push_back(SCRNPLANET_State().loaderState);
      const int32_t st = SCRNPLANET_State().loaderState;
      // State 10 alone is not rest: the wanted banner must also equal the loaded one, otherwise
      // the next update would start reading it.
      if (st == 0 || (st == 10 && g_fake.state != ASYNCFILE_BUSY && SCRNPLANET_State().wantedBanner ==
                                                                          SCRNPLANET_State().loadedBanner))
        break;
    }
    return states;
  }
  // Opens the screen on level 3's row, levels 1 and 3 done, with the good planet package and the
  // banners, one of them damaged, and runs the loader until it rests.
  static void LoadDamaged(const std::vector<uint8_t>& good, bool banner,
                          const std::function<void(std::vector<uint8_t>*)>& damage) {
    SCRNPLANET_ModuleReset();
    g_fake = FakeFiles{};
    g_fake.files[PLANET_PACKAGE] = good;
    g_fake.files[PLANET_BANNER_PACKAGE] = BannerPackage();
    damage(&g_fake.files[banner ? PLANET_BANNER_PACKAGE : PLANET_PACKAGE]);
    SCRNPLANET_SetFileOps(&kFake);
    DoneLevels({1, 3});
    SCRNPLANET_Enter();
    // Chosen before the first update, so that level 3's banner is the first one asked for.
    Select(3);
    Run();
  }
  static void DoneLevels(std::initializer_list<uint32_t> levels) {
    for (const uint32_t l : levels) GS_SetLevelDone(l, 1);
  }
  // Selects the list row that holds `level`.
  static void Select(int32_t level) {
    // Sets the selection directly, without a key press. If no row holds the level, the selection
    // stays where it was.
    MenuList* list = SCRNPLANET_List();
    for (uint32_t i = 0; i < list->count; ++i)
      if (list->items[i]->values[0] == level) list->selected = int32_t(i);
  }
};

TEST_F(PlanetMenu, TravelLevelsAndWhereTheyLead) {
  for (uint32_t l = 1; l <= 11; ++l) GS_SetLevelDone(l, 1);
  SCRNPLANET_Enter();
  MenuList* list = SCRNPLANET_List();
  std::vector<int32_t> levels;
  for (uint32_t i = 0; i < list->count; ++i) levels.push_back(list->items[i]->values[0]);
  // Levels 5, 9 and 11 are finished too, yet they are not offered.
  EXPECT_EQ(levels, (std::vector<int32_t>{1, 2, 3, 4, 6, 7, 8, 10}));
  EXPECT_EQ(SCRNPLANET_Destination(6), 6);
  GS_MarkLevelVisited(23);
  EXPECT_EQ(SCRNPLANET_Destination(6), 23);
  EXPECT_EQ(SCRNPLANET_Destination(7), 7);
  // The level being played acts as TRIANGLE: without a previous screen, back to play.
  static_assert(GAME_LEVEL_NUMBER == 6);
  // Level 23 has been visited by now, so this row's destination is 23; picking it still returns to
  // play and leaves no travel level, because 6 is the level being played.
  Select(6);
  Update(kCross);
  GameStateMachine m;
  GAME_GetStateRecord(&m);
  EXPECT_EQ(m.requested, GAME_STATE_PLAY);
  EXPECT_EQ(GS_GetTravelLevel(), -1);
  // Clears the play request of the first pick before the second one is made.
  GAME_StateModuleReset();
  Select(3);
  Update(kCross);
  EXPECT_EQ(GS_GetTravelLevel(), 3);
  EXPECT_EQ(GS_GetDestinationLevel(), 3);
}

TEST_F(PlanetMenu, LoadsInStagesAndAFailureAnywhereEndsItQuietly) {
  DoneLevels({1, 3});
  SCRNPLANET_Enter();
  Select(3);
  const std::vector<int32_t> states = Run();
  // After the banner's steps 11 and 12 the loader returns to 10, where it waits for the next
  // selection with the banner package still open.
  EXPECT_EQ(states, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 10}));
  const PlanetMenuState& s = SCRNPLANET_State();
  ASSERT_TRUE(s.planetReady);
  EXPECT_EQ(s.leadingEntries, 11u) << "all but the last entry stay in buffer 0";
  EXPECT_NE(s.backgroundSlot, 0);
  EXPECT_NE(s.levelSlots[3], 0);
  // Counted as level - 1, so 2 stands for level 3.
  EXPECT_EQ(s.loadedBanner, 2);
  ASSERT_NE(s.bannerPicture, nullptr);
  const std::vector<uint8_t>& banners = g_fake.files[PLANET_BANNER_PACKAGE];
  const uint32_t entry = uint32_t(SCRNPLANET_BannerIndex(3)) + 1;
  const uint32_t offset = Get32(banners, 16 + 8 * (entry - 1)), size = Get32(banners, 20 + 8 * (entry - 1));
  EXPECT_EQ(s.bannerSize, size);
  EXPECT_TRUE(SamePixels(s.bannerPicture, banners.data() + offset, size));
  SCRNPLANET_Draw();
  SCRNPLANET_Exit();
  EXPECT_EQ(g_fake.opens, g_fake.closes);

  // Each operation in turn fails (an error) or is refused: the loading ends quietly and the list
  // works on. A failed banner seek or read leaves the loader waiting for the next request.
  ASSERT_EQ(g_fake.operations, 10) << "two opens, seven reads, one seek";
  for (const bool refuse : {false, true}) {
    for (int fail = 1; fail <= 10; ++fail) {
      SCOPED_TRACE(testing::Message() << "operation " << fail << (refuse ? " refused" : " fails"));
      SCRNPLANET_ModuleReset();
      // Keeps the packages and sets everything else, the operation count included, back to its
      // defaults. The finished levels survive the module reset, which is why the list still has
      // two rows further down.
      g_fake = FakeFiles{g_fake.files};
      g_fake.failAt = fail, g_fake.refuse = refuse;
      SCRNPLANET_SetFileOps(&kFake);
      SCRNPLANET_Enter();
      Select(3);
      Run();
      // Operations 9 and 10 are the seek and the read of level 3's banner. Failing up to 8 ends
      // the loading; a failed or refused seek, or a read that ends in an error, leaves the loader
      // at 10; a refused read ends it as well.
      const int32_t rest = fail <= 8 || (fail == 10 && refuse) ? 0 : 10;
      EXPECT_EQ(SCRNPLANET_State().loaderState, rest);
      if (rest == 0) {
        // An idle loader holds no file.
        EXPECT_EQ(SCRNPLANET_State().file, -1);
      }
      // The map needs operations 1 to 5, so any failure from 6 on still leaves it up.
      EXPECT_EQ(SCRNPLANET_State().planetReady, fail >= 6) << "the map comes before the banners";
      EXPECT_EQ(SCRNPLANET_State().bannerPicture, nullptr);
      EXPECT_EQ(SCRNPLANET_List()->count, 2u);
      Update(kUp);
      EXPECT_EQ(SCRNPLANET_List()->selected, 0);
      SCRNPLANET_Draw();
      // The screen is closed before the count, since a loader resting at 10 keeps its file open
      // until then.
      SCRNPLANET_Exit();
      EXPECT_EQ(g_fake.opens, g_fake.closes);
    }
  }
}

TEST_F(PlanetMenu, ASecondEntryBeyondTheBufferPutsEveryEntryInBufferOne) {
  // Entry 1 starts far into the file, so entry 2 starts past 131,868 bytes.
  std::vector<std::vector<uint8_t>> files = PlanetFiles();
  std::vector<uint8_t> pack = hudw::BuildPakk(files);
  // Moves entry 1 to byte 131,000, inside buffer 0, while its own length carries entry 2 over the
  // end. No entry then lies whole in the first buffer.
  const uint32_t first = Get32(pack, 16), shift = 131000 - first;
  std::vector<uint8_t> moved(pack.size() + shift, 0);
  std::memcpy(moved.data(), pack.data(), first);
  std::memcpy(moved.data() + 131000, pack.data() + first, pack.size() - first);
  // Every offset moves by the same amount and the sizes stay, so the table still holds together.
  for (uint32_t n = 0; n < 12; ++n) Put32(&moved, 16 + 8 * n, Get32(pack, 16 + 8 * n) + shift);
  ASSERT_GT(Get32(moved, 24), PLANET_BUFFER_BYTES);
  g_fake.files[PLANET_PACKAGE] = moved;
  DoneLevels({1});
  SCRNPLANET_Enter();
  Run();
  const PlanetMenuState& s = SCRNPLANET_State();
  ASSERT_TRUE(s.planetReady);
  EXPECT_EQ(s.leadingEntries, 0u);
  EXPECT_TRUE(SamePixels(s.buffer1, moved.data() + 131000, uint32_t(files[0].size()))) << "entry 1 at buffer 1's start";
  // The banner room follows the pictures, on an 8-byte boundary; the bound allows it to start less
  // than 8 bytes short of the package's end.
  EXPECT_GT(s.bannerStart, s.buffer1 + pack.size() - first - 8);
  EXPECT_EQ(uintptr_t(s.bannerStart) % 8, 0u);
}

TEST_F(PlanetMenu, PackagesWhoseTablesDoNotHoldEndTheLoadingQuietly) {
  const std::vector<uint8_t> good = hudw::BuildPakk(PlanetFiles());
  struct Case {
    const char* what;
    bool banner;
    void (*damage)(std::vector<uint8_t>*);
  };
  const Case cases[] = {
      {"entry 1 below 24", false, [](std::vector<uint8_t>* b) { Put32(b, 16, 8); }},
      {"entry 1 inside the table", false, [](std::vector<uint8_t>* b) { Put32(b, 16, 64); }},
      {"offsets out of order", false,
       [](std::vector<uint8_t>* b) {
         // Entries 3 and 4 exchange their offsets but keep their sizes.
         const uint32_t third = Get32(*b, 16 + 8 * 2);
         Put32(b, 16 + 8 * 2, Get32(*b, 16 + 8 * 3));
         Put32(b, 16 + 8 * 3, third);
       }},
      {"eleven entries", false, [](std::vector<uint8_t>* b) { Put32(b, 12, 11); }},
      {"a middle entry past its buffer's bytes", false, [](std::vector<uint8_t>* b) { Put32(b, 16 + 8 * 3 + 4, 0x7FFFFFF0u); }},
      {"the last entry past the buffer", false, [](std::vector<uint8_t>* b) { Put32(b, 16 + 8 * 11 + 4, 0x30000u); }},
      {"not a package", false, [](std::vector<uint8_t>* b) { (*b)[0] = 'X'; }},
      {"the planet entries fill buffer 1 to within 8 bytes: no banner room", false,
       [](std::vector<uint8_t>* b) { Put32(b, 16 + 8 * 11 + 4, PLANET_BUFFER_BYTES - 3); }},
      {"banner count past its table", true, [](std::vector<uint8_t>* b) { Put32(b, 12, 4000); }},
      {"banner entry 1 below 24", true, [](std::vector<uint8_t>* b) { Put32(b, 16, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadDamaged(good, c.banner, c.damage);
    EXPECT_EQ(SCRNPLANET_State().loaderState, 0);
    // Planet pictures survive a damaged banner package and the case without banner room. The
    // latter is recognised by the words in its label, so rewording the label changes what is
    // expected.
    EXPECT_EQ(SCRNPLANET_State().planetReady, c.banner || std::string(c.what).find("banner room") != std::string::npos);
    EXPECT_EQ(SCRNPLANET_State().bannerPicture, nullptr);
    EXPECT_EQ(SCRNPLANET_State().file, -1);
    SCRNPLANET_Draw();
    SCRNPLANET_Exit();
  }
  // A banner entry too big for the banner room is skipped and not asked again.
  SCRNPLANET_ModuleReset();
  g_fake = FakeFiles{};
  g_fake.files[PLANET_PACKAGE] = good;
  std::vector<uint8_t> banners = BannerPackage();
  // The index counts from 0 and package entries from 1. The banner is given the size of a whole
  // buffer, more than is left behind the planet pictures.
  const uint32_t entry = uint32_t(SCRNPLANET_BannerIndex(3)) + 1;
  Put32(&banners, 20 + 8 * (entry - 1), PLANET_BUFFER_BYTES);
  g_fake.files[PLANET_BANNER_PACKAGE] = banners;
  SCRNPLANET_SetFileOps(&kFake);
  SCRNPLANET_Enter();
  Select(3);
  Run();
  // Taken once the loader rests; five more updates must add nothing to it.
  const int operations = g_fake.operations;
  for (int i = 0; i < 5; ++i) Update();
  EXPECT_EQ(SCRNPLANET_State().loaderState, 10);
  // The banner counts as loaded although there is no picture. That makes wanted and loaded equal
  // and stops the loader from asking again.
  EXPECT_EQ(SCRNPLANET_State().loadedBanner, 2);
  EXPECT_EQ(SCRNPLANET_State().bannerPicture, nullptr);
  EXPECT_EQ(g_fake.operations, operations) << "no seek for it";
}

// A damaged package is reported once, naming it and what is wrong; the screen goes on without
// its pictures (a damaged banner package: with the map, without the banners).
TEST_F(PlanetMenu, DamagedPackagesAreReportedByName) {
  const std::vector<uint8_t> good = hudw::BuildPakk(PlanetFiles());
  struct Case {
    const char* what;
    bool banner;
    std::function<void(std::vector<uint8_t>*)> damage;
    const char* message;  // after the package's name
  };
  // Sizes in the messages follow from reading 24 bytes first and then the rest of the table.
  // Twelve entries end at 16 + 12 * 8 = 112, so the second read asks for 88 bytes, and a file of
  // 100 bytes has 76 left.
  const Case cases[] = {
      {"cut short in its last picture", false, [](std::vector<uint8_t>* b) { b->resize(b->size() - 100); },
       " is cut short: 1 of its pictures (entry 12 on) lie past its end; they are left out"},
      {"cut short in its table", false, [](std::vector<uint8_t>* b) { b->resize(100); },
       " is cut short: a read of 88 bytes of its header and table gave 76"},
      {"bad flags", false, [](std::vector<uint8_t>* b) { Put32(b, 4, Get32(*b, 4) + 0x100); },
       " is not a PAKK package (tag or version); the screen goes on without its pictures"},
      {"the extra word flag", false, [](std::vector<uint8_t>* b) { Put32(b, 4, Get32(*b, 4) | 1); },
       " has an extra word before its table, which these packages never have"},
      {"a huge count", false, [](std::vector<uint8_t>* b) { Put32(b, 12, 0x10000000u); },
       " has a table that runs into its first entry"},
      {"a count past the entries", false, [](std::vector<uint8_t>* b) { Put32(b, 12, 200); },
       " has a table"},
      {"an empty entry", false, [](std::vector<uint8_t>* b) { Put32(b, 16 + 8 * 4 + 4, 0); },
       " has a table of 12 entries that does not hold its 12 pictures"},
      {"banners cut short", true, [](std::vector<uint8_t>* b) { b->resize(30); }, " is cut short: a read of"},
      {"banners with a huge count", true, [](std::vector<uint8_t>* b) { Put32(b, 12, 0xFFFFFFF0u); },
       " has a table that runs into its first entry; the screen goes on without its banners"},
      {"an empty banner", true,
       [](std::vector<uint8_t>* b) { Put32(b, 20 + 8 * uint32_t(SCRNPLANET_BannerIndex(3)), 0); },
       " entry 5 is empty; the banner is left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, made before the loading, so that the count of 1 belongs to this
    // case alone.
    ErrCapture reports;
    LoadDamaged(good, c.banner, c.damage);
    ASSERT_EQ(reports.size(), 1u) << (reports.size() > 1 ? reports.Text(1) : "");
    const std::string name = std::string("Planet menu: ") + (c.banner ? PLANET_BANNER_PACKAGE : PLANET_PACKAGE);
    // Searching backwards from position 0 makes this a test of the beginning only; the rest of the
    // message may differ.
    EXPECT_EQ(reports.Text(0).rfind(name + c.message, 0), 0u) << reports.Text(0);
    // Depends on the wording of the first case's label, the one damage after which both the
    // remaining pictures and the banners still load.
    const bool picturesLeft = std::string(c.what).find("last picture") != std::string::npos;
    EXPECT_EQ(SCRNPLANET_State().planetReady, c.banner || picturesLeft);
    if (picturesLeft) {
      EXPECT_EQ(SCRNPLANET_State().levelSlots[10], 0) << "level 10 shows entry 12, which is cut";
      EXPECT_NE(SCRNPLANET_State().levelSlots[3], 0);
    }
    EXPECT_EQ(SCRNPLANET_State().bannerPicture != nullptr, picturesLeft) << "the banners come after the map";
    SCRNPLANET_Draw();
    SCRNPLANET_Exit();
    EXPECT_EQ(g_fake.opens, g_fake.closes);
  }
}

TEST_F(PlanetMenu, ZoomStepsBackBeforeTheFocusMovesAndABannerTooLateIsDropped) {
  DoneLevels({3, 7});
  SCRNPLANET_Enter();
  Select(3);
  Update();
  EXPECT_EQ(SCRNPLANET_State().focusRow, 2);
  // Nine updates take the zoom from 1 to 10; the others show that it stays there.
  for (int i = 0; i < 20; ++i) Update();
  EXPECT_EQ(SCRNPLANET_State().zoomStep, 10);
  const PlanetZoom full = SCRNPLANET_Zoom(*SCRNPLANET_Level(3), 10);
  EXPECT_EQ(full.x, 316);
  EXPECT_EQ(full.y, 150);
  EXPECT_EQ(full.size, 128);
  // Step 1 covers a tenth of the way from 20 to 128, cut to a whole number: 20 + 10 = 30.
  EXPECT_EQ(SCRNPLANET_Zoom(*SCRNPLANET_Level(3), 1).size, 20 + 108 / 10);
  // The loader now waits for banner requests; the banner of level 3 is in.
  ASSERT_EQ(SCRNPLANET_State().loadedBanner, 2);
  // To level 7 (the next row): the zoom steps back to 1, one update moves the focus, nine zoom in.
  Update(kDown);
  // The update with the key press already steps back, from 10 to 9. The 1 appears twice in the
  // expected list because the focus moves in an update of its own, without zooming.
  std::vector<int32_t> steps{SCRNPLANET_State().zoomStep};
  for (int i = 0; i < 18; ++i) Update(), steps.push_back(SCRNPLANET_State().zoomStep);
  EXPECT_EQ(steps, (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(SCRNPLANET_State().focusRow, 6);
  ASSERT_EQ(SCRNPLANET_State().loadedBanner, 6);
  // Back to level 3 and, while its banner is read, on to level 7 again: level 3's banner is dropped
  // when it arrives and level 7's is asked for.
  g_fake.delay = 3;
  Update(kUp);
  Update();
  ASSERT_EQ(SCRNPLANET_State().loaderState, 11);
  // The number changes when the banner is asked for, not when it arrives. On arrival it can thus
  // be compared with the banner wanted by then.
  ASSERT_EQ(SCRNPLANET_State().loadedBanner, 2);
  Update(kDown);
  while (SCRNPLANET_State().loaderState != 10) Update();
  EXPECT_EQ(SCRNPLANET_State().bannerPicture, nullptr) << "the banner that came too late";
  // Now level 7's banner is asked for again, although it had been loaded before.
  Run();
  EXPECT_EQ(SCRNPLANET_State().loadedBanner, 6);
  ASSERT_NE(SCRNPLANET_State().bannerPicture, nullptr);
  const std::vector<uint8_t>& banners = g_fake.files[PLANET_BANNER_PACKAGE];
  const uint32_t entry = uint32_t(SCRNPLANET_BannerIndex(7)) + 1;
  EXPECT_TRUE(SamePixels(SCRNPLANET_State().bannerPicture, banners.data() + Get32(banners, 16 + 8 * (entry - 1)),
                         Get32(banners, 20 + 8 * (entry - 1))));
  SCRNPLANET_Draw();
}

}  // namespace
