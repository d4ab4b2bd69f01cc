// The small list screens that complete the screen table: the three two-action menus (17, 22, 24)
// whose actions, each confirmed by a yes/no question, belong to a layer this module does not
// contain; the challenge select screen (21), which lists the four challenges of the current level
// pair with their records, prizes and descriptions and records the one picked; and the level
// select screen (19), a plain list of the finished levels that travels to the one chosen.
#pragma once
#include <cstdint>

#include "HUD/menulist.h"

constexpr int32_t ACTIONS17_SCREEN = 17, LEVELSELECT_SCREEN = 19, CHALLENGESELECT_SCREEN = 21, ACTIONS22_SCREEN = 22,
                  ACTIONS24_SCREEN = 24;
// The challenge select screen's answer when it was left without a choice.
constexpr uint8_t SCRNCHALSELECT_NONE = 5;

// The two-action menus' lists and the action each asked last (0 none, 1 first, 2 second).
MenuList* SCRNACTIONS_List(int32_t screen);
uint8_t SCRNACTIONS_Asked(int32_t screen);
void SCRNACTIONS_Ask17(int32_t text);
void SCRNACTIONS_Ask22(int32_t text);
void SCRNACTIONS_Ask24(int32_t text);
void SCRNACTIONS_Answer17();
void SCRNACTIONS_Answer22();
void SCRNACTIONS_Answer24();

MenuList* SCRNCHALSELECT_List();
// 0 to 3, or SCRNCHALSELECT_NONE.
uint8_t SCRNCHALSELECT_Selected();
// A record of frames as the screen shows it ("%2d : %02d" of minutes and seconds).
void SCRNCHALSELECT_FormatRecord(uint32_t frames, char* out, uint32_t size);

MenuList* SCRNLEVELS_List();
void SCRNLEVELS_BuildList();

void SCRNACTIONS17_Enter();
void SCRNACTIONS17_Exit();
void SCRNACTIONS17_Update();
void SCRNACTIONS17_Draw();
void SCRNACTIONS22_Enter();
void SCRNACTIONS22_Exit();
void SCRNACTIONS22_Update();
void SCRNACTIONS22_Draw();
void SCRNACTIONS24_Enter();
void SCRNACTIONS24_Exit();
void SCRNACTIONS24_Update();
void SCRNACTIONS24_Draw();
void SCRNCHALSELECT_Enter();
void SCRNCHALSELECT_Exit();
void SCRNCHALSELECT_Update();
void SCRNCHALSELECT_Draw();
void SCRNLEVELS_Enter();
void SCRNLEVELS_Exit();
void SCRNLEVELS_Update();
void SCRNLEVELS_Draw();

// Back to a freshly started module.
void SCRNACTIONS_ModuleReset();
