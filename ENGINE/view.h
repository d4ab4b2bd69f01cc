// The view: the camera turned into the GE's view and projection matrices, the frustum records
// derived from them and the visibility tests of spheres and boxes against the current record.
//
// Every frame the camera sets the view and perspective, loads them into the matrix stacks and
// builds the default frustum record during the update; the frame's drawing begins with
// VIEW_UploadMatrices. Until a camera sets it, the view is the identity and the projection the
// boot projection (vertical angle 0.9498082, aspect 480 / 272, near 1, far 10000).
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// A frustum record: 16 planes (nx, ny, nz, d), a point inside when nx x + ny y + nz z + d > 0.
//  0- 3  wide guard band left, right, bottom, top (x / w = -+8.333333, y / w = -+14.705882)
//  4     depth guard (z / w = -20)
//  5     far
//  6-11  left, right, bottom, top, near, far
// 12-15  GE guard band left, right, bottom, top (2048 / 480, 2048 / 272)
struct FRUSTUM {
  VEC4 plane[16];
};
static_assert(sizeof(FRUSTUM) == 256);

enum {
  FRUSTUM_WIDE_LEFT = 0,
  FRUSTUM_VIEW_LEFT = 6,
  FRUSTUM_VIEW_NEAR = 10,
  FRUSTUM_VIEW_FAR = 11,
  FRUSTUM_GE_LEFT = 12,
};

// Sphere classes: outside, crossing a view plane, inside; 3 crossing and reaching past the wide
// guard band.
enum { FRUSTUM_OUTSIDE = 0, FRUSTUM_CROSSING = 1, FRUSTUM_INSIDE = 2, FRUSTUM_PAST_GUARD = 3 };

constexpr float VIEW_ASPECT = 1.764706f;
constexpr float VIEW_BOOT_FOV = 0.9498082f;

// The view matrix of a camera matrix (rows 0 to 2 its axes, row 3 its position).
void VIEW_MatrixFromCamera(MATRIX4* out, const MATRIX4* camera);
void VIEW_SetCamera(const MATRIX4* camera);
void VIEW_SetProjection(MATRIX4* out, float xScale, float yScale, float nearPlane, float farPlane);
// Angles in radians.
void VIEW_BuildPerspective(MATRIX4* out, float horizontalFov, float verticalFov, float nearPlane, float farPlane);
void VIEW_SetPerspective(float horizontalFov, float verticalFov, float nearPlane, float farPlane);
// The horizontal angle that matches a vertical one on the 480 x 272 screen.
float VIEW_HorizontalFov(float verticalFov);
// The global projection and view into their stacks, without sending them.
void VIEW_LoadMatrices();
// Projection, view, identity model and identity texture into the stacks; only changed stacks are sent.
void VIEW_UploadMatrices();
// out = inner x outer: the inner transform first.
void VIEW_MulMatrix(MATRIX4* out, const MATRIX4* outer, const MATRIX4* inner);
// Planes of (model x) view x projection into the frustum record; null picks the global view,
// the global projection and the default record. Returns the length of the last plane before
// it was normalised.
float VIEW_BuildFrustum(const MATRIX4* model, const MATRIX4* view, const MATRIX4* projection, FRUSTUM* frustum);

const MATRIX4* VIEW_GetViewMatrix();
const MATRIX4* VIEW_GetProjectionMatrix();
// The view-projection matrix of the last VIEW_BuildFrustum.
const MATRIX4* VIEW_GetViewProjection();

// Null selects the default record.
void FRUSTUM_SetCurrent(const FRUSTUM* frustum);
const FRUSTUM* FRUSTUM_GetCurrent();
const FRUSTUM* FRUSTUM_GetDefault();

// Spheres are {centre x, y, z, radius}. The tests use the view planes 6 to 10 (no far plane).
int32_t FRUSTUM_SphereVisible(const VEC4* sphere);
int32_t FRUSTUM_SphereClass(const VEC4* sphere);
int32_t FRUSTUM_SphereClassGuard(const VEC4* sphere);
int32_t FRUSTUM_BoxClassMinMax(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);

// Keeps the path of the level's occlusion sample file and its folder (nothing reads them).
void OCCL_SetDebugPath(const char* path);
const char* OCCL_GetDebugPath();
const char* OCCL_GetDebugFolder();
