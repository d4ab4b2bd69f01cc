// For tests and benchmarks of the crates: the bolt test level (ground, bolt controller, Bolt)
// with the four crate types on a unit crate model, the chunk types with all twenty chunk forms,
// and the two pickups; frames in the play order, with the animation pass the crates step in.
#pragma once
#include <string>

#include "CORE/behaviors/CrateShared.h"
#include "EFFECTS/particles.h"
#include "MOBYS/BoltController/bolt_test_level.h"
#include "MOBYS/Crate/Crate.h"
#include "MOBYS/CrateChunkController/CrateChunkController.h"
#include "MOBYS/CrateExplosive/CrateExplosive.h"
#include "MOBYS/PowerupHealth/PowerupHealth.h"

namespace cratetest {

constexpr const char* kChunkForms[20] = {
    "0x6C522DB8", "0xD82A9CA1", "0xC30DB9FF", "0x5A04E845", "0x2D03D8D3", "0x20384A87", "0xB9311B3D",
    "0xCE362BAB", "0x62214600", "0xFB2817BA", "0x8C2F272C", "0x983F90F0", "0x0136C14A", "0x7631F1DC",
    "0xACE6D331", "0x35EF828B", "0x42E8B21D", "0x32FEE19C", "0xABF7B026", "0xDCF080B0"};

inline std::string ChunkForms() {
  std::string s;
  for (int i = 0; i < 20; ++i) {
    if (i) s += ", ";
    s += R"({"name": "chunk )" + std::to_string(i) + R"(", "signature": ")" + kChunkForms[i] +
         R"(", "model": "thing"})";
  }
  return s;
}

inline std::string CrateTypes(bool withController = true) {
  const std::string form = R"("kind": 4, "forms": [{"name": "crate", "model": "thing"}])";
  std::string s = R"(,
    {"name": "Crate", )" + form + R"(, "pvars": "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen;"},
    {"name": "CrateAmmo", )" + form + R"(, "pvars": "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Toggle major; Toggle minor; u8 noAmmoType1; u8 noAmmoType2; u8 onlyAmmoType; Toggle validIM; Toggle validDM; Toggle validCTF; u8 pad[8];"},
    {"name": "CrateHealth", )" + form + R"(, "pvars": "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Moby *pPowerup; Toggle validIM; Toggle validDM; Toggle validCTF; u8 pad[9];"},
    {"name": "CrateExplosive", )" + form + R"(, "pvars": "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Toggle explode; u8 keyIdx; Toggle validIM; Toggle validDM; Toggle validCTF; u8 pad[11];"},
    {"name": "CrateChunk", "forms": [)" + ChunkForms() + R"(]},
    {"name": "PowerupHealth", "forms": [{"name": "orb", "model": "bolt"}], "pvars": "Particle *pTrail[8]; Particle *pGlowParticle; Particle *pGlowParticle2; Particle *pSphereParticle; Particle *pSphereParticle2; Moby *pParent; VEC4 velocity; f32 bobCount; f32 goToTimer; f32 deathTimer; f32 fallDistance;"},
    {"name": "PowerupAmmo", "forms": [{"name": "blaster ammo", "signature": "0x41E793DF", "model": "bolt"}], "pvars": "VEC4 velocity; f32 fallDistance; f32 fadeAmnt; u8 ammoType; u8 ammoAmnt; u32 priority; u8 gain; u8 needSync;"})";
  if (withController) s += R"(,
    {"name": "CrateChunkController"})";
  return s;
}

// One placed moby.
inline std::string Place(const std::string& name, const std::string& type, float x, float y, float z,
                         const std::string& extra = "") {
  return R"({"name": ")" + name + R"(", "type": ")" + type + R"(", "position": [)" + std::to_string(x) + ", " +
         std::to_string(y) + ", " + std::to_string(z) + "]" + extra + "}";
}

// The bolt budget, a chunk controller and the chunk models, pickup reserves; then the scene.
inline std::string Mobys(const std::string& scene, bool withController = true) {
  std::string s = R"({"name": "budget", "type": "BoltController", "position": [0, 0, 0], "pvars": {"boltAmnt": 1000}},
    {"name": "chunk models", "type": "CrateChunk", "position": [0, -20, 0], "flags": 0})";
  if (withController) s += R"(,
    {"name": "chunk controller", "type": "CrateChunkController", "position": [0, -20, 0]})";
  for (int i = 0; i < 4; ++i) {
    s += ",\n" + Place("health reserve " + std::to_string(i), "PowerupHealth", 0, -20, 0, R"(, "flags": 0)");
    s += ",\n" + Place("ammo reserve " + std::to_string(i), "PowerupAmmo", 0, -20, 0, R"(, "flags": 0)");
  }
  return s + ",\n" + scene;
}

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
    LoadBolts(CrateTypes(withController), Mobys(scene, withController));
  }
  // The same with more top-level members of the description (lights, colour).
  void LoadCratesWith(const std::string& top, const std::string& scene) {
    std::string level = bolttest::Level(bolttest::kGround, CrateTypes(), Mobys(scene));
    level.insert(1, top + ",");
    ForgetEffectBlocks();
    Load(level);
    ACTOR_InitPools();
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
