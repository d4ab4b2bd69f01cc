// Fuzz target of the GDE model loader: any bytes as a GDE asset must load or be refused before
// anything in them changes; a model that loads must leave only pointers into its file, its grid
// levels and video memory, which the walk below reads. Each model is loaded once more as in a
// later run of the module (model table empty, the asset still converted), which must not convert
// it twice.
#include <cstdint>
#include <cstring>

#include "ENGINE/model.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/WAD/loader.h"
#include "tools/levelwriter/fuzz_support.h"

namespace {

uint8_t s_vram[1 << 20];
uint32_t s_vramUsed = 0;
bool s_vramOn = false;
WadAsset s_texture;

// Nothing drawn or read as data may lie in the model's header, which the loader converts in place.
void OutsideHeader(const GDE_Model* m, const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  const uint8_t* h = reinterpret_cast<const uint8_t*>(m);
  if (b >= h && b < h + sizeof(GDE_Model)) __builtin_trap();
}

void Walk(GDE_Model* m) {
  using lvlfuzz::Touch;
  for (uint32_t i = 0; i < m->materialCount; i++) Touch(&m->materials[i].layers[1].textureSlot[7]);
  for (uint32_t i = 0; i < m->textureCount; i++) Touch(&m->textures[i]);
  auto draws = [&](GDE_DrawRecord* d, uint32_t n) {
    for (uint32_t k = 0; k < n; k++) {
      Touch(d[k].material);
      if (d[k].triangleCount) {
        OutsideHeader(m, d[k].centroids);
        OutsideHeader(m, d[k].triangles);
        Touch(&d[k].centroids[d[k].triangleCount - 1]);
        Touch(d[k].triangles + 72u * d[k].triangleCount - 1);
      }
    }
  };
  switch (m->meshType) {
    case GDE_MESH_STATIC: {
      GDE_StaticMesh* sm = static_cast<GDE_StaticMesh*>(m->typeData);
      for (uint32_t g = 0; g < sm->groupCount; g++) {
        for (uint32_t s = 0; s < sm->groups[g].sectionCount; s++) {
          GDE_StaticSection& sec = sm->groups[g].sections[s];
          for (uint32_t i = 0; i < sec.itemCount; i++) {
            GDE_StaticItem& it = sec.items[i];
            if (!it.commandSize || !it.dataSize) continue;
            OutsideHeader(m, it.data);
            Touch(reinterpret_cast<uint8_t*>(it.commandsInUse) + it.commandSize - 1);
            Touch(it.dataInUse + it.dataSize - 1);
          }
          draws(sec.draws, sec.drawCount);
        }
      }
      break;
    }
    case GDE_MESH_SHRUB: {
      GDE_ShrubData* sd = static_cast<GDE_ShrubData*>(m->typeData);
      Touch(reinterpret_cast<uint8_t*>(sd->commandsInUse) + sd->commandSize - 1);
      if (sd->dataSize) Touch(sd->dataInUse + sd->dataSize - 1);
      Touch(&m->materials[sd->material]);
      break;
    }
    case GDE_MESH_TIE: {
      GDE_TieData* td = static_cast<GDE_TieData*>(m->typeData);
      Touch(&td->sphere);
      for (uint32_t r = 0; r < td->rowCount; r++) {
        GDE_TieRow& row = td->rows[r];
        if (row.vertexSize) {
          OutsideHeader(m, row.vertices);
          Touch(row.verticesInUse + row.vertexSize - 1);
        }
        for (uint32_t s = 0; s < row.submeshCount; s++) {
          const GDE_TieSubmesh& sub = row.submeshes[s];
          Touch(reinterpret_cast<uint8_t*>(sub.commandsInUse) + sub.commandSize - 1);
          Touch(&m->materials[sub.material]);
          // The strips the graphics engine draws read the row's vertices from the command pair's
          // address on: every one of them lies in the row's vertex block.
          const uint32_t pair0 = sub.commands[0], pair1 = sub.commands[1];
          uint64_t at = (((pair0 & 0x00FF0000u) << 8) | (pair1 & 0x00FFFFFFu)) - uint32_t(uintptr_t(row.vertices));
          for (uint32_t w = 2; w < sub.commandSize / 4; w++) {
            const uint32_t word = sub.commands[w];
            if (word >> 24 == 0x0B || word >> 24 == 0x0C) break;
            if (word >> 24 != 0x04) continue;
            at += 16ull * (word & 0xFFFF);
            if (at > row.vertexSize) __builtin_trap();
          }
        }
        draws(row.draws, row.drawCount);
        if (row.debrisCount) Touch(&row.debris[row.debrisCount - 1]);
      }
      break;
    }
    case GDE_MESH_GRID: {
      GDE_GridMesh* g = static_cast<GDE_GridMesh*>(m->typeData);
      for (uint32_t p = 0; p < g->patchCount; p++) {
        for (uint32_t j = 0; j < g->patches[p].levels; j++) {
          GDE_GridLevel& l = g->patches[p].levelTable[j];
          if (l.rows * l.columns) Touch(l.vertices + l.rows * l.columns * GDE_GRID_VERTEX_SIZE - 1);
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// The renderer's and the archive's side, as small as the loader needs them.
void* VRAM_Alloc(uint32_t size, int32_t) {
  size = (size + 15u) & ~15u;
  if (!s_vramOn || size > sizeof s_vram - s_vramUsed) return nullptr;
  void* p = s_vram + s_vramUsed;
  s_vramUsed += size;
  return p;
}
int32_t TEX_RegisterAsset(WadAsset* asset) { return asset ? 5 : -1; }
void TEXANIM_Register(void*) {}
WadAsset* LOADER_FindAsset(Signature signature, int32_t) { return signature & 1 ? nullptr : &s_texture; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x400000) return 0;
  lvlfuzz::ResetPool();
  MODEL_Reset();
  s_vramUsed = 0;
  s_vramOn = size & 1;
  uint8_t* block = lvlfuzz::Copy(data, size, WAD_RECORD_SIZE);
  WadAsset* asset = reinterpret_cast<WadAsset*>(block);
  std::strcpy(asset->name, "fuzz.gde");
  asset->dataSize = uint32_t(size);
  int32_t slot = LOADER_LoadGdeFile(asset, 1);
  if (slot < 0) {
    if (size && std::memcmp(WAD_AssetData(asset), data, size) != 0) __builtin_trap();  // refused but changed
    if (MODEL_UsedSlots() != 0) __builtin_trap();  // refused but holding a slot
  } else {
    GDE_Model* m = MODEL_GetById(uint32_t(slot));
    Walk(m);
    if (LOADER_LoadGdeFile(asset, 1) != slot) __builtin_trap();
    // A later run of an archive that outlives the run: a new model table, the asset converted.
    MODEL_Reset();
    s_vramUsed = 0;
    if (LOADER_LoadGdeFile(asset, 1) != 0) __builtin_trap();
    Walk(m);
  }
  lvlfuzz::Release(block);
  return 0;
}
