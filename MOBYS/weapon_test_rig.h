// For the weapon tests: a world collision mesh with a floor and a wall, the weapon types under
// test with chosen reserves, target mobys of chosen kinds and shapes in the DynaGrid (a Damage
// hook that logs every call and answers by script or by health, or no hook at all), and the real
// hero record as the test sets it, its hero moby in the grid. Step keeps the play update's order:
// the moby pass, the hero's weapon update (once per sub-step), animation and visibility.
//   class MyTest : public weaponrig::Rig {};
//   AddWeaponType(Blaster_Class, 1, BLASTER_SIG);
//   Moby* t = AddTarget({0, 1, 8});
//   Build();
//   Hold(2);
//   hero().padHeld = 0x2000;
//   Step(10);
#pragma once
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/Player/weapon_test_fixture.h"
#include "CORE/gamestate_block.h"
#include "tests/call_recorder.h"
#include "ENGINE/light.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/moby_test_world.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "MOBYS/ShieldCaster/ShieldCaster.h"
#include "tools/colwriter/colwriter.h"

namespace weaponrig {

// One call of a target's Damage hook.
struct Hit {
  uint32_t frame;
  Moby* victim;
  int32_t kind, grade;
  VEC4 point, direction;
  bool hadPoint, hadDirection;
  Moby* source;
  float amount;
};

// One call of an empty function: its name and up to two arguments.
struct Call {
  std::string name;
  int32_t argc, a, b;
};

enum class Shape { Sphere, Box };

class Rig : public testing::Test {
 public:
  static Rig*& Current() {
    static Rig* r = nullptr;
    return r;
  }

 protected:
  static constexpr uint32_t kPool = plat::kUserMemBase + 0x400000u;
  static constexpr float kDt = 1.0f / 30.0f;

  void SetUp() override {
    Current() = this;
    // Private blocks big enough for the largest weapon type (the ShieldCaster's bubble).
    world_ = std::make_unique<MobyTestWorld>(24, 96, sizeof(ShieldCasterPrivate));
    shapes_.clear();
    prims_.clear();
    sets_.clear();
    handles_.clear();
    heroMoby_ = nullptr;
    hits_.clear();
    calls_.clear();
    answers_.clear();
    health_.clear();
    stubAnswers_.clear();
    gridFlags_.clear();
    frame_ = updates_ = 0;
    wallZ_ = 40.0f;
    defaultGridFlags_ = heroGridFlags_ = 1;
    MEM_AttachBlock(plat::Ptr(kPool), 0x800000u);
    COL_Reset();
    std::memset(static_cast<void*>(block_.get()), 0, sizeof(GameStateBlock));
    GS_Attach(block_.get(), 0);
    block_->currentLevel = 6;
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) *WEAPON_GetInfo(id, -1) = weapontest::Start().records[id];
    CALL_Recorder = Record;
    dynamicLightCount = 0;
    targetClass_ = MobyClass{};
    targetClass_.name = "RigTarget";
    targetClass_.init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); };
    targetClass_.destroy = [](Moby*) {};
    targetClass_.update = [](Moby*, float) {};
    targetClass_.damage = Damage;
    targetClass_.getGridBounds = [](VEC3* lo, VEC3* hi, Moby* m) { return MOBY_GetBounds(lo, hi, m); };
    targetClass_.experience = [](Moby*) { return int32_t(1000000); };
    inertClass_ = targetClass_;
    inertClass_.name = "RigInert";
    inertClass_.damage = nullptr;
    PLAYER_Init(&heroObject);
    heroObject.weapon.rangeFactor = 1.0f;
    heroObject.flags |= 0x20;  // may fire
  }
  void TearDown() override {
    CALL_Recorder = nullptr;
    Current() = nullptr;
    heroObject.heldWeapon = heroObject.heldExtra = heroObject.heroMoby = nullptr;
    MOBY_SetLevel(nullptr);
    COL_Reset();
    DynaGrid = DynaGridState{};
  }

  // ---- Building the world (before Build) -------------------------------------------------------

  // A type of the class with `reserve` free instances on one form named `form`.
  MobyType* AddWeaponType(const MobyClass& cls, uint32_t reserve, Signature form) {
    MobyType* t = world_->AddType(&cls, reserve, 0, 1);
    t->name = SIG_CalcCaseInsensitiveSignature(cls.name);
    t->forms[0].name = form;
    return t;
  }
  // A placed target of its own type: kind 1 by default, a sphere of radius 0.5 (or a box of half
  // size 0.5) on its position, with the logging Damage hook unless hook is false.
  Moby* AddTarget(VEC3 at, uint8_t kind = 1, Shape shape = Shape::Sphere, bool hook = true, float aimHeight = 0.0f) {
    MobyType* t = world_->AddType(hook ? &targetClass_ : &inertClass_, 1, kind, 1);
    t->name = 0x51A0000u + uint32_t(shapes_.size());
    Moby* m = &t->instances[0];
    MobyTestWorld::Place(m, 100 + uint32_t(shapes_.size()), at.x, at.y, at.z);
    shapes_.push_back({m, shape == Shape::Sphere ? MobyCollPrim{MOBY_PRIM_SPHERE, {0, 0, 0}, 0, {0.5f, 0, 0}, {}}
                                                 : MobyCollPrim{MOBY_PRIM_BOX, {0, 0, 0}, 0, {0.5f, 0.5f, 0.5f}, {}}});
    t->forms[0].aimHeight = aimHeight;
    return m;
  }
  // Targets of one type (kind 1, the logging hook, spheres of radius 0.5), one at each point.
  std::vector<Moby*> AddTargets(const std::vector<VEC3>& at) {
    MobyType* t = world_->AddType(&targetClass_, uint32_t(at.size()), 1, 1);
    t->name = 0x51B0000u + uint32_t(shapes_.size());
    std::vector<Moby*> out;
    for (size_t i = 0; i < at.size(); ++i) {
      Moby* m = &t->instances[i];
      MobyTestWorld::Place(m, 100 + uint32_t(shapes_.size()), at[i].x, at[i].y, at[i].z);
      shapes_.push_back({m, MobyCollPrim{MOBY_PRIM_SPHERE, {0, 0, 0}, 0, {0.5f, 0, 0}, {}}});
      out.push_back(m);
    }
    return out;
  }
  // The hero moby: a sphere of radius 0.6 one unit above the hero's position, in the grid.
  void AddHeroMoby(VEC3 at = {0, 0, 0}) {
    heroMoby_ = AddTarget(V3(at.x, at.y + 1.0f, at.z), 0, Shape::Sphere, false);
    heroMoby_->type->mobyClass = &inertClass_;
  }
  float wallZ_ = 40.0f;  // the wall across +z, from the floor up 20 units
  // The grid flags every target but the hero enters the grid with unless gridFlags_ names it;
  // kGameGridFlags are those of a placed moby with both primitive sets in the game, which the
  // gathers of grid masks 0x129 and 0x101 find (0x101 alone lets the drones' searches find them).
  static constexpr uint16_t kGameGridFlags = 0x1C1;
  uint16_t defaultGridFlags_ = 1;
  uint16_t heroGridFlags_ = 1;  // the hero moby's (1: no search finds it)

  // Installs the level, the world mesh and the DynaGrid with every target entered, and runs the
  // weapon types' type-load hooks.
  void Build() {
    if (!heroMoby_) AddHeroMoby();
    std::vector<colw::Surface> s(1);
    s[0].name = "Plain";
    std::string error;
    ASSERT_TRUE(colw::WriteStd(s, &std_, &error)) << error;
    ASSERT_EQ(COL_Init(InPool(std_), uint32_t(std_.size())), 1);
    colw::Mesh mesh;
    const uint32_t id = colw::SurfaceId("Plain");
    mesh.AddQuad({-60, 0, -60}, {-60, 0, 60}, {60, 0, 60}, {60, 0, -60}, id);
    mesh.AddQuad({-60, 0, wallZ_}, {-60, 20, wallZ_}, {60, 20, wallZ_}, {60, 0, wallZ_}, id);
    colw::GridOptions grid;
    std::vector<uint8_t> file;
    ASSERT_TRUE(colw::WriteCol(mesh, grid, &file, &error)) << error;
    ColMesh* m = COL_LoadMesh(InPool(file), uint32_t(file.size()));
    ASSERT_NE(m, nullptr);
    COL_SetWorldMesh(m);
    for (auto& [moby, prim] : shapes_) {
      prims_.push_back(prim);
      sets_.push_back(MobyPrimSet{1, {}, &prims_.back()});
      moby->type->forms[0].prims[0] = moby->type->forms[0].prims[1] = &sets_.back();
    }
    world_->Install();
    DYNAGRID_Init(38.0f);
    handles_.resize(shapes_.size());
    for (size_t i = 0; i < shapes_.size(); ++i) {
      Moby* mo = shapes_[i].first;
      VEC3 lo, hi;
      if (!MOBY_GetGridBounds(&lo, &hi, mo)) continue;
      const uint8_t g = DYNAGRID_GridFor(&lo, &hi);
      handles_[i] = GridHandle{GRID_NO_SLOT, OBJ_KIND_MOBY, g, mo};
      const auto flags = gridFlags_.find(mo);
      GRID_InsertBox(&DynaGrid.grids[g], &handles_[i], &lo, &hi,
                     flags != gridFlags_.end() ? flags->second
                     : mo == heroMoby_          ? heroGridFlags_
                                                : defaultGridFlags_);
    }
    const MobyLevel* level = MOBY_GetLevel();
    for (uint32_t t = 0; t < level->typeCount; ++t)
      if (const MobyClass* c = level->types[t].mobyClass; c && c->typeLoad) c->typeLoad(&level->types[t]);
    heroObject.heroMoby = heroMoby_;
    heroObject.playerSlot = -1;
    // The hero stands at the origin looking along +z; its eyes (the look matrix) at kEye.
    MATRIX4 unit{};
    unit.m[0] = unit.m[5] = unit.m[10] = unit.m[15] = 1.0f;
    heroObject.matrix = unit;
    heroObject.lookMatrix = unit;
    heroObject.lookMatrix.m[13] = kEye;
  }
  static constexpr float kEye = 1.5f;

  // ---- The hero --------------------------------------------------------------------------------

  Player& hero() { return heroObject; }
  // Takes the weapon out as the weapon selection does; gives its moby.
  Moby* Hold(int32_t id) {
    heroObject.weapon.switchState = 0;
    heroObject.weapon.current = 1;
    WEAPON_Switch(&heroObject, id);
    // In the hand at eye height (the hero's hold code places it in the game).
    if (Moby* m = heroObject.heldWeapon) m->matrix.m[13] = kEye + 0.95f;
    return heroObject.heldWeapon;
  }

  // Frames of the play update: the moby pass, the hero's weapon update once per sub-step, the
  // animation and the visibility pass. Lights are per frame.
  void Step(uint32_t frames, uint32_t subSteps = 1) {
    for (uint32_t i = 0; i < frames; ++i) {
      ++frame_;
      dynamicLightCount = 0;
      MOBY_UpdateAll(kDt);
      MOBY_RunFrameCallbacks();
      for (uint32_t s = 0; s < subSteps; ++s) WEAPON_Update(&heroObject, kDt);
      MOBY_AnimateAll(kDt);
      MOBY_BuildDrawLists();
      ++updates_;
    }
  }

  // ---- What happened ---------------------------------------------------------------------------

  int Count(const std::string& name) const {
    int c = 0;
    for (const Call& call : calls_) c += call.name == name;
    return c;
  }
  // Active instances of a level type.
  static int Active(const MobyType* t) {
    int n = 0;
    for (uint32_t i = 0; i < t->instanceCount; ++i) n += (t->instances[i].flags & MOBY_FLAG_ACTIVE) != 0;
    return n;
  }
  static Moby* FirstActive(const MobyType* t) {
    for (uint32_t i = 0; i < t->instanceCount; ++i)
      if (t->instances[i].flags & MOBY_FLAG_ACTIVE) return &t->instances[i];
    return nullptr;
  }

  // The answers of the targets' Damage hook: the script first, then by health (3 once it is gone).
  std::deque<int32_t> answers_;
  std::map<const Moby*, float> health_;
  std::vector<Hit> hits_;
  std::vector<Call> calls_;
  std::map<std::string, int32_t> stubAnswers_;
  uint32_t frame_ = 0, updates_ = 0;
  // Grid flags of chosen targets (defaultGridFlags_ for the others): the area queries of some
  // weapons match 0x101.
  std::map<const Moby*, uint16_t> gridFlags_;

 private:
  static int32_t Record(const char* name, int32_t argc, int32_t a, int32_t b) {
    Rig* r = Current();
    if (!r) return 0;
    r->calls_.push_back({name, argc, a, b});
    auto it = r->stubAnswers_.find(name);
    return it == r->stubAnswers_.end() ? 0 : it->second;
  }
  static int32_t Damage(Moby* m, int32_t kind, int32_t grade, const VEC4* point, const VEC4* direction, Moby* source,
                        float amount) {
    Rig* r = Current();
    Hit h{r->frame_, m, kind, grade, point ? *point : VEC4{}, direction ? *direction : VEC4{}, point != nullptr,
          direction != nullptr, source, amount};
    r->hits_.push_back(h);
    if (!r->answers_.empty()) {
      const int32_t a = r->answers_.front();
      r->answers_.pop_front();
      return a;
    }
    auto it = r->health_.find(m);
    if (it == r->health_.end()) return 2;
    it->second -= amount;
    return it->second <= 0.0f ? 3 : 2;
  }
  void* InPool(const std::vector<uint8_t>& bytes) {
    void* p = MEM_AllocAligned(64, uint32_t(bytes.size()), 0, "test", __LINE__);
    if (p) std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }

  std::unique_ptr<MobyTestWorld> world_;
  MobyClass targetClass_{}, inertClass_{};
  std::unique_ptr<GameStateBlock> block_ = std::make_unique<GameStateBlock>();
  std::vector<uint8_t> std_;
  std::vector<std::pair<Moby*, MobyCollPrim>> shapes_;
  std::deque<MobyCollPrim> prims_;
  std::deque<MobyPrimSet> sets_;
  std::vector<GridHandle> handles_;
  Moby* heroMoby_ = nullptr;
};

}  // namespace weaponrig
