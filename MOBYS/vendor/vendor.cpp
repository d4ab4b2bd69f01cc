/*
 * Runs a vendor that greets the hero as he comes near, shows a prompt when he is close enough and
 * opens the vendor screen on a button press. vendor_Init enters the moby in a collision grid and
 * vendor_Destroy takes it out, both through the GridHandle in the private block. Between them
 * vendor_Update picks the animation from the hero's distance and lastAnimPlayed, which must name
 * the animation last started. The greeting flag is shared by all vendors.
 */
#include "MOBYS/vendor/vendor.h"

#include "CORE/DynaGrid.h"
#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/player.h"
#include "ENGINE/controller.h"
#include "ENGINE/moby_services.h"
#include "HUD/locdb.h"
#include "HUD/screen.h"
#include "HUD/widgets.h"
#include "MOBYS/enemy_grid.h"
#include "HUD/vendor.h"

namespace {

uint8_t s_Greeting = 0;  // set when a greeting starts, cleared when the prompt box is reset

vendorPvars* Pv(Moby* m) { return static_cast<vendorPvars*>(m->pvars); }
GridHandle* Slot(Moby* m) { return static_cast<GridHandle*>(m->privateData); }

// Reports the bounds centre as both corners, so the box is a single point.
int32_t Bounds(VEC3* min, VEC3* max, Moby* m) {
  VEC3 c;
  if (!MOBY_GetBoundsCenter(&c, m)) return 0;
  *min = *max = c;
  return 1;
}

}  // namespace

const MobyClass vendor_Class = [] {
  MobyClass c{};
  c.name = "vendor";
  c.init = vendor_Init;
  c.destroy = vendor_Destroy;
  c.update = vendor_Update;
  c.pvarsText = "u32 lastAnimPlayed; u32 vendorType; Toggle bSellsWeapons; u8 pad[ 7 ];";
  c.pvarsSize = sizeof(vendorPvars);
  c.privateSize = sizeof(GridHandle);
  c.getGridBounds = Bounds;
  c.flags = 0x420;
  return c;
}();

int32_t vendor_Init(Moby* m) {
  m->flags |= 0x1000;
  GridHandle* s = Slot(m);
  s->kind = OBJ_KIND_MOBY;
  s->owner = m;
  // Set before the grid check, so that vendor_Destroy can tell a vendor that was never inserted.
  s->index = GRID_NO_SLOT;
  VEC3 lo, hi;
  if (DynaGrid.built && MOBY_GetBounds(&lo, &hi, m)) {
    s->grid = DYNAGRID_GridFor(&lo, &hi);
    GRID_InsertBox(&DynaGrid.grids[s->grid], s, &lo, &hi, ENEMYGRID_Flags(m, 0x4011));
  }
  Pv(m)->lastAnimPlayed = VENDOR_ANIM_GREET;
  MOBY_SnapMobyAnim(m, VENDOR_ANIM_GREET, 0.0f);
  m->flags |= 0x4000;
  m->updateDistance = 16;
  m->drawDistance = 64;
  return 1;
}

void vendor_Destroy(Moby* m) {
  GridHandle* s = Slot(m);
  if (!s || s->index == GRID_NO_SLOT) return;
  // The mask keeps the index at 0 or 1.
  Grid* grid = &DynaGrid.grids[s->grid & 1];
  if (grid->entries) GRID_Remove(grid, s->index);
  // Cleared even when the grid has no entries, which makes a second destroy return early.
  s->index = GRID_NO_SLOT;
}

void vendor_Update(Moby* m, float) {
  vendorPvars* pv = Pv(m);
  const float dx = heroObject.matrix.m[12] - m->matrix.m[12], dy = heroObject.matrix.m[13] - m->matrix.m[13],
              dz = heroObject.matrix.m[14] - m->matrix.m[14];
  const float d2 = dx * dx + dy * dy + dz * dz;
  if (d2 > VENDOR_NEAR_SQ) {
    // Once lastAnimPlayed is FAR this is skipped, so the change starts once and not on every
    // distant frame.
    if (pv->lastAnimPlayed == VENDOR_ANIM_GREET || pv->lastAnimPlayed == VENDOR_ANIM_NEAR) {
      m->flags &= ~uint32_t(MOBY_FLAG_NO_ANIMATION);
      if (pv->lastAnimPlayed == VENDOR_ANIM_GREET)
        MOBY_SnapMobyAnim(m, VENDOR_ANIM_FAR, 0.0f);
      else
        MOBY_BlendMobyAnim(m, VENDOR_ANIM_FAR, 0, 0, 0.2f, 0.0f);
      pv->lastAnimPlayed = VENDOR_ANIM_FAR;
    }
    return;
  }
  // Each step waits for the running animation to end: FAR leads to GREET, then GREET to NEAR. A
  // hero who arrives in the middle of FAR is greeted only after it finishes.
  if (MOBY_IsAnimDone(m, 0)) {
    if (pv->lastAnimPlayed == VENDOR_ANIM_FAR) {
      MOBY_SnapMobyAnim(m, VENDOR_ANIM_GREET, 0.0f);
      pv->lastAnimPlayed = VENDOR_ANIM_GREET;
      s_Greeting = 1;
    } else if (pv->lastAnimPlayed == VENDOR_ANIM_GREET) {
      MOBY_SnapMobyAnim(m, VENDOR_ANIM_NEAR, 0.0f);
      pv->lastAnimPlayed = VENDOR_ANIM_NEAR;
    }
  }
  if (d2 > VENDOR_PROMPT_SQ) return;
  // The flag waits here until the hero is within prompt range, so the box is reset once per
  // greeting and not on each frame that shows it.
  if (s_Greeting) {
    HUD_ResetPopup(0);
    s_Greeting = 0;
  }
  HUD_ShowPopup(0, LOCDBAS_GetString(VENDOR_PROMPT_TEXT));
  if (CONTROLLER_GetLatchEdges(2) & VENDOR_BUTTON) {
    // First person is left before the screen opens over it.
    if (PLAYER_IsFreeControl(&heroObject)) PLAYER_ExitFirstPerson(&heroObject, 0);
    SCRNVENDOR_SetSellWeapons(pv->bSellsWeapons != 0);
    SCREEN_Open(VENDOR_SCREEN, 0);
  }
}
