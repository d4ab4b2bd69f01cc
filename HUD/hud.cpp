/*
 * Fills the tables the HUD draws from and drives its widgets through reset, update and draw.
 * HUD_Load reads the window layout, then the sprite package, then the fonts, and leaves a loaded
 * byte in one static record; HUD_Update and HUD_Draw return at once while that byte is 0. HUD_Draw
 * runs the two deferred call lists around the widgets, so queued calls land at fixed depths in the
 * picture. The rectangle helpers at the end use none of this state.
 */
#include "HUD/hud.h"

#include <algorithm>
#include <cstdio>

#include "CORE/game_state.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/controller.h"
#include "ENGINE/UTIL/PSPGIM.h"
#include "ENGINE/texture.h"
#include "HUD/fade.h"
#include "CORE/Player/player.h"
#include "HUD/dialog.h"
#include "HUD/helpbox.h"
#include "HUD/messages.h"
#include "HUD/subtitle.h"
#include "HUD/panels.h"
#include "HUD/quickselect.h"
#include "HUD/screen.h"
#include "HUD/widgets.h"
#include "SHARED/maths.h"
#include "HUD/hudmap.h"
#include "HUD/rootmenu.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/w3d.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/IO/wobfile.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"

DeferredCallList HUD_EarlyDrawCalls;
DeferredCallList HUD_LateDrawCalls;

namespace {

constexpr const char* kSrc = "HUD/hud";
constexpr uint32_t kStart = 0x8;
constexpr uint32_t kHudInputOwners = 0x7F12, kQuickSelectPadOwners = 0xB82, kQuickSelectEdgeOwners = 0x82;
constexpr int32_t kMaxSprites = HUD_SPRITE_COUNT - 1;

struct Frame {
  uint8_t loaded = 1;
  uint8_t hidden = 0;
  bool fontsDone = false;
  uint32_t loads = 0;
  uint8_t* layout = nullptr;
  PakkReader sprites{};
};
Frame s;

void Warning(int line) { ERR_SetContext(ERR_WARNING, "HUD_Load", kSrc, line, ""); }

// Returns 0 when the second try fails too, which LoadLayout takes as no file.
int OpenLayout() {
  int stream = WOB_fopen(HUD_LAYOUT_FILE, "r");
  if (stream) return stream;
  // Once more after the file layer has waited out the disc.
  UMD_WaitReady(1);
  return WOB_fopen(HUD_LAYOUT_FILE, "r");
}

void LoadLayout() {
  const int stream = OpenLayout();
  if (!stream) {
    // A failed open is reported only when no earlier layout is there to fall back on; otherwise
    // the old one stays in use.
    if (!s.layout || !HUD_LayoutFile()) {
      Warning(__LINE__);
      ERR_Report("Unable to open %s; the HUD has no layout", HUD_LAYOUT_FILE);
    }
    return;
  }
  // Allocated by the first load and used again by later ones.
  if (!s.layout) s.layout = static_cast<uint8_t*>(MEM_Alloc(HUD_LAYOUT_BUFFER_BYTES, 0, "Code/HUD/hud", 5167));
  if (!s.layout) {
    WOB_fclose(stream);
    Warning(__LINE__);
    ERR_Report("No memory for %s", HUD_LAYOUT_FILE);
    return;
  }
  // The buffer is read over: the layout it held is gone.
  HUD_UnloadLayout();
  // A file larger than the buffer is cut to it, and the fix-up is given the bytes really read, so
  // a short read is not taken for a full one.
  const uint32_t want = std::min<uint32_t>(WOB_GetFileSize(HUD_LAYOUT_FILE), HUD_LAYOUT_BUFFER_BYTES);
  const uint32_t got = WOB_fread(s.layout, 1, want, stream);
  WOB_fclose(stream);
  HUD_FixupLayout(s.layout, got);
}

// Entries 1 to count (at most 255), each inside the asset, registered with its own size.
void LoadSprites(WadAsset* asset) {
  // Slots left at -1 make the sprite draw helpers do nothing, so a sprite that fails to load is
  // left out of the picture.
  std::fill(HUD_SpriteTable, HUD_SpriteTable + HUD_SPRITE_COUNT, -1);
  uint8_t* data = WAD_AssetData(asset);
  const uint32_t size = asset->dataSize;
  // The order matters: the size test comes first, so that the header and its third word are read
  // only from an asset of at least 16 bytes.
  if (size < 16 || !PAKK_IsValid(data) || reinterpret_cast<uint32_t*>(data)[2] > size) {
    s.sprites = {};
    Warning(__LINE__);
    ERR_Report("The HUD sprite package (asset %u) is not a package that fits its asset", HUD_SPRITE_ASSET);
    return;
  }
  if (!PAKK_Attach(&s.sprites, data)) return;
  const int32_t count = PAKK_GetCount(&s.sprites);
  if (count > kMaxSprites) {
    Warning(__LINE__);
    ERR_Report("The HUD sprite package holds %d sprites; the first %d are used", count, kMaxSprites);
  }
  for (int32_t n = 1; n <= std::min(count, kMaxSprites); ++n) {
    auto* entry = static_cast<uint8_t*>(PAKK_GetEntry(&s.sprites, n));
    const uint32_t bytes = PAKK_GetEntrySize(&s.sprites, n);
    if (!entry) continue;  // left out by the package (reported there)
    const uint32_t at = uint32_t(entry - data);
    // Written as a subtraction so that no sum can overflow: with size 1000, at 900 and bytes 200,
    // 200 > 100 rejects the entry. Testing at > size first keeps size - at from wrapping.
    if (at > size || bytes > size - at) {
      Warning(__LINE__);
      ERR_Report("HUD sprite %d lies outside its package", n);
      continue;
    }
    char name[64];
    std::snprintf(name, sizeof name, "HUD sprite package (asset %u) entry %d", unsigned(HUD_SPRITE_ASSET), int(n));
    const GIM_ReportNameScope named(name);
    HUD_SpriteTable[n] = TEX_RegisterData(entry, bytes, true, true, false);
  }
}

// Returns -1 when the asset is not found; at most HUD_FONT_BYTES of it are registered.
int32_t LoadFont(uint32_t assetNumber) {
  WadAsset* asset = LOADER_FindAsset(Signature(assetNumber), WAD_TYPE_DATA);
  if (!asset) return -1;
  bool copied = false;
  return TEX_Register(WAD_AssetData(asset), std::min<uint32_t>(asset->dataSize, HUD_FONT_BYTES), true, &copied, true,
                      true, false);
}

}  // namespace

// A missing sprite asset or second font clears the loaded byte. A missing layout or first font
// does not, and neither does a sprite package that LoadSprites rejects.
void HUD_Load() {
  ++s.loads;
  s.loaded = 1;
  LoadLayout();
  if (WadAsset* sprites = LOADER_FindAsset(Signature(HUD_SPRITE_ASSET), WAD_TYPE_DATA)) {
    LoadSprites(sprites);
  } else {
    s.loaded = 0;
  }
  // Fonts are registered by the first load alone; later loads only check that the second font's
  // asset can still be found.
  if (!s.fontsDone) {
    s.fontsDone = true;
    HUD_FontSlot[0] = LoadFont(HUD_FONT0_ASSET);
    HUD_FontSlot[1] = LoadFont(HUD_FONT1_ASSET);
    if (HUD_FontSlot[1] < 0) s.loaded = 0;
  } else if (!LOADER_FindAsset(Signature(HUD_FONT1_ASSET), WAD_TYPE_DATA)) {
    s.loaded = 0;
  }
}

void HUD_Reset(const VEC4* heroPosition) {
  HUD_ComputeMaxGlyphDrop();
  HUD_ResetTextState();
  HUD_ResetPopup(0);
  HUD_DialogPlace(240, 136);
  HUD_MessagesReset(240, 136);
  HUD_HelpReset();
  const GameStateBlock* block = GS_GetBlock();
  // Level 0 is used while there is no game state block.
  HUDMAP_InitForLevel(block ? block->currentLevel : 0, heroPosition);
  HUDMAP_LoadCurrentImages();
  QUICKSELECT_BindSlots();
  HUD_PanelsReset();
  HUD_DualMeterReset();
  FADE_Reset();
  FADE_OverlayReset();
  HUD_DialogReset();
  HUD_MessagesFaderReset();
  HUD_TimerReset();
  HUD_RaceReset();
  HUD_CornerReset();
  HUD_SaveIndicatorReset();
  DEFER_Clear(&HUD_EarlyDrawCalls);
  DEFER_Clear(&HUD_LateDrawCalls);
}

int32_t HUD_Update() {
  if (!s.loaded) return 0;
  HUD_SetHighlightColor(0xFFFFFFFFu);
  SCREEN_TickOpenBlock();
  HUD_PanelsUpdate();
  if (GAME_IsState(GAME_STATE_PLAY)) HUDMAP_Update(&heroObject.matrix.row[3]);
  // Read once and handed to each widget that takes buttons, so they all see the same presses in
  // one update.
  const uint32_t buttons = CONTROLLER_GetLatchEdges(kHudInputOwners);
  const bool menu = GAME_IsState(GAME_STATE_MENU);
  HUD_MessagesUpdate(buttons);
  if (!menu) {
    HUD_DialogUpdate(buttons);
    HUD_DialogFade();
  }
  HUD_PopupUpdate(buttons);
  HUD_HelpUpdate();
  HUD_CornerUpdate();
  HUD_GaugeUpdate();
  HUD_CornerUpdate();
  HUD_SaveIndicatorUpdate();
  SCREEN_TickDefault();
  // The update that opens the screen skips quick select. In the menu state Start opens nothing
  // here and quick select runs as usual.
  if ((buttons & kStart) && !menu) {
    ROOTMENU_PresetSelection();
    HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
    SCREEN_OpenDefault(0);
  } else {
    QUICKSELECT_Update(CONTROLLER_GetPad(kQuickSelectPadOwners), CONTROLLER_GetLatchEdges(kQuickSelectEdgeOwners));
  }
  HUD_DualMeterUpdate();
  HUD_TimerUpdate();
  HUD_RaceUpdate();
  FADE_Update();
  return 1;
}

void HUD_BeginDraw() {
  HUD_EnableColorCodes(true);
  // Forgetting the cached state must come before HUD_Begin2D; otherwise its switch to untextured
  // drawing could be skipped on the strength of a stale cache.
  HUD_ResetDrawState();
  HUD_Begin2D();
  HUD_SetHighlightColor(0x8000FF80u);
  HUD_SetTextColor(0xFFFFFFFFu);
}

void HUD_Draw() {
  if (!s.loaded) return;
  HUD_BeginDraw();
  DEFER_RunAll(&HUD_EarlyDrawCalls);
  // Hiding leaves out these six widgets only; the deferred calls, quick select, the pop-up and the
  // help box are still reached.
  if (!s.hidden) {
    HUD_CornerDraw();
    HUD_PanelsDraw();
    HUD_DualMeterDraw();
    HUD_TimerDraw();
    HUD_GaugeDraw();
    HUD_RaceDraw();
  }
  HUD_SetTextColor(0xFFFFFFFFu);
  if (HUD_FaderHidden()) QUICKSELECT_Draw();
  DEFER_RunAll(&HUD_LateDrawCalls);
  HUD_PopupDraw();
  HUD_HelpDraw();
  HUD_End2D();
}

// Differs from HUD_Begin2DFrame only in leaving out HUD_DialogDrawBox.
void HUD_Begin2DFrameB() {
  HUD_Begin2D();
  HUD_EnableColorCodes(true);
  HUD_SaveIndicatorDraw();
  HUD_DialogDraw();
}

void HUD_Begin2DFrame() {
  HUD_Begin2D();
  HUD_EnableColorCodes(true);
  HUD_DialogDrawBox();
  HUD_SaveIndicatorDraw();
  HUD_DialogDraw();
}

void HUD_HostCallbackNop() {}
void HUD_HostCallbackNop2() {}

bool HUD_IsLoaded() { return s.loaded != 0; }
uint32_t HUD_LoadCount() { return s.loads; }
void HUD_SetHidden(bool hidden) { s.hidden = hidden ? 1 : 0; }
bool HUD_IsHidden() { return s.hidden != 0; }
const PakkReader* HUD_SpritePackage() { return &s.sprites; }

void HUD_FrameModuleReset() {
  // Comes before the record is cleared, while the layout's buffer pointer is still held.
  HUD_UnloadLayout();
  s = Frame{};
  DEFER_Clear(&HUD_EarlyDrawCalls);
  DEFER_Clear(&HUD_LateDrawCalls);
}

// Both edges move by the same amount, so the width is kept.
void HUD_RectSetCenterX(HudRect& r, int32_t x) {
  const int32_t d = x - HUD_RectCenterX(r);
  r.left += d, r.right += d;
}
void HUD_RectSetCenterY(HudRect& r, int32_t y) {
  const int32_t d = y - HUD_RectCenterY(r);
  r.top += d, r.bottom += d;
}
// Negative amounts grow the rectangle. Edges that cross are swapped back into order: 0 to 10 with
// dx 8 gives 8 and 2, stored as 2 to 8. The amounts are first cut to 16 bits.
void HUD_RectInset(HudRect& r, int32_t dx, int32_t dy) {
  dx = int16_t(dx), dy = int16_t(dy);
  r.left += dx, r.right -= dx, r.top += dy, r.bottom -= dy;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
}
// The inset is the same on both sides, so an odd difference leaves the result one off: 100 fitted
// to 61 insets by 19 and gives 62.
void HUD_RectFitWidth(HudRect& r, int32_t w) { HUD_RectInset(r, (HUD_RectWidth(r) - w) / 2, 0); }
void HUD_RectFitHeight(HudRect& r, int32_t h) { HUD_RectInset(r, 0, (HUD_RectHeight(r) - h) / 2); }
// Both edges count as inside.
void HUD_RectClampPoint(const HudRect& r, int32_t* x, int32_t* y) {
  *x = std::max(r.left, std::min(*x, r.right));
  *y = std::max(r.top, std::min(*y, r.bottom));
}
// t is not limited to 0 to 1: from left 10 and width 100, 0.25 gives 35 and 1.5 gives 160.
int32_t HUD_RectLerpX(const HudRect& r, float t) { return int32_t(float(r.left) + float(HUD_RectWidth(r)) * t); }
