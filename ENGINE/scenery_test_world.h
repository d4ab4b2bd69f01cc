// For tests and benchmarks: tie and shrub types and instances built in memory as the BOG loader
// leaves them, with stand-in models and collision meshes that carry only the words the engine
// reads, handed over with TIE_SetLevel.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "ENGINE/model.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/tie.h"

// A model record of the given tag whose game data holds a bounding sphere (radius r about the
// origin), scale 1 and texture scale 1.
struct FakeModel {
  uint8_t record[0x40] = {};
  uint8_t data[0x140] = {};
  uint8_t parts[248] = {};
  explicit FakeModel(uint32_t tag, float radius = 1.0f, uint32_t materialFlags = 0) {
    Put(record, 0x04, tag);
    Put(record, 0x08, uint32_t(1));
    Put(record, 0x0C, parts);
    Put(record, 0x1C, data);
    Put(data, 0x08, 100.0f);
    Put(data, 0x0C, 1.0f);
    Put(data, 0x134, radius * 100.0f);
    Put(parts, 0x68, materialFlags);
  }
  GDE_Model* model() { return reinterpret_cast<GDE_Model*>(record); }
  template <typename T>
  static void Put(uint8_t* p, uint32_t offset, T v) {
    std::memcpy(p + offset, &v, sizeof v);
  }
};

// Makes every slot of the model table hold the model (the types of a test name it by any slot).
inline void UseModelForEveryId(GDE_Model* model) {
  MODEL_Reset();
  for (int32_t slot = MODEL_NextSlot(); slot >= 0; slot = MODEL_NextSlot()) MODEL_SetSlot(slot, model);
}

// A collision mesh record carrying only its model-space box.
struct FakeMesh {
  uint8_t record[108] = {};
  FakeMesh(VEC3 min, VEC3 max) {
    std::memcpy(record + 0x34, &min, sizeof min);
    std::memcpy(record + 0x40, &max, sizeof max);
  }
  ColMesh* mesh() { return reinterpret_cast<ColMesh*>(record); }
};

class SceneryTestWorld {
 public:
  SceneryTestWorld(uint32_t maxTies, uint32_t maxShrubs)
      : ties_((sizeof(TieInstance) + 8) * maxTies / 4 + 1), shrubs_((sizeof(ShrubInstance) + 8) * maxShrubs / 4 + 1) {
    tieTypes_.reserve(kMaxTypes);  // instances point at their types: the arrays never move
    shrubTypes_.reserve(kMaxTypes);
  }
  static constexpr size_t kMaxTypes = 16;
  ~SceneryTestWorld() { TIE_SetLevel(nullptr); }

  // Instances with one light record each, visible, in draw group 0, at the given positions.
  TieType* AddTies(int32_t modelId, ColMesh* mesh, const std::vector<VEC3>& at) {
    tieTypes_.push_back(TieType{0, modelId, mesh, nullptr, nullptr, uint32_t(at.size())});
    TieType* type = &tieTypes_.back();
    type->instances = NextTie();
    for (const VEC3& p : at) {
      TieInstance* t = NextTie();
      std::memset(t, 0, sizeof(TieInstance) + sizeof(SceneryLight));
      Identity(&t->matrix, p);
      t->type = type;
      t->scale = 1.0f;
      t->grid = GridHandle{GRID_NO_SLOT, OBJ_KIND_TIE, 0, t};
      t->flags = TIE_FLAG_VISIBLE;
      t->lightCount = 1;
      t->groupMask = 0xFF;
      tieUsed_ += uint32_t(sizeof(TieInstance) + sizeof(SceneryLight)) / 4;
      ++tieCount_;
    }
    return type;
  }
  ShrubType* AddShrubs(int32_t modelId, ColMesh* mesh, const std::vector<VEC3>& at, uint8_t drawDistance = 50) {
    shrubTypes_.push_back(ShrubType{0, modelId, mesh, 0, nullptr, uint32_t(at.size())});
    ShrubType* type = &shrubTypes_.back();
    type->instances = NextShrub();
    for (const VEC3& p : at) {
      ShrubInstance* s = NextShrub();
      std::memset(s, 0, sizeof(ShrubInstance) + sizeof(SceneryLight));
      Identity(&s->matrix, p);
      s->type = type;
      s->colour = 0xFF808080u;
      s->grid = GridHandle{GRID_NO_SLOT, OBJ_KIND_SHRUB, 0, s};
      s->drawDistance = drawDistance;
      s->lightCount = 1;
      s->flags = SHRUB_FLAG_VISIBLE;
      shrubUsed_ += uint32_t(sizeof(ShrubInstance) + sizeof(SceneryLight)) / 4;
      ++shrubCount_;
    }
    return type;
  }
  void Install() {
    SceneryLevel level{tieTypes_.data(), uint32_t(tieTypes_.size()), reinterpret_cast<TieInstance*>(ties_.data()),
                       tieCount_, shrubTypes_.data(), uint32_t(shrubTypes_.size()),
                       reinterpret_cast<ShrubInstance*>(shrubs_.data()), shrubCount_};
    TIE_SetLevel(&level);
  }

 private:
  static void Identity(MATRIX4* m, VEC3 p) {
    *m = MATRIX4{};
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
    m->m[12] = p.x;
    m->m[13] = p.y;
    m->m[14] = p.z;
  }
  TieInstance* NextTie() { return reinterpret_cast<TieInstance*>(ties_.data() + tieUsed_); }
  ShrubInstance* NextShrub() { return reinterpret_cast<ShrubInstance*>(shrubs_.data() + shrubUsed_); }
  std::vector<uint32_t> ties_, shrubs_;
  uint32_t tieUsed_ = 0, shrubUsed_ = 0, tieCount_ = 0, shrubCount_ = 0;
  std::vector<TieType> tieTypes_;
  std::vector<ShrubType> shrubTypes_;
};
