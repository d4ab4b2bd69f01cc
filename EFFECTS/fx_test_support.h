// Test support for the effect spawners: particle memory, a straight-through view, and one frame of
// the particle draw pass over chosen classes, run without the draw queue.
#pragma once
#include <cstdint>
#include <vector>

#include "ENGINE/anim_skeleton.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/draw.h"
#include "ENGINE/par.h"
#include "ENGINE/sort.h"
#include "ENGINE/view.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace fxtest {

// Particle memory of the given bytes from the attached pool, in a fresh system (classes forgotten).
inline void AllocateParticles(uint32_t bytes = 0x40000) {
  PAR_Shutdown();
  PAR_ClearMemoryRequest();
  PAR_RequestMemory(bytes);
  PAR_AllocateMemory();
}
// The same from a pool of its own.
inline void ParticleMemory(uint32_t bytes = 0x40000) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), 0x400000);
  AllocateParticles(bytes);
}

// w = z, x and y straight through onto a 480 x 272 screen; the camera at the origin.
inline DRAW_View StraightView() {
  DRAW_View v{};
  v.screen.m[0] = 240.0f;
  v.screen.m[5] = -136.0f;
  v.screen.m[11] = 1.0f;
  v.camera.m[0] = v.camera.m[5] = v.camera.m[10] = v.camera.m[15] = 1.0f;
  v.centreX = 240, v.centreY = 136, v.depthCentre = 32767.5f;
  v.halfWidth = 240, v.halfHeight = 136, v.scaleX = 240, v.scaleY = 136;
  return v;
}

// What the picture tests draw with: no level textures (every slot draws untextured), particle
// memory, and a draw queue of 1024 items. False when the queue could not be made.
inline bool PictureTestMemory() {
  TEXSIG_ResolveAll();
  AllocateParticles(0x60000);
  DRAW_Shutdown();
  DRAW_ResetReservations();
  DRAW_Reserve(1024, 0x80000, 0x20000);
  DRAW_AllocBuffers();
  return DRAW_BuffersReady();
}

// The scene camera of the picture tests: up and back from the origin, looking along +z, set as
// the view's camera and perspective and as the draw queue's views.
inline MATRIX4 SceneCamera(float up, float back) {
  MATRIX4 camera{};
  camera.m[0] = -1.0f;
  camera.m[5] = camera.m[10] = camera.m[15] = 1.0f;
  camera.m[13] = up;
  camera.m[14] = -back;
  VIEW_SetCamera(&camera);
  VIEW_SetPerspective(VIEW_HorizontalFov(0.9f), 0.9f, 0.5f, 200.0f);
  MATRIX4 worldToClip;
  VIEW_MulMatrix(&worldToClip, VIEW_GetProjectionMatrix(), VIEW_GetViewMatrix());
  DRAW_SetCamera(&camera, VIEW_GetProjectionMatrix(), &worldToClip);
  return camera;
}

// Live particles of the class (its own emitter and the chained ones).
// The live particles of the class's own emitter only (classes that draw alike share a chain).
inline int32_t OwnCount(int32_t classIndex) {
  ParticleClass* c = PAR_GetClass(classIndex);
  if (!c) return 0;
  int32_t n = 0;
  for (PAR_Block* b = c->emitter.oldest; b != reinterpret_cast<PAR_Block*>(&c->emitter); b = b->next) n += b->count;
  return n;
}
inline int32_t LiveCount(int32_t classIndex) {
  ParticleClass* c = PAR_GetClass(classIndex);
  if (!c) return 0;
  int32_t n = 0;
  PAR_Emitter* e = &c->emitter;
  do {
    for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) n += b->count;
    e = e->chainNext;
  } while (e != &c->emitter);
  return n;
}

// Pointers to the live particles of every class drawn by draw.
template <class P>
std::vector<P*> Live(PAR_DrawCallback draw) {
  std::vector<P*> out;
  for (int32_t i = 0; i < PAR_ClassCount(); ++i) {
    ParticleClass* c = PAR_GetClass(i);
    if (c->desc.draw != draw) continue;
    PAR_Emitter* e = &c->emitter;
    do {
      for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next)
        for (uint32_t k = b->first; k < uint32_t(b->first) + b->count; ++k)
          out.push_back(reinterpret_cast<P*>(static_cast<uint8_t*>(b->data) + size_t(k) * c->desc.size));
      e = e->chainNext;
    } while (e != &c->emitter);
  }
  return out;
}

// One draw pass over every class, as the particle pass runs it; returns the vertices written per
// class index.
struct Frame {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20);
  std::vector<uint32_t> written;
  uint32_t Run(DRAW_View* view, uint32_t capacity = 1u << 14) {
    written.assign(size_t(PAR_ClassCount()), 0);
    uint32_t total = 0;
    // A callback may make a class during the pass (a splash): it is drawn in the same pass.
    for (int32_t i = 0; i < PAR_ClassCount(); ++i) {
      if (written.size() <= size_t(i)) written.resize(size_t(i) + 1, 0);
      ParticleClass* c = PAR_GetClass(i);
      PAR_ClassInfo info{view, uint16_t(c->textureWidth), uint16_t(c->textureHeight)};
      PAR_Emitter* e = &c->emitter;
      do {
        PAR_Emitter* next = e->chainNext;
        if (PAR_EmitterHoldsBlock(e)) {
          written[size_t(i)] += c->desc.draw(buffer.data(), capacity, e, &info);
          PAR_CompactEmitter(c, e);
        }
        e = next;
      } while (e != &c->emitter);
      total += written[size_t(i)];
    }
    return total;
  }
};

// A current skeleton of n joints for effects that read a skin's joints; the pose palette stays as
// the test leaves it (identity after the reset: every joint at the moby).
class Skeleton {
 public:
  explicit Skeleton(uint32_t n) : pose_(n) {
    skeleton_.jointCount = n;
    skeleton_.bindPose = pose_.data();
    ANIM_ResetGlobals();
    ANIM_SetSkeleton(&skeleton_);
  }
  ~Skeleton() { ANIM_ResetGlobals(); }
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

 private:
  std::vector<ANIM_JointTransform> pose_;
  ANIM_Skeleton skeleton_{};
};

}  // namespace fxtest
