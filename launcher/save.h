// The saved game of a real player: one file in the user's data folder that holds the persistent
// game state and the save-slot summaries of the launcher's shared block (docs/formats/save.md).
//
// A save is written atomically (a temporary file beside it, flushed to disk, then renamed over
// the old one), so a crash or a full disk leaves the previous save as it was. A file that is
// truncated, altered or not a save of this program is refused with a message, the block is left
// untouched, and the file stays on disk until the next save replaces it.
#pragma once
#include <string>

struct LauncherBlock;

// The save folder: the folder given (--save-dir) when not empty, else $XDG_DATA_HOME/dpx1, else
// $HOME/.local/share/dpx1. Empty when none can be found.
std::string LSAVE_ResolveDir(const std::string& saveDirOption);
// The save file inside a save folder.
std::string LSAVE_FilePath(const std::string& dir);

enum LSaveLoad : int {
  LSAVE_LOADED = 0,   // the block now holds the saved game
  LSAVE_NO_SAVE = 1,  // no saved game yet: the block is untouched
  LSAVE_REFUSED = 2,  // the file is unreadable or damaged: the block is untouched, *message says why
};

// Reads the saved game of `dir` into the block's game state and slot summaries.
LSaveLoad LSAVE_Load(const std::string& dir, LauncherBlock* block, std::string* message);
// Writes the block's game state and slot summaries as the saved game of `dir` (the folder is
// created when missing). False with *message when it could not; the previous save then survives.
bool LSAVE_Store(const std::string& dir, const LauncherBlock* block, std::string* message);
