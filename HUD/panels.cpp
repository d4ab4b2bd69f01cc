/*
 * Decides when the bolt, weapon and health panels, the one-line message and the timer are seen,
 * and draws them. Show and hide calls leave a request on a panel; HUD_PanelsUpdate refreshes the
 * shown values and steps each panel's state machine, which takes the request up, and
 * HUD_PanelsDraw reads the result. The timer keeps its state apart, with its own start, update and
 * draw calls. HUD_PanelsReset must run before the first update, because it sets the fade rates.
 */
#include "HUD/panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "HUD/hud2d.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/w3d.h"
#include "MOBYS/LevelMusic/LevelMusic.h"

namespace {

// Fade step per update: progress first passes 1.0 on the eighth step (8 * 0.133333 = 1.067).
constexpr float kRate = 0.133333f;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kFrame = 0xa0202020u, kBlack = 0xff000000u;
constexpr uint32_t kBarLeft = 0xff09a5d0u, kBarRight = 0xff1c35ffu, kBarFull = 0xff60ffffu;
constexpr uint32_t kBoxBack = 0x60402020u;
constexpr int32_t kBoltScreen = 7, kHealthScreen = 15, kWeaponScreen = 17;
constexpr int32_t kBoltSprite = 7;
constexpr int32_t kStageRect = 48, kExpRect = 71, kHealthRect = 72, kHealthNumbers = 73;
constexpr int32_t kRevealRect = 105, kWeaponBarRect = 106, kRevealPicture = 1074;
constexpr int32_t kNarrowRect = 121, kWideRect = 122;
constexpr int32_t kOneLinerMax = 248;
constexpr size_t kOneLinerBytes = 256;

struct Panels {
  HudPanel panel[3];
  HudPanelsView view;
  int32_t lastWeapon, lastWeaponLevel;
  float lastHealth, lastMaximum;
  uint32_t expColour;
};
Panels p;

struct OneLiner {
  char buffer[kOneLinerBytes];
  int32_t displayFrames, lockFrames;
  uint8_t blink;
  // Compared by address and not read through, so the caller's string need not outlive the call.
  const char* lastText;
  int32_t width;
  uint8_t openCuePending, shown;
  int32_t element, capLeft, capRight;
  HudBox box;
};
OneLiner o;

struct Timer {
  int32_t frames, labelId;
  float time;
  int32_t alpha;
  HudTimerView view;
};
Timer t;

struct Stage {
  float limit, period;
  uint32_t a, b;
};
// Limits must rise, since the first one not below the time is taken. The last stage has two equal
// colours, so it does not blink.
constexpr Stage kStages[] = {
    {10.99f, 0.25f, 0xff0000ffu, 0xffffffffu},
    {30.99f, 0.5f, 0xff00ffffu, 0xffffffffu},
    {1000000.0f, 60.0f, 0xffffffffu, 0xffffffffu},
};

uint32_t WithAlpha(uint32_t colour, int32_t alpha) { return (colour & 0xFFFFFFu) | uint32_t(alpha & 0xFF) << 24; }

HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}

void Show(HudPanel& panel, int32_t ticks) {
  // A hide with a lock beats later shows until the panel's next step, which clears the lock.
  if (panel.holdLock) return;
  panel.request = 2;
  panel.timer = HUD_TicksToFrames(ticks);
}
// Overwrites a pending show. The lock is not counted down: anything but 0 holds until the next
// step.
void Hide(HudPanel& panel, int32_t lock) {
  panel.holdLock = lock;
  panel.request = 6;
}

// The rates must be set here: with the zeroed ones a fade would never move on.
void ClearPanel(HudPanel& panel) {
  panel = HudPanel{};
  panel.panelColour = kWhite;
  panel.rateIn = kRate;
  panel.rateOut = -kRate;
}

// Health, the hero's experience and showing every panel when the health changes.
void UpdateHealth() {
  HudPanelsView& v = p.view;
  float health = 0, maximum = 0;
  PLAYER_GetHeroHealth(&health, &maximum);
  v.health = health, v.maximum = maximum;
  const int32_t level = PLAYER_GetHeroLevel();
  const GS_HeroLevel* now = level >= 0 ? GS_GetHeroLevelRecord(uint32_t(level)) : nullptr;
  const GS_HeroLevel* next = level >= 0 ? GS_GetHeroLevelRecord(uint32_t(level) + 1) : nullptr;
  const GameStateBlock* block = GS_GetBlock();
  // Without a higher next level to aim at, or with a record missing, the fallback range stands for
  // a full bar.
  if (now && next && now->experience < next->experience) {
    v.expLow = now->experience, v.expHigh = next->experience;
    v.expCurrent = block ? block->heroExperience : 0;
  } else {
    v.expLow = 0, v.expHigh = 100, v.expCurrent = 100;
  }
  if (health != p.lastHealth || maximum != p.lastMaximum) {
    p.lastHealth = health, p.lastMaximum = maximum;
    HUD_ShowPanels();
  }
  // The view's maximum is a divisor when drawn, hence 1 for 0; the comparison above works on the
  // real value.
  if (v.maximum == 0) v.maximum = 1;
}

void UpdateWeapon() {
  HudPanelsView& v = p.view;
  const Player* hero = PLAYER_GetHero();
  const int32_t id = PLAYER_GetWeaponId(hero);
  const int32_t slot = PLAYER_GetSlot(hero);
  const WeaponLevel* info = id > 0 ? WEAPON_GetLevelInfo(uint32_t(id), slot) : nullptr;
  // With no weapon info the old icon and bar stay as they were.
  if (!info) return;
  v.icon = info->icon;
  v.barMode = 0;
  const int32_t level = WEAPON_GetLevel(uint32_t(id), slot);
  if (WEAPON_GetLevelledInfo(uint32_t(id), slot)) {
    if (WEAPON_CanLevelUp(id, slot)) {
      // A new weapon or level empties the reveal, which HUD_PanelsUpdate then fills again step by
      // step.
      if (id != p.lastWeapon || level != p.lastWeaponLevel) v.revealFill = 0;
      v.fraction = WEAPON_GetExperienceFraction(id, slot);
      v.barMode = 1;
    } else {
      v.fraction = 1.0f;
      v.barMode = 2;
    }
  }
  p.lastWeapon = id, p.lastWeaponLevel = level;
}

// The black fill covers the middle of the frame fill, so the order matters; what is left is a
// border 1 pixel wide, and extraBottom deep at the bottom.
void FrameFills(const HudRect& r, int32_t extraBottom) {
  HUD_FillRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + extraBottom, kFrame);
  HUD_FillRect(r.left, r.top, r.right, r.bottom, kBlack);
}

void DrawBolts(const HudPanel& panel) {
  HudPanelsView& v = p.view;
  const uint32_t colour = panel.panelColour;
  HUD_DrawLayoutScreen(kBoltScreen, colour, 0);
  // A pulse of 0.5 gives a scale of 1.4 and a sprite of 39 by 30 in place of 28 by 22.
  const float s = 1.0f + 0.8f * v.boltPulse;
  v.boltSpriteW = int32_t(s * 28.0f), v.boltSpriteH = int32_t(s * 22.0f);
  HUD_DrawSpriteById(kBoltSprite, 458, 18, v.boltSpriteW, v.boltSpriteH, colour);
  char text[16];
  std::snprintf(text, sizeof text, "%d", v.boltsShown);
  HUD_SetTextColor(colour);
  HUD_DrawTextRightScaled(428, 16, text, 0.75f, 0.75f);
  if (GS_IsChallengeMode()) {
    const HudRect r = Rect(kStageRect);
    std::snprintf(text, sizeof text, "x%u", unsigned(GS_GetChallengeStage()));
    HUD_DrawTextScaledCentered(HUD_RectCenterX(r), int32_t(float(r.top) + float(r.bottom - r.top) * 0.5f), text,
                               1.25f, 1.25f);
  }
  HUD_ResetClip();
}

void DrawWeapon(const HudPanel& panel) {
  const HudPanelsView& v = p.view;
  if (!v.icon) return;
  const uint32_t colour = panel.panelColour;
  if (v.barMode != 0) {
    HudRect r = Rect(kRevealRect);
    const int32_t w = HUD_RectWidth(r);
    HudRect clip = r;
    // The clip's right edge and the picture move together: at a fill of 0.5 on a 40-pixel rect the
    // clip is 20 wide and the picture's centre sits 20 left of the rect's. At 1 the whole rect is
    // open and the picture is centred.
    clip.right = int32_t(float(r.left) + float(w) * v.revealFill);
    HUD_SetClipRect(clip);
    HUD_DrawElement(kRevealPicture, W3D_DRAW_AT, int32_t(float(HUD_RectCenterX(r) - w) + float(w) * v.revealFill),
                    HUD_RectCenterY(r), colour, 1, 1, 0, 0);
    r = Rect(kWeaponBarRect);
    HUD_DrawSkewedRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1, 0, -3, kFrame, kFrame, 1, 1, 0, kFrame, kFrame);
    HUD_DrawSkewedRect(r.left, r.top, r.right, r.bottom, 0, -3, kBlack, kBlack, 1, 1, 0, kBlack, kBlack);
    if (v.barMode == 2) {
      HUD_DrawSkewedRect(r.left, r.top, r.right, r.bottom, 0, -3, kBarFull, kBarFull, 1, 1, 0, kBarFull, kBarFull);
    } else {
      const int32_t right = r.left + int32_t(float(HUD_RectWidth(r)) * v.fraction);
      HUD_DrawSkewedRect(r.left, r.top, right, r.bottom, 0, -3, kBarLeft, kBarRight, 1, 1, 0, kBarLeft, kBarRight);
    }
    HUD_ResetClip();
  }
  // The reveal picture has its own drawing above, so it is hidden while the layout screen is drawn
  // and turned back on for the next reveal.
  HUD_SetElementVisible(kRevealPicture, 0);
  HUD_DrawLayoutScreen(kWeaponScreen, colour, 0);
  HUD_SetElementVisible(kRevealPicture, 1);
  HUD_DrawSpriteById(v.icon, 22, 18, 22, 22, colour);
  if (v.total > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", v.count, v.total);
    HUD_SetTextColor(colour);
    HUD_DrawTextScaled(52, 16, text, 0.75f, 0.75f);
  }
  HUD_ResetClip();
}

void DrawHealth(const HudPanel& panel) {
  HudPanelsView& v = p.view;
  const uint32_t colour = panel.panelColour;
  HUD_DrawLayoutScreen(kHealthScreen, kWhite, 0);
  HUD_DrawElement(kHealthRect, 0, 0, 0, colour, 1, 1, 0, 0);
  const HudRect r = Rect(kHealthRect);
  FrameFills(r, 2);
  // Rounded up so that 0.2 health reads as 1 and not as 0.
  const float h = std::ceil(v.health), m = std::ceil(v.maximum);
  // Health above the maximum fills the bar and no more.
  const float ratio = m > 0 ? std::clamp(h / m, 0.0f, 1.0f) : 0.0f;
  int32_t px = int32_t(ratio * float(HUD_RectWidth(r) - 2));
  // A living hero keeps a visible sliver: the gradient starts at left + 1, so 1 pixel would have
  // no width.
  if (v.health > 0 && px < 2) px = 2;
  v.healthPixels = px;
  if (px > 0)
    HUD_DrawGradientRect(r.left + 1, r.top, r.left + px, r.bottom, kBarLeft, kBarRight, kBarLeft, kBarRight, 1, 1, 0);
  v.healthGreyed = m < 100;
  if (v.healthGreyed) HUD_FillRect(r.left + px, r.top, r.right, r.bottom, 0x20000000u);
  const HudRect e = Rect(kExpRect);
  FrameFills(e, 1);
  // The small addend keeps equal limits, such as the zeros of a view not yet reset, from dividing
  // by zero.
  const float f = float(v.expCurrent - v.expLow) / (float(v.expHigh - v.expLow) + 0.0001f);
  int32_t right = e.left + int32_t(float(HUD_RectWidth(e)) * f);
  if (right == e.left) right += 2;
  v.expLeft = e.left, v.expRight = right;
  HUD_DrawGradientRect(e.left + 1, e.top, right - 1, e.bottom, p.expColour, kBarFull, p.expColour, kBarFull, 1, 1, 0);
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", int32_t(h), int32_t(m));
  const HudRect n = Rect(kHealthNumbers);
  HUD_SetTextColor(colour);
  HUD_DrawTextCentered(HUD_RectCenterX(n), n.bottom, text);
}

void LayOutOneLiner() {
  o.width = HUD_GetTextWidth(o.buffer);
  // The 8 is the two 4-pixel margins set below, so a text up to 240 wide takes the narrow element;
  // beyond that the width is fixed at 248.
  if (o.width + 8 > kOneLinerMax) {
    o.capLeft = 1085, o.capRight = 1087, o.element = kWideRect, o.width = kOneLinerMax;
  } else {
    o.capLeft = 1084, o.capRight = 1086, o.element = kNarrowRect;
  }
  const HudRect r = Rect(o.element);
  HUD_InitBox(&o.box, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kBoxBack);
  o.box.marginLeft = o.box.marginRight = 4;
  o.box.text = o.buffer;
  o.box.flags |= HUD_BOX_ALIGN;
  // Replaces the element's sides so that the box fits its text around x = 240: a width of 100
  // gives 186 to 294, the text and 4 pixels on either side.
  const int32_t half = (o.width + 1) >> 1;
  o.box.rect.left = 236 - half;
  o.box.rect.right = 244 + half + (o.width & 1);
  // The line sits in the middle of the element's height: its glyphs rise 16 pixels above the
  // baseline and drop below it, and the box lays its first baseline 16 pixels below its top. An
  // offset taken from the element's bottom would lift the line out through the box's top, where
  // the box's clip cuts it. The caller's mark keeps the box's own scrolling off.
  const int32_t spare = HUD_RectHeight(r) - (16 + HUD_MaxGlyphDrop());
  HUD_BoxSetScroll(&o.box, spare > 0 ? (spare / 2) * 16 : 0);
}

void DrawOneLiner() {
  // Blinking follows bit 3 of the countdown, 8 frames on and 8 off: on from 79 to 72, off from 71
  // to 64. The caps below do not blink.
  if ((o.blink == 0 && o.displayFrames != 0) || (o.blink != 0 && (o.displayFrames & 0x8))) HUD_DrawTextBox(&o.box);
  if (o.displayFrames == 0) return;
  const int32_t y = HUD_RectCenterY(o.box.rect);
  HUD_DrawElement(o.capLeft, W3D_DRAW_AT, o.box.rect.left + 1, y, kWhite, 1, 1, 0, 0);
  HUD_DrawElement(o.capRight, W3D_DRAW_AT, o.box.rect.right - 1, y, kWhite, 1, 1, 0, 0);
  // The cue waits for the line's first draw; from then on hiding the line plays the closing cue.
  if (o.openCuePending) {
    o.openCuePending = 0;
    o.shown = 1;
    HUD_PlaySound(HUD_CUE_ONE_LINER_OPEN);
  }
}

void ResetOneLiner() {
  // Comes first so that a visible line still gets its closing cue. The lock of 3 it leaves is
  // cleared below, so new text is accepted at once.
  HUD_HideOneLiner(3);
  o.blink = 0, o.openCuePending = 1, o.shown = 0, o.width = 0, o.displayFrames = 0;
  o.buffer[0] = 0;
  o.lockFrames = 0;
}

}  // namespace

int32_t HUD_PanelMode[2] = {0, 0};

// Ticks are sixtieths of a second and frames thirtieths: 90 ticks give 45. The rounded factor is
// slightly high, which keeps the cut to int from landing on 44.
int32_t HUD_TicksToFrames(int32_t ticks) { return int32_t(float(ticks) * 0.016667f * 30.0f); }

void HUD_PanelStep(HudPanel* panel) {
  HudPanel& q = *panel;
  if (q.request == 2) {
    // A show from hidden starts the fade at 0. From other states progress carries on, so a panel
    // on hold passes through the fade within this step and is back on hold with its new timer.
    if (q.shownState == HUD_PANEL_HIDDEN) q.progress = 0;
    q.state = HUD_PANEL_FADE_IN;
  } else if (q.request == 6) {
    q.state = HUD_PANEL_HIDDEN;
  }
  q.shownState = q.state;
  q.request = 0;
  switch (q.state) {
    case HUD_PANEL_INITIAL: q.state = HUD_PANEL_RESET; break;
    case HUD_PANEL_RESET:
      q.panelColour = kWhite;
      q.progress = 0;
      q.state = HUD_PANEL_HIDDEN;
      break;
    case HUD_PANEL_HOLD:
      // Counted down first and tested below 0, so a timer of 45 holds for 46 steps.
      if (--q.timer < 0) {
        q.state = HUD_PANEL_FADE_OUT;
        // Drops the fade-in's overshoot, so that fading out also takes eight steps.
        q.progress = 1.0f;
      }
      break;
    case HUD_PANEL_FADE_IN:
      q.progress += q.rateIn;
      if (q.progress > 1.0f) q.state = HUD_PANEL_HOLD;
      break;
    case HUD_PANEL_FADE_OUT:
      q.progress += q.rateOut;
      if (q.progress < 0.0f) q.state = HUD_PANEL_HIDDEN;
      break;
    default: break;
  }
  q.holdLock = 0;
  q.shownState = q.state;
}

bool HUD_PanelDrawn(const HudPanel& panel) {
  return panel.shownState == HUD_PANEL_HOLD || panel.shownState == HUD_PANEL_FADE_IN ||
         panel.shownState == HUD_PANEL_FADE_OUT;
}

const HudPanel& HUD_GetPanel(int32_t which) { return p.panel[std::clamp(which, 0, 2)]; }

void HUD_ShowBoltCounter(int32_t ticks) { Show(p.panel[HUD_PANEL_BOLTS], ticks); }
void HUD_ShowWeaponPanel(int32_t ticks) { Show(p.panel[HUD_PANEL_WEAPON], ticks); }
void HUD_ShowHealthPanel(int32_t ticks) { Show(p.panel[HUD_PANEL_HEALTH], ticks); }
void HUD_HideBoltCounter(int32_t lock) { Hide(p.panel[HUD_PANEL_BOLTS], lock); }
void HUD_HideWeaponPanel(int32_t lock) { Hide(p.panel[HUD_PANEL_WEAPON], lock); }
// Sets no lock, so a health change found in the next update shows the panel again.
void HUD_HideHealthPanel() { p.panel[HUD_PANEL_HEALTH].request = 6; }

void HUD_ShowPanels() {
  HUD_ShowHealthPanel(90);
  HUD_ShowWeaponPanel(90);
  HUD_ShowBoltCounter(90);
}

// The lock works in two ways: the weapon and bolt panels hold it until their next step, while the
// one-line message counts it down in updates.
void HUD_HidePanels(int32_t lock) {
  HUD_HideHealthPanel();
  HUD_HideWeaponPanel(lock);
  HUD_HideBoltCounter(lock);
  HUD_HideOneLiner(lock);
}

void HUD_SetWeaponPanelCount(int32_t count) { p.view.count = count; }
void HUD_SetWeaponPanelTotal(int32_t total) { p.view.total = total; }
void HUD_SetWeaponPanel(int32_t count, int32_t total) {
  HUD_SetWeaponPanelCount(count);
  HUD_SetWeaponPanelTotal(total);
}

void HUD_SetBoltsShown(int32_t bolts) {
  HudPanelsView& v = p.view;
  // No pulse when the count leaves 0, as on the first fill after a reset, nor while one is still
  // running.
  if (v.boltsShown != 0 && v.boltsShown != bolts && v.boltPulse == 0) v.boltPulse = 1.0f;
  v.boltsShown = bolts;
}

// Lasts until the next HUD_PanelsUpdate, which reads the hero's health again, and does not bring
// the panel up by itself.
void HUD_SetHealthValue(float health) { p.view.health = health; }

void HUD_PanelsReset() {
  for (HudPanel& panel : p.panel) ClearPanel(panel);
  HudPanelsView& v = p.view;
  v = HudPanelsView{};
  // A negative fraction stops the reveal from filling until a weapon with levels sets it.
  v.fraction = -1.0f;
  v.maximum = 1.0f;
  v.expLow = 0, v.expHigh = 100, v.expCurrent = 100;
  p.expColour = 0xff09a5d0u;
  p.lastWeapon = p.lastWeaponLevel = -1;
  p.lastHealth = 0, p.lastMaximum = 0;
  ResetOneLiner();
}

void HUD_PanelsUpdate() {
  UpdateHealth();
  UpdateWeapon();
  const GameStateBlock* block = GS_GetBlock();
  HUD_SetBoltsShown(block ? block->bolts : 0);
  HUD_PanelStep(&p.panel[HUD_PANEL_BOLTS]);
  p.view.boltPulse = std::max(0.0f, p.view.boltPulse - 0.2f);
  // Comes after the bolt panel's step, which has just cleared the lock, so the request is taken up
  // in the next update. From stage 2 on this keeps the counter up unless a hide follows.
  if (GS_GetChallengeStage() > 1) HUD_ShowBoltCounter(90);
  // Must stand after UpdateHealth, whose show request it overrides, and before the weapon panel's
  // step.
  if (p.view.icon == 0) HUD_HideWeaponPanel(3);
  HudPanel& weapon = p.panel[HUD_PANEL_WEAPON];
  HUD_PanelStep(&weapon);
  if (p.view.fraction >= 0) p.view.revealFill = std::min(1.0f, p.view.revealFill + weapon.rateIn);
  HUD_PanelStep(&p.panel[HUD_PANEL_HEALTH]);
  if (o.lockFrames != 0) --o.lockFrames;
  // Expiry locks out new lines for 3 updates; the lock's own countdown has already run here, so
  // the full 3 remain.
  if (o.displayFrames != 0 && --o.displayFrames == 0) HUD_HideOneLiner(3);
}

void HUD_PanelsDraw() {
  FIRSTPERSON_DrawCrosshair();
  if (HUD_PanelDrawn(p.panel[HUD_PANEL_BOLTS])) DrawBolts(p.panel[HUD_PANEL_BOLTS]);
  if (HUD_PanelDrawn(p.panel[HUD_PANEL_WEAPON])) DrawWeapon(p.panel[HUD_PANEL_WEAPON]);
  if (HUD_PanelDrawn(p.panel[HUD_PANEL_HEALTH])) DrawHealth(p.panel[HUD_PANEL_HEALTH]);
  DrawOneLiner();
}

const HudPanelsView& HUD_PanelsView() { return p.view; }

void HUD_ShowOneLiner(const char* text, int32_t blink, int32_t frames) {
  if (!text || o.lockFrames != 0) return;
  o.blink = uint8_t(blink);
  // The box shows one line: a longer text keeps its first 255 bytes.
  std::strncpy(o.buffer, text, kOneLinerBytes - 1);
  o.buffer[kOneLinerBytes - 1] = 0;
  o.displayFrames = frames;
  LayOutOneLiner();
  // Addresses are compared, not characters: repeating a call with the same string renews the time
  // without a new cue, and so does a reused buffer with new words.
  if (text != o.lastText) {
    o.lastText = text;
    o.openCuePending = 1;
  }
}

void HUD_ShowOneLinerId(const char* voiceName, int32_t id) {
  // The voice is started even if the text is missing or the line is locked out.
  if (voiceName) LevelMusic_PlayLocalized(voiceName);
  if (const char* text = LOCDBAS_GetString(id)) HUD_ShowOneLiner(text, 0, 90);
}

// Leaves the current line on screen; the same string shown next counts as new and gets its cue.
void HUD_ClearOneLiner() { o.lastText = nullptr; }

void HUD_HideOneLiner(int32_t lock) {
  o.displayFrames = 0;
  o.buffer[0] = 0;
  o.lastText = nullptr;
  o.lockFrames = lock;
  if (o.shown) {
    o.openCuePending = 1;
    o.shown = 0;
    HUD_PlaySound(HUD_CUE_ONE_LINER_CLOSE);
  }
}

HudOneLinerView HUD_OneLinerView() {
  return {o.buffer, o.displayFrames, o.lockFrames, o.width, o.box.rect.left, o.box.rect.right,
          o.element, o.capLeft, o.capRight, o.shown != 0};
}

void HUD_TimerStart(int32_t labelId, int32_t frames, float seconds) {
  // Cut to a byte: 300 becomes 44, and 256 becomes 0, which lets the fade out start at once.
  t.frames = frames & 0xFF;
  // HUD_TimerUpdate does not lower the time, so a running clock needs a new start call with each
  // value.
  t.time = seconds > 0 ? seconds : 0;
  t.labelId = labelId;
}

void HUD_TimerReset() {
  t.frames = 0;
  t.alpha = 0;
}

void HUD_TimerUpdate() {
  if (t.frames != 0) --t.frames;
  // From 0 the alpha is full after 32 updates; the last step, 248 + 8, is held at 255.
  t.alpha = std::clamp(t.alpha + (t.frames != 0 ? 8 : -8), 0, 255);
}

void HUD_TimerDraw() {
  HudTimerView& v = t.view;
  v.alpha = t.alpha;
  v.drawn = false;
  if (t.alpha == 0) return;
  const float time = t.time;
  const Stage* stage = nullptr;
  for (const Stage& s : kStages)
    if (s.limit >= time) {
      stage = &s;
      break;
    }
  if (!stage) return;
  // The parity picks the colour: at 10.25 seconds 9.25 / 0.25 = 37 is odd and gives the first, at
  // 10.5 it is 38 and gives the second. Below 1 second the value is zero or negative, and the cast
  // to a byte keeps its parity.
  const uint8_t phase = uint8_t(int32_t((time - 1.0f) / stage->period));
  const uint32_t digits = WithAlpha((phase & 1) ? stage->a : stage->b, t.alpha);
  v.digitColour = digits;
  v.drawn = true;
  HUD_SetTextColor(WithAlpha(kWhite, t.alpha));
  HUD_DrawText(4, 48, LOCDBAS_GetString(t.labelId));
  HUD_SetTextColor(digits);
  // 125.5 seconds splits into 2, 05 and 50. The parts are cut, not rounded, so 59.999 does not
  // turn into 60 seconds.
  const int32_t m = int32_t(time / 60.0f);
  std::snprintf(v.minutes, sizeof v.minutes, "%d", m);
  HUD_DrawTextMono(4, 67, v.minutes, 18, 1.5f, 1.5f);
  // Minute digits take 18 each, so a single one puts the colon at 18 - 2 + 4 = 20.
  int32_t x = 18 * int32_t(std::strlen(v.minutes)) - 2 + 4;
  HUD_DrawTextScaled(x, 67, ":", 1.5f, 1.5f);
  x += HUD_GetTextWidth(":");
  const int32_t s = int32_t(time - float(60 * m));
  std::snprintf(v.seconds, sizeof v.seconds, "%02d", s);
  HUD_DrawTextMono(x, 67, v.seconds, 18, 1.5f, 1.5f);
  x += 18 * int32_t(std::strlen(v.seconds));
  HUD_DrawTextScaled(x, 63, ".", 0.975f, 0.975f);
  std::snprintf(v.hundredths, sizeof v.hundredths, "%02d", int32_t((time - float(60 * m) - float(s)) * 100.0f));
  HUD_DrawTextMono(x + 4, 63, v.hundredths, int32_t(11.7f), 0.975f, 0.975f);
}

const HudTimerView& HUD_TimerView() { return t.view; }

void HUD_DrawElementBar(int32_t element, uint32_t colourLeft, uint32_t colourRight, float fill, float growX,
                        float growY) {
  HudRect r = Rect(element);
  const int32_t w = HUD_RectWidth(r), h = HUD_RectHeight(r);
  if (growX != 0 || growY != 0) {
    // Growth goes on both sides: 100 wide at 1.5 gains 50 each way and becomes 200. To grow one
    // axis alone pass 1 for the other, because 0 there would turn the rect inside out.
    const int32_t dx = int32_t(float(w) * growX - float(w)), dy = int32_t(float(h) * growY - float(h));
    r.left -= dx, r.right += dx, r.top -= dy, r.bottom += dy;
  }
  HUD_FillRect(r.left, r.top, r.right, r.bottom, kBlack);
  // The fill is a share of the element's own width, before growth, and is not clamped, so callers
  // must keep it within 0 to 1.
  HUD_DrawGradientRect(r.left, r.top, r.left + int32_t(float(w) * fill), r.bottom, colourLeft, colourRight, colourLeft,
                       colourRight, 1, 1, 0);
}
