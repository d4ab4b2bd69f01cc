// Matrix steps the cannon, its manager and the comets share: points in a moby's space, the rows
// kept unit length or of one scale, a turn about an axis, and the centre height of a form.
#pragma once
#include <cmath>
#include <cstdlib>

#include "ENGINE/moby.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/rotation.h"

namespace vacuum {

constexpr Signature kCometSig = 0xB07774A5;     // "VACUUMCANNONCOMET"
constexpr Signature kCometTieSig = 0xE978D97B;  // "VACUUMCANNONCOMETTIE"
constexpr float kDefaultCentre = 0.5f;

inline VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }
inline VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
inline VEC3 Row(const MATRIX4& m, int r) { return WEAPON_Row(m, r); }
inline VEC3 Apply(const MATRIX4& m, const VEC4& v) {
  return VEC3{v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8] + v.w * m.m[12],
              v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9] + v.w * m.m[13],
              v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10] + v.w * m.m[14]};
}
inline void SetRow(MATRIX4* m, int r, const VEC3& v) { m->row[r] = VEC4{v.x, v.y, v.z, m->row[r].w}; }

// Rows 0 to 2 made unit length and square to each other, the forward row kept in its direction.
inline void Orthonormalise(MATRIX4* m) {
  const VEC3 f = WEAPON_UnitOrSelf(Row(*m, 2));
  VEC3 x = WEAPON_UnitOrSelf(V3Cross(Row(*m, 1), f));
  if (V3LenSq(x) < 0.5f) x = WEAPON_UnitOrSelf(Row(*m, 0));
  const VEC3 y = V3Cross(f, x);
  SetRow(m, 0, x);
  SetRow(m, 1, y);
  SetRow(m, 2, f);
}
// Rows 0 to 2 rescaled to the length.
inline void Rescale(MATRIX4* m, float length) {
  for (int r = 0; r < 3; ++r) SetRow(m, r, V3Scale(WEAPON_UnitOrSelf(Row(*m, r)), length));
}
// Rows 0 to 2 turned about the unit axis.
inline void Turn(MATRIX4* m, const VEC3& axis, float angle) {
  for (int r = 0; r < 3; ++r) {
    VEC3 v = Row(*m, r), out{};
    VEC_RotateAxisAngle(&out, &v, &axis, angle);
    SetRow(m, r, out);
  }
}
// z uniform in [-1, 1), an angle uniform in [-pi, pi) about it.
inline VEC3 RandomUnit() {
  const float z = WEAPON_Uniform(-1.0f, 1.0f);
  const float a = WEAPON_Uniform(-3.1415927f, 3.1415927f);
  const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  return VEC3{r * std::cos(a), r * std::sin(a), z};
}
// How far the middle of the moby's form lies above its origin, in form units: the form's aim
// height, or 0.5 without one.
inline float CentreHeight(const Moby* m) {
  if (!m->type || !m->type->forms || m->form >= m->type->formCount) return kDefaultCentre;
  const float h = m->type->forms[m->form].aimHeight;
  return h != 0.0f ? h : kDefaultCentre;
}

}  // namespace vacuum
