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
bool HUD_FaderHidden() { return STUB_Call("HUD_FaderHidden") != 0; }

void BACKG_TEXTSTREAMER_SetRequestBlock(void*) { STUB_Call("BACKG_TEXTSTREAMER_SetRequestBlock"); }

void HUD_ShowDialog(int32_t, const char*, const char*, const char*) {}
int32_t HUD_DialogResult() { return 0; }


void SCREEN_Open(int32_t screen, int32_t option) { STUB_Call("SCREEN_Open", screen, option); }
int32_t SCREEN_Current() { return STUB_Call("SCREEN_Current"); }
int32_t SCREEN_PushAndRequest(int32_t screen) { return STUB_Call("SCREEN_PushAndRequest", screen); }
void HUD_DialogSkipFrames(int32_t frames) { STUB_Call("HUD_DialogSkipFrames", frames); }
void SAVEMENU_SetOpenedBySaveSystem(uint8_t value) { STUB_Call("SAVEMENU_SetOpenedBySaveSystem", value); }

void SCREEN_TickOpenBlock() { STUB_Call("SCREEN_TickOpenBlock"); }
void SCREEN_TickDefault() { STUB_Call("SCREEN_TickDefault"); }
void ROOTMENU_PresetSelection() { STUB_Call("ROOTMENU_PresetSelection"); }
void HUD_DialogReset() { STUB_Call("HUD_DialogReset"); }
void HUD_DialogFade() { STUB_Call("HUD_DialogFade"); }
void HUD_DialogDrawBox() { STUB_Call("HUD_DialogDrawBox"); }
void QUICKSELECT_BindSlots() { STUB_Call("QUICKSELECT_BindSlots"); }
void QUICKSELECT_Draw() { STUB_Call("QUICKSELECT_Draw"); }
void SCREEN_OpenDefault(int32_t screen) { STUB_Call("SCREEN_OpenDefault", screen); }
void HUD_DialogPlace(int32_t x, int32_t y) { STUB_Call("HUD_DialogPlace", x, y); }
void HUD_DialogUpdate(uint32_t buttons) { STUB_Call("HUD_DialogUpdate", int32_t(buttons)); }
void QUICKSELECT_Update(PadState*, uint32_t buttons) { STUB_Call("QUICKSELECT_Update", int32_t(buttons)); }
