// Level backup, continue points and the level's tallies.
//
// A level is started again in place, without loading it again: at load a copy of every placed
// moby, tie and shrub is taken as the level data left them (the BOG backup), and every restart
// puts it back. Two masks of one bit per placed moby record which of them are gone for good
// (killed, collected): the current mask grows during play, the checkpoint mask is the current
// mask as it stood at the last continue point. A continue point also stores the hero's placement
// in the game state. The tallies are the small per-run counts of the level flow: bolts spawned
// and collected, the assist level, the experience budget and the once-per-run death decay.
#pragma once
#include <cstddef>
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;
struct MobyType;
struct TieInstance;
struct ShrubInstance;

// Saved state of one placed moby (80 bytes).
struct LEVEL_MobyBackup {
  MATRIX4 matrix;
  void* pvars;        // its pvars copy in the backup, null when the moby has none
  uint32_t uid;
  uint32_t flags;
  uint8_t typeState;  // Moby::state
  uint8_t pad[3];
};
static_assert(sizeof(LEVEL_MobyBackup) == 80);
static_assert(offsetof(LEVEL_MobyBackup, pvars) == 64 && offsetof(LEVEL_MobyBackup, uid) == 68);
static_assert(offsetof(LEVEL_MobyBackup, flags) == 72 && offsetof(LEVEL_MobyBackup, typeState) == 76);

// Saved state of one tie instance (72 bytes) and one shrub instance (68 bytes).
struct LEVEL_TieBackup {
  MATRIX4 matrix;
  uint32_t ambient;    // instance offset 92
  uint8_t flags;       // instance offset 97: the visibility flag byte
  uint8_t pad[3];
};
static_assert(sizeof(LEVEL_TieBackup) == 72);
struct LEVEL_ShrubBackup {
  MATRIX4 matrix;
  uint8_t flags;       // instance offset 83
  uint8_t pad[3];
};
static_assert(sizeof(LEVEL_ShrubBackup) == 68);

// Header of the backup block: five pointers into the block, 32 bytes.
struct LEVEL_BackupHeader {
  LEVEL_MobyBackup* mobys;
  LEVEL_TieBackup* ties;
  LEVEL_ShrubBackup* shrubs;
  uint32_t* checkpointGone;
  uint32_t* currentGone;
  uint32_t unused[3];
};
static_assert(sizeof(LEVEL_BackupHeader) == 32);

// What the backup is taken of: the level's moby types and placed mobys, and its tie and shrub
// instances (each run back to back, records of varying length).
struct LEVEL_BackupSource {
  MobyType* mobyTypes;
  uint32_t mobyTypeCount;
  Moby* mobys;
  uint32_t mobyCount;
  TieInstance* ties;
  uint32_t tieCount;
  ShrubInstance* shrubs;
  uint32_t shrubCount;
};

// Builds the backup of the given level data; 0 after a report when the block cannot be allocated
// (the level then has no backup).
bool LEVEL_CreateBackupOf(const LEVEL_BackupSource* source);
// Bytes of the backup block for that level data.
uint32_t LEVEL_BackupSize(const LEVEL_BackupSource* source);
// The backup block, null when there is none.
const LEVEL_BackupHeader* LEVEL_GetBackup();
// True when the level has placed objects but no backup of them: a restart cannot put the level
// back, and the level is loaded afresh instead.
bool LEVEL_BackupMissing();

// Puts every placed moby, tie and shrub back as the backup holds them; then, under the restart
// policy, the mobys gone since the last continue point come back.
void LEVEL_RestoreBogBackup();
// The moby's saved record, null for a moby that is not placed or without a backup.
LEVEL_MobyBackup* LEVEL_GetMobyBackup(const Moby* moby);

// Gone masks. Without a backup every moby reads as present and marking does nothing.
void LEVEL_ClearCheckpointGoneMask();
int32_t LEVEL_IsMobyGone(const Moby* moby);
void LEVEL_SetMobyGone(const Moby* moby);
void LEVEL_SetMobyGonePermanent(const Moby* moby);
// Restart policy: while set (the initial state) a restart brings back what was removed since the
// last continue point.
void LEVEL_SetResetGoneOnRestart(uint8_t value);

// Continue point: records the placement (alternate character taken into account), shows the
// message when asked, freezes the gone mask and asks for a save; gives the save request's result.
bool LEVEL_SetContinuePoint(const MATRIX4* matrix, uint8_t flag, int32_t showMessage);
// 0 when no continue point is valid; else copies what each non-null pointer asks for and gives 1.
bool LEVEL_GetSavedContinue(MATRIX4* matrixA, MATRIX4* matrixB, uint16_t* altState, uint8_t* flag);
// The current-level word becomes this build's level; the continue point is invalidated.
void LEVEL_EnterLevel();

// Tallies.
void LEVEL_ResetTallies();  // the boot's reset: both bolt tallies and the death-decay flag
void LEVEL_CountBoltsSpawned(uint32_t bolts);
void LEVEL_CountBoltsCollected(uint32_t bolts);
uint32_t LEVEL_GetBoltsSpawned();
uint32_t LEVEL_GetBoltsCollected();
// Pays the bolts spawned but not collected, shows the counter, clears both tallies.
void LEVEL_AwardUncollectedBolts();
void GS_UpdateAssistLevel();
int32_t GS_GetAssistLevel();
// The level's experience budget (challenge mode has its own column); 0 past level 10.
int32_t LEVEL_GetExperienceBudget();
int32_t LEVEL_GetExperienceBudgetFor(int32_t level, bool challenge);
void GS_DecayDeathCountOnce();
bool LEVEL_IsSpecialLevel(int32_t level);

// Back to the state of a freshly loaded module.
void LEVEL_BackupModuleReset();
