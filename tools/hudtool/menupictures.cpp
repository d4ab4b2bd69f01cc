/*
 * Draws the menu pictures from simple shapes and bundles them into ten packages. BuildMenuPictures
 * fills one list of sprite descriptions per package, then hands the lists to Package, which
 * renders the sprites with BuildSprite and joins them with BuildPakk. A picture's place in its
 * list decides its entry number, so the order of the push_back calls matters. Shapes are painted
 * in list order, later ones over earlier ones.
 */
#include "tools/hudtool/menupictures.h"

#include "tools/hudtool/w3dwriter.h"

namespace hudw {

namespace {

using Shape = SpriteShape;

// Corners are inclusive, so a full-size rectangle ends at width - 1 and height - 1.
Shape Rect(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour) {
  Shape s;
  s.kind = Shape::Rect;
  s.p[0] = l, s.p[1] = t, s.p[2] = r, s.p[3] = b;
  s.colour = colour;
  return s;
}
// The centre is the top left corner of pixel (x, y), not the middle of that pixel, so a radius of
// 7 at (8, 8) covers pixels 1 to 14 both ways.
Shape Circle(int32_t x, int32_t y, int32_t radius, uint32_t colour) {
  Shape s;
  s.kind = Shape::Circle;
  s.p[0] = x, s.p[1] = y, s.p[2] = radius;
  s.colour = colour;
  return s;
}
// A label of 16-pixel glyphs from (x, y).
void Label(std::vector<Shape>* shapes, int32_t x, int32_t y, const std::string& text, uint32_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    Shape s;
    s.kind = Shape::Glyph;
    // Cells are 16 wide but advance by 12, so neighbours overlap by 4 pixels. That does not erase
    // anything, because BuildSprite leaves pixels alone where the glyph is empty.
    s.p[0] = x + int32_t(i) * 12, s.p[1] = y;
    s.glyph = uint8_t(text[i]);
    s.colour = colour;
    shapes->push_back(s);
  }
}
// A frame: the background, a border of another colour and a label.
SpriteDesc Framed(uint32_t w, uint32_t h, uint32_t back, uint32_t border, const std::string& label) {
  SpriteDesc d;
  d.width = w, d.height = h;
  // The border is a full rectangle that the background then covers except for 2 pixels on each
  // side, so this order must stay.
  d.shapes.push_back(Rect(0, 0, int32_t(w) - 1, int32_t(h) - 1, border));
  d.shapes.push_back(Rect(2, 2, int32_t(w) - 3, int32_t(h) - 3, back));
  // The 16 rows of text end just inside the bottom border: at height 64 they fill rows 46 to 61,
  // and the background ends at 61.
  Label(&d.shapes, 4, int32_t(h) - 18, label, 0xFFFFFFFFu);
  return d;
}

// Adds a package to out only once its pictures have all been rendered; a failure adds nothing and
// passes on BuildSprite's message.
bool Package(const std::string& path, const std::vector<SpriteDesc>& pictures, const std::vector<uint8_t>& font,
             std::vector<MenuPicturePackage>* out, std::string* error) {
  std::vector<std::vector<uint8_t>> files(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i)
    if (!BuildSprite(pictures[i], font, &files[i], error)) return false;
  out->push_back({path, BuildPakk(files), uint32_t(files.size())});
  return true;
}

}  // namespace

bool BuildMenuPictures(uint32_t languages, const std::vector<uint8_t>& font, std::vector<MenuPicturePackage>* out,
                       std::string* error) {
  out->clear();
  // Zero languages still gives one controls picture, so that package is never empty.
  if (languages == 0) languages = 1;
  std::vector<SpriteDesc> controls, moves, missions, banners, mods;
  for (uint32_t l = 0; l < languages; ++l) {
    // The pad: its body, the stick and the four face buttons.
    SpriteDesc d = Framed(128, 64, 0xFF402010u, 0xFFB07050u, "LANG " + std::to_string(l));
    d.shapes.push_back(Rect(16, 8, 111, 40, 0xFF606060u));
    d.shapes.push_back(Circle(32, 24, 8, 0xFF202020u));
    d.shapes.push_back(Circle(96, 16, 4, 0xFF40C040u));  // triangle
    d.shapes.push_back(Circle(104, 24, 4, 0xFF4040E0u));  // circle
    d.shapes.push_back(Circle(96, 32, 4, 0xFFE08040u));  // cross
    d.shapes.push_back(Circle(88, 24, 4, 0xFFC060C0u));  // square
    controls.push_back(d);
  }
  for (uint32_t m = 1; m <= MENUPIC_MOVES; ++m) {
    SpriteDesc d = Framed(96, 48, 0xFF302818u, 0xFF80A0C0u, "MOVE " + std::to_string(m));
    // Four pixels to the right per move: the head is centred at x = 24 for move 1 and at 72 for
    // move 13, still inside the 96-pixel picture.
    d.shapes.push_back(Circle(20 + int32_t(m) * 4, 10, 5, 0xFFD0D0D0u));  // the hero, further on each move
    d.shapes.push_back(Rect(17 + int32_t(m) * 4, 15, 23 + int32_t(m) * 4, 28, 0xFFD0D0D0u));
    moves.push_back(d);
  }
  for (uint32_t m = 1; m <= MENUPIC_MISSIONS; ++m) {
    SpriteDesc d = Framed(96, 48, 0xFF183020u, 0xFF60C080u, "MISSION " + std::to_string(m));
    d.shapes.push_back(Circle(72, 14, 10, 0xFF2040C0u));
    // The white disc grows by one pixel per mission, from radius 4 to 11, so the pictures differ
    // even without labels.
    d.shapes.push_back(Circle(72, 14, 3 + int32_t(m), 0xFFFFFFFFu));
    missions.push_back(d);
  }
  // The banner number sets bits 16 to 23 of the background: banner 1 gives 0xFF102010 and banner
  // 10 gives 0xFFA02010.
  for (uint32_t b = 1; b <= MENUPIC_BANNERS; ++b)
    banners.push_back(Framed(128, 20, 0xFF000000u | (0x10u * b) << 16 | 0x2010u, 0xFFC0C0C0u,
                             "LEVEL " + std::to_string(b)));
  // Counted from 0, so the picture labelled MOD 0 is the first file in the package and MOD 40 the
  // 41st.
  for (uint32_t m = 0; m < MENUPIC_MODS; ++m) {
    SpriteDesc d = Framed(96, 48, 0xFF203040u, 0xFF40C0FFu, "MOD " + std::to_string(m));
    d.shapes.push_back(Rect(60, 8, 88, 20, 0xFF000000u | (0x05u * m) << 8 | 0x40u));
    mods.push_back(d);
  }
  // The planet menu's package: the star map as entry 1 (small, drawn stretched over the map's
  // place), then one little planet for each entry the level records name, 2 to 12 without a gap.
  std::vector<SpriteDesc> planet;
  SpriteDesc map;
  map.width = 64, map.height = 32;
  map.shapes.push_back(Rect(0, 0, 63, 31, 0xFFC08040u));
  map.shapes.push_back(Rect(2, 2, 61, 29, 0xFF90501Cu));
  // The remainders scatter the stars without a random source, so every build draws the same map.
  // Star 0 is at (7, 6) and star 3 at (16, 13).
  for (int32_t i = 0; i < 12; ++i) map.shapes.push_back(Circle((i * 23 + 5) % 60 + 2, (i * 11 + 3) % 26 + 3, 1, 0xFFFFFFFFu));
  planet.push_back(map);
  // Starts at 2 because the star map already holds entry 1. These pictures have no frame, so the
  // corners around the disc stay transparent.
  for (uint32_t e = 2; e <= MENUPIC_PLANET_ENTRIES; ++e) {
    SpriteDesc d;
    d.width = d.height = 16;
    d.shapes.push_back(Circle(8, 8, 7, 0xFF000000u | (0x40u + 0x10u * e) << 8 | (0xF0u - 0x10u * e) << 16 | 0x60u));
    d.shapes.push_back(Circle(6, 6, 2, 0xFFFFFFFFu));
    planet.push_back(d);
  }
  // The extras screens' pictures: a cheat each (entry 13 the lock), a skill point each, a movie
  // each, and the companion challenges' pictures.
  std::vector<SpriteDesc> cheats, skills, movies, challenges;
  for (uint32_t c = 1; c <= MENUPIC_CHEATS; ++c) {
    // The lock takes the place of that cheat's own picture, so the later entries keep their
    // numbers.
    const bool lock = c == MENUPIC_CHEAT_LOCKED;
    SpriteDesc d = Framed(128, 96, lock ? 0xFF202020u : 0xFF402030u, lock ? 0xFF808080u : 0xFF60A0FFu,
                          lock ? "LOCKED" : "CHEAT " + std::to_string(c));
    if (lock) {
      d.shapes.push_back(Rect(48, 40, 79, 68, 0xFF909090u));  // the padlock
      d.shapes.push_back(Circle(64, 36, 10, 0xFF909090u));
      // Painted last and in the frame's background colour, this disc turns the one before it into
      // a ring, the shackle.
      d.shapes.push_back(Circle(64, 36, 5, 0xFF202020u));
    } else {
      d.shapes.push_back(Circle(64, 40, 8 + int32_t(c), 0xFF000000u | (0x0Fu * c) << 8 | 0xC0u));
    }
    cheats.push_back(d);
  }
  for (uint32_t p = 1; p <= MENUPIC_SKILLS; ++p) {
    SpriteDesc d = Framed(128, 64, 0xFF103040u, 0xFF40E0E0u, "SKILL " + std::to_string(p));
    // This radius repeats after nine skill points; the bar below is what tells, say, 1 and 10
    // apart.
    d.shapes.push_back(Circle(100, 22, 4 + int32_t(p % 9), 0xFF40FFFFu));
    d.shapes.push_back(Rect(8, 8, 8 + 4 * int32_t(p), 11, 0xFF40FFFFu));  // as long as its number
    skills.push_back(d);
  }
  for (uint32_t m = 1; m <= MENUPIC_MOVIES; ++m) {
    SpriteDesc d = Framed(128, 96, 0xFF101010u, 0xFFC0C0C0u, "MOVIE " + std::to_string(m));
    d.shapes.push_back(Rect(8, 8, 119, 11, 0xFF606060u));  // the film strip
    d.shapes.push_back(Rect(8, 60, 119, 63, 0xFF606060u));
    d.shapes.push_back(Circle(64, 36, 6 + int32_t(m % 12), 0xFF2080E0u));
    // Reaches x = 94 for movie 43, short of the film strip's right end at 119.
    d.shapes.push_back(Rect(8, 14, 8 + 2 * int32_t(m), 17, 0xFF2080E0u));
    movies.push_back(d);
  }
  for (uint32_t c = 1; c <= MENUPIC_CHALLENGES; ++c) {
    SpriteDesc d = Framed(128, 64, 0xFF302010u, 0xFFE0A040u, "CHALLENGE " + std::to_string(c));
    d.shapes.push_back(Rect(8, 8, 8 + 3 * int32_t(c), 11, 0xFFE0A040u));
    challenges.push_back(d);
  }
  // The first failure ends the chain, and packages finished before it stay in out. The test
  // compares packages by position, so this order is part of what it checks.
  return Package("CODE\\HUD\\DATA\\HELPCONTROLS.PAK", controls, font, out, error) &&
         Package("CODE\\HUD\\DATA\\HELPMOVES.PAK", moves, font, out, error) &&
         Package("CODE\\HUD\\DATA\\MISSIONS.PAK", missions, font, out, error) &&
         Package("ART\\HUD\\DATA\\MAINGAME\\GM_BANNER.PAK", banners, font, out, error) &&
         Package("CODE\\HUD\\DATA\\MODVENDOR.PAK", mods, font, out, error) &&
         Package("ART\\HUD\\DATA\\MAINGAME\\GM_PLANET.PAK", planet, font, out, error) &&
         Package("CODE\\HUD\\DATA\\CHEATS.PAK", cheats, font, out, error) &&
         Package("CODE\\HUD\\DATA\\SKILLPOINTS.PAK", skills, font, out, error) &&
         Package("CODE\\HUD\\DATA\\CINEMATICS.PAK", movies, font, out, error) &&
         Package("CODE\\HUD\\DATA\\COGSYCHALLENGE.PAK", challenges, font, out, error);
}

}  // namespace hudw
