// The persistent game state: everything that outlives one level run.
//
// The block lives inside the launcher's shared block, survives the module's runs and is what the
// launcher saves, so its byte layout is a stored format: every field below sits at a fixed offset
// (checked at compile time) and the whole record is 356,128 bytes, little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t GS_BLOCK_SIZE = 356128;
constexpr uint32_t GS_FLAG_COUNT = 1024;        // game flag bytes
constexpr uint32_t GS_WEAPON_COUNT = 25;        // weapon ids 0 to 24
constexpr uint32_t GS_LEVEL_RECORD_COUNT = 25;  // level records by level number 0 to 24
constexpr uint32_t GS_LEVEL_RECORD_WORDS = 13;
constexpr uint32_t GS_LEVEL_COUNT = 100;        // level bytes, order and switches: levels 0 to 99
constexpr uint32_t GS_SWITCHES_PER_LEVEL = 4;
constexpr uint32_t GS_VENDOR_SLOTS = 25;
constexpr uint32_t GS_VENDOR_MAX = 24;          // the vendor list holds at most 24 of its 25 slots
constexpr uint32_t GS_QUICK_SELECT_SLOTS = 8;
constexpr uint32_t GS_SLOT_SUMMARY_COUNT = 8;
constexpr uint32_t GS_SLOT_SUMMARY_SIZE = 1520;
constexpr uint32_t GS_AUX_BLOCK_SIZE = GS_SLOT_SUMMARY_COUNT * GS_SLOT_SUMMARY_SIZE;

// Persistent copy of one weapon's record (24 bytes).
struct GS_WeaponState {
  int32_t level;             // +0
  int32_t ammo;              // +4
  uint32_t experience;       // +8
  uint8_t modInstalled[3];   // +12
  uint8_t modMarks[3];       // +15
  uint8_t unused[2];         // +18
  int32_t owned;             // +20
};
static_assert(sizeof(GS_WeaponState) == 24);

// One level switch: a key and its value byte; key 0 marks a free record.
struct GS_LevelSwitch {
  uint32_t key;
  uint8_t value;
  uint8_t unused[3];
};
static_assert(sizeof(GS_LevelSwitch) == 8);

struct GameStateBlock {
  uint8_t valid;                  // 0: 0 until the first reset
  uint8_t pad1[3];
  uint32_t stateBits;             // 4: bit 0 weapons set up for this game, bit 1 map reveal reset done
  uint32_t option2;               // 8: option words 2 to 15 follow, one word each
  uint32_t option3;
  uint32_t option4;               // help texts on while above 0
  uint32_t option5;
  int32_t musicVolume;            // 24: word 6, 0 to 255
  int32_t effectsVolume;          // 28: word 7, 0 to 255
  uint32_t cameraSwing;           // 32: word 8, the follow camera swings behind the hero when not 0
  float cameraYawScale;           // 36: word 9
  float cameraPitchScale;         // 40: word 10
  float option11;                 // 44
  float option12;                 // 48
  uint32_t option13;              // 52
  uint32_t language;              // 56: word 14
  uint32_t option15;              // 60
  char keptText[32];              // 64: survives every reset
  int32_t vendorList[GS_VENDOR_SLOTS];  // 96: words 24 to 48, weapon ids
  uint32_t vendorCount;           // 196: word 49
  uint32_t levelRecords[GS_LEVEL_RECORD_COUNT][GS_LEVEL_RECORD_WORDS];  // 200
  GS_WeaponState weaponStates[GS_WEAPON_COUNT];                         // 1500
  uint8_t wornArmor[6];           // 2100: armor set worn per slot
  uint8_t armorUnlock[7];         // 2106: per set, bit n = slot n unlocked
  uint8_t armorHidden;            // 2113: not 0 hides the worn armor outside the first-person view
  uint8_t pad2[2];
  int32_t quickSelect[GS_QUICK_SELECT_SLOTS];  // 2116: words 529 to 536, 0 = empty
  uint32_t playthroughs;          // 2148: word 537, times the game was completed; 0 in a new game
  uint8_t pad3[24];
  uint8_t flags[GS_FLAG_COUNT];   // 2176: game flags by number
  GS_LevelSwitch levelSwitches[GS_LEVEL_COUNT][GS_SWITCHES_PER_LEVEL];  // 3200
  uint32_t toggles;               // 6400: feature toggle bits
  uint8_t helpShown[540];         // 6404: help id n is shown when byte 6432 - n is 1
  uint8_t levelBytes[GS_LEVEL_COUNT];  // 6944: bit 0 visited, bit 1 done
  uint8_t pad4[28];
  uint8_t levelOrder[GS_LEVEL_COUNT];  // 7072: levels in the order first visited
  uint8_t pad5[28];
  uint8_t levelOrderCount;        // 7200
  uint8_t pad6[3];
  int32_t levelLeft;              // 7204: word 1801, the level last left
  int32_t bolts;                  // 7208: word 1802
  int32_t currentLevel;           // 7212: word 1803
  int32_t destinationLevel;       // 7216: word 1804, -1 = none
  int32_t heroExperience;         // 7220: word 1805
  uint32_t challengeMode;         // 7224: word 1806, 0 = normal game
  uint8_t pad7;
  uint8_t deathCount;             // 7229: 0 to 12
  uint8_t heroSkin;               // 7230
  uint8_t pad8;
  uint8_t mapSlots[14][0x4000];   // 7232: map reveal masks
  uint8_t pad9[2048];
  uint8_t mapBytes[14];           // 238656
  uint8_t pad10[2];
  float continueMatrixA[16];      // 238672: continue point
  float continueMatrixB[16];      // 238736
  uint16_t continueAltState;      // 238800
  uint8_t continueFlag;           // 238802
  uint8_t continueValid;          // 238803
  uint8_t pad11[12];
  uint32_t deathUids[GS_LEVEL_RECORD_COUNT][1024];   // 238816: death table
  uint8_t deathCounters[GS_LEVEL_RECORD_COUNT][512]; // 341216: two 4-bit counters a byte
  int32_t currentWeapon;          // 354016: word 88504
  int32_t lastWeapon;             // 354020
  int32_t previousWeapon;         // 354024: word 88506
  uint8_t pad12[2068];
  uint32_t framesPlayed;          // 356096: 30 a second
  uint8_t pad13[28];
};
static_assert(sizeof(GameStateBlock) == GS_BLOCK_SIZE);
static_assert(offsetof(GameStateBlock, armorHidden) == 2113);

// One save-slot summary (1520 bytes); the game writes a few option words, the launcher's save
// worker and the save screens own the rest.
struct GS_SlotSummary {
  uint8_t owner0[44];
  float cameraYawScale;   // +44: option word 9
  uint8_t owner1[16];
  uint32_t cameraSwing;   // +64: option word 8
  uint32_t option15;      // +68
  int32_t musicVolume;    // +72
  int32_t effectsVolume;  // +76
  uint8_t owner2[GS_SLOT_SUMMARY_SIZE - 80];
};
static_assert(sizeof(GS_SlotSummary) == GS_SLOT_SUMMARY_SIZE);

// The second shared block: eight slot summaries; byte 0 (shared with summary 0) is its valid flag.
struct GameStateAuxBlock {
  GS_SlotSummary slots[GS_SLOT_SUMMARY_COUNT];
};
static_assert(sizeof(GameStateAuxBlock) == GS_AUX_BLOCK_SIZE);

// Offsets of the two blocks inside the launcher's shared block.
constexpr uint32_t GS_LAUNCHER_BLOCK_OFFSET = 960;
constexpr uint32_t GS_LAUNCHER_AUX_OFFSET = 357088;
static_assert(GS_LAUNCHER_BLOCK_OFFSET + GS_BLOCK_SIZE == GS_LAUNCHER_AUX_OFFSET);

// Attaches the block; resets it unless it is valid and no reset is forced. The destination level
// becomes -1 in every case.
void GS_Attach(GameStateBlock* block, int force);
// Attaches the auxiliary block; sets its valid flag when it was not valid or when forced.
// Null detaches it.
void GS_AttachAux(GameStateAuxBlock* aux, int force);
int GS_IsValid();
int GS_IsAuxValid();

// The attached blocks (null before attaching).
GameStateBlock* GS_GetBlock();
GameStateAuxBlock* GS_GetAuxBlock();
