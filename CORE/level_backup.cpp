/*
 * Holds one block with a copy of the placed mobys, ties and shrubs and two masks of gone mobys,
 * and writes it back when the level restarts. Creation computes the block's layout, then fills it
 * by walking the level data in the same order; the restore walks that data again, so the arrays,
 * counts and light counts must not change in between. The source, the block pointer and the
 * tallies share one file-level state. Without a block the masks and the restore do nothing, while
 * continue points and tallies still work on the game state.
 */
#include "CORE/level_backup.h"

#include <cstring>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/build_level.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/moby.h"
#include "ENGINE/tie.h"
#include "HUD/saverequest.h"
#include "HUD/panels.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"

namespace {

constexpr const char* kSrc = "CORE/level";
constexpr uint32_t kBackupCategory = 15;

// Tie and shrub instance fields the backup keeps, by offset in the level data's records.
constexpr uint32_t kTieBase = 100, kTieLightCount = 98, kTieAmbient = 92, kTieFlags = 97, kTieGroupMask = 99;
constexpr uint32_t kShrubBase = 84, kShrubLightCount = 81, kShrubFlags = 83;
constexpr uint32_t kLightSize = 8;

constexpr uint32_t kBoltCounterFrames = 90;
constexpr int32_t kContinueMessageText = 471;
constexpr uint32_t kFirstContinueFlag = 161;  // level 1: the first flagless continue point is silent

// Experience budget by level 0 to 10: normal game, challenge mode.
constexpr int32_t kExperienceBudget[11][2] = {
    {0, 0},          {6500, 25000},   {9000, 35500},   {11500, 50500},  {5000, 30000},   {14000, 71800},
    {16500, 102000}, {19000, 144900}, {21500, 205800}, {24000, 292300}, {26500, 415100},
};

// The initial values are the freshly loaded state, because the module reset assigns a new State.
struct State {
  LEVEL_BackupHeader* backup = nullptr;
  LEVEL_BackupSource source = {};
  uint32_t maskWords = 0;
  uint8_t resetGoneOnRestart = 1;
  uint32_t boltsSpawned = 0;
  uint32_t boltsCollected = 0;
  uint8_t deathDecayDone = 0;
  int32_t assistLevel = 0;
};
State s;

// Rounds up to a multiple of 16: 24 gives 32, 32 stays 32 and 0 stays 0.
uint32_t Pad16(uint32_t n) { return (n + 15u) & ~15u; }

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
// A record is its fixed part plus 8 bytes per light, so a tie with one light is 100 + 8 = 108
// bytes long. The count is read from the live record, so it must be intact whenever the instances
// are walked.
uint8_t* NextTie(uint8_t* tie) { return tie + kTieBase + kLightSize * tie[kTieLightCount]; }
uint8_t* NextShrub(uint8_t* shrub) { return shrub + kShrubBase + kLightSize * shrub[kShrubLightCount]; }

// The moby's index in the level's placed-moby array, or -1 for a record outside it (a spawned
// moby, or a type run that does not lie in the array).
int32_t IndexIn(const LEVEL_BackupSource& src, const Moby* moby) {
  if (!moby || !src.mobys) return -1;
  // The subtraction is unsigned: an address below the array wraps to a huge offset, which the
  // count test rejects along with addresses past the end. The remainder test rejects a pointer
  // into the middle of a record.
  const uintptr_t offset = reinterpret_cast<uintptr_t>(moby) - reinterpret_cast<uintptr_t>(src.mobys);
  if (offset % sizeof(Moby) != 0 || offset / sizeof(Moby) >= src.mobyCount) return -1;
  return int32_t(offset / sizeof(Moby));
}
int32_t PlacedIndex(const Moby* moby) { return IndexIn(s.source, moby); }

// Each placed moby, type by type and within a type in instance order, with its array index.
template <typename Fn>
void ForEachTypedMoby(const LEVEL_BackupSource& src, Fn fn) {
  // Layout, creation and restore all rely on this one order. An instance outside the placed array
  // is skipped and so has no backup record.
  for (uint32_t t = 0; t < src.mobyTypeCount; ++t) {
    MobyType* type = &src.mobyTypes[t];
    for (uint32_t i = 0; i < type->instanceCount && type->instances; ++i) {
      const int32_t index = IndexIn(src, type->instances + i);
      if (index >= 0) fn(type, type->instances + i, uint32_t(index));
    }
  }
}

// Byte offsets from the start of the block, except maskWords, which counts the 32-bit words of one
// mask.
struct Layout {
  uint32_t mobys, pvars, ties, shrubs, checkpoint, current, total, maskWords;
};

Layout ComputeLayout(const LEVEL_BackupSource& src) {
  Layout l;
  l.mobys = sizeof(LEVEL_BackupHeader);
  l.pvars = l.mobys + Pad16(src.mobyCount * uint32_t(sizeof(LEVEL_MobyBackup)));
  uint32_t pvarsBytes = 0, typeBytes = 0;
  const MobyType* lastType = nullptr;
  ForEachTypedMoby(src, [&](MobyType* type, Moby* moby, uint32_t) {
    // A change of type closes the previous type's run with padding. On the first moby there is
    // nothing to close, so this adds 0.
    if (type != lastType) {
      pvarsBytes += Pad16(typeBytes);
      typeBytes = 0;
      lastType = type;
    }
    // Creation copies under the same condition; if the two differed, the copies would run past the
    // space counted here.
    if (moby->pvars) typeBytes += type->pvarsSize;
  });
  // The last type has no successor to close its run, so it is added here.
  pvarsBytes += Pad16(typeBytes);
  l.ties = l.pvars + pvarsBytes;
  l.shrubs = l.ties + Pad16(src.tieCount * uint32_t(sizeof(LEVEL_TieBackup)));
  l.checkpoint = l.shrubs + Pad16(src.shrubCount * uint32_t(sizeof(LEVEL_ShrubBackup)));
  // One bit per moby, rounded up to whole words: 5 mobys need 1 word, 33 need 2.
  l.maskWords = (src.mobyCount + 31) / 32;
  l.current = l.checkpoint + Pad16(l.maskWords * 4);
  l.total = l.current + Pad16(l.maskWords * 4);
  return l;
}

uint32_t* CurrentMask() { return s.backup ? s.backup->currentGone : nullptr; }

// Index 37 sets bit 5 of word 1. The caller must have ruled out -1 first.
void SetBit(uint32_t* mask, int32_t index) { mask[index / 32] |= 1u << (index % 32); }

}  // namespace

uint32_t LEVEL_BackupSize(const LEVEL_BackupSource* source) { return ComputeLayout(*source).total; }

bool LEVEL_CreateBackupOf(const LEVEL_BackupSource* source) {
  const Layout l = ComputeLayout(*source);
  // Recorded before the allocation, so that after a failure LEVEL_BackupMissing still sees that
  // there were objects to back up. The pointers inside keep referring to the live level data.
  s.source = *source;
  s.backup = nullptr;
  s.maskWords = 0;
  uint8_t* block = static_cast<uint8_t*>(MEM_Alloc(l.total, kBackupCategory, kSrc, __LINE__));
  if (!block) {
    ERR_SetContext(ERR_WARNING, "CreateBogBackup", kSrc, __LINE__, "");
    ERR_Report("Unable to allocate %d bytes for backup BOG data.", int(l.total));
    return false;
  }
  // Zeroing starts both masks with no moby gone and leaves a zero record for a placed moby that no
  // type run reaches.
  std::memset(block, 0, l.total);
  auto* header = reinterpret_cast<LEVEL_BackupHeader*>(block);
  header->mobys = reinterpret_cast<LEVEL_MobyBackup*>(block + l.mobys);
  header->ties = reinterpret_cast<LEVEL_TieBackup*>(block + l.ties);
  header->shrubs = reinterpret_cast<LEVEL_ShrubBackup*>(block + l.shrubs);
  header->checkpointGone = reinterpret_cast<uint32_t*>(block + l.checkpoint);
  header->currentGone = reinterpret_cast<uint32_t*>(block + l.current);

  // Each type's pvars copies lie together, in the order of its instances.
  uint8_t* pvarsFree = block + l.pvars;
  const MobyType* lastType = nullptr;
  uint8_t* typeStart = pvarsFree;
  ForEachTypedMoby(*source, [&](MobyType* type, Moby* moby, uint32_t index) {
    if (type != lastType) {
      // Moves to the next 16-byte step from the type's start, matching the padding in
      // ComputeLayout: after a type with 24 bytes of pvars the next one starts at 32.
      pvarsFree = typeStart + Pad16(uint32_t(pvarsFree - typeStart));
      typeStart = pvarsFree;
      lastType = type;
    }
    // Stored by array index rather than by visiting order, so that a moby's record can be looked
    // up directly.
    LEVEL_MobyBackup& r = header->mobys[index];
    r.matrix = moby->matrix;
    r.uid = moby->uid;
    r.flags = moby->flags;
    r.typeState = moby->state;
    r.pvars = nullptr;
    if (moby->pvars) {
      std::memcpy(pvarsFree, moby->pvars, type->pvarsSize);
      r.pvars = pvarsFree;
      pvarsFree += type->pvarsSize;
    }
  });

  uint8_t* tie = Bytes(source->ties);
  for (uint32_t i = 0; i < source->tieCount; ++i, tie = NextTie(tie)) {
    LEVEL_TieBackup& r = header->ties[i];
    std::memcpy(&r.matrix, tie, sizeof(MATRIX4));
    std::memcpy(&r.ambient, tie + kTieAmbient, 4);
    r.flags = tie[kTieFlags];
  }
  uint8_t* shrub = Bytes(source->shrubs);
  for (uint32_t i = 0; i < source->shrubCount; ++i, shrub = NextShrub(shrub)) {
    LEVEL_ShrubBackup& r = header->shrubs[i];
    std::memcpy(&r.matrix, shrub, sizeof(MATRIX4));
    r.flags = shrub[kShrubFlags];
  }
  s.backup = header;
  s.maskWords = l.maskWords;
  return true;
}

// A missing moby or scenery level leaves its counts at 0. With both missing, the backup is just
// the 32-byte header.
bool CreateBogBackup() {
  LEVEL_BackupSource source = {};
  if (const MobyLevel* mobys = MOBY_GetLevel()) {
    source.mobyTypes = mobys->types;
    source.mobyTypeCount = mobys->typeCount;
    source.mobys = mobys->mobys;
    source.mobyCount = mobys->mobyCount;
  }
  if (const SceneryLevel* scenery = TIE_GetLevel()) {
    source.ties = scenery->ties;
    source.tieCount = scenery->tieCount;
    source.shrubs = scenery->shrubs;
    source.shrubCount = scenery->shrubCount;
  }
  return LEVEL_CreateBackupOf(&source);
}

const LEVEL_BackupHeader* LEVEL_GetBackup() { return s.backup; }

bool LEVEL_BackupMissing() {
  const LEVEL_BackupSource& src = s.source;
  return !s.backup && (src.mobyCount || src.tieCount || src.shrubCount);
}

void LEVEL_RestoreBogBackup() {
  if (!s.backup) return;  // nothing to restore from: LEVEL_BackupMissing tells the caller
  LEVEL_BackupHeader* b = s.backup;
  ForEachTypedMoby(s.source, [&](MobyType* type, Moby* moby, uint32_t index) {
    const LEVEL_MobyBackup& r = b->mobys[index];
    moby->matrix = r.matrix;
    moby->uid = r.uid;
    moby->flags = r.flags;
    moby->state = r.typeState;
    // Only the contents are put back, into the buffer the moby points to now; the pointer itself
    // is not restored.
    if (r.pvars && moby->pvars) std::memcpy(moby->pvars, r.pvars, type->pvarsSize);
  });
  uint8_t* tie = Bytes(s.source.ties);
  for (uint32_t i = 0; i < s.source.tieCount; ++i, tie = NextTie(tie)) {
    const LEVEL_TieBackup& r = b->ties[i];
    std::memcpy(tie, &r.matrix, sizeof(MATRIX4));
    std::memcpy(tie + kTieAmbient, &r.ambient, 4);
    // The group mask is not in the backup: all bits are set, so a tie loaded with 0x0F comes back
    // with 0xFF.
    tie[kTieGroupMask] = 0xFF;
    tie[kTieFlags] = r.flags;
  }
  uint8_t* shrub = Bytes(s.source.shrubs);
  for (uint32_t i = 0; i < s.source.shrubCount; ++i, shrub = NextShrub(shrub)) {
    const LEVEL_ShrubBackup& r = b->shrubs[i];
    std::memcpy(shrub, &r.matrix, sizeof(MATRIX4));
    shrub[kShrubFlags] = r.flags;
  }
  // Bits set since the last continue point vanish here. With the policy off the current mask is
  // kept as it is.
  if (s.resetGoneOnRestart) std::memcpy(b->currentGone, b->checkpointGone, s.maskWords * 4);
}

// The record is writable, and a change to it is what the next restore puts back.
LEVEL_MobyBackup* LEVEL_GetMobyBackup(const Moby* moby) {
  const int32_t index = PlacedIndex(moby);
  return s.backup && index >= 0 ? &s.backup->mobys[index] : nullptr;
}

// The current mask is untouched until the next restore copies the cleared one over it, which
// happens only while the restart policy is set.
void LEVEL_ClearCheckpointGoneMask() {
  if (s.backup) std::memset(s.backup->checkpointGone, 0, s.maskWords * 4);
}

int32_t LEVEL_IsMobyGone(const Moby* moby) {
  const uint32_t* mask = CurrentMask();
  const int32_t index = PlacedIndex(moby);
  if (!mask || index < 0) return 0;
  return (mask[index / 32] >> (index % 32)) & 1;
}

void LEVEL_SetMobyGone(const Moby* moby) {
  const int32_t index = PlacedIndex(moby);
  // The index is tested before the uid is read: a null moby gives -1 and is never dereferenced.
  if (!s.backup || index < 0 || moby->uid == 0) return;
  SetBit(s.backup->currentGone, index);
}

void LEVEL_SetMobyGonePermanent(const Moby* moby) {
  const int32_t index = PlacedIndex(moby);
  if (!s.backup || index < 0 || moby->uid == 0) return;
  SetBit(s.backup->currentGone, index);
  // Being in both masks, the mark survives a restore under either policy.
  SetBit(s.backup->checkpointGone, index);
}

void LEVEL_SetResetGoneOnRestart(uint8_t value) { s.resetGoneOnRestart = value; }

bool LEVEL_SetContinuePoint(const MATRIX4* matrix, uint8_t flag, int32_t showMessage) {
  GameStateBlock* gs = GS_GetBlock();
  if (gs) {
    MATRIX4 a = {}, b = {};
    // Starting from the stored matrices lets a slot keep its earlier placement when the hero has
    // no pointer for it.
    std::memcpy(&a, gs->continueMatrixA, sizeof a);
    std::memcpy(&b, gs->continueMatrixB, sizeof b);
    uint16_t alt = 0;
    // The new point goes to the slot of the character being played, B for the alternate one and A
    // otherwise; the other slot takes that character's own placement.
    if (PLAYER_InAltCharacterState()) {
      if (heroObject.savedPlacement) a = *heroObject.savedPlacement;
      b = *matrix;
      alt = 1;
    } else {
      a = *matrix;
      if (heroObject.altPlacement) b = *heroObject.altPlacement;
    }
    std::memcpy(gs->continueMatrixA, &a, sizeof a);
    std::memcpy(gs->continueMatrixB, &b, sizeof b);
    gs->continueAltState = alt;
    if (showMessage) {
      if (flag == 0 && gs->currentLevel == 1 && GS_GetFlag(kFirstContinueFlag, 0xFF) == 0)
        GS_SetFlag(kFirstContinueFlag, 1, 0xFF);
      else
        HUD_ShowOneLinerId("mt_continue_point", kContinueMessageText);
    }
    gs->continueFlag = flag;
    gs->continueValid = 1;
  }
  // Done even without a game state block, and before the save is requested.
  if (s.backup) std::memcpy(s.backup->checkpointGone, s.backup->currentGone, s.maskWords * 4);
  return SAVE_RequestSave(GAME_LEVEL_NUMBER);
}

bool LEVEL_GetSavedContinue(MATRIX4* matrixA, MATRIX4* matrixB, uint16_t* altState, uint8_t* flag) {
  const GameStateBlock* gs = GS_GetBlock();
  if (!gs || !gs->continueValid) return false;
  if (matrixA) std::memcpy(matrixA, gs->continueMatrixA, sizeof *matrixA);
  if (matrixB) std::memcpy(matrixB, gs->continueMatrixB, sizeof *matrixB);
  if (altState) *altState = gs->continueAltState;
  if (flag) *flag = gs->continueFlag;
  return true;
}

void LEVEL_EnterLevel() {
  GameStateBlock* gs = GS_GetBlock();
  if (!gs) return;
  gs->currentLevel = GAME_LEVEL_NUMBER;
  // Only the valid mark is cleared; the old matrices stay in the block.
  gs->continueValid = 0;
}

void LEVEL_ResetTallies() {
  s.boltsSpawned = 0;
  s.boltsCollected = 0;
  s.deathDecayDone = 0;
}

void LEVEL_CountBoltsSpawned(uint32_t bolts) { s.boltsSpawned += bolts; }
void LEVEL_CountBoltsCollected(uint32_t bolts) { s.boltsCollected += bolts; }
uint32_t LEVEL_GetBoltsSpawned() { return s.boltsSpawned; }
uint32_t LEVEL_GetBoltsCollected() { return s.boltsCollected; }

void LEVEL_AwardUncollectedBolts() {
  // The tallies are unsigned, so the comparison must come first: 10 spawned and 4 collected pay 6,
  // while 10 and 20 would wrap.
  if (s.boltsCollected < s.boltsSpawned) {
    if (GameStateBlock* gs = GS_GetBlock()) gs->bolts += int32_t(s.boltsSpawned - s.boltsCollected);
    HUD_ShowBoltCounter(kBoltCounterFrames);
  }
  s.boltsSpawned = 0;
  s.boltsCollected = 0;
}

void GS_UpdateAssistLevel() {
  const GameStateBlock* gs = GS_GetBlock();
  // One step per four deaths: 0 to 3 give 0, 4 to 7 give 1. The result is kept until the next
  // update, even if the death count changes.
  s.assistLevel = gs ? gs->deathCount >> 2 : 0;
}

int32_t GS_GetAssistLevel() { return s.assistLevel; }

int32_t LEVEL_GetExperienceBudgetFor(int32_t level, bool challenge) {
  if (level < 0 || level > 10) return 0;
  return kExperienceBudget[level][challenge ? 1 : 0];
}

int32_t LEVEL_GetExperienceBudget() {
  // The block is tested first, so without one the normal column is used.
  return LEVEL_GetExperienceBudgetFor(GAME_LEVEL_NUMBER, GS_GetBlock() && GS_IsChallengeMode());
}

void GS_DecayDeathCountOnce() {
  if (s.deathDecayDone) return;
  // Set before the block is looked for, so a call without a block also uses up the run's one
  // decay.
  s.deathDecayDone = 1;
  if (GS_GetBlock()) GS_DecayDeathCount();
}

bool LEVEL_IsSpecialLevel(int32_t level) { return level == 15 || level == 21; }

// The source is cleared too, so no moby counts as placed and LEVEL_BackupMissing gives false until
// the next creation.
void LEVEL_BackupModuleReset() { s = State{}; }
