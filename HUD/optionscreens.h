// The option screens the game menu leads to: sound options (7), which toggle the subtitles and
// the two help switches and hold LEFT or RIGHT to move the music and effects volumes, and control
// options (8), which edit the camera axis signs of two control sets and the other control
// switches. Both edit the game state's option words in place, show each row's value beside it and
// ask for a save on leaving when anything was touched. Beside them the language screen (25): a
// grid of language pictures whose cursor switches the game's language as it moves.
#pragma once
#include <cstdint>

#include "HUD/hud2d.h"
#include "HUD/menulist.h"

constexpr int32_t SOUNDOPTIONS_SCREEN = 7, CONTROLOPTIONS_SCREEN = 8, LANGUAGE_SCREEN = 25;

MenuList* SCRNOPTIONS_SoundList();
MenuList* SCRNOPTIONS_ControlList();
void SCRNOPTIONS_RefreshSoundTexts();
void SCRNOPTIONS_RefreshControlTexts();
// Whether anything was touched on this visit, the volume hold counter and the edited control set.
bool SCRNOPTIONS_SoundChanged();
bool SCRNOPTIONS_ControlChanged();
uint16_t SCRNOPTIONS_HoldCounter();
int32_t SCRNOPTIONS_ControlSet();
// The highlight colour that marks control set 0 and 1.
constexpr uint32_t SCRNOPTIONS_SET_COLOURS[2] = {0xFF01C8FFu, 0xFF0060CCu};

// The filled part of a volume bar drawn in `rect` for a volume 0 to 255 (left and right colours).
struct VolumeBar {
  int32_t x0, y0, x1, y1;
  uint32_t leftColour, rightColour;
};
VolumeBar SCRNOPTIONS_VolumeBar(const HudRect& rect, int32_t volume);

// The language grid: 4 columns by 3 rows; a picture of 0 is an empty cell.
int32_t SCRNLANGUAGE_Picture(int32_t column, int32_t row);
int32_t SCRNLANGUAGE_Code(int32_t column, int32_t row);
int32_t SCRNLANGUAGE_NameId(int32_t column, int32_t row);
void SCRNLANGUAGE_Apply();
// The cursor (kept between visits).
int32_t SCRNLANGUAGE_Column();
int32_t SCRNLANGUAGE_Row();

void SCRNSOUND_Enter();
void SCRNSOUND_Exit();
void SCRNSOUND_Update();
void SCRNSOUND_Draw();
void SCRNCONTROL_Enter();
void SCRNCONTROL_Exit();
void SCRNCONTROL_Update();
void SCRNCONTROL_Draw();
void SCRNLANGUAGE_Enter();
void SCRNLANGUAGE_Exit();
void SCRNLANGUAGE_Update();
void SCRNLANGUAGE_Draw();

// Back to a freshly started module.
void SCRNOPTIONS_ModuleReset();
