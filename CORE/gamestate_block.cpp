/*
 * Installs the game state block and a second, auxiliary block, and fills the first with new-game
 * values when needed. GS_Attach is the entry point: a valid block is taken almost as it is, while
 * an invalid or forced one is cleared, set up through the weapon and map code, and given its
 * defaults. Those helpers and the accessors find the block through the pointer kept here, so it is
 * set before they run. The static assertions pin the layout, so moving a field stops the build.
 */
#include "CORE/gamestate_block.h"

#include <cstring>

#include "CORE/gamestate_accessors.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "HUD/hudmap.h"

// The layout is what the launcher saves: every field at its fixed place.
static_assert(offsetof(GameStateBlock, stateBits) == 4);
// GS_ResetInPlay saves everything from here up to keptText as the player's options, so a field
// added in that range is carried over a reset too.
static_assert(offsetof(GameStateBlock, option2) == 8);
static_assert(offsetof(GameStateBlock, musicVolume) == 24);
static_assert(offsetof(GameStateBlock, effectsVolume) == 28);
static_assert(offsetof(GameStateBlock, cameraSwing) == 32);
static_assert(offsetof(GameStateBlock, cameraYawScale) == 36);
static_assert(offsetof(GameStateBlock, cameraPitchScale) == 40);
static_assert(offsetof(GameStateBlock, option13) == 52);
static_assert(offsetof(GameStateBlock, language) == 56);
static_assert(offsetof(GameStateBlock, option15) == 60);
static_assert(offsetof(GameStateBlock, keptText) == 64);
static_assert(offsetof(GameStateBlock, vendorList) == 96);
static_assert(offsetof(GameStateBlock, vendorCount) == 196);
// The 1300 bytes up to weaponStates hold 25 records of 13 words.
static_assert(offsetof(GameStateBlock, levelRecords) == 200);
static_assert(offsetof(GameStateBlock, weaponStates) == 1500);
static_assert(offsetof(GameStateBlock, wornArmor) == 2100);
static_assert(offsetof(GameStateBlock, armorUnlock) == 2106);
static_assert(offsetof(GameStateBlock, quickSelect) == 2116);
static_assert(offsetof(GameStateBlock, playthroughs) == 2148);
static_assert(offsetof(GameStateBlock, flags) == 2176);
// The 3200 bytes up to toggles are 100 levels of four 8-byte records.
static_assert(offsetof(GameStateBlock, levelSwitches) == 3200);
static_assert(offsetof(GameStateBlock, toggles) == 6400);
static_assert(offsetof(GameStateBlock, levelBytes) == 6944);
static_assert(offsetof(GameStateBlock, levelOrder) == 7072);
static_assert(offsetof(GameStateBlock, levelOrderCount) == 7200);
static_assert(offsetof(GameStateBlock, levelLeft) == 7204);
static_assert(offsetof(GameStateBlock, bolts) == 7208);
static_assert(offsetof(GameStateBlock, currentLevel) == 7212);
static_assert(offsetof(GameStateBlock, destinationLevel) == 7216);
static_assert(offsetof(GameStateBlock, heroExperience) == 7220);
static_assert(offsetof(GameStateBlock, challengeMode) == 7224);
static_assert(offsetof(GameStateBlock, deathCount) == 7229);
static_assert(offsetof(GameStateBlock, heroSkin) == 7230);
static_assert(offsetof(GameStateBlock, mapSlots) == 7232);
static_assert(offsetof(GameStateBlock, mapBytes) == 238656);
static_assert(offsetof(GameStateBlock, continueMatrixA) == 238672);
static_assert(offsetof(GameStateBlock, continueMatrixB) == 238736);
static_assert(offsetof(GameStateBlock, continueAltState) == 238800);
static_assert(offsetof(GameStateBlock, continueValid) == 238803);
static_assert(offsetof(GameStateBlock, deathUids) == 238816);
static_assert(offsetof(GameStateBlock, deathCounters) == 341216);
static_assert(offsetof(GameStateBlock, currentWeapon) == 354016);
static_assert(offsetof(GameStateBlock, previousWeapon) == 354024);
static_assert(offsetof(GameStateBlock, framesPlayed) == 356096);
static_assert(offsetof(GS_WeaponState, modInstalled) == 12);
static_assert(offsetof(GS_WeaponState, modMarks) == 15);
static_assert(offsetof(GS_WeaponState, owned) == 20);
static_assert(offsetof(GS_SlotSummary, cameraYawScale) == 44);
static_assert(offsetof(GS_SlotSummary, cameraSwing) == 64);
static_assert(offsetof(GS_SlotSummary, option15) == 68);
static_assert(offsetof(GS_SlotSummary, musicVolume) == 72);
static_assert(offsetof(GS_SlotSummary, effectsVolume) == 76);

// Both pointers are borrowed: nothing here allocates or frees the blocks, so they must outlive
// their use or be detached with null.
static GameStateBlock* s_block = nullptr;
static GameStateAuxBlock* s_aux = nullptr;

constexpr uint32_t kStateMapRevealReset = 0x2;

GameStateBlock* GS_GetBlock() { return s_block; }
GameStateAuxBlock* GS_GetAuxBlock() { return s_aux; }

// With force the block is reset even if it is valid, which GS_ResetInPlay relies on.
void GS_Attach(GameStateBlock* block, int force) {
  s_block = block;
  if (!block) return;  // detached: the game runs without its state
  // Done before the valid test, so a loaded game also begins without a destination.
  block->destinationLevel = -1;
  // Past this point everything in the block is lost except the kept text.
  if (block->valid && !force) return;

  // The text at +64 survives every reset, as a string of at most 32 characters.
  char kept[sizeof block->keptText] = {};
  // The text lies inside the block, so it must be copied out before the clearing. A full 32
  // characters fit without a terminator; with a shorter text, the bytes after its terminator come
  // back as zero.
  strncpy(kept, block->keptText, sizeof kept);
  memset(block, 0, sizeof *block);
  strncpy(block->keptText, kept, sizeof block->keptText);

  GS_ClampVolumesOnReset();
  // Runs on the cleared block and before the defaults below, so those win wherever both write the
  // same field.
  WEAPON_InitNewGame();
  // After the clear the bit is always off, so the reveal masks are always reset here.
  if (!(block->stateBits & kStateMapRevealReset) || force) {
    block->stateBits |= kStateMapRevealReset;
    HUDMAP_ResetAllMasks();
  }

  // From here a later attach without force accepts the block as it stands.
  block->valid = 1;
  block->heroExperience = 0;
  block->currentLevel = 1;
  block->currentWeapon = 0;
  block->previousWeapon = 0;
  block->challengeMode = 0;
  block->framesPlayed = 0;
  block->destinationLevel = -1;
  block->option2 = 0;
  block->option3 = 0;
  block->option4 = 1;
  block->option5 = 1;
  // Full volume is only stored here; the sound code hears of it when GS_ApplyVolumes or a similar
  // call runs.
  block->musicVolume = 255;
  block->effectsVolume = 255;
  block->cameraSwing = 0;
  block->cameraYawScale = 1.0f;
  block->cameraPitchScale = -1.0f;
  block->option11 = 1.0f;
  block->option12 = 1.0f;
  block->option13 = 1;
  block->language = 0;
  block->option15 = 1;
  // Needed after the clearing because challenge stages begin at 1, not 0.
  GS_ResetChallengeStage();
}

void GS_AttachAux(GameStateAuxBlock* aux, int force) {
  s_aux = aux;
  if (!aux) return;  // detached
  // The first owner byte of slot 0 doubles as the valid mark for the whole auxiliary block. Unlike
  // GS_Attach, this function clears nothing, so existing slot summaries survive even a forced
  // attach.
  uint8_t* validFlag = &aux->slots[0].owner0[0];
  if (!*validFlag || force) *validFlag = 1;
}

// Gives 0 both for a detached block and for an attached one whose valid mark is unset.
int GS_IsValid() { return s_block && s_block->valid ? 1 : 0; }
int GS_IsAuxValid() { return s_aux && s_aux->slots[0].owner0[0] ? 1 : 0; }
