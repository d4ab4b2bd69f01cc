/*
 * Turns GDE models into graphics-engine commands, either at once or through the sort queues. Rigid
 * models are queued by material and depth or drawn directly, while the world mesh is culled
 * through its quadtree, lit per item and, where an item passes the guard band, rewritten by a
 * software clipper. The clipper walks an item's command list, builds a replacement in static
 * scratch arrays and copies it into the display list, so one clip must finish before the next
 * begins. Opaque world drawing must come before translucent: it alone refreshes the quadtree
 * classes and resets the recorded shadow lists. Packed 16-bit positions are read as fractions of
 * 32768, which is why the matrices here carry that factor.
 */
#include "ENGINE/model_draw.h"

#include <algorithm>
#include <cstring>

#include "ENGINE/light.h"
#include "ENGINE/material.h"
#include "ENGINE/model.h"
#include "ENGINE/shadow.h"
#include "ENGINE/sort.h"
#include "ENGINE/texture.h"
#include "ENGINE/view.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

// Both types describe the same 16-byte vertex that MODEL_UnpackVertex reads; they differ only in
// how the 16-bit colour is split.
constexpr uint32_t kVertexType4444 = 0x13A, kVertexType5551 = 0x136;
// Each command has its opcode in the top byte and its argument in the low 24 bits, so arguments
// are simply ORed in.
constexpr uint32_t kCmdVtype = 0x12000000u, kCmdBase = 0x10000000u, kCmdVaddr = 0x01000000u;
constexpr uint32_t kCmdJump = 0x08000000u, kCmdRet = 0x0B000000u, kCmdPrim = 0x04000000u;
constexpr uint32_t kPrimStrip = 4, kPrimFan = 5;
// A whole PRIM word: opcode 04, primitive type 3 (separate triangles), 3 vertices.
constexpr uint32_t kTriangles3 = 0x04030003u;

// Set by MODEL_DrawWorld before it calls any list. MODEL_ClipList depends on it twice: to decode
// packed colours and to restore the vertex type after a strip it has rewritten as floats.
uint32_t s_WorldVertexType = kVertexType5551;
// Entries point at an item's own list or at a clipped copy in the display list. They are called
// again within the same MODEL_DrawWorld call, while such a copy still exists.
const uint32_t* s_ShadowLists[MODEL_SHADOW_LISTS];
uint32_t s_ShadowCount = 0;

// The clipper's scratch: command words and vertices of the strip being clipped, and the item's
// new list built behind them before it is copied into the display list.
uint32_t s_StripWords[MODEL_CLIP_COMMAND_WORDS];
MODEL_ClipVertex s_StripVerts[MODEL_CLIP_VERTEX_BYTES / sizeof(MODEL_ClipVertex)];
constexpr uint32_t kOutWords = MODEL_CLIP_COMMAND_WORDS * 2 + MODEL_CLIP_VERTEX_BYTES / 4;
uint32_t s_Out[kOutWords];
// An address to be patched later. The new list is built in s_Out, and its final place is known
// only once display-list memory has been obtained.
struct Fixup {
  uint32_t word;    // index of the BASE word of a BASE + VADDR/JUMP pair
  uint32_t target;  // byte offset inside the new list
};
// A clipped strip takes two entries, one for its vertices and one for the jump over them, so an
// item can have at most 256 clipped strips.
Fixup s_Fixups[512];

// If no room can be reserved, the words are dropped without any report to the caller.
void WriteWords(std::initializer_list<uint32_t> words) {
  if (uint32_t* w = sceGuReserveCommands(int(words.size())))
    for (uint32_t x : words) *w++ = x;
}

GDE_Material* MaterialOf(GDE_Model* model, uint32_t index) {
  return index < model->materialCount ? &model->materials[index] : nullptr;
}
// Callers treat values below 2 as opaque and the rest as translucent. The pass is not checked
// here, so it must be below the material's layerCount.
uint8_t BlendKind(const GDE_Material* m, uint32_t pass) {
  return reinterpret_cast<const uint8_t*>(&m->layers[pass])[53];
}
uint32_t SortBucket(const GDE_Material* m) { return m->layerCount ? m->layers[0].textureSlot[0] : 0; }

// Scales the three axis rows only; the translation row is kept, so the object changes size without
// moving.
void Scaled(MATRIX4* out, const MATRIX4& in, float s) {
  *out = in;
  for (int r = 0; r < 3; ++r) {
    out->row[r].x *= s;
    out->row[r].y *= s;
    out->row[r].z *= s;
  }
}

// Points are row vectors multiplied from the left, with the translation in row 3. The result is an
// affine position without a w.
VEC3 Transform(const MATRIX4& m, float x, float y, float z) {
  return VEC3{x * m.row[0].x + y * m.row[1].x + z * m.row[2].x + m.row[3].x,
              x * m.row[0].y + y * m.row[1].y + z * m.row[2].y + m.row[3].y,
              x * m.row[0].z + y * m.row[1].z + z * m.row[2].z + m.row[3].z};
}
// Zero or more counts as the inner side for the classifier's view test and for the clipper.
float Distance(const VEC4& plane, const VEC3& p) { return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w; }

// The row is checked against both the count in the data and the fixed GDE_TIE_ROWS, so a larger
// stored count cannot lead past the array. A null result makes callers draw nothing.
const GDE_TieRow* TieRow(GDE_Model* model, uint32_t row) {
  if (!model || model->meshType != MODEL_TAG_TIE_MESH || !model->typeData) return nullptr;
  auto* td = static_cast<GDE_TieData*>(model->typeData);
  if (row >= td->rowCount || row >= GDE_TIE_ROWS) return nullptr;
  return &td->rows[row];
}

GDE_Model* StaticModel(int32_t slot) {
  if (slot < 0) return nullptr;
  GDE_Model* m = MODEL_GetById(uint32_t(slot));
  return m && m->meshType == MODEL_TAG_STATIC_MESH && m->typeData ? m : nullptr;
}

// The scale is applied to vertices before the given matrix. With a mesh scale of 0.01 the callers
// pass 327.68: a stored 16384 is read as 0.5 and becomes 163.84, which is 16384 * 0.01. The out
// matrix includes this scale, so it fits packed vertices, and GUM_MODEL stays the current matrix
// mode.
void LoadModelMatrix(const MATRIX4* matrix, float scale, MATRIX4* out) {
  sceGumMatrixMode(GUM_MODEL);
  sceGumLoadMatrix(matrix->m);
  const float s[3] = {scale, scale, scale};
  sceGumScale(s);
  sceGumUpdateMatrix();
  if (out) sceGumStoreMatrix(out->m);
}

void WorldState() {
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuDisable(GU_LIGHTING);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_BLEND);
  sceGuEnable(GU_ALPHA_TEST);
  // Pixels with alpha 15 or less are discarded, so nearly transparent texels leave no depth
  // behind.
  sceGuAlphaFunc(GU_GREATER, 15, 0xFF);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuEnable(GU_DEPTH_TEST);
}

}  // namespace

// The value converted falls with distance: 8160 at w = 8, 0 at w = 2048. Only the low 16 bits are
// kept, so a key outside that range wraps instead of saturating.
int16_t MODEL_DepthKey(float w) { return int16_t(SORT_FloatToKey(8192.0f - 4.0f * w) & 0xFFFF); }

// ---- Rigid models --------------------------------------------------------------------------------

void MODEL_QueueRigid(const void* instance, GDE_Model* model, uint32_t row, uint32_t groupMask, uint32_t colour,
                      uint32_t, uint8_t firstLists, uint8_t, void*, uint8_t texU, uint8_t texV, uint32_t drawWord,
                      void* lights, uint8_t textureFrame) {
  const GDE_TieRow* r = TieRow(model, row);
  if (!r || !instance) return;
  const MATRIX4& object = *static_cast<const MATRIX4*>(instance);
  MATRIX4 a, b;
  Scaled(&a, object, 0.01f);
  // Translucent draws are queued before a matrix block is requested, so they are still queued when
  // none is left. Only the low five bits of groupBit count: 33 tests bit 1 of the mask.
  for (uint32_t i = 0; i < r->drawCount && r->draws; ++i)
    if (groupMask >> (r->draws[i].groupBit & 31) & 1) SORT_QueueTranslucent(&a, &r->draws[i], texU, texV);
  // 327.68 is 0.01 * 32768, the same factor MODEL_DrawRigid uses, so queued and direct drawing
  // give the same size.
  Scaled(&b, object, r->scale * 327.68f);
  const int32_t block = SORT_AddWorldMatrix(&b);
  if (block < 0) return;  // no block this frame: the model's opaque parts are not queued
  const MATRIX4* vp = VIEW_GetViewProjection();
  const VEC3 p{object.row[3].x, object.row[3].y, object.row[3].z};
  // Only the w of the object's origin is computed. It gives one depth key that all submeshes of
  // the model share.
  const float w = p.x * vp->row[0].w + p.y * vp->row[1].w + p.z * vp->row[2].w + vp->row[3].w;
  const int16_t depth = MODEL_DepthKey(w);
  for (uint32_t i = 0; i < r->submeshCount; ++i) {
    const GDE_TieSubmesh& s = r->submeshes[i];
    if (!(groupMask >> (s.groupBit & 31) & 1)) continue;
    GDE_Material* m = MaterialOf(model, s.material);
    if (!m) continue;
    // Selects one of four lists: firstLists picks the pair 0-1 or 2-3, and material flag bit 0
    // picks within the pair. With firstLists 0 and the flag set, the item goes to list 3.
    const uint32_t list = (firstLists ? 0u : 2u) + (m->flags & 1u);
    SORT_AddBucketItem(block, SortBucket(m), textureFrame, colour, uint8_t(drawWord & 1), list,
                       uint8_t(drawWord >> 1 & 1), nullptr, r->scale, s.commandsInUse, texU, texV, model, m, colour,
                       lights, depth);
  }
}

void MODEL_DrawRigid(const void* matrix, GDE_Model* model, uint32_t row, uint32_t groupMask, bool bindMaterials) {
  const GDE_TieRow* r = TieRow(model, row);
  if (!r || !matrix) return;
  // The vertex type is set here, ahead of the submesh lists, because their packed vertices are
  // decoded with the type in force when they are called.
  WriteWords({kCmdVtype | kVertexType4444, 0});
  sceGumMatrixMode(GUM_MODEL);
  sceGumPushMatrix();
  LoadModelMatrix(static_cast<const MATRIX4*>(matrix), r->scale * 0.01f * 32768.0f, nullptr);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  // Texture coordinates are also fractions of 32768, so with a scale of 16 a stored 2048 spans one
  // full texture repeat.
  sceGuTexScale(16.0f, 16.0f);
  for (uint32_t i = 0; i < r->submeshCount; ++i) {
    const GDE_TieSubmesh& s = r->submeshes[i];
    if (!(groupMask >> (s.groupBit & 31) & 1)) continue;
    if (bindMaterials)
      if (GDE_Material* m = MaterialOf(model, s.material)) MATERIAL_Bind(m, 0, 0, 1);
    if (s.commandsInUse) sceGuCallList(s.commandsInUse);
  }
  // The pop restores the caller's model matrix, and the update is needed to send it to the engine
  // again.
  sceGumPopMatrix();
  sceGumUpdateMatrix();
}

void MODEL_DrawShadowReceiver(const void* matrix, GDE_Model* model, uint32_t groupMask) {
  const GDE_TieRow* r = TieRow(model, 0);
  if (!r || !matrix) return;
  MATRIX4 m;
  LoadModelMatrix(static_cast<const MATRIX4*>(matrix), r->scale * 0.01f * 32768.0f, &m);
  SHADOW_SetupReceiverPass(&m);
  WriteWords({kCmdVtype | kVertexType4444, 0});
  for (uint32_t i = 0; i < r->submeshCount; ++i) {
    const GDE_TieSubmesh& s = r->submeshes[i];
    if (!(groupMask >> (s.groupBit & 31) & 1)) continue;
    const GDE_Material* mat = MaterialOf(model, s.material);
    // Unlike MODEL_DrawRigid, a submesh without a valid material is skipped here, as is one whose
    // material has flag bit 2 or 3 set.
    if (!mat || (mat->flags & 0xCu)) continue;
    if (s.commandsInUse) sceGuCallList(s.commandsInUse);
  }
}

// ---- World quadtree ------------------------------------------------------------------------------

void MODEL_SetNodeClass(GDE_QuadNode* node, uint32_t cls) {
  if (!node) return;
  node->cls = cls;
  for (GDE_QuadNode* c : node->children) MODEL_SetNodeClass(c, cls);
}

// A box wholly inside or outside settles the class of its whole subtree, so only the other two
// classes need tests further down. Every reachable node is rewritten, leaving no class from an
// earlier view for MODEL_DrawWorld to read.
void MODEL_CullQuadtree(GDE_QuadNode* node) {
  if (!node) return;
  node->cls = uint32_t(
      FRUSTUM_BoxClassMinMax(node->min[0], node->min[1], node->min[2], node->max[0], node->max[1], node->max[2]));
  for (GDE_QuadNode* c : node->children) {
    if (node->cls == FRUSTUM_CROSSING || node->cls == FRUSTUM_PAST_GUARD)
      MODEL_CullQuadtree(c);
    else
      MODEL_SetNodeClass(c, node->cls);
  }
}

// ---- The clipper ---------------------------------------------------------------------------------

void MODEL_UnpackVertex(const uint8_t* v, MODEL_ClipVertex* out, bool colour5551) {
  // Layout: u and v at bytes 0-3, colour at 4-5, normal at 6-8, position at 10-15; byte 9 is not
  // read. Copying with memcpy makes the alignment of the source irrelevant.
  uint16_t u, tv, c;
  int16_t x, y, z;
  std::memcpy(&u, v, 2);
  std::memcpy(&tv, v + 2, 2);
  std::memcpy(&c, v + 4, 2);
  std::memcpy(&x, v + 10, 2);
  std::memcpy(&y, v + 12, 2);
  std::memcpy(&z, v + 14, 2);
  out->u = u / 32768.0f;
  out->v = tv / 32768.0f;
  // The factor is 1/127, so 127 becomes 1.0 and -128 lands slightly below -1.
  out->nx = int8_t(v[6]) * 0.007874016f;
  out->ny = int8_t(v[7]) * 0.007874016f;
  out->nz = int8_t(v[8]) * 0.007874016f;
  // Positions stay in the fractions the engine itself would read, so clipped float vertices and
  // packed ones work with the same model matrix.
  out->x = x / 32768.0f;
  out->y = y / 32768.0f;
  out->z = z / 32768.0f;
  uint32_t r, g, b, a;
  if (colour5551) {
    // Repeating the top bits in the low ones fills the whole range: 31 becomes 255 and 16 becomes
    // 132.
    auto five = [](uint32_t q) { return (q << 3) | (q >> 2); };
    r = five(c & 31);
    g = five(c >> 5 & 31);
    b = five(c >> 10 & 31);
    a = (c & 0x8000) ? 255 : 0;
  } else {
    // Multiplying by 17 repeats the four bits, so 15 becomes 255 and 8 becomes 136.
    r = (c & 15) * 17;
    g = (c >> 4 & 15) * 17;
    b = (c >> 8 & 15) * 17;
    a = (c >> 12 & 15) * 17;
  }
  out->colour = r | g << 8 | b << 16 | a << 24;
}

int32_t MODEL_ClassifyTriangle(const FRUSTUM* f, const VEC3 p[3]) {
  bool anyBelow = false;
  for (int k = FRUSTUM_VIEW_LEFT; k < FRUSTUM_VIEW_LEFT + 4; ++k) {
    int below = 0;
    for (int i = 0; i < 3; ++i) below += Distance(f->plane[k], p[i]) < 0;
    // Rejection needs all three points behind the same plane. A triangle whose corners lie behind
    // different planes may still cross the view, so it is kept.
    if (below == 3) return 0;
    anyBelow |= below > 0;
  }
  if (!anyBelow) return 2;
  for (int k = FRUSTUM_WIDE_LEFT; k < FRUSTUM_WIDE_LEFT + 4; ++k)
    for (int i = 0; i < 3; ++i)
      if (Distance(f->plane[k], p[i]) <= 0) return 3;
  // A point exactly on a wide plane counts as past it, while one exactly on a view plane counts as
  // inside.
  return 1;
}

uint32_t MODEL_ClipPolygon(const MODEL_ClipVertex* in, uint32_t count, MODEL_ClipVertex* out, const VEC4& plane,
                           const MATRIX4* model) {
  // Distances are measured in world space but vertices are interpolated in model space. The matrix
  // is affine, so the crossing fraction is the same in both.
  auto dist = [&](const MODEL_ClipVertex& v) { return Distance(plane, Transform(*model, v.x, v.y, v.z)); };
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const MODEL_ClipVertex& s = in[i];
    const MODEL_ClipVertex& e = in[(i + 1) % count];
    const float ds = dist(s), de = dist(e);
    // Walks the edges in order, keeping each inner start point and adding a point where an edge
    // crosses. A vertex on the plane is kept once, since its zero distance adds no crossing. The
    // out array must not overlap in, and an empty polygon gives 0.
    if (ds >= 0) out[n++] = s;
    if (ds * de < 0) {
      // The signs differ here, so the divisor cannot be zero. With ds = 3 and de = -1, t is 0.75,
      // three quarters of the way to e.
      const float t = ds / (ds - de);
      MODEL_ClipVertex& o = out[n++];
      auto lerp = [t](float a, float b) { return a + (b - a) * t; };
      o.u = lerp(s.u, e.u);
      o.v = lerp(s.v, e.v);
      o.nx = lerp(s.nx, e.nx);
      o.ny = lerp(s.ny, e.ny);
      o.nz = lerp(s.nz, e.nz);
      o.x = lerp(s.x, e.x);
      o.y = lerp(s.y, e.y);
      o.z = lerp(s.z, e.z);
      o.colour = 0;
      // Each colour byte is interpolated separately, so nothing carries from one channel into the
      // next.
      for (int b = 0; b < 32; b += 8) {
        const float cs = float(s.colour >> b & 255), ce = float(e.colour >> b & 255);
        o.colour |= uint32_t(lerp(cs, ce)) << b;
      }
    }
  }
  return n;
}

namespace {

// Clips one triangle into the strip scratch; false when the scratch has no room for its result.
bool ClipTriangle(const uint8_t* v0, const FRUSTUM* f, const MATRIX4* model, bool c5551, uint32_t* words,
                  uint32_t* verts, bool* clipped) {
  MODEL_ClipVertex tri[3];
  VEC3 p[3];
  for (int i = 0; i < 3; ++i) {
    MODEL_UnpackVertex(v0 + 16 * i, &tri[i], c5551);
    p[i] = Transform(*model, tri[i].x, tri[i].y, tri[i].z);
  }
  const int32_t cls = MODEL_ClassifyTriangle(f, p);
  // An outside triangle adds nothing but still counts as success; false is kept for lack of room.
  if (cls == 0) return true;
  constexpr uint32_t kVertCap = sizeof s_StripVerts / sizeof s_StripVerts[0];
  if (cls != 3) {
    if (*words + 1 > MODEL_CLIP_COMMAND_WORDS || *verts + 3 > kVertCap) return false;
    s_StripWords[(*words)++] = kTriangles3;
    for (const MODEL_ClipVertex& v : tri) s_StripVerts[(*verts)++] = v;
    return true;
  }
  *clipped = true;
  // A convex polygon gains at most one vertex per plane, so a triangle cut by four planes has at
  // most 7, well within 16.
  MODEL_ClipVertex a[16], b[16];
  uint32_t n = 3;
  std::copy(tri, tri + 3, a);
  for (int k = FRUSTUM_GE_LEFT; k < FRUSTUM_GE_LEFT + 4 && n; ++k) {
    n = MODEL_ClipPolygon(a, n, b, f->plane[k], model);
    std::copy(b, b + n, a);
  }
  if (n < 3) return true;
  if (*words + 1 > MODEL_CLIP_COMMAND_WORDS || *verts + n > kVertCap) return false;
  // The cut polygon is convex, so one fan command covers it whatever its size. Five corners give
  // the word 0x04050005 and three triangles.
  s_StripWords[(*words)++] = kCmdPrim | kPrimFan << 16 | n;
  for (uint32_t i = 0; i < n; ++i) s_StripVerts[(*verts)++] = a[i];
  return true;
}

}  // namespace

const uint32_t* MODEL_ClipList(const uint32_t* list, const FRUSTUM* f, bool* clipped, const MATRIX4* model) {
  *clipped = false;
  // Gives back the original list whenever clipping is impossible, unneeded or out of room, so the
  // caller always has something to call unless it passed null.
  if (!list || !f) return list;
  const bool c5551 = s_WorldVertexType == kVertexType5551;
  uint32_t out = 0, fixups = 0;
  uint32_t high = 0;
  const uint8_t* vertex = nullptr;
  bool any = false;
  constexpr uint32_t kFixupCap = sizeof s_Fixups / sizeof s_Fixups[0];
  // The limit ends the walk if no RET turns up. BASE and VADDR are tracked as the engine would,
  // and only strips are carried into the new list.
  for (uint32_t i = 0; i < 65536 && list[i] != kCmdRet; ++i) {
    const uint32_t word = list[i], cmd = word >> 24;
    if (cmd == (kCmdBase >> 24)) {
      // BASE holds address bits 24-28 in its bits 16-20. 0x10080000 followed by 0x01A01234 gives
      // the address 0x08A01234.
      high = (word & 0x001F0000u) << 8;
    } else if (cmd == (kCmdVaddr >> 24)) {
      vertex = reinterpret_cast<const uint8_t*>(uintptr_t(high | (word & 0x00FFFFFFu)));
    } else if (cmd == (kCmdPrim >> 24) && (word >> 16 & 7) == kPrimStrip && vertex) {
      const uint32_t n = word & 0xFFFF;
      // The strip scratch starts afresh for each strip, so its limits apply per strip, while s_Out
      // and the fixups fill up over the whole item.
      uint32_t words = 0, verts = 0;
      bool stripClipped = false, fits = true;
      for (uint32_t t = 0; t + 2 < n && fits; ++t)
        fits = ClipTriangle(vertex + 16 * t, f, model, c5551, &words, &verts, &stripClipped);
      // A clipped strip needs six fixed words, its primitives and 9 words per 36-byte vertex: one
      // whole triangle plus a five-corner fan take 6 + 2 + 8 * 9 = 80. An untouched strip needs
      // only an address pair and its PRIM.
      const uint32_t need = stripClipped ? 1 + 2 + words + 1 + 2 + verts * 9 : 3;
      if (!fits || out + need > kOutWords || fixups + 2 > kFixupCap) return list;  // no room: unclipped
      if (stripClipped) {
        any = true;
        s_Out[out++] = kCmdVtype | MODEL_CLIP_VERTEX_TYPE;
        // The vertices lie inline behind the commands. The target skips this BASE and VADDR, the
        // primitives, and the VTYPE, BASE and JUMP that follow them.
        s_Fixups[fixups++] = Fixup{out, (out + 2 + words + 3) * 4};
        s_Out[out++] = kCmdBase;
        s_Out[out++] = kCmdVaddr;
        std::memcpy(s_Out + out, s_StripWords, words * 4);
        out += words;
        // Goes back to the packed format; otherwise the next untouched strip, or the next item's
        // list, would be read as float vertices.
        s_Out[out++] = kCmdVtype | s_WorldVertexType;
        // The jump lands just after the vertex data, which the engine would otherwise execute as
        // commands.
        s_Fixups[fixups++] = Fixup{out, (out + 2 + verts * 9) * 4};
        s_Out[out++] = kCmdBase;
        s_Out[out++] = kCmdJump;
        std::memcpy(s_Out + out, s_StripVerts, verts * sizeof(MODEL_ClipVertex));
        out += verts * 9;
      } else {
        const uintptr_t a = reinterpret_cast<uintptr_t>(vertex);
        // The address is written out again because a preceding clipped strip leaves the engine's
        // vertex pointer at the float data.
        s_Out[out++] = kCmdBase | ((uint32_t(a) >> 8) & 0x001F0000u);
        s_Out[out++] = kCmdVaddr | (uint32_t(a) & 0x00FFFFFFu);
        s_Out[out++] = word;
      }
      // The engine moves its vertex pointer on after each PRIM, so strips can follow one another
      // under a single VADDR.
      vertex += 16 * n;
    }
  }
  // If no strip was cut, the item's own list serves as it is and no display-list memory is spent.
  if (!any || out + 1 > kOutWords) return list;
  s_Out[out++] = kCmdRet;
  auto* dst = static_cast<uint32_t*>(sceGuGetMemory(int(out * 4)));
  if (!dst) return list;  // the display list has no room: the item is drawn unclipped
  std::memcpy(dst, s_Out, out * 4);
  const uintptr_t start = reinterpret_cast<uintptr_t>(dst);
  for (uint32_t k = 0; k < fixups; ++k) {
    const uint32_t a = uint32_t(start + s_Fixups[k].target);
    // BASE is rewritten whole, while the next word already holds its VADDR or JUMP opcode and only
    // gains the low 24 address bits.
    dst[s_Fixups[k].word] = kCmdBase | ((a >> 8) & 0x001F0000u);
    dst[s_Fixups[k].word + 1] |= a & 0x00FFFFFFu;
  }
  *clipped = true;
  return dst;
}

// ---- World and sky -------------------------------------------------------------------------------

uint32_t MODEL_ShadowListCount() { return s_ShadowCount; }

// Meant to be called once for opaque and once for translucent groups. The ambient settings come
// before the model check, so they take effect even when nothing is drawn.
void MODEL_DrawWorld(const MATRIX4* matrix, int32_t modelId, uint32_t groupMask, uint8_t clip, uint8_t shadow,
                     uint8_t opaque, int32_t ambient) {
  TEX_SetAmbientAlpha(255);
  LIGHT_SetAmbient(uint32_t(ambient));
  const FRUSTUM* frustum = FRUSTUM_GetDefault();
  GDE_Model* model = StaticModel(modelId);
  if (!model || !matrix) return;
  auto* mesh = static_cast<GDE_StaticMesh*>(model->typeData);
  TEX_DoubleColour = 1;
  sceGuEnable(GU_CLIP_PLANES);
  // Only the opaque call classifies the tree; the translucent one reuses those classes and so
  // relies on an opaque call made with the same view.
  if (opaque && mesh->root) MODEL_CullQuadtree(mesh->root);
  MATRIX4 modelMatrix;
  LoadModelMatrix(matrix, mesh->scale * 32768.0f, &modelMatrix);
  WorldState();
  s_WorldVertexType = opaque ? kVertexType5551 : kVertexType4444;
  WriteWords({kCmdVtype | s_WorldVertexType, 0});
  if (opaque) s_ShadowCount = 0;
  for (uint32_t g = 0; g < mesh->groupCount; ++g) {
    const GDE_StaticGroup& group = mesh->groups[g];
    GDE_Material* m = MaterialOf(model, group.material);
    if (!m) continue;
    const bool translucent = m->layerCount && BlendKind(m, 0) >= 2;
    // Layer 0 decides for the whole material, so each group is drawn in just one of the two calls.
    // Kind 2 is skipped when opaque is set and drawn when it is not.
    if (translucent == bool(opaque)) continue;
    for (uint32_t pass = 0; pass < m->layerCount; ++pass) {
      MATERIAL_Bind(m, pass, 0, 1);
      if (pass == 0) {
        sceGuTexScale(16.0f, 16.0f);
        sceGuDisable(GU_LIGHTING);
      }
      for (uint32_t s = 0; s < group.sectionCount; ++s) {
        const GDE_StaticSection& sec = group.sections[s];
        if (!(groupMask >> (sec.groupBit & 31) & 1)) continue;
        for (uint32_t i = 0; i < sec.itemCount; ++i) {
          const GDE_StaticItem& item = sec.items[i];
          if (!item.commandSize || !item.dataSize || !item.commandsInUse) continue;
          // Without a quadtree every item counts as inside and is never clipped.
          uint32_t cls = mesh->root ? mesh->root[item.node].cls : uint32_t(FRUSTUM_INSIDE);
          // A node past the guard band may hold items that are not, so the item's own sphere is
          // tested before paying for the clipper.
          if (cls == FRUSTUM_PAST_GUARD) cls = uint32_t(FRUSTUM_SphereClassGuard(&item.sphere));
          if (cls == FRUSTUM_OUTSIDE) continue;
          const VEC3 centre{item.sphere.x, item.sphere.y, item.sphere.z};
          LIGHT_SetupAtPoint(&centre, LIGHT_MODE_DYNAMIC, 0, nullptr);
          const uint32_t* list = item.commandsInUse;
          if (cls == FRUSTUM_PAST_GUARD && clip) {
            bool clipped = false;
            list = MODEL_ClipList(item.commandsInUse, frustum, &clipped, &modelMatrix);
            if (clipped) {
              // ClipTriangle takes strip vertices t, t+1, t+2 without swapping the odd triangles,
              // so every second one winds the other way and culling would remove it.
              sceGuDisable(GU_CULL_FACE);
              sceGuCallList(list);
              sceGuEnable(GU_CULL_FACE);
            } else {
              sceGuCallList(list);
            }
          } else {
            sceGuCallList(list);
          }
          // Recording in pass 0 alone keeps a multi-layer item from being listed twice. Items
          // beyond MODEL_SHADOW_LISTS are still drawn but get no shadow pass.
          if (shadow && pass == 0 && !(m->flags & 0x1Cu) && s_ShadowCount < MODEL_SHADOW_LISTS &&
              SHADOW_SphereInLightView(&item.sphere))
            s_ShadowLists[s_ShadowCount++] = list;
        }
        // Queued in the first pass only, so a material with several layers does not queue the same
        // draws again.
        if (pass == 0)
          for (uint32_t k = 0; k < sec.drawCount && sec.draws; ++k) SORT_QueueTranslucent(matrix, &sec.draws[k], 0, 0);
      }
    }
  }
  // The states are read before being switched off, so each is turned on again at the end only if
  // it was on before.
  const bool dither = sceGuGetStatus(GU_DITHER), fog = sceGuGetStatus(GU_FOG);
  sceGuDisable(GU_DITHER);
  sceGuDisable(GU_FOG);
  if (shadow && opaque && s_ShadowCount) {
    SHADOW_SetupReceiverPass(&modelMatrix);
    // The recorded lists may include clipped copies with mixed winding, so culling is off here
    // too.
    sceGuDisable(GU_CULL_FACE);
    for (uint32_t i = 0; i < s_ShadowCount; ++i) sceGuCallList(s_ShadowLists[i]);
    sceGuEnable(GU_CULL_FACE);
    // Returns texturing to the vertices' own coordinates with an identity texture matrix, then
    // makes the model matrix current again.
    sceGuTexMapMode(GU_TEXTURE_COORDS, 0, 1);
    sceGumMatrixMode(GUM_TEXTURE);
    sceGumLoadIdentity();
    sceGumMatrixMode(GUM_MODEL);
    sceGuDepthFunc(GU_GREATER);
    sceGuAmbient(0xFF7F7F7Fu);
  }
  if (dither) sceGuEnable(GU_DITHER);
  if (fog) sceGuEnable(GU_FOG);
  sceGuDisable(GU_BLEND);
  sceGuDisable(GU_TEXTURE_2D);
  TEX_DoubleColour = 0;
}

// The sky skips culling, clipping and the group mask: each item with data is drawn once per layer,
// under a single light setup taken at the matrix's position.
void MODEL_DrawSky(const MATRIX4* matrix, int32_t modelId, uint32_t colour) {
  LIGHT_SetAmbient(colour);
  GDE_Model* model = StaticModel(modelId);
  if (!model || !matrix) return;
  auto* mesh = static_cast<GDE_StaticMesh*>(model->typeData);
  TEX_DoubleColour = 1;
  sceGuEnable(GU_CLIP_PLANES);
  LoadModelMatrix(matrix, mesh->scale * 32768.0f, nullptr);
  WorldState();
  const VEC3 at{matrix->row[3].x, matrix->row[3].y, matrix->row[3].z};
  LIGHT_SetupAtPoint(&at, LIGHT_MODE_PLAIN, 0, nullptr);
  WriteWords({kCmdVtype | kVertexType4444, 0});
  for (uint32_t g = 0; g < mesh->groupCount; ++g) {
    const GDE_StaticGroup& group = mesh->groups[g];
    GDE_Material* m = MaterialOf(model, group.material);
    if (!m) continue;
    for (uint32_t pass = 0; pass < m->layerCount; ++pass) {
      MATERIAL_Bind(m, pass, 0, 1);
      sceGuTexScale(16.0f, 16.0f);
      // The colour format follows each layer's own blend kind, so the same vertices may be read as
      // 5551 in one pass and 4444 in the next.
      WriteWords({kCmdVtype | (BlendKind(m, pass) < 2 ? kVertexType5551 : kVertexType4444), 0});
      for (uint32_t s = 0; s < group.sectionCount; ++s) {
        const GDE_StaticSection& sec = group.sections[s];
        for (uint32_t i = 0; i < sec.itemCount; ++i)
          if (sec.items[i].commandSize && sec.items[i].dataSize && sec.items[i].commandsInUse)
            sceGuCallList(sec.items[i].commandsInUse);
        for (uint32_t k = 0; k < sec.drawCount && sec.draws; ++k) SORT_QueueTranslucent(matrix, &sec.draws[k], 0, 0);
      }
    }
  }
  sceGuDisable(GU_BLEND);
  sceGuDisable(GU_TEXTURE_2D);
  TEX_DoubleColour = 0;
}

// ---- Spline patches ------------------------------------------------------------------------------

void MODEL_DrawPatch(const MODEL_PatchNode* node, GDE_Model* world) {
  if (!node) return;
  // With no world model or an index out of range, the patch is drawn with whatever material was
  // bound before.
  if (world && node->material < world->materialCount) MATERIAL_Bind(&world->materials[node->material], 0, 0, 1);
  sceGuPatchDivide(4, 4);
  sceGuPatchPrim(0);
  // The control points begin right behind the node, hence node + 1. An open direction gets edge
  // type 3, which reaches the end points, and a closed one gets 0: flags of 1 give 0 in u and 3 in
  // v. Only the low 8 bits of the counts are used.
  sceGuDrawSpline(0x101, int(node->uCount & 0xFF), int(node->vCount & 0xFF), (node->flags & 1) ? 0 : 3,
                  (node->flags & 2) ? 0 : 3, nullptr, node + 1);
}

void MODEL_DrawPatches(const MATRIX4* matrix, const MODEL_PatchMesh* patches, GDE_Model* world) {
  if (!patches || patches->count == 0 || !matrix) return;
  // Cancels the engine's division by 32768, so a control point stored as 100 under a matrix scaled
  // by 0.01 lies 1 unit out.
  LoadModelMatrix(matrix, 32768.0f, nullptr);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuDisable(GU_BLEND);
  sceGuEnable(GU_LIGHTING);
  sceGuDisable(GU_ALPHA_TEST);
  sceGuTexScale(1.0f, 1.0f);
  sceGuFrontFace(GU_CW);
  const MODEL_PatchNode* node = patches->first;
  // Stops at the count or at a null next pointer, whichever comes first.
  for (uint32_t i = 0; node && i < patches->count; ++i, node = node->next) MODEL_DrawPatch(node, world);
}
