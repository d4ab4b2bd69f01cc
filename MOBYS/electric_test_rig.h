// For the electric weapons' tests: the weapon rig, whose targets' grid entries also carry the
// bits of their two collision records (0x80 | 0x100) as a moby's own entry would, so that the
// enemy searches of the arcs and waves (grid masks 0x129, 0x169 and 0x469) find them; the arc
// slot table starts afresh in every test.
#pragma once
#include "MOBYS/ElectroBall/ElectroBall.h"
#include "MOBYS/weapon_test_rig.h"

namespace electricrig {

class Rig : public weaponrig::Rig {
 protected:
  void SetUp() override {
    weaponrig::Rig::SetUp();
    ElectroBall_ModuleReset();
  }
  void TearDown() override {
    ElectroBall_ModuleReset();
    weaponrig::Rig::TearDown();
  }
  void Build() {
    weaponrig::Rig::Build();
    for (Grid& g : DynaGrid.grids) {
      if (!g.cells || !g.entries) continue;
      const int32_t cells = g.nx * g.nz;
      for (int32_t c = 0; c < cells; ++c)
        for (uint32_t k = 0; k < g.cells[c].used; ++k) g.entries[g.cells[c].firstSlot + k].flags |= 0x180;
    }
  }
  static VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
  // The Damage hook's calls on one victim.
  int HitsOn(const Moby* victim) const {
    int n = 0;
    for (const weaponrig::Hit& h : hits_) n += h.victim == victim;
    return n;
  }
  std::vector<uint32_t> HitFrames(const Moby* victim) const {
    std::vector<uint32_t> out;
    for (const weaponrig::Hit& h : hits_)
      if (h.victim == victim) out.push_back(h.frame);
    return out;
  }
};

}  // namespace electricrig
