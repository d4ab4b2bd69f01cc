// test-labels: w3d
// The layout, package and sprite writers over the demo's descriptions and small faulty ones, and
// hudtool's commands on a demo disc.
#include "tools/hudtool/w3dwriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "HUD/hud.h"
#include "HUD/w3d.h"
#include "tools/hudtool/fontwriter.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A text that does not parse fails the running test but does not stop it, because ASSERT_TRUE
// needs a function that returns void; the caller goes on with whatever `j` holds.
lvlw::Json Parse(const std::string& text) {
  lvlw::Json j;
  std::string error;
  EXPECT_TRUE(lvlw::Json::Parse(text, &j, &error)) << error;
  return j;
}
lvlw::Json ReadJson(const std::string& path) {
  std::ifstream in(path);
  return Parse(std::string(std::istreambuf_iterator<char>(in), {}));
}
// A file that cannot be opened gives an empty vector and no error, so callers find a missing
// output through their size checks.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(W3dWriter, DemoDescriptionsBuildAndFaultsAreNamed) {
  hudw::FontBuild font;
  std::string error;
  ASSERT_TRUE(hudw::BuildFont(hudw::FontDesc{}, &font, &error)) << error;
  hudw::W3dDesc desc;
  ASSERT_TRUE(hudw::W3dFromJson(ReadJson(DPX_SOURCE_DIR "/tools/levels/demo/hud/layout.json"), font.alpha, &desc, &error))
      << error;
  Bytes file;
  ASSERT_TRUE(hudw::BuildW3d(desc, &file, &error)) << error;
  // The demo layout must fit the buffer the HUD reads it into.
  alignas(16) static uint8_t buffer[HUD_LAYOUT_BUFFER_BYTES];
  // An ASSERT, since the copy below has no bound of its own: a layout that is too large must end
  // the test before it writes past `buffer`.
  ASSERT_LE(file.size(), sizeof buffer);
  std::memcpy(buffer, file.data(), file.size());
  // Compared for equality, not tested bit by bit, so a result with a further bit set fails as well
  // as one that lacks one of the three.
  EXPECT_EQ(HUD_FixupLayout(buffer, uint32_t(file.size())), W3D_RESULT_FIXED | W3D_RESULT_ACCEPTED | W3D_RESULT_CRC_OK);
  EXPECT_EQ(HUD_LayoutScreenCount(), int32_t(desc.screens.size()));
  HUD_UnloadLayout();

  struct Case {
    const char* json;
    const char* fault;
  };
  const Case cases[] = {
      {R"({"elements": [{"n": 0, "kind": "rect", "rect": [0, 0, 4000, 1]}]})", "outside -2048..2047"},
      {R"({"elements": [{"n": 0, "kind": "picture", "groups": [{"picture": 1, "vertices": [[0, 0]]}]}]})",
       "picture 1 that is not there"},
      {R"({"elements": [{"n": 0, "kind": "box"}]})", "kind is rect, ref or picture"},
      {R"({"elements": [{"n": 0, "kind": "rect", "rect": [0, 0]}]})", "needs 4 numbers"},
      {R"({"elements": [{"n": 1, "kind": "rect", "rect": [0, 0, 1, 1]}, {"n": 1, "kind": "ref"}]})", "twice"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty description and an empty message; text left by an earlier
    // case could otherwise satisfy the search for this one's fault.
    hudw::W3dDesc d;
    error.clear();
    // A fault may be found while reading the JSON or while building. The && stops at the first
    // refusal, so `error` holds the message of the stage that refused. No case draws glyphs, so an
    // empty font will do.
    const bool ok = hudw::W3dFromJson(Parse(c.json), {}, &d, &error) && hudw::BuildW3d(d, &file, &error);
    EXPECT_FALSE(ok) << c.json;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
}

// The sprites are listed as 3, then 1, with 2 left out: entries must follow `n`, not the order in
// the list, and the gap must be filled.
TEST(SpriteWriter, ShapesGlyphsAndNumbersLeftOut) {
  hudw::FontBuild font;
  std::string error;
  ASSERT_TRUE(hudw::BuildFont(hudw::FontDesc{}, &font, &error)) << error;
  std::vector<Bytes> files;
  ASSERT_TRUE(hudw::SpritesFromJson(Parse(R"({"sprites": [
      {"n": 3, "width": 16, "height": 16, "shapes": [{"circle": [8, 8, 4], "colour": "0xFF0000FF"},
                                                     {"rect": [0, 0, 1, 1], "colour": 4278255360}]},
      {"n": 1, "width": 16, "height": 16, "shapes": [{"glyph": "W", "at": [0, 0], "colour": "0xFFFFFFFF"},
                                                     {"triangle": [0, 15, 15, 15, 0, 0], "colour": "0x80FF0000"}]}]})"),
                                    font.alpha, &files, &error))
      << error;
  ASSERT_EQ(files.size(), 3u) << "entry n is sprite n";
  EXPECT_LT(files[1].size(), files[0].size()) << "sprite 2 is a 1 x 1 clear picture";
  // The circle's centre is filled, its corner left clear, the rectangle drawn over it.
  const Bytes& circle = files[2];
  // Finds where the pixels start without knowing the GIM's headers. The rectangle covers pixel (0,
  // 0) and its colour 4278255360 is 0xFF00FF00, stored low byte first as 00 FF 00 FF. Offset 0
  // stands for not found.
  const size_t at = [&] {
    for (size_t i = 0; i + 4 <= circle.size(); i += 4)
      if (std::memcmp(&circle[i], "\x00\xFF\x00\xFF", 4) == 0) return i;  // the rectangle's first pixel
    return size_t(0);
  }();
  ASSERT_NE(at, 0u);
  uint32_t centre, corner;
  // Pixel (x, y) lies (y * 16 + x) * 4 bytes after the first one: 544 for the centre (8, 8), 1020
  // for the corner (15, 15).
  std::memcpy(&centre, &circle[at + (8 * 16 + 8) * 4], 4);
  std::memcpy(&corner, &circle[at + (15 * 16 + 15) * 4], 4);
  EXPECT_EQ(centre, 0xFF0000FFu);
  EXPECT_EQ(corner, 0u);
  const Bytes pack = hudw::BuildPakk(files, true);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(pack.data())[1], 0x11060001u);
}

TEST(HudTool, WritesPackagesAndViewsADemoScreen) {
  // A writable array, because mkdtemp replaces the six X's in place with the name it made.
  char tmpl[] = "/tmp/dpx_hudtool_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  lvlw::LevelBuild level;
  std::string error, wad;
  ASSERT_TRUE(lvlw::BuildLevelFile(DPX_SOURCE_DIR "/tools/levels/demo/level.json", &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;
  const std::string tool = HUDTOOL;
  ASSERT_EQ(std::system((tool + " view " + root + "/disc " + root + "/s0.png --screen 0").c_str()), 0);
  ASSERT_EQ(std::system((tool + " view " + root + "/disc " + root + "/s1.png --screen 1").c_str()), 0);
  const Bytes s0 = ReadAll(root + "/s0.png"), s1 = ReadAll(root + "/s1.png");
  // 480 x 272 pixels of three bytes are 391680 bytes, so this holds only for a PNG whose pixel
  // data is not packed smaller than that.
  EXPECT_GT(s0.size(), 480u * 272u * 3u);
  EXPECT_NE(s0, s1) << "two screens, two pictures";
  // The demo layout has screens 0 to 66: screen 67 is refused.
  EXPECT_NE(std::system((tool + " view " + root + "/disc " + root + "/s67.png --screen 67 2>/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((tool + " sprites " DPX_SOURCE_DIR "/tools/levels/demo/hud/sprites.json " + root + "/s.pak").c_str()), 0);
  ASSERT_EQ(std::system((tool + " w3d " DPX_SOURCE_DIR "/tools/levels/demo/hud/layout.json " + root + "/l.w3d").c_str()), 0);
  // Packs the outputs of the two commands above, so those must have succeeded first.
  ASSERT_EQ(std::system((tool + " pakk --extra " + root + "/p.pak " + root + "/s.pak " + root + "/l.w3d").c_str()), 0);
  const Bytes p = ReadAll(root + "/p.pak");
  // Guards the reads at 0 and 12 below; a package that was not written reads as empty and ends the
  // test here.
  ASSERT_GE(p.size(), 36u);
  EXPECT_EQ(std::memcmp(p.data(), "PAKK", 4), 0);
  EXPECT_EQ(p[12], 2) << "two entries";
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
