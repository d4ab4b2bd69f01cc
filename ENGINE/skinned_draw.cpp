#include "ENGINE/skinned_draw.h"

#include <bit>
#include <cstring>

#include "CORE/game_main.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/material.h"
#include "SHARED/maths.h"
#include "ENGINE/anim_types.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

constexpr uint32_t kBoneOffset = 0x2A000000u;
constexpr uint32_t kBase = 0x10000000u;
constexpr uint32_t kCall = 0x0A000000u;
constexpr uint32_t kVertexAddress = 0x01000000u;
constexpr uint32_t kBoneNop = 0xFF000000u;
constexpr int32_t kSoftStateOff = 4;  // display-list state turned off for software-skinned parts

// Words written at the display list's cursor, never past the room the list has left.
struct ListWriter {
  uint32_t* cur;
  uint32_t* end;
  bool full = false;

  void Take() {
    cur = static_cast<uint32_t*>(sceGuGetCursor());
    end = cur ? cur + sceGuGetRemaining() / 4 : cur;
  }
  void Put(uint32_t w) {
    if (cur < end) {
      *cur++ = w;
    } else {
      full = true;
    }
  }
  // Hands the written words back to the list; a list that ran out of room is marked overrun.
  void Give() { sceGuSetCursor(full ? end + 1 : cur); }
};

// One walk of a command list for one pass; true when a material asks for a second pass.
bool WalkList(const GDE_SkinModel* model, const uint32_t* list, const uint32_t* boneBlocks, int32_t pass,
              uint16_t hiddenParts, bool bindMaterials, int32_t materialArg, float texU, float texV) {
  ListWriter out;
  out.Take();
  uint32_t partBit = 1;
  int32_t base = -1;  // top byte of the last base written, -1: none
  uint32_t passes = 1;
  bool wantSecondPass = false;
  const uint32_t vertices = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(model->mesh->drawVertices));
  auto putAddress = [&](uint32_t address, uint32_t command) {
    int32_t top = int32_t(address >> 24);
    if (top != base) {
      out.Put(kBase | (uint32_t(top) << 16));
      base = top;
    }
    out.Put(command | (address & 0xFFFFFF));
  };
  for (const uint32_t* p = list; !out.full; p++) {
    const uint32_t w = *p;
    switch (w >> 24) {
      case SKIN_CMD_PRIM:
        if (uint32_t(pass) < passes && !(hiddenParts & partBit)) out.Put(w);
        break;
      case SKIN_CMD_VTYPE:
      case SKIN_CMD_CULL:
        out.Put(w);
        break;
      case SKIN_CMD_FRONT_FACE:
        out.Put(GAME_MirrorThisFrame ? w ^ 1u : w);
        break;
      case SKIN_MARK_PART:
        partBit = 1u << (w & 0xF);
        break;
      case SKIN_MARK_BONE_NOP:
      case SKIN_MARK_BONE: {
        if ((w >> 24) == SKIN_MARK_BONE_NOP) out.Put(kBoneNop);
        const uint32_t slot = (w >> 16) & 0xF, joint = w & 0xFFFF;
        out.Put(kBoneOffset | (slot * 12));
        const uint32_t block = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(boneBlocks)) +
                               joint * uint32_t(ANIM_BONE_BLOCK_BYTES);
        putAddress(block, kCall);
        break;
      }
      case SKIN_MARK_MATERIAL: {
        out.Give();
        if (out.full) return false;
        GDE_Material* material = &model->materials[w & 0xF];
        passes = material->layerCount;
        if (material->flags & GDE_MATERIAL_TEXOFFSET) sceGuTexOffset(texU, texV);
        if (bindMaterials) MATERIAL_Bind(material, pass, materialArg, 1);
        if (passes >= 2 && pass == 0) wantSecondPass = true;
        out.Take();
        base = -1;
        break;
      }
      case SKIN_MARK_VERTICES:
        putAddress(vertices + (w & 0xFFFFFF), kVertexAddress);
        break;
      case SKIN_MARK_END:
        out.Give();
        return wantSecondPass;
      default:
        break;
    }
  }
  out.Give();
  return false;
}

MATRIX4 s_jointMatrices[256];
uint8_t s_jointBuilt[256];

inline float BoneFloat(uint32_t word) { return std::bit_cast<float>(word << 8); }

}  // namespace

void MODEL_DrawSkinned(const GDE_SkinModel* model, const uint32_t* boneBlocks, int32_t lod, uint16_t hiddenParts,
                       bool bindMaterials, int32_t materialArg, float texOffsetU, float texOffsetV) {
  if (model->meshType == GDE_MESH_SKIN) {
    MODEL_DrawGeSkinned(model, boneBlocks, lod, hiddenParts, bindMaterials, materialArg, texOffsetU, texOffsetV);
  } else {
    MODEL_DrawSoftSkinned(model, boneBlocks, lod, materialArg);
  }
}

void MODEL_DrawGeSkinned(const GDE_SkinModel* model, const uint32_t* boneBlocks, int32_t lod, uint16_t hiddenParts,
                         bool bindMaterials, int32_t materialArg, float texOffsetU, float texOffsetV) {
  if (lod >= 7 || lod < 0 || !boneBlocks) return;
  sceGumUpdateMatrix();
  // Only six list slots exist: a request for LOD 6 starts from LOD 5.
  if (lod > ANIM_LOD_COUNT - 1) lod = ANIM_LOD_COUNT - 1;
  const uint32_t* list = model->mesh->commandLists[lod];
  while (!list && lod > 0) list = model->mesh->commandLists[--lod];
  if (!list) return;
  if (WalkList(model, list, boneBlocks, 0, hiddenParts, bindMaterials, materialArg, texOffsetU, texOffsetV)) {
    WalkList(model, list, boneBlocks, 1, hiddenParts, bindMaterials, materialArg, texOffsetU, texOffsetV);
  }
}

void MODEL_DrawSoftSkinned(const GDE_SkinModel* model, const uint32_t* boneBlocks, int32_t lod, int32_t materialArg) {
  if (!boneBlocks) return;
  std::memset(s_jointBuilt, 0, sizeof s_jointBuilt);
  sceGuDisable(kSoftStateOff);
  sceGumUpdateMatrix();
  const GDE_SkinMesh* mesh = model->mesh;
  const VEC4 ones{1.0f, 1.0f, 1.0f, 1.0f};
  const GDE_Material* bound = nullptr;
  for (uint32_t i = 0; i < mesh->partCount; i++) {
    const GDE_SkinPart& part = mesh->parts[i];
    if (int32_t(part.lod) != lod) continue;
    const GDE_Material* material = &model->materials[part.material];
    if (material != bound) {
      MATERIAL_Bind(const_cast<GDE_Material*>(material), 0, materialArg, 1);
      bound = material;
    }
    auto* out = static_cast<SKIN_DrawVertex*>(sceGuGetMemory(int(part.vertexCount * sizeof(SKIN_DrawVertex))));
    if (!out) return;  // the list is full
    const auto* src = reinterpret_cast<const GDE_SkinVertex*>(mesh->vertices + part.firstVertex);
    for (uint32_t v = 0; v < part.vertexCount; v++) {
      const uint32_t j = src[v].joint;
      MATRIX4& m = s_jointMatrices[j];
      if (!s_jointBuilt[j]) {
        const uint32_t* w = boneBlocks + j * ANIM_BONE_BLOCK_WORDS;
        for (int r = 0; r < 4; r++) {
          m.row[r] = VEC4{BoneFloat(w[r * 3]), BoneFloat(w[r * 3 + 1]), BoneFloat(w[r * 3 + 2]), 0.0f};
        }
        s_jointBuilt[j] = 1;
      }
      VEC3 position{src[v].position[0], src[v].position[1], src[v].position[2]};
      VEC3 normal{src[v].normal[0], src[v].normal[1], src[v].normal[2]};
      VEC3 p, n;
      MODEL_SkinVertex(&p, &n, &m, &position, &normal, &ones);
      out[v] = SKIN_DrawVertex{src[v].u, src[v].v, {0, 0}, {n.x, n.y, n.z}, {p.x, p.y, p.z}};
    }
    sceGuDrawArray(GU_TRIANGLE_STRIP, SKIN_SW_VERTEX_TYPE, int(part.vertexCount), nullptr, out);
  }
}

void MODEL_SkinVertex(VEC3* outPosition, VEC3* outNormal, const MATRIX4* m, const VEC3* position, const VEC3* normal,
                      const VEC4* ones) {
  auto point = [m](const VEC3& a, const VEC4& k) {
    return VEC3{(a.x * m->m[0] + a.y * m->m[4] + a.z * m->m[8] + m->m[12]) * k.x,
                (a.x * m->m[1] + a.y * m->m[5] + a.z * m->m[9] + m->m[13]) * k.y,
                (a.x * m->m[2] + a.y * m->m[6] + a.z * m->m[10] + m->m[14]) * k.z};
  };
  VEC3 p = point(*position, *ones), n = point(*normal, *ones);
  *outPosition = p;
  *outNormal = n;
}

void* VRAM_CopyData(const void* data, uint32_t size) {
  void* vram = VRAM_Alloc(size, VRAM_KIND_ANIM_DATA);
  if (vram) std::memcpy(vram, data, size);
  return vram;
}
