// The level: turns the loaded level archive into a running level once per run, prepares the game
// state for it, and puts it back to its start whenever the hero begins again (a restart in place,
// game state 8, or a reload on a cleared game state, game state 9). The world and sky meshes with
// their model matrices, and the two world passes of the frame's draw, live here too.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

enum { LEVEL_MAX_SKY_LAYERS = 8 };

struct LEVEL_SkyLayer {
  int32_t modelId;  // GDE model slot, -1 when its mesh did not load
  MATRIX4 matrix;
  uint32_t colour;  // ambient colour word
};

// The world mesh and the sky layers as the level holds them.
struct LEVEL_World {
  int32_t worldModelId;  // -1 when none
  MATRIX4 worldMatrix;
  uint8_t skyCount;
  uint32_t skyMask;      // bit i draws layer i
  LEVEL_SkyLayer sky[LEVEL_MAX_SKY_LAYERS];
};

// 1 only while the mobys are initialised during LEVEL_LoadLevel: Init hooks do their one-time
// work (registering draw-group regions) then.
extern uint8_t LEVEL_FirstInit;

// Builds the level: collision, the per-frame pools' reservations, the level data with every moby,
// DynaGrid, tie and shrub collision, the world and sky meshes. Once, at boot.
void LEVEL_LoadLevel(const char* archivePath);
// The HUD and its texts, the game state for the level, the pools reserved during the load. Once,
// at boot, right after the load.
void LEVEL_LoadHudText();
// Restarts the level in place (game state 8).
void LEVEL_Start();
// Restarts the level on a freshly cleared game state (game state 9).
void LEVEL_Reload();
// True when a restart cannot put the level back (it has placed objects but no backup of them):
// the level is then left towards itself and loaded afresh by the next run.
bool LEVEL_RestartNeedsReload();
// The signature of the name of the surface type with that index in the level's surface table (the
// hero tests it for "NoIk"); 0 for an index the table does not hold.
uint32_t LEVEL_SurfaceTypeSignature(uint16_t surfaceType);
// A new game in this level: both state blocks cleared, the level entered, the game state prepared.
void LEVEL_ResetGameState();
// Starting weapons, vendor stock, the level's done bit, the save-on-exit flag and the volumes.
void LEVEL_PrepareGameState();
void LEVEL_GiveStartingWeapons();
void LEVEL_StockVendor();

// The two world passes of the frame's draw.
void LEVEL_DrawSkyAndWorld();
void LEVEL_DrawWorldSecondPass();

// DynaGrid coarse cell size of a level.
float LEVEL_GetDynaGridCellSize(int32_t level);
// (Re)registers every tie and shrub with collision in the DynaGrid, by size in the fine or the
// coarse grid; one too large for a coarse cell is left out, with one warning per type.
void ResetTieAndShrubCollision();
void LEVEL_InitTieShrubCollision();
// Resolves the sound of every surface type definition in place.
void LEVEL_FixupSurfaceSounds();
void LEVEL_InitEffects();

// Boot: the world mesh and every sky layer are drawn at one hundredth of their stored size.
void LEVEL_InitWorldMatrices();
const LEVEL_World* LEVEL_GetWorld();

// Back to the state of a freshly loaded module.
void LEVEL_ModuleReset();
