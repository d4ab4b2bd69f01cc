/*
 * Takes one level from launcher hand-over to its first requested game state, and holds the
 * per-level tables that size its memory. GAME_BootLevel hands the launcher's records on, starts
 * the hero skin load, reads the archive, then feeds the display-list size to PSP_InitGraphics and
 * the pool pairs to ANIM_InitCachePools. Both lookups depend on nothing but the level number and
 * accept values outside the tables. LEVEL_BootReset runs between the subsystem set-up and
 * LEVEL_LoadLevel. A failed archive load does not stop the sequence.
 */
#include "CORE/level_boot.h"

#include <cstdio>

#include "CORE/Player/player.h"
#include "CORE/heroSkin.h"
#include "CORE/build_level.h"
#include "CORE/game_main.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_block.h"
#include "CORE/hero_target.h"
#include "CORE/launch.h"
#include "CORE/level.h"
#include "CORE/level_backup.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/anim_channels.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/controller.h"
#include "ENGINE/light.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/material.h"
#include "ENGINE/sort.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/shadow.h"
#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/follow_camera.h"
#include "HUD/saverequest.h"
#include "HUD/texturestreamer.h"
#include "SHARED/WAD/loader.h"

namespace {

constexpr uint32_t kSurfaceTypesAsset = 65;  // the data asset of the surface type definitions
constexpr uint32_t kBootInputMask = 2;

// The index is the level number, so inserting or dropping an entry shifts the size of each later
// level. The second row starts at level 9 and the third at level 18: level 21 is the fourth value
// there, 0x4B000.
constexpr uint32_t kDisplayListSizes[25] = {
    0x37000, 0x80000, 0x40000, 0x50000, 0x80000, 0x80000, 0x80000, 0x80000, 0x37000,
    0x80000, 0x37000, 0x37000, 0x37000, 0x37000, 0x37000, 0x50000, 0x41000, 0x41000,
    0x41000, 0x41000, 0x37000, 0x4B000, 0x80000, 0x80000, 0x80000,
};
constexpr uint32_t kDefaultDisplayListSize = 0x37000;

// A view that owns nothing: `pairs` points into one of the constant tables below, and `count` is
// in pairs, half the number of values.
struct PoolList {
  const uint32_t* pairs;
  uint32_t count;
};
// Flat pairs, smallest class first: level 1 asks for 10 blocks of 13 key caches, 16 blocks of 49,
// and so on up to 4 blocks of 112.
constexpr uint32_t kPools1[] = {13, 10, 49, 16, 60, 4, 82, 2, 112, 4};
constexpr uint32_t kPools2[] = {13, 6, 21, 6, 36, 2, 55, 15, 78, 2, 112, 4};
constexpr uint32_t kPools3[] = {36, 10, 49, 30, 71, 3, 90, 1, 112, 10};
constexpr uint32_t kPools4[] = {10, 25, 13, 1, 36, 3, 42, 15, 112, 4};
constexpr uint32_t kPools5[] = {13, 10, 20, 20, 87, 6, 97, 5, 112, 10};
constexpr uint32_t kPools6[] = {13, 10, 21, 10, 49, 20, 60, 10, 112, 10};
constexpr uint32_t kPools7[] = {2, 12, 21, 20, 43, 25, 112, 10};
constexpr uint32_t kPools8[] = {9, 10, 21, 10, 44, 16, 60, 4, 82, 2, 112, 4};
constexpr uint32_t kPools9[] = {13, 20, 43, 50, 112, 10};
constexpr uint32_t kPools10[] = {9, 10, 23, 20, 37, 4, 103, 17, 112, 4};
constexpr uint32_t kPools12[] = {128, 50};  // also 24, and every level without a list of its own
constexpr uint32_t kPools15[] = {128, 2};   // also 21
constexpr uint32_t kPools16[] = {13, 20, 21, 8, 58, 7, 112, 9};  // 16 to 19
constexpr uint32_t kPools20[] = {112, 30};
constexpr uint32_t kPools22[] = {128, 20};  // also 23

// Taking the array by reference keeps its length, so the count cannot drift from the table: the 10
// values of kPools1 give 5 pairs. An odd value at the end would be dropped silently by the
// division.
template <uint32_t N>
constexpr PoolList List(const uint32_t (&pairs)[N]) {
  return PoolList{pairs, N / 2};
}

PoolList PoolsFor(int32_t level) {
  switch (level) {
    case 1: return List(kPools1);
    case 2: return List(kPools2);
    case 3: return List(kPools3);
    case 4: return List(kPools4);
    case 5: return List(kPools5);
    case 6: return List(kPools6);
    case 7: return List(kPools7);
    case 8: return List(kPools8);
    case 9: return List(kPools9);
    case 10: return List(kPools10);
    case 15: case 21: return List(kPools15);
    case 16: case 17: case 18: case 19: return List(kPools16);
    case 20: return List(kPools20);
    case 22: case 23: return List(kPools22);
    // Negative numbers land here too, so the result is never an empty list.
    default: return List(kPools12);  // 0, 11 to 14, 24 and above
  }
}

}  // namespace

// The bound must match the table's length; level 24 reads its last entry, while 25 and -1 get the
// default.
uint32_t LEVEL_GetDisplayListSize(int32_t level) {
  return level >= 0 && level < 25 ? kDisplayListSizes[level] : kDefaultDisplayListSize;
}

// `count` is written unconditionally and must not be null. The caller reads 2 * count values from
// static storage and frees nothing.
const uint32_t* LEVEL_GetAnimPoolClasses(int32_t level, uint32_t* count) {
  const PoolList list = PoolsFor(level);
  *count = list.count;
  return list.pairs;
}

int32_t GAME_BootLevel() {
  LauncherBlock* block = LAUNCH_GetBlock();
  SAVE_SetWorkerRecord(block ? block->saveWorker : nullptr);                    // 1
  BACKG_TEXTSTREAMER_SetRequestBlock(block ? block->streamer : nullptr);
  PSP_InitSystem();                                                             // 2
  const GameStateBlock* gs = GS_GetBlock();
  // The stored byte is read as signed, so 0xFD asks for skin -3. Without a game state block the
  // skin is 0.
  HEROSKIN_BeginLoadSinglePlayerSkin(gs ? int8_t(gs->heroSkin) : 0, 0);         // 3: overlaps the archive
  const int32_t loaded = LOADER_LoadLevelWad(LOADER_LEVEL_WAD_PATH) != 0 ? 1 : 0;  // 4
  if (loaded) std::snprintf(GAME_HostRunRecord.archive, sizeof GAME_HostRunRecord.archive, "%s", LOADER_LEVEL_WAD_PATH);
  GLOBALWAD_ResetRunState();                                                    // 5
  // The archive is read before this point and graphics start after it, since the launcher must
  // answer the handshake first.
  LAUNCH_StartHandshake(GAME_LEVEL_NUMBER);                                     // 6
  PSP_InitGraphics(LEVEL_GetDisplayListSize(GAME_LEVEL_NUMBER));                // 7
  CONTROLLER_Init();                                                            // 8
  GS_UpdateAssistLevel();                                                       // 9
  PLAYER_InitHero();                                                            // 10
  HERO_ResetTargetRecord();                                                     // 11
  CAM_Init();                                                                   // 12
  CAM_InitFollow();
  CAM_ShakeInit();
  CAM_ShakeBootReset();                                                         // 13
  uint32_t poolCount = 0;
  const uint32_t* pools = LEVEL_GetAnimPoolClasses(GAME_LEVEL_NUMBER, &poolCount);
  ANIM_InitCachePools(pools, poolCount);                                        // 14
  LIGHT_InitMaterial();                                                         // 15
  SORT_ResetBuckets();
  RENDEREFFECT_InitDistortion();
  RENDEREFFECT_SelectForLevel();
  TEXANIM_Reset();
  SHADOW_Init();
  // The surface types have to be in place before step 21 loads the level's collision.
  LOADER_COLInit(kSurfaceTypesAsset);                                           // 16
  SORT_DiscardCallList();                                                       // 17
  SND_Init();                                                                   // 18
  HEROSKIN_Finish();                                                            // 19
  LEVEL_BootReset();                                                            // 20
  LEVEL_LoadLevel(LOADER_LEVEL_WAD_PATH);                                       // 21
  LEVEL_LoadHudText();                                                          // 22
  GAME_RequestStart();                                                          // 23
  ANIM_AllocFrameBuffers();                                                     // 24
  PSP_SyncAndSendLast();  // the boot's list has been drawn before the first frame
  return loaded;
}

// Runs after CONTROLLER_Init, so the mask set here is the one still in force when the boot ends.
void LEVEL_BootReset() {
  LEVEL_ResetTallies();
  LEVEL_EnterLevel();
  LEVEL_InitWorldMatrices();
  CONTROLLER_SetEnabledMask(kBootInputMask);
  LAUNCH_InstallCallbacks();
}
