#include "HUD/hud_stubs.h"

#include "CORE/launch.h"
#include "CORE/stub_recorder.h"
#include "CORE/system_callbacks.h"

void SCREEN_ResetAll() { STUB_Call("SCREEN_ResetAll"); }
void SCREEN_EnterMenuMode(int32_t screen) { STUB_Call("SCREEN_EnterMenuMode", screen); }
void SCREEN_LeaveMenuMode() { STUB_Call("SCREEN_LeaveMenuMode"); }
// Without the HUD neither the texture streamer nor the save system can be busy: the menu may be
// left (a test's recorder decides otherwise).
bool SCREEN_CanLeaveMenuMode() { return STUB_Recorder ? STUB_Call("SCREEN_CanLeaveMenuMode") != 0 : true; }
int32_t SCREEN_ReturnMode() { return STUB_Call("SCREEN_ReturnMode"); }
void SCREEN_SetReturnMode(int32_t state) { STUB_Call("SCREEN_SetReturnMode", state); }
int32_t SCREEN_Flag() { return STUB_Call("SCREEN_Flag"); }
void SCREEN_SetFlag(int32_t flag) { STUB_Call("SCREEN_SetFlag", flag); }
bool SCREEN_Request(uint32_t screen) { return STUB_Call("SCREEN_Request", int32_t(screen)) != 0; }
void SCREEN_SetOpenBlock(int32_t frames) { STUB_Call("SCREEN_SetOpenBlock", frames); }
void SCREEN_Update() { STUB_Call("SCREEN_Update"); }
void SCREEN_Draw() { STUB_Call("SCREEN_Draw"); }

uint8_t HUD_MenuArgument() { return uint8_t(STUB_Call("HUD_MenuArgument")); }
void HUD_SetQuickSelectDelay(int32_t frames) { STUB_Call("HUD_SetQuickSelectDelay", frames); }
bool HUD_FaderHidden() { return STUB_Call("HUD_FaderHidden") != 0; }

void SAVE_SetWorkerRecord(void*) { STUB_Call("SAVE_SetWorkerRecord"); }
void BACKG_TEXTSTREAMER_SetRequestBlock(void*) { STUB_Call("BACKG_TEXTSTREAMER_SetRequestBlock"); }
bool SAVE_RequestSave(int32_t level) { return STUB_Call("SAVE_RequestSave", level) != 0; }

void HUDMAP_ResetAllMasks() {}
void HUD_ShowDialog(int32_t, const char*, const char*, const char*) {}
int32_t HUD_DialogResult() { return 0; }
void SAVE_ClearFlag13() {}
bool SAVE_IsBusy(int which) { return STUB_Call("SAVE_IsBusy", which) != 0; }
int SAVE_GetLastError(void) { return 0; }
uint8_t SAVE_GetWorkerBlocked(int) { return 0; }
int32_t SAVE_Block() {
  STUB_Call("SAVE_Block");
  SYS_HostSignal(0, 50);
  return 1;
}
int32_t SAVE_Unblock() {
  STUB_Call("SAVE_Unblock");
  const LauncherBlock* block = LAUNCH_GetBlock();
  if (block && block->runFlag) SYS_HostSaveHook();
  return 1;
}
void MUTEX_Lock(MUTEX_Guard*, uint32_t) {}
void MUTEX_Unlock(MUTEX_Guard*, int) {}

void SUBTITLE_SetTable(const void* table) { STUB_Call("SUBTITLE_SetTable", table != nullptr); }
const char* SUBTITLE_GetText(int32_t level, int32_t, int32_t playTime) {
  STUB_Call("SUBTITLE_GetText", level, playTime);
  return nullptr;
}
bool SAVE_LoadIcon(uint32_t kind, uint32_t option) { return STUB_Call("SAVE_LoadIcon", int32_t(kind), int32_t(option)) != 0; }

void SCREEN_Open(int32_t screen, int32_t option) { STUB_Call("SCREEN_Open", screen, option); }

void SCREEN_TickOpenBlock() { STUB_Call("SCREEN_TickOpenBlock"); }
void SCREEN_TickDefault() { STUB_Call("SCREEN_TickDefault"); }
void ROOTMENU_PresetSelection() { STUB_Call("ROOTMENU_PresetSelection"); }
void HUDMAP_LoadCurrentImages() { STUB_Call("HUDMAP_LoadCurrentImages"); }
void HUDMAP_Update() { STUB_Call("HUDMAP_Update"); }
void HUD_MessagesFaderReset() { STUB_Call("HUD_MessagesFaderReset"); }
void HUD_DialogDraw() { STUB_Call("HUD_DialogDraw"); }
void HUD_DialogReset() { STUB_Call("HUD_DialogReset"); }
void HUD_DialogFade() { STUB_Call("HUD_DialogFade"); }
void HUD_DialogDrawBox() { STUB_Call("HUD_DialogDrawBox"); }
void HUD_SaveIndicatorReset() { STUB_Call("HUD_SaveIndicatorReset"); }
void HUD_SaveIndicatorUpdate() { STUB_Call("HUD_SaveIndicatorUpdate"); }
void HUD_SaveIndicatorDraw() { STUB_Call("HUD_SaveIndicatorDraw"); }
void QUICKSELECT_BindSlots() { STUB_Call("QUICKSELECT_BindSlots"); }
void QUICKSELECT_Draw() { STUB_Call("QUICKSELECT_Draw"); }
void SCREEN_OpenDefault(int32_t screen) { STUB_Call("SCREEN_OpenDefault", screen); }
void HUDMAP_InitForLevel(int32_t level, const VEC4*) { STUB_Call("HUDMAP_InitForLevel", level); }
void HUD_MessagesReset(int32_t x, int32_t y) { STUB_Call("HUD_MessagesReset", x, y); }
void HUD_MessagesUpdate(uint32_t buttons) { STUB_Call("HUD_MessagesUpdate", int32_t(buttons)); }
void HUD_DialogPlace(int32_t x, int32_t y) { STUB_Call("HUD_DialogPlace", x, y); }
void HUD_DialogUpdate(uint32_t buttons) { STUB_Call("HUD_DialogUpdate", int32_t(buttons)); }
void QUICKSELECT_Update(PadState*, uint32_t buttons) { STUB_Call("QUICKSELECT_Update", int32_t(buttons)); }
