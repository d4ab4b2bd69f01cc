// The spine of the pause menu: the root menu (3) that START opens from play, the help menu (26)
// with its three help screens (the controls picture 13, the moves list 28, the help texts already
// met 27), the missions screen (15) reached from the map, and the movie-resume screen (35) that
// plays again a movie a menu action had to interrupt.
#pragma once
#include <cstdint>

#include "HUD/menulist.h"

constexpr int32_t ROOTMENU_SCREEN = 3, HELPMENU_SCREEN = 26, HELPCONTROLS_SCREEN = 13, HELPMOVES_SCREEN = 28,
                  HELPTOPICS_SCREEN = 27, MISSIONS_SCREEN = 15, MOVIERESUME_SCREEN = 35;

// Before START opens the default screen: with a map to show, the root menu opens on the map.
void ROOTMENU_PresetSelection();

// The screens' lists, for their draws and tests.
MenuList* ROOTMENU_List();
MenuList* HELPMENU_List();
MenuList* HELPMOVES_List();
MenuList* HELPTOPICS_List();
MenuList* MISSIONS_List();
// The text the help topics box shows for the selected topic (the armor set's name filled in).
const char* HELPTOPICS_SelectedText();
// The banner picture of a level row 1 to 10 (0 for any other row).
int32_t MISSIONS_BannerOf(uint32_t row);
// The mission records the list shows, in the order they were gathered.
struct MissionRecord;
MissionRecord* const* MISSIONS_Buffer();
// Builds the missions list afresh; missions whose pointers take `pointerBytes` (MISSION_GetListSize)
// that the buffer cannot hold with room to spare leave it empty.
void MISSIONS_FillList(uint32_t pointerBytes);

// Movie interruption: a menu action that needs the movie system stops the movie in progress; the
// next state change asked in menu mode shows screen 35, which plays it again.
void SCREEN_MovieInterrupt();
void SCREEN_MovieReady(void* data);

void ROOTMENU_Enter();
void ROOTMENU_Update();
void ROOTMENU_Draw();
void HELPMENU_Enter();
void HELPMENU_Exit();
void HELPMENU_Update();
void HELPMENU_Draw();
void HELPCONTROLS_Enter();
void HELPCONTROLS_Exit();
void HELPCONTROLS_Update();
void HELPCONTROLS_Draw();
void HELPMOVES_Enter();
void HELPMOVES_Exit();
void HELPMOVES_Update();
void HELPMOVES_Draw();
void HELPTOPICS_Enter();
void HELPTOPICS_Exit();
void HELPTOPICS_Update();
void HELPTOPICS_Draw();
void MISSIONS_Enter();
void MISSIONS_Exit();
void MISSIONS_Update();
void MISSIONS_Draw();
void MOVIERESUME_Enter();
void MOVIERESUME_Exit();
void MOVIERESUME_Update();
void MOVIERESUME_Draw();
