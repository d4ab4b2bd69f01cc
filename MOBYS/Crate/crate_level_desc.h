// The crate test level as a level description: a 64 x 64 ground, the bolt controller and the
// Bolt type, the four crate types on a unit crate model (a tie from the origin one unit up), the chunk types with all twenty chunk
// forms and the two pickups; then the scene's mobys. Free of the test framework, for benchmarks.
#pragma once
#include <string>

namespace cratetest {

// The same twenty signatures stand in kPieceForms of CrateChunkController.cpp, which finds pieces
// by signature and not by position. A value changed here alone leaves that piece without a model.
constexpr const char* kChunkForms[20] = {
    "0x6C522DB8", "0xD82A9CA1", "0xC30DB9FF", "0x5A04E845", "0x2D03D8D3", "0x20384A87", "0xB9311B3D",
    "0xCE362BAB", "0x62214600", "0xFB2817BA", "0x8C2F272C", "0x983F90F0", "0x0136C14A", "0x7631F1DC",
    "0xACE6D331", "0x35EF828B", "0x42E8B21D", "0x32FEE19C", "0xABF7B026", "0xDCF080B0"};

// Returns the twenty form objects joined by commas but without the enclosing brackets; CrateTypes
// adds those.
inline std::string ChunkForms() {
  std::string s;
  for (int i = 0; i < 20; ++i) {
    if (i) s += ", ";
    s += R"({"name": "chunk )" + std::to_string(i) + R"(", "signature": ")" + kChunkForms[i] +
         R"(", "model": "thing"})";
  }
  return s;
}

// The text starts with a comma because it continues the mobyTypes array that Description opens
// with the bolt types, and Description closes the array after it. The pvars strings are part of
// the contract with the classes: the CrateExplosive string repeats the one in CrateExplosive_Class
// field for field, and a type whose pvars differ is refused by the loader.
inline std::string CrateTypes(bool withController = true, bool orbs = true) {
  const std::string form = R"("kind": 4, "forms": [{"name": "crate", "model": "crate"}])";
  std::string s = R"(,
    {"name": "Crate", )" + form + R"(, "pvars": "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen;"},
    {"name": "CrateAmmo", )" + form + R"(, "pvars": "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Toggle major; Toggle minor; u8 noAmmoType1; u8 noAmmoType2; u8 onlyAmmoType; Toggle validIM; Toggle validDM; Toggle validCTF; u8 pad[8];"},
    {"name": "CrateHealth", )" + form + R"(, "pvars": "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Moby *pPowerup; Toggle validIM; Toggle validDM; Toggle validCTF; u8 pad[9];"},
    {"name": "CrateExplosive", )" + form + R"(, "pvars": "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Toggle explode; u8 keyIdx; Toggle validIM; Toggle validDM; Toggle validCTF; u8 pad[11];"},
    {"name": "CrateChunk", "forms": [)" + ChunkForms() + R"(]},
    {"name": "PowerupAmmo", "forms": [{"name": "blaster ammo", "signature": "0x41E793DF", "model": "bolt"}], "pvars": "VEC4 velocity; f32 fallDistance; f32 fadeAmnt; u8 ammoType; u8 ammoAmnt; u32 priority; u8 gain; u8 needSync;"})";
  // Leaving the controller out means its type load never runs, so CrateChunkController_Spawn
  // returns early and crates break without chunks.
  if (withController) s += R"(,
    {"name": "CrateChunkController"})";
  if (orbs) s += R"(,
    {"name": "PowerupHealth", "forms": [{"name": "orb", "model": "bolt"}], "pvars": "Particle *pTrail[8]; Particle *pGlowParticle; Particle *pGlowParticle2; Particle *pSphereParticle; Particle *pSphereParticle2; Moby *pParent; VEC4 velocity; f32 bobCount; f32 goToTimer; f32 deathTimer; f32 fallDistance;"})";
  return s;
}

// One placed moby.
inline std::string Place(const std::string& name, const std::string& type, float x, float y, float z,
                         const std::string& extra = "") {
  // std::to_string writes six decimals, so 7.2f becomes 7.200000. The name and type are pasted in
  // unescaped and must hold no quotes or backslashes; extra must bring its own leading comma, as
  // in the reserves below.
  return R"({"name": ")" + name + R"(", "type": ")" + type + R"(", "position": [)" + std::to_string(x) + ", " +
         std::to_string(y) + ", " + std::to_string(z) + "]" + extra + "}";
}

// The bolt budget, a chunk controller and the chunk models, pickup reserves; then the scene.
inline std::string Mobys(const std::string& scene, bool withController = true, bool orbs = true) {
  // The support mobys stand at y -20, below the ground box, which spans y -1 to 0, so they stay
  // out of the way of the scene. The chunk models and the reserves are also placed with flags 0,
  // so they are not active when the level starts.
  std::string s = R"({"name": "budget", "type": "BoltController", "position": [0, 0, 0], "pvars": {"boltAmnt": 1000}},
    {"name": "chunk models", "type": "CrateChunk", "position": [0, -20, 0], "flags": 0})";
  if (withController) s += R"(,
    {"name": "chunk controller", "type": "CrateChunkController", "position": [0, -20, 0]})";
  // Four rounds give eight reserves with orbs and four without. The PowerupHealth type exists only
  // when orbs is set, so the placement has to follow the same switch.
  for (int i = 0; i < 4; ++i) {
    if (orbs) s += ",\n" + Place("health reserve " + std::to_string(i), "PowerupHealth", 0, -20, 0, R"(, "flags": 0)");
    s += ",\n" + Place("ammo reserve " + std::to_string(i), "PowerupAmmo", 0, -20, 0, R"(, "flags": 0)");
  }
  // The comma is added whatever the scene holds, so the scene needs at least one moby and no comma
  // of its own at either end.
  return s + ",\n" + scene;
}

// The whole description; top: more top-level members (lights, colour), or empty.
inline std::string Description(const std::string& scene, bool withController = true, const std::string& top = "",
                               bool orbs = true) {
  std::string s = "{";
  if (!top.empty()) s += top + ",";
  // Four tiles of 16 give the 64 units that the collision box covers from -32 to 32. The crate's
  // box reaches 0.5 each way around a centre at y 0.5, so it stands on its origin and ends at y 1;
  // its corners lie about 0.866 from that centre, which the sphere radius of 0.87 just encloses.
  s += R"(
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}},
             "bolt": {"kind": "static", "shape": {"box": [0.05, 0.05, 0.15]}},
             "thing": {"kind": "static", "shape": {"box": [0.5, 0.5, 0.5]}},
             "crate": {"kind": "tie", "shape": {"box": [0.5, 0.5, 0.5], "offset": [0, 0.5, 0]}, "sphere": [0, 0.5, 0, 0.87]}},
  "world": "ground",
  "collision": {"text": "surface Ground\nuse Ground\nbox -32 -1 -32 32 0 32\n"},
  "mobyTypes": [
    {"name": "BoltController", "pvars": "u32 boltAmnt; u32 boltAmountReplay; u32 pad[ 2 ];"},
    {"name": "Bolt", "forms": [{"name": "Bolt", "model": "bolt"},
                               {"name": "bolt 5", "signature": "0x2E8F4524", "model": "bolt"},
                               {"name": "bolt big", "signature": "0x9BC6D3EF", "model": "bolt"}]})";
  // Both calls must get the same two switches, or a moby would be placed whose type the
  // description does not declare.
  return s + CrateTypes(withController, orbs) + "],\n  \"mobys\": [" + Mobys(scene, withController, orbs) + "]}";
}

}  // namespace cratetest
