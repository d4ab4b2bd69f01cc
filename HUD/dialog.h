// The modal dialog box: one text box over a dimmed screen with up to two button labels, shared by
// every menu screen and some gameplay code. A caller keeps it open by showing it every frame and
// reads the answer with HUD_DialogResult. The box takes the smallest of six window-file layouts
// its text fits in.
#pragma once
#include <cstdint>

enum : int32_t {
  HUD_DIALOG_NONE = 0,  // no buttons, no labels
  HUD_DIALOG_OK = 1,    // CROSS: result 1
  HUD_DIALOG_BACK = 2,  // TRIANGLE: result 2
  HUD_DIALOG_YES_NO = 3,  // SQUARE: 1, TRIANGLE: 2
  HUD_DIALOG_CHOICE = 4,  // SQUARE: 3, CIRCLE: 4
};

struct DialogLayout {
  int32_t screen, anchor, prompt, leftLabel, centreLabel, rightLabel;
};
constexpr int32_t HUD_DIALOG_SIZES = 6;
extern const DialogLayout HUD_DialogLayouts[HUD_DIALOG_SIZES];

void HUD_ShowDialog(int32_t kind, const char* text, const char* label1, const char* label2);
void HUD_ShowDialogAt(int32_t kind, int32_t x, int32_t y, const char* text, const char* label1, const char* label2);
int32_t HUD_DialogResult();
bool HUD_DialogActive();
int32_t HUD_DialogKind();
// The layout in use (0 to 5).
int32_t HUD_DialogSize();
void HUD_DialogSetTimer(int32_t frames);
int32_t HUD_DialogTimer();
void HUD_CloseDialog(int32_t silent);
void HUD_DialogSkipFrames(int32_t frames);
void HUD_DialogPlace(int32_t x, int32_t y);
void HUD_DialogReset();
void HUD_DialogUpdate(uint32_t pressed);
void HUD_DialogFade();
void HUD_DialogDrawBox();
