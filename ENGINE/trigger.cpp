/*
 * Answers whether a world point lies in a placed shape, gives the shape's world box, and moves
 * points into or out of it. The point functions go through toUnit, compare against a shape of size
 * 1, and come back through world only when the point has to move, so scale and turn need no cases
 * of their own. They rely on world and toUnit being inverses of each other.
 */
#include "ENGINE/trigger.h"

#include <cmath>

#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/signature.h"

namespace {

// Compared with a coordinate for a box and with a squared radius for a cylinder. A point just
// pushed to unit 1 can come back slightly below 1 after rounding; the margin still counts it as
// outside.
constexpr float kPushMargin = 0.9999f;
constexpr const char* kPath = "ENGINE/trigger";

inline const VEC3& Row(const MATRIX4& m, int r) { return *reinterpret_cast<const VEC3*>(&m.row[r]); }

}  // namespace

int32_t TRIGGER_IsPointInside(const TriggerVolume* volume, const VEC3* point) {
  VEC3 u;
  MTX_TransformPoint(&u, &volume->toUnit, point);
  switch (volume->kind) {
    case TRIGGER_BOX:
      return std::fabs(u.x) <= 1.0f && std::fabs(u.y) <= 1.0f && std::fabs(u.z) <= 1.0f;
    case TRIGGER_SPHERE:
      return u.x * u.x + u.y * u.y + u.z * u.z <= 1.0f;
    case TRIGGER_CYLINDER:
      return std::fabs(u.y) <= 1.0f && u.x * u.x + u.z * u.z <= 1.0f;
    default:
      return 0;
  }
}

void TRIGGER_GetBounds(const TriggerVolume* volume, VEC3* min, VEC3* max) {
  const float* m = volume->world.m;
  // Each world half size sums what the three axes reach along that world axis: half extents of 1
  // turned 45 degrees about y give 0.707 + 0.707 = 1.414 in x.
  VEC3 half{std::fabs(m[0]) + std::fabs(m[4]) + std::fabs(m[8]), std::fabs(m[1]) + std::fabs(m[5]) + std::fabs(m[9]),
            std::fabs(m[2]) + std::fabs(m[6]) + std::fabs(m[10])};
  const VEC3& centre = Row(volume->world, 3);
  *min = V3Sub(centre, half);
  *max = V3Add(centre, half);
}

int32_t TRIGGER_ClampPointInside(const TriggerVolume* volume, VEC3* point) {
  VEC3 u;
  MTX_TransformPoint(&u, &volume->toUnit, point);
  bool clamped = false;
  auto clamp1 = [&clamped](float& c) {
    if (c > 1.0f) {
      c = 1.0f;
      clamped = true;
    } else if (c < -1.0f) {
      c = -1.0f;
      clamped = true;
    }
  };
  switch (volume->kind) {
    case TRIGGER_BOX:
      clamp1(u.x);
      clamp1(u.y);
      clamp1(u.z);
      break;
    case TRIGGER_SPHERE: {
      float l2 = u.x * u.x + u.y * u.y + u.z * u.z;
      if (l2 > 1.0f) {
        u = V3Scale(u, 1.0f / std::sqrt(l2));
        clamped = true;
      }
      break;
    }
    case TRIGGER_CYLINDER: {
      clamp1(u.y);
      float l2 = u.x * u.x + u.z * u.z;
      if (l2 > 1.0f) {
        float k = 1.0f / std::sqrt(l2);
        u.x *= k;
        u.z *= k;
        clamped = true;
      }
      break;
    }
    default:
      ERR_SetContext(ERR_FATAL, "TRIGGER_ClampPointInside", kPath, __LINE__, "");
      ERR_Report("Volume type %i is not defined", int(volume->kind));
      return 0;
  }
  // Returning before the transform back keeps an inside point exactly as it came.
  if (!clamped) return 1;
  MTX_TransformPoint(point, &volume->world, &u);
  return 0;
}

uint8_t TRIGGER_ClampPointOutsideXZ(const TriggerVolume* volume, float* x, float* z) {
  const float* a = volume->toUnit.m;
  const float* m = volume->world.m;
  // The y terms are left out, so the volume has to stand upright, and height plays no part.
  float u = *x * a[0] + *z * a[8] + a[12];
  float w = *x * a[2] + *z * a[10] + a[14];
  uint8_t code;
  switch (volume->kind) {
    case TRIGGER_CYLINDER: {
      float l2 = u * u + w * w;
      if (!(l2 < kPushMargin)) return 0;
      if (l2 > 0.0f) {
        float k = 1.0f / std::sqrt(l2);
        u *= k;
        w *= k;
      } else {
        u = -1.0f;  // on the axis: no direction of its own, leave through -x as a box does
      }
      code = 1;
      break;
    }
    case TRIGGER_BOX: {
      if (!(-kPushMargin < u && u < kPushMargin && -kPushMargin < w && w < kPushMargin)) return 0;
      // The axis lengths turn unit distances into world ones, so the sides of an uneven box
      // compare fairly.
      float hx = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
      float hz = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
      float dxp = hx * (1.0f - u), dxn = hx * (1.0f + u);
      float dzp = hz * (1.0f - w), dzn = hz * (1.0f + w);
      // Strict comparisons settle ties in the order -x, +x, -z, +z. At u = w = 0.5 in a unit cube
      // dzp and dxp are both 0.5, so +x wins with code 2.
      if (dzp < dzn && dzp < dxp && dzp < dxn) {
        w = 1.0f;
        code = 6;
      } else if (dzn < dxp && dzn < dxn) {
        w = -1.0f;
        code = 5;
      } else if (dxp < dxn) {
        u = 1.0f;
        code = 2;
      } else {
        u = -1.0f;
        code = 1;
      }
      break;
    }
    case TRIGGER_SPHERE:
      ERR_SetContext(ERR_FATAL, "TRIGGER_ClampPointOutsideXZ", kPath, __LINE__, "");
      ERR_Report("Trigger \"%s\" is a sphere, so TRIGGER_ClampPointOutsideXZ is not defined",
                 BOG_SignatureName(volume->name));
      return 0;
    default:
      ERR_SetContext(ERR_FATAL, "TRIGGER_ClampPointOutsideXZ", kPath, __LINE__, "");
      ERR_Report("Volume type %i is not defined", int(volume->kind));
      return 0;
  }
  *x = u * m[0] + w * m[8] + m[12];
  *z = u * m[2] + w * m[10] + m[14];
  return code;
}
