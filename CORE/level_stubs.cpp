#include "CORE/level_stubs.h"

#include "CORE/build_level.h"
#include "CORE/game_state.h"
#include "CORE/launch.h"
#include "CORE/stub_recorder.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/controller.h"
#include "ENGINE/render_stubs.h"
#include "SHARED/WAD/loader.h"

namespace {
constexpr uint32_t kDisplayListSize = 0x80000;  // bytes per display-list buffer in level 6
}  // namespace

int32_t GAME_BootLevel() {
  PSP_InitSystem();
  int32_t loaded = LOADER_LoadLevelWad(LOADER_LEVEL_WAD_PATH) != 0;
  if (STUB_Recorder) loaded = STUB_Call("GAME_BootLevel");
  LAUNCH_StartHandshake(GAME_LEVEL_NUMBER);
  PSP_InitGraphics(kDisplayListSize);
  CONTROLLER_Init();
  CONTROLLER_SetEnabledMask(2);
  LAUNCH_InstallCallbacks();
  GAME_RequestStart();
  PSP_SyncAndSendLast();  // the boot's list has been drawn before the first frame
  return loaded;
}

void LEVEL_Start() { STUB_Call("LEVEL_Start"); }
void LEVEL_Reload() { STUB_Call("LEVEL_Reload"); }
void LEVEL_DrawSkyAndWorld() { STUB_Call("LEVEL_DrawSkyAndWorld"); }
void LEVEL_DrawWorldSecondPass() { STUB_Call("LEVEL_DrawWorldSecondPass"); }

void LEVEL_UpdateDrawGroups() { STUB_Call("LEVEL_UpdateDrawGroups"); }
uint32_t LEVEL_GetDrawGroupMask() { return uint32_t(STUB_Call("LEVEL_GetDrawGroupMask")); }

void UPGRADE_Begin(int32_t weapon) { STUB_Call("UPGRADE_Begin", weapon); }
void UPGRADE_Update() { STUB_Call("UPGRADE_Update"); }
void UPGRADE_Draw() { STUB_Call("UPGRADE_Draw"); }

int32_t GS_GetAssistLevel() { return 0; }

int32_t LEVEL_IsMobyGone(const Moby*) { return STUB_Call("LEVEL_IsMobyGone"); }
uint32_t LEVEL_GetExperienceBudget() { return uint32_t(STUB_Call("LEVEL_GetExperienceBudget")); }
