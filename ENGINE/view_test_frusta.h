// Frustum records for tests of the drawing passes: one that holds every sphere wholly inside and
// one that holds none.
#pragma once
#include "ENGINE/view.h"

inline FRUSTUM TestFrustum(float distance) {
  FRUSTUM f;
  for (VEC4& p : f.plane) p = VEC4{0.0f, 0.0f, 0.0f, distance};
  return f;
}
inline const FRUSTUM* TestFrustumEverything() {
  static const FRUSTUM f = TestFrustum(1e9f);
  return &f;
}
inline const FRUSTUM* TestFrustumNothing() {
  static const FRUSTUM f = TestFrustum(-1e9f);
  return &f;
}
