// Subtitles and the save indicator. The subtitle service holds the loaded language's subtitle
// table and answers which text shows at a movie time of a clip, cutting long lines into pieces
// of about 80 characters. The save indicator is a spinning icon that fades in while the save
// worker saves; its per-frame check also opens the save/load screen when the launcher asks and
// queues the one-time save notice.
#pragma once
#include <cstdint>

void SUBTITLE_SetTable(const void* table, uint32_t bytes);
// The text to show, or null; a result stays valid for the next three calls.
const char* SUBTITLE_GetText(int32_t group, int32_t clip, uint32_t time);

void HUD_SaveIndicatorUpdate();
void HUD_SaveIndicatorDraw();
void HUD_ShowSaveIndicator(uint32_t n);
void HUD_SaveIndicatorReset();
void HUD_ResetSaveIndicator();
// Test views: whether a table is installed; the indicator's counter, alpha and angle.
bool SUBTITLE_HasTable();
uint8_t HUD_SaveIndicatorCounter();
int32_t HUD_SaveIndicatorAlpha();
float HUD_SaveIndicatorAngle();
