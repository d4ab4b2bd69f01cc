/*
 * Places a ring on a surface and moves its outer edge like a thrown point, outward and up, then
 * back down under gravity. Splash_Start writes the frame and the motion that Splash_Update
 * advances and Splash_Draw reads, so it has to run before them. Splash_Spawn passes a new instance
 * through Start; a kept one goes through Start again for another run. The splashes share one ring
 * description, whose texture Init fills in.
 */
#include "MOBYS/Splash/Splash.h"

#include <cmath>
#include <cstdlib>

#include "EFFECTS/ShieldEffect.h"
#include "ENGINE/moby_passes.h"
#include "MOBYS/RobotShrapnel/RobotShrapnel.h"
#include "SHARED/WAD/loader.h"

namespace {

constexpr int32_t kTextureAsset = 61, kTextureBank = 8;
constexpr float kUpNormalZ = 0.8f;
constexpr float kPi = 3.14159265f;

SplashPvars* Pv(Moby* m) { return static_cast<SplashPvars*>(m->pvars); }
// The factor is 2^-31, so this spans 0 to 1 where RAND_MAX is 2^31 - 1; the largest values round
// to exactly 1 as floats.
float Random01() { return float(std::rand()) * 0x1p-31f; }

VEC3 Cross(const VEC3& a, const VEC3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Same fields in the same order as SplashPvars; a change to the struct has to be made here too.
const char* const kPvarsText = "VEC2 pos; VEC2 velocity; const VEC3 *pPos; f32 startRadius; u16 uOffset; u8 owned; u8 pad;";

}  // namespace

// Half-transparent white, eight segments; the texture is loaded by the first Init.
RingDesc Splash_Ring = {2, 2048, 0x8FFF, 0x8FFF, 8, uint32_t(-1)};

const MobyClass Splash_Class = {.name = "Splash",
                                .init = Splash_Init,
                                .destroy = Splash_Destroy,
                                .update = Splash_Update,
                                .pvarsText = kPvarsText,
                                .pvarsSize = sizeof(SplashPvars)};

Moby* Splash_Spawn(const VEC3* position, const VEC3* normal, uint8_t follow, float radius, float speed,
                   float angleMin, float angleMax) {
  MobyType* type = DEBRIS_FindLevelType("Splash");
  Moby* splash = type ? MOBY_SpawnMoby(type, 0, nullptr, 255) : nullptr;
  if (!splash) return nullptr;
  // A level whose Splash type carries no pvars gives splashes that could never run.
  if (!splash->pvars) {
    MOBY_DestroyMoby(splash, 0);
    return nullptr;
  }
  Splash_Start(splash, position, normal, follow, radius, speed, angleMin, angleMax);
  return splash;
}

void Splash_Start(Moby* m, const VEC3* position, const VEC3* normal, uint8_t follow, float radius, float speed,
                  float angleMin, float angleMax) {
  m->state = SPLASH_RUNNING;
  const VEC3 n = *normal;
  // Row 1 is the ring's axis; the side axis comes from world z unless the normal lies close to it.
  const VEC3 ref = n.z < kUpNormalZ ? VEC3{0.0f, 0.0f, 1.0f} : VEC3{0.0f, 1.0f, 0.0f};
  // For a normal of (0, 1, 0), side becomes (1, 0, 0) and fwd (0, 0, 1).
  VEC3 side = Cross(n, ref);
  const float len2 = side.x * side.x + side.y * side.y + side.z * side.z;
  if (len2 >= 0x1p-22f) {
    const float inv = 1.0f / std::sqrt(len2);
    side = {side.x * inv, side.y * inv, side.z * inv};
  }
  const VEC3 fwd = Cross(side, n);
  // A random turn about the normal, so that no two splashes show the same texture seam.
  const float w = Random01() * 2.0f * kPi, s = std::sin(w), c = std::cos(w);
  const VEC3 r0{s * side.x - c * fwd.x, s * side.y - c * fwd.y, s * side.z - c * fwd.z};
  const VEC3 r2{s * fwd.x + c * side.x, s * fwd.y + c * side.y, s * fwd.z + c * side.z};
  float* mm = m->matrix.m;
  mm[0] = r0.x, mm[1] = r0.y, mm[2] = r0.z, mm[3] = 0.0f;
  mm[4] = n.x, mm[5] = n.y, mm[6] = n.z, mm[7] = 0.0f;
  mm[8] = r2.x, mm[9] = r2.y, mm[10] = r2.z, mm[11] = 0.0f;
  mm[12] = position->x, mm[13] = position->y, mm[14] = position->z, mm[15] = 1.0f;
  SplashPvars* p = Pv(m);
  const float a = angleMin + Random01() * (angleMax - angleMin);
  // The angle is measured from the normal: 0 sends the edge straight up. Speed 0.1 at 0.35 radians
  // gives about 0.034 outward and 0.094 up per update.
  p->velocity = {std::sin(a) * speed, std::cos(a) * speed};
  p->startRadius = radius;
  p->pos = {radius, 0.0f};
  p->uOffset = uint16_t(std::rand() % 2048);
  // Just the pointer is kept, so a followed point must stay valid while the splash runs.
  p->pPos = follow ? position : nullptr;
}

int32_t Splash_Init(Moby*) {
  // A handle of zero or below counts as not loaded, so the next Init tries again.
  if (int32_t(Splash_Ring.texture) <= 0) Splash_Ring.texture = uint32_t(LOADER_LoadTexture(kTextureAsset, kTextureBank));
  return MOBY_INIT_CREATED;
}

void Splash_Destroy(Moby*) {}

void Splash_Update(Moby* m, float) {
  if (m->state != SPLASH_RUNNING) return;
  SplashPvars* p = Pv(m);
  if (p->pPos) m->matrix.m[12] = p->pPos->x, m->matrix.m[13] = p->pPos->y, m->matrix.m[14] = p->pPos->z;
  p->pos.x += p->velocity.x;
  p->pos.y += p->velocity.y;
  // Height starts at 0, so a launch without upward speed ends here on its first update, before a
  // draw is registered.
  if (p->pos.y <= 0.0f) {
    m->state = SPLASH_IDLE;
    if (!p->owned) MOBY_DestroyMoby(m, 1);
    return;
  }
  // Gravity comes after the move, so the first step has the full launch speed: 0.05 up gives
  // heights 0.05, 0.083, 0.1.
  p->velocity.y -= SPLASH_GRAVITY;
  MOBY_RegisterDrawCallback(m, Splash_Draw, 1);
}

void Splash_Draw(void* user) {
  Moby* m = static_cast<Moby*>(user);
  const SplashPvars* p = Pv(m);
  const MATRIX4* frame = &m->matrix;
  EFFECT_BuildRingMesh(&Splash_Ring, &frame, p->uOffset, 0, 0, p->startRadius, p->pos.x, p->pos.y);
}
