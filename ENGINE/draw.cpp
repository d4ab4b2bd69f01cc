// The draw queue: buffers, items, callbacks, hooks, the sort and the layer index.
#include "ENGINE/draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/draw_internal.h"
#include "ENGINE/texture.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"

// Queued batches live in one global state, g_draw, and pass from the update to the draw side
// through it. Producers take vertices from the current data half and push items that point at
// them; DRAW_SortItems then runs the deferred callbacks, sorts and fills layerIndex, from which
// DRAW_DrawLayers cuts its ranges. Reservations must come before DRAW_AllocBuffers,
// DRAW_BeginFrame before a frame's pushes, and DRAW_SortItems and DRAW_FlipVertexBuffers before
// its layers are drawn. When the buffers are absent, reservations give null and pushes give 0, but
// callbacks and hooks still run.
const DRAW_Format DRAW_Formats[DRAW_FORMATS] = {
    {0x800102, 10, 2}, {0x80011E, 16, 4}, {0x80011C, 12, 4}, {0x000102, 10, 2}, {0x00011E, 16, 4},
    {0x000182, 16, 4}, {0x00019E, 20, 4}, {0x000183, 20, 4}, {0x00019F, 24, 4}, {0x00019C, 16, 4},
};

DrawQueue g_draw;

namespace {

constexpr uint32_t kDataCategory = 17;
constexpr const char* kSource = "ENGINE/draw";

// A GE command word has 8 bits of opcode and 24 of argument, so the float loses its lowest 8
// mantissa bits: 1.0f is 0x3F800000 and becomes 0x3F8000.
uint32_t FloatArg(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits >> 8;
}

// Must agree with what WriteStateBlock writes, as callers size memory by it. The leading 1 is the
// closing RET word; with all four flags the block is 1 + 13 + 2 + 2 + 3 = 21 words.
uint32_t StateBlockWords(uint32_t flags) {
  return 1 + (flags & DRAW_STATE_WORLD ? 13 : 0) + (flags & DRAW_STATE_TEX_OFFSET ? 2 : 0) +
         (flags & DRAW_STATE_TEX_SCALE ? 2 : 0) + (flags & DRAW_STATE_AMBIENT ? 3 : 0);
}

// Writes the groups in a fixed order and returns the word behind the block, so that blocks can be
// packed one after another. The world pointer is read only when its flag is set.
uint32_t* WriteStateBlock(uint32_t* w, const DRAW_StateRecord& r, uint32_t flags) {
  if (flags & DRAW_STATE_WORLD) {
    *w++ = 0x3A000000u;
    for (int i = 0; i < 12; ++i) *w++ = 0x3B000000u | FloatArg(r.world->m[i]);
  }
  if (flags & DRAW_STATE_TEX_OFFSET) {
    *w++ = 0x4A000000u | FloatArg(r.uOffset);
    *w++ = 0x4B000000u | FloatArg(r.vOffset);
  }
  if (flags & DRAW_STATE_TEX_SCALE) {
    *w++ = 0x48000000u | FloatArg(r.uScale);
    *w++ = 0x49000000u | FloatArg(r.vScale);
  }
  // All ones in ambient means lighting off, so the enable word gets 0 then. The colour is split
  // because 32 bits do not fit one argument: the low 24 bits go first, the top 8 in a word of
  // their own.
  if (flags & DRAW_STATE_AMBIENT) {
    *w++ = 0x17000000u | (r.ambient != 0xFFFFFFFFu ? 1u : 0u);
    *w++ = 0x5C000000u | (r.ambient & 0xFFFFFFu);
    *w++ = 0x5D000000u | (r.ambient >> 24);
  }
  *w++ = 0x0B000000u;
  return w;
}

// Chains all hook nodes into the free list and empties the heads. DRAW_BeginFrame calls this too,
// so a hook lasts one frame and has to be added again for the next.
void ResetHooks() {
  for (uint32_t i = 0; i < DRAW_MAX_HOOKS; ++i) g_draw.hooks[i].next = i + 1 < DRAW_MAX_HOOKS ? &g_draw.hooks[i + 1] : nullptr;
  g_draw.freeHooks = &g_draw.hooks[0];
  for (auto& h : g_draw.hookHeads) h = nullptr;
}

// Later shortages stay silent, since the flag holds until DRAW_Shutdown replaces the queue state.
void Reported(const char* what) {
  if (g_draw.reportedShortage) return;
  g_draw.reportedShortage = true;
  ERR_SetContext(1, "DRAW_AllocBuffers", kSource, __LINE__, "draw");
  ERR_Report("draw queue: the pool cannot give the %s; nothing is queued this level", what);
}

// Items order by key (unsigned), subKey, vertsPerPrim and stateFlags, then push order; the order
// is total, so any sort gives the same result.
inline uint64_t SortWord(const DRAW_Item& x) {
  // The layer is the top five bits of key and so of this word, which makes the items of a layer
  // adjacent after sorting. With subKey 2, vertsPerPrim 4 and stateFlags 1 the low half is
  // 0x00020401.
  return uint64_t(x.key) << 32 | uint32_t(x.subKey) << 16 | uint32_t(x.vertsPerPrim) << 8 | x.stateFlags;
}

// The items stand in push order, so a stable sort by the other fields gives the order: a radix sort
// of the 64-bit sort word a byte at a time, leaving out bytes that every item shares.
void RadixSort(DRAW_Item* items, DRAW_Item* scratch, uint32_t n) {
  if (n < 2) return;
  DRAW_Item* from = items;
  DRAW_Item* to = scratch;
  for (uint32_t shift = 0; shift < 64; shift += 8) {
    uint32_t count[256] = {};
    for (uint32_t i = 0; i < n; ++i) ++count[(SortWord(from[i]) >> shift) & 0xFF];
    // If the first item's byte value occurs n times, the items agree in this byte and the pass
    // would move nothing. The arrays are not swapped then, so from still names the current data.
    if (count[(SortWord(from[0]) >> shift) & 0xFF] == n) continue;
    uint32_t start = 0;
    // Turns counts into the first output slot of each byte value: counts 3, 0, 2 become 0, 3, 3.
    for (uint32_t& c : count) {
      const uint32_t k = c;
      c = start;
      start += k;
    }
    // Walking forward and advancing the slot after each write keeps items with equal bytes in
    // their earlier order. The later passes rely on that, and so does push order among equal
    // items.
    for (uint32_t i = 0; i < n; ++i) to[count[(SortWord(from[i]) >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  // After an odd number of passes the result stands in the scratch half, while the rest of the
  // queue reads items.
  if (from != items) std::memcpy(items, from, n * sizeof(DRAW_Item));
}

// qsort is not stable, so the registration index decides last and callbacks with equal fields run
// in the order they were added. Indices stay below 128, so the subtraction cannot overflow.
int CompareCallbacks(const void* a, const void* b) {
  const DrawCallback& x = *static_cast<const DrawCallback*>(a);
  const DrawCallback& y = *static_cast<const DrawCallback*>(b);
  if (x.key != y.key) return x.key < y.key ? -1 : 1;
  if (x.sort16 != y.sort16) return x.sort16 < y.sort16 ? -1 : 1;
  if (x.sort8 != y.sort8) return x.sort8 < y.sort8 ? -1 : 1;
  return int(x.index) - int(y.index);
}

// Derives the pixel-space values of a view from its worldToClip, which must be set before. The
// offsets ox and oy are taken off the viewport centre to give target pixels. Without a projection
// the scales are just the half sizes.
void DeriveView(DRAW_View& v, int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t ox, int32_t oy,
                int32_t depthOffset, const MATRIX4* projection) {
  v.centreX = float(cx - ox);
  v.centreY = float(cy - oy);
  v.depthCentre = 32767.5f + float(depthOffset);
  v.halfWidth = float(w / 2);
  v.halfHeight = float(h / 2);
  v.scaleX = projection ? projection->m[0] * v.halfWidth : v.halfWidth;
  v.scaleY = projection ? projection->m[5] * v.halfHeight : v.halfHeight;
  // Column c of the screen matrix is element c of each row.
  for (int r = 0; r < 4; ++r) {
    const float* in = &v.worldToClip.m[r * 4];
    float* out = &v.screen.m[r * 4];
    out[0] = in[0] * v.halfWidth;
    // Clip y points up and screen y down, hence the minus. Depth is reversed as well: with no
    // depth offset, z/w of -1 lands at 65535 and +1 at 0 once depthCentre is added.
    out[1] = in[1] * -v.halfHeight;
    out[2] = in[2] * -32767.5f;
    out[3] = in[3];
  }
}

MATRIX4 Identity() {
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

}  // namespace

// ---- Set-up ---------------------------------------------------------------------------------------

void DRAW_ResetReservations() {
  g_draw.reservedItems = 0;
  g_draw.dataHalf = 0;
  g_draw.commandHalf = 0;
}

// Requests combine by maximum, not by sum: 100 items and 4096 data bytes followed by 300 and 1000
// leave 300 items and a half of 2048 bytes. After DRAW_AllocBuffers a call has no effect.
void DRAW_Reserve(uint32_t items, uint32_t dataBytes, uint32_t commandBytes) {
  if (g_draw.allocated) return;
  g_draw.reservedItems = std::max(g_draw.reservedItems, items);
  g_draw.dataHalf = std::max(g_draw.dataHalf, dataBytes / 2);
  g_draw.commandHalf = std::max(g_draw.commandHalf, commandBytes / 2);
}

void DRAW_AllocBuffers() {
  if (g_draw.allocated) return;
  // Set before anything is tried, so a failed attempt is not repeated until DRAW_Shutdown.
  g_draw.allocated = true;
  ResetHooks();
  // With no data reserved the queue stays off without a report; ready remains false.
  if (g_draw.dataHalf == 0) return;
  // Items carry a 16-bit sequence.
  g_draw.reservedItems = std::min<uint32_t>(g_draw.reservedItems, 0x10000u);
  auto* data = static_cast<uint8_t*>(MEM_AllocUncached(2 * g_draw.dataHalf, kDataCategory, kSource, __LINE__));
  auto* command = static_cast<uint8_t*>(
      g_draw.commandHalf ? MEM_AllocUncached(2 * g_draw.commandHalf, kDataCategory, kSource, __LINE__) : nullptr);
  // One allocation holds two arrays of the reserved size: the items and, behind them, the scratch
  // space RadixSort needs.
  auto* items = static_cast<DRAW_Item*>(
      g_draw.reservedItems ? MEM_Alloc(2 * g_draw.reservedItems * sizeof(DRAW_Item), 0, kSource, __LINE__) : nullptr);
  // Room for the default blocks of the flag sets 1 to 15. Each flag occurs in 8 of them, so this
  // is 15 + 8 * 20 = 175 words.
  uint32_t defaultWords = 0;
  for (uint32_t f = 1; f < 16; ++f) defaultWords += StateBlockWords(f);
  auto* defaults = static_cast<uint32_t*>(MEM_Alloc(defaultWords * 4, 0, kSource, __LINE__));
  auto* copies = MEM_AllocUncached(DRAW_COPY_VERTICES * sizeof(DrawCopyVertex), kDataCategory, kSource, __LINE__);
  // The queue's pointers are filled in only after this test, so on a shortage items stays null and
  // DRAW_PushItem refuses.
  if (!data || !command || !items || !defaults || !copies) {
    Reported(!data ? "data buffer" : !command ? "command buffer" : !items ? "item array" : "state blocks");
    return;
  }
  g_draw.data[0] = data;
  g_draw.data[1] = data + g_draw.dataHalf;
  g_draw.command[0] = command;
  g_draw.command[1] = command + g_draw.commandHalf;
  g_draw.items = items;
  g_draw.sortScratch = items + g_draw.reservedItems;
  g_draw.itemEnd = g_draw.reservedItems;
  g_draw.copySprites = static_cast<DrawCopyVertex*>(copies);
  DRAW_BuildCopySprites();
  g_draw.frameColourAtAlloc = VRAM_FrameTarget.colourOffset;
  DRAW_BuildTargetTextureBlock(g_draw.frameTextureBlock[0], &VRAM_FrameTarget);
  DRAW_BuildTargetTextureBlock(g_draw.frameTextureBlock[1], &VRAM_ScreenTarget);
  const MATRIX34 identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  // The neutral state: identity world, no texture offset, unit scale and lighting off.
  const DRAW_StateRecord def = {15, &identity, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu};
  uint32_t* w = defaults;
  // Entry f - 1 holds the block that puts exactly the state of flag set f back to neutral.
  for (uint32_t f = 1; f < 16; ++f) {
    g_draw.defaultBlocks[f - 1] = w;
    w = WriteStateBlock(w, def, f);
  }
  // Comes after the pointers are in place, because DRAW_BeginFrame and DRAW_FlipVertexBuffers use
  // them as soon as this is true.
  g_draw.ready = true;
  DRAW_PostInit();
}

void DRAW_PostInit() {}

// Gives nothing back to the pool. Reservations, views and hooks are lost too, so DRAW_Reserve has
// to be called again before the next DRAW_AllocBuffers.
void DRAW_Shutdown() {
  g_draw = DrawQueue{};
}

bool DRAW_BuffersReady() { return g_draw.ready; }

// ---- Update side ----------------------------------------------------------------------------------

void DRAW_BeginFrame() {
  // The halves alternate, so the vertices written last frame stay untouched during this one.
  g_draw.dataIndex ^= 1;
  g_draw.dataCursor = g_draw.ready ? g_draw.data[g_draw.dataIndex] : nullptr;
  g_draw.dataRemaining = g_draw.ready ? g_draw.dataHalf : 0;
  g_draw.itemCount = 0;
  g_draw.sortedCount = 0;
  // Every fresh frame starts a fresh batch.
  g_draw.mergeKey = 0xFFFFFFFFu;
  // A negative value rules out merging in DRAW_AppendBatch whatever the key is.
  g_draw.mergeVpp = -1;
  g_draw.callbackCount = 0;
  g_draw.quadRemaining = DRAW_QUAD_POOL_BYTES;
  ResetHooks();
}

void MATERIAL_InvalidateCache() {
  g_draw.mergeKey = 0;
  // Key 0 could equal a real batch's key; the -1 is what surely stops the next merge.
  g_draw.mergeVpp = -1;
}

// Null matrices count as identity. The viewport and offset are read here, so a later change to
// them reaches view 0 only with another call.
void DRAW_SetCamera(const MATRIX4* camera, const MATRIX4* projection, const MATRIX4* worldToClip) {
  const MATRIX4 identity = Identity();
  for (DRAW_View& v : g_draw.views) {
    v.camera = camera ? *camera : identity;
    v.worldToClip = worldToClip ? *worldToClip : identity;
  }
  int32_t cx, cy, w, h, ox, oy;
  VRAM_GetViewport(&cx, &cy, &w, &h);
  VRAM_GetOffset(&ox, &oy);
  DeriveView(g_draw.views[0], cx, cy, w, h, ox, oy, 0, projection);
  // The low-resolution view is fixed: its centre is 2048 - 1968 = 80 and 2048 - 2002 = 46, the
  // middle of 160 x 92, and its depth centre lies 64 higher.
  DeriveView(g_draw.views[1], 2048, 2048, 160, 92, 1968, 2002, 64, projection);
}

void* DRAW_ReserveVertices(uint32_t count, uint32_t format) {
  if (!g_draw.dataCursor || format >= DRAW_FORMATS) return nullptr;
  const DRAW_Format& f = DRAW_Formats[format];
  // Rounds up to the format's alignment, which must be a power of two: with align 4, an address
  // ending in 0x1 moves to 0x4 and skip is 3.
  const uintptr_t at = (reinterpret_cast<uintptr_t>(g_draw.dataCursor) + f.align - 1) & ~uintptr_t(f.align - 1);
  const uint32_t skip = uint32_t(at - reinterpret_cast<uintptr_t>(g_draw.dataCursor));
  // 64 bits, so that a huge count cannot wrap to a small size and pass the test below.
  const uint64_t bytes = uint64_t(count) * f.size;
  // The skip is tested first; otherwise the unsigned subtraction could wrap.
  if (skip > g_draw.dataRemaining || bytes > g_draw.dataRemaining - skip) return nullptr;
  // Vertices taken directly belong to no batch, so the next one must not be joined to the last
  // item. DRAW_AppendBatch sets the signature anew after its own call.
  g_draw.mergeKey = 0;
  g_draw.mergeSubKey = 0;
  g_draw.mergeVpp = -1;
  g_draw.dataCursor = reinterpret_cast<uint8_t*>(at) + bytes;
  g_draw.dataRemaining -= skip + uint32_t(bytes);
  return reinterpret_cast<void*>(at);
}

// The byte count is rounded down to the alignment, not to whole vertices, so the caller still has
// to divide by the format's size. The place holds only until something else moves the cursor.
void* DRAW_PeekVertices(uint32_t format, uint32_t* bytesLeft) {
  *bytesLeft = 0;
  if (!g_draw.dataCursor || format >= DRAW_FORMATS) return nullptr;
  const DRAW_Format& f = DRAW_Formats[format];
  const uintptr_t at = (reinterpret_cast<uintptr_t>(g_draw.dataCursor) + f.align - 1) & ~uintptr_t(f.align - 1);
  const uint32_t skip = uint32_t(at - reinterpret_cast<uintptr_t>(g_draw.dataCursor));
  if (skip > g_draw.dataRemaining) return nullptr;
  *bytesLeft = (g_draw.dataRemaining - skip) & ~(f.align - 1);
  return reinterpret_cast<void*>(at);
}

uint32_t DRAW_DataRemaining() { return g_draw.dataRemaining; }

uint32_t* DRAW_BuildStateBlock(const DRAW_StateRecord* state) {
  const uint32_t flags = state ? state->flags & 0xF : 0;
  if (!flags || !g_draw.dataCursor) return nullptr;
  // A world flag without a matrix is refused here, before WriteStateBlock would read through the
  // null pointer.
  if ((flags & DRAW_STATE_WORLD) && !state->world) return nullptr;
  const uintptr_t at = (reinterpret_cast<uintptr_t>(g_draw.dataCursor) + 3) & ~uintptr_t(3);
  const uint32_t skip = uint32_t(at - reinterpret_cast<uintptr_t>(g_draw.dataCursor));
  const uint32_t bytes = StateBlockWords(flags) * 4;
  if (skip > g_draw.dataRemaining || bytes > g_draw.dataRemaining - skip) return nullptr;
  auto* block = reinterpret_cast<uint32_t*>(at);
  WriteStateBlock(block, *state, flags);
  // The merge signature is left alone, yet the moved cursor no longer equals mergeEnd, so the next
  // DRAW_AppendBatch starts a new item.
  g_draw.dataCursor = reinterpret_cast<uint8_t*>(at) + bytes;
  g_draw.dataRemaining -= skip + bytes;
  return block;
}

// Stores the data pointer without copying, so the vertices must stay in place until the item is
// drawn. The count is kept in 16 bits and vertsPerPrim in 8, and callers must stay within that.
int32_t DRAW_PushItem(void* data, uint32_t count, uint32_t key, uint32_t vertsPerPrim, uint32_t subKey,
                      const DRAW_StateRecord* state) {
  if (!g_draw.items || g_draw.itemCount >= g_draw.itemEnd) return 0;
  uint8_t flags = 0;
  uint32_t* block = nullptr;
  // Only the four flags the blocks know are kept; an item whose block does not fit is not pushed,
  // as the emitter would otherwise call the missing block.
  if (state && (state->flags & 0xF)) {
    block = DRAW_BuildStateBlock(state);
    if (!block) return 0;
    flags = uint8_t(state->flags & 0xF);
  }
  DRAW_Item& it = g_draw.items[g_draw.itemCount];
  it.key = key;
  it.subKey = uint16_t(subKey);
  it.vertsPerPrim = uint8_t(vertsPerPrim);
  it.stateFlags = flags;
  it.sequence = uint16_t(g_draw.itemCount);
  it.count = uint16_t(count);
  it.data = data;
  it.stateBlock = block;
  ++g_draw.itemCount;
  return 1;
}

void* DRAW_AppendBatch(uint32_t count, uint32_t key, uint32_t subKey, uint32_t vertsPerPrim) {
  const uint32_t format = DRAW_KeyFormat(key);
  if (!g_draw.dataCursor || format >= DRAW_FORMATS) return nullptr;
  const DRAW_Format& f = DRAW_Formats[format];
  const uintptr_t at = (reinterpret_cast<uintptr_t>(g_draw.dataCursor) + f.align - 1) & ~uintptr_t(f.align - 1);
  // True only when no padding is needed and nothing was taken from the buffer since the last
  // batch; otherwise the two vertex runs would not be contiguous.
  const bool behind = at == reinterpret_cast<uintptr_t>(g_draw.dataCursor) && g_draw.itemCount > 0 &&
                      g_draw.mergeEnd == g_draw.dataCursor;
  DRAW_Item* last = g_draw.itemCount ? &g_draw.items[g_draw.itemCount - 1] : nullptr;
  // Decided before DRAW_ReserveVertices, which clears the signature. The sum must fit the item's
  // 16-bit count: 60000 + 6000 vertices start a new item.
  const bool merge = behind && g_draw.mergeVpp >= 0 && g_draw.mergeKey == key && g_draw.mergeSubKey == subKey &&
                     uint32_t(g_draw.mergeVpp) == vertsPerPrim && last->count + count <= 0xFFFFu;
  // A refused push gives the reservation back: nothing of the batch stays in the buffer.
  uint8_t* const cursor = g_draw.dataCursor;
  const uint32_t remaining = g_draw.dataRemaining;
  const uint32_t mergeKey = g_draw.mergeKey, mergeSubKey = g_draw.mergeSubKey;
  const int32_t mergeVpp = g_draw.mergeVpp;
  void* v = DRAW_ReserveVertices(count, format);
  if (!v) return nullptr;
  if (merge) {
    last->count = uint16_t(last->count + count);
  } else if (!DRAW_PushItem(v, count, key, vertsPerPrim, subKey, nullptr)) {
    // The old signature comes back with the cursor, so a later batch can still extend the last
    // item.
    g_draw.dataCursor = cursor;
    g_draw.dataRemaining = remaining;
    g_draw.mergeKey = mergeKey, g_draw.mergeSubKey = mergeSubKey, g_draw.mergeVpp = mergeVpp;
    return nullptr;
  }
  g_draw.mergeKey = key;
  g_draw.mergeSubKey = subKey;
  g_draw.mergeVpp = int32_t(vertsPerPrim & 0xFF);
  g_draw.mergeEnd = g_draw.dataCursor;
  return v;
}

// Beyond 128 registrations the call is dropped silently. The key sets both the order among
// callbacks and, by its layer, which view the callback receives.
void DRAW_AddLayerCallback(DRAW_LayerCallbackFn callback, void* user, uint32_t key) {
  if (g_draw.callbackCount >= DRAW_MAX_CALLBACKS) return;
  DrawCallback& c = g_draw.callbacks[g_draw.callbackCount];
  c = {key, 0, 0, uint16_t(g_draw.callbackCount), callback, user};
  ++g_draw.callbackCount;
}

// New hooks go to the head of the list, so on one layer the last added runs first. A bad layer or
// an empty free list drops the hook.
void DRAW_AddLayerHook(int32_t layer, DRAW_LayerHookFn callback, void* argument) {
  if (layer < 0 || layer >= DRAW_HOOK_HEADS || !g_draw.freeHooks) return;
  DrawHook* h = g_draw.freeHooks;
  g_draw.freeHooks = h->next;
  h->callback = callback;
  h->argument = argument;
  h->next = g_draw.hookHeads[layer];
  g_draw.hookHeads[layer] = h;
}

// Only the low byte counts, and any nonzero value of it selects the low-resolution view.
DRAW_View* DRAW_GetView(int32_t index) { return &g_draw.views[(index & 0xFF) ? 1 : 0]; }

void DRAW_GetTargetSize(int32_t* width, int32_t* height, int32_t textureId) {
  int32_t w, h;
  switch (textureId) {
    case DRAW_TEXTURE_NONE: w = 1, h = 1; break;
    // A fixed size, as the texture already bound is not known here.
    case DRAW_TEXTURE_KEEP: w = 128, h = 64; break;
    case DRAW_TEXTURE_FRAME: w = 480, h = 272; break;
    default: w = TEX_GetWidth(textureId), h = TEX_GetHeight(textureId); break;
  }
  if (width) *width = w;
  if (height) *height = h;
}

// Hands out the pool from the front without padding, so the sizes asked for decide how later
// records are aligned. DRAW_BeginFrame makes the whole pool available again, which ends the life
// of earlier records.
void* DRAW_AllocQuadRecord(uint32_t bytes) {
  if (g_draw.quadRemaining < bytes) return nullptr;
  void* p = g_draw.quadPool + (DRAW_QUAD_POOL_BYTES - g_draw.quadRemaining);
  g_draw.quadRemaining -= bytes;
  return p;
}

void DRAW_SortItems() {
  // Deferred callbacks first: they push items with the final camera. Those registered from inside
  // a callback wait for no one.
  const uint32_t run = g_draw.callbackCount;
  std::qsort(g_draw.callbacks, run, sizeof(DrawCallback), CompareCallbacks);
  for (uint32_t i = 0; i < run; ++i) {
    const DrawCallback c = g_draw.callbacks[i];
    const uint32_t layer = DRAW_KeyLayer(c.key);
    if (c.callback) c.callback(&g_draw.views[layer >= 20 && layer <= 23 ? 1 : 0], c.user);
  }
  // Read after the callbacks, so the items they pushed are sorted and indexed with the rest.
  const uint32_t n = g_draw.itemCount;
  g_draw.sortedCount = n;
  RadixSort(g_draw.items, g_draw.sortScratch, n);
  g_draw.multiplyNeeded = false;
  // Entry k becomes the first item whose layer is k or higher. Items on layers 1, 1 and 3 give 0,
  // 0, 2, 2 for entries 0 to 3, and the entries after them get 3, so an empty layer has equal
  // neighbours.
  uint32_t filled = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const DRAW_Item& it = g_draw.items[i];
    const uint32_t layer = DRAW_KeyLayer(it.key);
    // Skipped items are never drawn and so must not call for the multiply pass.
    if (layer >= 20 && layer <= 23 && !DRAW_KeySkipped(it.key)) {
      const DrawPassPair p = DrawPasses(DRAW_KeyBlend(it.key));
      if ((p.first != 1 && p.first != 2) || p.second > 1) g_draw.multiplyNeeded = true;
    }
    while (filled <= layer) g_draw.layerIndex[filled++] = uint16_t(i);
  }
  while (filled <= DRAW_LAYERS) g_draw.layerIndex[filled++] = uint16_t(n);
}

// ---- Draw side ------------------------------------------------------------------------------------

void DRAW_FlipVertexBuffers() {
  g_draw.commandIndex ^= 1;
  if (!g_draw.ready) return;
  g_draw.commandCursor = reinterpret_cast<uint32_t*>(g_draw.command[g_draw.commandIndex]);
  // The margin is capped at the size of the half, so a very small half gives a limit equal to the
  // cursor and not one before the buffer.
  g_draw.commandLimit = reinterpret_cast<uint32_t*>(g_draw.command[g_draw.commandIndex] + g_draw.commandHalf -
                                                    std::min<uint32_t>(g_draw.commandHalf, DRAW_COMMAND_MARGIN));
}

uint32_t DRAW_CountLayerItems(int32_t first, int32_t last) {
  if (first < 0 || last >= DRAW_LAYERS || first > last) return 0;
  // Reading last + 1 is valid even for layer 31, because the index has an end entry behind the 32
  // layers.
  return uint32_t(g_draw.layerIndex[last + 1] - g_draw.layerIndex[first]);
}

void DRAW_DrawLayers(int32_t first, int32_t last) {
  if (first < 0 || last >= DRAW_LAYERS || first > last) return;
  const uint32_t from = g_draw.layerIndex[first];
  const uint32_t to = g_draw.layerIndex[last + 1];
  if (to > from && g_draw.ready) {
    // Judged by the first layer alone, so a range should not mix layers 20 to 23 with others.
    const bool lowRes = first >= 20 && first <= 23;
    DRAW_BeginLayers(lowRes);
    if (lowRes && g_draw.multiplyNeeded) {
      DRAW_EmitMultiplyPass(from, to);
      DRAW_CompositeMultiply();
    }
    DRAW_EmitItems(from, to);
    DRAW_EndLayers(lowRes);
  }
  // Outside the test above: hooks run for empty ranges too, and when the buffers were never
  // allocated.
  for (int32_t layer = first; layer <= last; ++layer)
    for (DrawHook* h = g_draw.hookHeads[layer]; h; h = h->next)
      if (h->callback) h->callback(layer, h->argument);
}

// ---- Inspection -----------------------------------------------------------------------------------

uint32_t DRAW_ItemCount() { return g_draw.sortedCount ? g_draw.sortedCount : g_draw.itemCount; }
// In push order until DRAW_SortItems, in drawing order afterwards.
const DRAW_Item* DRAW_Items() { return g_draw.items; }
const uint16_t* DRAW_LayerIndex() { return g_draw.layerIndex; }
bool DRAW_MultiplyPassNeeded() { return g_draw.multiplyNeeded; }
// Flag set 0 has no block, so it gives null, as does anything above 15 or a queue without buffers.
const uint32_t* DRAW_DefaultStateBlock(uint32_t flags) {
  return flags >= 1 && flags <= 15 ? g_draw.defaultBlocks[flags - 1] : nullptr;
}
uint32_t* DRAW_CommandCursor() { return g_draw.commandCursor; }
uint32_t* DRAW_CommandLimit() { return g_draw.commandLimit; }
uint32_t DRAW_CallbackCount() { return g_draw.callbackCount; }
