// test-labels: hero
#include "CORE/heroSkin.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/launch.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"
#include "platform/io/io.h"
#include "platform/memmap/memmap.h"
#include "tools/animwriter/animwriter.h"

namespace {

// Gives every test a temporary disc folder, a launcher block of its own and a real buffer for the
// mesh and texture. Tests write files with Write, list them with Skin and then call the loader.
class HeroSkin : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files.
    disc_ = std::filesystem::temp_directory_path() / ("skin_disc_" + std::to_string(getpid()));
    std::filesystem::create_directories(disc_ / "PSP_GAME/USRDIR/ART");
    ASSERT_TRUE(plat::IoSetRoots(disc_.c_str(), nullptr));
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x400000u), 0x400000u);
    block_ = std::make_unique<LauncherBlock>();
    block_->skinBuffer = plat::Addr(buffer_->data());
    block_->loadedSkin = -1;
    LAUNCH_SetBlock(block_.get());
    // The loader's pending number is static and would otherwise carry over from the test before.
    HEROSKIN_ModuleReset();
  }
  void TearDown() override {
    // The block belongs to the fixture and is freed with it, so the global pointer is dropped
    // first.
    LAUNCH_SetBlock(nullptr);
    plat::IoSetRoots(nullptr, nullptr);
    std::filesystem::remove_all(disc_);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string upper = name;
    // Files are stored under upper-case names although the tests list them in lower case. The cast
    // matters because toupper is undefined for negative char values.
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    std::ofstream(disc_ / "PSP_GAME/USRDIR/ART" / upper, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Skin n: a mesh file and, when texture is not empty, a texture file.
  void Skin(const std::string& mesh, const std::string& texture = "") {
    // Each name sits in its own heap string, so the address stored in the record stays valid when
    // names_ grows.
    names_.push_back(std::make_unique<std::string>(mesh));
    HeroSkinRecord r{};
    r.meshName = plat::Addr(names_.back()->c_str());
    if (!texture.empty()) {
      names_.push_back(std::make_unique<std::string>(texture));
      r.textureName = plat::Addr(names_.back()->c_str());
      r.textureSignature = 0x1234;
    }
    records_.push_back(r);
    // push_back may move the records, so the list address is published again after every addition.
    block_->skinList = plat::Addr(records_.data());
    block_->skinCount = uint32_t(records_.size());
  }
  // A real skinned mesh: the animation tests' example character.
  std::vector<uint8_t> Mesh() {
    // The example is found relative to this source file: everything before "/CORE/" is taken as
    // the source root.
    std::string here = __FILE__;
    std::ifstream in(here.substr(0, here.rfind("/CORE/")) + "/tools/animwriter/examples/hopper.char");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    animw::Character c;
    animw::SkinFile skin;
    std::string error;
    // The skin is written only if the text parsed; error carries the message of whichever step
    // failed.
    EXPECT_TRUE(animw::ParseCharacter(text, &c, &error) && animw::WriteSkin(c, &skin, &error)) << error;
    return skin.bytes;
  }

  std::filesystem::path disc_;
  std::unique_ptr<LauncherBlock> block_;
  // Sized for both parts, with the texture starting right after the mesh capacity, as the loader
  // expects.
  std::unique_ptr<std::vector<uint8_t>> buffer_ =
      std::make_unique<std::vector<uint8_t>>(HEROSKIN_MESH_CAPACITY + HEROSKIN_TEXTURE_CAPACITY);
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<HeroSkinRecord> records_ = std::vector<HeroSkinRecord>();
};

TEST_F(HeroSkin, FilesUpToTheBufferSizesLoadOneByteMoreFailsOnEveryAttempt) {
  records_.reserve(4);
  // 147456 is 0x24000, the mesh capacity, and 8704 is 0x2200, the texture capacity; the "over"
  // files are one byte longer.
  Write("full.gde", std::vector<uint8_t>(147456, 1));
  Write("over.gde", std::vector<uint8_t>(147457, 1));
  Write("full.gim", std::vector<uint8_t>(8704, 2));
  Write("over.gim", std::vector<uint8_t>(8705, 2));
  Skin("full.gde", "full.gim");
  Skin("over.gde");
  Skin("full.gde", "over.gim");
  ErrCapture reports;
  EXPECT_TRUE(HEROSKIN_BeginLoadSinglePlayerSkin(0, 0));
  EXPECT_TRUE(reports.empty()) << reports.Text(0);
  // The last byte of each part shows that a file of exactly the capacity arrives whole and that
  // the texture begins at offset 147456.
  EXPECT_EQ((*buffer_)[147455], 1);
  EXPECT_EQ((*buffer_)[147456 + 8703], 2);
  // The first attempt measures the file and the second uses the size cached in the record; both
  // must refuse it with the same text.
  for (int attempt = 0; attempt < 2; ++attempt) {
    reports.clear();
    EXPECT_FALSE(HEROSKIN_BeginLoadSinglePlayerSkin(1, 0));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.Text(0),
              "Single-player hero skin mesh file \"disc0:/PSP_GAME/USRDIR/ART/over.gde\" is 147457 bytes, which "
              "exceeds capacity of mesh buffer (147456 bytes).");
    EXPECT_EQ(block_->loadedSkin, -1);
  }
  // With the file gone, an attempt to open it would give the other message, so the capacity text
  // proves that the cached size decides.
  std::filesystem::remove(disc_ / "PSP_GAME/USRDIR/ART/OVER.GDE");
  reports.clear();
  EXPECT_FALSE(HEROSKIN_BeginLoadSinglePlayerSkin(1, 0));
  EXPECT_NE(reports.Text(0).find("exceeds capacity"), std::string::npos) << "refused before the file is opened";
  reports.clear();
  // The mesh of this skin fits and is read; the texture one byte over its limit still fails the
  // whole begin.
  EXPECT_FALSE(HEROSKIN_BeginLoadSinglePlayerSkin(2, 0));
  EXPECT_NE(reports.Text(0).find("is 8705 bytes, which exceeds capacity of texture buffer (8704 bytes)"),
            std::string::npos);
  EXPECT_FALSE(HEROSKIN_Finish()) << "the failed begin left nothing to finish";
}

TEST_F(HeroSkin, FinishNeedsASuccessfulBeginAndRunsOnce) {
  Write("hopper.gde", Mesh());
  Skin("hopper.gde");
  EXPECT_FALSE(HEROSKIN_Finish());
  ASSERT_TRUE(HEROSKIN_BeginLoadSinglePlayerSkin(0, 0));
  // Reading alone does not mark the skin as loaded, and the mesh stays hidden until finish has
  // converted it.
  EXPECT_EQ(block_->loadedSkin, -1);
  EXPECT_EQ(HEROSKIN_GetMesh(), nullptr);
  EXPECT_TRUE(HEROSKIN_Finish());
  EXPECT_EQ(block_->loadedSkin, 0);
  EXPECT_EQ(static_cast<void*>(HEROSKIN_GetMesh()), buffer_->data());
  // The first finish used up the pending number.
  EXPECT_FALSE(HEROSKIN_Finish());
  // The skin already in the buffer is not read again, but must be finished again.
  std::filesystem::remove(disc_ / "PSP_GAME/USRDIR/ART/HOPPER.GDE");
  // Succeeds without the file because loadedSkin was 0 and equals the requested number.
  EXPECT_TRUE(HEROSKIN_BeginLoadSinglePlayerSkin(0, 0));
  // Even when the files are reused, begin clears the mark and finish has to set it again.
  EXPECT_EQ(block_->loadedSkin, -1);
  EXPECT_TRUE(HEROSKIN_Finish());
  EXPECT_EQ(block_->loadedSkin, 0);
}

// The skin number comes from the saved game: one outside the list loads nothing, with a warning.
TEST_F(HeroSkin, ASkinNumberOutsideTheListLoadsNoSkin) {
  Write("hopper.gde", Mesh());
  Skin("hopper.gde");
  // The list holds one skin, so 1 is the first number past its end; -3 covers the negative side.
  // All three values fit in int8_t, so the cast does not change them.
  for (int n : {1, 100, -3}) {
    ErrCapture reports;
    EXPECT_FALSE(HEROSKIN_BeginLoadSinglePlayerSkin(int8_t(n), 0)) << n;
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.Severity(0), ERR_WARNING);
    EXPECT_EQ(block_->loadedSkin, -1);
    // A refused number must not become pending.
    EXPECT_FALSE(HEROSKIN_Finish());
  }
}

}  // namespace
