/*
 * Runs five HUD widgets: a race panel with map and clock, a captioned meter, a vertical gauge, a
 * text popup and a corner overlay with charge icons. Callers set a widget with a frame count, its
 * update runs the count down and its draw paints it. Four of them fade through a shared helper and
 * draw nothing at alpha 0, while the popup has no fade and lives only as long as it keeps being
 * shown. The race and corner resets look up their textures, and the race reset also picks the map
 * bounds, so they must run once the level's assets are in. Draws leave computed positions in a
 * shared view that HUD_WidgetsView completes.
 */
#include "HUD/widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CORE/gamestate_accessors.h"
#include "ENGINE/texture.h"
#include "HUD/hud2d.h"
#include "HUD/quickselect.h"
#include "SHARED/maths.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/w3d.h"
#include "SHARED/WAD/loader.h"
#include "platform/gu/gu.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu, kFrameBlue = 0x0AEEFFu;
constexpr int32_t kTextureType = 8;
constexpr uint32_t kTrackTexture = 0xA4F0459Cu, kCornerTexture = 0x769C2290u, kChargeTexture = 0x42D66B4Du;
constexpr int32_t kRaceLabel = 475, kDotSprite = 83;
constexpr int32_t kMeterRect = 49, kMeterCaption = 50, kPopupRect = 127, kPopupLeft = 1088, kPopupRight = 1089;
constexpr uint32_t kTriangle = 0x1000;

// Replaces the top byte, so any alpha already in the colour is lost: WithAlpha(0xFFFFFFFF, 128)
// gives 0x80FFFFFF.
uint32_t WithAlpha(uint32_t rgb, int32_t alpha) { return (rgb & 0xFFFFFFu) | uint32_t(alpha & 0xFF) << 24; }

// The fade every widget shares: the countdown runs down, the alpha follows it.
void Fade(int32_t* countdown, int32_t* alpha, int32_t maximum) {
  // The count drops before it is tested, so its last frame already fades. A count of 10 from alpha
  // 0 rises for nine updates to 72 and falls to 64 on the tenth; reaching 255 takes 32 updates.
  if (*countdown != 0) --*countdown;
  *alpha = std::clamp(*alpha + (*countdown != 0 ? 8 : -8), 0, maximum);
}

struct Bounds {
  int32_t level;
  float minX, minZ, maxX, maxZ;
};
// World extents of the map picture by level. A level not listed here gets no map dots.
constexpr Bounds kTracks[] = {
    {22, -254.719f, -333.303f, 229.428f, 342.336f},
    {23, -265.633f, -267.023f, 350.468f, 253.811f},
};

struct Race {
  int32_t countdown, alpha;
  uint8_t mode;
  float maximum = 30, value, clock;
  VEC3 position;
  int32_t track = -1;
  const Bounds* bounds;
};
struct Meter {
  int32_t countdown, alpha, textId;
  float maximum = 100, value = 100, fill;
};
struct Gauge {
  int32_t countdown, alpha;
  float fill;
  uint32_t colour = 0xffcc4090u;
};
// Both text pointers are kept without copying the characters, so the string must stay valid while
// the popup is up.
struct Popup {
  int32_t countdown, kind, open;
  const char* text;
  int32_t width;
  const char* lastText;
};
// Both pictures start at -1, meaning not loaded, and the draw skips a picture below 0.
struct Corner {
  int32_t countdown, alpha;
  uint32_t colour;
  float level;
  int32_t corner = -1, charge = -1;
};
Race race;
Meter meter;
Gauge gauge;  // not reset with the HUD
Popup popup;
Corner corner;
HudWidgetsView view;

// A widget picture of the level by its signature; -1 when the level has none, so that the widget
// leaves it out rather than drawing the registry's stand-in.
int32_t LoadPicture(uint32_t signature) {
  if (!LOADER_FindAsset(Signature(signature), kTextureType)) return -1;
  return LOADER_LoadTexture(Signature(signature), kTextureType);
}

HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}

void DrawDigits(float clock) {
  // Works out as 476 - 15.6, cut to 460: the left edge of two digits, 12 wide at scale 0.65, that
  // end at 476.
  constexpr int32_t x0 = int32_t(476 - 0.65 * 2 * 12);
  char text[16];
  // The fraction is cut, not rounded: a clock of 83.456 shows 45 here and 83 as the large number.
  std::snprintf(text, sizeof text, "%02d", int32_t((clock - float(int32_t(clock))) * 100.0f));
  HUD_DrawTextMono(x0, 126, text, int32_t(7.8f), 0.65f, 0.65f);
  HUD_DrawTextScaled(x0 - 4, 126, ".", 0.65f, 0.65f);
  std::snprintf(text, sizeof text, "%d", int32_t(clock));
  // Right-aligns the whole part against the point: with two digits, 456 - 2 * 18 puts it at 420,
  // and a longer number grows to the left.
  const int32_t x = int32_t(float(x0 - 4) - float(std::strlen(text)) * 1.5f * 12.0f);
  HUD_DrawTextMono(x, 130, text, 18, 1.5f, 1.5f);
}

}  // namespace

void HUD_SetRaceTrack(int32_t mode, int32_t frames) {
  race.mode = uint8_t(mode != 0);
  // Only the low byte is kept, so counts run from 0 to 255 and 256 would count as 0.
  race.countdown = frames & 0xFF;
}
void HUD_SetRaceProgress(float maximum, float value) {
  race.maximum = maximum;
  race.value = value;
}
void HUD_SetRaceTime(float clock) { race.clock = clock; }
void HUD_SetRacePosition(const VEC3* position) {
  if (position) race.position = *position;
}

// Hides the panel and redoes the level's lookups. Mode, progress, clock and position keep their
// last values.
void HUD_RaceReset() {
  race.countdown = 0, race.alpha = 0;
  race.track = LoadPicture(kTrackTexture);
  race.bounds = nullptr;
  const int32_t level = GS_GetCurrentLevel();
  for (const Bounds& b : kTracks)
    if (b.level == level) race.bounds = &b;
  view.dots = 0;
}

void HUD_RaceUpdate() { Fade(&race.countdown, &race.alpha, 255); }

// Scales a world position to the 100 by 100 map whose corner is at (4, 10). On level 22 the world
// origin gives 52 and 49, so the dot is drawn at (56, 59). Positions beyond the bounds stick to
// the map's edge, and the dot fades with the panel.
void HUD_RaceMapDot(uint32_t colour, float x, float z) {
  const Bounds* b = race.bounds;
  if (!b) return;
  const int32_t px = std::clamp(int32_t((x - b->minX) * 100.0f / (b->maxX - b->minX)), 0, 100);
  const int32_t pz = std::clamp(int32_t((z - b->minZ) * 100.0f / (b->maxZ - b->minZ)), 0, 100);
  view.dotX = px + 4, view.dotY = pz + 10, ++view.dots;
  HUD_DrawSpriteById(kDotSprite, px + 4, pz + 10, 4, 4, WithAlpha(colour, race.alpha));
}

void HUD_RaceDraw() {
  const int32_t a = race.alpha;
  if (a == 0) return;
  HUD_FillRect(458, 8, 478, 112, WithAlpha(kFrameBlue, a));
  HUD_FillRect(460, 10, 476, 110, WithAlpha(0, a));
  // A maximum of 0 or below has no progress to show.
  const float share = race.maximum > 0 ? race.value / race.maximum : 0.0f;
  // The bar grows upwards from 110: a value of 15 out of 30 is a share of 0.5 and puts the top at
  // 60.
  const int32_t top = int32_t(110.0f - share * 100.0f);
  view.raceBarTop = top;
  if (race.mode)
    HUD_FillRect(460, top, 476, 110, WithAlpha(0xFF8000u, a));
  else
    HUD_DrawGradientRect(460, top, 476, 110, 0xff09a5d0u, 0xff1c35ffu, 0xff09a5d0u, 0xff1c35ffu, 1, 1, 0);
  HUD_SetTextColor(WithAlpha(kWhite, a));
  DrawDigits(race.clock);
  if (const char* label = LOCDBAS_GetString(kRaceLabel)) HUD_DrawTextScaled(8, 130, label, 1.5f, 1.5f);
  const uint32_t frame = WithAlpha(kFrameBlue, a);
  HUD_FillRect(2, 8, 106, 10, frame);
  HUD_FillRect(2, 10, 4, 110, frame);
  HUD_FillRect(104, 10, 106, 110, frame);
  HUD_FillRect(2, 110, 106, 112, frame);
  if (race.track >= 0) HUD_DrawTexture(race.track, 4, 10, 104, 110, WithAlpha(kWhite, int32_t(0.5f * float(a))));
  // Drawn after the map picture, so that the dot lies on top of it.
  HUD_RaceMapDot(kWhite, race.position.x, race.position.z);
}

// Returns whether the meter was already counting. The drawn fill is left alone, so a new value is
// approached gradually instead of jumping.
bool HUD_SetMeter(int32_t textId, int32_t frames, float maximum, float value) {
  const bool was = meter.countdown != 0;
  meter.countdown = frames & 0xFF;
  meter.textId = textId;
  meter.maximum = maximum;
  meter.value = value;
  return was;
}

// Presets the drawn fill to empty or to the full element width, so the bar glides from there. Only
// the low byte of the argument is tested.
int32_t HUD_ResetMeterFill(int32_t full) {
  if (uint8_t(full) == 0) {
    meter.fill = 0;
    return 0;
  }
  const int32_t width = HUD_RectWidth(Rect(kMeterRect));
  meter.fill = float(width);
  return width;
}

bool HUD_DualMeterVisible() { return meter.countdown != 0; }
void HUD_DualMeterReset() { meter.countdown = 0, meter.alpha = 0; }
void HUD_DualMeterUpdate() { Fade(&meter.countdown, &meter.alpha, 255); }

void HUD_DualMeterDraw() {
  const int32_t a = meter.alpha;
  if (a == 0) return;
  HudRect r = Rect(kMeterRect);
  HUD_FillRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1, WithAlpha(0, a));
  HUD_FillRect(r.left, r.top, r.right, r.bottom, HUD_ColourModulate(0x8009a5d0u, uint32_t(a) << 24 | 0xFFFFFFu));
  // A maximum of 0 or below shows an empty bar.
  const float target = meter.maximum > 0 ? float(HUD_RectWidth(r) - 4) * meter.value / meter.maximum : 0.0f;
  // The fill moves at most 10 pixels per draw: from 45 towards 80 it goes 55, 65, 75, 80. It
  // stands still while the meter is invisible, because the draw has returned by then.
  meter.fill += std::clamp(target - meter.fill, -10.0f, 10.0f);
  const int32_t right = r.left + int32_t(meter.fill) + 2;
  view.meterBarRight = right;
  // For alphas from 0 to 255 this rounding gives back the same value, so the bar fades in step
  // with its frame.
  HUD_FillRect(r.left + 2, r.top + 2, right, r.bottom - 2, WithAlpha(0x09a5d0u, (a * 255 + 255) >> 8));
  r = Rect(kMeterCaption);
  HUD_SetTextColor(WithAlpha(kWhite, a));
  HUD_DrawText(r.left, r.bottom, LOCDBAS_GetString(meter.textId));
}

// Sets full alpha at once, so the gauge appears without fading in. Once the count reaches 0 it
// takes 32 updates to fade out.
bool HUD_GaugeSet(int32_t frames, float fill) {
  const bool was = gauge.countdown != 0;
  gauge.countdown = frames & 0xFF;
  gauge.fill = fill;
  gauge.alpha = 255;
  return was;
}
bool HUD_GaugeActive() { return gauge.countdown != 0; }
void HUD_GaugeUpdate() { Fade(&gauge.countdown, &gauge.alpha, 255); }

void HUD_GaugeDraw() {
  const int32_t a = gauge.alpha;
  if (a == 0) return;
  gauge.colour = WithAlpha(gauge.colour, a);
  HUD_FillRect(451, 47, 472, 228, WithAlpha(0x226644u, a));
  HUD_FillRect(454, 50, 469, 225, WithAlpha(0x004422u, a));
  // The column is 175 high and fills from the bottom: 0.5 gives 137, and 1 gives 50, the top of
  // the trough.
  const int32_t top = int32_t(225.0f - gauge.fill * 175.0f);
  view.gaugeTop = top;
  HUD_FillRect(454, top, 469, 225, gauge.colour);
}

void HUD_ShowPopup(int32_t kind, const char* text) {
  // Compares addresses, not characters. The same pointer only renews the countdown, while another
  // one closes the old popup and opens the new.
  if (text != popup.lastText) {
    // Must come before the assignments, since it clears the text and sets the kind back to 1.
    HUD_ResetPopup(0);
    popup.open = 1;
    popup.kind = kind;
    popup.text = text;
    HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
    popup.width = HUD_GetTextWidth(text);
    popup.lastText = text;
  }
  // Enough for one update without closing: the first takes 2 to 1, and the next closes the popup
  // unless it was shown again in between. Callers therefore repeat the call every frame.
  popup.countdown = 2;
}

void HUD_PopupClose(int32_t silent) {
  // Remembered before the flag is cleared, so that closing a popup that is not open plays no
  // sound.
  const bool wasOpen = popup.open != 0;
  popup.open = 0;
  popup.countdown = 0;
  popup.lastText = nullptr;
  if (wasOpen && !silent) HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
}

void HUD_ResetPopup(int32_t silent) {
  HUD_PopupClose(silent);
  popup.kind = 1;
  popup.text = nullptr;
}

void HUD_PopupUpdate(uint32_t buttons) {
  if (popup.countdown == 0) return;
  if (popup.countdown-- == 1) {
    HUD_PopupClose(0);
    return;
  }
  // Renewed on each update that leaves the popup up.
  HUD_SetQuickSelectDelay(20);
  if (popup.kind == 1 && (buttons & kTriangle)) HUD_PlaySound(HUD_CUE_CONFIRM);
}

void HUD_PopupDraw() {
  if (popup.countdown == 0) return;
  HudRect r = Rect(kPopupRect);
  // The element supplies only the centre and the height; the width follows the measured text. A
  // centre of 240 and a width of 100 give a box from 186 to 294.
  const int32_t cx = HUD_RectCenterX(r), half = popup.width / 2;
  r = {cx - half - 4, r.top - 1, cx + half + 4, r.bottom + 1};
  HUD_FillRect(r.left, r.top, r.right, r.bottom, 0x80404040u);
  HUD_SetTextColor(kWhite);
  HUD_DrawTextCentered(cx, r.bottom - 4, popup.text);
  const int32_t y = HUD_RectCenterY(r);
  HUD_DrawElement(kPopupLeft, W3D_DRAW_AT, r.left, y, kWhite, 1, 1, 0, 0);
  HUD_DrawElement(kPopupRight, W3D_DRAW_AT, r.right, y, kWhite, 1, 1, 0, 0);
}

void HUD_CornerSet(uint32_t colour, int32_t frames, float level) {
  corner.colour = colour;
  corner.countdown = frames & 0xFF;
  corner.level = level;
}

void HUD_CornerReset() {
  corner.countdown = 0, corner.alpha = 0;
  corner.corner = LoadPicture(kCornerTexture);
  corner.charge = LoadPicture(kChargeTexture);
}

// Peaks at 196 rather than 255, so the overlay stays partly transparent; the climb from 0 takes 25
// updates.
void HUD_CornerUpdate() { Fade(&corner.countdown, &corner.alpha, 196); }

void HUD_CornerDraw() {
  const int32_t a = corner.alpha;
  if (a == 0) return;
  const uint32_t white = WithAlpha(kWhite, a);
  if (corner.corner >= 0) {
    // Clamping keeps texels from the opposite side out of the picture's edges. Repeat is set again
    // afterwards for whatever is drawn next.
    sceGuTexWrap(GU_CLAMP, GU_CLAMP);
    const uint32_t w = TEX_GetWidth(corner.corner), h = TEX_GetHeight(corner.corner);
    HUD_DrawTextureUV(corner.corner, 0, 0, 96, 136, 1, 0, w, h, white);
    // One picture serves all four corners: swapping the v ends flips it vertically, and swapping
    // the u ends mirrors it for the right side.
    HUD_DrawTextureUV(corner.corner, 0, 136, 96, 272, 1, h, w, 0, white);
    HUD_DrawTextureUV(corner.corner, 384, 0, 480, 136, w, 0, 1, h, white);
    HUD_DrawTextureUV(corner.corner, 384, 136, 480, 272, w, h, 1, 0, white);
    sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  }
  view.chargeIcons = 0;
  if (corner.charge >= 0) {
    // A level of 0 shows one icon, 0.5 shows four and 1 shows eight. They stack upwards 20 pixels
    // apart, so the eighth starts at y 60.
    const int32_t n = int32_t(corner.level * 7.0f + 1.0f);
    view.chargeIcons = n;
    for (int32_t i = 0; i < n; ++i) HUD_DrawTexture(corner.charge, 440, 200 - 20 * i, 472, 216 - 20 * i, white);
  }
  const uint32_t bars = WithAlpha(corner.colour, a);
  // The four bars form a cross around (240, 136), each 64 long and starting 32 away from the
  // centre.
  HUD_FillRect(239, 40, 241, 104, bars);
  HUD_FillRect(239, 168, 241, 232, bars);
  HUD_FillRect(144, 135, 208, 137, bars);
  HUD_FillRect(272, 135, 336, 137, bars);
}

// Copies the current counters and alphas into the view. Bar positions, dots and icon counts come
// from the draws and resets that last wrote them. The reference is to the one shared view, so
// later calls change what a caller holds.
const HudWidgetsView& HUD_WidgetsView() {
  view.raceAlpha = race.alpha, view.raceCountdown = race.countdown, view.raceBounds = race.bounds != nullptr;
  view.meterAlpha = meter.alpha, view.meterCountdown = meter.countdown, view.meterFill = meter.fill;
  view.gaugeAlpha = gauge.alpha, view.gaugeCountdown = gauge.countdown;
  view.popupCountdown = popup.countdown, view.popupOpen = popup.open, view.popupKind = popup.kind;
  view.cornerAlpha = corner.alpha, view.cornerCountdown = corner.countdown;
  return view;
}
