#include "HUD/hud_stubs.h"

#include "CORE/stub_recorder.h"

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
bool HUD_Update() { return STUB_Call("HUD_Update") != 0; }
void HUD_Draw() { STUB_Call("HUD_Draw"); }
void HUD_Begin2DFrame() { STUB_Call("HUD_Begin2DFrame"); }
void HUD_Begin2DFrameB() { STUB_Call("HUD_Begin2DFrameB"); }
void HUD_ShowOneLinerId(const char*, int32_t textId) { STUB_Call("HUD_ShowOneLinerId", textId); }
void HUD_ShowBoltCounter(int32_t frames) { STUB_Call("HUD_ShowBoltCounter", frames); }
bool HUD_FaderHidden() { return STUB_Call("HUD_FaderHidden") != 0; }
void* HUD_ShowOneLiner(const char*, int32_t blink, int32_t frames) {
  STUB_Call("HUD_ShowOneLiner", blink, frames);
  return nullptr;
}
void HUD_HostCallbackNop() {}
void HUD_HostCallbackNop2() {}

void FADE_Start(uint32_t colour, int32_t, int32_t, int32_t holdFrames, int32_t) {
  STUB_Call("FADE_Start", int32_t(colour), holdFrames);
}
void FADE_Update() { STUB_Call("FADE_Update"); }
// Without a fader there is nothing to wait for: done, unless a test answers otherwise.
bool FADE_IsDone() { return STUB_Recorder ? STUB_Call("FADE_IsDone") != 0 : true; }
void FADE_Draw() { STUB_Call("FADE_Draw"); }


void SAVE_SetWorkerRecord(void*) { STUB_Call("SAVE_SetWorkerRecord"); }
void BACKG_TEXTSTREAMER_SetRequestBlock(void*) { STUB_Call("BACKG_TEXTSTREAMER_SetRequestBlock"); }
bool SAVE_RequestSave(int32_t level) { return STUB_Call("SAVE_RequestSave", level) != 0; }

void HUDMAP_ResetAllMasks() {}
const char* HUD_LastHelpSpeech;
int HUD_ShowHelp(const char* speech, int32_t helpId, int32_t frames) {
  HUD_LastHelpSpeech = speech;
  return STUB_Call("HUD_ShowHelp", helpId, frames);
}
void HUD_ShowAmmoPanel(int32_t) {}
void HUD_SetWeaponPanel(int32_t count, int32_t total) { STUB_Call("HUD_SetWeaponPanel", count, total); }
void HUD_ShowWeaponPanel(int32_t frames) { STUB_Call("HUD_ShowWeaponPanel", frames); }
void HUD_SetWeaponPanelCount(int32_t count) { STUB_Call("HUD_SetWeaponPanelCount", count); }
void HUD_ClearOneLiner() { STUB_Call("HUD_ClearOneLiner"); }
void HUD_ShowDialog(int32_t, const char*, const char*, const char*) {}
int32_t HUD_DialogResult() { return 0; }
void SAVE_ClearFlag13() {}
bool SAVE_IsBusy(int) { return false; }
int SAVE_GetLastError(void) { return 0; }
uint8_t SAVE_GetWorkerBlocked(int) { return 0; }
void MUTEX_Lock(MUTEX_Guard*, uint32_t) {}
void MUTEX_Unlock(MUTEX_Guard*, int) {}

void HUD_Load() { STUB_Call("HUD_Load"); }
void HUD_Reset(const VEC4*) { STUB_Call("HUD_Reset"); }
void SUBTITLE_SetTable(const void* table) { STUB_Call("SUBTITLE_SetTable", table != nullptr); }
bool SAVE_LoadIcon(uint32_t kind, uint32_t option) { return STUB_Call("SAVE_LoadIcon", int32_t(kind), int32_t(option)) != 0; }

void HUD_ClearHelpText() { STUB_Call("HUD_ClearHelpText"); }
