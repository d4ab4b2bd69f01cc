// For tests and benchmarks of the flying-car traffic: an in-memory level of lane mobys of one
// type whose forms carry the car form signatures (without models: the cars' lightweight models
// stay empty records), the actor pool, the lightweight instance buffer and a view at the origin
// looking along +z.
#pragma once
#include <cstdint>

#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/actor.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/view.h"
#include "MOBYS/FlyingCarLightweightDirectional/FlyingCarLightweightDirectional.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace traffictest {

constexpr Signature kDistantShip1 = 0x7C1D3EC0, kDistantShip2 = 0xD200B95F, kShuttleCruiser = 0xAC1FC630,
                    kDragonfly = 0x19510EBA;

class World {
 public:
  // Forms named by the given signatures (at most 4); an actor pool of `blocks` blocks of
  // `blockSize` bytes.
  World(uint32_t lanes, std::initializer_list<Signature> forms, int32_t blocks = 64, int32_t blockSize = 0x1000)
      : mobys_(1, lanes, 96) {
    ACTOR_Reset();
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x800000u), 0x400000);
    type_ = mobys_.AddType(&FlyingCarLightweightDirectional_Class, lanes, 0, uint32_t(forms.size()));
    uint32_t f = 0;
    for (Signature s : forms) {
      type_->forms[f].name = s;
      type_->forms[f++].model = nullptr;
    }
    mobys_.Install();
    ACTOR_Reserve(blocks, blockSize);
    ACTOR_InitPools();
    LW_LevelReset();
    LW_ReserveInstances(512);
    LW_AllocInstanceBlocks();
    FlyingCarLightweightDirectional_TypeLoad(type_);
  }
  ~World() { ACTOR_Reset(); }

  Moby* Lane(uint32_t i) { return &type_->instances[i]; }
  FlyingCarPvars* Pv(uint32_t i) { return static_cast<FlyingCarPvars*>(Lane(i)->pvars); }

  // The view: identity camera, the boot field of view, near 0.5, far 1000.
  static void LookAlongZ() {
    MATRIX4 cam{};
    cam.m[0] = cam.m[5] = cam.m[10] = cam.m[15] = 1.0f;
    VIEW_SetCamera(&cam);
    VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 0.5f, 1000.0f);
    VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
    FRUSTUM_SetCurrent(nullptr);
  }

  MobyType* type_;

 private:
  MobyTestWorld mobys_;
};

// Every car of every form class, in class then block order.
template <class F>
void EachCar(F f) {
  for (int32_t form = 0; FlyingCarClass* c = FlyingCarLightweightDirectional_FormClass(form); ++form)
    for (ActorBlock* b = c->actors.firstBlock; b; b = b->next)
      for (int32_t i = 0; i < b->used; ++i) f(static_cast<FlyingCar*>(ACTOR_Element(&c->actors, b, i)), form);
}

}  // namespace traffictest
