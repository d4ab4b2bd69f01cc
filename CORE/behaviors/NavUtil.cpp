/*
 * Keeps a walker out of avoid triggers by correcting its position and heading in the xz plane.
 * NavUtil_AvoidTriggers gets the trigger list from the collection moby and runs through it in
 * order, handling cylinders itself and handing boxes to NavUtil_AvoidBox. Position, direction and
 * aim are changed in place, so a later trigger works on what the earlier ones left and the list
 * order can affect the result.
 */
#include "CORE/behaviors/NavUtil.h"

#include <cmath>

#include "ENGINE/moby.h"
#include "ENGINE/motion.h"
#include "ENGINE/trigger.h"
#include "SHARED/error.h"

namespace {

constexpr float kZeroSq = 2.3841858e-7f;

VEC2 Unit2(float x, float z, float* length) {
  *length = std::sqrt(x * x + z * z);
  return *length > 0.0f ? VEC2{x / *length, z / *length} : VEC2{0.0f, 0.0f};
}

// Horizontal unit direction, or the given one unchanged when too short.
void SetFlatDirection(VEC3* direction, float x, float z) {
  const float sq = x * x + z * z;
  if (sq >= kZeroSq) {
    const float inv = 1.0f / std::sqrt(sq);
    x *= inv;
    z *= inv;
  }
  *direction = {x, 0.0f, z};
}

}  // namespace

Moby* NavUtil_AsCollection(Moby* link) {
  // The link may name any moby of the level: only a collection's pvars are read as one.
  const MobyClass* cls = MOBY_FindClass(SIG_CalcCaseInsensitiveSignature("TriggerCollection"));
  return cls ? MOBY_LinkedAs(link, cls) : nullptr;
}

// On a return of 0 the caller's pointer is left as it was. A state of 20 gives 14.
int32_t NavUtil_GetTriggers(Moby* collection, TriggerVolume* const** triggers) {
  Moby* m = NavUtil_AsCollection(collection);
  if (!m || !m->pvars) return 0;
  *triggers = static_cast<TriggerVolume* const*>(m->pvars);
  return m->state < NAVUTIL_MAX_TRIGGERS ? m->state : int32_t(NAVUTIL_MAX_TRIGGERS);
}

int32_t NavUtil_AvoidBox(const TriggerVolume* box, VEC3* direction, VEC3* position, VEC2* aim) {
  // The position goes first: unless it left through one of the four accepted face codes, aim and
  // direction stay untouched.
  const uint8_t code = TRIGGER_ClampPointOutsideXZ(box, &position->x, &position->z);
  if (code != 1 && code != 2 && code != 5 && code != 6) return 0;
  VEC3 pushedAim{aim->x, position->y, aim->y};
  TRIGGER_ClampPointOutsideXZ(box, &pushedAim.x, &pushedAim.z);
  *aim = {pushedAim.x, pushedAim.z};
  const MATRIX4& w = box->world;
  const bool alongX = code == 1 || code == 2;
  const VEC4& across = alongX ? w.row[0] : w.row[2];
  const VEC4& edge = alongX ? w.row[2] : w.row[0];
  float depth, width;
  VEC2 u = Unit2(across.x, across.z, &depth);
  const VEC2 v = Unit2(edge.x, edge.z, &width);
  // Codes 1 and 5 are the negative sides of their axes, so u is turned to point out of the face
  // that was crossed.
  if (code == 1 || code == 5) u = {-u.x, -u.y};
  const VEC2 centre{w.row[3].x, w.row[3].z}, p{position->x, position->z};
  VEC2 corner;
  MOTION_CornerPoint2D(&corner, &p, aim, &centre, &u, &v, depth, width);
  SetFlatDirection(direction, corner.x - p.x, corner.y - p.y);
  return 1;
}

int32_t NavUtil_AvoidTriggers(Moby* collection, VEC3* direction, VEC3* position, VEC2* aim) {
  TriggerVolume* const* triggers = nullptr;
  const int32_t count = NavUtil_GetTriggers(collection, &triggers);
  for (int32_t i = 0; i < count; ++i) {
    const TriggerVolume* t = triggers[i];
    if (!t) continue;
    if (t->kind == TRIGGER_CYLINDER) {
      if (!TRIGGER_ClampPointOutsideXZ(t, &position->x, &position->z)) continue;
      const float rx = position->x - t->world.row[3].x, rz = position->z - t->world.row[3].z;
      const VEC3 old = *direction;
      // The tangent is the radius turned a quarter: an offset of (2, 0) gives (0, -1). If the
      // walker was heading (0, 1), the dot product is -1 and the tangent is flipped, so it rounds
      // the cylinder without turning back.
      SetFlatDirection(direction, rz, -rx);
      if (direction->x * old.x + direction->z * old.z < 0.0f) *direction = {-direction->x, 0.0f, -direction->z};
    } else if (t->kind == TRIGGER_BOX) {
      NavUtil_AvoidBox(t, direction, position, aim);
    } else {
      ERR_SetContext(ERR_FATAL, "NavUtil_AvoidTriggers", "CORE/behaviors/NavUtil", 132, "");
      ERR_Report("Unsupported trigger type %i for trigger \"%s\" in avoid triggers \"%s\"", int(t->kind),
                 BOG_SignatureName(t->name), BOG_SignatureName(collection->uid));
      return 0;
    }
  }
  return 1;
}
