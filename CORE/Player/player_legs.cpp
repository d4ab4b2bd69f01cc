// Leg adaption: on uneven ground each leg bends so that its foot meets the floor. A probe below
// each foot measures the gap and the floor's tilt across the foot, two angles follow them at fixed
// rates within fixed ranges, and three joint overrides (thigh, shin, ankle) are set from them; the
// pelvis rises with the smaller of the two bends.
#include <cmath>
#include <cstring>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby.h"
#include "SHARED/matrix.h"
#include "SHARED/quat.h"

namespace {

constexpr float kPassStep = 1.0f / 60.0f;
constexpr float kSettled = 1e-4f;

// Left, then right.
const LegAdaptSettings kLegSettings[2] = {
    {103, 99, 100, 101, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, 2.0f, 0.0f, 0.75f, -0.3f, -50.0f, -10.0f, {1, 0, 0}},
    {96, 92, 93, 94, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, 2.0f, 0.0f, 0.75f, -0.3f, -50.0f, -10.0f, {1, 0, 0}},
};

void SetOverrides(LegAdapt* r, uint8_t active) {
  r->thighOverride.active = r->shinOverride.active = r->ankleOverride.active = active;
}

void Rotate(ANIM_Manipulator* m, const VEC3& axis, float angle) {
  QUAT q;
  QUAT_FromAxisAngle(&q, &axis, angle);
  m->rotation[0] = q.x, m->rotation[1] = q.y, m->rotation[2] = q.z, m->rotation[3] = q.w;
}

// The pose of a joint of the skeleton just evaluated, or null when that skeleton has no such joint.
const MATRIX4* PoseJoint(int32_t joint) {
  if (joint < 0 || uint32_t(joint) >= ANIM_GetJointCount()) return nullptr;
  return ANIM_GetPoseJoint(uint32_t(joint), true);
}

}  // namespace

void LEGADAPT_Init(LegAdapt* r, const LegAdaptSettings* settings) {
  static_assert(sizeof(LegAdaptSettings) == 22 * 4);
  r->settings = *settings;
  r->bend = r->gap = r->tilt = r->slope = 0.0f;
  r->poseMissing = 0;
  ANIM_InitManipulator(&r->thighOverride, uint8_t(r->settings.thighJoint), 1);
  ANIM_InitManipulator(&r->ankleOverride, uint8_t(r->settings.ankleJoint), 1);
  ANIM_InitManipulator(&r->shinOverride, uint8_t(r->settings.shinJoint), 1);
}

void LEGADAPT_Register(LegAdapt* r, ANIM_Mixer* mixer) {
  ANIM_AddManipulator(mixer, &r->thighOverride);
  ANIM_AddManipulator(mixer, &r->shinOverride);
  ANIM_AddManipulator(mixer, &r->ankleOverride);
}

void LEGADAPT_UpdateFoot(LegAdapt* r, const MATRIX4* hero, float scale, float lift) {
  const MATRIX4* pose = PoseJoint(r->settings.footJoint);
  // Without the foot's pose the leg keeps its last values and its overrides stay off.
  r->poseMissing = pose ? 0 : 1;
  if (!pose) {
    SetOverrides(r, 0);
    return;
  }
  if (!r->thighOverride.active || !r->shinOverride.active) return;
  MATRIX4 j = *pose;
  j.row[3].x *= scale, j.row[3].y *= scale, j.row[3].z *= scale;
  r->footOffset = VEC3{j.row[3].x, j.row[3].y, j.row[3].z};
  MTX_Mul(&r->footMatrix, &j, hero);
  r->footMatrix.row[3].y += lift;
  r->footPoint = VEC3{r->footMatrix.row[3].x, r->footMatrix.row[3].y, r->footMatrix.row[3].z};
  // The transposed rotation, its rows normalised.
  for (int row = 0; row < 3; ++row) {
    VEC3 v{r->footMatrix.m[row], r->footMatrix.m[4 + row], r->footMatrix.m[8 + row]};
    float l2 = V3LenSq(v);
    if (l2 >= 0x1p-22f) v = V3Scale(v, 1.0f / std::sqrt(l2));
    r->footFrame.m[row * 3 + 0] = v.x, r->footFrame.m[row * 3 + 1] = v.y, r->footFrame.m[row * 3 + 2] = v.z;
  }
}

bool LEGADAPT_Probe(LegAdapt* r) {
  VEC3 from{r->footPoint.x, r->footPoint.y + 0.2f, r->footPoint.z};
  float drop = 0.0f;
  CollisionResult res{};
  float depth = std::fmax(from.y - DynaGrid.grids[0].min.y + 1.0f, 1.0f);
  if (!COLL_FloorQuery(&drop, &res, &from, 40, 0, depth)) {
    r->gap = r->slope = 0.0f;
    return false;
  }
  r->gap = drop - 0.2f;
  VEC3 n;
  MTX3_TransformVec(&n, &r->footFrame, &res.normal);
  r->slope = V3Dot(n, r->settings.sideAxis);
  return true;
}

void LEGADAPT_Integrate(LegAdapt* r, float step) {
  const LegAdaptSettings& s = r->settings;
  r->bend = std::fmin(std::fmax(r->bend + r->gap * s.bendRate * step, s.bendMin), s.bendMax);
  r->tilt = std::fmin(std::fmax(r->tilt + r->slope * s.tiltRate * step, s.tiltMin), s.tiltMax);
}

void LEGADAPT_Relax(LegAdapt* r, float step) {
  r->bend = std::fmax(r->bend - step, 0.0f);
  r->tilt = std::fmax(r->tilt - 0.1f * step, 0.0f);
}

void LEGADAPT_Apply(LegAdapt* r) {
  Rotate(&r->thighOverride, r->settings.thighAxis, r->bend);
  Rotate(&r->shinOverride, r->settings.shinAxis, -r->bend);
  Rotate(&r->ankleOverride, r->settings.ankleAxis, r->tilt);
}

bool LEGADAPT_SetActive(LegAdapt* r, bool on) {
  if (!on && (r->bend > kSettled || r->tilt > kSettled)) return false;
  SetOverrides(r, on ? 1 : 0);
  return true;
}

bool LEGADAPT_IsActive(const LegAdapt* r) {
  return r->thighOverride.active && r->shinOverride.active && r->ankleOverride.active;
}

void LEGADAPT_Step(LegAdapt* r, bool on, float step) {
  if (r->poseMissing) return;
  if (on) {
    LEGADAPT_SetActive(r, true);
    if (LEGADAPT_Probe(r)) {
      LEGADAPT_Integrate(r, step);
      LEGADAPT_Apply(r);
      return;
    }
  } else if (LEGADAPT_SetActive(r, false)) {
    return;
  }
  LEGADAPT_Relax(r, step);
  LEGADAPT_Apply(r);
}

void LEGADAPT_UpdateLift(LegAdapt* left, float* lift, float step) {
  float a = left[0].bend, b = left[1].bend;
  if (a > 0.0f && b > 0.0f)
    *lift += std::fmin(a, b) * 0.06f * step;
  else if (a < kSettled && b < kSettled && *lift > kSettled)
    *lift -= 0.06f * step;
}

// ---- The hero's two legs ---------------------------------------------------------------------------

void PLAYER_InitLegs(Player* p) {
  for (int i = 0; i < 2; ++i) LEGADAPT_Init(&p->legAdapt[i], &kLegSettings[i]);
}

void PLAYER_RegisterLegs(Player* p) {
  ANIM_Mixer* mixer = p->heroMoby ? p->heroMoby->mixer : nullptr;
  if (!mixer) return;
  for (LegAdapt& r : p->legAdapt) LEGADAPT_Register(&r, mixer);
}

void PLAYER_StepLegs(Player* p, bool on) {
  LegAdapt* legs = p->legAdapt;
  if (!on && !LEGADAPT_IsActive(&legs[0]) && !LEGADAPT_IsActive(&legs[1])) return;
  for (int i = 0; i < 2; ++i) LEGADAPT_Step(&legs[i], on, kPassStep);
  if (p->posedThisFrame) LEGADAPT_UpdateLift(legs, &p->legAdaptLift, kPassStep);
}
