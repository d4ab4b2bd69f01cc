// The HUD's frame: loading its data at level start (the window file, the two fonts and the sprite
// package), resetting every widget at a level start or restart, the per-frame update and draw,
// the 2-D pass entries the play draw and the menus use, and the rectangle helpers.
#pragma once
#include <cstdint>

#include "CORE/defer.h"
#include "HUD/hud2d.h"
#include "HUD/pakk.h"
#include "SHARED/maths.h"

enum : uint32_t {
  HUD_LAYOUT_BUFFER_BYTES = 0x1C000,
  HUD_SPRITE_ASSET = 123,
  HUD_FONT0_ASSET = 124,
  HUD_FONT1_ASSET = 125,
  HUD_FONT_BYTES = 0x10420,
  HUD_SPRITE_BYTES_MAX = 0x2000,
};

extern DeferredCallList HUD_EarlyDrawCalls;  // run right after the HUD draw's 2-D set-up
extern DeferredCallList HUD_LateDrawCalls;   // run after quick select, before the pop-up and help

void HUD_Load();
void HUD_Reset(const VEC4* heroPosition);
// 0 while the HUD is not loaded, else 1.
int32_t HUD_Update();
void HUD_Draw();
void HUD_BeginDraw();
void HUD_Begin2DFrame();
void HUD_Begin2DFrameB();
void HUD_HostCallbackNop();
void HUD_HostCallbackNop2();

bool HUD_IsLoaded();
// Loads run since the module started.
uint32_t HUD_LoadCount();
void HUD_SetHidden(bool hidden);
bool HUD_IsHidden();
const PakkReader* HUD_SpritePackage();
// Back to a freshly loaded module (the fonts are registered again at the next load).
void HUD_FrameModuleReset();

void HUD_RectSetCenterX(HudRect& r, int32_t x);
void HUD_RectSetCenterY(HudRect& r, int32_t y);
void HUD_RectInset(HudRect& r, int32_t dx, int32_t dy);
void HUD_RectFitWidth(HudRect& r, int32_t w);
void HUD_RectFitHeight(HudRect& r, int32_t h);
void HUD_RectClampPoint(const HudRect& r, int32_t* x, int32_t* y);
int32_t HUD_RectLerpX(const HudRect& r, float t);
