/*
 * Runs the shop screen, where bolts buy weapons, weapon levels and ammunition. Enter builds the
 * list and starts the panel sliding in; Update carries the phase from sliding in through open to
 * sliding out, and while open an inner step goes from browsing to a confirmation or an amount and
 * on to Buy. Buy pays, applies the purchase and builds the list anew, since ownership, room and
 * affordability have changed. Input, preview and drawing all share the state g and the list
 * s_list, so the price and the selection must be up to date before Buy runs.
 */
#include "HUD/vendor.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/build_level.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "ENGINE/controller.h"
#include "ENGINE/light.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/skinned_draw.h"
#include "HUD/dialog.h"
#include "HUD/gearpreview.h"
#include "HUD/helpbox.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/panels.h"
#include "HUD/saverequest.h"
#include "HUD/screen.h"
#include "HUD/textformat.h"
#include "HUD/w3d.h"
#include "SHARED/WAD/loadGde.h"
#include "HUD/widgets.h"
#include "MOBYS/Placeholders/Placeholders.h"
#include "SHARED/error.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000;
constexpr uint32_t kLeft = 0x80, kRight = 0x20, kUp = 0x10, kDown = 0x40;
// Colours are packed as alpha, blue, green, red from the top byte down, so 0xFF0000D0 is an opaque
// red, not a blue.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kShort = 0xFF0000D0u, kDearColour = 0xFF00C896u,
                   kNextLevelColour = 0xFFFFFF89u, kBoxBack = 0x40602020u;
// With a step of 0.6 the slide takes two updates each way: 0, 0.6, 1 going in and 1, 0.4, 0 coming
// out, cut to the range at the end.
constexpr float kDearFactor = 5.0f, kSlideStep = 0.6f;
constexpr int32_t kPanelTicks = 90, kPanelFrames = 45;
constexpr int32_t kCrateCrusher = 24, kShieldCaster = 7;
constexpr uint32_t kPreviewAmbient = 0xFF7F7F7Fu;
constexpr float kPreviewDt = 1.0f / 30.0f, kSpinStep = 0.02f, kQuarterTurn = 1.5707964f;
constexpr Signature kMaximiseType = 0x0B3B7040u, kMaximiseForm = 0x13AF245Fu;

// All but kLayoutScreen are element ids, used to look up a rectangle or to draw the element;
// kLayoutScreen names a whole screen for HUD_DrawLayoutScreen. The numbers have to match the HUD's
// layout data.
enum : int32_t {
  kElBackLabel = 615, kElBoltIcon = 616, kElAmount = 617, kElAmountTitle = 618, kElBuyLine = 619,
  kElPrice = 620, kElBolts = 621, kElDescription = 622, kElName = 623, kElList = 624, kElCentre = 625,
  kElClip = 626, kElEmpty = 629, kElSlideFrom = 630, kElSlideTo = 631, kElTitle = 632,
  kElFrameA = 1255, kElFrameB = 1256, kElPanel = 1259, kLayoutScreen = 65,
};

VendorState g;
alignas(16) ANIM_Mixer s_restMixer;  // holds no animation: weapons keep their rest pose
VendorList s_list;
VendorItem s_items[VENDOR_MAX_ITEMS];
HudBox s_box;
// The item whose description the box last started to scroll. It is only compared by address, not
// read through.
const VendorItem* s_boxItem;
char s_dialogText[256];
// Scratch text shared by ConfirmDialog and DrawItemName. Each overwrites it, so a name in it has
// to be used before the other runs.
char s_name[WEAPON_TEXT_SIZE];

// Used when a table has no entry for the weapon. Its weapon is 0, which makes SCRNVENDOR_DrawModel
// skip the part flags.
const VendorModelPlacement kDefault{0, 0.13f, -0.01f, 7.0f, 0.045f, 0};
const VendorModelPlacement kWeapons[] = {
    {2, 0.025f, -0.01f, 12.0f, 0.045f, 1}, {3, 0.03f, -0.005f, 10.0f, 0.07f, 1}, {4, 0.03f, 0.018f, 8.5f, 0.0f, 0},
    {5, 0.03f, -0.052f, 11.0f, 0.03f, 0},  {6, 0.025f, 0.0f, 10.0f, 0.005f, 0},  {8, 0.04f, -0.01f, 7.0f, 0.045f, 1},
    {7, 0.007f, -0.039f, 49.0f, 0.04f, 0}, {9, 0.03f, 0.0f, 9.0f, 0.055f, 1},    {10, 0.025f, -0.002f, 10.2f, 0.088f, 1},
    {11, 0.025f, -0.005f, 9.5f, 0.06f, 1}, {12, 0.025f, 0.015f, 11.0f, 0.06f, 1}, {13, 0.025f, 0.01f, 9.5f, 0.074f, 1},
    {15, 0.04f, -0.01f, 7.0f, 0.045f, 1},  {23, 0.04f, -0.03f, 7.0f, 0.045f, 0},  {21, 0.04f, -0.03f, 7.0f, 0.045f, 0},
    {24, 0.04f, -0.025f, 8.0f, 0.045f, 0}, {19, 0.025f, -0.008f, 12.5f, 0.02f, 1},
};
// Next-level items are looked up here alone, without falling back to kWeapons; a weapon not listed
// gets kDefault.
const VendorModelPlacement kNextLevel[] = {
    {2, 0.03f, 0.02f, 9.0f, 0.0f, 1},      {3, 0.03f, 0.0f, 9.0f, 0.07f, 1},      {4, 0.04f, 0.018f, 6.8f, 0.0f, 0},
    {5, 0.03f, -0.052f, 11.0f, 0.03f, 0},  {6, 0.035f, 0.0f, 8.0f, 0.0f, 0},      {8, 0.04f, -0.01f, 7.0f, 0.024f, 1},
    {7, 0.007f, -0.038f, 39.0f, 0.04f, 0}, {9, 0.03f, -0.01f, 9.0f, 0.055f, 1},   {10, 0.025f, -0.01f, 8.0f, 0.088f, 1},
    {11, 0.025f, -0.005f, 9.0f, 0.06f, 1}, {12, 0.025f, 0.015f, 11.0f, 0.06f, 1}, {13, 0.025f, 0.0f, 8.0f, 0.074f, 1},
    {15, 0.04f, -0.01f, 7.0f, 0.045f, 1},
};
// The entry for weapon 0 belongs to the maximise-ammo item, which stands for no single weapon.
const VendorModelPlacement kAmmo[] = {
    {2, 0.27f, -0.2f, 1.2f, 0.045f, 1},  {3, 0.27f, -0.2f, 1.2f, 0.045f, 1},  {4, 0.27f, -0.2f, 1.2f, 0.045f, 1},
    {5, 0.27f, -0.2f, 1.2f, 0.045f, 1},  {6, 0.27f, -0.2f, 1.2f, 0.045f, 1},  {7, 0.27f, -0.2f, 1.2f, 0.045f, 1},
    {8, 0.27f, -0.2f, 1.2f, 0.045f, 1},  {9, 0.27f, -0.2f, 1.2f, 0.045f, 1},  {10, 0.27f, -0.2f, 1.2f, 0.045f, 1},
    {11, 0.27f, -0.2f, 1.2f, 0.045f, 1}, {15, 0.27f, -0.2f, 1.2f, 0.045f, 1}, {0, 0.45f, 0.0f, 0.7f, -0.3f, 1},
};

// The first match wins and the order of entries does not matter. Null means no entry, and the
// caller supplies the default.
template <size_t N>
const VendorModelPlacement* Find(const VendorModelPlacement (&table)[N], int32_t weapon) {
  for (const VendorModelPlacement& e : table)
    if (e.weapon == weapon) return &e;
  return nullptr;
}

bool Dear() { return g.screen == VENDOR_DEAR_SCREEN; }
int32_t Bolts() {
  const GameStateBlock* b = GS_GetBlock();
  return b ? b->bolts : 0;
}
// Does not check the balance. The browse step's canBuy and the limit from AmountLimit keep the
// price within the bolts held.
void SpendBolts(int32_t price) {
  if (GameStateBlock* b = GS_GetBlock()) b->bolts -= price;
}

// The rectangle is zeroed first, so a lookup that writes nothing yields an empty one.
HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}

// The kind alone is not enough, as ammunition for one weapon has the same kind; the icon tells the
// two apart.
bool IsMaximise(const VendorItem& it) { return it.kind == VENDOR_ITEM_AMMO && it.icon == VENDOR_MAXIMISE_ICON; }

// Used by both passes over the weapons in SCRNVENDOR_UpdateListData, which then skip the weapon.
// The context is set again before the second report, so each has its own.
void ReportMissing(int32_t weapon, bool inMaximiseLoop) {
  ERR_SetContext(ERR_WARNING, "SCRNVENDOR_UpdateListData", "Code/HUD/screenVendor", __LINE__, "");
  ERR_Report("For some reason, there isn't a gadget data for a gadget id %d the player has in the vendor", weapon);
  if (inMaximiseLoop) {
    ERR_SetContext(ERR_WARNING, "SCRNVENDOR_UpdateListData", "Code/HUD/screenVendor", __LINE__, "");
    ERR_Report("\t Inside loop to calculate maximize ammo.");
  }
}

int32_t UnitPrice(const WeaponLevel& level) {
  // The scaled price is cut to a whole number: an ammoPrice of 3 costs 15 on the dear screen.
  return Dear() ? int32_t(float(level.ammoPrice) * kDearFactor) : level.ammoPrice;
}

// The units an ammunition item can still buy: what fits into the weapon and what the bolts pay.
int32_t AmountLimit(const VendorItem& it) {
  const WeaponInfo* info = WEAPON_GetInfo(uint32_t(it.weapon), -1);
  const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(it.weapon), -1);
  if (!info || !level) return 0;
  // Ammunition above the maximum counts as no room, not as a negative amount.
  const int32_t room = std::max(0, level->maxAmmo - info->ammo);
  // The item's price already includes the dear factor. A free item would divide by zero, so only
  // the room limits it.
  const int32_t paid = it.price > 0 ? Bolts() / it.price : room;
  // With a maximum of 50, 20 held, a price of 30 and 500 bolts, the room is 30 and the bolts pay
  // for 16, so the limit is 16.
  return std::max(0, std::min(room, paid));
}

// Records a weapon or next-level offer. Affordable is only ever raised here, so one item within
// reach is enough for the whole list.
void Note(int32_t price) {
  g.hasItems = 1;
  if (Bolts() >= price) g.affordable = 1;
}

// The weapon ids of the game state's list; a saved game brings the count, so it is bounded by
// the list's room.
uint32_t ListedWeapons(const int32_t** ids) {
  const GameStateBlock* b = GS_GetBlock();
  // The pointer is left untouched here, which is fine for a caller that reads it only below the
  // returned count.
  if (!b) return 0;
  *ids = b->vendorList;
  return std::min<uint32_t>(b->vendorCount, GS_VENDOR_SLOTS);
}

void FindPreviewModel() { g.previewModel = GEARPREVIEW_FindForm(g.previewType, g.previewForm); }

// Picks the model for the selected item. It clears the previous choice first, so an empty list
// leaves no model and SCRNVENDOR_DrawModel draws nothing.
void ChoosePreview() {
  const VendorItem* it = VENDORLIST_Selected(&s_list);
  g.previewType = g.previewForm = 0;
  g.previewModel = nullptr;
  if (!it) return;
  if (it->kind == VENDOR_ITEM_AMMO) {
    g.previewIsAmmo = 1;
    if (IsMaximise(*it)) {
      g.previewType = kMaximiseType, g.previewForm = kMaximiseForm;
    } else if (const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(it->weapon), -1)) {
      // All ammunition shares one class; the weapon's current level supplies the form that tells
      // the pickups apart.
      g.previewType = SIG_CalcCaseInsensitiveSignature("PowerupAmmo");
      g.previewForm = level->ammoPickupForm;
    }
    FindPreviewModel();
    return;
  }
  g.previewIsAmmo = 0;
  if (const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(it->weapon), -1)) {
    // The special preview model counts only when both its class and its form are set; otherwise
    // the weapon's ordinary model is shown.
    if (level->previewClass && level->previewForm)
      g.previewType = level->previewClass, g.previewForm = level->previewForm;
    else
      g.previewType = level->mobyClass, g.previewForm = level->mobyForm;
  }
  FindPreviewModel();
}

void EquipOnLeave(int32_t weapon) {
  if (!WEAPON_GetIfKind3(uint32_t(weapon), -1)) SCREEN_SetWeaponOnLeave(weapon);
}

// Completes a purchase at g.selectedPrice, which the caller must have set: the browse step for
// whole items, UpdateAmount for a number of units.
void Buy() {
  VendorItem* it = VENDORLIST_Selected(&s_list);
  g.step = VENDOR_BROWSE;
  SpendBolts(g.selectedPrice);
  // The index is kept because SCRNVENDOR_UpdateListData starts the list afresh. Selecting it
  // afterwards keeps the player on the same row, which may by then hold a different item.
  const int32_t index = s_list.selected;
  g.bought = 1;
  if (it) {
    if (IsMaximise(*it)) {
      WEAPON_RefillAmmo(false, !Dear());
    } else if (it->kind == VENDOR_ITEM_AMMO) {
      WeaponInfo* info = WEAPON_GetInfo(uint32_t(it->weapon), -1);
      const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(it->weapon), -1);
      if (info && level) {
        info->ammo += g.amount;
        HUD_MarkHelpShown(-61);
        // The comparison is unsigned, so a negative sum counts as too large as well and is set to
        // the maximum.
        if (uint32_t(info->ammo) > uint32_t(level->maxAmmo)) info->ammo = level->maxAmmo;
      }
    } else if (it->kind == VENDOR_ITEM_NEXT_LEVEL) {
      const int32_t level = WEAPON_GetLevel(uint32_t(it->weapon), -1);
      // Next-level items are offered at level 3, so this sets level 4, the same level whose name
      // ConfirmDialog and DrawItemName fetch.
      WEAPON_SetLevelAndRefill(uint32_t(it->weapon), uint32_t(level + 1), -1, it->weapon != 12);
      EquipOnLeave(it->weapon);
    } else {
      WEAPON_SetOwned(uint32_t(it->weapon), 1, -1, 1);
      if (it->weapon == kCrateCrusher) CrateCrusherHelp_Spawn();
      EquipOnLeave(it->weapon);
    }
  }
  SCRNVENDOR_UpdateListData();
  VENDORLIST_Select(&s_list, index);
}

// Runs on every update while the step is VENDOR_CHOSEN, showing the question and polling for its
// answer. Result 1 buys and 2 returns to browsing; anything else leaves the step alone, so the
// dialog is asked for again next time.
void ConfirmDialog(const VendorItem& it) {
  const char* name = "";
  if (it.kind == VENDOR_ITEM_NEXT_LEVEL) {
    s_name[0] = 0;
    WEAPON_GetText(PLAYER_GetHero(), s_name, it.weapon, 4, WEAPON_TEXT_SIZE - 1);
    name = s_name;
  } else if (const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(it.weapon), -1)) {
    name = LOCDBAS_GetString(level->nameText);
  }
  const HudFormatArg arg = HudFormatArg::Text(name);
  // The text is built in static storage, so the pointer given to HUD_ShowDialog still holds after
  // this function returns.
  HUD_FormatText(s_dialogText, sizeof s_dialogText, LOCDBAS_GetString(277), &arg, 1);
  HUD_ShowDialog(HUD_DIALOG_YES_NO, s_dialogText, LOCDBAS_GetString(549), LOCDBAS_GetString(310));
  switch (HUD_DialogResult()) {
    case 1:
      HUD_CloseDialog(0);
      Buy();
      break;
    case 2:
      HUD_CloseDialog(0);
      g.step = VENDOR_BROWSE;
      break;
    default:
      break;
  }
}

void UpdateAmount() {
  VendorItem* it = VENDORLIST_Selected(&s_list);
  if (!it) {
    g.step = VENDOR_BROWSE;
    return;
  }
  // Worked out afresh each time from the current ammunition and bolts, so the clamp below does not
  // rely on an old limit.
  const int32_t limit = AmountLimit(*it);
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  // The tests form one chain, so a single update makes at most one change, with left and right
  // taken before up and down.
  if ((pressed & kLeft) && g.amount > 0) {
    g.amount -= 1, HUD_PlaySound(HUD_CUE_NAV);
  } else if ((pressed & kRight) && g.amount < limit) {
    g.amount += 1, HUD_PlaySound(HUD_CUE_NAV);
  } else if ((pressed & kUp) && g.amount < limit) {
    g.amount += 10, HUD_PlaySound(HUD_CUE_NAV);
  } else if ((pressed & kDown) && g.amount != 0) {
    g.amount -= 10, HUD_PlaySound(HUD_CUE_NAV);
  } else if (pressed & kTriangle) {
    g.step = VENDOR_BROWSE;
    HUD_PlaySound(HUD_CUE_CANCEL);
    return;
  }
  // The steps of 10 may overshoot, and this brings them back: with a limit of 16, up from 12 gives
  // 22 and then 16, and down from 4 gives -6 and then 0. It must come before the price is worked
  // out below.
  g.amount = std::clamp(g.amount, 0, limit);
  if (pressed & kCross) {
    g.selectedPrice = g.amount * it->price;
    HUD_PlaySound(HUD_CUE_CONFIRM);
    Buy();
  }
}

// Handles input while the panel is fully in. A choice made in browsing is acted on in the next
// update, when the step is VENDOR_CHOSEN.
void UpdateOpen() {
  switch (g.step) {
    case VENDOR_BROWSE: {
      // The selected item's own price, the maximise-ammo total included.
      if (const VendorItem* it = VENDORLIST_Selected(&s_list)) g.selectedPrice = it->price;
      // With an empty list selectedPrice keeps its last value, so hasItems is needed to rule out a
      // purchase.
      g.canBuy = Bolts() >= g.selectedPrice && g.hasItems;
      // Leaving and buying react to new presses only, while the list gets the held buttons and the
      // stick. Leaving is tested first, so it wins over a cross pressed at the same time.
      const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
      const uint32_t held = CONTROLLER_GetButtonsWithStick(kMenuInput);
      if (pressed & (kStart | kTriangle)) {
        // Cross is accepted only with the list at rest, so nothing is bought while the selection
        // is still moving.
        g.phase = VENDOR_SLIDING_OUT;
      } else if (VENDORLIST_State(&s_list) == VENDORLIST_IDLE && (pressed & kCross) && g.canBuy) {
        HUD_PlaySound(HUD_CUE_CONFIRM);
        g.step = VENDOR_CHOSEN;
      } else {
        VENDORLIST_Update(&s_list, held);
      }
      break;
    }
    case VENDOR_CHOSEN: {
      const VendorItem* it = VENDORLIST_Selected(&s_list);
      if (!it) {
        g.step = VENDOR_BROWSE;
      } else if (IsMaximise(*it)) {
        HUD_PlaySound(HUD_CUE_NAV);
        Buy();
      } else if (it->kind == VENDOR_ITEM_AMMO) {
        // The amount starts at the most that fits and can be paid for, so the player normally
        // counts down from there.
        g.amount = AmountLimit(*it);
        g.step = VENDOR_AMOUNT;
      } else {
        ConfirmDialog(*it);
      }
      break;
    }
    case VENDOR_AMOUNT:
      UpdateAmount();
      break;
    default:
      break;
  }
}

void PlacePanel() {
  const float s = g.slide;
  const float from = float(HUD_RectCenterX(Rect(kElSlideFrom))), to = float(HUD_RectCenterX(Rect(kElSlideTo)));
  // The ends are set exactly; between them a smooth curve eases the panel in and out. At a slide
  // of 0.6 it gives 3 x 0.36 - 2 x 0.216 = 0.648 of the way.
  if (s <= 0.0001f)
    g.panelX = from;
  else if (s >= 0.999f)
    g.panelX = to;
  else
    g.panelX = from + (to - from) * (3.0f * s * s - 2.0f * s * s * s);
}

void DrawUpper(int32_t x, int32_t y, int32_t textId, size_t limit, float scale) {
  char buf[65];
  const char* s = LOCDBAS_GetString(textId);
  size_t n = 0;
  // Works on a copy, so the localised string stays as it is. A null string gives an empty line,
  // and the cast to uint8_t keeps toupper defined for bytes above 127.
  for (; s && s[n] && n < limit && n < sizeof buf - 1; ++n) buf[n] = char(std::toupper(uint8_t(s[n])));
  buf[n] = 0;
  HUD_DrawTextScaledCentered(x, y, buf, scale, scale);
}

void DrawNumberLine(int32_t x, int32_t y, int32_t textId, int32_t value, bool right) {
  char buf[128];
  const HudFormatArg args[] = {HudFormatArg::Text(LOCDBAS_GetString(textId)), HudFormatArg::Int(value)};
  HUD_FormatText(buf, sizeof buf, "%s %d", args, 2);
  if (right)
    HUD_DrawTextRight(x, y, buf);
  else
    HUD_DrawText(x, y, buf);
}

// Draws the selected item's name in capitals, its source and colour depending on the kind. Text
// colour and colour codes are settings that outlast the call, so both are put back at the end.
void DrawItemName(const VendorItem& it, const HudRect& at) {
  char upper[65];
  const char* text = "";
  s_name[0] = 0;
  uint32_t colour = kWhite;
  if (IsMaximise(it)) {
    text = LOCDBAS_GetString(298);
  } else if (it.kind == VENDOR_ITEM_AMMO) {
    WEAPON_GetCurrentLevelText(PLAYER_GetHero(), s_name, it.weapon);
    text = s_name;
  } else if (it.kind == VENDOR_ITEM_NEXT_LEVEL) {
    WEAPON_GetText(PLAYER_GetHero(), s_name, it.weapon, 4, WEAPON_TEXT_SIZE - 1);
    text = s_name;
    colour = kNextLevelColour;
  } else if (const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(it.weapon), -1)) {
    text = LOCDBAS_GetString(level->nameText);
  }
  size_t n = 0;
  // At most 64 characters are copied, leaving the last byte of upper for the terminator.
  for (; text && text[n] && n < 64; ++n) upper[n] = char(std::toupper(uint8_t(text[n])));
  upper[n] = 0;
  HUD_EnableColorCodes(false);
  HUD_SetTextColor(colour);
  HUD_DrawTextScaledCentered(HUD_RectCenterX(at), at.bottom, upper, 1.0f, 1.0f);
  HUD_SetTextColor(kWhite);
  HUD_EnableColorCodes(true);
}

void ClipLeftOfPanel() {
  HudRect r = Rect(kElSlideFrom);
  // The panel is centred on panelX, so the clip ends at its left edge plus 3 pixels. For a panel
  // 200 wide at 300 that is 300 - 100 + 3 = 203.
  HUD_SetClip(0, r.top, int32_t(g.panelX) - HUD_RectWidth(r) / 2 + 3, r.bottom);
}

}  // namespace

// Affects only weapons not yet owned; ammunition and next levels are listed regardless. It takes
// effect when the list is next built.
void SCRNVENDOR_SetSellWeapons(uint8_t flag) { g.sellWeapons = flag; }
// Any value other than the dear screen means the normal one, so g.screen holds one of the two
// afterwards.
void SCRNVENDOR_SetPriceScreen(int32_t screen) {
  g.screen = screen == VENDOR_DEAR_SCREEN ? VENDOR_DEAR_SCREEN : VENDOR_SCREEN;
}
const VendorState& SCRNVENDOR_State() { return g; }
VendorList* SCRNVENDOR_List() { return &s_list; }

void SCRNVENDOR_ModuleReset() {
  g = VendorState{};
  s_list = VendorList{};
  s_boxItem = nullptr;
}

const VendorModelPlacement& SCRNVENDOR_Placement(const VendorItem& item) {
  const VendorModelPlacement* e = nullptr;
  if (item.kind == VENDOR_ITEM_AMMO)
    e = Find(kAmmo, IsMaximise(item) ? 0 : item.weapon);
  else if (item.kind == VENDOR_ITEM_NEXT_LEVEL)
    e = Find(kNextLevel, item.weapon);
  else
    e = Find(kWeapons, item.weapon);
  return e ? *e : kDefault;
}

// Builds the list in a fixed order: maximise ammo, weapons for sale, next levels, then ammunition
// by weapon. hasItems and affordable are worked out afresh on the way, so it must run again after
// anything that changes bolts, ammunition or ownership.
void SCRNVENDOR_UpdateListData() {
  // A state that has just been reset names no screen, so the normal one is assumed.
  if (g.screen == 0) g.screen = VENDOR_SCREEN;
  VENDORLIST_Init(&s_list, s_items);
  g.hasItems = g.affordable = 0;
  const int32_t bolts = Bolts();

  // Everything every weapon still lacks, summed in float as the prices are scaled.
  float total = 0.0f;
  for (uint32_t id = 1; id < WEAPON_COUNT; ++id) {
    if (!WEAPON_IsOwned(id, -1) || WEAPON_IsOwnedFull(int32_t(id), -1)) continue;
    const WeaponInfo* info = WEAPON_GetInfo(id, -1);
    const WeaponLevel* level = WEAPON_GetLevelInfo(id, -1);
    if (!info || !level) {
      ReportMissing(int32_t(id), true);
      continue;
    }
    // The dear screen leaves out the kShieldCaster weapon, both from this total and from the
    // ammunition items below.
    if (info->ammo == level->maxAmmo || (Dear() && id == uint32_t(kShieldCaster))) continue;
    const int32_t missing = info->ammo < level->maxAmmo ? level->maxAmmo - info->ammo : 0;
    const float unit = Dear() ? float(level->ammoPrice) * kDearFactor : float(level->ammoPrice);
    // Ten units missing at an ammoPrice of 3 add 30, or 150 on the dear screen. A total of 0 means
    // no maximise item is listed.
    total += float(missing) * unit;
  }
  const uint32_t maximise = uint32_t(total);
  if (maximise != 0) {
    VENDORLIST_Add(&s_list, VENDOR_MAXIMISE_ICON, VENDOR_AMMO_OVERLAY, int32_t(maximise), 1, 0, VENDOR_ITEM_AMMO);
    g.hasItems = 1;
    // Bolts are raised to at least 0 before the unsigned comparison, or a negative balance would
    // look like a huge one.
    if (uint32_t(std::max(bolts, 0)) >= maximise) g.affordable = 1;
  }

  // The dear screen sells ammunition only.
  if (!Dear()) {
    const int32_t* ids = nullptr;
    const uint32_t n = ListedWeapons(&ids);
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t id = ids[i];
      if (id == 17 || id == 18 || id == 20 || id == 22) continue;
      if (!WEAPON_IsInVendorList(uint32_t(id)) || WEAPON_IsOwned(uint32_t(id), -1) || !g.sellWeapons) continue;
      const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(id), -1);
      if (!level) continue;
      VENDORLIST_Add(&s_list, level->icon, 0, level->price, 0, id, VENDOR_ITEM_WEAPON);
      Note(level->price);
    }
    if (GS_IsChallengeMode()) {
      for (uint32_t id = 2; id <= 14; ++id) {
        // Only weapons at exactly level 3 qualify, so a weapon drops out once the next level is
        // bought.
        if (WEAPON_GetLevel(id, -1) != 3) continue;
        const WeaponLevel* level = WEAPON_GetLevelInfo(id, -1);
        if (!level) continue;
        VENDORLIST_Add(&s_list, level->icon, 0, level->price, 0, int32_t(id), VENDOR_ITEM_NEXT_LEVEL);
        Note(level->price);
      }
    }
  }

  for (uint32_t id = 0; id < WEAPON_COUNT; ++id) {
    if (!WEAPON_IsOwned(id, -1) || WEAPON_IsOwnedFull(int32_t(id), -1) || !WEAPON_HasAmmoPrice(id)) continue;
    const WeaponInfo* info = WEAPON_GetInfo(id, -1);
    const WeaponLevel* level = WEAPON_GetLevelInfo(id, -1);
    if (!info || !level) {
      ReportMissing(int32_t(id), false);
      continue;
    }
    if ((Dear() && id == uint32_t(kShieldCaster)) || info->ammo >= level->maxAmmo) continue;
    const int32_t unit = UnitPrice(*level);
    VENDORLIST_Add(&s_list, level->icon, VENDOR_AMMO_OVERLAY, unit, level->ammoPerPickup, int32_t(id),
                   VENDOR_ITEM_AMMO);
    g.hasItems = 1;
    const int32_t paid = unit > 0 ? bolts / unit : level->maxAmmo - info->ammo;
    // One unit is enough to count as affordable. With 20 bolts and a unit price of 30 the division
    // gives 0 and the flag stays as it was.
    if (std::min(level->maxAmmo - info->ammo, paid) != 0) g.affordable = 1;
  }

  // All items are in by now; the layout settings that follow are given again each time because the
  // list was initialised above.
  VENDORLIST_Finish(&s_list);
  const HudRect centre = Rect(kElCentre);
  VENDORLIST_SetRects(&s_list, Rect(kElList), &centre);
  VENDORLIST_SetClip(&s_list, Rect(kElClip));
  VENDORLIST_SetSpacing(&s_list, 10);
  VENDORLIST_SetSpeed(&s_list, 8.0f);
}

void SCRNVENDOR_Enter() {
  HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
  g.step = VENDOR_BROWSE;
  HUD_ResetPopup(1);
  HUD_CloseDialog(1);
  // When the current screen is one of the two shop screens it decides the prices; otherwise an
  // earlier choice stands. This has to precede the list, whose prices and contents depend on it.
  if (SCREEN_Current() == VENDOR_SCREEN || SCREEN_Current() == VENDOR_DEAR_SCREEN)
    SCRNVENDOR_SetPriceScreen(SCREEN_Current());
  SCRNVENDOR_UpdateListData();
  g.bought = 0;
  g.phase = VENDOR_SLIDING_IN;
  g.slide = 0.0f;
  ANIM_InitMixer(&s_restMixer);
  PlacePanel();
  ChoosePreview();
  const HudRect r = Rect(kElDescription);
  HUD_InitBox(&s_box, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kBoxBack);
  s_box.startHalfway = 0;
  s_box.flags |= HUD_BOX_SCROLL_AUTO | HUD_BOX_NO_BACK;
  // Forgetting the last item makes the first description drawn start its scroll from the
  // beginning.
  s_boxItem = nullptr;
}

void SCRNVENDOR_Exit() {
  HUD_SetBoltsShown(Bolts());
  HUD_ShowBoltCounter(kPanelTicks);
  HUD_ShowWeaponPanel(kPanelTicks);
  HUD_ShowHealthPanel(kPanelTicks);
  (void)kPanelFrames;
  // A save is asked for only when something was bought, so looking around does not cause one.
  if (g.bought) SAVE_RequestSave(GAME_LEVEL_NUMBER);
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
}

void SCRNVENDOR_Update() {
  switch (g.phase) {
    case VENDOR_SLIDING_IN:
      g.slide = std::min(1.0f, g.slide + kSlideStep);
      PlacePanel();
      if (g.slide >= 1.0f) g.phase = VENDOR_OPEN;
      break;
    case VENDOR_SLIDING_OUT:
      g.slide = std::max(0.0f, g.slide - kSlideStep);
      PlacePanel();
      // The game returns to play only once the panel is fully out, so the screen stays up for the
      // whole slide.
      if (g.slide <= 0.0f) {
        g.phase = VENDOR_CLOSED;
        HUD_PlaySound(HUD_CUE_CANCEL);
        GAME_SetState(GAME_STATE_PLAY, 0);
      }
      break;
    case VENDOR_OPEN:
      UpdateOpen();
      break;
    default:
      break;
  }
  // Comes after the input handling, so the preview follows a selection moved, or a list rebuilt,
  // in this same update.
  ChoosePreview();
}

void SCRNVENDOR_DrawModel() {
  const VendorItem* it = VENDORLIST_Selected(&s_list);
  const MobyForm* form = g.previewModel;
  GDE_Model* model = form ? form->model : nullptr;
  if (!it || !model || g.slide < 1.0f) return;
  const VendorModelPlacement& at = SCRNVENDOR_Placement(*it);
  const bool weapon = !g.previewIsAmmo;
  const bool skinned = MODEL_IsSkinned(model);
  if (weapon && skinned) {
    // The mixer holds no animation, so this yields the rest pose. The joint matrices must be built
    // before MODEL_DrawSkinned, which reads ANIM_CurrentBoneBlocks.
    ANIM_UpdateMixer(&s_restMixer, nullptr, nullptr, kPreviewDt);
    ANIM_BeginFrame();
    ANIM_SetSkeleton(model->skeletons[0]);
    ANIM_BuildJointMatrices();
  }
  GEARPREVIEW_Begin();
  sceGuColor(kWhite);
  LIGHT_SetAmbient(kPreviewAmbient);
  // Advances per draw, not per update: at 0.02 radians a full turn takes about 314 draws.
  g.spin += kSpinStep;
  // Lifted, rolled onto its side when the entry says so, spun, then moved to its place.
  const float lift[3] = {0.0f, at.lift, 0.0f}, to[3] = {at.x, at.y, 0.0f};
  // Each call multiplies on the right, so a vertex meets them in reverse: scaled, lifted, rolled,
  // spun and then moved. Swapping the move and the spin would make the model circle the origin.
  sceGumMatrixMode(GU_MODEL);
  sceGumLoadIdentity();
  sceGumTranslate(to);
  sceGumRotateY(g.spin);
  if (at.roll && weapon) sceGumRotateZ(kQuarterTurn);
  sceGumTranslate(lift);
  LIGHT_Apply();
  // A scale of 0 in a placement means full size.
  const float k = at.scale == 0.0f ? 1.0f : at.scale;
  const float scale[3] = {k, k, k};
  sceGumScale(scale);
  if (weapon && skinned) {
    uint16_t parts = 0;
    if (at.weapon != 0) WEAPON_SetPartFlags(&parts, at.weapon, -1, -1);
    MODEL_DrawSkinned(reinterpret_cast<const GDE_SkinModel*>(model), ANIM_CurrentBoneBlocks, 0, parts, true, 0, 0.0f,
                      0.0f);
  } else if (MODEL_Tag(model) == MODEL_TAG_TIE_MESH) {
    MATRIX4 m;
    sceGumStoreMatrix(m.m);
    MODEL_DrawRigid(&m, model, 0, 0xFFFFu, true);
  }
  GEARPREVIEW_End();
  HUD_Begin2D();
}

void SCRNVENDOR_Draw() {
  HUD_SetTextColor(kWhite);
  const HudRect from = Rect(kElSlideFrom);
  HUD_DrawElement(kElPanel, W3D_DRAW_AT, int32_t(g.panelX), HUD_RectCenterY(from), kWhite, 1.0f, 1.0f, 0.0f, 0);
  // These three are hidden so that HUD_DrawLayoutScreen leaves them out: the panel has just been
  // drawn at its sliding position, and the frames come later, on top of the list.
  for (int32_t e : {kElFrameA, kElFrameB, kElPanel}) HUD_SetElementVisible(e, 0);
  const bool sliding = g.slide < 1.0f;
  // While the panel slides, the contents are cut off at its left edge, and the model and
  // description wait until it is in place.
  if (sliding) ClipLeftOfPanel();
  HUD_DrawLayoutScreen(kLayoutScreen, kWhite, 0);
  if (!sliding) SCRNVENDOR_DrawModel();
  const VendorItem* it = VENDORLIST_Selected(&s_list);
  if (!it) {
    const HudRect r = Rect(kElEmpty);
    DrawUpper(HUD_RectCenterX(r), r.bottom, 301, 32, 1.2f);
  }
  if (!sliding && it) {
    // The text is set on each draw, but the scroll restarts only when the selection points to
    // another item; restarting every time would hold it at the top.
    s_box.text = IsMaximise(*it) ? LOCDBAS_GetString(299) : "";
    if (!IsMaximise(*it))
      if (const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(it->weapon), -1))
        s_box.text = LOCDBAS_GetString(level->descriptionText);
    if (it != s_boxItem) {
      HUD_BoxRestartScroll(&s_box);
      s_boxItem = it;
    }
    HUD_DrawTextBox(&s_box);
  }
  const HudRect title = Rect(kElTitle);
  HUD_DrawTextCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(Dear() ? 427 : 275));
  VENDORLIST_Draw(&s_list);
  for (int32_t e : {kElFrameA, kElFrameB, kElPanel}) HUD_SetElementVisible(e, 1);
  HUD_DrawElement(kElFrameA, 0, 0, 0, kWhite, 1.0f, 1.0f, 0.0f, 0);
  HUD_DrawElement(kElFrameB, 0, 0, 0, kWhite, 1.0f, 1.0f, 0.0f, 0);
  HUD_ResetClip();
  // The frames were drawn without a clip, so it is set again here for the rest of a slide.
  if (sliding) ClipLeftOfPanel();

  const uint32_t lineColour = Dear() ? kDearColour : kWhite;
  if (g.step == VENDOR_AMOUNT) {
    // Darkens the whole 480 by 272 display to about 69 percent black (0xB0 of 255), so the amount
    // drawn after it stands out.
    HUD_FillRect(0, 0, 480, 272, 0xB0000000u);
    const HudRect t = Rect(kElAmountTitle), a = Rect(kElAmount);
    HUD_DrawTextCentered(HUD_RectCenterX(t), t.bottom, LOCDBAS_GetString(338));
    char buf[64];
    const HudFormatArg arg = HudFormatArg::Int(g.amount);
    HUD_FormatText(buf, sizeof buf, LOCDBAS_GetString(340), &arg, 1);
    HUD_SetTextColor(lineColour);
    HUD_DrawTextCentered(HUD_RectCenterX(a), a.bottom, buf);
    HUD_SetTextColor(kWhite);
  }
  // While an amount is being chosen the price follows it, before anything is paid: 16 units at 30
  // show 480.
  const int32_t shownPrice = g.step == VENDOR_AMOUNT && it ? g.amount * it->price : g.selectedPrice;
  if (g.hasItems) {
    const HudRect p = Rect(kElPrice);
    HUD_SetTextColor(lineColour);
    DrawNumberLine(p.left, p.bottom, 268, shownPrice, false);
    HUD_SetTextColor(kWhite);
  }
  HUD_DrawSpriteInRect(7, Rect(kElBoltIcon), kWhite);
  const HudRect b = Rect(kElBolts);
  // The bolt count turns red when the price shown exceeds it, or when there is nothing to buy.
  HUD_SetTextColor(g.hasItems && shownPrice <= Bolts() ? kWhite : kShort);
  DrawNumberLine(b.right, b.bottom, 274, Bolts(), true);
  HUD_SetTextColor(kWhite);
  if (it && g.hasItems) {
    DrawItemName(*it, Rect(kElName));
    const HudRect l = Rect(kElBuyLine);
    if (g.hasItems && g.affordable && g.canBuy) {
      HUD_DrawText(l.left, l.bottom, LOCDBAS_GetString(233));
    } else {
      HUD_DrawText(l.left, l.bottom, LOCDBAS_GetString(214));
      HUD_SetTextColor(kShort);
      HUD_DrawText(l.left + 18, l.bottom, LOCDBAS_GetString(234));
      HUD_SetTextColor(kWhite);
    }
  }
  const HudRect back = Rect(kElBackLabel);
  // In the amount step triangle goes back to browsing instead of closing the screen, so the label
  // differs.
  HUD_DrawTextRight(back.right, back.bottom, LOCDBAS_GetString(g.step == VENDOR_AMOUNT ? 310 : 219));
  HUD_ResetClip();
}
