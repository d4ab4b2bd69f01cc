// For the hero's tests: a fresh game state, a collision world built from a triangle soup whose
// surface types carry the hero's floor flags (slide, hazard, magnetic, water), and a bare hero
// moby (no type, no mixer) bound straight into heroObject, so that the hero's frame runs.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "CORE/gamestate_block.h"
#include "tests/call_recorder.h"
#include "ENGINE/moby.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/colwriter/colwriter.h"

namespace herotest {

struct Floor {
  const char* name;
  uint32_t flags;
};
constexpr Floor kPlain{"Plain", 0x0};
constexpr Floor kSlide{"SlideFloor", 0x1};
constexpr Floor kHazard{"HazardFloor", 0x2};
constexpr Floor kMagnetic{"MagneticFloor", 0x4};
constexpr Floor kWater{"WaterSurface", 0x8};
constexpr Floor kNoIk{"NoIk", 0x0};  // feet are not adapted to the ground on it
inline uint32_t Id(const Floor& f) { return colw::SurfaceId(f.name); }

// Every empty function called, by name, with its first argument.
struct Calls {
  std::vector<std::string> names;
  std::vector<int32_t> first;
  int Count(const std::string& n) const {
    int c = 0;
    for (const std::string& s : names) c += s == n;
    return c;
  }
  static Calls*& Current() {
    static Calls* c = nullptr;
    return c;
  }
  static int32_t Record(const char* name, int32_t argc, int32_t a, int32_t) {
    if (Calls* c = Current()) {
      c->names.push_back(name);
      c->first.push_back(argc ? a : 0);
    }
    return 0;
  }
};

class HeroWorld : public testing::Test {
 protected:
  static constexpr uint32_t kPool = plat::kUserMemBase + 0x400000u;
  void SetUp() override {
    MEM_AttachBlock(plat::Ptr(kPool), 0x800000u);
    COL_Reset();
    std::memset(block_.get(), 0, sizeof(GameStateBlock));
    GS_Attach(block_.get(), 0);
    Calls::Current() = &calls_;
    CALL_Recorder = Calls::Record;
    std::vector<colw::Surface> s;
    for (const Floor& f : {kPlain, kSlide, kHazard, kMagnetic, kWater, kNoIk}) {
      colw::Surface e;
      e.name = f.name;
      e.flags = f.flags;
      s.push_back(e);
    }
    std::string error;
    ASSERT_TRUE(colw::WriteStd(s, &std_, &error)) << error;
    ASSERT_EQ(COL_Init(InPool(std_), uint32_t(std_.size())), 1);
  }
  void TearDown() override {
    CALL_Recorder = nullptr;
    Calls::Current() = nullptr;
    COL_Reset();
    DynaGrid = DynaGridState{};
  }
  void* InPool(const std::vector<uint8_t>& bytes) {
    void* p = MEM_AllocAligned(64, uint32_t(bytes.size()), 0, "test", __LINE__);
    if (p) std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }
  // A flat square of the surface at height y over x, z in [-half, half].
  static void AddFlat(colw::Mesh* m, float y, float x0, float z0, float x1, float z1, const Floor& f) {
    m->AddQuad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, Id(f));
  }
  void UseWorld(const colw::Mesh& mesh) {
    colw::GridOptions grid;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(colw::WriteCol(mesh, grid, &file, &error)) << error;
    ColMesh* m = COL_LoadMesh(InPool(file), uint32_t(file.size()));
    ASSERT_NE(m, nullptr);
    COL_SetWorldMesh(m);
    DYNAGRID_Init(38.0f);
  }
  // A fresh hero standing at the position, bound to the bare moby.
  Player& Hero(VEC3 at = {0, 0, 0}) {
    PLAYER_Init(&heroObject);
    moby_ = Moby{};
    moby_.matrix = heroObject.matrix;
    moby_.matrix.row[3] = VEC4{at.x, at.y, at.z, 1.0f};
    heroObject.matrix.row[3] = moby_.matrix.row[3];
    heroObject.groundHeight.value = heroObject.groundHeight.target = at.y;
    heroObject.heroMoby = &moby_;
    return heroObject;
  }
  void Frame() { PLAYER_FrameUpdate(1.0f / 30.0f); }
  // The hero holds weapon id, out and ready, its moby (the fixture's weapon_) in the state byte.
  void Hold(Player& p, int32_t id, uint8_t state) {
    weapon_ = Moby{};
    weapon_.state = state;
    p.heldWeapon = &weapon_;
    p.weapon.current = id;
    p.weapon.ready = 1;
  }

  std::unique_ptr<GameStateBlock> block_ = std::make_unique<GameStateBlock>();
  std::vector<uint8_t> std_;
  Moby moby_{};
  Moby weapon_{};
  Calls calls_;
};

}  // namespace herotest
