// For the scene tests and the benchmark of the movement behaviours on the demo level: a crowd of
// bouncing bodies on one budgeted cast ring, and walker mobys whose Update hook navigates along a
// curve of the level.
#pragma once
#include <cstdint>
#include <vector>

#include "CORE/behaviors/navigate.h"
#include "ENGINE/lwphys.h"
#include "ENGINE/moby_test_world.h"

namespace scene {

// The bolt actors' tuning.
inline LWPHYS_Params BoltParams() {
  LWPHYS_Params p{};
  p.gravity = -0.016666668f;
  p.restSpinDamping = 0.6f;
  p.friction = 0.95f;
  p.restitution = 0.5f;
  p.spinCoupling = 0.5f;
  p.spinDamping = 0.6f;
  p.restSpeed = 0.0066666673f;
  p.steepBounce = 0.95f;
  p.flatGround = 0.85f;
  p.contactTimeLimit = 4.5f;
  p.flatContacts = 2;
  p.startFreeTime = 3.0f;
  p.bounceFreeTime = 0.0f;
  p.contactMargin = 0.051f;
  p.lookAhead = 5.0f;
  p.fallDepth = 100.0f;
  LWPHYS_PrepareParams(&p);
  return p;
}

// Debris of this test scene: the bolts' tuning with more friction and less bounce (its ring: 512
// ids, base 2, divisor 4, at most 8 casts a frame).
inline LWPHYS_Params DebrisParams() {
  LWPHYS_Params p = BoltParams();
  p.friction = 0.8f;
  p.restitution = 0.4f;
  p.restSpeed = 0.01f;
  return p;
}

class BodyCrowd {
 public:
  static constexpr float kRadius = 0.1f;
  explicit BodyCrowd(size_t count) : bodies_(count), positions_(count) {
    params_ = DebrisParams();
    LWPHYS_QueueInit(&queue_, storage_, 512, 2, 4, 8);
  }
  void Throw(size_t i, VEC3 at, VEC3 velocity) {
    const VEC3 axis{1, 0, 0};
    LWPHYS_InitBody(&bodies_[i], &queue_, &params_, &velocity, &axis, 0.0f, 1.0f);
    positions_[i] = at;
    if (i >= live_) live_ = i + 1;
  }
  // One frame of every body not at rest; gives the casts it made and the frame's budget.
  uint32_t Step(int32_t* budget) {
    const uint32_t before = LWPHYS_CastCount();
    LWPHYS_QueueComputeBudget(&queue_);
    *budget = queue_.budget;
    for (size_t i = 0; i < live_; ++i) {
      if (bodies_[i].flags & LWPHYS_AT_REST) continue;
      LWPHYS_Step(&bodies_[i], &queue_, &positions_[i], &result_, &params_, kRadius, 100000.0f);
    }
    LWPHYS_QueueConsume(&queue_);
    return LWPHYS_CastCount() - before;
  }
  size_t Resting() const {
    size_t n = 0;
    for (size_t i = 0; i < live_; ++i) n += (bodies_[i].flags & LWPHYS_AT_REST) ? 1 : 0;
    return n;
  }
  const LWPHYS_Body& body(size_t i) const { return bodies_[i]; }
  const VEC3& position(size_t i) const { return positions_[i]; }
  size_t size() const { return bodies_.size(); }

 private:
  size_t live_ = 0;  // bodies thrown so far: the first live_
  std::vector<LWPHYS_Body> bodies_;
  std::vector<VEC3> positions_;
  LWPHYS_Params params_;
  LWPHYS_Queue queue_{};
  uint16_t storage_[512];
  CollisionResult result_{};
};

// The walkers' pvars: the navigate record, the curve they follow and their place on it.
struct WalkerVars {
  Navigate nav;
  const NavCurve* curve;
  uint8_t index;
  uint8_t loop;  // start again at the end
  uint8_t done;
  uint8_t pad;
  int32_t lastResult;
};

inline NavigateParams WalkerParams() {
  NavigateParams p{};
  p.speedSpring[0] = 0.3f;
  p.speedSpring[1] = 0.5f;
  p.speedSpring[2] = 1.0f;
  p.turnSpring = {0.3f, 0.5f, 1.0f};
  p.speed = 0.1f;
  p.gravity = 0.02f;
  p.jumpHeight = 0.0f;
  p.maxDrop = 5.0f;
  p.jumpWindup = 0.0f;
  return p;
}

inline int32_t WalkerInit(Moby*) { return 1; }
inline void WalkerDestroy(Moby*) {}
// Follows its curve, point by point; at the end it stops, or starts again when looping.
inline void WalkerUpdate(Moby* m, float) {
  auto* v = static_cast<WalkerVars*>(m->pvars);
  if (v->done) return;
  static const NavigateParams params = WalkerParams();
  if (Navigate_FollowPointListEx(&v->nav, m, &params, v->curve, &v->index, 0)) {
    if (!v->loop) {
      v->done = 1;
      return;
    }
    v->index = 0;
    v->nav.target = {v->curve->points[0].x, v->curve->points[0].z};
  }
}
inline MobyClass WalkerClass() {
  MobyClass c{};
  c.name = "SceneWalker";
  c.init = WalkerInit;
  c.destroy = WalkerDestroy;
  c.update = WalkerUpdate;
  c.pvarsSize = sizeof(WalkerVars);
  return c;
}
// Puts a walker on the start of the curve, heading for its second point.
inline void StartWalker(Moby* m, const NavCurve* curve, bool loop) {
  auto* v = static_cast<WalkerVars*>(m->pvars);
  *v = WalkerVars{};
  v->curve = curve;
  v->index = 1;
  v->loop = loop ? 1 : 0;
  m->flags |= MOBY_FLAG_ACTIVE;
  uint8_t flag;
  Navigate_PlaceOnCurveStart(&v->nav.target, m, curve, &flag);
  Navigate_Setup(&v->nav, m);
}

}  // namespace scene
