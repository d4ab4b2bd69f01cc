// The extras menu (screen 29, from the root menu) and the rewards of play it leads to: the cheats
// screen (30), where cheats unlocked by skill points are switched on and off; the skins shop
// (31), where hero skins are bought with titanium bolts and worn, shown on a turning hero model;
// the skill point list (32); and the cinematics screen (33), which plays again the movies already
// seen. The cheats, skill point and cinematics lists are built on entry in the map's second
// picture buffer, the selected entry's picture streamed from a package into the first.
#pragma once
#include <cstdint>

#include "HUD/menulist.h"

constexpr int32_t EXTRAS_SCREEN = 29, CHEATS_SCREEN = 30, SKINS_SCREEN = 31, SKILLS_SCREEN = 32, CINEMA_SCREEN = 33;

struct CheatEntry {
  int32_t text, needed, picture, toggle;
};
constexpr uint32_t CHEAT_ENTRIES = 14;
constexpr int32_t CHEAT_LOCKED_PICTURE = 13;
const CheatEntry& SCRNCHEATS_Entry(uint32_t n);

struct SkinEntry {
  int32_t skin, price, text, bit;
};
constexpr uint32_t SKIN_ENTRIES = 5;
const SkinEntry& SCRNSKINS_Entry(uint32_t n);

struct SkillEntry {
  int32_t bit;
  uint16_t name, description, place, level;
};
constexpr uint32_t SKILL_ENTRIES = 25;
const SkillEntry& SCRNSKILL_Entry(uint32_t n);  // n 1 to 25

struct CinemaEntry {
  int32_t text, level, movie, picture;
};
constexpr uint32_t CINEMA_ENTRIES = 37;
const CinemaEntry& SCRNCINEMA_Entry(uint32_t n);

// The skill points earned: the set bits of game-state flags 119 to 124.
int32_t SCRNEXTRAS_SkillPointCount();

MenuList* SCRNEXTRAS_List();
void SCRNEXTRAS_Enter();
void SCRNEXTRAS_Exit();
void SCRNEXTRAS_Update();
void SCRNEXTRAS_Draw();

MenuList* SCRNCHEATS_List();
void SCRNCHEATS_BuildList();
void SCRNCHEATS_RefreshColours();
// The picture the cheat picture slot shows for entry n: its own, or the lock while it is locked.
int32_t SCRNCHEATS_Picture(uint32_t n);
void SCRNCHEATS_Enter();
void SCRNCHEATS_Exit();
void SCRNCHEATS_Update();
void SCRNCHEATS_Draw();

// The skins shop's state: 0 browsing, 1 the purchase question up; the preview turns and, when
// the selection moves, shrinks, swaps the skin and grows back.
enum : int32_t { SKINS_PREVIEW_SHOWN = 0, SKINS_PREVIEW_LOADING = 1, SKINS_PREVIEW_SHRINKING = 2, SKINS_PREVIEW_GROWING = 3 };
struct SkinsShopState {
  int32_t purchase;
  char question[256];
  float angle;
  int32_t previewState;
  float t;
  int32_t loadFrame;
  float baseScale, scale;
  int32_t shownItem;
};
const SkinsShopState& SCRNSKINS_State();
MenuList* SCRNSKINS_List();
void SCRNSKINS_BuildList();
void SCRNSKINS_RefreshColours();
void SCRNSKINS_PreviewInit();
void SCRNSKINS_PreviewStep();
void SCRNSKINS_DrawPreview(float angle);
void SCRNSKINS_ResetScale();
// Whether the preview has the hero form and an animation (false: the rest pose).
bool SCRNSKINS_PreviewHasForm();
bool SCRNSKINS_PreviewAnimated();
struct HeroPreview;
const HeroPreview& SCRNSKINS_Preview();
void SCRNSKINS_Enter();
void SCRNSKINS_Exit();
void SCRNSKINS_Update();
void SCRNSKINS_Draw();

MenuList* SCRNSKILL_List();
void SCRNSKILL_BuildList();
void SCRNSKILL_RefreshColours();
// The description the box shows for a list item's description id (4061 filled in).
const char* SCRNSKILL_Description(int32_t text);
void SCRNSKILL_Enter();
void SCRNSKILL_Exit();
void SCRNSKILL_Update();
void SCRNSKILL_Draw();

MenuList* SCRNCINEMA_List();
int32_t SCRNCINEMA_FindEntry(int32_t text);
void SCRNCINEMA_BuildList();
void SCRNCINEMA_MovieDone(void* data);
void SCRNCINEMA_Enter();
void SCRNCINEMA_Exit();
void SCRNCINEMA_Update();
void SCRNCINEMA_Draw();

// Back to a freshly started module.
void SCRNEXTRAS_ModuleReset();
