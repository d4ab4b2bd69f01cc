/*
 * Throws pieces off a dying robot and runs them until their motion ends. Both spawners look up
 * their type in the level and let DEBRIS_SpawnPiece place and launch each piece at a joint. Each
 * frame the class's update moves the piece first and goes on to DEBRIS_Effects only if it is still
 * alive. HeadShrapnel works from constants here, while RobotShrapnel keeps the pointers its caller
 * passed, so those descriptions must outlive the pieces.
 */
#include "MOBYS/RobotShrapnel/RobotShrapnel.h"

#include <cmath>
#include <cstdlib>

#include "ENGINE/moby_services.h"
#include "MOBYS/TorsoRocket/TorsoRocket.h"
#include "SHARED/matrix.h"
#include "EFFECTS/particles.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kSparkChance = 1.0f / 6.0f;
constexpr float kPuffChance = 1.0f / 120.0f;
enum { kBlastEffect = 22, kPieceEffect = 21 };

float Random01() { return float(std::rand()) * 0x1p-31f; }
bool Chance(float p) { return p >= Random01(); }

const ShrapnelParams kHeadParams = {1.0f / 6.0f, 4.0f / 15.0f, 1.0f / 3.0f, 2.0f / 3.0f, 3.0f, 4.0f};
const ShrapnelPhysics kHeadPhysics = {0.25f, 0.25f, 1.0f / 60.0f, 0.5f, 0.95f, nullptr};
// Paired by index with kHeadJoints: form i leaves from joint i.
const Signature kHeadForms[3] = {0xF4268249u, 0x6D2FD3F3u, 0x1A28E365u};
const int32_t kHeadJoints[3] = {39, 4, 10};

void TypeLoad(MobyType*) {
  FX_InitEffectType(kPieceEffect);
  FX_InitEffectType(kBlastEffect);
}
// The head's spawner plays only the blast, so the piece effect is not loaded for it.
void HeadTypeLoad(MobyType*) { FX_InitEffectType(kBlastEffect); }
void NoDestroy(Moby*) {}

const float kNoShares[11] = {};

}  // namespace

const MobyClass HeadShrapnel_Class = {
    "HeadShrapnel", HeadShrapnel_Init, NoDestroy, HeadShrapnel_Update, nullptr, nullptr, 0, sizeof(DebrisPiece),
    nullptr, nullptr, nullptr, nullptr, HeadTypeLoad, kNoShares, kNoShares, 0, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr};
const MobyClass RobotShrapnel_Class = {
    "RobotShrapnel", RobotShrapnel_Init, NoDestroy, RobotShrapnel_Update, nullptr, nullptr, 0,
    sizeof(RobotShrapnelState), nullptr, nullptr, nullptr, nullptr, TypeLoad, kNoShares, kNoShares, 0, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

MobyType* DEBRIS_FindLevelType(const char* name) {
  const MobyLevel* level = MOBY_GetLevel();
  const Signature sig = SIG_CalcCaseInsensitiveSignature(name);
  // The level is tested in the loop condition, so without a level the search ends at once with
  // null.
  for (uint32_t i = 0; level && i < level->typeCount; ++i)
    if (level->types[i].name == sig) return &level->types[i];
  return nullptr;
}

Moby* DEBRIS_SpawnPiece(MobyType* type, Moby* source, Signature form, int32_t joint, const ShrapnelParams* params) {
  if (!type) return nullptr;
  Moby* piece = MOBY_SpawnMoby(type, form, nullptr, 255);
  if (!piece) return nullptr;
  MATRIX4 local;
  MOBY_GetJointMatrix(source, &local, joint);
  // The joint matrix is relative to the source; multiplied by the source's matrix it puts the
  // piece where the joint is in the world.
  MTX_Mul(&piece->matrix, &local, &source->matrix);
  const float e = kPi / 4.0f + Random01() * (kPi / 3.0f - kPi / 4.0f);
  float dx = piece->matrix.m[12] - source->matrix.m[12], dz = piece->matrix.m[14] - source->matrix.m[14];
  const float len = std::sqrt(dx * dx + dz * dz);
  if (len > 0.0f) {
    dx /= len;
    dz /= len;
  } else {
    // A piece right above the robot's origin still flies out at its elevation, in some direction.
    const float a = -kPi + 2.0f * kPi * Random01();
    dx = std::cos(a);
    dz = std::sin(a);
  }
  // Stays unit length, since dx and dz are already normalised: dx 1, dz 0 and 45 degrees give
  // about (0.71, 0.71, 0).
  const VEC3 direction{dx * std::cos(e), std::sin(e), dz * std::cos(e)};
  DebrisPiece* debris = static_cast<DebrisPiece*>(piece->privateData);
  debris->trail = 0.0f;
  // -1: the piece starts on a random collision phase.
  Shrapnel_Init(piece, &debris->piece, params, &direction, -1);
  return piece;
}

void DEBRIS_Effects(Moby* m, DebrisPiece* d, const ShrapnelPhysics* physics, const FX_BurstDesc* burst,
                    const FX_TrailDesc* trail) {
  const VEC3 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
  if (m->state == 0) {
    const VEC3& v = d->piece.velocity;
    const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
    // Below a speed of 2^-11 there is no usable direction, and the division by the length could be
    // by zero.
    if (sq >= 0x1p-22f) {
      const float len = std::sqrt(sq);
      const VEC3 unit{v.x / len, v.y / len, v.z / len};
      if (trail) FX_EmitTrail(&at, &unit, trail, &d->trail);
      if (Chance(kSparkChance) && burst) {
        const VEC3 back{-unit.x, -unit.y, -unit.z};
        FX_SpawnBurstSprite(&at, &back, burst, 0);
      }
    }
  } else if (m->unk70 >= physics->fadeStart && Chance(kPuffChance) && burst) {
    // An even draw of the height, with the circle's radius at that height, spreads directions
    // evenly over a sphere: h of 0.6 gives flat 0.8. The fmax keeps rounding from putting a
    // negative number under the root.
    const float h = -1.0f + 2.0f * Random01();
    const float a = -kPi + 2.0f * kPi * Random01();
    const float flat = std::sqrt(std::fmax(0.0f, 1.0f - h * h));
    const float r = Random01() * physics->radius;
    const VEC3 p{at.x + flat * std::cos(a) * r, at.y + h * r, at.z + flat * std::sin(a) * r};
    FX_SpawnSpriteBurst(&p, burst, 0);
  }
}

void HeadShrapnel_Spawn(Moby* head) {
  const VEC3 offset{0.0f, 0.5f, -0.25f};
  VEC3 blast;
  MTX_TransformPoint(&blast, &head->matrix, &offset);
  FX_SpawnEffect(kBlastEffect, &blast);
  MobyType* type = DEBRIS_FindLevelType("HeadShrapnel");
  // A missing type gives no pieces, as DEBRIS_SpawnPiece accepts null, but the blast has already
  // been shown.
  for (int i = 0; i < 3; ++i) DEBRIS_SpawnPiece(type, head, kHeadForms[i], kHeadJoints[i], &kHeadParams);
}

void RobotShrapnel_Spawn(Moby* source, int32_t count, const Signature* forms, const int32_t* joints,
                         int32_t effectFlag, const ShrapnelParams* params, const FX_BurstDesc* burst,
                         const FX_TrailDesc* trail, const ShrapnelPhysics* physics) {
  MobyType* type = count > 0 ? DEBRIS_FindLevelType("RobotShrapnel") : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    Moby* piece = DEBRIS_SpawnPiece(type, source, forms[i], joints[i], params);
    // A piece that could not be spawned loses its effect too; the others are still tried.
    if (!piece) continue;
    const VEC3 at{piece->matrix.m[12], piece->matrix.m[13], piece->matrix.m[14]};
    FX_SpawnEffect(effectFlag ? kPieceEffect : kBlastEffect, &at);
    RobotShrapnelState* s = static_cast<RobotShrapnelState*>(piece->privateData);
    // Filled in after the spawn because RobotShrapnel_Init clears physics, and before the piece's
    // first update, which destroys a piece without physics.
    s->burst = burst;
    s->trailDesc = trail;
    s->physics = physics;
  }
}

int32_t HeadShrapnel_Init(Moby* m) {
  static_cast<DebrisPiece*>(m->privateData)->trail = 0.0f;
  return MOBY_INIT_CREATED;
}

void HeadShrapnel_Update(Moby* m, float) {
  DebrisPiece* d = static_cast<DebrisPiece*>(m->privateData);
  if (!Shrapnel_Update(m, &d->piece, &kHeadPhysics, 1.0f)) return;
  DEBRIS_Effects(m, d, &kHeadPhysics, &TorsoDebris_Burst, &TorsoDebris_Trail);
}

int32_t RobotShrapnel_Init(Moby* m) {
  RobotShrapnelState* s = static_cast<RobotShrapnelState*>(m->privateData);
  s->debris.trail = 0.0f;
  // Null marks a piece whose spawner has not yet supplied its motion.
  s->physics = nullptr;
  return MOBY_INIT_CREATED;
}

void RobotShrapnel_Update(Moby* m, float) {
  RobotShrapnelState* s = static_cast<RobotShrapnelState*>(m->privateData);
  // A piece spawned by anything but the spawner has no motion to follow: it ends at once.
  if (!s->physics) {
    MOBY_DestroyMoby(m, 1);
    return;
  }
  const ShrapnelPhysics* physics = s->physics;
  const FX_BurstDesc* burst = s->burst;
  const FX_TrailDesc* trail = s->trailDesc;
  // Zero means the piece has ended, so nothing of it may be used afterwards.
  if (!Shrapnel_Update(m, &s->debris.piece, physics, 1.0f)) return;
  DEBRIS_Effects(m, &s->debris, physics, burst, trail);
}
