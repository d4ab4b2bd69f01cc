/*
 * Shows one dialog at a time, whose caller asks for it again frame after frame to keep it up. Each
 * request renews a short countdown that the update runs down, and when it reaches zero the dialog
 * closes. New text closes the old dialog, then tries the layouts in table order until the text
 * fits. The update turns buttons into a result that lasts until the next unskipped update, and
 * drawing uses the layout and offsets chosen when the dialog opened.
 */
#include "HUD/dialog.h"

#include <cstring>

#include "HUD/fade.h"
#include "HUD/hud.h"
#include "HUD/quickselect.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/screen.h"
#include "HUD/w3d.h"

// The order matters: HUD_ShowDialogAt starts at index 0 and moves up until the text fits, so a
// roomier layout belongs after a tighter one.
const DialogLayout HUD_DialogLayouts[HUD_DIALOG_SIZES] = {
    {0, 24, 1038, 25, 26, 27}, {3, 16, 1034, 17, 18, 19}, {4, 12, 1032, 13, 14, 15},
    {2, 8, 1030, 9, 10, 11},   {1, 0, 1028, 1, 2, 3},     {5, 20, 1036, 21, 22, 23},
};

namespace {

constexpr uint32_t TRIANGLE = 0x1000, CIRCLE = 0x2000, CROSS = 0x4000, SQUARE = 0x8000;
// The first update after opening reads no buttons, so a press from that moment does not answer the
// dialog.
constexpr int32_t kInitialInputDelay = 1;
constexpr size_t kCopied = 32;

struct Dialog {
  int32_t offsetX, offsetY;
  // Frames left before the dialog closes; 0 means closed.
  int32_t open;
  int32_t kind = 1;
  int32_t inputDelay;
  // Stays true until HUD_CloseDialog. It separates a renewed request from a new dialog and decides
  // whether closing makes a sound.
  bool opened;
  // Both labels are kept as pointers and read at each draw, so the strings must outlive the
  // dialog.
  const char* label1;
  const char* label2;
  int32_t result;
  int32_t skip;
  int32_t size;
  HudBox box;
  char copy[kCopied];
  FadeState fader;
};
Dialog s_dialog;

const DialogLayout& Entry() { return HUD_DialogLayouts[s_dialog.size]; }

void LayOut(int32_t size, int32_t x, int32_t y) {
  HudRect r{};
  HUD_GetElementRect(HUD_DialogLayouts[size].anchor, &r, 0);
  // The shift from the layout's own place to the asked centre: an anchor centred on (200, 100) and
  // a dialog at (239, 135) give 39 and 35. The labels use it again when drawn.
  s_dialog.offsetX = x - HUD_RectCenterX(r);
  s_dialog.offsetY = y - HUD_RectCenterY(r);
  r.left += s_dialog.offsetX, r.right += s_dialog.offsetX;
  r.top += s_dialog.offsetY, r.bottom += s_dialog.offsetY;
  HUD_InitBox(&s_dialog.box, int16_t(HUD_RectCenterX(r)), int16_t(HUD_RectCenterY(r)), int16_t(HUD_RectWidth(r)),
              int16_t(HUD_RectHeight(r)), 0x40602020u);
}

bool Fits() {
  // A pass for measuring only, run to get contentBottom. The flag has to come off again or the box
  // would not be drawn later. Text ending exactly on the bottom edge does not fit.
  s_dialog.box.flags |= HUD_BOX_LAYOUT_ONLY;
  HUD_DrawTextBox(&s_dialog.box);
  s_dialog.box.flags &= ~HUD_BOX_LAYOUT_ONLY;
  return s_dialog.box.contentBottom < s_dialog.box.rect.bottom;
}

bool Changed(const char* text) {
  // A different pointer counts as new text. For the same pointer the first 32 bytes are compared
  // with the copy, which catches a buffer refilled in place.
  if (text != s_dialog.box.text) return true;
  return text && std::strncmp(text, s_dialog.copy, kCopied) != 0;
}

void Answer(int32_t result, int32_t firstCue) {
  s_dialog.result = result;
  HUD_PlaySound(firstCue);
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
}

HudRect LabelRect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}

}  // namespace

void HUD_ShowDialog(int32_t kind, const char* text, const char* label1, const char* label2) {
  HUD_ShowDialogAt(kind, 239, 135, text, label1, label2);
}

void HUD_ShowDialogAt(int32_t kind, int32_t x, int32_t y, const char* text, const char* label1, const char* label2) {
  HUD_RampSetMode(*SCREEN_HighlightRamp(0), HUD_RAMP_STOP_AT_MIN, 1);
  // Must come before HUD_DialogPlace, which clears both the copy and the box text that the
  // comparison needs. The copy is filled afterwards for the same reason.
  const bool changed = Changed(text);
  if (changed) {
    HUD_DialogPlace(x, y);
    std::memset(s_dialog.copy, 0, kCopied);
    // A fixed field, not a string: a text of kCopied bytes or more fills it with no terminator.
    if (text) std::memcpy(s_dialog.copy, text, strnlen(text, kCopied));
  }
  // The usual path for a repeated request: only the countdown is renewed, and the labels given at
  // opening stay.
  if (s_dialog.opened && kind == s_dialog.kind && !changed) {
    s_dialog.box.text = text;
    HUD_DialogSetTimer(2);
    return;
  }
  if (!s_dialog.opened) HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
  s_dialog.opened = true;
  s_dialog.kind = kind;
  s_dialog.label1 = label1, s_dialog.label2 = label2;
  s_dialog.size = 0;
  s_dialog.inputDelay = kInitialInputDelay;
  LayOut(0, x, y);
  s_dialog.box.text = text;
  // The largest layout is taken as it is, whether the text fits or not.
  while (s_dialog.size < HUD_DIALOG_SIZES - 1 && !Fits()) {
    LayOut(++s_dialog.size, x, y);
    // LayOut sets the box up anew for each size, so the text is put in again before it is
    // measured.
    s_dialog.box.text = text;
  }
  // HUD_DialogDrawBox shows label2 for this kind, so the caller's first label is moved there.
  if (kind == HUD_DIALOG_BACK) s_dialog.label2 = label1;
  HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
  s_dialog.box.text = text;
  HUD_DialogSetTimer(2);
}

int32_t HUD_DialogResult() { return s_dialog.result; }
bool HUD_DialogActive() { return s_dialog.open != 0; }
int32_t HUD_DialogKind() { return s_dialog.kind; }
int32_t HUD_DialogSize() { return s_dialog.size; }
// 0, 1 and 2 all become 2, enough to last until the next request. The cast makes a negative count
// look large, so it is kept as it is and counts away from zero.
void HUD_DialogSetTimer(int32_t frames) { s_dialog.open = uint32_t(frames) < 3 ? 2 : frames; }
int32_t HUD_DialogTimer() { return s_dialog.open; }

void HUD_CloseDialog(int32_t silent) {
  s_dialog.skip = 0, s_dialog.open = 0;
  if (s_dialog.opened && !silent) HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
  s_dialog.opened = false;
  s_dialog.result = 0;
}

void HUD_DialogSkipFrames(int32_t frames) { s_dialog.skip = frames; }

void HUD_DialogPlace(int32_t x, int32_t y) {
  HUD_CloseDialog(0);
  s_dialog.kind = 1;
  std::memset(s_dialog.copy, 0, kCopied);
  s_dialog.label1 = nullptr;
  s_dialog.box.text = nullptr;
  s_dialog.size = 0;
  LayOut(0, x, y);
  s_dialog.box.text = nullptr;
  // Hides the prompts of all sizes, since the previous dialog may have used another one. The
  // update shows the right one again.
  for (const DialogLayout& e : HUD_DialogLayouts) HUD_SetElementVisible(e.prompt, 0);
}

void HUD_DialogReset() {
  s_dialog.skip = 0;
  FADE_InitState(&s_dialog.fader);
}

void HUD_DialogUpdate(uint32_t pressed) {
  // While frames are skipped the countdown, the result and the buttons all stand still.
  if (s_dialog.skip != 0) {
    s_dialog.skip--;
    return;
  }
  // A result is cleared at the next update, so it has to be read before then.
  s_dialog.result = 0;
  if (s_dialog.open == 0) return;
  // With the count at 2, one update leaves 1 and the next closes the dialog unless it was
  // requested in between.
  if (--s_dialog.open == 0) {
    HUD_CloseDialog(0);
    return;
  }
  FADE_StateStart(&s_dialog.fader, 0xB0000000u, 32, 32, 3, 0);
  if (s_dialog.inputDelay != 0) {
    s_dialog.inputDelay--;
    return;
  }
  if (s_dialog.kind < HUD_DIALOG_OK || s_dialog.kind > HUD_DIALOG_CHOICE) return;
  HUD_SetElementVisible(Entry().prompt, 1);
  switch (s_dialog.kind) {
    case HUD_DIALOG_OK:
      // Confirming plays a single sound, while the other answers go through Answer and add the
      // closing one. None of them closes the dialog; that is left to the caller or the countdown.
      if (pressed & CROSS) s_dialog.result = 1, HUD_PlaySound(HUD_CUE_CONFIRM);
      break;
    case HUD_DIALOG_BACK:
      if (pressed & TRIANGLE) Answer(2, HUD_CUE_CANCEL);
      break;
    case HUD_DIALOG_YES_NO:
      if (pressed & TRIANGLE) Answer(2, HUD_CUE_CANCEL);
      else if (pressed & SQUARE) Answer(1, HUD_CUE_CONFIRM);
      break;
    case HUD_DIALOG_CHOICE:
      // Results 3 and 4 belong to this kind alone, so a caller can tell them from the 1 and 2 of
      // the others.
      if (pressed & SQUARE) Answer(3, HUD_CUE_CANCEL);
      else if (pressed & CIRCLE) Answer(4, HUD_CUE_CONFIRM);
      break;
  }
}

void HUD_DialogFade() { FADE_UpdateState(&s_dialog.fader); }

void HUD_DialogDrawBox() {
  if (s_dialog.open == 0 || s_dialog.skip != 0) return;
  HUD_SetQuickSelectDelay(20);
  FADE_StateDraw(&s_dialog.fader);
  const DialogLayout& e = Entry();
  HUD_DrawLayoutScreenAt(e.screen, 239, 135, e.anchor, 0xFFFFFFFFu, 0);
  HUD_SetTextColor(0xFFFFFFFFu);
  HUD_DrawTextBox(&s_dialog.box);
  // The labels appear only once the input delay is over, when the buttons they name begin to work.
  if (s_dialog.inputDelay != 0) return;
  const int32_t dx = s_dialog.offsetX, dy = s_dialog.offsetY;
  constexpr float kScale = 0.9f;
  if (s_dialog.kind == HUD_DIALOG_OK || s_dialog.kind == HUD_DIALOG_BACK) {
    const HudRect r = LabelRect(e.centreLabel);
    const char* label = s_dialog.kind == HUD_DIALOG_OK ? s_dialog.label1 : s_dialog.label2;
    HUD_DrawTextScaledCentered(HUD_RectCenterX(r), r.bottom + dy, label, kScale, kScale);
  } else if (s_dialog.kind == HUD_DIALOG_YES_NO || s_dialog.kind == HUD_DIALOG_CHOICE) {
    const HudRect l = LabelRect(e.leftLabel), r = LabelRect(e.rightLabel);
    HUD_DrawTextScaled(l.left + dx, l.bottom + dy, s_dialog.label1, kScale, kScale);
    HUD_DrawTextRightScaled(r.right + dx, r.bottom + dy, s_dialog.label2, kScale, kScale);
  }
}
