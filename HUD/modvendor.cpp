/*
 * Runs the mod vendor screen, from collecting the mods on offer to charging for one and installing
 * it. SCRNMODVENDOR_Enter borrows the map's image buffers and builds the strip,
 * SCRNMODVENDOR_Update then steps through the phases, and SCRNMODVENDOR_Exit gives the buffers
 * back. While open, g.step is 0 for browsing and 1 for the purchase dialog. The cursor lives in
 * s_strip, and the price, description and picture all follow from its selected item and column. A
 * purchase rebuilds the whole strip.
 */
#include "HUD/modvendor.h"

#include <algorithm>
#include <cctype>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/build_level.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/controller.h"
#include "HUD/dialog.h"
#include "HUD/hudmap.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/panels.h"
#include "HUD/saverequest.h"
#include "HUD/textformat.h"
#include "HUD/texturestreamer.h"
#include "HUD/w3d.h"
#include "HUD/widgets.h"

namespace {

constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kShort = 0xFF0000D0u, kBoxBack = 0x40602020u;
constexpr int32_t kPanelTicks = 90;
constexpr int32_t kCellSprites[3] = {59, 60, 61};
const char kPak[] = "host0:C:/QEM/PROJECTS/DPX1/CODE/HUD/DATA/MODVENDOR.PAK";
enum : int32_t { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 3 };

ModVendorState g;
ModStrip s_strip;
// Points into the map's second image buffer between Enter and Exit and is null after Exit.
// SCRNMODVENDOR_Build makes an empty strip when it is null.
ModStripItem* s_items;
HudBox s_box;
const ModStripItem* s_boxItem;
int32_t s_boxColumn = -1;
char s_dialogText[256];

int32_t Bolts() {
  const GameStateBlock* b = GS_GetBlock();
  return b ? b->bolts : 0;
}
HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}

// Mod number 0 marks an empty cell, so it gives null just as a column out of range does.
const WeaponMod* SelectedMod(const ModStripItem& it, int32_t column) {
  return column >= 0 && column < 3 && it.mod[column] ? WEAPON_GetMod(uint32_t(it.mod[column])) : nullptr;
}

void Buy() {
  g.step = 0;
  // selectedPrice is refreshed only while browsing, so this is the price that stood when the
  // dialog was asked for.
  if (GameStateBlock* b = GS_GetBlock()) b->bolts -= g.selectedPrice;
  g.bought = 1;
  const ModStripItem* it = MODSTRIP_Selected(&s_strip);
  if (it && SelectedMod(*it, s_strip.column)) {
    const int32_t weapon = it->weapon, mod = it->mod[s_strip.column];
    // Installing has to come before the rebuild, which leaves out mods the weapon already has. The
    // rebuild also refills the array that it points into, so it must not be used afterwards.
    WEAPON_InstallMod(weapon, mod, -1);
    WEAPON_RefreshHeldParts(PLAYER_GetHero(), weapon);
    SCRNMODVENDOR_Build();
  }
}

void UpdateOpen() {
  if (g.step == 0) {
    if (const ModStripItem* it = MODSTRIP_Selected(&s_strip))
      if (WEAPON_GetLevelInfo(uint32_t(it->weapon), -1))
        g.selectedPrice = s_strip.column <= 2 ? it->price[s_strip.column] : 0;
    // g.hasItems keeps a price of 0 from counting as affordable when nothing is on offer.
    g.canBuy = Bolts() >= g.selectedPrice && g.hasItems;
    const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
    const uint32_t held = CONTROLLER_GetButtonsWithStick(kMenuInput);
    if (pressed & (kStart | kTriangle)) {
      g.phase = kClosing;
    } else if (MODSTRIP_State(&s_strip) == MODSTRIP_IDLE && (pressed & kCross) && g.canBuy) {
      HUD_PlaySound(HUD_CUE_CONFIRM);
      g.step = 1;
    } else {
      MODSTRIP_Update(&s_strip, held, pressed);
    }
    return;
  }
  // From here on the dialog is up. The strip is not updated in this step, so the cursor stays on
  // the mod being asked about.
  const ModStripItem* it = MODSTRIP_Selected(&s_strip);
  if (!it) {
    g.step = 0;
    return;
  }
  const int32_t column = s_strip.column;
  const WeaponMod* mod = SelectedMod(*it, column);
  if (mod) {
    const HudFormatArg arg = HudFormatArg::Text(LOCDBAS_GetString(mod->nameText));
    HUD_FormatText(s_dialogText, sizeof s_dialogText, LOCDBAS_GetString(277), &arg, 1);
  }
  // An empty cell or a mod the weapon already has sends the screen back to browsing before any
  // dialog is shown.
  if (it->mod[column] == 0 || WEAPON_HasMod(it->weapon, it->mod[column], -1)) {
    g.step = 0;
    return;
  }
  // This runs again each frame until the result is 1, which buys, or 2, which declines.
  HUD_ShowDialog(HUD_DIALOG_YES_NO, s_dialogText, LOCDBAS_GetString(549), LOCDBAS_GetString(310));
  switch (HUD_DialogResult()) {
    case 1:
      HUD_CloseDialog(0);
      Buy();
      break;
    case 2:
      HUD_CloseDialog(0);
      g.step = 0;
      break;
    default:
      break;
  }
}

// Asks for the picture of the mod in the selected weapon's slot, in the upgraded form if the
// weapon is upgraded. It waits for the end of a scroll, because until then item and column may not
// belong together. Picture number 0 asks for nothing.
void ChoosePicture() {
  const ModStripItem* it = MODSTRIP_Selected(&s_strip);
  if (!it || MODSTRIP_IsScrolling(&s_strip)) return;
  const WeaponInfo* info = WEAPON_GetInfo(uint32_t(it->weapon), -1);
  if (!info || s_strip.column < 0 || s_strip.column > 2) return;
  const WeaponMod* slot = info->mods[s_strip.column];
  if (!slot) return;
  const int32_t picture = WEAPON_IsUpgraded(it->weapon, -1) ? slot->upgradedModNumber : slot->modNumber;
  if (picture != 0) BACKG_TEXTSTREAMER_SetImage(0, picture);
}

}  // namespace

const ModVendorState& SCRNMODVENDOR_State() { return g; }
ModStrip* SCRNMODVENDOR_Strip() { return &s_strip; }

// Fills the strip anew from the vendor list and sets hasItems and affordable. It runs on entering
// and after each purchase, and puts the cursor back at its starting place.
void SCRNMODVENDOR_Build() {
  MODSTRIP_Init(&s_strip, s_items);
  g.hasItems = g.affordable = 0;
  const GameStateBlock* b = GS_GetBlock();
  const int32_t bolts = Bolts();
  // A saved game brings the count; the list has room for no more than its entries.
  const uint32_t n = b ? std::min<uint32_t>(b->vendorCount, GS_VENDOR_SLOTS) : 0;
  for (uint32_t i = 0; i < n && s_items; ++i) {
    const int32_t weapon = b->vendorList[i];
    if (!WEAPON_IsOwned(uint32_t(weapon), -1)) continue;
    int32_t mods[3] = {0, 0, 0}, prices[3] = {0, 0, 0};
    uint32_t colours[3] = {kWhite, kWhite, kWhite};
    bool any = false;
    for (int32_t mod = 0; mod < int32_t(WEAPON_MOD_COUNT); ++mod)
      for (int32_t slot = 0; slot < 3; ++slot) {
        // A mod is offered if it fits the slot, has its mark set and is not on the weapon yet.
        if (!WEAPON_ModInSlot(weapon, mod, slot, -1) || !WEAPON_GetModMark(mod) || WEAPON_HasMod(weapon, mod, -1))
          continue;
        const WeaponMod* record = WEAPON_GetMod(uint32_t(mod));
        if (!record) continue;
        // A later mod overwrites an earlier one in the same slot: if 4 and 7 both qualify, the
        // cell offers 7, and 4 takes its place once the weapon has 7.
        mods[slot] = mod, prices[slot] = record->price, colours[slot] = record->colour;
        if (bolts >= record->price) g.affordable = 1;
        g.hasItems = 1;
        any = true;
      }
    // A weapon with nothing left to offer gets no place in the strip.
    if (!any) continue;
    const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(weapon), -1);
    MODSTRIP_Add(&s_strip, level ? level->icon : 0, mods[0] ? kCellSprites[0] : 0, mods[1] ? kCellSprites[1] : 0,
                 mods[2] ? kCellSprites[2] : 0, kWhite, colours[0], colours[1], colours[2], weapon, mods[0], mods[1],
                 mods[2], prices[0], prices[1], prices[2]);
  }
  MODSTRIP_Finish(&s_strip);
  // MODSTRIP_Init cleared the rects, sizes and speed, so they are set again on every build. The
  // marks for empty cells share the rects of the cells themselves.
  MODSTRIP_SetRects(&s_strip, Rect(479), Rect(483), Rect(484), Rect(485), Rect(478), Rect(483), Rect(484), Rect(485));
  MODSTRIP_SetClip(&s_strip, Rect(481));
  MODSTRIP_SetSizes(&s_strip, HUD_RectWidth(Rect(478)), 16);
  MODSTRIP_SetSpeed(&s_strip, 8.0f);
}

void SCRNMODVENDOR_Enter() {
  HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
  g.step = 0;
  HUD_ResetPopup(1);
  HUD_CloseDialog(1);
  g.bought = 0;
  g.phase = kOpening;
  g.open = 0.0f;
  const HudRect r = Rect(476);
  HUD_InitBox(&s_box, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kBoxBack);
  s_box.startHalfway = 0;
  s_box.flags |= HUD_BOX_SCROLL_AUTO | HUD_BOX_NO_BACK;
  // No item matches this pair, so the first description drawn starts its scroll from the
  // beginning.
  s_boxItem = nullptr, s_boxColumn = -1;
  // These are the mark and frame elements, which MODSTRIP_Draw places itself at each slot.
  for (int32_t e : {1219, 1220, 1221, 1216}) HUD_SetElementVisible(e, 0);
  BACKG_TEXTSTREAMER_RegisterTarget(0, kPak, HUDMAP_LockImage(0), HUDMAP_PICTURE_BYTES);
  // The buffer has to be locked before the build, which writes the items into it.
  s_items = reinterpret_cast<ModStripItem*>(HUDMAP_LockImage(1));
  SCRNMODVENDOR_Build();
}

void SCRNMODVENDOR_Exit() {
  HUD_SetBoltsShown(Bolts());
  HUD_ShowBoltCounter(kPanelTicks);
  HUD_ShowWeaponPanel(kPanelTicks);
  HUD_ShowHealthPanel(kPanelTicks);
  // bought is cleared only on entering, so one purchase during the visit is enough to ask for a
  // save.
  if (g.bought) SAVE_RequestSave(GAME_LEVEL_NUMBER);
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
  // The streamer lets go of its target before the map gets the buffers back, so no picture can
  // land in an image the map is using again.
  BACKG_TEXTSTREAMER_UnregisterAll();
  HUDMAP_Unlock();
  s_items = nullptr;
  // With a null array and a count of 0, MODSTRIP_Selected returns null and nothing reaches the
  // returned buffer.
  MODSTRIP_Init(&s_strip, nullptr);
}

void SCRNMODVENDOR_Update() {
  switch (g.phase) {
    case kOpening:
      // Opening takes one update, so buttons are first read on the one after it.
      g.open = 1.0f, g.phase = kOpen;
      break;
    case kClosing:
      g.open = 0.0f, g.phase = kClosed;
      HUD_PlaySound(HUD_CUE_CANCEL);
      GAME_SetState(GAME_STATE_PLAY, 0);
      break;
    case kOpen:
      UpdateOpen();
      break;
    default:
      break;
  }
  ChoosePicture();
}

void SCRNMODVENDOR_Draw() {
  HUD_SetTextColor(kWhite);
  for (int32_t e : {1222, 1223}) HUD_SetElementVisible(e, 0);
  HUD_DrawLayoutScreen(53, kWhite, 0);
  const ModStripItem* it = MODSTRIP_Selected(&s_strip);
  if (!it) {
    const HudRect r = Rect(486);
    char buf[33];
    const char* s = LOCDBAS_GetString(301);
    size_t n = 0;
    // Copies at most 32 characters, leaving the last byte for the terminator; a null string gives
    // an empty one. The cast matters because toupper must not get a negative value.
    for (; s && s[n] && n < 32; ++n) buf[n] = char(std::toupper(uint8_t(s[n])));
    buf[n] = 0;
    HUD_DrawTextScaledCentered(HUD_RectCenterX(r), r.bottom, buf, 1.2f, 1.2f);
  }
  // The exact comparison works because open is only ever set to 0.0f or 1.0f.
  if (g.open == 1.0f && it) {
    if (const WeaponMod* mod = SelectedMod(*it, s_strip.column)) s_box.text = LOCDBAS_GetString(mod->descriptionText);
    // A change of item or column starts the description from the top again.
    if (it != s_boxItem || s_strip.column != s_boxColumn) {
      HUD_BoxRestartScroll(&s_box);
      s_boxItem = it, s_boxColumn = s_strip.column;
    }
    if (!MODSTRIP_IsScrolling(&s_strip) && s_box.text) HUD_DrawTextBox(&s_box);
  }
  const HudRect title = Rect(487);
  HUD_DrawTextCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(275));
  MODSTRIP_Draw(&s_strip);
  HUD_ResetClip();
  HUD_DrawSpriteInRect(7, Rect(472), kWhite);
  char buf[128];
  const HudFormatArg args[] = {HudFormatArg::Text(LOCDBAS_GetString(274)), HudFormatArg::Int(Bolts())};
  HUD_FormatText(buf, sizeof buf, "%s %d", args, 2);
  const HudRect b = Rect(475);
  HUD_SetTextColor(Bolts() < g.selectedPrice ? kShort : kWhite);
  HUD_DrawTextRight(b.right, b.bottom, buf);
  HUD_SetTextColor(kWhite);
  if (it && g.hasItems) {
    const HudRect pic = Rect(482);
    BACKG_TEXTSTREAMER_DrawSlot(0, &pic, 0xFFFFFFFFu);
    const HudRect l = Rect(473);
    // affordable looks at the whole vendor list, canBuy at the selected cell's price, and both
    // must hold for the purchase prompt.
    if (g.hasItems && g.affordable && g.canBuy) {
      HUD_DrawText(l.left, l.bottom, LOCDBAS_GetString(233));
    } else {
      HUD_DrawText(l.left, l.bottom, LOCDBAS_GetString(213));
      HUD_SetTextColor(kShort);
      HUD_DrawText(l.left + 18, l.bottom, LOCDBAS_GetString(234));
      HUD_SetTextColor(kWhite);
    }
  }
  HUD_ResetClip();
}
