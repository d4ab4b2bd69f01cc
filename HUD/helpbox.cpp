/*
 * Shows one help message at a time in a box that opens, holds and closes. A show call claims the
 * message's flag in the game state block, sets the text and hold time, and lets Start choose a box
 * size and restart the animation. HUD_HelpUpdate advances the stages, and HUD_HelpDraw turns their
 * width and height factors into a box with two end caps. All of them share the single `h`, so a
 * new message replaces the one on screen.
 */
#include "HUD/helpbox.h"

#include <cmath>
#include <cstring>

#include "CORE/gamestate_block.h"
#include "HUD/hud2d.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/w3d.h"
#include "HUD/widgets.h"
#include "MOBYS/LevelMusic/LevelMusic.h"

// Set by each HUD_ShowHelp call, including one that is then refused.
const char* HUD_LastHelpSpeech;
// Called before the flag is tested, so it hears of refused requests too.
void (*HUD_HelpObserver)(const char* call, int32_t id) = nullptr;

namespace {

constexpr int32_t kMaxAlpha = 128;
constexpr uint32_t kBack = 0x60402020u;
// Progress per update: the width takes six updates to reach 1 and the height five, the last step
// being clamped.
constexpr float kWidthStep = 0.166667f, kHeightStep = 0.222222f, kMinHeight = 0.1f;
constexpr int32_t kTwoLines = 109, kThreeLines = 110, kMoreLines = 111;
constexpr int32_t kMeterTop = 107, kMeterBottom = 108;
struct SizeClass {
  int32_t capLeft, capRight, capElement;
};
constexpr SizeClass kClasses[3] = {{1078, 1081, 112}, {1079, 1082, 113}, {1080, 1083, 114}};

struct Help {
  int32_t alpha;
  uint32_t colour = 0xFFFFFF;
  int32_t holdFrames;
  const char* text;
  int32_t capLeft, capRight;
  int32_t currentId;
  // The open cue sounds only while armed. Playing it disarms it; the close cue, a reset or a newly
  // shown message arms it again.
  uint8_t openCueArmed = 1, closeCuePending;
  // A singleLineWidth of 0 marks a text of several lines, which HUD_HelpDraw places differently.
  int32_t singleLineWidth, boxHeight, sizeClass;
  float progress, widthFactor = 1.0f, heightFactor = kMinHeight;
  // -1 idle, 0 widening, 1 growing in height, 2 holding, 3 flattening, 4 narrowing.
  int8_t state = -1;
  int32_t layoutElement;
  HudRect layoutRect, capRect;
  HudBox box;
  char format[HUD_HELP_FORMAT_BYTES];
  HudHelpView drawn;
};
Help h;

GameStateBlock* Block() { return GS_GetBlock(); }

uint8_t* Flag(int32_t id) {
  GameStateBlock* block = Block();
  // Flags run downwards: id 3 lies three bytes below the base. The 64-bit subtraction cannot
  // overflow, and an id that falls outside the block has no flag.
  const int64_t at = int64_t(HUD_HELP_FLAG_BASE) - id;
  if (!block || at < 0 || at >= int64_t(sizeof(GameStateBlock))) return nullptr;
  return reinterpret_cast<uint8_t*>(block) + at;
}

HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}

void TakeRect(int32_t element) {
  h.layoutElement = element;
  h.layoutRect = Rect(element);
  const HudRect& r = h.layoutRect;
  HUD_InitBox(&h.box, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kBack);
  h.box.text = h.text;
}

// Measures by trial: a layout-only draw in the two-line rectangle gives the line count, and a text
// of more than two lines is laid out again in the three-line one. A text that needs four lines in
// the first but three in the second gets size class 1; one still over three gets class 2.
void LayOutBox() {
  h.singleLineWidth = 0;
  TakeRect(kTwoLines);
  h.box.flags |= HUD_BOX_LAYOUT_ONLY | HUD_BOX_NO_BACK;
  HUD_DrawTextBox(&h.box);
  h.sizeClass = 0;
  if (h.box.lineCount <= 1) {
    h.box.flags |= HUD_BOX_ALIGN;
    h.singleLineWidth = HUD_GetTextWidth(h.text);
  } else if (h.box.lineCount > 2) {
    TakeRect(kThreeLines);
    h.box.flags |= HUD_BOX_LAYOUT_ONLY | HUD_BOX_NO_BACK;
    HUD_DrawTextBox(&h.box);
    h.sizeClass = 1;
    if (h.box.lineCount > 3) {
      TakeRect(kMoreLines);
      h.sizeClass = 2;
    }
  }
  h.boxHeight = HUD_RectHeight(h.layoutRect);
  // Cleared so that HUD_HelpDraw really draws the box that was only measured here.
  h.box.flags &= ~(HUD_BOX_LAYOUT_ONLY | HUD_BOX_NO_BACK);
  const SizeClass& c = kClasses[h.sizeClass];
  h.capLeft = c.capLeft, h.capRight = c.capRight;
  h.capRect = Rect(c.capElement);
}

// 15 frames for every whole five bytes of text.
int32_t HoldFor(uint32_t length) {
  // 23 bytes give 4 groups, k = 120 and 60 frames. The factor is a little over 1/60, so the
  // product lands just above the whole number and the cast does not lose a frame.
  const uint32_t k = (length / 5) * 30;
  return int32_t(float(k) * 0.016667f * 30.0f);
}

// h.text must be set first, since LayOutBox measures it.
void Start() {
  h.closeCuePending = 1;
  h.alpha = kMaxAlpha;
  LayOutBox();
  h.state = 0, h.progress = 0, h.widthFactor = 1.0f, h.heightFactor = kMinHeight;
  if (h.openCueArmed) {
    h.openCueArmed = 0;
    HUD_PlaySound(HUD_CUE_HELP_OPEN);
  }
}

bool Claim(int32_t id) {
  // Tested before the flag is set, so a message asked for while help is off is not used up.
  if (!HUD_HelpEnabled()) return false;
  uint8_t* flag = Flag(id);
  if (!flag || *flag) return false;
  *flag = 1;
  return true;
}

// The help text as a format with one string conversion: its first "%s" takes the argument, every
// other byte (a '%' too) is copied as it stands, and the result is cut to the buffer.
void Format(const char* format, const char* argument) {
  size_t n = 0;
  bool used = false;
  // One byte is held back for the terminator. "Get %s (%s)" with "ammo" becomes "Get ammo (%s)".
  const size_t room = sizeof h.format - 1;
  for (const char* c = format; *c && n < room; ++c) {
    if (!used && c[0] == '%' && c[1] == 's') {
      for (const char* a = argument ? argument : ""; *a && n < room; ++a) h.format[n++] = *a;
      used = true;
      ++c;
    } else {
      h.format[n++] = *c;
    }
  }
  h.format[n] = 0;
}

float Smooth(float t) {
  // The ends snap to exactly 0 and 1; between them the curve eases in and out, with 0.5 giving
  // 0.5.
  if (t <= 0.0001f) return 0.0f;
  if (t >= 0.999f) return 1.0f;
  return 3 * t * t - 2 * t * t * t;
}

bool Reached(float progress, float target) { return std::fabs(progress - target) <= 0.00001f; }

}  // namespace

bool HUD_ShowHelp(const char* voiceName, int32_t id, int32_t frames) {
  HUD_LastHelpSpeech = voiceName;
  if (HUD_HelpObserver) HUD_HelpObserver("HUD_ShowHelp", id);
  if (!Claim(id)) return false;
  // Only the pointer is kept, so the string must stay valid while the box is up.
  h.text = LOCDBAS_GetHelpString(id);
  h.holdFrames = frames == -1 ? HoldFor(uint32_t(h.text ? std::strlen(h.text) : 0)) : frames;
  h.currentId = id;
  h.openCueArmed = 1;
  const GameStateBlock* block = Block();
  if (voiceName && block && block->option5 != 0) LevelMusic_PlayLocalized(voiceName);
  Start();
  return true;
}

bool HUD_ShowHelpFormatted(int32_t id, const char* argument, int32_t frames) {
  if (HUD_HelpObserver) HUD_HelpObserver("HUD_ShowHelpFormatted", id);
  if (!Claim(id)) return false;
  const char* format = LOCDBAS_GetHelpString(id);
  if (!format) format = "";
  Format(format, argument);
  h.text = h.format;
  // Counts the format with its "%s" and the whole argument, even if Format cut the result: 18 and
  // 4 bytes make 22, so 60 frames.
  h.holdFrames =
      frames == -1 ? HoldFor(uint32_t(std::strlen(format) + (argument ? std::strlen(argument) : 0))) : frames;
  // The same id shown again while its box is still up restarts it without a second open cue.
  if (id != h.currentId) {
    h.openCueArmed = 1;
    h.currentId = id;
  }
  Start();
  return true;
}

bool HUD_HelpWasShown(int32_t id) {
  const uint8_t* flag = Flag(id);
  return flag && *flag;
}

// Uses the message up without showing it, even with help turned off; true only if the flag
// changed.
bool HUD_MarkHelpShown(int32_t id) {
  uint8_t* flag = Flag(id);
  if (!flag || *flag) return false;
  *flag = 1;
  return true;
}

bool HUD_ClearHelpShown(int32_t id) {
  if (HUD_HelpObserver) HUD_HelpObserver("HUD_ClearHelpShown", id);
  uint8_t* flag = Flag(id);
  if (!flag || !*flag) return false;
  *flag = 0;
  return true;
}

// currentId stays set after the box closes, so this also lets the last message shown appear again.
void HUD_HelpClearCurrent() { HUD_ClearHelpShown(h.currentId); }
bool HUD_HelpActive() { return h.state != -1; }

bool HUD_HelpEnabled() {
  const GameStateBlock* block = Block();
  return block && int32_t(block->option4) > 0;
}

// Drops the box at once with no close cue; the shown flags in the block are left alone.
void HUD_HelpReset() {
  h.alpha = 0, h.holdFrames = 0, h.openCueArmed = 1, h.closeCuePending = 0, h.singleLineWidth = 0;
  h.progress = 0, h.widthFactor = 1.0f, h.heightFactor = kMinHeight, h.state = -1, h.currentId = 0;
}

void HUD_HelpUpdate() {
  switch (h.state) {
    case 0:
      h.progress = std::fmin(h.progress + kWidthStep, 1.0f);
      h.widthFactor = Smooth(h.progress);
      if (Reached(h.progress, 1.0f)) h.progress = 0, h.state = 1;
      break;
    case 1:
      h.progress = std::fmin(h.progress + kHeightStep, 1.0f);
      h.heightFactor = kMinHeight + (1 - kMinHeight) * Smooth(h.progress);
      if (Reached(h.progress, 1.0f)) h.state = 2;
      break;
    case 2:
      // A hold of 0 (a text under five bytes) ends at once rather than counting on below 0.
      if (--h.holdFrames <= 0) {
        h.progress = 0, h.state = 3;
        if (h.closeCuePending) {
          h.closeCuePending = 0;
          h.openCueArmed = 1;
          HUD_PlaySound(HUD_CUE_HELP_CLOSE);
        }
      }
      break;
    case 3:
      h.progress = std::fmin(h.progress + kHeightStep, 1.0f);
      h.heightFactor = 1 + (kMinHeight - 1) * Smooth(h.progress);
      // The narrowing stage counts progress down from 1 to 0, so it starts from 1 here.
      if (Reached(h.progress, 1.0f)) h.progress = 1, h.state = 4;
      break;
    case 4:
      h.progress = std::fmax(h.progress - kWidthStep, 0.0f);
      h.widthFactor = Smooth(h.progress);
      if (Reached(h.progress, 0.0f)) h.state = -1;
      break;
    default: break;
  }
}

void HUD_HelpDraw() {
  if (h.alpha == 0 || h.state == -1) return;
  const int32_t d = HUD_DualMeterVisible() ? Rect(kMeterTop).bottom - Rect(kMeterBottom).bottom : 0;
  HUD_ResetDrawState();
  HUD_Begin2D();
  // Maps the alpha of 128 to 255, fully opaque.
  HUD_SetTextColor((h.colour & 0xFFFFFFu) | uint32_t((2 * h.alpha - 1) & 0xFF) << 24);
  // The rectangle is changed for this draw only and put back at the end; otherwise the offset and
  // the shrinking would add up from draw to draw.
  const HudRect kept = h.box.rect;
  // Taken from top and bottom alike: a height of 60 at factor 0.5 loses 15 on each side and stays
  // centred.
  const int32_t shrink = int32_t(float(h.boxHeight) * (1 - h.heightFactor)) >> 1;
  h.box.rect.top += d + shrink;
  h.box.rect.bottom += d - shrink;
  const int32_t centre = HUD_RectCenterX(h.layoutRect);
  const HudRect* placing;
  if (h.singleLineWidth) {
    // Half the text plus a margin of 4: a text 100 wide gets a box 108 wide when fully open.
    const int32_t half = int32_t(float((h.singleLineWidth >> 1) + 4) * h.widthFactor);
    h.box.rect.left = centre - half, h.box.rect.right = centre + half;
    placing = &h.layoutRect;
  } else {
    const int32_t half = HUD_RectWidth(h.layoutRect) >> 1;
    h.box.rect.left = int32_t(float(centre) - float(half) * h.widthFactor);
    h.box.rect.right = int32_t(float(centre) + float(half) * h.widthFactor);
    placing = &h.capRect;
  }
  HUD_DrawTextBox(&h.box);
  const int32_t y = d + HUD_RectCenterY(*placing);
  HUD_DrawElement(h.capLeft, W3D_DRAW_AT, h.box.rect.left, y, 0xFFFFFFFFu, 1, h.heightFactor, 0, 0);
  HUD_DrawElement(h.capRight, W3D_DRAW_AT, h.box.rect.right - 1, y, 0xFFFFFFFFu, 1, h.heightFactor, 0, 0);
  h.drawn.left = h.box.rect.left, h.drawn.top = h.box.rect.top;
  h.drawn.right = h.box.rect.right, h.drawn.bottom = h.box.rect.bottom;
  h.drawn.offset = d;
  h.box.rect = kept;
}

// The rectangle and offset date from the last draw, while the other values are current, so the two
// can differ after an update.
HudHelpView HUD_HelpView() {
  HudHelpView v = h.drawn;
  v.state = h.state, v.holdFrames = h.holdFrames, v.currentId = h.currentId, v.sizeClass = h.sizeClass;
  v.singleLineWidth = h.singleLineWidth, v.boxHeight = h.boxHeight;
  v.capLeft = h.capLeft, v.capRight = h.capRight, v.layoutElement = h.layoutElement;
  v.widthFactor = h.widthFactor, v.heightFactor = h.heightFactor, v.text = h.text;
  return v;
}
