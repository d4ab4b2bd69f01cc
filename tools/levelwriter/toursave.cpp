#include "tools/levelwriter/toursave.h"

#include <cstring>
#include <memory>

#include "CORE/Player/weapon.h"
#include "CORE/build_level.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "MOBYS/Lvl06Controller/Lvl06Controller.h"
#include "launcher/save.h"

namespace lvlw {

// The ring holds the weapons that fire a shot, a blast or a beam; the rest are reached through
// the weapon menus.
const int kTourQuickSelect[8] = {2, 3, 4, 8, 9, 10, 11, 12};

std::string TourSaveDir(const std::string& discDir) {
  std::string d = discDir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d + "-tour";
}

bool WriteTourSave(const std::string& dir, std::string* error) {
  // The game's own new-game reset builds the state, so the save holds what a real game would.
  auto block = std::make_unique<LauncherBlock>();
  std::memset(block.get(), 0, sizeof *block);
  auto* gs = reinterpret_cast<GameStateBlock*>(block->gameState);
  auto* aux = reinterpret_cast<GameStateAuxBlock*>(block->auxState);
  GameStateBlock* wasBlock = GS_GetBlock();
  GameStateAuxBlock* wasAux = GS_GetAuxBlock();
  GS_Attach(gs, 1);
  GS_AttachAux(aux, 1);
  gs->currentLevel = GAME_LEVEL_NUMBER;

  for (uint32_t id = 1; id < WEAPON_COUNT; ++id) {
    WEAPON_SetLevel(id, 0, -1);
    WEAPON_SetOwned(id, 1, -1, 0);
    WEAPON_FillAmmo(int32_t(id), -1);
  }
  std::memset(gs->quickSelect, 0, sizeof gs->quickSelect);
  for (int i = 0; i < 8; ++i) gs->quickSelect[i] = kTourQuickSelect[i];
  GS_StoreWeaponState();
  // The level script takes a new arrival's weapons until the third continue point has been
  // reached; a player who reached it on an earlier visit keeps them.
  GS_SetFlag(LVL06_CONTINUE_FLAG, 3, 0xFF);
  const bool switched = GS_SetLevelSwitch(uint32_t(GAME_LEVEL_NUMBER), kTourSwitchKey, 1) != 0;
  if (!switched && error) *error = "the tour's level switch could not be set";

  const bool ok = switched && LSAVE_Store(dir, block.get(), error);
  // Leave the process's game state as it was (mkdisc and the tests go on with their own).
  GS_Attach(nullptr, 0);
  if (wasBlock) {
    GS_Attach(wasBlock, 0);
    GS_LoadWeaponState();
  }
  // Never left naming this function's own blocks, which go when it returns.
  GS_AttachAux(wasAux, 0);
  return ok;
}

}  // namespace lvlw
