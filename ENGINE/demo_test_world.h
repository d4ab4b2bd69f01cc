// For tests and benchmarks of the movement behaviours: the demo level's own collision (its world
// mesh and surface types, as the level archive holds them) loaded as the world mesh, an empty
// DynaGrid over it, and its curves by name.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CORE/DynaGrid.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/colwriter/colwriter.h"
#include "tools/levelwriter/leveldesc.h"

namespace demoworld {

inline std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/ENGINE/"));
}

class DemoWorld {
 public:
  // The pool in user memory; false with a message when the demo level cannot be built.
  bool Load(std::string* error, uint32_t poolOffset = 0x400000u, uint32_t poolSize = 0x800000u) {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + poolOffset), poolSize);
    COL_Reset();
    lvlw::LevelBuild level;
    const std::string file = SourceDir() + "/tools/levels/demo/level.json";
    if (!lvlw::BuildLevelFile(file, &level, error)) return false;
    const wadw::Asset* col = nullptr;
    const wadw::Asset* std = nullptr;
    for (const wadw::Asset& a : level.assets) {
      if (a.signature == colw::kSurfaceAssetSignature) std = &a;
      else if (a.type == colw::kWorldCollisionType) col = &a;
    }
    if (!col || !std) {
      *error = "the demo level has no world collision";
      return false;
    }
    COL_Init(InPool(std->data), uint32_t(std->data.size()));
    mesh_ = COL_LoadMesh(InPool(col->data), uint32_t(col->data.size()));
    if (!mesh_) {
      *error = "the demo level's collision mesh does not load";
      return false;
    }
    COL_SetWorldMesh(mesh_);
    DYNAGRID_Init(38.0f);
    // Curves in the game's record form, by the names the description gives them.
    lvlw::Json root;
    std::string text;
    if (!ReadText(file, &text) || !lvlw::Json::Parse(text, &root, error)) return false;
    const lvlw::Json* curves = root.Get("curves");
    for (size_t i = 0; curves && i < curves->size() && i < level.bog.curves.size(); ++i) {
      const auto& src = level.bog.curves[i].points;
      points_.emplace_back();
      for (const auto& p : src) points_.back().push_back(VEC4{p[0], p[1], p[2], p[3]});
      names_[(*curves)[i].Get("name")->str()] = i;
    }
    records_.resize(points_.size());
    for (size_t i = 0; i < points_.size(); ++i) {
      records_[i] = BogCurve{};
      records_[i].points = points_[i].data();
      records_[i].pointCount = uint16_t(points_[i].size());
    }
    return true;
  }
  ~DemoWorld() {
    DynaGrid = DynaGridState{};
    COL_Reset();
  }
  BogCurve* Curve(const std::string& name) {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : &records_[it->second];
  }

 private:
  static bool ReadText(const std::string& file, std::string* out) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    std::fclose(f);
    return true;
  }
  static void* InPool(const std::vector<uint8_t>& bytes) {
    void* p = MEM_AllocAligned(64, uint32_t(bytes.size()), 0, "test", __LINE__);
    if (p) std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }
  ColMesh* mesh_ = nullptr;
  std::vector<std::vector<VEC4>> points_;
  std::vector<BogCurve> records_;
  std::map<std::string, size_t> names_;
};

}  // namespace demoworld
