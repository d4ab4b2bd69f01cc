/*
 * Builds the view, projection and sixteen culling planes in file-level state, then classes spheres
 * and boxes against whichever plane record is selected. Setting a camera or perspective changes
 * just the stored matrix: the planes follow at the next VIEW_BuildFrustum, the matrix stacks at
 * the next load or upload. Matrices multiply row vectors, so translation sits in row 3 and clip
 * coordinate j comes from column j.
 */
#include "ENGINE/view.h"

#include <cmath>
#include <cstring>

#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

constexpr MATRIX4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

MATRIX4 BootProjection() {
  MATRIX4 m;
  const float f = 1.0f / std::tan(VIEW_BOOT_FOV / 2.0f);
  VIEW_SetProjection(&m, f / VIEW_ASPECT, f, 1.0f, 10000.0f);
  return m;
}

MATRIX4 s_View = kIdentity;
// Initialisers run in the order written here, so the view, projection and default record must stay
// above s_DefaultBuilt, which reads them to build the boot planes.
MATRIX4 s_Projection = BootProjection();
MATRIX4 s_ViewProjection = kIdentity;
FRUSTUM s_DefaultFrustum;
const FRUSTUM* s_Current = &s_DefaultFrustum;

// The frustum of the boot view, so that tests before the first camera frame answer sensibly.
[[maybe_unused]] const bool s_DefaultBuilt = (VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr), true);

inline float PlaneAt(const VEC4& p, float x, float y, float z) { return p.x * x + p.y * y + p.z * z + p.w; }

// a C3 + s C(j), with C(j) column j of the view-projection matrix.
inline VEC4 Combine(const MATRIX4& m, float a, float s, int j) {
  // Applied to a point this gives a * clip w + s * clip j. With a = 8.333333, s = 1, j = 0 and
  // positive w it is positive when x / w > -8.333333.
  return VEC4{a * m.m[3] + s * m.m[j], a * m.m[7] + s * m.m[4 + j], a * m.m[11] + s * m.m[8 + j],
              a * m.m[15] + s * m.m[12 + j]};
}

// Plane i = a C3 + sign C(column).
struct PlaneRecipe {
  float a, sign;
  int column;
};
// The entry order is the plane numbering of the FRUSTUM_ constants, so the two must change
// together.
constexpr PlaneRecipe kPlanes[16] = {
    {8.333333f, 1, 0}, {8.333333f, -1, 0}, {14.705882f, 1, 1}, {14.705882f, -1, 1},  // wide guard band
    {20.0f, 1, 2},     {1, -1, 2},                                                   // depth guard, far
    {1, 1, 0},         {1, -1, 0},         {1, 1, 1},          {1, -1, 1},           // view sides
    {1, 1, 2},         {1, -1, 2},                                                   // near, far
    {4.266667f, 1, 0}, {4.266667f, -1, 0}, {7.529412f, 1, 1},  {7.529412f, -1, 1},   // GE guard band
};

// Divides the plane by its normal's length when that is above 0.0001; returns the length.
inline float Normalise(VEC4* p) {
  // Dividing d as well keeps the plane in place and makes PlaneAt a true distance, which the
  // sphere tests compare with a radius. A normal of length 0.0002 with d = 2 ends with d = 10000.
  const float len = std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
  if (len > 0.0001f) {
    p->x /= len;
    p->y /= len;
    p->z /= len;
    p->w /= len;
  }
  return len;
}

// Replaces a stack's top only when it differs, so that the library sends only changed stacks.
void LoadIfChanged(int mode, const MATRIX4& m) {
  // Leaves this stack selected, so callers choose the mode they finish in.
  sceGumMatrixMode(mode);
  float top[16];
  sceGumStoreMatrix(top);
  if (std::memcmp(top, m.m, sizeof top) != 0) sceGumLoadMatrix(m.m);
}

}  // namespace

// Inverts the camera by transposing its axes, which holds only if they are orthonormal. Axes 0 and
// 2 are negated so that forward becomes -z: with unit axes and position (3, 2, -5), the point (3,
// 2, -4) maps to (0, 0, -1).
void VIEW_MatrixFromCamera(MATRIX4* out, const MATRIX4* camera) {
  const VEC4* r = camera->row;
  const VEC3 r0{r[0].x, r[0].y, r[0].z}, r1{r[1].x, r[1].y, r[1].z}, r2{r[2].x, r[2].y, r[2].z};
  const VEC3 pos{r[3].x, r[3].y, r[3].z};
  MATRIX4 m;
  m.row[0] = VEC4{-r0.x, r1.x, -r2.x, 0.0f};
  m.row[1] = VEC4{-r0.y, r1.y, -r2.y, 0.0f};
  m.row[2] = VEC4{-r0.z, r1.z, -r2.z, 0.0f};
  m.row[3] = VEC4{V3Dot(r0, pos), -V3Dot(r1, pos), V3Dot(r2, pos), 1.0f};
  *out = m;
}

void VIEW_SetCamera(const MATRIX4* camera) { VIEW_MatrixFromCamera(&s_View, camera); }

// Clip w becomes -z, and depth z / w runs from -1 at the near plane to 1 at the far one. Near 1
// and far 101 give entries -1.02 and -2.02, so z = -101 yields 101 / 101 = 1. Equal planes would
// divide by zero.
void VIEW_SetProjection(MATRIX4* out, float xScale, float yScale, float nearPlane, float farPlane) {
  std::memset(out, 0, sizeof *out);
  out->m[0] = xScale;
  out->m[5] = yScale;
  out->m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
  out->m[11] = -1.0f;
  out->m[14] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
}

void VIEW_BuildPerspective(MATRIX4* out, float horizontalFov, float verticalFov, float nearPlane, float farPlane) {
  VIEW_SetProjection(out, 1.0f / std::tan(horizontalFov / 2.0f), 1.0f / std::tan(verticalFov / 2.0f), nearPlane,
                     farPlane);
}

void VIEW_SetPerspective(float horizontalFov, float verticalFov, float nearPlane, float farPlane) {
  VIEW_BuildPerspective(&s_Projection, horizontalFov, verticalFov, nearPlane, farPlane);
}

float VIEW_HorizontalFov(float verticalFov) {
  return 2.0f * std::atan2(VIEW_ASPECT, 1.0f / std::tan(verticalFov / 2.0f));
}

void VIEW_LoadMatrices() {
  const int mode = sceGumGetMatrixMode();
  LoadIfChanged(GU_PROJECTION, s_Projection);
  LoadIfChanged(GU_VIEW, s_View);
  sceGumMatrixMode(mode);
}

void VIEW_UploadMatrices() {
  LoadIfChanged(GU_PROJECTION, s_Projection);
  LoadIfChanged(GU_VIEW, s_View);
  LoadIfChanged(GU_MODEL, kIdentity);
  LoadIfChanged(GU_TEXTURE, kIdentity);
  // Unlike VIEW_LoadMatrices, this ends with the model stack selected instead of restoring the
  // caller's mode.
  sceGumMatrixMode(GU_MODEL);
  sceGumUpdateMatrix();
}

void VIEW_MulMatrix(MATRIX4* out, const MATRIX4* outer, const MATRIX4* inner) {
  // Built in a local so that out may be one of the inputs.
  MATRIX4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i * 4 + j] = inner->m[i * 4] * outer->m[j] + inner->m[i * 4 + 1] * outer->m[4 + j] +
                       inner->m[i * 4 + 2] * outer->m[8 + j] + inner->m[i * 4 + 3] * outer->m[12 + j];
  *out = r;
}

// With a model matrix the planes lie in the model's own space, so its bounds can be tested
// untransformed. The stored view-projection is overwritten on each call and then includes that
// model.
float VIEW_BuildFrustum(const MATRIX4* model, const MATRIX4* view, const MATRIX4* projection, FRUSTUM* frustum) {
  if (!view) view = &s_View;
  if (!projection) projection = &s_Projection;
  if (!frustum) frustum = &s_DefaultFrustum;
  MATRIX4 m = *view;
  if (model) VIEW_MulMatrix(&m, view, model);
  VIEW_MulMatrix(&s_ViewProjection, projection, &m);
  const MATRIX4& vp = s_ViewProjection;
  VEC4* p = frustum->plane;
  for (int i = 0; i < 16; ++i) p[i] = Combine(vp, kPlanes[i].a, kPlanes[i].sign, kPlanes[i].column);
  float last = 0.0f;
  // The ranges may run in any order except that plane 15 must come last, since its length is the
  // result.
  for (int i = 6; i < 12; ++i) last = Normalise(&p[i]);
  for (int i = 0; i < 6; ++i) last = Normalise(&p[i]);
  for (int i = 12; i < 16; ++i) last = Normalise(&p[i]);
  return last;
}

const MATRIX4* VIEW_GetViewMatrix() { return &s_View; }
const MATRIX4* VIEW_GetProjectionMatrix() { return &s_Projection; }
const MATRIX4* VIEW_GetViewProjection() { return &s_ViewProjection; }

// Keeps the pointer, not a copy: the record must outlive its selection, and rebuilding it in place
// affects later tests at once.
void FRUSTUM_SetCurrent(const FRUSTUM* frustum) { s_Current = frustum ? frustum : &s_DefaultFrustum; }
const FRUSTUM* FRUSTUM_GetCurrent() { return s_Current; }
const FRUSTUM* FRUSTUM_GetDefault() { return &s_DefaultFrustum; }

int32_t FRUSTUM_SphereVisible(const VEC4* s) {
  const VEC4* p = s_Current->plane;
  for (int i = FRUSTUM_VIEW_LEFT; i <= FRUSTUM_VIEW_NEAR; ++i)
    if (PlaneAt(p[i], s->x, s->y, s->z) < -s->w) return 0;
  return 1;
}

// The first plane that is not cleared decides. A sphere crossing the left plane but wholly above
// the top one is therefore CROSSING here, while FRUSTUM_SphereClassGuard reports OUTSIDE.
int32_t FRUSTUM_SphereClass(const VEC4* s) {
  const VEC4* p = s_Current->plane;
  for (int i = FRUSTUM_VIEW_LEFT; i <= FRUSTUM_VIEW_NEAR; ++i) {
    const float v = PlaneAt(p[i], s->x, s->y, s->z);
    if (v < -s->w) return FRUSTUM_OUTSIDE;
    // Both comparisons are strict, so a sphere just touching a plane from either side passes it:
    // distance -2 with radius 2 is neither outside nor crossing.
    if (-s->w < v && v < s->w) return FRUSTUM_CROSSING;
  }
  return FRUSTUM_INSIDE;
}

int32_t FRUSTUM_SphereClassGuard(const VEC4* s) {
  const VEC4* p = s_Current->plane;
  bool crossing = false;
  for (int i = FRUSTUM_VIEW_LEFT; i <= FRUSTUM_VIEW_NEAR; ++i) {
    const float v = PlaneAt(p[i], s->x, s->y, s->z);
    if (v < -s->w) return FRUSTUM_OUTSIDE;
    crossing = crossing || (-s->w < v && v < s->w);
  }
  if (!crossing) return FRUSTUM_INSIDE;
  // Reached only by crossing spheres, and covers the four side guards, not the depth guard. A
  // centre 35 inside a guard plane with radius 40 reaches past it.
  for (int i = FRUSTUM_WIDE_LEFT; i < FRUSTUM_WIDE_LEFT + 4; ++i)
    if (PlaneAt(p[i], s->x, s->y, s->z) < s->w) return FRUSTUM_PAST_GUARD;
  return FRUSTUM_CROSSING;
}

// Only signs matter here, so unnormalised planes work too. For plane (0.6, -0.8, 0, 1) and a box
// with x -2 to -1 and y 0 to 1, the far corner gives 0.4 and the near one -1, hence crossing.
int32_t FRUSTUM_BoxClassMinMax(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
  const VEC4* p = s_Current->plane;
  // The corner farthest along the normal, and the nearest (the opposite one).
  auto far = [&](const VEC4& q) {
    return PlaneAt(q, q.x > 0 ? maxX : minX, q.y > 0 ? maxY : minY, q.z > 0 ? maxZ : minZ);
  };
  auto near = [&](const VEC4& q) {
    return PlaneAt(q, q.x > 0 ? minX : maxX, q.y > 0 ? minY : maxY, q.z > 0 ? minZ : maxZ);
  };
  bool crossing = false;
  for (int i = FRUSTUM_VIEW_LEFT; i <= FRUSTUM_VIEW_NEAR; ++i) {
    // A box is outside only when wholly behind one single plane, so one lying beyond a frustum
    // corner can still be classed as crossing.
    if (far(p[i]) < 0.0f) return FRUSTUM_OUTSIDE;
    crossing = crossing || near(p[i]) < 0.0f;
  }
  if (!crossing) return FRUSTUM_INSIDE;
  for (int i = FRUSTUM_WIDE_LEFT; i < FRUSTUM_WIDE_LEFT + 4; ++i)
    if (near(p[i]) < 0.0f) return FRUSTUM_PAST_GUARD;
  return FRUSTUM_CROSSING;
}
