// The menu screens' streamed picture packages, drawn here (the demo has no artwork): light 32-bit
// pictures of a few shapes and a label, one PAKK package each, under the disc paths the screens
// open (docs/formats/pakk.md):
//   CODE\HUD\DATA\HELPCONTROLS.PAK  the controls page, one picture per text language (entry = language + 1)
//   CODE\HUD\DATA\HELPMOVES.PAK     the 13 moves of the moves help (entry = move 1 to 13)
//   CODE\HUD\DATA\MISSIONS.PAK      mission pictures 1 to 8
//   ART\HUD\DATA\MAINGAME\GM_BANNER.PAK  one banner per level, entries 1 to 10
//   ART\HUD\DATA\MAINGAME\GM_PLANET.PAK  the star map (entry 1) and the level pictures, entries 2 to 12
//   CODE\HUD\DATA\CHEATS.PAK        a picture per cheat, 1 to 16 (13: a locked cheat)
//   CODE\HUD\DATA\SKILLPOINTS.PAK   a picture per skill point, 1 to 25
//   CODE\HUD\DATA\CINEMATICS.PAK    a picture per movie, 1 to 43
//   CODE\HUD\DATA\COGSYCHALLENGE.PAK  the companion challenges' pictures, 1 to 31
// Every picture stays below the target buffer the screens stream it into.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hudw {

struct MenuPicturePackage {
  std::string discPath;
  std::vector<uint8_t> bytes;
  uint32_t entries = 0;
};

constexpr uint32_t MENUPIC_MOVES = 13;
constexpr uint32_t MENUPIC_MISSIONS = 8;
constexpr uint32_t MENUPIC_BANNERS = 10;
// The mod vendor's pictures, numbered as the mod records name them (entry 0 unused).
constexpr uint32_t MENUPIC_MODS = 41;
// The planet package's entries: the star map and the pictures the planet menu's level records name.
constexpr uint32_t MENUPIC_PLANET_ENTRIES = 12;
constexpr uint32_t MENUPIC_CHEATS = 16, MENUPIC_CHEAT_LOCKED = 13;
constexpr uint32_t MENUPIC_SKILLS = 25;
constexpr uint32_t MENUPIC_MOVIES = 43;
constexpr uint32_t MENUPIC_CHALLENGES = 31;

// `languages` pictures of the controls page (at least 1); `font` is font 0's 256 x 256 glyph
// picture for the labels (empty: no labels).
bool BuildMenuPictures(uint32_t languages, const std::vector<uint8_t>& font, std::vector<MenuPicturePackage>* out,
                       std::string* error);

}  // namespace hudw
