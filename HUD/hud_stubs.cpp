#include "HUD/hud_stubs.h"

#include "CORE/launch.h"
#include "CORE/stub_recorder.h"
#include "CORE/system_callbacks.h"

void SAVE_SetWorkerRecord(void*) { STUB_Call("SAVE_SetWorkerRecord"); }
void BACKG_TEXTSTREAMER_SetRequestBlock(void*) { STUB_Call("BACKG_TEXTSTREAMER_SetRequestBlock"); }
bool SAVE_RequestSave(int32_t level) { return STUB_Call("SAVE_RequestSave", level) != 0; }
void BACKG_TEXTSTREAMER_Start() { STUB_Call("BACKG_TEXTSTREAMER_Start"); }
void BACKG_TEXTSTREAMER_Stop() { STUB_Call("BACKG_TEXTSTREAMER_Stop"); }
void BACKG_TEXTSTREAMER_Update() { STUB_Call("BACKG_TEXTSTREAMER_Update"); }
// Without the streamer nothing is ever being read: the menu may be left (a test's recorder decides
// otherwise).
bool BACKG_TEXTSTREAMER_IsBusy() { return STUB_Call("BACKG_TEXTSTREAMER_IsBusy") != 0; }
int32_t SAVE_GetStatus(int32_t which) { return STUB_Call("SAVE_GetStatus", which); }

void HUDMAP_ResetAllMasks() {}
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

void ROOTMENU_PresetSelection() { STUB_Call("ROOTMENU_PresetSelection"); }
void HUDMAP_LoadCurrentImages() { STUB_Call("HUDMAP_LoadCurrentImages"); }
void HUDMAP_Update() { STUB_Call("HUDMAP_Update"); }
void HUD_MessagesFaderReset() { STUB_Call("HUD_MessagesFaderReset"); }
void HUD_DialogDraw() { STUB_Call("HUD_DialogDraw"); }
void HUD_SaveIndicatorReset() { STUB_Call("HUD_SaveIndicatorReset"); }
void HUD_SaveIndicatorUpdate() { STUB_Call("HUD_SaveIndicatorUpdate"); }
void HUD_SaveIndicatorDraw() { STUB_Call("HUD_SaveIndicatorDraw"); }
void HUDMAP_InitForLevel(int32_t level, const VEC4*) { STUB_Call("HUDMAP_InitForLevel", level); }
void HUD_MessagesReset(int32_t x, int32_t y) { STUB_Call("HUD_MessagesReset", x, y); }
void HUD_MessagesUpdate(uint32_t buttons) { STUB_Call("HUD_MessagesUpdate", int32_t(buttons)); }
