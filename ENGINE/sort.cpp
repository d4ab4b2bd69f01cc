/*
 * Orders and draws geometry that cannot go straight to the display list. Translucent pieces wait
 * in a queue until they are drawn farthest first, their triangles sorted the same way, while keyed
 * items are linked into buckets and drawn in ascending list, bucket and key order. Both routes
 * pack the sort depth and an index or matrix number into one 32-bit key, so comparing integers is
 * enough. All storage is fixed static arrays, and a full one makes the adding call return null or
 * -1. A matrix block must be added before the items that name it, and clearing the buckets drops
 * both together. The end of the code maps a table of known texture signatures to texture slots.
 */
#include "ENGINE/sort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CORE/launch.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/light.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "ENGINE/view.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/signature.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

constexpr uint32_t kVertexTypeTranslucent = 0x120001BAu;
constexpr uint32_t kVertexTypeRigid = 0x1200013Au;
constexpr uint32_t kNop = 0;
constexpr uint32_t kTriangles3 = 0x04030003u;

// The world matrix is copied when a piece is queued, but clip stays stale until SORT_DrawQueued
// fills it, because it depends on the view. The piece is held by pointer, so the record must
// outlive the draw.
struct QueueEntry {
  MATRIX4 clip;
  MATRIX4 world;
  const GDE_DrawRecord* piece;
  uint8_t u, v;
};

QueueEntry s_Queue[SORT_QUEUE_MAX];
uint32_t s_QueueCount = 0;
// Each key has depth in its upper 22 bits and an index into s_Queue in the lower 10, so
// SORT_QUEUE_MAX must not go above 1024. s_TriKeys has the same layout and puts the same limit on
// SORT_TRIANGLES_MAX.
uint32_t s_QueueKeys[SORT_QUEUE_MAX];

uint32_t s_TriKeys[SORT_TRIANGLES_MAX];
// Every digit bucket has room for the full triangle count, since all keys may share one digit.
uint32_t s_TriBuckets[16][SORT_TRIANGLES_MAX];
uint16_t s_TriCounts[17];

SORT_Item s_Items[SORT_ITEMS_MAX];
uint32_t s_ItemCount = 0;
SORT_Item* s_Heads[SORT_LISTS][SORT_BUCKETS];
// SORT_EMPTY_BUCKET marks a list with no items. Otherwise lowest to highest is the inclusive range
// of buckets that drawing and clearing walk, so a head set outside it would be missed by both.
uint16_t s_Lowest[SORT_LISTS] = {SORT_EMPTY_BUCKET, SORT_EMPTY_BUCKET, SORT_EMPTY_BUCKET, SORT_EMPTY_BUCKET};
uint16_t s_Highest[SORT_LISTS];

const uint32_t* s_Blocks[SORT_MATRIX_BLOCKS];
uint32_t s_BlockCount = 0;

FRUSTUM s_Frustums[SORT_FRUSTUMS];
uint32_t s_FrustumCount = 0;

uint32_t s_PoolA[SORT_POOL_WORDS];
uint32_t s_PoolAUsed = 0;
// Two halves used in alternate frames: words taken in one frame stay intact through the next,
// whereas s_PoolA is reused from its start each frame.
uint32_t s_PoolB[2][SORT_POOL_WORDS];
uint32_t s_PoolBUsed = 0;
uint32_t s_PoolBHalf = 0;

void* s_PendingCallList = nullptr;
bool s_CallListOpen = false;

GDE_Material s_ScratchMaterial;

int32_t s_KnownSlots[TEXSIG_COUNT];

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Hands out whole words, so 5 bytes take 2 words. A request that does not fit returns null and
// leaves the used count as it was, so a smaller one can still succeed.
void* TakeWords(uint32_t* pool, uint32_t* used, uint32_t bytes) {
  const uint32_t words = (bytes + 3) / 4;
  if (words > SORT_POOL_WORDS - *used) return nullptr;
  void* p = pool + *used;
  *used += words;
  return p;
}

// Computes just the w of the point in clip space, treating the point as a row vector with w 1.
// That w is the depth both translucent sorts use.
float ClipW(const MATRIX4& m, float x, float y, float z) {
  return x * m.row[0].w + y * m.row[1].w + z * m.row[2].w + m.row[3].w;
}

// Reads the byte at offset 53 of the layer, so it depends on the layout of the layer record.
uint8_t BlendKind(const GDE_Material* material, uint32_t pass) {
  return reinterpret_cast<const uint8_t*>(&material->layers[pass])[53];
}

}  // namespace

uint32_t SORT_FloatToKey(float value) {
  // Truncation towards zero as the console's converter does; NaN and values beyond the 32-bit
  // range saturate rather than being undefined.
  if (!(value == value)) return 0;
  if (value >= 4294967296.0f) return 0xFFFFFFFFu;
  // A signed conversion cannot hold the upper half of the range, so 2^31 is taken off first and
  // added back as an integer: 3000000000 becomes 852516352, then 3000000000 again.
  if (value >= 2147483648.0f) return uint32_t(int32_t(value - 2147483648.0f)) + 0x80000000u;
  if (value <= -2147483648.0f) return 0x80000000u;
  // Negative values wrap to large keys: -5.7 truncates to -5 and gives 0xFFFFFFFB.
  return uint32_t(int32_t(value));
}

// ---- Frame call list and pools -----------------------------------------------------------------

void SORT_BeginFrame() {
  s_PendingCallList = PSP_BeginCallList();
  s_CallListOpen = true;
  s_PoolAUsed = 0;
  s_PoolBUsed = 0;
  // Switches to the other half before anything is allocated this frame, which leaves last frame's
  // words alone.
  s_PoolBHalf ^= 1;
  sceGumMatrixMode(GUM_MODEL);
  sceGumLoadIdentity();
  sceGumUpdateMatrix();
  TEX_ResetBinding();
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuDisable(GU_BLEND);
  sceGuTexScale(16.0f, 16.0f);
}

void SORT_EndCallList() {
  // Closing twice does nothing. The pending pointer is kept, because SORT_RunCallList still needs
  // it.
  if (!s_CallListOpen) return;
  PSP_EndCallList();
  s_CallListOpen = false;
}

void SORT_RunCallList() {
  // A list still being recorded is not run. The pointer is cleared after the call, so one
  // recording runs at most once.
  if (!s_PendingCallList || s_CallListOpen) return;
  sceGuCallList(s_PendingCallList);
  s_PendingCallList = nullptr;
}

void SORT_DiscardCallList() {
  // Forgets the recorded list without running it and rewinds pool A, so pointers from
  // SORT_AllocFrameWords must not be used afterwards. The second pool keeps its contents.
  s_PendingCallList = nullptr;
  s_PoolAUsed = 0;
}

// The words last until the next SORT_BeginFrame or SORT_DiscardCallList.
void* SORT_AllocFrameWords(uint32_t bytes) { return TakeWords(s_PoolA, &s_PoolAUsed, bytes); }
void* SORT_AllocFrameWordsDB(uint32_t bytes) { return TakeWords(s_PoolB[s_PoolBHalf], &s_PoolBUsed, bytes); }
uint32_t SORT_FrameWordsUsed() { return s_PoolAUsed; }

// ---- Translucent queue -------------------------------------------------------------------------

void SORT_TriangleCentroids(VEC4* out, const uint8_t* triangles, uint32_t count) {
  for (uint32_t t = 0; t < count; ++t) {
    float sum[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      float p[3];
      // Triangles are 72 bytes, three vertices of 24 with the position at byte 12, so vertex 2 of
      // triangle 1 has its position at 72 + 48 + 12 = 132. Copying the bytes avoids any need for
      // float alignment.
      std::memcpy(p, triangles + t * 72 + k * 24 + 12, 12);
      for (int a = 0; a < 3; ++a) sum[a] += p[a];
    }
    out[t] = VEC4{sum[0] / 3.0f, sum[1] / 3.0f, sum[2] / 3.0f, 1.0f};
  }
}

// Returns null when the queue is full or a pointer is null. The piece, its centroids and its
// triangles are read only at draw time and must stay valid until then. The offsets are in 256ths
// of a texture.
void* SORT_QueueTranslucent(const MATRIX4* world, const GDE_DrawRecord* piece, uint8_t uOffset, uint8_t vOffset) {
  if (s_QueueCount >= SORT_QUEUE_MAX || !piece || !world) return nullptr;
  QueueEntry& e = s_Queue[s_QueueCount++];
  e.world = *world;
  e.piece = piece;
  e.u = uOffset;
  e.v = vOffset;
  return &e;
}

void* SORT_QueueTrailTriangles(const void* triangles, const VEC4* centroids, uint32_t count, GDE_Material* material) {
  // The count must fit the record's 16-bit triangleCount. Testing for a full queue here means no
  // pool words are spent on a record that could not be queued.
  if (!triangles || !centroids || count == 0 || count > 0xFFFFu || s_QueueCount >= SORT_QUEUE_MAX) return nullptr;
  auto* piece = static_cast<GDE_DrawRecord*>(SORT_AllocFrameWords(sizeof(GDE_DrawRecord)));
  if (!piece) return nullptr;
  float sum[3] = {0, 0, 0};
  for (uint32_t t = 0; t < count; ++t) sum[0] += centroids[t].x, sum[1] += centroids[t].y, sum[2] += centroids[t].z;
  *piece = GDE_DrawRecord{};
  // The mean of the centroids stands for the whole trail when it is ordered against the other
  // queued pieces.
  piece->centre = VEC4{sum[0] / float(count), sum[1] / float(count), sum[2] / float(count), 1.0f};
  piece->triangleCount = uint16_t(count);
  piece->material = material;
  // Only the record comes from the frame pool. The centroid and triangle arrays remain the
  // caller's and are not copied.
  piece->centroids = const_cast<VEC4*>(centroids);
  piece->triangles = static_cast<uint8_t*>(const_cast<void*>(triangles));
  // The vertices are in world space already.
  MATRIX4 world{};
  world.m[0] = world.m[5] = world.m[10] = world.m[15] = 1.0f;
  return SORT_QueueTranslucent(&world, piece, 0, 0);
}

uint32_t SORT_QueuedCount() { return s_QueueCount; }

void SORT_RadixTriangles(uint32_t* keys, uint32_t count) {
  count = std::min<uint32_t>(count, SORT_TRIANGLES_MAX);
  // Five stable passes over 4-bit digits, from bit 12 up to bit 31, leave the keys ascending. Bits
  // 0 to 11 are not compared: 0x80001C05 and 0x80001801 count as equal and keep their incoming
  // order. The lower 10 of those bits are the triangle index, which needs no sorting.
  for (uint32_t shift = 12; shift < 32; shift += 4) {
    std::memset(s_TriCounts, 0, sizeof s_TriCounts);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t d = (keys[i] >> shift) & 15;
      s_TriBuckets[d][s_TriCounts[d]++] = keys[i];
    }
    uint32_t n = 0;
    for (uint32_t d = 0; d < 16; ++d)
      for (uint32_t i = 0; i < s_TriCounts[d]; ++i) keys[n++] = s_TriBuckets[d][i];
  }
}

void SORT_DrawQueued(const MATRIX4* view) {
  if (s_QueueCount == 0) return;
  MATRIX4 projection;
  sceGumMatrixMode(GUM_PROJECTION);
  sceGumStoreMatrix(projection.m);
  sceGumMatrixMode(GUM_MODEL);
  for (uint32_t i = 0; i < s_QueueCount; ++i) {
    QueueEntry& e = s_Queue[i];
    MATRIX4 wv;
    VIEW_MulMatrix(&wv, view, &e.world);
    VIEW_MulMatrix(&e.clip, &projection, &wv);
    const VEC4& c = e.piece->centre;
    const float w = ClipW(e.clip, c.x, c.y, c.z);
    // Subtracting makes far pieces sort first: w 20 gives 0x7FFD8000 and w 10 gives 0x7FFEC000.
    // Clearing 10 bits for the index leaves depth steps of 1024 / 8192, or an eighth of a unit,
    // and pieces within one step are drawn in queue order.
    s_QueueKeys[i] = (SORT_FloatToKey(2147483648.0f - 8192.0f * w) & ~0x3FFu) | i;
  }
  // Insertion sort: the queue is short and mostly ordered from frame to frame.
  for (uint32_t i = 1; i < s_QueueCount; ++i) {
    const uint32_t k = s_QueueKeys[i];
    uint32_t j = i;
    for (; j > 0 && s_QueueKeys[j - 1] > k; --j) s_QueueKeys[j] = s_QueueKeys[j - 1];
    s_QueueKeys[j] = k;
  }
  sceGuDisable(GU_CULL_FACE);
  if (uint32_t* w = sceGuReserveCommands(2)) {
    w[0] = kVertexTypeTranslucent;
    w[1] = kNop;
  }
  sceGumMatrixMode(GUM_MODEL);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_BLEND);
  sceGuEnable(GU_ALPHA_TEST);
  sceGuAlphaFunc(GU_GREATER, 15, 0xFF);
  sceGuTexScale(16.0f, 16.0f);
  sceGuDisable(GU_LIGHTING);
  for (int l = GU_LIGHT0; l <= GU_LIGHT3; ++l) sceGuDisable(l);
  // Depth writes are off, so translucent pieces are hidden by nearer solid geometry but do not
  // hide each other.
  sceGuDepthMask(1);
  for (uint32_t i = 0; i < s_QueueCount; ++i) {
    const QueueEntry& e = s_Queue[s_QueueKeys[i] & 0x3FF];
    const GDE_DrawRecord* p = e.piece;
    sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
    sceGuTexOffset(e.u / 256.0f, e.v / 256.0f);
    // Triangles past SORT_TRIANGLES_MAX are not drawn, since the key and bucket arrays hold no
    // more.
    const uint32_t n = std::min<uint32_t>(p->triangleCount, SORT_TRIANGLES_MAX);
    for (uint32_t j = 0; j < n; ++j) {
      const VEC4& c = p->centroids[j];
      // The scale is eight times finer than for whole pieces, as triangles of one piece lie close
      // together. With the bits the radix sort skips, depths are told apart in steps of 4096 /
      // 65536, a sixteenth of a unit.
      s_TriKeys[j] = (SORT_FloatToKey(2147483648.0f - 65536.0f * ClipW(e.clip, c.x, c.y, c.z)) & ~0x3FFu) | j;
    }
    SORT_RadixTriangles(s_TriKeys, n);
    sceGumLoadMatrix(e.world.m);
    sceGumUpdateMatrix();
    // The material field does double duty: it holds either a record's address or a small texture
    // id, so it must be tested before it is followed.
    const uintptr_t value = reinterpret_cast<uintptr_t>(p->material);
    if (TEX_IsTextureId(value)) {
      // A texture id, not a record: a slot binds its texture, any other id none (the registry
      // binds only its slots), and "texturing off" turns texturing off.
      s_ScratchMaterial = GDE_Material{};
      s_ScratchMaterial.layerCount = 1;
      s_ScratchMaterial.layers[0].textureCount = 1;
      s_ScratchMaterial.layers[0].textureSlot[0] = uint16_t(value);
      MATERIAL_Bind(&s_ScratchMaterial, 0, 0, 1);
      if (value == TEXSIG_NONE) sceGuDisable(GU_TEXTURE_2D);
    } else {
      MATERIAL_Bind(p->material, 0, 0, 1);
    }
    // Sorted triangles are not contiguous in memory, so each needs three words: address base,
    // vertex address and a draw of three vertices. If the reservation fails, the piece's triangles
    // are skipped.
    uint32_t* w = sceGuReserveCommands(int(3 * n));
    for (uint32_t k = 0; w && k < n; ++k) {
      const uintptr_t a = reinterpret_cast<uintptr_t>(p->triangles + (s_TriKeys[k] & 0x3FF) * 72);
      // The base word carries the address bits above the lower 24: for 0x08A41230 it is
      // 0x10080000, and the vertex word after it is 0x01A41230.
      w[3 * k] = 0x10000000u | ((uint32_t(a) >> 8) & 0x001F0000u);
      w[3 * k + 1] = 0x01000000u | (uint32_t(a) & 0x00FFFFFFu);
      w[3 * k + 2] = kTriangles3;
    }
  }
  // Culling and depth writes are put back for whatever is drawn next.
  sceGuEnable(GU_CULL_FACE);
  sceGuDepthMask(0);
  s_QueueCount = 0;
}

void SORT_DrawTranslucentQueue(const MATRIX4* view) {
  SORT_DrawQueued(view);
  s_QueueCount = 0;
}

// ---- World-matrix blocks and bucket lists ------------------------------------------------------

int32_t SORT_AddWorldMatrix(const MATRIX4* m) {
  // Builds a small callable list that loads one world matrix: a start word, twelve values and a
  // return. The result is the number to pass to SORT_AddBucketItem, or -1 when the table is full
  // or no memory was given. It has 9 bits in the item key, so SORT_MATRIX_BLOCKS must not exceed
  // 512.
  if (s_BlockCount >= SORT_MATRIX_BLOCKS) return -1;
  auto* w = static_cast<uint32_t*>(sceGuGetMemory(14 * 4));
  if (!w) return -1;
  w[0] = 0x3A000000u;
  int n = 1;
  for (int r = 0; r < 4; ++r) {
    const float v[3] = {m->row[r].x, m->row[r].y, m->row[r].z};
    // A command word has room for the top 24 bits of a float, so 1.0 (0x3F800000) becomes
    // 0x3B3F8000 and the lowest 8 mantissa bits are lost. The w column is left out, as the
    // hardware matrix has three columns.
    for (float f : v) w[n++] = 0x3B000000u | (FloatBits(f) >> 8);
  }
  w[13] = 0x0B000000u;
  s_Blocks[s_BlockCount] = w;
  return int32_t(s_BlockCount++);
}

uint32_t SORT_MatrixBlockCount() { return s_BlockCount; }

// Walking the links rather than the items lets the head be replaced like any other link. The
// comparison is strict, so an item goes in front of those with an equal key: adding 5 to 5, 7 puts
// the new 5 first.
void SORT_InsertByKey(SORT_Item** head, SORT_Item* item) {
  SORT_Item** at = head;
  while (*at && (*at)->key < item->key) at = &(*at)->next;
  item->next = *at;
  *at = item;
}

SORT_Item* SORT_AddBucketItem(int32_t matrixIndex, uint32_t bucket, uint32_t textureFrame, uint32_t colour,
                              uint8_t depthWritesOff, uint32_t list, uint8_t cull, const void* animData,
                              float animParam, const void* displayList, uint8_t uOffset, uint8_t vOffset,
                              GDE_Model* model, GDE_Material* material, uint32_t emissive, const void* lightList,
                              int32_t depth) {
  if (s_ItemCount >= SORT_ITEMS_MAX || bucket >= SORT_BUCKETS || list >= SORT_LISTS) return nullptr;
  // The matrix must already have been added, because drawing calls its block without a further
  // check.
  if (matrixIndex < 0 || uint32_t(matrixIndex) >= s_BlockCount) return nullptr;
  SORT_Item* it = &s_Items[s_ItemCount];
  it->uOffset = uOffset;
  it->vOffset = vOffset;
  it->index = uint8_t(s_ItemCount);
  // Bit 0 turns depth writes off, bit 1 is the cull mode and bits 2 to 4 hold the texture frame:
  // writes off, no cull and frame 5 give 0x15. Frames wrap at 8.
  it->flags = uint8_t((depthWritesOff ? 1 : 0) | (cull ? 2 : 0) | ((textureFrame & 7) << 2));
  // From the bottom: 9 bits of matrix, 11 of depth, 10 of bucket, 2 of list. Matrix 3, depth 5,
  // bucket 2, list 1 give 0x40200A03. Within a bucket depth decides first, and items of equal
  // depth are grouped by matrix, which saves matrix calls. Depth is cut to 11 bits, so -1 becomes
  // 0x7FF and sorts last.
  it->key = uint32_t(matrixIndex) | (uint32_t(depth) & 0x7FFu) << 9 | bucket << 20 | list << 30;
  it->animParam = animParam;
  it->colour = colour;
  it->emissive = emissive;
  it->animData = animData;
  it->displayList = displayList;
  it->lightList = lightList;
  it->model = model;
  it->material = material;
  it->next = nullptr;
  ++s_ItemCount;
  if (s_Lowest[list] == SORT_EMPTY_BUCKET || bucket < s_Lowest[list]) s_Lowest[list] = uint16_t(bucket);
  if (bucket > s_Highest[list]) s_Highest[list] = uint16_t(bucket);
  SORT_InsertByKey(&s_Heads[list][bucket], it);
  return it;
}

void SORT_DrawBuckets(int32_t firstList, int32_t lastList) {
  firstList = std::max(firstList, 0);
  lastList = std::min(lastList, SORT_LISTS - 1);
  bool any = false;
  // With nothing in the chosen lists, the function returns before it changes any state.
  for (int32_t l = firstList; l <= lastList; ++l) any |= s_Lowest[l] != SORT_EMPTY_BUCKET;
  if (!any) return;
  sceGuEnable(GU_CULL_FACE);
  sceGuColor(0xFFFFFFFFu);
  sceGuLightMode(GU_SINGLE_COLOR);
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuEnable(GU_ALPHA_TEST);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  const VEC3 origin{0, 0, 0};
  LIGHT_SetupAtPoint(&origin, LIGHT_MODE_ALL, 0, nullptr);
  sceGuEnable(GU_LIGHTING);
  sceGuTexScale(16.0f, 16.0f);
  sceGuEnable(GU_DEPTH_TEST);
  MATERIAL_SetCullMode(0);
  if (uint32_t* w = sceGuReserveCommands(2)) {
    w[0] = kVertexTypeRigid;
    w[1] = kNop;
  }
  const GDE_Material* material = nullptr;
  // Remembers what was last sent so that repeats are skipped. 0xFFFF cannot be a 9-bit matrix
  // number, so the first item always loads its matrix; cull starts at 0 to match the mode set
  // above.
  uint32_t frame = 0, emissive = 0, matrix = 0xFFFF, cull = 0;
  for (int32_t l = firstList; l <= lastList; ++l) {
    if (s_Lowest[l] == SORT_EMPTY_BUCKET) continue;
    for (uint32_t b = s_Lowest[l]; b <= s_Highest[l]; ++b) {
      for (const SORT_Item* it = s_Heads[l][b]; it; it = it->next) {
        const bool selfLit = it->material && (it->material->flags & MATERIAL_FLAG_SELF_LIT);
        const uint32_t itFrame = (it->flags >> 2) & 7;
        // A change of emissive colour forces a new bind only for self-lit materials. For the
        // others the item's colour is sent separately below, so a change of colour alone needs no
        // bind.
        if (it->material != material || itFrame != frame || (selfLit && it->emissive != emissive)) {
          MATERIAL_Colour = selfLit ? it->emissive : it->colour;
          if (it->material) MATERIAL_Bind(it->material, 0, itFrame, 1);
          material = it->material;
          frame = itFrame;
          emissive = it->emissive;
        }
        const uint32_t index = it->key & 0x1FF;
        if (index != matrix) {
          sceGuCallList(s_Blocks[index]);
          matrix = index;
        }
        const uint32_t itCull = (it->flags >> 1) & 1;
        if (itCull != cull) {
          MATERIAL_SetCullMode(int32_t(itCull));
          cull = itCull;
        }
        sceGuDepthMask(it->flags & 1);
        if (it->lightList) sceGuCallList(it->lightList);
        if (selfLit) {
          sceGuColorMaterial(0);
          sceGuAmbient(0xFF000000u);
        } else {
          sceGuMaterial(GU_AMBIENT | GU_DIFFUSE, it->colour);
          sceGuColorMaterial(GU_AMBIENT);
        }
        const uint8_t alpha = uint8_t(it->colour >> 24);
        TEX_SetAmbientAlpha(alpha);
        if (alpha < 255) sceGuEnable(GU_BLEND);
        sceGuDepthOffset(0);
        // The cut-off is half the item's own alpha, so it falls as the item fades: alpha 200
        // passes values above 100, alpha 60 those above 30.
        if (it->material && it->material->layerCount && BlendKind(it->material, 0) == 1)
          sceGuAlphaFunc(GU_GREATER, alpha / 2, 0xFF);
        if (it->material && (it->material->flags & MATERIAL_FLAG_ITEM_OFFSET))
          sceGuTexOffset(it->uOffset / 256.0f, it->vOffset / 256.0f);
        sceGuDepthFunc(GU_GEQUAL);
        if (it->displayList) sceGuCallList(it->displayList);
      }
    }
  }
  sceGuColorMaterial(GU_AMBIENT);
  sceGuTexOffset(0, 0);
  MATERIAL_SetCullMode(0);
  sceGuDepthMask(0);
}

void SORT_ClearBuckets() {
  for (uint32_t l = 0; l < SORT_LISTS; ++l) {
    // The heads must be cleared before the range is reset, since the range tells which buckets
    // were used. The items themselves need no clearing once nothing links to them.
    if (s_Lowest[l] != SORT_EMPTY_BUCKET)
      for (uint32_t b = s_Lowest[l]; b <= s_Highest[l]; ++b) s_Heads[l][b] = nullptr;
    s_Lowest[l] = SORT_EMPTY_BUCKET;
    s_Highest[l] = 0;
  }
  s_ItemCount = 0;
  // Matrix numbers start again from 0, which is sound only because the items that held the old
  // ones have just been dropped.
  s_BlockCount = 0;
  s_FrustumCount = 0;
}

void SORT_ResetBuckets() {
  // Clears all heads without relying on the recorded ranges. Unlike SORT_ClearBuckets, this
  // function also empties the translucent queue.
  std::memset(s_Heads, 0, sizeof s_Heads);
  SORT_ClearBuckets();
  s_QueueCount = 0;
}

uint32_t SORT_ItemCount() { return s_ItemCount; }
const SORT_Item* SORT_GetItem(uint32_t index) { return index < s_ItemCount ? &s_Items[index] : nullptr; }
const SORT_Item* SORT_BucketHead(uint32_t list, uint32_t bucket) {
  return list < SORT_LISTS && bucket < SORT_BUCKETS ? s_Heads[list][bucket] : nullptr;
}
uint16_t SORT_LowestBucket(uint32_t list) { return list < SORT_LISTS ? s_Lowest[list] : uint16_t(SORT_EMPTY_BUCKET); }
uint16_t SORT_HighestBucket(uint32_t list) { return list < SORT_LISTS ? s_Highest[list] : 0; }

// Gives out the next entry with whatever it held before, so the caller must fill it.
// SORT_ClearBuckets makes the entries available again, which ends the use of earlier pointers.
void* SORT_AllocFrustum() {
  if (s_FrustumCount >= SORT_FRUSTUMS) return nullptr;
  return &s_Frustums[s_FrustumCount++];
}

// ---- Known textures ----------------------------------------------------------------------------

namespace {
char s_KnownNames[TEXSIG_COUNT][16];
bool s_NamesMade = false;
void MakeNames() {
  // The names are built on first use and then kept, so the pointers TEXSIG_Name returns stay
  // valid. Index 7 gives "known_007".
  if (s_NamesMade) return;
  for (uint32_t i = 0; i < TEXSIG_COUNT; ++i) std::snprintf(s_KnownNames[i], 16, "known_%03u", i);
  s_NamesMade = true;
}
// Keeps the table index beside its signature, so that it survives sorting by signature.
struct Pair {
  uint32_t signature;
  uint32_t index;
};
void ResolveFrom(const Pair* pairs, WadAsset* asset) {
  for (; asset; asset = WAD_NextOfType(asset)) {
    const Pair* end = pairs + TEXSIG_COUNT;
    // The binary search needs the pairs in ascending signature order. Assets with an unknown
    // signature are passed over and never registered.
    const Pair* at = std::lower_bound(pairs, end, asset->signature,
                                      [](const Pair& p, uint32_t s) { return p.signature < s; });
    if (at == end || at->signature != asset->signature) continue;
    const int32_t slot = TEX_RegisterAsset(asset);
    // A failed registration leaves the slot found in an earlier archive in place.
    if (slot >= 0) s_KnownSlots[at->index] = slot;
  }
}
}  // namespace

const char* TEXSIG_Name(uint32_t index) {
  MakeNames();
  return index < TEXSIG_COUNT ? s_KnownNames[index] : nullptr;
}

uint32_t TEXSIG_Signature(uint32_t index) {
  const char* name = TEXSIG_Name(index);
  return name ? SIG_CalcCaseInsensitiveSignature(name) : 0;
}

void TEXSIG_ResolveAll() {
  Pair pairs[TEXSIG_COUNT];
  for (uint32_t i = 0; i < TEXSIG_COUNT; ++i) {
    pairs[i] = Pair{TEXSIG_Signature(i), i};
    // Starting from TEXSIG_NONE discards slots from a previous call, so a texture found in no
    // archive reads as none.
    s_KnownSlots[i] = TEXSIG_NONE;
  }
  std::sort(pairs, pairs + TEXSIG_COUNT, [](const Pair& a, const Pair& b) { return a.signature < b.signature; });
  // The common archive, the second global one when present, then the level's: a later archive
  // overrides an earlier one.
  const LauncherBlock* block = LAUNCH_GetBlock();
  WadImage* archives[3] = {block ? static_cast<WadImage*>(block->globalWad) : nullptr,
                           block && block->secondGlobalWadPresent ? static_cast<WadImage*>(block->secondGlobalWad)
                                                                  : nullptr,
                           LOADER_GetLevelWad()};
  for (WadImage* archive : archives)
    if (archive) ResolveFrom(pairs, WAD_FindByIndex(WAD_TYPE_TEXTURE_SETS, archive));
}

// An index out of range gets the same answer as a texture that was not found.
int32_t TEXSIG_Slot(uint32_t index) { return index < TEXSIG_COUNT ? s_KnownSlots[index] : TEXSIG_NONE; }
