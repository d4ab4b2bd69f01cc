/*
 * Keeps one level map at a time in file-wide state: a working bit mask, a control picture that
 * splits the map into regions, and an obscure and a reveal picture. HUDMAP_InitForLevel picks the
 * sub-map and decodes its mask from the game state, then HUDMAP_Update turns the hero's position
 * into a pixel and sets mask bits around it, swapping masks when the sub-map changes. The control
 * picture must be loaded before anything can be revealed, because a cleared one is all region 0.
 * HUDMAP_SaveCurrent packs the mask back, and HUDMAP_BuildShownImage merges the reveal picture
 * into the obscure one, so it needs both pictures loaded first.
 */
#include "HUD/hudmap.h"

#include <cstdio>
#include <cstring>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/grind.h"
#include "CORE/Player/weapon.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/UTIL/PSPGIM.h"
#include "ENGINE/texture.h"
#include "HUD/rle.h"
#include "SHARED/IO/wobfile.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kSrc = "HUD/hudmap";
constexpr int32_t kLevels = 11, kSubMaps = 3;
constexpr uint32_t kSide = 512;

// Ties a pixel rectangle of a map picture (x0 to y1, ends inclusive) to a world rectangle on the x
// and z axes. The table leaves prepared and the fields after it zero; Prepared fills them on first
// use.
struct MapDesc {
  const char* name;
  float x0, y0, x1, y1;
  float minX, minZ, maxX, maxZ;
  int32_t slot;
  uint8_t prepared;
  float invW, invH, pw, ph;
};

// Indexed by level, then sub-map. Entries are filled from the front and a null name marks the end.
// Sub-maps may share a picture name and a slot: both of level 4's use Map04a and slot 4, so they
// add to one mask in different rectangles. Slot numbers need not follow sub-map order, as level 7
// has 7, 9, 8.
MapDesc s_maps[kLevels][kSubMaps] = {
    {},
    {{"Map01", 0, 0, 511, 511, -172.866f, -123.693f, 132.088f, 181.260f, 0}},
    {{"Map02", 84, 166, 414, 490, -67.371f, -64.804f, 106.471f, 104.773f, 1},
     {"Map02a", 0, 0, 511, 511, 50.359f, -166.318f, 150.359f, -66.318f, 2}},
    {{"Map03", 0, 0, 511, 511, -201.638f, -234.656f, 234.656f, 201.638f, 3}},
    {{"Map04a", 0, 219, 150, 370, -178.787f, -28.878f, -13.719f, 136.190f, 4},
     {"Map04a", 145, 66, 511, 432, -12.938f, -49.395f, 151.486f, 115.029f, 4}},
    {{"Map05", 0, 0, 511, 511, -136.683f, -156.669f, 125.487f, 105.501f, 5}},
    {{"Map06", 0, 0, 511, 511, -111.022f, -107.755f, 104.488f, 107.755f, 6}},
    {{"Map07a", 330, 330, 511, 511, -37.790f, 218.336f, 18.574f, 274.700f, 7},
     {"Map07a", 0, 0, 424, 424, -254.764f, -69.907f, -59.140f, 125.717f, 9},
     {"Map07b", 0, 0, 511, 511, -135.857f, -275.629f, 66.653f, -73.119f, 8}},
    {{"Map08", 0, 0, 511, 511, -136.747f, -111.562f, 99.669f, 124.854f, 10}},
    {{"Map09a", 0, 0, 511, 511, 19.331f, -100.476f, 209.613f, 89.806f, 11},
     {"Map09b", 0, 0, 511, 511, -206.474f, -116.667f, -14.672f, 75.125f, 12}},
    {{"Map10", 0, 0, 511, 511, -46.934f, -186.944f, 333.394f, 193.384f, 13}},
};

struct State {
  int32_t level = 0, sub = 0;
  uint8_t loaded = 0, picturesStale = 1, controlStale = 1, busy = 0;
  // The working mask did not decode from its slot: it is not written back, so the slot keeps
  // whatever it holds (a later fix of the save, or a bug report, can still read it).
  uint8_t maskBroken = 0;
  uint32_t reportedSlots = 0;  // slots whose failure to decode was reported (bit per slot)
  int32_t slots[2] = {-1, -1};  // obscure, reveal
  uint8_t* pixels[2] = {nullptr, nullptr};
};
State s;
alignas(16) uint8_t s_pictures[2][HUDMAP_PICTURE_BYTES];  // obscure, reveal
alignas(16) uint8_t s_control[HUDMAP_PICTURE_BYTES];
uint8_t s_mask[HUDMAP_MASK_BYTES];
uint8_t s_scratch[HUDMAP_SLOT_BYTES];

// The one bounds check for the table: a bad level, a bad sub-map and an unfilled entry all give
// null.
const MapDesc* Desc(int32_t level, int32_t sub) {
  if (!HUDMAP_IsValidLevel(level) || sub < 0 || sub >= kSubMaps) return nullptr;
  const MapDesc* d = &s_maps[level][sub];
  return d->name ? d : nullptr;
}

// Caches the reciprocals and pixel extents so that each conversion only multiplies. The table's
// world rectangles must have a non-zero width and depth, since both are divided by here.
MapDesc* Prepared(int32_t level, int32_t sub) {
  MapDesc* d = const_cast<MapDesc*>(Desc(level, sub));
  if (d && !d->prepared) {
    d->invW = 1.0f / (d->maxX - d->minX);
    d->invH = 1.0f / (d->maxZ - d->minZ);
    d->pw = d->x1 - d->x0;
    d->ph = d->y1 - d->y0;
    d->prepared = 1;
  }
  return d;
}

// A pair without a map resolves to slot 0, which is also level 1's slot, so code that writes
// through this pointer must know the pair is real.
uint8_t* Slot(int32_t level, int32_t sub) {
  GameStateBlock* b = GS_GetBlock();
  return b ? b->mapSlots[HUDMAP_SaveSlot(level, sub)] : nullptr;
}

// Reads up to one picture buffer of a map file; false when it does not open.
bool ReadFile(const char* pattern, const char* name, uint8_t* buffer) {
  char path[128];
  std::snprintf(path, sizeof path, pattern, name);
  const int f = WOB_fopen(path, "r");
  if (!f) return false;
  // Up to one buffer: a shorter file is read whole, a longer one cut at the buffer's end.
  const uint32_t size = WOB_GetFileSize(path);
  WOB_fread(buffer, 1, size < HUDMAP_PICTURE_BYTES ? size : HUDMAP_PICTURE_BYTES, f);
  WOB_fclose(f);
  return true;
}

// Changes one half of a byte and keeps its neighbour. Pixel (5, 2) is the low nibble of byte 2 *
// 256 + 2 = 514. Only the low four bits of v are used, and callers check the coordinates.
void SetNibble(uint8_t* pixels, uint32_t x, uint32_t y, uint32_t v) {
  uint8_t& b = pixels[y * 256 + x / 2];
  b = (x & 1) ? uint8_t((b & 0xF0u) | (v & 0xFu)) : uint8_t((b & 0x0Fu) | (v & 0xFu) << 4);
}

// A row is 64 bytes with the leftmost pixel in the top bit: pixel (10, 1) is in byte 65 under the
// mask 0x20.
bool MaskBit(uint32_t x, uint32_t y) { return (s_mask[y * 64 + x / 8] >> (7 - (x & 7))) & 1; }
void SetMaskBit(uint32_t x, uint32_t y, bool on) {
  uint8_t& b = s_mask[y * 64 + x / 8];
  const uint8_t bit = uint8_t(0x80u >> (x & 7));
  b = on ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

// The shown image writes 512 x 512 nibbles straight into the picture: only a linear 512 x 512
// 4-bit picture has room for them.
// Loads the mask of (level, sub) into the working mask; a stream that does not decode leaves the
// working mask marked as not to be saved, and is reported the first time only.
bool LoadMaskOrReport(int32_t level, int32_t sub) {
  s.maskBroken = HUDMAP_LoadMask(level, sub) ? 0 : 1;
  // Slot numbers stay below 14, so one 32-bit word has a bit for each.
  const uint32_t bit = 1u << HUDMAP_SaveSlot(level, sub);
  if (s.maskBroken && !(s.reportedSlots & bit)) {
    s.reportedSlots |= bit;
    ERR_SetContext(ERR_WARNING, "HUDMAP_LoadMask", kSrc, __LINE__, "");
    ERR_Report("Map reveal mask %d of level %d does not decode; its slot is kept as it is and not saved.",
               int(HUDMAP_SaveSlot(level, sub)), int(level));
  }
  return !s.maskBroken;
}

// SetNibble checks no bounds, so a smaller picture would be written past its end. An unregistered
// slot or a missing image header fails the test too.
bool IsMapPicture(int32_t slot) {
  const GIM_Picture* p = slot >= 0 ? TEX_GetPicture(slot) : nullptr;
  const GIM_ImageHeader* image = p ? p->image : nullptr;
  return image && image->width == kSide && image->height == kSide && image->format == 4 && image->order == 0;
}

}  // namespace

// The cast turns negative levels into huge values, so one comparison rejects both ends. Level 0
// passes although it has no map.
bool HUDMAP_IsValidLevel(int32_t level) { return uint32_t(level) <= 10; }

bool HUDMAP_IsActive() { return s.loaded && !s.busy && !HUDMAP_IsSuspended(); }

// A pair without a map leaves the current selection unchanged.
int HUDMAP_SelectMap(int32_t level, int32_t sub) {
  if (!Desc(level, sub)) return 0;
  s.level = level;
  s.sub = sub;
  return 1;
}

// The first rectangle holding the point wins. The result 0 means either the first sub-map or no
// match, so a hero in the gap between level 4's two rectangles counts as being in sub-map 0.
int32_t HUDMAP_FindSubMap(int32_t level, const VEC4* position) {
  if (!HUDMAP_IsValidLevel(level) || !position) return 0;
  for (int32_t sub = 0; sub < kSubMaps; ++sub) {
    const MapDesc* d = Desc(level, sub);
    if (!d) break;
    if (position->x >= d->minX && position->x <= d->maxX && position->z >= d->minZ && position->z <= d->maxZ)
      return sub;
  }
  return 0;
}

const char* HUDMAP_GetMapName(int32_t level, int32_t sub) {
  const MapDesc* d = Desc(level, sub);
  return d ? d->name : nullptr;
}

int32_t HUDMAP_SaveSlot(int32_t level, int32_t sub) {
  const MapDesc* d = Desc(level, sub);
  return d ? d->slot : 0;
}

// Refuses while a map is loaded; HUDMAP_ModuleReset clears that. No files are read here: both
// stale flags are raised so that the next image load fetches them.
int HUDMAP_InitForLevel(int32_t level, const VEC4* position) {
  if (!HUDMAP_IsValidLevel(level) || s.loaded) return 0;
  const int32_t sub = HUDMAP_FindSubMap(level, position);
  if (!LoadMaskOrReport(level, sub) || !HUDMAP_SelectMap(level, sub)) return 0;
  HUDMAP_MarkStale();
  s.loaded = 1;
  return 1;
}

int HUDMAP_LoadControlFile(int32_t level, int32_t sub) {
  if (!HUDMAP_IsValidLevel(level)) return 0;
  // The level and sub-map are not compared with what is in the buffer, so a caller that changes
  // maps must raise controlStale first.
  if (!s.controlStale) return 1;
  const char* name = HUDMAP_GetMapName(level, sub);
  if (!name || !ReadFile("ART/HUD/TEXTURES/MAPS/%s_ctrlfile.4bt", name, s_control)) return 0;
  s.controlStale = 0;
  return 1;
}

int HUDMAP_LoadImages(int32_t level, int32_t sub) {
  if (!HUDMAP_IsValidLevel(level)) return 0;
  const char* name = HUDMAP_GetMapName(level, sub);
  static const char* const kFiles[2] = {"ART/HUD/TEXTURES/MAPS/%s_Obscure.gim", "ART/HUD/TEXTURES/MAPS/%s_Reveal.gim"};
  bool opened[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    // A picture that does not open does not stop the other from loading, but the pictures then
    // stay stale and the call returns 0.
    if (!name || !ReadFile(kFiles[i], name, s_pictures[i])) continue;
    opened[i] = true;
    s.slots[i] = TEX_RegisterData(s_pictures[i], HUDMAP_PICTURE_BYTES, false, false, true);
    s.pixels[i] = s.slots[i] >= 0 ? static_cast<uint8_t*>(TEX_GetPixels(s.slots[i])) : nullptr;
  }
  const int control = HUDMAP_LoadControlFile(level, sub);
  // Success means that the files were read; whether the textures registered is checked through the
  // slots and pixel pointers.
  if (!(opened[0] && opened[1] && control)) return 0;
  s.picturesStale = 0;
  return 1;
}

int HUDMAP_LoadCurrentImages() { return HUDMAP_LoadImages(s.level, s.sub); }

bool HUDMAP_ImagesLoaded() { return s.slots[0] != -1 && s.slots[1] != -1; }
int32_t HUDMAP_ShownTexture() { return s.slots[0]; }
bool HUDMAP_NeedsReload() { return s.picturesStale || s.controlStale; }
void HUDMAP_MarkStale() { s.picturesStale = s.controlStale = 1; }

int HUDMAP_LoadMask(int32_t level, int32_t sub) {
  const uint8_t* slot = Slot(level, sub);
  if (!slot) return 0;
  RleState r;
  // Decodes straight into the working mask, so a failed decode can leave it partly overwritten.
  // Bounding the source to the slot makes a damaged stream end with an error instead of running
  // into the next slot.
  RLE_InitDecoder(&r, slot, s_mask, 0, HUDMAP_MASK_BYTES, 0);
  RLE_BoundSource(&r, HUDMAP_SLOT_BYTES);
  while (RLE_DecodeStep(&r, 1) != RLE_FINISHED) {
  }
  return r.error == 0;
}

int HUDMAP_LoadCurrentMask() { return HUDMAP_LoadMask(s.level, s.sub); }

// The mask is packed into scratch and copied into its slot only once whole, so a mask that does
// not fit leaves the slot's previous stream readable.
int HUDMAP_SaveMask(int32_t level, int32_t sub) {
  uint8_t* slot = Slot(level, sub);
  if (!slot) return 0;
  RleState r;
  RLE_InitEncoder(&r, s_mask, s_scratch, HUDMAP_MASK_BYTES, HUDMAP_SLOT_BYTES, 0);
  while (RLE_EncodeStep(&r, 1) != RLE_FINISHED) {
  }
  if (r.error) {
    ERR_SetContext(ERR_WARNING, "HUDMAP_SaveMask", kSrc, __LINE__, "");
    ERR_Report("Map reveal mask of level %d does not pack into its slot; the slot keeps its last mask.", int(level));
    return 0;
  }
  // Copies just the packed length; slot bytes beyond it keep their earlier content.
  std::memcpy(slot, s_scratch, size_t(r.position));
  return 1;
}

// Only a loaded map has a mask of its own: without one (a level without a map, or one whose slot
// did not decode) the working mask belongs to no slot, and writing it would land in another
// level's slot.
int HUDMAP_SaveCurrent() { return s.loaded && !s.maskBroken ? HUDMAP_SaveMask(s.level, s.sub) : 0; }

int HUDMAP_ResetAllMasks() {
  GameStateBlock* b = GS_GetBlock();
  // The working mask is cleared even when there is no game state to write to.
  std::memset(s_mask, 0, sizeof s_mask);
  if (!b) return 1;
  std::memset(b->mapBytes, 0, sizeof b->mapBytes);
  for (uint32_t i = 0; i < HUDMAP_SLOTS; ++i) {
    uint8_t* slot = b->mapSlots[i];
    // Each slot gets a ready-made stream that decodes to an empty mask, so a fresh game loads
    // without a decode error. It takes 12 + 2 * 256 = 524 bytes; the rest of the slot is
    // untouched.
    static const uint8_t kHeader[12] = {'R', 'E', '0', '0', 0x00, 0x80, 0, 0, 0x0C, 0x02, 0, 0};
    std::memcpy(slot, kHeader, sizeof kHeader);
    for (uint32_t r = 0; r < 256; ++r) {
      slot[12 + 2 * r] = 0xFF;
      slot[13 + 2 * r] = 0x00;
    }
  }
  return 1;
}

void HUDMAP_Update(const VEC4* position) {
  if (!HUDMAP_IsActive() || !position) return;
  const int32_t old = s.sub;
  HUDMAP_SelectMap(s.level, HUDMAP_FindSubMap(s.level, position));
  if (s.sub != old) {
    s.picturesStale = 1;
    // Must come before the load, which overwrites the working mask. It names the old sub-map
    // because the selection has already moved. Where two sub-maps share a slot, this order carries
    // the first one's marks into the second.
    if (!s.maskBroken) HUDMAP_SaveMask(s.level, old);
    LoadMaskOrReport(s.level, s.sub);
    // Without this the load below would return early and the reveal would test the previous
    // sub-map's regions. The pictures are left stale, for whoever asks HUDMAP_NeedsReload.
    s.controlStale = 1;
    HUDMAP_LoadControlFile(s.level, s.sub);
  }
  HUDMAP_RevealAt(position);
}

void HUDMAP_WorldToMap(float* x, float* y, float worldX, float worldZ) {
  if (!HUDMAP_IsActive()) return;
  const MapDesc* d = Prepared(s.level, s.sub);
  if (!d) return;
  *x = (worldX - d->minX) * d->invW * d->pw + d->x0 + 1.0f;
  *y = (worldZ - d->minZ) * d->invH * d->ph + d->y0 + 1.0f;
}

void HUDMAP_RevealAt(const VEC4* position) {
  // The negative start values survive when the conversion does nothing, and the test below then
  // drops the call.
  float x = -1.0f, y = -1.0f;
  HUDMAP_WorldToMap(&x, &y, position->x, position->z);
  // The upper limit keeps the 16-bit cast from wrapping a far position back onto the map, as 65541
  // would become 5.
  if (x < 0.0f || y < 0.0f || x >= 65536.0f || y >= 65536.0f) return;
  HUDMAP_RevealAround(uint16_t(int32_t(x)), uint16_t(int32_t(y)));
}

void HUDMAP_RevealAround(uint32_t x, uint32_t y) {
  x &= 0xFFFFu;
  y &= 0xFFFFu;
  if (x >= kSide || y >= kSide || !HUDMAP_IsActive()) return;
  // The hero's own region decides what can be uncovered; standing in region 0 uncovers nothing.
  const uint32_t r = HUDMAP_Nibble(s_control, x, y);
  // Starting at 0 near the top or left edge keeps coordinates from going below zero, but also
  // skips the pixels before the hero: from (3, 3), pixel (10, 3) is set and (2, 3) is not.
  for (int32_t i = y < 8 ? 0 : -8; i <= 8; ++i) {
    for (int32_t j = x < 8 ? 0 : -8; j <= 8; ++j) {
      const uint32_t cx = x + j, cy = y + i;
      // Offset (7, 0) gives 49 and is in; (5, 5) gives 50 and is out.
      if (cx >= kSide || cy >= kSide || i * i + j * j >= 50) continue;
      const uint32_t v = HUDMAP_Nibble(s_control, cx, cy);
      if (v != 0 && v == r) SetMaskBit(cx, cy, true);
    }
  }
}

int HUDMAP_IsRevealed(uint32_t x, uint32_t y) {
  if (!HUDMAP_IsActive() || x >= kSide || y >= kSide) return 0;
  return MaskBit(x, y);
}

void HUDMAP_SetPixel(uint32_t x, uint32_t y, uint32_t value, uint32_t target) {
  if (!HUDMAP_IsActive() || x >= kSide || y >= kSide) return;
  if (target == 3) {
    SetMaskBit(x, y, value & 1);
    return;
  }
  // Targets 0 and 1 are the reveal and obscure pictures, the reverse of their order in the pixels
  // array. Other targets are ignored, as is a picture not yet loaded.
  uint8_t* pixels = target == 0 ? s.pixels[1] : target == 1 ? s.pixels[0] : target == 2 ? s_control : nullptr;
  if (pixels) SetNibble(pixels, x, y, value);
}

int HUDMAP_BuildShownImage() {
  if (!HUDMAP_IsActive()) return 0;
  if (!IsMapPicture(s.slots[0]) || !IsMapPicture(s.slots[1]) || !s.pixels[0] || !s.pixels[1]) {
    ERR_SetContext(ERR_WARNING, "HUDMAP_BuildShownImage", kSrc, __LINE__, "");
    ERR_Report("Map pictures of %s are not 512 x 512 4-bit pictures; no map is shown.",
               HUDMAP_GetMapName(s.level, s.sub) ? HUDMAP_GetMapName(s.level, s.sub) : "?");
    return 0;
  }
  const bool w = WEAPON_IsOwned(23, -1) != 0;
  const bool f = GS_GetFlag(156, 0xFF) != 0;
  const bool level4 = s.level == 4;
  // The obscure picture is overwritten in place, so pixels from an earlier build stay until the
  // file is loaded again.
  uint8_t* obscure = s.pixels[0];
  const uint8_t* reveal = s.pixels[1];
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t v = HUDMAP_Nibble(reveal, x, y);
      // Tested before the mask, so on level 4 these two values are replaced whether revealed or
      // not: 4 becomes 2 and 9 becomes 3.
      if (level4 && (w || f) && (v == 4 || v == 9)) {
        SetNibble(obscure, x, y, v == 4 ? 2 : 3);
      } else if (MaskBit(x, y)) {
        SetNibble(obscure, x, y, v == 5 ? 14 : v);
      } else if (w) {
        // Comes before the flag's case, so when both conditions hold an unseen 5 is shown as 5,
        // not 13. Other unseen pixels keep the obscure picture's value.
        if (v == 5) SetNibble(obscure, x, y, v);
      } else if (level4 && f && v == 5) {
        SetNibble(obscure, x, y, 13);
      }
    }
  }
  return 1;
}

int32_t HUDMAP_GetCurrentLevel() { return HUDMAP_IsActive() ? s.level : -1; }
int32_t HUDMAP_GetCurrentSubMap() { return HUDMAP_IsActive() ? s.sub : -1; }

// The borrower may overwrite the buffer, so the pictures are marked stale at once. An index above
// 1 returns null without suspending anything.
uint8_t* HUDMAP_LockImage(uint32_t n) {
  if (n > 1) return nullptr;
  HUDMAP_MarkStale();
  s.busy = 1;
  return s_pictures[n];
}

// The busy mark is a flag, not a count: one call ends every outstanding loan. It reloads nothing,
// so HUDMAP_NeedsReload still holds.
void HUDMAP_Unlock() { s.busy = 0; }

// Leaves the game state's slots alone, so an unsaved working mask is lost. Clearing the control
// picture means no region can be revealed until one is loaded.
void HUDMAP_ModuleReset() {
  s = State{};
  std::memset(s_mask, 0, sizeof s_mask);
  std::memset(s_control, 0, sizeof s_control);
}
uint8_t* HUDMAP_WorkingMask() { return s_mask; }
uint8_t* HUDMAP_ControlPicture() { return s_control; }
uint8_t* HUDMAP_PicturePixels(uint32_t n) { return n < 2 ? s.pixels[n] : nullptr; }
