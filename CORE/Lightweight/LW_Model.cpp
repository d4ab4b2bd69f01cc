/*
 * Turns GDE models into prebuilt GE command lists and draws many copies of them by having the GE
 * call an instance block and a submesh list in turn. A level runs LW_LevelReset, the reservations,
 * then LW_AllocInstanceBlocks. A frame runs LW_BeginFrame, which empties both draw lists and
 * switches pool halves, then block taking and filling, queuing, and LW_DrawList, which sorts by
 * key and issues the calls. The pool, the lists, the light and the query queue are statics shared
 * between users, and queued entries hold pointers, so models and blocks must outlive the drawing.
 */
#include "CORE/Lightweight/LW_Model.h"

#include <algorithm>
#include <cstring>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/light.h"
#include "ENGINE/material.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/mempool.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr uint32_t kCmdBase = 0x10000000u, kCmdVaddr = 0x01000000u, kCmdPrim = 0x04000000u;
constexpr uint32_t kCmdCall = 0x0A000000u, kCmdRet = 0x0B000000u, kCmdVtype = 0x12000000u;
constexpr uint32_t kCmdWorldSelect = 0x3A000000u, kCmdWorldWord = 0x3B000000u;
constexpr uint32_t kCmdAmbientColour = 0x5C000000u, kCmdAmbientAlpha = 0x5D000000u;
constexpr uint32_t kVertexType = 0x13A;
// Markers inside a skinned command stream that WalkStream interprets itself and does not copy into
// the run lists.
constexpr uint32_t kTokenVertexOffset = 0xFD, kTokenEnd = 0xFE;
constexpr uint32_t kPieceVertexBytes = 24, kVertexBytes = 16;
constexpr float kPieceFactor = 327.66998f;
constexpr uint32_t kMemCategory = 0;

struct DrawList {
  LW_DrawEntry entries[LW_LIST_ENTRIES];
  uint32_t count;
};
DrawList s_Lists[2];

// Both cursors move inside the current half: front climbs from its start, back descends from its
// end, and the half is used up when they meet. With no memory the pointers are all null, which
// also reads as used up.
struct InstancePool {
  uint32_t reserved;
  bool allocated;
  uint8_t* halves[2];
  uint32_t half;
  uint8_t* front;
  uint8_t* back;
};
InstancePool s_Pool;
uint32_t s_FramesBegun = 0;

VEC3 s_LightPoint{0, 0, 0};
int32_t s_LightMode = LW_LIGHT_MODE_DEFAULT;

LWPHYS_Queue s_Queue;
uint16_t s_QueueIds[LW_QUERY_RING];

uint32_t Addr(const void* p) { return plat::Addr(p); }
// A GE address argument has 24 bits, so address bits 24-27 travel in a BASE word. For 0x08812340
// this gives 0x10080000, and the VADDR word 0x01812340 carries the rest.
uint32_t BaseWord(uint32_t a) { return kCmdBase | ((a >> 8) & 0x000F0000u); }
// GE floats are the top 24 bits of an IEEE float, so the low 8 mantissa bits are dropped: 1.0f is
// 0x3F800000 and becomes argument 0x3F8000.
uint32_t FloatWord(uint32_t cmd, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return cmd | (bits >> 8);
}

void* Alloc(uint32_t bytes) { return bytes ? MEM_Alloc(bytes, kMemCategory, __FILE__, __LINE__) : nullptr; }

// Ten bits fill key bits 21-30 and leave bit 31 clear, so the keys sort the same as signed or
// unsigned values.
uint32_t SortBucket(const GDE_Material* m) {
  return m && m->layerCount ? m->layers[0].textureSlot[0] & 0x3FFu : 0;
}

bool InMask(uint32_t groupBit, uint32_t mask) { return (mask >> (groupBit & 31)) & 1; }

// The LOD's submeshes in the mask: the row's own run when nothing between the first and the last
// taken is left out, else a copy of the taken ones.
void TakeSubmeshes(LW_Lod* lod, const GDE_TieRow& row, uint32_t mask) {
  int32_t first = -1, last = -1;
  uint32_t taken = 0;
  for (uint32_t i = 0; i < row.submeshCount; ++i)
    if (InMask(row.submeshes[i].groupBit, mask)) {
      if (first < 0) first = int32_t(i);
      last = int32_t(i);
      ++taken;
    }
  if (first < 0) return;
  // Hits at 2, 3 and 4 give taken 3 = 4 - 2 + 1, so the LOD points straight into the row, which
  // must then outlive the model. Hits at 2 and 4 only give 2 against 3 and need a copy.
  if (taken == uint32_t(last - first + 1)) {
    lod->submeshes = &row.submeshes[first];
    lod->submeshCount = uint16_t(taken);
    return;
  }
  auto* copy = static_cast<GDE_TieSubmesh*>(Alloc(taken * sizeof(GDE_TieSubmesh)));
  if (!copy) return;
  uint32_t n = 0;
  for (int32_t i = first; i <= last; ++i)
    if (InMask(row.submeshes[i].groupBit, mask)) copy[n++] = row.submeshes[i];
  lod->submeshes = copy;
  lod->submeshCount = uint16_t(n);
}

void TakeTranslucent(LW_Lod* lod, const GDE_TieRow& row, uint32_t mask, const GDE_Model* gde, float scale) {
  uint32_t taken = 0;
  for (uint32_t i = 0; i < row.drawCount; ++i) taken += InMask(row.draws[i].groupBit, mask);
  // The zero test protects the division below, and an empty selection leaves the LOD's translucent
  // count at zero.
  if (!taken || scale == 0.0f) return;
  auto* out = static_cast<GDE_TieSubmesh*>(Alloc(taken * sizeof(GDE_TieSubmesh)));
  if (!out) return;
  // Each model's own scale: models of different scales share no factor.
  const float factor = kPieceFactor / scale;
  uint32_t n = 0;
  for (uint32_t i = 0; i < row.drawCount; ++i)
    if (InMask(row.draws[i].groupBit, mask)) LW_BuildTranslucentPiece(&out[n++], &row.draws[i], gde, factor);
  lod->translucent = out;
  lod->translucentCount = uint16_t(n);
}

void CreateFromTie(LW_Model* model, GDE_Model* gde, uint32_t mask) {
  const auto* tie = static_cast<const GDE_TieData*>(gde->typeData);
  model->kind = LW_KIND_TIE;
  model->materials = gde->materials;
  model->sphere = VEC4{tie->sphere.x * 0.01f, tie->sphere.y * 0.01f, tie->sphere.z * 0.01f, tie->sphere.w * 0.01f};
  const uint32_t rows = std::min<uint32_t>(tie->rowCount, GDE_TIE_ROWS);
  if (!rows) return;
  for (uint32_t i = 0; i < 2; ++i) {
    // A tie with a single row serves both LODs from row 0. With no rows the function has already
    // returned and both LODs stay empty.
    const GDE_TieRow& row = tie->rows[std::min(i, rows - 1)];
    model->scale[i] = row.scale * 327.68f;
    TakeSubmeshes(&model->lods[i], row, mask);
    TakeTranslucent(&model->lods[i], row, mask, gde, model->scale[i]);
  }
}

// One skinned stream walked: with lists null only measured, else its runs written.
void WalkStream(const uint32_t* stream, uint32_t vertexBase, LW_StreamMeasure* m, uint32_t* lists,
                LW_StreamCalls* calls) {
  uint32_t vtype = 0, offset = 0, run = 0, inRun = 0;
  uint32_t* w = lists;
  uint32_t* runStart = nullptr;
  *m = LW_StreamMeasure{};
  // The stream carries no length, so it must end with kTokenEnd. Any word other than a PRIM closes
  // the open run, and the run lists receive only BASE, VADDR, PRIM and RET words. Two PRIMs before
  // the end token measure as one run of 12 + 2 * 4 = 20 list bytes.
  for (const uint32_t* p = stream;; ++p) {
    const uint32_t word = *p, op = word >> 24;
    if (op == (kCmdPrim >> 24)) {
      if (!inRun) {
        const uint32_t a = vertexBase + offset;
        if (w) {
          runStart = w;
          *w++ = BaseWord(a);
          *w++ = kCmdVaddr | (a & 0x00FFFFFFu);
        }
        inRun = 0;
        m->listBytes += 12;
      }
      if (w) *w++ = word;
      m->listBytes += 4;
      ++inRun;
      // The GE advances its vertex address by itself within a run, but the next run needs an
      // explicit VADDR, so the position is tracked here. With 16-byte vertices, a PRIM of 30 moves
      // it by 480 bytes.
      offset += (word & 0xFFFFu) * LW_VertexSize(vtype);
      continue;
    }
    if (inRun) {  // the run ends
      if (w) {
        *w++ = kCmdRet;
        // The CALL word keeps only the low 24 address bits; LW_StreamCalls::base supplies the
        // upper ones.
        calls->calls[run] = kCmdCall | (Addr(runStart) & 0x00FFFFFFu);
        calls->primitiveCounts[run] = uint16_t(inRun);
      }
      ++run;
      inRun = 0;
    }
    if (op == kTokenEnd) break;
    if (op == (kCmdVtype >> 24)) vtype = word & 0x00FFFFFFu;
    if (op == kTokenVertexOffset) offset = word & 0x00FFFFFFu;
  }
  m->runCount = run;
  m->referenceBytes = (run * 2 + 3) & ~3u;
}

void CreateFromSkin(LW_Model* model, GDE_Model* gde) {
  const auto* mesh = static_cast<const GDE_SkinMesh*>(gde->typeData);
  model->kind = LW_KIND_SKINNED;
  model->skin = mesh;
  model->materials = gde->materials;
  float scale;
  std::memcpy(&scale, &mesh->unused8[1], 4);  // the mesh's model scale, its fourth word
  model->scale[0] = model->scale[1] = scale;
  const uint32_t vertices = Addr(mesh->drawVertices ? mesh->drawVertices : mesh->vertices);
  for (uint32_t s = 0; s < LW_STREAMS; ++s) {
    const uint32_t* stream = mesh->commandLists[s];
    if (!stream) continue;
    LW_StreamMeasure m;
    WalkStream(stream, vertices, &m, nullptr, nullptr);
    if (!m.runCount) continue;
    // One block: the CALL words, the counts, then the run lists.
    const uint32_t callBytes = m.runCount * 4;
    // The counts are padded to 4 bytes to keep the lists word-aligned: three runs take 12 bytes of
    // calls and 8 of counts, so the lists start at byte 20. If this allocation fails, the stream's
    // measures and calls stay zero.
    auto* block = static_cast<uint8_t*>(Alloc(callBytes + m.referenceBytes + m.listBytes));
    if (!block) continue;
    LW_StreamCalls& c = model->streams[s];
    c.calls = reinterpret_cast<uint32_t*>(block);
    c.primitiveCounts = reinterpret_cast<uint16_t*>(block + callBytes);
    auto* lists = reinterpret_cast<uint32_t*>(block + callBytes + m.referenceBytes);
    c.base = BaseWord(Addr(lists));
    WalkStream(stream, vertices, &model->measures[s], lists, &c);
  }
}

}  // namespace

// ---- Models ---------------------------------------------------------------------------------------

uint32_t LW_VertexSize(uint32_t vt) {
  static const uint8_t kSizes[4] = {0, 1, 2, 4};
  static const uint8_t kColour[8] = {0, 0, 0, 0, 2, 2, 2, 4};
  uint32_t size = 0, largest = 1;
  auto add = [&](uint32_t elem, uint32_t count) {
    if (!elem) return;
    size = (size + elem - 1) / elem * elem;
    size += elem * count;
    largest = std::max(largest, elem);
  };
  add(kSizes[(vt >> 9) & 3], ((vt >> 14) & 7) + 1);  // weights
  add(kSizes[vt & 3], 2);                             // texture coordinates
  add(kColour[(vt >> 2) & 7], 1);                     // colour
  add(kSizes[(vt >> 5) & 3], 3);                      // normal
  add(kSizes[(vt >> 7) & 3], 3);                      // position
  size = (size + largest - 1) / largest * largest;
  return size * (((vt >> 18) & 7) + 1);               // morph targets
}

void LW_BuildTranslucentPiece(GDE_TieSubmesh* out, const GDE_DrawRecord* piece, const GDE_Model* gde, float factor) {
  *out = GDE_TieSubmesh{};
  const uint32_t count = 3u * piece->triangleCount;
  const uint32_t bytes = count * kVertexBytes;
  auto* v = static_cast<uint8_t*>(VRAM_Alloc(bytes, 0));
  // Video memory is tried first, with main memory as the fallback. If no memory is found the entry
  // stays zeroed, and LW_DrawList skips it because its list is null.
  if (!v) v = static_cast<uint8_t*>(Alloc(bytes));
  auto* list = static_cast<uint32_t*>(Alloc(16));
  if (!v || !list) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* src = piece->triangles + i * kPieceVertexBytes;
    uint8_t* dst = v + i * kVertexBytes;
    std::memcpy(dst, src, 6);  // u, v, colour
    // The three normal bytes end at 9, so one pad byte follows to put the 16-bit position at
    // offset 10, as vertex type 0x13A expects.
    std::memcpy(dst + 6, src + 6, 3);
    dst[9] = 0;
    for (int k = 0; k < 3; ++k) {
      float f;
      std::memcpy(&f, src + 12 + 4 * k, 4);
      // Clamping keeps the conversion to int16_t in range. With factor 327.66998, 50 becomes 16383
      // after truncation, while 200 would be about 65534 and is held at 32767.
      const float s = std::clamp(f * factor, -32768.0f, 32767.0f);
      const int16_t q = int16_t(s);
      std::memcpy(dst + 10 + 2 * k, &q, 2);
    }
  }
  const uint32_t a = Addr(v);
  list[0] = BaseWord(a);
  list[1] = kCmdVaddr | (a & 0x00FFFFFFu);
  list[2] = kCmdPrim | (uint32_t(GU_TRIANGLES) << 16) | (count & 0xFFFFu);
  list[3] = kCmdRet;
  // LW_QueueSubmeshes turns this index back into a pointer through the model's material array, so
  // the piece's material must belong to the same model. A null material falls back to index 0.
  const ptrdiff_t material = piece->material && gde->materials ? piece->material - gde->materials : 0;
  out->material = uint8_t(material);
  out->groupBit = piece->groupBit;
  out->commandSize = 16;
  out->commands = out->commandsInUse = list;
}

void LW_ModelCreate(LW_Model* model, GDE_Model* gde, uint32_t groupMask) {
  // Clearing first means a null or unsupported model has zero submesh counts, and LW_QueueModel
  // then queues nothing for it.
  std::memset(model, 0, sizeof(*model));
  if (!gde || !gde->typeData) return;
  if (gde->meshType == GDE_MESH_TIE)
    CreateFromTie(model, gde, groupMask);
  else if (gde->meshType == GDE_MESH_SKIN)
    CreateFromSkin(model, gde);
}

void LW_ModelFromForm(LW_Model* model, GDE_Model* gde, const GDE_DebrisPiece* form) {
  LW_ModelCreate(model, gde, 1u << (form->groupBit & 0xFFu & 31u));
  // Set after creation, which clears the model. The sphere shares storage with the skin pointer,
  // so the form must belong to a tie.
  model->sphere = VEC4{0, 0, 0, form->radius};
}

// ---- Instance blocks and the draw lists -------------------------------------------------------------

void LW_WriteWorldMatrix(uint32_t* w, const MATRIX3* r, const VEC3* p) {
  for (int i = 0; i < 9; ++i) w[i] = FloatWord(kCmdWorldWord, r->m[i]);
  w[9] = FloatWord(kCmdWorldWord, p->x);
  w[10] = FloatWord(kCmdWorldWord, p->y);
  w[11] = FloatWord(kCmdWorldWord, p->z);
}

// Fills exactly 16 words, LW_INSTANCE_BYTES. The world select at word 2 must precede the twelve
// matrix words because it resets the GE's write index. Colour 0x80FF4020 splits into alpha word
// 0x5D000080 and colour word 0x5CFF4020.
void LW_BuildInstanceBlock(uint32_t* block, const LW_Model*, const MATRIX3* rotation, const VEC3* position,
                           uint32_t colour) {
  block[0] = kCmdAmbientAlpha | (colour >> 24);
  block[1] = kCmdAmbientColour | (colour & 0x00FFFFFFu);
  block[2] = kCmdWorldSelect;
  LW_WriteWorldMatrix(block + 3, rotation, position);
  block[15] = kCmdRet;
}

void LW_QueueSubmeshes(int32_t list, const GDE_TieSubmesh* entries, uint32_t count, const uint32_t* firstBlock,
                       uint32_t blockCount, uint32_t light, GDE_Material* materials, uint32_t frame) {
  DrawList& l = s_Lists[list & 1];
  // Entries beyond the list's capacity are dropped silently: with 126 queued, a request for 5 adds
  // 2.
  const uint32_t n = std::min(count, LW_LIST_ENTRIES - l.count);
  for (uint32_t i = 0; i < n; ++i) {
    GDE_Material* m = materials ? &materials[entries[i].material] : nullptr;
    const uint32_t index = l.count;
    // The index in the low bits makes keys unique and keeps queue order among otherwise equal
    // entries. Index 3 with bucket 8, light 0 and frame 0 gives 0x01000003.
    l.entries[index] = LW_DrawEntry{index | (light & 31) << 13 | (frame & 7) << 18 | SortBucket(m) << 21,
                                    firstBlock, blockCount, entries[i].commandsInUse, m};
    ++l.count;
  }
}

void LW_QueueModel(int32_t list, const uint32_t* firstBlock, uint32_t blockCount, const LW_Model* model, int32_t lod,
                   uint32_t light) {
  const LW_Lod& d = model->lods[lod & 1];
  if (d.submeshCount)
    LW_QueueSubmeshes(list, d.submeshes, d.submeshCount, firstBlock, blockCount, light, model->materials, 0);
  if (d.translucentCount)
    LW_QueueSubmeshes(1, d.translucent, d.translucentCount, firstBlock, blockCount, light, model->materials, 0);
}

void LW_DrawList(int32_t list) {
  DrawList& l = s_Lists[list & 1];
  if (!l.count) return;
  // Only the keys are sorted; each one leads back to its entry through its low 13 bits. Drawing
  // does not empty the list, which LW_BeginFrame does.
  int32_t keys[LW_LIST_ENTRIES];
  for (uint32_t i = 0; i < l.count; ++i) keys[i] = int32_t(l.entries[i].key);
  std::sort(keys, keys + l.count);
  const bool translucent = list == 1;
  if (translucent)
    sceGuEnable(GU_BLEND);
  else
    sceGuDisable(GU_BLEND);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_CULL_FACE);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuAlphaFunc(GU_GREATER, 0, 255);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuFrontFace(GU_CCW);
  if (translucent) {
    sceGuDisable(GU_ALPHA_TEST);
    sceGuDepthMask(1);
  } else {
    sceGuEnable(GU_ALPHA_TEST);
    sceGuDepthMask(0);
  }
  sceGuColor(0xFFFFFFFFu);
  sceGuLightMode(GU_SINGLE_COLOR);
  sceGuColorMaterial(GU_AMBIENT);
  // The GE reads 16-bit texture coordinates as value / 32768, so with this scale a stored 2048
  // spans one full texture repeat.
  sceGuTexScale(16.0f, 16.0f);
  sceGuTexOffset(0.0f, 0.0f);
  const void* lights = LIGHT_BuildCallList(&s_LightPoint, s_LightMode, 0, nullptr);
  // Lists made by LW_BuildTranslucentPiece contain no vertex type, so it must be set before any of
  // them is called.
  sceGuSendCommandi(int(kCmdVtype >> 24), int(kVertexType));
  // Neither a 10-bit bucket nor a 5-bit light can equal ~0u, so the first entry triggers both
  // changes.
  uint32_t bucket = ~0u, light = ~0u;
  for (uint32_t k = 0; k < l.count; ++k) {
    const uint32_t key = uint32_t(keys[k]);
    const LW_DrawEntry& e = l.entries[key & 0x1FFFu];
    // Entries in one bucket are drawn with the material and texture frame of the first of them,
    // since only a bucket change binds again.
    if ((key >> 21) != bucket) {
      bucket = key >> 21;
      if (e.material) MATERIAL_Bind(e.material, 0, (key >> 18) & 7, 0);
      // Repeated after the bind so that the translucent states hold whatever the material set.
      if (translucent) {
        sceGuEnable(GU_BLEND);
        sceGuDisable(GU_ALPHA_TEST);
      }
    }
    if (((key >> 13) & 31) != light) {
      light = (key >> 13) & 31;
      if (light == 0 && lights) sceGuCallList(lights);  // only index 0 has a lighting list
    }
    if (!e.list) continue;
    for (uint32_t b = 0; b < e.blockCount; ++b) {
      // The block sets colour and world matrix, and the submesh list then draws with them. Blocks
      // are stepped by 16 words, so a run must be contiguous in ascending addresses.
      sceGuCallList(e.firstBlock + b * (LW_INSTANCE_BYTES / 4));
      sceGuCallList(e.list);
    }
  }
  sceGuDisable(GU_BLEND);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuDisable(GU_LIGHTING);
  sceGuDepthMask(0);
  sceGuTexMapMode(GU_TEXTURE_COORDS, 0, 0);
  const int mode = sceGumGetMatrixMode();
  sceGumMatrixMode(GUM_TEXTURE);
  sceGumLoadIdentity();
  sceGumMatrixMode(mode);
  sceGuDepthFunc(GU_GREATER);
  // The instance blocks loaded the world matrix behind the matrix library's back.
  sceGumForceUpdate();
}

void LW_DrawOpaque() { LW_DrawList(0); }
void LW_DrawTranslucent() { LW_DrawList(1); }
uint32_t LW_ListCount(int32_t list) { return s_Lists[list & 1].count; }
const LW_DrawEntry* LW_ListEntries(int32_t list) { return s_Lists[list & 1].entries; }

// ---- Light ----------------------------------------------------------------------------------------------

void LW_SetLight(const VEC3* at, int32_t mode) {
  // A null point keeps the previous one, while the mode changes either way.
  if (at) s_LightPoint = *at;
  s_LightMode = mode;
}
void LW_ResetLight() {
  s_LightPoint = VEC3{0, 0, 0};
  s_LightMode = LW_LIGHT_MODE_DEFAULT;
}

// ---- The instance pool -------------------------------------------------------------------------------

void LW_LevelReset() {
  // Forgets the instance area without freeing it and reopens reservation. The frame counter and
  // the query queue are untouched.
  s_Pool = InstancePool{};
  s_Lists[0].count = s_Lists[1].count = 0;
  LW_ResetLight();
}

void LW_ReserveInstances(uint32_t count) {
  // Takes the largest request, not the sum: 32 and then 20 reserve 32. Requests after allocation
  // are ignored until LW_LevelReset.
  if (!s_Pool.allocated) s_Pool.reserved = std::max(s_Pool.reserved, count);
}

void LW_AllocInstanceBlocks() {
  if (s_Pool.reserved > 0) {
    // A reservation of 32 gives halves of 2048 bytes in a 4096-byte area, and the alignment puts
    // every block on a 64-byte boundary.
    const uint32_t half = s_Pool.reserved * LW_INSTANCE_BYTES;
    auto* area = static_cast<uint8_t*>(MEM_AllocAligned(64, half * 2, kMemCategory, __FILE__, __LINE__));
    if (area) {
      s_Pool.halves[0] = area;
      s_Pool.halves[1] = area + half;
    }
  }
  // Set even when nothing was reserved or the allocation failed; the take functions then return
  // null.
  s_Pool.allocated = true;
  s_Pool.half = 0;
  s_Pool.front = s_Pool.halves[0];
  s_Pool.back = s_Pool.halves[0] ? s_Pool.halves[0] + s_Pool.reserved * LW_INSTANCE_BYTES : nullptr;
}

void LW_BeginFrame() {
  ++s_FramesBegun;
  s_Lists[0].count = s_Lists[1].count = 0;
  // Blocks written in the previous frame stay intact in the other half until the next switch. The
  // first frame after allocation uses half 1.
  s_Pool.half ^= 1;
  uint8_t* h = s_Pool.halves[s_Pool.half];
  s_Pool.front = h;
  s_Pool.back = h ? h + s_Pool.reserved * LW_INSTANCE_BYTES : nullptr;
}

bool LW_InstancesUsedUp() { return s_Pool.front >= s_Pool.back; }

uint32_t* LW_TakeFrontBlock() {
  if (LW_InstancesUsedUp()) return nullptr;
  auto* b = reinterpret_cast<uint32_t*>(s_Pool.front);
  s_Pool.front += LW_INSTANCE_BYTES;
  return b;
}

// Successive blocks come at descending addresses, so for a run taken here the block to pass as
// firstBlock is the last one taken.
uint32_t* LW_TakeBackBlock() {
  if (LW_InstancesUsedUp()) return nullptr;
  s_Pool.back -= LW_INSTANCE_BYTES;
  return reinterpret_cast<uint32_t*>(s_Pool.back);
}

const uint8_t* LW_CurrentHalf() { return s_Pool.halves[s_Pool.half]; }
uint32_t LW_FramesDrawn() { return s_FramesBegun; }

// ---- The shared collision-query ring --------------------------------------------------------------

void LW_InitQueryQueue() { LWPHYS_QueueInit(&s_Queue, s_QueueIds, LW_QUERY_RING, 2, 4, 8); }
void LW_ClearQueryQueue() { LWPHYS_QueueClear(&s_Queue); }
void LW_ComputeQueryBudget() { LWPHYS_QueueComputeBudget(&s_Queue); }
void LW_ConsumeQueryBudget() { LWPHYS_QueueConsume(&s_Queue); }
LWPHYS_Queue* LW_QueryQueue() { return &s_Queue; }
