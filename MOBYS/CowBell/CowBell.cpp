/*
 * Throws s_count bells from a point and leaves their flight to the shrapnel code, which Update
 * steps with CowBell_Physics. Spawn gives each bell a unit direction between 45 and 60 degrees
 * above the horizontal. The count is shared by all cows and nothing here lowers it again once
 * CowBell_ResetCount has run. TypeLoad supplies the bounce sound, which is null until then.
 */
#include "MOBYS/CowBell/CowBell.h"

#include <cmath>
#include <cstdlib>

#include "SHARED/WAD/loader.h"

namespace {

constexpr float kElevationMin = 0.7853982f, kElevationMax = 1.047198f;
constexpr float kPi = 3.14159265f;
constexpr Signature kBounceSound = 0x56B82993;

uint32_t s_count = 1;

MobyType* FindType() {
  const MobyLevel* level = MOBY_GetLevel();
  for (uint32_t i = 0; level && i < level->typeCount; ++i)
    if (level->types[i].name == COWBELL_SIG) return &level->types[i];
  return nullptr;
}

void NoDestroy(Moby*) {}

}  // namespace

const ShrapnelParams CowBell_Start = {0.20000002f, 0.2666667f, 0.6666667f, 1.0f, 3.0f, 4.0f};
ShrapnelPhysics CowBell_Physics = {0.25f, 0.25f, 0.016666668f, 0.5f, 0.95f, nullptr};

const MobyClass CowBell_Class = {.name = "CowBell",
                                 .init = CowBell_Init,
                                 .destroy = NoDestroy,
                                 .update = CowBell_Update,
                                 .privateSize = sizeof(ShrapnelPiece),
                                 .typeLoad = CowBell_TypeLoad};

void CowBell_ResetCount() { s_count = 8; }
uint32_t CowBell_Count() { return s_count; }

void CowBell_Spawn(Moby* cow, const VEC3* point) {
  MobyType* type = FindType();
  if (!type) return;
  for (uint32_t i = 0; i < s_count; ++i) {
    MATRIX4 frame = cow->matrix;
    frame.m[12] = point->x, frame.m[13] = point->y, frame.m[14] = point->z, frame.m[15] = 1.0f;
    Moby* bell = MOBY_SpawnMoby(type, COWBELL_SIG, &frame, 255);
    // A failed spawn skips this bell only; the loop still tries the rest.
    if (!bell || !bell->privateData) continue;
    // The first bell keeps this axis of the cow's matrix as its heading; later ones replace it
    // with a random one.
    VEC3 d{cow->matrix.m[8], cow->matrix.m[9], cow->matrix.m[10]};
    if (i > 0) {
      // A random point on the unit sphere; only its horizontal part is kept.
      const float z = float(std::rand()) * 0x1p-30f - 1.0f;
      const float azimuth = float(std::rand()) * 2.9258362e-9f - kPi;
      const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
      d = {std::cos(azimuth) * r, std::sin(azimuth) * r, z};
    }
    const float e = kElevationMin + float(std::rand()) * 0x1p-31f * (kElevationMax - kElevationMin);
    const float h2 = d.x * d.x + d.z * d.z;
    // Scales the horizontal part to length cos(e): with x = 3, z = 4 and e at 45 degrees, s is
    // 0.1414, giving 0.424 and 0.566. A nearly vertical direction is left alone to avoid dividing
    // by almost zero.
    if (h2 >= 0x1p-22f) {
      const float s = std::cos(e) / std::sqrt(h2);
      d.x *= s, d.z *= s;
    }
    d.y = std::sin(e);
    const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // Matters for the unscaled case above; otherwise the length is already about 1.
    if (l2 >= 0x1p-22f) {
      const float s = 1.0f / std::sqrt(l2);
      d = {d.x * s, d.y * s, d.z * s};
    }
    Shrapnel_Init(bell, static_cast<ShrapnelPiece*>(bell->privateData), &CowBell_Start, &d, int8_t(-1));
  }
}

int32_t CowBell_Init(Moby*) { return MOBY_INIT_CREATED; }

void CowBell_Update(Moby* bell, float) {
  Shrapnel_Update(bell, static_cast<ShrapnelPiece*>(bell->privateData), &CowBell_Physics, 1.0f);
}

void CowBell_TypeLoad(MobyType*) { CowBell_Physics.bounceSound = LOADER_FixupSound(kBounceSound); }
