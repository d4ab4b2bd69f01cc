// test-labels: gamestate launcher faults
// The launcher's saved game: a round trip through the file, and damaged files refused with the
// block and the file left as they were.
#include "launcher/save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/gamestate_accessors.h"
#include "CORE/launch.h"
#include "SHARED/signature.h"

namespace {

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<char>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), std::streamsize(data.size()));
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

GameStateBlock* StateOf(LauncherBlock* b) { return reinterpret_cast<GameStateBlock*>(b->gameState); }
GameStateAuxBlock* AuxOf(LauncherBlock* b) { return reinterpret_cast<GameStateAuxBlock*>(b->auxState); }

class LauncherSave : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dpx1-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    dir = root + "/data/dpx1";  // created by the first save
    std::memset(block.get(), 0, sizeof(LauncherBlock));
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  // A game in progress, written through the game's own accessors.
  void PlaySomething(LauncherBlock* b) {
    GS_Attach(StateOf(b), 0);
    GS_AttachAux(AuxOf(b), 0);
    GameStateBlock* s = StateOf(b);
    s->bolts = 4321;
    s->heroExperience = 1800;
    s->framesPlayed = 108000;
    GS_MarkLevelVisited(6);
    GS_SetLevelSwitch(6, 0x6950A9FB, 1);
    GS_AddVendorWeapon(7);
    GS_CollectTitaniumBolt(6, 1);
    s->musicVolume = 90;
    GS_StoreSlotSummary(2, s);
  }

  std::string root, dir;
  std::unique_ptr<LauncherBlock> block = std::make_unique<LauncherBlock>();
};

TEST_F(LauncherSave, FolderFromOptionOrDataHome) {
  EXPECT_EQ(LSAVE_ResolveDir("/given"), "/given");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  std::string keepXdg = oldXdg ? oldXdg : "", keepHome = oldHome ? oldHome : "";
  setenv("HOME", "/home/player", 1);
  setenv("XDG_DATA_HOME", "/xdg", 1);
  EXPECT_EQ(LSAVE_ResolveDir(""), "/xdg/dpx1");
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(LSAVE_ResolveDir(""), "/home/player/.local/share/dpx1");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(LSAVE_ResolveDir(""), "/home/player/.local/share/dpx1");
  if (oldXdg) setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
  if (oldHome) setenv("HOME", keepHome.c_str(), 1);
  else unsetenv("HOME");
}

TEST_F(LauncherSave, PlayStateSurvivesTheNextRunAndALauncherRestart) {
  std::string msg;
  EXPECT_EQ(LSAVE_Load(dir, block.get(), &msg), LSAVE_NO_SAVE) << msg;
  PlaySomething(block.get());
  ASSERT_TRUE(LSAVE_Store(dir, block.get(), &msg)) << msg;
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"dpx1.sav"});  // no temporary left behind

  // The next run of the module attaches the same block: the play state is all there.
  GS_Attach(StateOf(block.get()), 0);
  EXPECT_EQ(StateOf(block.get())->bolts, 4321);

  // A new launcher starts from a cleared block and loads the save before the first run.
  auto fresh = std::make_unique<LauncherBlock>();
  std::memset(fresh.get(), 0, sizeof(LauncherBlock));
  ASSERT_EQ(LSAVE_Load(dir, fresh.get(), &msg), LSAVE_LOADED) << msg;
  EXPECT_EQ(std::memcmp(fresh->gameState, block->gameState, sizeof block->gameState), 0);
  EXPECT_EQ(std::memcmp(fresh->auxState, block->auxState, GS_AUX_BLOCK_SIZE), 0);
  GS_Attach(StateOf(fresh.get()), 0);  // valid: not reset
  EXPECT_EQ(GS_GetLevelSwitch(6, 0x6950A9FB), 1);
  EXPECT_EQ(GS_IsLevelVisited(6), 1);
  EXPECT_EQ(GS_IsTitaniumBoltFound(6, 1), 1);
  EXPECT_EQ(StateOf(fresh.get())->heroExperience, 1800);
  EXPECT_EQ(AuxOf(fresh.get())->slots[2].musicVolume, 90);

  // A later save replaces the earlier one.
  StateOf(fresh.get())->bolts = 99;
  ASSERT_TRUE(LSAVE_Store(dir, fresh.get(), &msg)) << msg;
  std::memset(block.get(), 0, sizeof(LauncherBlock));
  ASSERT_EQ(LSAVE_Load(dir, block.get(), &msg), LSAVE_LOADED) << msg;
  EXPECT_EQ(StateOf(block.get())->bolts, 99);
}

// A save whose checksums hold but whose values the game cannot use: each value is brought into
// its range in the loaded block and named in the message; the rest of the game loads as saved,
// and the file stays as it was.
TEST_F(LauncherSave, OutOfRangeValuesAreBroughtIntoRangeAndTheFileIsKept) {
  struct Case {
    const char* what;
    std::function<void(GameStateBlock*)> damage;
    std::function<bool(const GameStateBlock*)> fixed;
    const char* note;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"music volume -1", [](GameStateBlock* g) { g->musicVolume = -1; }, [](const GameStateBlock* g) { return g->musicVolume == 0; },
       "; its music volume -1 is outside 0 to 255, 0 is used"},
      {"music volume 256", [](GameStateBlock* g) { g->musicVolume = 256; },
       [](const GameStateBlock* g) { return g->musicVolume == 255; }, "; its music volume 256 is outside 0 to 255, 255 is used"},
      {"music volume 0x7FFFFFFF", [](GameStateBlock* g) { g->musicVolume = 0x7FFFFFFF; },
       [](const GameStateBlock* g) { return g->musicVolume == 255; }, "; its music volume 2147483647 is outside 0 to 255"},
      {"effects volume 300", [](GameStateBlock* g) { g->effectsVolume = 300; },
       [](const GameStateBlock* g) { return g->effectsVolume == 255; }, "; its effects volume 300 is outside 0 to 255"},
      {"NaN camera scale", [&](GameStateBlock* g) { g->cameraYawScale = nan; },
       [](const GameStateBlock* g) { return g->cameraYawScale == 1.0f; }, "; its camera yaw scale is no number, 1.0 is used"},
      {"infinite pitch scale", [](GameStateBlock* g) { g->cameraPitchScale = -std::numeric_limits<float>::infinity(); },
       [](const GameStateBlock* g) { return g->cameraPitchScale == -1.0f; }, "; its camera pitch scale is no number, -1.0 is used"},
      {"current level 1000", [](GameStateBlock* g) { g->currentLevel = 1000; },
       [](const GameStateBlock* g) { return g->currentLevel == 1; }, "; its current level 1000 is outside 0 to 24, level 1 is used"},
      {"current level 25", [](GameStateBlock* g) { g->currentLevel = 25; }, [](const GameStateBlock* g) { return g->currentLevel == 1; },
       "; its current level 25 is outside"},
      {"weapon id 1000", [](GameStateBlock* g) { g->currentWeapon = 1000; },
       [](const GameStateBlock* g) { return g->currentWeapon == 0; }, "; its current weapon 1000 is no weapon id (0 to 24), none is used"},
      {"quick-select weapon -5", [](GameStateBlock* g) { g->quickSelect[3] = -5; },
       [](const GameStateBlock* g) { return g->quickSelect[3] == 0; }, "; its quick-select slot 4 -5 is no weapon id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string msg;
    std::memset(block.get(), 0, sizeof(LauncherBlock));
    PlaySomething(block.get());
    StateOf(block.get())->currentLevel = 6;
    StateOf(block.get())->quickSelect[0] = 3;
    c.damage(StateOf(block.get()));
    ASSERT_TRUE(LSAVE_Store(dir, block.get(), &msg)) << msg;
    const std::vector<char> file = ReadFile(LSAVE_FilePath(dir));
    auto loaded = std::make_unique<LauncherBlock>();
    std::memset(loaded.get(), 0, sizeof(LauncherBlock));
    ASSERT_EQ(LSAVE_Load(dir, loaded.get(), &msg), LSAVE_LOADED) << msg;
    EXPECT_EQ(msg.rfind("loaded the saved game " + LSAVE_FilePath(dir) + c.note, 0), 0u) << msg;
    EXPECT_EQ(msg.find(';', msg.find(';') + 1), std::string::npos) << "one note: " << msg;
    EXPECT_TRUE(c.fixed(StateOf(loaded.get())));
    EXPECT_EQ(StateOf(loaded.get())->bolts, 4321) << "the rest as saved";
    EXPECT_EQ(ReadFile(LSAVE_FilePath(dir)), file) << "the file is not rewritten";
  }
  // A save of values in range loads with no note.
  std::string msg;
  std::memset(block.get(), 0, sizeof(LauncherBlock));
  PlaySomething(block.get());
  ASSERT_TRUE(LSAVE_Store(dir, block.get(), &msg)) << msg;
  ASSERT_EQ(LSAVE_Load(dir, block.get(), &msg), LSAVE_LOADED) << msg;
  EXPECT_EQ(msg, "loaded the saved game " + LSAVE_FilePath(dir));
}

TEST_F(LauncherSave, DamagedFilesAreRefusedAndKept) {
  std::string msg;
  PlaySomething(block.get());
  ASSERT_TRUE(LSAVE_Store(dir, block.get(), &msg)) << msg;
  const std::string path = LSAVE_FilePath(dir);
  const std::vector<char> good = ReadFile(path);
  ASSERT_EQ(good.size(), 32u + GS_BLOCK_SIZE + GS_AUX_BLOCK_SIZE);

  auto flipped = [&](size_t at) {
    std::vector<char> v = good;
    v[at] ^= 0x40;
    return v;
  };
  auto versioned = [&](uint32_t version) {
    // A header of another version, with a consistent header checksum, is named as such.
    std::vector<char> v = good;
    std::memcpy(&v[8], &version, 4);
    uint32_t headerCrc = SIG_CalcSignature(v.data(), 28);
    std::memcpy(&v[28], &headerCrc, 4);
    return v;
  };
  const std::vector<char> megabyte = [&] {
    auto v = good;
    v.resize(1 << 20, 'x');
    return v;
  }();
  struct Case { const char* what; std::vector<char> data; std::string message; };
  const Case cases[] = {
      {"empty", {}, "is truncated (0 bytes)"},
      {"torn header", std::vector<char>(good.begin(), good.begin() + 20), "is truncated (20 bytes)"},
      {"torn payload", std::vector<char>(good.begin(), good.begin() + 200000), "is truncated or has trailing bytes"},
      {"trailing bytes", [&] { auto v = good; v.push_back(0); return v; }(), "is truncated or has trailing bytes"},
      {"a megabyte with trailing bytes", megabyte,
       "has trailing bytes (1048576 bytes, expected " + std::to_string(good.size()) + ")"},
      {"a byte of the game state", flipped(32 + 7208), "is damaged (checksum mismatch)"},
      {"a byte of the summaries", flipped(good.size() - 1), "is damaged (checksum mismatch)"},
      {"a byte of the header", flipped(17), "is damaged (header checksum mismatch)"},
      {"another version", versioned(2), "has format version 2, this launcher reads version 1"},
      {"a foreign file", std::vector<char>(4096, 'x'), "is not a saved game of this program"},
  };
  for (const Case& c : cases) {
    WriteFile(path, c.data);
    auto target = std::make_unique<LauncherBlock>();
    std::memset(target.get(), 0xCC, sizeof(LauncherBlock));
    EXPECT_EQ(LSAVE_Load(dir, target.get(), &msg), LSAVE_REFUSED) << c.what;
    EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
    EXPECT_NE(msg.find("starting a new game"), std::string::npos) << c.what << ": " << msg;
    // Nothing of the damaged file reaches the block, and the file is still there as it was.
    for (size_t i = 0; i < sizeof(LauncherBlock); ++i)
      ASSERT_EQ(reinterpret_cast<uint8_t*>(target.get())[i], 0xCC) << c.what << " at " << i;
    EXPECT_EQ(ReadFile(path), c.data) << c.what;
  }

  // What is not a regular file is refused at once with the same report, and left as it is: a
  // named pipe is not opened for a blocking read (a writer is never waited for).
  struct Special { const char* what; int (*make)(const char*); mode_t kind; };
  for (const Special& c : {Special{"a folder", [](const char* p) { return mkdir(p, 0700); }, S_IFDIR},
                           Special{"a named pipe", [](const char* p) { return mkfifo(p, 0600); }, S_IFIFO}}) {
    std::remove(path.c_str());
    ASSERT_EQ(c.make(path.c_str()), 0) << c.what;
    auto target = std::make_unique<LauncherBlock>();
    std::memset(target.get(), 0xCC, sizeof(LauncherBlock));
    auto load = std::async(std::launch::async, [&] { return LSAVE_Load(dir, target.get(), &msg); });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << c.what << ": the load blocked";
      close(open(path.c_str(), O_WRONLY | O_NONBLOCK));  // lets a blocked reader go on
    }
    EXPECT_EQ(load.get(), LSAVE_REFUSED) << c.what;
    EXPECT_NE(msg.find("is not a regular file; starting a new game"), std::string::npos) << c.what << ": " << msg;
    for (size_t i = 0; i < sizeof(LauncherBlock); ++i)
      ASSERT_EQ(reinterpret_cast<uint8_t*>(target.get())[i], 0xCC) << c.what << " at " << i;
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << c.what;
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.what;
    rmdir(path.c_str());
    std::remove(path.c_str());
  }

  // Saving again replaces the damaged file with a good one.
  ASSERT_TRUE(LSAVE_Store(dir, block.get(), &msg)) << msg;
  EXPECT_EQ(ReadFile(path), good);
}

TEST_F(LauncherSave, AFailedSaveKeepsThePreviousOne) {
  std::string msg;
  PlaySomething(block.get());
  ASSERT_TRUE(LSAVE_Store(dir, block.get(), &msg)) << msg;
  const std::vector<char> good = ReadFile(LSAVE_FilePath(dir));

  // A folder that cannot take the temporary file: the save fails with a message.
  if (geteuid() != 0) {
    chmod(dir.c_str(), 0500);
    StateOf(block.get())->bolts = 1;
    EXPECT_FALSE(LSAVE_Store(dir, block.get(), &msg));
    EXPECT_NE(msg.find("cannot"), std::string::npos) << msg;
    chmod(dir.c_str(), 0700);
    EXPECT_EQ(ReadFile(LSAVE_FilePath(dir)), good);
  }

  // The rename cannot replace what stands at the save's name: the temporary file goes again.
  std::string blocked = root + "/blocked";
  mkdir(blocked.c_str(), 0700);
  mkdir(LSAVE_FilePath(blocked).c_str(), 0700);
  WriteFile(LSAVE_FilePath(blocked) + "/inside", {'x'});
  EXPECT_FALSE(LSAVE_Store(blocked, block.get(), &msg));
  EXPECT_NE(msg.find("cannot write the saved game"), std::string::npos) << msg;
  EXPECT_NE(msg.find("the previous save is kept"), std::string::npos) << msg;
  EXPECT_EQ(FilesIn(blocked), std::vector<std::string>{"dpx1.sav"});

  // The save folder is a file: refused clearly, nothing written.
  std::string notADir = root + "/file";
  WriteFile(notADir, {'x'});
  EXPECT_FALSE(LSAVE_Store(notADir, block.get(), &msg));
  EXPECT_NE(msg.find("not a folder"), std::string::npos) << msg;
  EXPECT_FALSE(LSAVE_Store("", block.get(), &msg));
  EXPECT_EQ(ReadFile(LSAVE_FilePath(dir)), good);
}

}  // namespace
