#include "ENGINE/shrapnel.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "ENGINE/sound/sound.h"
#include "ENGINE/moby.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr float kZeroSq = 2.3841858e-7f;
constexpr float kLowest = -120.0f;
constexpr float kRestNormalY = 0.7f;
constexpr float kFastSpin = 0.62831855f;  // pi / 5

// A random fraction in [0, 1): one draw.
float Fraction() { return float(std::rand()) * 4.656612873e-10f; }  // 2^-31

VEC3 Cross(VEC3 a, VEC3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(VEC3 a, VEC3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
void NormaliseIfLong(VEC3* v) {
  const float sq = Dot(*v, *v);
  if (sq < kZeroSq) return;
  const float inv = 1.0f / std::sqrt(sq);
  *v = {v->x * inv, v->y * inv, v->z * inv};
}
VEC3 Row(const Moby* m, int r) { return {m->matrix.m[4 * r], m->matrix.m[4 * r + 1], m->matrix.m[4 * r + 2]}; }
void SetRow(Moby* m, int r, VEC3 v) {
  m->matrix.m[4 * r] = v.x;
  m->matrix.m[4 * r + 1] = v.y;
  m->matrix.m[4 * r + 2] = v.z;
}

}  // namespace

void Shrapnel_Init(Moby* moby, ShrapnelPiece* piece, const ShrapnelParams* p, const VEC3* direction, int8_t phase) {
  moby->unk70 = 1.0f;
  moby->state = 0;
  const float speed = p->minSpeed + Fraction() * (p->maxSpeed - p->minSpeed);
  piece->velocity = {direction->x * speed, direction->y * speed, direction->z * speed};
  piece->spinAxis = direction->y < 0.95f ? Cross({0, 1, 0}, *direction) : Cross(Row(moby, 2), *direction);
  NormaliseIfLong(&piece->spinAxis);
  piece->spin = p->minSpin + Fraction() * (p->maxSpin - p->minSpin);
  piece->lifeStep = 1.0f / ((p->minLifetime + Fraction() * (p->maxLifetime - p->minLifetime)) * 30.0f);
  piece->countdown = phase == -1 ? int8_t(std::rand() & 1) : phase;
  moby->drawDistance = 32;
}

int Shrapnel_Update(Moby* moby, ShrapnelPiece* piece, const ShrapnelPhysics* physics, float scale) {
  const float life = moby->unk70 - piece->lifeStep;
  moby->unk70 = life;
  if (life <= 0.0f || moby->matrix.m[13] < kLowest) {
    MOBY_DestroyMoby(moby, 1);
    return 0;
  }
  if (life < physics->fadeStart) {
    moby->flags |= MOBY_FLAG_FADE;
    moby->colour = ((uint32_t(int32_t(life * 255.0f / physics->fadeStart)) & 0xFFu) << 24) | 0xFFFFFFu;
  }
  if (moby->state != 0) return 1;

  if (std::fabs(piece->spin) > 0.0001f) {
    MATRIX3 r;
    MTX3_FromAxisAngleVec(&r, &piece->spinAxis, piece->spin);
    MATRIX4 turned;
    MTX_MulRotation(&turned, &moby->matrix, &r);
    for (int i = 0; i < 12; ++i) moby->matrix.m[i] = turned.m[i];
  }
  piece->velocity.y -= physics->gravity;
  moby->matrix.m[12] += piece->velocity.x;
  moby->matrix.m[13] += piece->velocity.y;
  moby->matrix.m[14] += piece->velocity.z;

  if (piece->countdown <= 0) {
    Shrapnel_Collide(moby, piece, physics);
    piece->countdown = 2;
    VEC3 forward = Row(moby, 2), up = Row(moby, 1);
    NormaliseIfLong(&forward);
    NormaliseIfLong(&up);
    VEC3 side = Cross(up, forward);
    if (scale != 1.0f) {
      for (VEC3* v : {&side, &up, &forward}) *v = {v->x * scale, v->y * scale, v->z * scale};
    }
    SetRow(moby, 0, side);
    SetRow(moby, 1, up);
    SetRow(moby, 2, forward);
  }
  piece->countdown -= 1;
  return 1;
}

void Shrapnel_Collide(Moby* moby, ShrapnelPiece* piece, const ShrapnelPhysics* physics) {
  ColSphere sphere{{moby->matrix.m[12], moby->matrix.m[13], moby->matrix.m[14]}, physics->radius};
  const int32_t touched = COL_SphereVsWorld(&sphere, nullptr);
  if (touched < 0) return;
  moby->matrix.m[12] = sphere.centre.x;
  moby->matrix.m[13] = sphere.centre.y;
  moby->matrix.m[14] = sphere.centre.z;
  const VEC4& face = COL_GetWorldMesh()->triangles[touched].face;
  const VEC3 normal{face.x, face.y, face.z};
  if (Shrapnel_Bounce(moby, piece, physics, &normal)) moby->state = 1;
}

int Shrapnel_Bounce(Moby* moby, ShrapnelPiece* piece, const ShrapnelPhysics* physics, const VEC3* normal) {
  const VEC3 n = *normal;
  VEC3 v = piece->velocity;
  const float e = -Dot(n, v);
  if (e < 0.0f) return 0;  // moving away from the surface
  if (physics->bounceSound) {
    const VEC3 at{moby->matrix.m[12], moby->matrix.m[13], moby->matrix.m[14]};
    SND_PlayAt(physics->bounceSound, &at, nullptr, 0.0f);
  }
  if (n.y >= kRestNormalY && v.y >= -0.040000003f && v.y < 0.0f && v.x * v.x + v.z * v.z < 1.0f) return 1;

  const float f = physics->friction;
  v = {(v.x + n.x * e) * f, (v.y + n.y * e) * f, (v.z + n.z * e) * f};
  const float t = std::sqrt(Dot(v, v));
  VEC3 a = Cross(n, v);
  const float aSq = Dot(a, a);
  if (aSq <= 9.9999994e-11f) {
    piece->spin = 0.0f;
  } else {
    const float inv = 1.0f / std::sqrt(aSq);
    a = {a.x * inv, a.y * inv, a.z * inv};
    const float share = -0.8f + Fraction() * 1.6f;
    const float keep = 1.0f - std::fabs(share);
    v = {v.x * keep + a.x * t * share, v.y * keep + a.y * t * share, v.z * keep + a.z * t * share};
    if (t > 0.01f && std::fabs(piece->spin) < kFastSpin)
      piece->spin *= 0.3f + Fraction() * (1.7f - 0.3f);
    else
      piece->spin *= 0.3f;
    if (Fraction() < 0.3f) piece->spin = -piece->spin;
    piece->spinAxis = a;
  }
  const float back = e * physics->restitution;
  piece->velocity = {v.x + n.x * back, v.y + n.y * back, v.z + n.z * back};
  return 0;
}
