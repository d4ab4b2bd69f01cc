// Functions shared by the moby engine's own modules (life cycle, frame passes, services).
#pragma once
#include <cstdint>

struct Moby;

// Re-initialises an instance's mixer on animation 0 of its current form (the reset).
void MOBY_ResetMixer(Moby* moby);
// Empties the frame, draw and pre-draw callback lists.
void MOBY_ClearCallbacks();
// Stops the looping sounds that the instance's animation events started.
void MOBY_ReleaseSounds(Moby* moby);
// The enemy-update byte: 0 freezes the types of kinds 1, 6 and 9.
uint8_t MOBY_EnemyUpdateByte();

#include <cstring>

#include "SHARED/Collision/collision.h"
#include "SHARED/maths.h"

// A collision mesh's model-space box.
inline void MOBY_MeshBox(const ColMesh* mesh, VEC3* min, VEC3* max) {
  *min = mesh->boundsMin;
  *max = mesh->boundsMax;
}

// ---- Model fields read by the moby, tie and shrub code -----------------------------------------
// (the model record and its game data belong to the model code; these are the words read here)

struct GDE_Model;

constexpr uint32_t MODEL_TAG_SKINNED = 0x10000001u;
constexpr uint32_t MODEL_TAG_SHRUB = 0x10000003u;
constexpr uint32_t MODEL_TAG_RIGID = 0x10000004u;
constexpr uint32_t MODEL_PART_SIZE = 248;

template <typename T>
inline T MODEL_Read(const void* record, uint32_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(T));
  return value;
}
inline uint32_t MODEL_Tag(const GDE_Model* m) { return MODEL_Read<uint32_t>(m, 0x04); }
inline uint32_t MODEL_PartCount(const GDE_Model* m) { return MODEL_Read<uint32_t>(m, 0x08); }
// Flags word of part (submesh) i: bit 0 translucent, bit 3 unlit, bits 2-3 clear: may receive the
// projected shadow.
inline uint32_t MODEL_PartFlags(const GDE_Model* m, uint32_t i) {
  const uint8_t* parts = MODEL_Read<const uint8_t*>(m, 0x0C);
  return parts ? MODEL_Read<uint32_t>(parts + MODEL_PART_SIZE * i, 0x68) : 0u;
}
inline const uint8_t* MODEL_GameData(const GDE_Model* m) { return MODEL_Read<const uint8_t*>(m, 0x1C); }
// Skinned models (hardware or software) have no rigid game data: the word at +0x1C is their mesh
// header, whose fourth word is the model scale (as it stands, not x 100); the shadow size is the
// word after their 56-byte header, which a file whose mesh header starts right there does not have.
constexpr uint32_t MODEL_TAG_SW_SKINNED = 0x10000007u;
constexpr uint32_t MODEL_SKIN_HEADER_BYTES = 56;
inline bool MODEL_IsSkinned(const GDE_Model* m) {
  return MODEL_Tag(m) == MODEL_TAG_SKINNED || MODEL_Tag(m) == MODEL_TAG_SW_SKINNED;
}
inline float MODEL_ShadowSize(const GDE_Model* m) {
  if (MODEL_IsSkinned(m) &&
      MODEL_GameData(m) == reinterpret_cast<const uint8_t*>(m) + MODEL_SKIN_HEADER_BYTES) {
    return 0.0f;
  }
  return MODEL_Read<float>(m, 0x38);
}
// Game data: model scale (stored x 100), texture scale, material submesh, vertex type, call list,
// bounding sphere (stored x 100).
inline float MODEL_Scale(const GDE_Model* m) {
  const uint8_t* d = MODEL_GameData(m);
  if (MODEL_IsSkinned(m)) return d ? MODEL_Read<float>(d, 0x0C) : 1.0f;
  return d ? MODEL_Read<float>(d, 0x08) * 0.01f : 1.0f;
}
inline float MODEL_TextureScale(const GDE_Model* m) {
  const uint8_t* d = MODEL_GameData(m);
  return d && !MODEL_IsSkinned(m) ? MODEL_Read<float>(d, 0x0C) : 1.0f;
}
// 1 with the sphere's centre (model space) and radius, 0 without game data (skinned models).
inline int32_t MODEL_Sphere(const GDE_Model* m, VEC3* centre, float* radius) {
  const uint8_t* d = MODEL_GameData(m);
  if (!d || MODEL_IsSkinned(m)) return 0;
  *centre = VEC3{MODEL_Read<float>(d, 0x128) * 0.01f, MODEL_Read<float>(d, 0x12C) * 0.01f,
                 MODEL_Read<float>(d, 0x130) * 0.01f};
  *radius = MODEL_Read<float>(d, 0x134) * 0.01f;
  return 1;
}

// The footstep value (the sound parameter) of a surface type, 0 for an index beyond the table.
int8_t MOBY_SurfaceFootstep(uint16_t surfaceType);
