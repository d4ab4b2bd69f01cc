#include "CORE/game_main.h"

#include <cstdio>
#include <cstring>

#include "SHARED/maths.h"
#include "CORE/Player/player.h"
#include "CORE/build_level.h"
#include "CORE/cheat.h"
#include "CORE/frame_timing.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/missions.h"
#include "CORE/launch.h"
#include "CORE/draw_groups.h"
#include "CORE/level_boot.h"
#include "CORE/level.h"
#include "CORE/weapon_upgrade.h"
#include "CORE/system_callbacks.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/MobyPoison.h"
#include "EFFECTS/particles.h"
#include "ENGINE/par.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/actor.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/video.h"
#include "ENGINE/controller.h"
#include "ENGINE/light.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/material.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/sort.h"
#include "ENGINE/draw.h"
#include "ENGINE/rendereffect.h"
#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/view.h"
#include "CORE/Breakable.h"
#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/tie.h"
#include "ENGINE/moby_dump.h"
#include "HUD/hud2d.h"
#include "HUD/fade.h"
#include "HUD/hud.h"
#include "HUD/quickselect.h"
#include "HUD/screen.h"
#include "MOBYS/LevelMusic/LevelMusic.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/dcache/dcache.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"
#include "platform/kernel/kernel.h"
#include "platform/suspend/suspend.h"

uint32_t GAME_FrameCounter = 0;
uint32_t GAME_HostLeaveAtFrame = 0;
uint32_t GAME_HostOpenScreen = 0, GAME_HostOpenScreenFrame = 0;
uint32_t GAME_HostMobyDumpRanges[GAME_HOST_DUMP_RANGES][2] = {};
uint32_t GAME_HostMobyDumpCount = 0;
GAME_HostRun GAME_HostRunRecord = {};
GAME_HostCamera GAME_HostCameraRecord = {};
uint8_t GAME_MirrorThisFrame = 0;
uint8_t GAME_ShadowPassesOn = 1;

namespace {

constexpr int32_t kMirrorToggle = 4;
constexpr int32_t kFirstParticleLayer = 0;
constexpr int32_t kLastParticleLayer = 29;
constexpr float kHeroShadowRadius = 32.0f;
constexpr float kShrubReceiverRadius = 4.0f;
constexpr uint32_t kPowerTickDisplayOn = 6;  // keeps the display lit and the console awake
// Clear colour of the play draw in level 1 (GE colour word, alpha in the top byte).
constexpr uint32_t kLevel1ClearColour = 0x00CCAA00u;

// The view and projection that the play update hands to the draw helpers (mirrored with the
// mirror toggle); the world draw sorts the translucent queue with this view.
MATRIX4 s_view = {};
MATRIX4 s_projection = {};

int32_t CurrentState() {
  GameStateMachine machine;
  GAME_GetStateRecord(&machine);
  return machine.current;
}

// The view camera's position (row 3 of its matrix); the origin before the camera has run.
VEC3 ViewCameraPosition() {
  const MATRIX4* camera = CAM_GetViewCamera();
  if (!camera) return VEC3{};
  return VEC3{camera->row[3].x, camera->row[3].y, camera->row[3].z};
}

VEC3 HeroPosition() {
  const VEC4& p = heroObject.matrix.row[3];
  return VEC3{p.x, p.y, p.z};
}

}  // namespace

int GAME_Main(int argc, char** argv) {
  // The module's static initialisers have run when the loader started the module.
  PLAYER_InitTuning();
  MEM_ReportMemoryMap("Level");
  GAME_ParseArgs(argc, argv, nullptr);
  if (!LAUNCH_GetBlock()) {
    // Everything below lives in the launcher's block: without it there is no run to make.
    ERR_SetContext(ERR_FATAL, "GAME_Main", "CORE/game_main", __LINE__, "");
    ERR_Report("No launcher block given (option -g); the level is not started.");
    LAUNCH_SendExitFailed();
    sceKernelExitDeleteThread(0);
    return 0;
  }
  qemIoCreateLocks();
  GAME_Startup();
  LAUNCH_PowerLock();  // the level boot runs under the counted power lock
  sceKernelDcacheWritebackAll();
  int32_t ok = GAME_BootLevel();
  LAUNCH_PowerUnlock();
  if (ok) {
    // The launcher may move its block (mailbox) and the leave-level handler writes the word:
    // both are read afresh on every test.
    while (LAUNCH_GetResult() == -1) {
      ++GAME_FrameCounter;
      // The host launcher's --frames: leave the level the way a level exit does, at an exact
      // frame, so that a headless run replays the same way every time. In the first frames the
      // start state still asks for play and would overwrite the request, so it is renewed until
      // the game is leaving.
      if (GAME_HostLeaveAtFrame != 0 && GAME_FrameCounter >= GAME_HostLeaveAtFrame &&
          !GAME_IsState(GAME_STATE_LEAVE_LEVEL) && !GAME_IsNextState(GAME_STATE_LEAVE_LEVEL))
        GAME_LevelExitRequest(0, 0);
      // The host launcher's --open-screen: the screen opens as the game would open it.
      if (GAME_HostOpenScreen != 0 && GAME_FrameCounter == GAME_HostOpenScreenFrame)
        SCREEN_Open(int32_t(GAME_HostOpenScreen), 0);
      GAME_Frame();
      for (uint32_t i = 0; i < GAME_HostMobyDumpCount && i < GAME_HOST_DUMP_RANGES; ++i) {
        if (GAME_FrameCounter >= GAME_HostMobyDumpRanges[i][0] && GAME_FrameCounter <= GAME_HostMobyDumpRanges[i][1]) {
          MOBY_PrintDump(GAME_FrameCounter);
          break;
        }
      }
    }
  } else {
    LAUNCH_SetResult(0);
  }
  // The boot runs all its steps even when the level archive did not load, so a failed boot has
  // started as much as a good one: shut down in both cases (callbacks, files, sound, graphics).
  GAME_Shutdown();
  // A failed boot is told apart from a normal exit towards no level by the exit message.
  if (ok)
    LAUNCH_SendExit();
  else
    LAUNCH_SendExitFailed();
  sceKernelExitDeleteThread(0);
  return 0;
}

void GAME_Startup() {
  UMD_Activate();
  LAUNCH_RecordThreadId();
  LauncherBlock* block = LAUNCH_GetBlock();
  GS_Attach(reinterpret_cast<GameStateBlock*>(block->gameState), 0);
  GS_AttachAux(reinterpret_cast<GameStateAuxBlock*>(block->auxState), 0);
}

void GAME_Shutdown() {
  VID_Stop();
  SND_Shutdown();
  LevelMusic_CloseFiles();  // after the streams that read them have stopped
  PSP_ShutdownGraphics();
  LAUNCH_RemoveCallbacks();
  qemIoCloseAll();
  qemIoDeleteLocks();
}

int32_t GAME_Frame() {
  GAME_MirrorThisFrame = 0;
  // Mirror mode: the display-list library inverts the front face and the matrix-stack library
  // mirrors the projection for everything this frame draws.
  const int mirror = CHEAT_IsOn(kMirrorToggle) ? 1 : 0;
  sceGuMirrorFrontFace(mirror);
  sceGumMirrorProjection(mirror);

  int32_t result = 0;
  switch (CurrentState()) {
    case GAME_STATE_START:
      GAME_UpdateStart();
      break;
    case GAME_STATE_PLAY:
      GAME_UpdatePlay();
      GAME_DrawPlay();
      GS_CountPlayFrame();
      break;
    case GAME_STATE_LEVEL_UP:
      UPGRADE_Update();
      UPGRADE_Draw();
      GS_CountPlayFrame();
      break;
    case GAME_STATE_MENU:
      // Some screens keep the world running behind them.
      if (HUD_MenuArgument()) GAME_UpdatePlay();
      SCREEN_Update();
      SCREEN_Draw();
      break;
    case GAME_STATE_LEAVE_LEVEL:
      result = GAME_UpdateLeaveLevel();
      GAME_DrawLeaveLevel();
      break;
    case GAME_STATE_RESTART_LEVEL:
      GAME_RestartLevel();
      GAME_DrawEmptyFrame();
      break;
    case GAME_STATE_RELOAD_LEVEL:
      GAME_ReloadLevel();
      GAME_DrawEmptyFrame();
      break;
    case GAME_STATE_PAUSE:
      GAME_UpdatePause();
      GAME_DrawEmptyFrame();
      break;
    case GAME_STATE_FROZEN:
      GAME_UpdateFrozen();
      GAME_DrawPlay();
      break;
    default:
      break;
  }

  // A state change requested during the frame takes effect here, after the frame's draw.
  LAUNCH_PollMailbox(0);
  GAME_ApplyStateChange();
  sceKernelCheckCallback();
  GS_VolumeRestoreTick();
  if (CurrentState() != GAME_STATE_START) VID_Update();
  return result;
}

namespace {

// What the host launcher logs of the frame's camera.
void NoteHostCamera() {
  const MATRIX4* view = CAM_GetViewCamera();
  if (view == nullptr) return;
  GAME_HostCamera& c = GAME_HostCameraRecord;
  const VEC3 target = CAM_GetFollowState()->targetPoint;
  for (int i = 0; i < 3; ++i) {
    c.position[i] = view->m[12 + i];
    c.forward[i] = view->m[8 + i];
    c.target[i] = (&target.x)[i];
  }
  c.frame = GAME_FrameCounter;
}

}  // namespace

void GAME_UpdatePlay() {
  const float dt = GAME_FRAME_STEP;
  GAME_ShadowPassesOn = 1;                                    // 1
  TIMER_Update();                                             // 2
  MISSION_FrameCheck();                                       // 3
  if (CurrentState() != GAME_STATE_MENU) CONTROLLER_Update();  // 4: screens read the pad themselves
  FOG_Reset();                                                // 5
  CAM_BeginFrame();                                           // 6
  LW_ResetLight();                                            // 7
  PLAYER_FrameStart();                                        // 8
  LW_ComputeQueryBudget();                                    // 9
  DRAW_BeginFrame();                                          // 10
  TEXANIM_Update(dt);                                         // 11
  SORT_BeginFrame();                                          // 12
  GAME_UpdateMobyEffects();                                   // 13
  MOBY_UpdateAll(dt);                                         // 14: every moby type's code
  BREAKABLE_UpdateSoundTimer();                               // 15
  FX_Update();                                                // 16
  ACTOR_UpdateAll();                                          // 17
  MOBY_RunFrameCallbacks();                                   // 18
  ACTOR_LateUpdateAll();                                      // 19
  PLAYER_FrameUpdate(dt);                                     // 20: the hero's input and states
  MOBY_AnimateAll(dt);                                        // 21
  MOBY_UpdateSoundPositions();                                // 22
  PAR_UpdateLayers(kFirstParticleLayer, kLastParticleLayer);  // 23
  SORT_EndCallList();                                         // 24
  CAM_Update();                                               // 25
  CAM_ShakeUpdate();                                          // 26
  NoteHostCamera();
  LEVEL_UpdateDrawGroups();                                   // 27
  LW_ConsumeQueryBudget();                                    // 28
  MATERIAL_InvalidateCache();                                 // 29
  HUD_Update();                                               // 30
  SND_Update(&heroObject.matrix, CAM_GetViewCamera());        // 31
  GAME_PowerTickOnInput();                                    // 32
  CAM_BuildView();                                            // 33
  CHEAT_CameraMirror(&s_view, &s_projection);                 // 34
  MATRIX4 worldToClip;
  VIEW_MulMatrix(&worldToClip, &s_projection, &s_view);
  DRAW_SetCamera(CAM_GetViewCamera(), &s_projection, &worldToClip);  // 35
  ANIM_EndFrame();                                            // 36
  ACTOR_DrawAll();                                            // 37
  MOBY_BuildDrawLists();                                      // 38
  PAR_DrawAll(kFirstParticleLayer, kLastParticleLayer);       // 39
  GAME_HostRunRecord.particleClasses = PAR_ClassCount();
  DRAW_SortItems();                                           // 40
  CHEAT_Update();                                             // 41
  GAME_UpdateLevelUpCountdown();                              // 42: may request state 5
}

void GAME_DrawPlay() {
  VRAM_ClearColour = GAME_LEVEL_NUMBER == 1 ? kLevel1ClearColour : 0;
  GAME_BeginDrawFrame(1);
  GAME_MirrorThisFrame = CHEAT_IsOn(kMirrorToggle) ? 1 : 0;
  VRAM_ClearColour = 0;
  GAME_DrawWorld();
  HUD_ResetDrawState();
  HUD_Begin2DFrame();
  PLAYER_DrawHeroScreenTint();
  if (!HUD_FaderHidden()) FADE_Draw();
  HUD_Begin2DFrameB();
  PSP_EndFrame(0);
}

void GAME_DrawWorld() {
  const uint32_t mask = LEVEL_GetDrawGroupMask();  // 1: the frame's draw groups
  MATERIAL_CullSwap = 0;                                             // 2
  MATERIAL_SetCullMode(MATERIAL_CullMode);
  if (GAME_ShadowPassesOn) MOBY_DrawHeroShadow();  // 3
  FOG_Apply();                                     // 4
  DRAW_FlipVertexBuffers();
  DRAW_DrawLayers(0, 1);    // 5
  LEVEL_DrawSkyAndWorld();  // 6
  DRAW_DrawLayers(2, 3);    // 7
  const VEC3 camera = ViewCameraPosition();
  const VEC3 hero = HeroPosition();
  const VEC4 receiver = {hero.x, hero.y, hero.z, kShrubReceiverRadius};
  TIE_DrawAll(&camera, mask);                   // 8
  DRAW_DrawLayers(4, 5);                        // 9
  SHRUB_DrawAll(&camera, mask, &receiver, 0);   // 10: the opaque shrubs
  DRAW_DrawLayers(6, 7);                        // 11
  MOBY_DrawOpaque();                            // 12
  SORT_DrawBuckets(0, 1);                       // 13
  TIE_DrawDeferred();                           // 14
  ACTOR_LateDrawAll();
  LW_DrawOpaque();
  if (GAME_ShadowPassesOn) MOBY_DrawDeferred();  // 15
  DRAW_DrawLayers(8, 9);                         // 16
  LEVEL_DrawWorldSecondPass();                   // 17
  MOBY_DrawTranslucent();                        // 18
  SORT_DrawBuckets(2, 3);                        // 19
  SHRUB_DrawAll(&camera, mask, &receiver, 1);    // 20: the fading shrubs
  LW_DrawTranslucent();                          // 21
  LW_BeginFrame();
  if (GAME_ShadowPassesOn) MOBY_DrawDeferred();  // 22
  SORT_ClearBuckets();                           // 23
  SORT_DrawTranslucentQueue(&s_view);
  if (GAME_ShadowPassesOn) MOBY_DrawShadows(&hero, kHeroShadowRadius);  // 24
  DRAW_DrawLayers(10, 11);                                              // 25
  RENDEREFFECT_Update(GAME_FRAME_STEP);                                 // 26
  DRAW_DrawLayers(13, 14);  // 27: layer 12 is not drawn by the play draw
  SORT_RunCallList();       // 28
  DRAW_DrawLayers(15, 19);  // 29
  DRAW_DrawLayers(20, 23);
  DRAW_DrawLayers(24, 27);
  MOBY_RunDrawCallbacks(4);  // 30
  DRAW_DrawLayers(28, 29);   // 31
  HUD_Draw();                // 32
  LIGHT_ClearDynamic();      // 33
  // Particle and draw layers 30 and 31 belong to the weapon level-up presentation.
}

void GAME_BeginDrawFrame(uint8_t clear) {
  PSP_BeginFrame(clear);
  VIEW_UploadMatrices();
}

void GAME_DrawEmptyFrame() {
  GAME_BeginDrawFrame(1);
  PSP_EndFrame(0);
}

void GAME_PowerTickOnInput() {
  // Any held button or stick direction keeps the console from dimming or sleeping.
  if (CONTROLLER_GetButtonsWithStick(1) != 0) sceKernelPowerTick(kPowerTickDisplayOn);
}

void GAME_UpdateMobyEffects() {
  MOBY_FlashReset();
  GLOW_Prune();
  GLOW_Update();
  MobyFlame_Update();
  MobyPoison_Update();
}

void GAME_HostCountSpawn(const char* className) {
  if (!className) return;
  GAME_HostRun& run = GAME_HostRunRecord;
  for (uint32_t i = 0; i < run.spawnTypes; ++i) {
    if (std::strncmp(run.spawns[i].name, className, sizeof run.spawns[i].name - 1) == 0) {
      ++run.spawns[i].count;
      return;
    }
  }
  if (run.spawnTypes >= GAME_HOST_SPAWN_TYPES) return;
  GAME_HostRun::Spawns& s = run.spawns[run.spawnTypes++];
  std::snprintf(s.name, sizeof s.name, "%s", className);
  s.count = 1;
}

void GAME_HostCountScreen(int32_t screen) {
  GAME_HostRun& run = GAME_HostRunRecord;
  if (run.screenChanges < GAME_HOST_SCREEN_TRAIL) run.screens[run.screenChanges] = screen;
  ++run.screenChanges;
}

void GAME_HostCountMissingText(int32_t id) {
  GAME_HostRun& run = GAME_HostRunRecord;
  ++run.missingTexts;
  if (run.missingTextIds >= GAME_HOST_MISSING_TRAIL) return;
  for (uint32_t i = 0; i < run.missingTextIds; ++i)
    if (run.missingTextTrail[i] == id) return;
  run.missingTextTrail[run.missingTextIds++] = id;
}

void GAME_HostCountMissingSound(const char* name) {
  if (!name) name = "";
  GAME_HostRun& run = GAME_HostRunRecord;
  ++run.missingSounds;
  if (run.missingSoundNames >= GAME_HOST_MISSING_TRAIL) return;
  for (uint32_t i = 0; i < run.missingSoundNames; ++i)
    if (std::strncmp(run.missingSoundTrail[i], name, sizeof run.missingSoundTrail[i] - 1) == 0) return;
  std::snprintf(run.missingSoundTrail[run.missingSoundNames++], sizeof run.missingSoundTrail[0], "%s", name);
}

void GAME_MainModuleReset() {
  GAME_FrameCounter = 0;
  GAME_HostRunRecord = {};
  GAME_HostCameraRecord = {};
  GAME_MirrorThisFrame = 0;
  GAME_ShadowPassesOn = 1;
  s_view = {};
  s_projection = {};
}

int GAME_SplitArguments(const void* block, uint32_t size, char* storage, uint32_t storageSize, char** argv) {
  int count = 0;
  if (storageSize == 0) {
    argv[0] = nullptr;
    return 0;
  }
  const uint32_t n = block == nullptr ? 0 : (size < storageSize ? size : storageSize - 1);
  if (n) std::memcpy(storage, block, n);
  storage[n] = '\0';
  for (uint32_t pos = 0; pos < n && count < GAME_MAX_ARGS;) {
    argv[count++] = storage + pos;
    pos += uint32_t(std::strlen(storage + pos)) + 1;
  }
  argv[count] = nullptr;
  return count;
}
