// For tests of the crates: the crate test level (crate_level_desc.h) loaded by the level load,
// and frames in the play order, with the animation pass the crates step in.
#pragma once
#include <string>

#include "CORE/behaviors/CrateShared.h"
#include "EFFECTS/particles.h"
#include "MOBYS/BoltController/bolt_test_level.h"
#include "MOBYS/Crate/crate_level_desc.h"
#include "MOBYS/Crate/Crate.h"
#include "MOBYS/CrateChunkController/CrateChunkController.h"
#include "MOBYS/CrateExplosive/CrateExplosive.h"
#include "MOBYS/PowerupHealth/PowerupHealth.h"

namespace cratetest {

class CrateLevel : public bolttest::BoltLevel {
 protected:
  // The effect types are built once per module run, and a run plays one level; a test program
  // loads many, so the explosion's type forgets the actor blocks of the level before.
  static void ForgetEffectBlocks() {
    if (const FX_EffectRuntime* rt = FX_GetEffectRuntime(7))
      if (rt->actors.ops) ACTOR_InitClass(const_cast<ActorClass*>(&rt->actors), rt->actors.ops);
  }
  void LoadCrates(const std::string& scene, bool withController = true) {
    ForgetEffectBlocks();
    Load(Description(scene, withController));
    BootPools();
    SetCamera({0.0f, 2.0f, 0.0f});
  }
  // The same with more top-level members of the description (lights, colour).
  void LoadCratesWith(const std::string& top, const std::string& scene) {
    ForgetEffectBlocks();
    Load(Description(scene, true, top));
    BootPools();
    SetCamera({0.0f, 2.0f, 0.0f});
  }
  // Frames of the play order with the animation pass.
  void Play(uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
      ++frame_;
      MOBY_UpdateAll(1.0f / 30.0f);
      ACTOR_UpdateAll();
      MOBY_RunFrameCallbacks();
      MOBY_AnimateAll(1.0f / 30.0f);
      MOBY_RunDrawCallbacks(0);  // no list is open: the crates only choose their cells
    }
  }
  static float Y(const Moby* m) { return m->matrix.m[13]; }
  static uint8_t State(const Moby* m) { return CrateShared_State(m)->state; }
  static int32_t Hit(Moby* m, int32_t kind = 1) { return m->type->damage(m, kind, 1, nullptr, nullptr, nullptr, 1.0f); }
};

}  // namespace cratetest
