// The help-text box: short texts of the help database, each shown at most once per saved game
// (a flag byte per help id in the game state), in a box near the top of the screen that opens in
// width then height, holds for a time that follows from the text's length and closes again.
#pragma once
#include <cstdint>

constexpr uint32_t HUD_HELP_FLAG_BASE = 6432;  // the flag of help id n is byte 6432 - n of the game state
constexpr uint32_t HUD_HELP_FORMAT_BYTES = 1024;

bool HUD_ShowHelp(const char* voiceName, int32_t id, int32_t frames);
bool HUD_ShowHelpFormatted(int32_t id, const char* argument, int32_t frames);
bool HUD_HelpWasShown(int32_t id);
bool HUD_MarkHelpShown(int32_t id);
bool HUD_ClearHelpShown(int32_t id);
void HUD_HelpClearCurrent();
bool HUD_HelpActive();
bool HUD_HelpEnabled();
void HUD_HelpReset();
void HUD_HelpUpdate();
void HUD_HelpDraw();

// The voice line of the last help request, for tests.
extern const char* HUD_LastHelpSpeech;
// Told of every help request and every cleared shown flag (call name, help id), for tests.
extern void (*HUD_HelpObserver)(const char* call, int32_t id);

// What the box holds and what its last draw placed, for the tests and tools.
struct HudHelpView {
  int32_t state;  // -1 closed, 0 to 4 opening, holding and closing
  int32_t holdFrames, currentId, sizeClass, singleLineWidth, boxHeight;
  int32_t capLeft, capRight, layoutElement;
  float widthFactor, heightFactor;
  const char* text;
  int32_t left, top, right, bottom;  // the box at the last draw
  int32_t offset;                    // the dual meter's push down at the last draw
};
HudHelpView HUD_HelpView();
