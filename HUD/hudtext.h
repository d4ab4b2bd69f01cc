// HUD text drawing: single lines (left, centred, right-aligned, scaled, monospaced, cut to fit)
// of the game's byte texts with their inline codes (colour 0x90 n, template 0x91 m, second font
// 0x93 ch, button icon 0x95 n), the text palette and colour state, message templates, and the
// word-wrapping text box that blinks and scrolls.
#pragma once
#include <cstdint>

#include "HUD/hud2d.h"

// Palette entries 1 to 16 (index 0 unused); entry 1 is the current text colour, 1 to 8 come
// from the main localisation database's header.
constexpr int HUD_PALETTE_ENTRIES = 17;
extern uint32_t HUD_Palette[HUD_PALETTE_ENTRIES];
uint32_t* HUD_TextColourTable();  // entries 1 to 8

// Texture slots of the two 256 x 256 fonts.
extern int32_t HUD_FontSlot[2];
constexpr uint8_t HUD_CUT_GLYPH = 0xAD;

struct HudGlyph {
  uint8_t u, v, width;
  int8_t drop;
};
HudGlyph HUD_GetGlyph(uint8_t ch, int32_t font);
int32_t HUD_FontOfPrefix(uint8_t byte);
void HUD_ComputeMaxGlyphDrop();
int32_t HUD_MaxGlyphDrop();

void HUD_SetTextColor(uint32_t colour);
uint32_t HUD_GetTextColor();
void HUD_EnableColorCodes(bool on);
bool HUD_ColorCodesEnabled();
void HUD_SetHighlightColor(uint32_t colour);
uint32_t HUD_HighlightColor();
// The continue-colour flag and the last drawn colour (cleared by the HUD reset).
void HUD_SetContinueColour(bool on);
uint32_t HUD_LastDrawnColour();
void HUD_ResetTextState();

int32_t HUD_GetTextLength(const char* text);
int32_t HUD_MeasureText(const char* text, int32_t n);
int32_t HUD_GetTextWidth(const char* text);

void HUD_DrawText(int32_t x, int32_t y, const char* text);
void HUD_DrawTextScaled(int32_t x, int32_t y, const char* text, float xScale, float yScale);
void HUD_DrawTextCentered(int32_t x, int32_t y, const char* text);
void HUD_DrawTextScaledCentered(int32_t x, int32_t y, const char* text, float xScale, float yScale);
void HUD_DrawTextRight(int32_t x, int32_t y, const char* text);
void HUD_DrawTextRightScaled(int32_t x, int32_t y, const char* text, float xScale, float yScale);
void HUD_DrawTextMono(int32_t x, int32_t y, const char* text, int32_t pitch, float xScale, float yScale);
void HUD_DrawTextFit(int32_t x, int32_t y, const char* text, int32_t maxWidth, float xScale, float yScale);

struct HudTemplate {
  uint8_t slot[3];
  uint8_t count;
};
// False for a string that is not a template (its first byte is not 0x91).
bool HUD_ParseMessageTemplate(const char* string, HudTemplate* out);
// Fills `out` (at most size - 1 bytes, terminated) from template text textId: "%s" k takes the
// argument its slot names; any other '%' is copied as text. 0 when the text is no template.
int32_t HUD_FormatMessage(char* out, uint32_t size, int32_t textId, const char* arg1, const char* arg2,
                          const char* arg3);

// The text box (84 bytes).
struct HudBox {
  HudRect rect;
  int16_t marginLeft, marginRight;
  const char* text;
  int32_t scroll;  // 1/16 pixel
  int32_t textLength;
  uint32_t flags;
  uint8_t lineSpacing;
  uint8_t lineCount;
  int16_t contentBottom;
  uint32_t backColour;
  uint32_t blinkColour;
  int32_t blinkPeriod;
  int32_t blinkCount;
  uint8_t blinkOn;
  uint8_t startHalfway;
  int32_t startDelay;
  int32_t endPause;
  int32_t scrollStep;
  uint8_t restartPending;
  uint8_t scrolling;
  int32_t lastLineCount;
  uint8_t linesChanged;
  uint8_t scrollSetByCaller;
};
static_assert(sizeof(HudBox) == 84);
enum : uint32_t {
  HUD_BOX_ALIGN = 0x3,
  HUD_BOX_GIVEN_LENGTH = 0x10,
  HUD_BOX_LAYOUT_ONLY = 0x20,
  HUD_BOX_NO_BACK = 0x40,
  HUD_BOX_OWN_BACK = 0x80,
  HUD_BOX_SCROLL_WAIT = 0x100,
  HUD_BOX_SCROLL_SNAP = 0x200,
  HUD_BOX_SCROLL_KEEP = 0x400,
  HUD_BOX_SCROLL_AUTO = 0x800,
  HUD_BOX_BLINK = 0x1000,
};

void HUD_InitBox(HudBox* box, int32_t centreX, int32_t centreY, int32_t width, int32_t height, uint32_t backColour);
void HUD_BoxRestartScroll(HudBox* box);
void HUD_BoxSetScroll(HudBox* box, int32_t scroll);
void HUD_DrawTextBox(HudBox* box);
