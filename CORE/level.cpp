/*
 * Takes a level from its archive to a playable state, restarts it in place, and draws its sky and
 * world. LEVEL_LoadLevel comes first: it loads the assets and only reserves pool sizes, and
 * LEVEL_LoadHudText then loads the texts, sets up the game state and allocates those pools. A
 * restart goes through LEVEL_Reload, which renews the game state and then calls LEVEL_Start to
 * reset the running systems without reading the archive meshes again. The static State carries the
 * model ids, matrices, sky settings and text buffers between these calls and the draw functions.
 */
#include "CORE/level.h"

#include <cstring>
#include <initializer_list>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/weapon.h"
#include "CORE/behaviors/CrateShared.h"
#include "CORE/build_level.h"
#include "CORE/draw_groups.h"
#include "CORE/frame_timing.h"
#include "CORE/game_main.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/hero_target.h"
#include "CORE/launch.h"
#include "CORE/level_backup.h"
#include "CORE/weapon_upgrade.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/MobyPoison.h"
#include "ENGINE/par.h"
#include "EFFECTS/spawner.h"
#include "ENGINE/actor.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/video.h"
#include "ENGINE/controller.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/sort.h"
#include "ENGINE/draw.h"
#include "ENGINE/rendereffect.h"
#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/tie.h"
#include "CORE/Breakable.h"
#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/follow_camera.h"
#include "HUD/saverequest.h"
#include "HUD/hud.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "MOBYS/ElectroBall/ElectroBall.h"
#include "MOBYS/LevelMusic/LevelMusic.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

// Is 1 only while LEVEL_LoadLevel runs its first-time setup, up to the end of MOBY_InitMobys.
// LEVEL_Start clears it before calling the same function, so code reached from there can tell a
// fresh load from a restart.
uint8_t LEVEL_FirstInit = 0;

namespace {

constexpr const char* kSrc = "CORE/level";
// Scales the meshes down on drawing: 100 model units become 1 world unit.
constexpr float kWorldScale = 0.01f;
constexpr uint32_t kAllSky = 0xFFFFFFFFu;
constexpr uint32_t kSkyColour = 0xFFFFFFFFu;
constexpr uint32_t kLevelInputMask = 2;

// Reservations of the per-frame pools, made while the level loads and allocated once after it.
constexpr uint32_t kDrawItems = 0x200, kDrawBufferA = 0x40000, kDrawBufferB = 0x10000;
constexpr uint32_t kParticleBytes = 0x40000;
constexpr int32_t kActorBlockSize = 0x1000;
constexpr uint32_t kLightweightInstances = 0x200;

// Tie and shrub grid entries.
constexpr uint16_t kTieGridFlags = 0x4202, kShrubGridFlags = 0x4204, kHiddenGridFlag = 0x20;

// The text databases.
constexpr const char* kMainTexts = LOC_MAIN_FILE;
constexpr const char* kHelpTexts = LOC_HELP_FILE;
constexpr uint32_t kMainTextBytes = LOC_MAIN_BYTES, kHelpTextBytes = LOC_HELP_BYTES;
constexpr uint32_t kTextBufferCategory = 0;

constexpr uint32_t kVacuumCannon = 12;  // its ammunition is emptied at every level load

// Model ids start at -1, the value LoadModel gives for a missing asset, because the zero fill
// alone would leave 0, which LoadWorldAndSky treats as a loaded model. The matrices stay all zero
// until LEVEL_InitWorldMatrices fills them.
LEVEL_World NewWorld() {
  LEVEL_World w = {};
  w.worldModelId = -1;
  w.skyMask = kAllSky;
  for (LEVEL_SkyLayer& layer : w.sky) {
    layer.modelId = -1;
    layer.colour = kSkyColour;
  }
  return w;
}

// The text buffers outlive a level: LoadTexts allocates each one when its pointer is null and
// reuses it afterwards.
struct State {
  LEVEL_World world = NewWorld();
  void* mainTextBuffer = nullptr;
  void* helpTextBuffer = nullptr;
};
State s;

// Restores only what can be changed during play, the mask and the colours. Model ids and matrices
// are kept, so a restart still has its loaded sky.
void ResetSky() {
  s.world.skyMask = kAllSky;
  for (LEVEL_SkyLayer& layer : s.world.sky) layer.colour = kSkyColour;
}

// Number of actor blocks, each kActorBlockSize bytes: level 8 reserves 39 * 4096 = 159744 bytes,
// against 64 * 4096 = 262144 for a level without its own entry.
int32_t ActorBlocks(int32_t level) { return level == 8 ? 39 : level == 10 ? 53 : 64; }

void AddHeroExperience(int32_t amount) { GS_AddExperience(amount); }

VEC4 HeroPosition() { return heroObject.matrix.row[3]; }

// A GDE asset loaded as a model; -1 when it is missing or does not load.
int32_t LoadModel(WadAsset* asset) { return asset ? LOADER_LoadGdeFile(asset, 1) : -1; }

// A mesh that does not load is reported as a warning and its id stays -1; loading goes on.
void LoadWorldAndSky() {
  s.world.worldModelId = LoadModel(LOADER_FindByIndex(WAD_TYPE_WORLD_MESH));
  if (s.world.worldModelId < 0) {
    ERR_SetContext(ERR_WARNING, "LEVEL_LoadLevel", kSrc, 951, "");
    ERR_Report("Unable to load GDE file for world mesh.");
  }
  // The level archive's own sky meshes, in archive order. The layers hold 8; a further sky mesh
  // is reported once and left out.
  uint32_t count = 0;
  for (WadAsset* a = WAD_FindByIndex(WAD_TYPE_SKY_MESHES, LOADER_GetLevelWad()); a; a = WAD_NextOfType(a)) {
    if (count == LEVEL_MAX_SKY_LAYERS) {
      ERR_SetContext(ERR_WARNING, "LEVEL_LoadLevel", kSrc, __LINE__, "");
      ERR_Report("Sky mesh \"%s\" left out: a level has at most %d sky layers.", a->name, int(LEVEL_MAX_SKY_LAYERS));
      break;
    }
    // The slot is taken before the load result is known, so a failed mesh still occupies its
    // layer. That keeps layer numbers, and with them the bits of skyMask, in step with archive
    // order.
    LEVEL_SkyLayer& layer = s.world.sky[count++];
    layer.modelId = LoadModel(a);
    if (layer.modelId < 0) {
      ERR_SetContext(ERR_WARNING, "LEVEL_LoadLevel", kSrc, 962, "");
      ERR_Report("Unable to load GDE file \"%s\" for sky.", a->name);
    }
  }
  // Drawing stops at this count, so ids left in higher layers by an earlier level are not used.
  s.world.skyCount = uint8_t(count);
}

// The buffer member is a reference to the pointer in State, so an allocation made by LoadTexts is
// remembered there for the next level.
struct DbLoad {
  LocDb* database;
  void*& buffer;
  const char* file;
  uint32_t size;
  uint8_t subtitles;
};

// One text database; 1 when it loaded and its header words were read.
bool LoadTexts(const DbLoad& d, uint32_t language, uint32_t header[8]) {
  // Allocated on first use only, which requires the size for a given buffer to stay the same from
  // level to level.
  if (!d.buffer) d.buffer = MEM_AllocAligned(16, d.size, kTextBufferCategory, kSrc, __LINE__);
  LOCDBAS_InitDatabase(d.database, d.buffer, d.file, d.size);
  // On failure the header is left unwritten, so the caller may use it only after a true result.
  if (!LOCDBAS_LoadDatabase(d.database, int32_t(language), d.subtitles)) return false;
  LOCDBAS_GetHeaderWords(d.database, header);
  return true;
}

// The grid entry every tie and shrub instance carries: slot, kind, grid and owner.
template <typename Instance>
void ResetEntries(const char* kind, uint8_t objectKind, uint16_t gridFlags, uint32_t line, Instance* first,
                  uint32_t count, const ColMesh* colMesh, Signature modelSignature,
                  int32_t (*getBox)(VEC3*, VEC3*, const Instance*), uint8_t (*visible)(const Instance*),
                  Instance* (*next)(Instance*)) {
  const float cell = DynaGrid.coarseCellSize;
  bool warned = false;
  Instance* instance = first;
  for (uint32_t i = 0; instance && i < count; ++i, instance = next(instance)) {
    GridHandle& entry = instance->grid;
    // The old slot is overwritten without being removed from the grid, so the grid must have been
    // emptied beforehand; LEVEL_Start does this with DYNAGRID_Reset. Setting it before the checks
    // below also leaves every skipped instance marked as having no slot.
    entry.index = GRID_NO_SLOT;
    entry.kind = objectKind;
    entry.owner = instance;
    VEC3 lo, hi;
    // Without a collision mesh or a box the instance keeps its kind and owner but stays off the
    // grid.
    if (!colMesh || !getBox(&lo, &hi, instance)) continue;
    const float dx = hi.x - lo.x, dz = hi.z - lo.z;
    // Only the horizontal extent counts, not the height. With a 38 unit cell, a 40 x 10 box is
    // left out of the grid, while exactly 38 x 38 is accepted.
    if (dx > cell || dz > cell) {
      // One warning per call, which means per tie or shrub type, however many of its instances are
      // too large.
      if (!warned) {
        warned = true;
        ERR_SetContext(ERR_WARNING, "ResetTieAndShrubCollision", kSrc, int(line), "");
        ERR_Report("Dimensions of %s (%.3fx%.3f) for %s model with signature 0x%08X exceed dimensions of Dynagrid "
                   "coarse grid cell (%.3fx%.3f).  Please either reduce the size of the %s collision geometry or "
                   "contact a programmer to discuss adjusting the dimensions of the collision grid.",
                   objectKind == OBJ_KIND_TIE ? "collision geometry" : "geometry", double(dx), double(dz), kind,
                   unsigned(modelSignature), double(cell), double(cell), kind);
      }
      continue;
    }
    // Grid 0 takes boxes that fit a fine cell on both axes; one longer side is enough to move the
    // box to grid 1, the coarse one.
    entry.grid = dx <= DYNAGRID_FINE_CELL && dz <= DYNAGRID_FINE_CELL ? 0 : 1;
    // A hidden instance is still inserted, with the extra bit set: a hidden tie gets 0x4202 | 0x20
    // = 0x4222.
    const uint16_t flags = uint16_t(gridFlags | (visible(instance) ? 0 : kHiddenGridFlag));
    GRID_InsertBox(&DynaGrid.grids[entry.grid], &entry, &lo, &hi, flags);
  }
}

uint8_t TieVisible(const TieInstance* t) { return t->flags & TIE_FLAG_VISIBLE; }
uint8_t ShrubVisible(const ShrubInstance* s) { return s->flags & SHRUB_FLAG_VISIBLE; }

}  // namespace

// The size also limits scenery collision, since ResetEntries leaves out a box wider than the
// coarse cell.
float LEVEL_GetDynaGridCellSize(int32_t level) {
  if (level == 18) return 48.0f;
  if (level == 22 || level == 23) return 64.0f;
  return 38.0f;
}

void LEVEL_LoadLevel(const char* archivePath) {
  if (WadAsset* list = LOADER_FindAsset(LOADER_LEVEL_SOUND_LIST_SIGNATURE, WAD_TYPE_SOUNDS))  // 1
    LOADER_FixupSoundTable(WAD_AssetData(list));
  ResetSky();                                                             // 2
  LOADER_LoadCollisionMesh(LOADER_FindByIndex(WAD_TYPE_WORLD_COLLISION));  // 3: or the default mesh
  TEXSIG_ResolveAll();                                                    // 4
  // Here and in the next steps each reset precedes its reservation, so the requests of this level
  // start from a clean count. Nothing is allocated yet.
  DRAW_ResetReservations();                                               // 5
  DRAW_Reserve(kDrawItems, kDrawBufferA, kDrawBufferB);
  PAR_ClearMemoryRequest();                                               // 6
  PAR_RequestMemory(kParticleBytes);
  ACTOR_Reset();                                                          // 7
  ACTOR_Reserve(ActorBlocks(GAME_LEVEL_NUMBER), kActorBlockSize);
  LW_LevelReset();                                                        // 8
  CrateShared_LevelReset();
  LW_ReserveInstances(kLightweightInstances);
  // The game state block can be absent, in which case the visit is not recorded.
  if (GS_GetBlock()) GS_MarkLevelVisited(GAME_LEVEL_NUMBER);              // 9
  if (LOADER_InitLevel()) {                                               // 10
    // The backup is taken before links are fixed and mobys initialised. LEVEL_Start restores it
    // and then repeats those two steps, so moving it later would store data that has already been
    // processed.
    CreateBogBackup();
    LEVEL_InitEffects();
    LEVEL_FirstInit = 1;
    MOBY_FixAllLinks();
    // Must precede LEVEL_InitTieShrubCollision, which does nothing while the grid is inactive.
    DYNAGRID_Init(LEVEL_GetDynaGridCellSize(GAME_LEVEL_NUMBER));
    LEVEL_InitTieShrubCollision();
    LW_InitQueryQueue();
    BREAKABLE_Init();
    MOBY_InitMobys();
    LEVEL_FirstInit = 0;
  }
  // Outside the condition: the world, sky and remaining steps run even when LOADER_InitLevel
  // fails.
  LoadWorldAndSky();                             // 11, 12
  CAM_LevelLoaded();                             // 13
  LOADER_LoadOcclusionSamples(archivePath);      // 14
  LEVEL_FixupSurfaceSounds();                    // 15
}

// Runs once per load, after LEVEL_LoadLevel, because it turns that function's reservations into
// memory. LEVEL_Start only resets the pools and so depends on this having run.
void LEVEL_LoadHudText() {
  const VEC4 hero = HeroPosition();
  HUD_Load();
  HUD_Reset(&hero);
  // Only the low byte of the setting selects the language.
  const uint32_t language = GS_GetLanguage() & 0xFF;
  uint32_t header[8];
  if (LoadTexts({LOCDBAS_MainDatabase(), s.mainTextBuffer, kMainTexts, kMainTextBytes, 1}, language, header))
    std::memcpy(HUD_TextColourTable(), header, sizeof header);
  // The header of the help texts is read but not used; the HUD colours come from the main texts
  // alone, and keep their earlier values if those fail to load.
  LoadTexts({LOCDBAS_HelpDatabase(), s.helpTextBuffer, kHelpTexts, kHelpTextBytes, 0}, language, header);
  LEVEL_PrepareGameState();
  // A level-up parked by the previous level's exit is presented in this one.
  if (GS_GetBlock()) {
    if (const uint32_t parked = GS_GetParkedLevelUpWeapon()) GAME_ArmWeaponLevelUpMode(int32_t(parked));
  }
  PLAYER_LoadLevelResources();
  if (WeaponInfo* vacuum = WEAPON_GetInfo(kVacuumCannon, -1)) vacuum->ammo = 0;
  PAR_AllocateMemory();  // the pools reserved during the load, once
  // The sizes are recorded after allocation, so they are the ones read back from the pools, not
  // the requested constants.
  GAME_HostRunRecord.particleBlocks = PAR_BlockCount();
  DRAW_AllocBuffers();
  ACTOR_InitPools();
  ACTOR_GetPoolSize(&GAME_HostRunRecord.actorBlocks, &GAME_HostRunRecord.actorBlockSize);
  LW_AllocInstanceBlocks();
  SAVE_LoadIcon(0, 1);
}

// Shared by the first load and by LEVEL_ResetGameState. WEAPON_InitNewGame comes first so that the
// starting weapons and vendor marks are applied on top of it.
void LEVEL_PrepareGameState() {
  WEAPON_InitNewGame();
  MOBY_SetAddExperienceCallback(AddHeroExperience);
  LEVEL_GiveStartingWeapons();
  LEVEL_StockVendor();
  if (GS_GetBlock()) {
    GS_SetLevelDone(uint32_t(GAME_LEVEL_NUMBER), 1);
    GS_ApplyVolumes();
  }
  GAME_SetSaveOnExit(1);
}

// The last argument is 1 for a starting weapon that is not owned yet and 0 for one already held.
// Weapon 17 passes 1 whether or not it is owned.
void LEVEL_GiveStartingWeapons() {
  // The blaster, the acid glove and the tether shot; the levels of the second character also
  // give its weapon.
  for (uint32_t weapon : {2u, 4u, 16u}) WEAPON_SetOwned(weapon, 1, -1, !WEAPON_IsOwned(weapon, -1));
  // The level in the game state takes precedence; the global number serves when there is no block.
  const int32_t level = GS_GetBlock() ? GS_GetCurrentLevel() : GAME_LEVEL_NUMBER;
  if (level == 5 || level == 7) WEAPON_SetOwned(17, 1, -1, 1);
}

// Adds the marks of the current level only and removes none, so stock from other levels is
// untouched.
void LEVEL_StockVendor() {
  struct Mod { int32_t weapon, mod; };
  struct Stock {
    std::initializer_list<uint32_t> weapons;
    std::initializer_list<Mod> mods;
    std::initializer_list<uint32_t> challengeWeapons;
    std::initializer_list<Mod> challengeMods;
  };
  // Indexed by level number, with empty rows for 0 and 4. Level 3, for example, marks weapon 10
  // and mods 2 and 4 of weapons 2 and 3, and in challenge mode five more mods.
  static const Stock kStock[11] = {
      {},
      {{3}, {}, {15}, {}},
      {{5}, {}, {}, {}},
      {{10}, {{2, 2}, {3, 4}}, {}, {{12, 31}, {5, 10}, {7, 16}, {10, 25}, {6, 14}}},
      {},
      {{12}, {}, {}, {}},
      {{6, 21, 24}, {}, {}, {}},
      {{9, 19}, {{3, 6}, {3, 5}, {4, 8}, {4, 7}, {2, 1}, {6, 13}}, {}, {{8, 20}, {9, 23}, {11, 28}}},
      {{8, 23}, {}, {}, {}},
      {{7}, {}, {}, {}},
      {{11}, {{8, 21}, {10, 26}, {5, 11}, {9, 22}, {8, 19}}, {}, {{7, 17}, {11, 29}}},
  };
  if (!GS_GetBlock()) return;
  const int32_t level = GS_GetCurrentLevel();
  // Keeps the index inside the 11 rows: level 18, which has its own grid cell size above, returns
  // here.
  if (level < 1 || level > 10) return;
  const Stock& stock = kStock[level];
  const bool challenge = GS_IsChallengeMode() != 0;
  for (uint32_t w : stock.weapons) WEAPON_MarkAcquired(w, 1);
  for (Mod m : stock.mods) WEAPON_SetModMark(m.weapon, m.mod, 1, -1);
  if (!challenge) return;
  for (uint32_t w : stock.challengeWeapons) WEAPON_MarkAcquired(w, 1);
  for (Mod m : stock.challengeMods) WEAPON_SetModMark(m.weapon, m.mod, 1, -1);
}

// Blocks supplied by the launcher take precedence over those already attached. With neither
// present the attach is skipped, and the level is still entered and prepared.
void LEVEL_ResetGameState() {
  LauncherBlock* block = LAUNCH_GetBlock();
  GameStateBlock* gs = block ? reinterpret_cast<GameStateBlock*>(block->gameState) : GS_GetBlock();
  GameStateAuxBlock* aux = block ? reinterpret_cast<GameStateAuxBlock*>(block->auxState) : GS_GetAuxBlock();
  if (gs) GS_Attach(gs, 1);
  if (aux) GS_AttachAux(aux, 1);
  LEVEL_EnterLevel();
  LEVEL_PrepareGameState();
}

// A restart depends on the backup that LEVEL_Start restores; without one the level has to be
// loaded again.
bool LEVEL_RestartNeedsReload() { return LEVEL_BackupMissing(); }

// Returns 0 for a type outside the table or when there is no table: with 5 types, 4 is the last
// valid index and 5 gives 0.
uint32_t LEVEL_SurfaceTypeSignature(uint16_t surfaceType) {
  int32_t count = 0;
  const SurfaceTypeDef* types = COL_GetSurfaceTypes(&count);
  return types && surfaceType < count ? types[surfaceType].id : 0;
}

// Restarts the level from what is already in memory. The order matters: the grid is emptied before
// scenery re-enters it, and the backup is restored before links and mobys are rebuilt from it.
void LEVEL_Start() {
  SND_StopAll(1);                               // 1
  VID_Stop();
  LevelMusic_StopLocalized(1);
  SND_StopAllStreams();
  ResetSky();                                   // 2
  DYNAGRID_Reset();                             // 3
  EFFECT_TableReset();
  GS_UpdateAssistLevel();                       // 4
  PLAYER_InitHero();                            // 5
  HERO_ResetTargetRecord();
  CAM_Reset();                                  // 6
  CAM_PushFollowMode();
  CAM_ShakeReset();
  DRAW_PostInit();                              // 7
  // The pools keep the memory obtained during the load; only their contents are reset.
  ACTOR_ResetPools();
  PAR_ResetAll();
  EFFECT_PoolReset();
  ElectroBall_LevelRestart();
  CONTROLLER_SetEnabledMask(kLevelInputMask);   // 8
  LEVEL_RestoreBogBackup();                     // 9
  // Refills the grid emptied in step 3, and before MOBY_InitMobys, the same order as in the first
  // load.
  ResetTieAndShrubCollision();                  // 10
  BREAKABLE_Reset();                            // 11
  LW_ClearQueryQueue();
  RENDEREFFECT_SelectForLevel();
  LEVEL_FirstInit = 0;                          // 12
  MOBY_FixAllLinks();
  MOBY_InitMobys();
  MOBY_SetEnemyUpdate(1.0f);                    // 13
  // Read after PLAYER_InitHero, so the HUD gets the restart position and not the one the hero had
  // before.
  const VEC4 hero = HeroPosition();
  HUD_Reset(&hero);                             // 14
  MobyPoison_Reset();                           // 15
  MobyFlame_Reset();
}

// The game state must be renewed first, because LEVEL_Start reads from it, for instance when it
// updates the assist level.
void LEVEL_Reload() {
  LEVEL_ClearCheckpointGoneMask();
  LEVEL_ResetGameState();
  LEVEL_Start();
}

// Enters every tie and shrub instance afresh, type by type; an inactive grid or absent scenery
// makes it a no-op.
void ResetTieAndShrubCollision() {
  if (!DYNAGRID_IsActive()) return;
  const SceneryLevel* level = TIE_GetLevel();
  if (!level) return;
  for (uint32_t t = 0; t < level->tieTypeCount; ++t) {
    const TieType& type = level->tieTypes[t];
    ResetEntries<TieInstance>("tie", OBJ_KIND_TIE, kTieGridFlags, 1692, type.instances, type.instanceCount,
                              type.colMesh, type.modelSignature, TIE_GetGridBox, TieVisible, TIE_NextInstance);
  }
  for (uint32_t t = 0; t < level->shrubTypeCount; ++t) {
    const ShrubType& type = level->shrubTypes[t];
    ResetEntries<ShrubInstance>("shrub", OBJ_KIND_SHRUB, kShrubGridFlags, 1752, type.instances, type.instanceCount,
                                type.colMesh, type.modelSignature, SHRUB_GetGridBox, ShrubVisible,
                                SHRUB_NextInstance);
  }
}

void LEVEL_InitTieShrubCollision() {
  if (DYNAGRID_IsActive()) ResetTieAndShrubCollision();
}

// Rewrites the table in place, so it may run only once per loaded table: a second pass would look
// up an address as if it were a signature. For that reason LEVEL_Start does not call it.
void LEVEL_FixupSurfaceSounds() {
  int32_t count = 0;
  SurfaceTypeDef* defs = COL_GetSurfaceTypes(&count);
  for (int32_t i = 0; defs && i < count; ++i) {
    // The signature's word becomes the resolved sound's address (null when it is missing).
    defs[i].sound = uint32_t(reinterpret_cast<uintptr_t>(LOADER_FixupSound(defs[i].sound)));
  }
}

// First-load setup; of these calls LEVEL_Start repeats only EFFECT_PoolReset.
void LEVEL_InitEffects() {
  UPGRADE_InitResources();
  GLOW_SinCosTable();
  EFFECT_PoolReset();
  MobyFlame_InitSound();
}

void LEVEL_DrawSkyAndWorld() {
  const uint32_t mask = LEVEL_GetDrawGroupMask();
  // Fog is switched off for the sky and turned back on only if it was on. The depth test, by
  // contrast, is always left enabled.
  const int fogOn = sceGuGetStatus(GU_FOG);
  sceGuDisable(GU_FOG);
  // A mask of 1 stops depth writes. With the test off as well, the sky neither hides nor is hidden
  // by depth, and the world drawn afterwards covers it.
  sceGuDepthMask(1);
  sceGuDisable(GU_DEPTH_TEST);
  for (uint32_t i = 0; i < s.world.skyCount; ++i) {
    const LEVEL_SkyLayer& layer = s.world.sky[i];
    // Bit i controls layer i: a mask of 0x5 draws layers 0 and 2.
    if (s.world.skyMask & (1u << i)) MODEL_DrawSky(&layer.matrix, layer.modelId, layer.colour);
  }
  sceGuDepthMask(0);
  sceGuEnable(GU_DEPTH_TEST);
  if (fogOn) sceGuEnable(GU_FOG);
  MODEL_DrawWorld(&s.world.worldMatrix, s.world.worldModelId, mask, 1, 1, 1, -1);
}

// Same matrix, model and group mask as the first pass; only the sixth argument differs, 0 instead
// of 1. The sky is not drawn again.
void LEVEL_DrawWorldSecondPass() {
  MODEL_DrawWorld(&s.world.worldMatrix, s.world.worldModelId, LEVEL_GetDrawGroupMask(), 1, 1, 0, -1);
}

// Has to run before the first draw and again after LEVEL_ModuleReset, which zeroes the matrices.
// It fills every sky layer, used or not, so it does not depend on skyCount. The GUM model matrix
// is left holding this scale.
void LEVEL_InitWorldMatrices() {
  const float scale[3] = {kWorldScale, kWorldScale, kWorldScale};
  sceGumMatrixMode(GUM_MODEL);
  sceGumLoadIdentity();
  sceGumScale(scale);
  sceGumStoreMatrix(&s.world.worldMatrix.row[0].x);
  for (LEVEL_SkyLayer& layer : s.world.sky) sceGumStoreMatrix(&layer.matrix.row[0].x);
}

// Points at the live state, so a held pointer sees later loads and resets.
const LEVEL_World* LEVEL_GetWorld() { return &s.world; }

// The buffer pointers are dropped, not freed, so the next LoadTexts allocates new ones.
void LEVEL_ModuleReset() {
  s.world = NewWorld();
  s.mainTextBuffer = s.helpTextBuffer = nullptr;
  LEVEL_FirstInit = 0;
}
