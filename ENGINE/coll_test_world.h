// For tests and benchmarks of the collision queries: mobys with collision primitives placed in a
// built DynaGrid, each under a fixed entry whose grid flags carry bit 0 (as every caller of the
// moby queries asks for).
#pragma once
#include <cstdint>
#include <vector>

#include "CORE/DynaGrid.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/moby_test_world.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace colltest {

inline int32_t Init(Moby*) { return 1; }
inline void Destroy(Moby*) {}
inline int32_t BoundsHook(VEC3* min, VEC3* max, Moby* m) { return MOBY_GetBounds(min, max, m); }

class World {
 public:
  explicit World(uint32_t maxMobys, uint32_t poolBytes = 0x400000)
      : mobys_(4, maxMobys) {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x800000u), poolBytes);
    cls_.init = Init;
    cls_.destroy = Destroy;
    cls_.getGridBounds = BoundsHook;
    cls_.name = "CollTest";
    // Everything points into these: they never move.
    prims_.reserve(maxMobys * 8);
    sets_.reserve(maxMobys * 2);
    forms_.reserve(maxMobys);
    ownTypes_.reserve(maxMobys);
  }
  ~World() { DynaGrid = DynaGridState{}; }

  MobyType* Type(uint32_t count, uint8_t kind) { return mobys_.AddType(&cls_, count, kind, 0); }
  // Gives one placed instance of the type its own form with a set of primitives.
  void Shape(Moby* m, const std::vector<MobyCollPrim>& set0, const std::vector<MobyCollPrim>& set1 = {}) {
    forms_.push_back(MobyForm{});
    MobyForm& f = forms_.back();
    f.model = reinterpret_cast<GDE_Model*>(this);
    for (int s = 0; s < 2; ++s) {
      const std::vector<MobyCollPrim>& prims = s ? set1 : set0;
      if (prims.empty()) continue;
      size_t first = prims_.size();
      for (const MobyCollPrim& p : prims) prims_.push_back(p);
      sets_.push_back(MobyPrimSet{uint8_t(prims.size()), {}, &prims_[first]});
      f.prims[s] = &sets_.back();
    }
    pending_.push_back({m, forms_.size() - 1});
  }
  static MobyCollPrim Sphere(VEC3 c, float r) { return MobyCollPrim{MOBY_PRIM_SPHERE, c, 0, {r, 0, 0}, {}}; }
  static MobyCollPrim Capsule(VEC3 base, float r, float h) { return MobyCollPrim{MOBY_PRIM_CAPSULE, base, 0, {r, h, 0}, {}}; }
  static MobyCollPrim Box(VEC3 c, VEC3 half) { return MobyCollPrim{MOBY_PRIM_BOX, c, 0, half, {}}; }

  // Each moby gets a one-form type view of its own form; the level is handed over, the DynaGrid
  // built and every shaped moby entered.
  void Build(float coarse = 38.0f) {
    for (auto& p : pending_) {
      // A type of its own per moby keeps each moby on its own form.
      Moby* m = p.first;
      ownTypes_.push_back(*m->type);
      MobyType& t = ownTypes_.back();
      t.forms = &forms_[p.second];
      t.formCount = 1;
      m->type = &t;
      m->form = 0;
    }
    mobys_.Install();
    DYNAGRID_Init(coarse);
    handles_.resize(pending_.size());
    for (size_t i = 0; i < pending_.size(); ++i) {
      Moby* m = pending_[i].first;
      VEC3 lo, hi;
      if (!MOBY_GetGridBounds(&lo, &hi, m)) continue;
      uint8_t g = DYNAGRID_GridFor(&lo, &hi);
      handles_[i] = GridHandle{GRID_NO_SLOT, OBJ_KIND_MOBY, g, m};
      GRID_InsertBox(&DynaGrid.grids[g], &handles_[i], &lo, &hi, 1);
    }
  }
  MobyTestWorld& mobys() { return mobys_; }

 private:
  MobyTestWorld mobys_;
  MobyClass cls_{};
  std::vector<MobyCollPrim> prims_;
  std::vector<MobyPrimSet> sets_;
  std::vector<MobyForm> forms_;
  std::vector<std::pair<Moby*, size_t>> pending_;
  std::vector<MobyType> ownTypes_;
  std::vector<GridHandle> handles_;
};

}  // namespace colltest
