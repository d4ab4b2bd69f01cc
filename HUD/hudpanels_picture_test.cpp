// test-labels: hudpanels
// A panel set, the one-line message and the help box drawn through the GE stand-in with the demo
// level's layout, sprites and the writer's own font glyphs, compared with the stored pictures in
// HUD/testdata (pieces of the screen, binary PPM). DPX_UPDATE_PICTURES=1 writes them anew.
#include <cstdio>
#include <fstream>

#include "HUD/helpbox.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/panels.h"
#include "platform/ge/ge_test_scene.h"
#include "tools/hudtool/fontwriter.h"

namespace {

using hudwidgets::SourceDir;
using hudwidgets::WidgetTest;

struct Piece {
  const char* name;
  int x0, y0, x1, y1;  // inclusive
};

class HudPictures : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    sceGuFinish();
    scene_.Begin(0xFF303030u);
    sceGuEnable(GU_BLEND);
    sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
    hudw::FontBuild font;
    std::string error;
    ASSERT_TRUE(hudw::BuildFont(hudw::FontDesc{}, &font, &error)) << error;
    ASSERT_TRUE(hudw::ReadGlyphFile(font.glyphs, fontGlyphs_));
    launch_.font0Glyphs = launch_.font1Glyphs = uint32_t(uintptr_t(fontGlyphs_));
    HUD_ComputeMaxGlyphDrop();
    auto* gim = scene_.Alloc<uint8_t>(font.gim.size());
    std::memcpy(gim, font.gim.data(), font.gim.size());
    bool copied = false;
    HUD_FontSlot[0] = HUD_FontSlot[1] = TEX_Register(gim, uint32_t(font.gim.size()), false, &copied, true, true, false);
    // The demo's sprites.
    std::ifstream in(SourceDir() + "/tools/levels/demo/hud/sprites.json");
    std::stringstream text;
    text << in.rdbuf();
    lvlw::Json json;
    ASSERT_TRUE(lvlw::Json::Parse(text.str(), &json, &error)) << error;
    std::vector<std::vector<uint8_t>> files;
    ASSERT_TRUE(hudw::SpritesFromJson(json, font.gim, &files, &error)) << error;
    // files[0] is sprite 1.
    for (size_t n = 1; n <= files.size() && n < HUD_SPRITE_COUNT; ++n) {
      const std::vector<uint8_t>& file = files[n - 1];
      auto* data = scene_.Alloc<uint8_t>(file.size());
      std::memcpy(data, file.data(), file.size());
      HUD_SpriteTable[n] = TEX_RegisterData(data, uint32_t(file.size()), true, true, false);
    }
    HUD_ResetDrawState();
    HUD_Begin2D();
  }
  void TearDown() override {
    std::fill(HUD_SpriteTable, HUD_SpriteTable + HUD_SPRITE_COUNT, -1);
    sceGuStart(GU_CALL, list_, sizeof list_);  // the fixture finishes a list
    WidgetTest::TearDown();
  }
  // Runs what was drawn and compares each piece of the screen with its stored picture.
  void Compare(const std::vector<Piece>& pieces) {
    scene_.Run();
    ASSERT_TRUE(getest::Reports().empty()) << getest::Reports()[0];
    const bool update = std::getenv("DPX_UPDATE_PICTURES") != nullptr;
    for (const Piece& p : pieces) {
      const int w = p.x1 - p.x0 + 1, h = p.y1 - p.y0 + 1;
      std::vector<uint8_t> rgb;
      for (int y = p.y0; y <= p.y1; ++y)
        for (int x = p.x0; x <= p.x1; ++x) {
          const uint32_t c = getest::Scene::Pixel(x, y);
          rgb.insert(rgb.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
      const std::string file = SourceDir() + "/HUD/testdata/" + p.name + ".ppm";
      const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
      if (update) {
        std::ofstream out(file, std::ios::binary);
        out << header;
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
        continue;
      }
      std::ifstream in(file, std::ios::binary);
      ASSERT_TRUE(in) << file;
      std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_EQ(stored.size(), header.size() + rgb.size()) << p.name;
      ASSERT_EQ(stored.substr(0, header.size()), header) << p.name;
      // Rounding of the rasterizer may move a channel a little; a changed shape moves many.
      int off = 0;
      for (size_t i = 0; i < rgb.size(); ++i) off += std::abs(int(uint8_t(stored[header.size() + i])) - int(rgb[i])) > 24;
      EXPECT_LE(off, int(rgb.size() / 200)) << p.name << ": " << off << " channels differ";
    }
  }
  getest::Scene scene_;
  uint32_t fontGlyphs_[256];
};

TEST_F(HudPictures, APanelSet) {
  HUD_PanelsReset();
  block_->bolts = 1234;
  heroObject.health = 3, heroObject.maxHealth = 8;
  for (int i = 0; i < 10; ++i) HUD_PanelsUpdate();
  HUD_PanelsDraw();
  Compare({{"panels_bolts", 320, 0, 479, 47}, {"panels_health", 0, 208, 127, 271}});
}

TEST_F(HudPictures, TheOneLiner) {
  HUD_PanelsReset();
  HUD_ShowOneLiner("Bolts collected: 25", 0, 90);
  HUD_PanelsDraw();
  Compare({{"oneliner", 100, 176, 379, 211}});
}

// The one-line message shows its whole line: as many rows of its glyphs as the same text drawn
// on its own, away from any box.
TEST_F(HudPictures, TheOneLinerShowsItsWholeLine) {
  constexpr char kText[] = "Bolts collected: 25";
  HUD_PanelsReset();
  HUD_ShowOneLiner(kText, 0, 90);
  HUD_PanelsDraw();
  HUD_SetTextColor(0xFFFFFFFFu);
  HUD_DrawTextCentered(240, 60, kText);  // the line's glyphs reach from 16 above to below y 60
  scene_.Run();
  const HudOneLinerView v = HUD_OneLinerView();
  // Rows holding white glyph pixels between x0 and x1 (the end pieces at the box's sides left out).
  auto inkRows = [](int x0, int x1, int y0, int y1) {
    int rows = 0;
    for (int y = y0; y <= y1; ++y) {
      bool ink = false;
      for (int x = x0; x <= x1 && !ink; ++x) {
        const uint32_t c = getest::Scene::Pixel(x, y);
        ink = (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) > 0xC0;
      }
      rows += ink;
    }
    return rows;
  };
  const int x0 = v.boxLeft + 6, x1 = v.boxRight - 6;
  const int alone = inkRows(x0, x1, 36, 80);
  ASSERT_GT(alone, 8);
  EXPECT_EQ(inkRows(x0, x1, 150, 240), alone) << "the box's clip cuts the line";
}

TEST_F(HudPictures, TheHelpBox) {
  Texts({}, {{-60, "Press SELECT to open the map.\nThe map shows where you have been."}});
  HUD_HelpReset();
  ASSERT_TRUE(HUD_ShowHelp(nullptr, -60, 100));
  for (int i = 0; i < 12; ++i) HUD_HelpUpdate();
  HUD_HelpDraw();
  Compare({{"helpbox", 96, 32, 383, 79}});
}

}  // namespace
