// For tests and benchmarks of the grind-rail pieces: an in-memory level with the five grind-rail
// types (their type records named by their class names, as the level loader leaves them), each
// form with the collision shape its Init asks for, a MobyGroup and a plain type, the hero moby,
// and the DynaGrid built over the placed mobys once they stand where the test wants them.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "ENGINE/actor.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/moby_test_world.h"
#include "MOBYS/GrindrailBomb/GrindrailBomb.h"
#include "MOBYS/GrindrailController/GrindrailController.h"
#include "MOBYS/GrindrailGate/GrindrailGate.h"
#include "MOBYS/GrindrailLock/GrindrailLock.h"
#include "MOBYS/GrindrailSwitch/GrindrailSwitch.h"
#include "MOBYS/MobyGroup/MobyGroup.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/mempool.h"
#include "SHARED/signature.h"
#include "platform/memmap/memmap.h"

namespace grindtest {

inline int32_t Created(Moby*) { return 1; }
inline void Nothing(Moby*) {}
inline void Still(Moby*, float) {}
inline int32_t Bounds(VEC3* lo, VEC3* hi, Moby* m) { return MOBY_GetCentreGridBounds(lo, hi, m); }
inline const MobyClass kPlain = {"Plain", Created, Nothing, Still, nullptr, nullptr, 0, 0, Bounds};

struct Rail {
  BogCurve curve;
  VEC4 points[4];
};

class World {
 public:
  explicit World(uint32_t controllers = 3, uint32_t gates = 2, uint32_t switches = 3, uint32_t bombs = 4,
                 uint32_t plain = 4)
      : world_(8, controllers + gates + switches + bombs + plain + 2, 160, 8192) {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x800000u), 0x400000);
    controllers_ = Add(&GrindrailController_Class, controllers);
    gates_ = Add(&GrindrailGate_Class, gates);
    switches_ = Add(&GrindrailSwitch_Class, switches);
    bombs_ = Add(&GrindrailBomb_Class, bombs);
    locks_ = Add(&GrindrailLock_Class, 1);
    groups_ = Add(&MobyGroup_Class, 1);
    plain_ = world_.AddType(&kPlain, plain);
    mesh_.vertexCount = 8;
    box_ = {MOBY_PRIM_BOX, {0, 1.5f, 0}, 0, {1.5f, 1.5f, 0.1f}, {}};
    ball_ = {MOBY_PRIM_SPHERE, {0, 0.4f, 0}, 0, {0.4f, 0, 0}, {}};
    boxSet_ = {1, {}, &box_};
    ballSet_ = {1, {}, &ball_};
    gates_->forms[0].prims[0] = &boxSet_;
    gates_->forms[0].colMesh = &mesh_;
    for (MobyType* t : {switches_, bombs_, locks_, plain_}) t->forms[0].prims[0] = &ballSet_;
    // No model: the bomb's lightweight models stay empty records.
    bombs_->forms[0].model = nullptr;
    bombs_->kind = 4;  // the chain blast looks for kind 4
    gates_->forms[0].model = nullptr;
    world_.Install();
    heroObject.heroMoby = Plain(0);
  }
  ~World() {
    DynaGrid = DynaGridState{};
    heroObject.heroMoby = nullptr;
  }

  MobyType* Add(const MobyClass* cls, uint32_t n) {
    MobyType* t = world_.AddType(cls, n);
    t->name = SIG_CalcCaseInsensitiveSignature(cls->name);
    return t;
  }
  // The DynaGrid over every placed moby (their slots counted where they stand).
  void BuildGrid(float coarse = 38.0f) { DYNAGRID_Init(coarse); }
  // Actor pools for the bomb models and blasts.
  static void Actors() {
    ACTOR_Reserve(16, 0x1000);
    ACTOR_InitPools();
  }

  Rail* AddRail(std::initializer_list<VEC4> points) {
    Rail* r = world_.AddData<Rail>();
    r->curve.points = r->points;
    r->curve.pointCount = uint16_t(points.size());
    int i = 0;
    for (const VEC4& p : points) r->points[i++] = p;
    return r;
  }
  template <class T>
  T Link(const void* p) { return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p))); }

  Moby* Controller(int i) { return &controllers_->instances[i]; }
  Moby* Gate(int i) { return &gates_->instances[i]; }
  Moby* Switch(int i) { return &switches_->instances[i]; }
  Moby* Bomb(int i) { return &bombs_->instances[i]; }
  Moby* Lock() { return &locks_->instances[0]; }
  Moby* Group() { return &groups_->instances[0]; }
  Moby* Plain(int i) { return &plain_->instances[i]; }
  MobyTestWorld& mobys() { return world_; }
  MobyType *controllers_, *gates_, *switches_, *bombs_, *locks_, *groups_, *plain_;

 private:
  MobyTestWorld world_;
  ColMesh mesh_{};
  MobyCollPrim box_{}, ball_{};
  MobyPrimSet boxSet_{}, ballSet_{};
};

// The frame's draw buffers from the pool and view 0 at the origin looking along +z, 480 x 272
// pixels, the depth its distance.
inline void DrawView() {
  DRAW_ResetReservations();
  DRAW_Reserve(512, 0x40000, 0x10000);
  DRAW_AllocBuffers();
  DRAW_View* view = DRAW_GetView(0);
  *view = {};
  view->screen.m[0] = 240.0f;
  view->screen.m[5] = -136.0f;
  view->screen.m[11] = 1.0f;
  view->camera.m[0] = view->camera.m[5] = view->camera.m[10] = view->camera.m[15] = 1.0f;
  view->centreX = 2048, view->centreY = 2048, view->depthCentre = 32767.5f;
  view->halfWidth = 240, view->halfHeight = 136, view->scaleX = 240, view->scaleY = 136;
}

// The grid flags of a piece's entry, 0 while it is out of the grid.
inline uint16_t Flags(Moby* m) { return GRINDRAIL_GridFlags(static_cast<const GridHandle*>(m->privateData)); }
inline bool InGrid(Moby* m) { return static_cast<const GridHandle*>(m->privateData)->index != GRID_NO_SLOT; }

}  // namespace grindtest
