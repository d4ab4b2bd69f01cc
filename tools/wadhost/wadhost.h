// The launcher's side of WAD archives: it loads the global archives it owns from the disc folder
// once, into its own memory, and hands them to every run of the game already fixed up (the block's
// words at 76, 88 and the flag at 60). The archive code here is the game's own, built into a
// library whose symbols stay inside the launcher, so the module never binds to these copies.
#pragma once
#include <cstdint>

#include "CORE/launch.h"
#include "SHARED/WAD/wad.h"

#define WADHOST_GLOBAL_WAD "disc0:/PSP_GAME/USRDIR/GLOBAL/GLOBAL.WAD"
#define WADHOST_SECOND_GLOBAL_WAD "disc0:/PSP_GAME/USRDIR/GLOBAL/GLOBAL2.WAD"

struct WadHostMemory {
  void* (*alloc)(uint32_t size, uint32_t alignment, void* user);  // null when there is no room
  void (*release)(void* block, void* user);                       // gives back a failed image
  void* user;
};

// Verifies and fixes up an archive held whole in memory; the image comes from `memory`. Null with
// the reason in `why` for a broken archive. checkCrc false skips the CRC (fuzzing).
WadImage* WADHOST_LoadImage(const uint8_t* file, uint32_t size, const WadHostMemory& memory, bool checkCrc, char* why,
                            uint32_t whySize);

// Loads the global archives that the disc folder has into the block (none present: none passed).
// Returns how many were loaded; a broken one is left out with its reason in `why`.
int WADHOST_LoadGlobalWads(LauncherBlock* block, const WadHostMemory& memory, char* why, uint32_t whySize);
