// For tests of the HUD's panels, widgets and help box: the demo level's window file (made from
// tools/levels/demo/hud/layout.json by the layout writer), fonts whose glyphs are all 8 pixels
// wide, a main and a help text database made by the text writer, a fresh game state, a display
// list to draw into and a log of the sound cues requested.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CORE/Player/player.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "ENGINE/texture.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/w3d.h"
#include "platform/gu/gu.h"
#include "tools/hudtool/locwriter.h"
#include "tools/hudtool/w3dwriter.h"
#include "tools/levelwriter/json.h"

namespace hudwidgets {

inline std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/HUD/"));
}

inline std::vector<int32_t>& Cues() {
  static std::vector<int32_t> cues;
  return cues;
}

class WidgetTest : public testing::Test {
 protected:
  static constexpr int32_t kGlyph = 8;

  void SetUp() override {
    std::memset(block_.get(), 0, sizeof(GameStateBlock));
    GS_Attach(block_.get(), 0);
    block_->option4 = 1;
    TEX_Reset();
    static uint8_t junk[64];
    HUD_FontSlot[0] = TEX_RegisterData(junk, 16, false, false, false);
    HUD_FontSlot[1] = TEX_RegisterData(junk + 16, 16, false, false, false);
    for (uint32_t& g : glyphs_) g = uint32_t(kGlyph) << 16;
    launch_ = LauncherBlock{};
    launch_.font0Glyphs = launch_.font1Glyphs = uint32_t(uintptr_t(glyphs_));
    LAUNCH_SetBlock(&launch_);
    HUD_ComputeMaxGlyphDrop();
    HUD_ResetTextState();
    LoadDemoLayout();
    Texts({{475, "Race"}, {600, "Power"}}, {});
    Cues().clear();
    HUD_CueObserver = [](int32_t cue) { Cues().push_back(cue); };
    heroObject.health = 0, heroObject.maxHealth = 0;
    sceGuStart(GU_CALL, list_, sizeof list_);
  }
  void TearDown() override {
    sceGuFinish();
    HUD_CueObserver = nullptr;
    HUD_UnloadLayout();
    LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), nullptr, nullptr, 0);
    LOCDBAS_InitDatabase(LOCDBAS_HelpDatabase(), nullptr, nullptr, 0);
    LAUNCH_SetBlock(nullptr);
    GS_Attach(nullptr, 1);
  }
  // Starts the display list again, so that long runs of draws fit.
  void Restart() {
    sceGuFinish();
    sceGuStart(GU_CALL, list_, sizeof list_);
  }
  void LoadDemoLayout() {
    std::ifstream in(SourceDir() + "/tools/levels/demo/hud/layout.json");
    std::stringstream text;
    text << in.rdbuf();
    lvlw::Json json;
    std::string error;
    ASSERT_TRUE(lvlw::Json::Parse(text.str(), &json, &error)) << error;
    ASSERT_TRUE(hudw::W3dFromJson(json, {}, &layout_, &error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(hudw::BuildW3d(layout_, &bytes, &error)) << error;
    ASSERT_LE(bytes.size(), sizeof w3d_);
    std::memcpy(w3d_, bytes.data(), bytes.size());
    ASSERT_NE(HUD_FixupLayout(w3d_, uint32_t(bytes.size())) & W3D_RESULT_ACCEPTED, 0u);
  }
  // The main and the help databases with these texts (help ids as the game passes them).
  void Texts(const std::map<int32_t, std::string>& main, const std::map<int32_t, std::string>& help) {
    Load(LOCDBAS_MainDatabase(), main, main_, sizeof main_);
    Load(LOCDBAS_HelpDatabase(), help, help_, sizeof help_);
  }
  static void Load(LocDb* db, const std::map<int32_t, std::string>& texts, uint8_t* buffer, uint32_t size) {
    hudw::LocDesc desc;
    desc.languages.resize(1);
    for (const auto& [id, text] : texts) desc.languages[0].entries.push_back({id, text});
    if (texts.empty()) desc.languages[0].entries.push_back({1, "-"});
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(hudw::BuildLoc(desc, &bytes, &error)) << error;
    ASSERT_LE(bytes.size(), size);
    std::memcpy(buffer, bytes.data(), bytes.size());
    LOCDBAS_InitDatabase(db, buffer, nullptr, size);
    ASSERT_TRUE(LOCDBAS_LoadDatabase(db, 0, 0));
  }
  static HudRect ElementRect(int32_t n) {
    HudRect r{};
    EXPECT_EQ(HUD_GetElementRect(n, &r, 0), 1) << "element " << n;
    return r;
  }

  std::unique_ptr<GameStateBlock> block_ = std::make_unique<GameStateBlock>();
  LauncherBlock launch_{};
  hudw::W3dDesc layout_;
  uint32_t glyphs_[256];
  alignas(16) static inline uint8_t w3d_[0x1C000];
  alignas(16) static inline uint8_t main_[0x4000];
  alignas(16) static inline uint8_t help_[0x4000];
  alignas(16) static inline uint32_t list_[0x10000];
};

}  // namespace hudwidgets
