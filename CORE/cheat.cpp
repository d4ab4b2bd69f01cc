/*
 * Switches the toggles and does the frame work of those that need more than a bit. A switch runs
 * the toggle's handler, if it has one, and then writes the bit in the game state, where other code
 * reads it through CHEAT_IsOn. The countdown, the open question and the slot table live in module
 * memory instead. CHEAT_Update must run each frame to advance the countdown and to poll the
 * dialog.
 */
#include "CORE/cheat.h"

#include <cstdlib>
#include <cstring>

#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "ENGINE/view.h"
#include "HUD/dialog.h"
#include "HUD/saverequest.h"
#include "HUD/locdb.h"
#include "MOBYS/CowBell/CowBell.h"
#include "ENGINE/controller.h"
#include "SHARED/matrix.h"

namespace {

constexpr uint32_t kSlotTableSize = 64 * 12;
constexpr int32_t kLevelledWeapon = 2;
constexpr int32_t kWrench = 1;

// After CHEAT_Reset the countdown is 0 while a toggle bit may still be set in the game state; the
// first counting step then picks at once instead of waiting 150 frames.
struct CheatState {
  int32_t randomWeaponCountdown = 0;
  uint8_t resetQuestion = 0;
  uint8_t slotTable[kSlotTableSize] = {};
};
CheatState s_cheat;

using Handler = void (*)(int on);

void RandomWeaponsSwitched(int on) {
  if (on) s_cheat.randomWeaponCountdown = CHEAT_RANDOM_WEAPON_FRAMES;
}
void ResetGameSwitched(int on) { s_cheat.resetQuestion = static_cast<uint8_t>(on); }
// Ignores the direction, so the count restarts on switching off as well as on; the level exit
// below likewise is requested both ways.
void CowBellsSwitched(int) { CowBell_ResetCount(); }
void LeaveLevelSwitched(int) { GAME_LevelExitRequest(24, 1); }

// The position is the toggle number, so entries must stay at 7, 11, 12 and 14. A null entry means
// that only the bit changes.
constexpr Handler kHandlers[CHEAT_COUNT] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, RandomWeaponsSwitched,
    nullptr, nullptr, nullptr, ResetGameSwitched, CowBellsSwitched, nullptr, LeaveLevelSwitched,
};

bool Switchable(int n) { return n >= 0 && n < CHEAT_COUNT && GS_GetBlock(); }

void Switch(int n, int on) {
  if (!Switchable(n)) return;
  // Runs even when the bit already has the wanted value: enabling random weapons again restarts
  // the countdown.
  if (kHandlers[n]) kHandlers[n](on);
  uint32_t& bits = GS_GetBlock()->toggles;
  bits = on ? bits | (1u << n) : bits & ~(1u << n);
}

// The weapons 2 to 15 besides the one in hand that the hero owns and has ammunition for.
uint32_t RandomWeaponCandidates(int32_t current) {
  uint32_t candidates = 0;
  for (int32_t w = 2; w <= 15; ++w)
    if (w != current && WEAPON_IsOwnedByPlayer(PLAYER_GetHero(), w) && WEAPON_GetAmmo(w) != 0) candidates |= 1u << w;
  return candidates;
}

}  // namespace

bool CHEAT_IsOn(int n) {
  const GameStateBlock* b = GS_GetBlock();
  // The limit is the width of the word, since a shift by 32 or more is undefined. Bits 15 to 31
  // can thus be read but not switched.
  return b && n >= 0 && n < 32 && (b->toggles >> n & 1u);
}

void CHEAT_Enable(int n) { Switch(n, 1); }
void CHEAT_Disable(int n) { Switch(n, 0); }

void CHEAT_Toggle(int n) {
  if (CHEAT_IsOn(n)) CHEAT_Disable(n);
  else CHEAT_Enable(n);
}

int32_t CHEAT_RandomWeaponStep(int32_t current, int32_t currentKind, uint32_t candidates) {
  // Returns before the decrement, so frames with the wrench or a weapon of another kind don't
  // count.
  if (current == kWrench || currentKind != kLevelledWeapon) return -1;
  // From 150, the first 149 steps leave at least 1 and the 150th reaches 0 and picks.
  if (--s_cheat.randomWeaponCountdown > 0) return -1;
  s_cheat.randomWeaponCountdown = CHEAT_RANDOM_WEAPON_FRAMES;
  // At most 14 weapons qualify, so 16 slots suffice. Candidates 0x0C give the ids 2 and 3, and
  // rand() % 2 chooses between them.
  int32_t ids[16], count = 0;
  for (int32_t w = 2; w <= 15; ++w)
    if (candidates >> w & 1u) ids[count++] = w;
  return count > 0 ? ids[rand() % count] : -1;
}

void CHEAT_AnswerResetQuestion(int32_t answer) {
  if (answer == 1) {
    s_cheat.resetQuestion = 0;
    GS_ResetInPlay();
    GS_GetBlock()->levelLeft = 0;
    SAVE_ClearFlag13();
    GAME_SetSaveOnExit(0);
    // The run restarts at level 1 on the reset state, without saving on the way out.
    GAME_LevelExitRequest(1, 1);
  } else if (answer == 2) {
    s_cheat.resetQuestion = 0;
    GS_GetBlock()->toggles &= ~(1u << CHEAT_RESET_GAME);  // withdrawn without its handler
  }
}

bool CHEAT_IsResetQuestionOpen() { return s_cheat.resetQuestion != 0; }

void CHEAT_Update() {
  if (CHEAT_IsOn(CHEAT_RANDOM_WEAPONS)) {
    int32_t current = PLAYER_GetWeaponId(PLAYER_GetHero());
    int32_t pick = CHEAT_RandomWeaponStep(current, WEAPON_GetKind(current), RandomWeaponCandidates(current));
    if (pick >= 0) WEAPON_RequestSwitch(PLAYER_GetHero(), pick);
  }
  // While the question is open the dialog is shown again each frame and its result read right
  // after; an answer other than 1 or 2 leaves it for the next frame.
  if (s_cheat.resetQuestion) {
    HUD_ShowDialog(3, LOCDBAS_GetString(523), LOCDBAS_GetString(548), LOCDBAS_GetString(311));
    CHEAT_AnswerResetQuestion(HUD_DialogResult());
  }
}

// Choosing is blocked only if the toggle is on, a levelled weapon is in hand, the hero is not in
// an alternate character state and the enabled mask is neither 0x80 nor 0x100.
bool CHEAT_AllowsWeaponSelect() {
  if (!CHEAT_IsOn(CHEAT_RANDOM_WEAPONS)) return true;
  if (WEAPON_GetKind(PLAYER_GetWeaponId(PLAYER_GetHero())) != kLevelledWeapon) return true;
  if (PLAYER_InAltCharacterState()) return true;
  uint32_t mask = CONTROLLER_GetEnabledMask();
  return mask == 0x100 || mask == 0x80;
}

void CHEAT_CameraMirror(MATRIX4* view, MATRIX4* projection) {
  if (!CHEAT_IsOn(CHEAT_MIRROR)) {
    *view = *VIEW_GetViewMatrix();
    *projection = *VIEW_GetProjectionMatrix();
    return;
  }
  // Multiplied on the right, this negates elements 0, 4, 8 and 12, the x column, and leaves the
  // rest as they are.
  static const MATRIX4 kMirror = {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  MTX_Mul(view, VIEW_GetViewMatrix(), &kMirror);
  MTX_Mul(projection, VIEW_GetProjectionMatrix(), &kMirror);
}

void CHEAT_ClearSlotTable() { memset(s_cheat.slotTable, 0, sizeof s_cheat.slotTable); }
uint8_t* CHEAT_GetSlotTable() { return s_cheat.slotTable; }

// Leaves the toggle bits in the game state alone.
void CHEAT_Reset() { s_cheat = CheatState{}; }
