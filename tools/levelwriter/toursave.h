// The tour's saved game: a game that owns every weapon of the weapon table at level 0 with full
// ammunition, written by mkdisc beside the disc so that a second road through the demo level can
// play every weapon (docs/formats/save.md; run.sh --tour).
#pragma once
#include <string>

namespace lvlw {

// The folder beside a disc folder that holds the tour's save: "DISC-tour" (a trailing slash of
// the disc folder's name is dropped first).
std::string TourSaveDir(const std::string& discDir);
// The weapons the tour's save owns, in quick-select order of its eight slots first.
extern const int kTourQuickSelect[8];
// The demo level's switch that the tour's save turns on: the mobys placed for the tour (targets,
// the tour's own level objects) carry it as their switch key with "exists when on", so a new game
// (the demo's first road) never creates them and plays exactly as without them.
constexpr unsigned kTourSwitchKey = 0x70757254u;  // "Trup" read as a little-endian word
// Writes the tour's saved game (dpx1.sav) into `dir`, which is created when missing. False with
// *error when it could not.
bool WriteTourSave(const std::string& dir, std::string* error);

}  // namespace lvlw
