// For the vendor screens' tests: the HUD widget fixture with the weapon records as the module
// starts with them but none owned, the screen manager reset, no dialog and the menu pad enabled,
// and a count of what a draw puts near an element.
#pragma once
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_test_fixture.h"
#include "ENGINE/controller.h"
#include "HUD/dialog.h"
#include "HUD/hud_list_walk.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/screen.h"

namespace vendortest {

class VendorScreenTest : public hudwidgets::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    const auto& start = weapontest::Start();
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) *WEAPON_GetInfo(id, -1) = start.records[id];
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) WEAPON_GetInfo(id, -1)->owned = 0;
    SCREEN_ModuleReset();
    HUD_CloseDialog(1);
    CONTROLLER_SetEnabledMask(0x200);
  }
  // The textured draws (glyphs, sprites) starting in the rows of an element's text, in one draw.
  int DrawnNear(int32_t element, void (*draw)()) {
    const HudRect r = ElementRect(element);
    Restart();
    draw();
    const hudtest::Walk w = hudtest::WalkList(list_, static_cast<const uint32_t*>(sceGuGetCursor()));
    return hudtest::TexturedDrawsWithin(w, r.left - 120, r.top - 16, r.right + 120, r.bottom);
  }
  void TearDown() override {
    CONTROLLER_SetPressed(0x6B10, 0);
    HUD_CloseDialog(1);
    WidgetTest::TearDown();
  }
};

}  // namespace vendortest
