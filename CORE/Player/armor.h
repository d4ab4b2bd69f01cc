// Armor: six slots (0 torso, 1 helmet, 2 left hand, 3 right hand, 4 left foot, 5 right foot),
// seven sets of four pieces (torso, helmet, gloves for both hands, boots for both feet), unlocked
// and worn through the game state block, with the protection and bonus of what is worn.
#pragma once
#include <cstdint>

#include "SHARED/signature.h"

struct GDE_Sound;

enum { ARMOR_PIECE_COUNT = 28, ARMOR_NO_PIECE = 28, ARMOR_SET_RECORDS = 14 };

// A set record: the sets worn on helmet, torso, hands and feet, and the bonus it gives.
struct ArmorSet {
  int32_t helmet, torso, hands, feet;
  float bonus;
};
struct ArmorSetInfo {
  int32_t nameText, descriptionText, helpId;  // help 0: none
};

uint32_t ARMOR_GetSetColour(int32_t set);
int32_t ARMOR_GetPieceIcon(int32_t set, int32_t kind);
int32_t ARMOR_GetSetNameId(int32_t set);
// A piece above 27 gives 0 (name, kind, set), false, or nothing.
int32_t ARMOR_GetPieceSetNameId(int32_t piece);
int32_t ARMOR_GetPieceKindNameId(int32_t piece);
int32_t ARMOR_MapSlot(int32_t kind);
// The worn set of slot 0..5 (0xFFFF above); a worn byte above 7 (a damaged save) reads as 0.
int32_t ARMOR_GetWornSet(int32_t slot);
void ARMOR_UnlockPiece(int32_t piece);
int32_t ARMOR_GetPieceSet(int32_t piece);
bool ARMOR_ChangeArmor(int32_t piece, bool withSound, bool hint);
bool ARMOR_IsUnlocked(int32_t set, int32_t slot);
bool ARMOR_IsPieceUnlocked(int32_t piece);
bool ARMOR_Equip(int32_t set, int32_t slot, bool withSound, bool hint);
bool ARMOR_IsSetComplete(int32_t set);
int32_t ARMOR_GetUniformSet();
float ARMOR_GetSlotStat(int32_t set);
float ARMOR_GetComboBonus();
float ARMOR_GetTotalProtection();
float ARMOR_GetComboProtection(int32_t record);
int32_t ARMOR_FindPiece(Signature form);
const ArmorSet* ARMOR_GetSet(int32_t n);
const ArmorSetInfo* ARMOR_GetSetInfo(int32_t n);
void ARMOR_AnnounceSet(int32_t record, uint8_t hint);
void ARMOR_LoadSounds();
GDE_Sound* ARMOR_GetSound(int32_t slot);
int32_t ARMOR_FindFullSet();
// The form of the mesh the hero wears for a set (0 for none or a set above 7).
Signature ARMOR_GetWornForm(uint8_t set, int32_t slot);
