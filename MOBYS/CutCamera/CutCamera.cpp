/*
 * Runs a scripted camera shot that takes the view from the follow camera and gives it back. An
 * idle shot starts when the hero's point enters its trigger or when something calls Start, the
 * function also handed to a linked enemy wave. A running shot may first blend in from the follow
 * camera, then moves along its path and keeps facing its target until its time or path ends. While
 * unk46 is 1, unk70 is the blend fraction; afterwards it is the shot's clock.
 */
#include "MOBYS/CutCamera/CutCamera.h"

#include <cmath>

#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/player.h"
#include "CORE/hero_target.h"
#include "CORE/level_backup.h"
#include "ENGINE/camera.h"
#include "ENGINE/controller.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyWave/EnemyWave.h"
#include "MOBYS/cut_view.h"
#include "SHARED/BOG/bog.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;
constexpr float kReachedSq = 0.1f;
constexpr float kLeadFactor = 1.2f;
constexpr float kDefaultSpeed = 1.0f;
constexpr float kOnTarget = 0x1p-11f;
constexpr uint32_t kPadOff = 0, kPadHero = 2;

CutCameraPvars* Pv(Moby* m) { return static_cast<CutCameraPvars*>(m->pvars); }
CutCameraState* St(Moby* m) { return static_cast<CutCameraState*>(m->privateData); }
const BogCurve* Path(Moby* m) { return static_cast<const BogCurve*>(Pv(m)->path); }
VEC3 Point(const BogCurve* c, uint32_t i) { return VEC3{c->points[i].x, c->points[i].y, c->points[i].z}; }
const float kNoShares[11] = {};

void LookAt(Moby* m, const VEC3& point) { CUT_SetLookRows(&m->matrix, V3Sub(point, CUT_Position(m->matrix))); }

// Units per second of the path point's data, the default where it has none.
float PointSpeed(const BogCurve* c, uint32_t i) {
  // A stored 0 also falls back to 1 unit per second; used as it is, it would make the step zero
  // and stall the camera on the path.
  const float* values = BOG_CurvePointValues(c, i);
  return values && *values != 0.0f ? *values : kDefaultSpeed;
}

// The blend from the follow camera into the shot's own start view; true while it goes on.
bool Blend(Moby* m) {
  CutCameraState* s = St(m);
  m->unk70 = std::fmin(m->unk70 + s->blendRate, 1.0f);
  // The follow camera is read afresh in each update, so the blend starts from where that camera is
  // now, not from where it was at Start.
  const MATRIX4& follow = CAM_GetFollowState()->camera;
  const VEC3 forward = CUT_Smoothstep(CUT_Forward(follow), s->savedForward, m->unk70);
  CUT_SetPosition(&m->matrix, CUT_Smoothstep(CUT_Position(follow), s->savedPosition, m->unk70));
  CUT_SetLookRows(&m->matrix, forward);
  if (m->unk70 < 1.0f) return true;
  m->unk46 = 0;
  return false;
}

// One step along the path; true when the shot ends here.
bool FollowPath(Moby* m, const BogCurve* c) {
  CutCameraPvars* p = Pv(m);
  const uint32_t n = c->pointCount;
  uint32_t i = p->pathPointId;
  if (n >= 2 && i < n - 1) {
    const VEC3 position = CUT_Position(m->matrix);
    const VEC3 d = V3Sub(Point(c, i + 1), position);
    // A point counts as reached within about 0.32 units, the root of 0.1, because the camera
    // chases a moving lead and need not hit the point exactly.
    if (V3LenSq(d) <= kReachedSq) {
      p->pathPointId = uint8_t(++i);
      if (i >= n) return false;
    }
    const float step = PointSpeed(c, i) * kFrame;
    const VEC3 toLead = V3Sub(p->targetPos, position);
    const float gap2 = V3LenSq(toLead);
    if (gap2 < kOnTarget * kOnTarget)
      CUT_SetPosition(&m->matrix, p->targetPos);
    else
      CUT_SetPosition(&m->matrix, V3MulAdd(position, toLead, step / std::sqrt(gap2)));
    // The lead moves towards the path point 1.2 times as far as the camera's step, which keeps it
    // ahead and rounds the corners. At speed 3 the camera steps 0.1 units and the lead 0.12.
    p->targetPos = V3MulAdd(p->targetPos, CUT_NormaliseGuarded(d), step * kLeadFactor);
  }
  // A path of one point has nothing to walk, so with finishOnPath it ends at the first call.
  // Finish may destroy the moby, and the true result makes Update leave it alone.
  if ((n < 2 || i >= n - 1) && p->finishOnPath) {
    CutCamera_Finish(m);
    return true;
  }
  return false;
}

}  // namespace

const MobyClass CutCamera_Class = {
    "CutCamera", CutCamera_Init, CutCamera_Destroy, CutCamera_Update, nullptr,
    "f32 time; TriggerLink activate; CurveLink path; MobyLink target; VEC3 targetPos; Toggle destroyOnFinish; Toggle "
    "finishOnPath; Toggle bLerpFromActive; u8 pathPointId; MobyLink enemyWave; f32 lerpTime; Toggle bNoRespawn; u8 "
    "pad2[7];",
    sizeof(CutCameraPvars), sizeof(CutCameraState), nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares,
    kNoShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t CutCamera_Init(Moby* m) {
  CutCameraPvars* p = Pv(m);
  MOBY_FixTriggerLink(&p->activate);
  MOBY_FixCurveLink(&p->path);
  MOBY_FixMobyLink(&p->target);
  MOBY_FixMobyLink(&p->enemyWave);
  // The wave's private block is written through the link: only a wave is one.
  p->enemyWave = MOBY_LinkedAs(p->enemyWave, &EnemyWave_Class);
  const BogCurve* c = Path(m);
  // Dropping an empty path here lets Start read point 0 and FollowPath compute n - 1 without
  // checks of their own.
  if (c && (!c->points || c->pointCount == 0)) p->path = nullptr;
  if (p->enemyWave) EnemyWave_AddMoby(p->enemyWave, m, CutCamera_Start);
  St(m)->setModeMark = 0;
  return MOBY_INIT_CREATED;
}

void CutCamera_Destroy(Moby* m) {
  if (Pv(m)->bNoRespawn) LEVEL_SetMobyGone(m);
}

void CutCamera_Start(Moby* m) {
  // Trigger and wave can both ask for the shot; a second request must not restart one that is
  // running.
  if (m->state == CUTCAMERA_RUNNING) return;
  CutCameraPvars* p = Pv(m);
  CutCameraState* s = St(m);
  // From free control the hero leaves first person now, and the mark puts off the switch to the
  // fixed camera until the next running Update.
  if (PLAYER_IsFreeControl(&heroObject)) {
    PLAYER_ExitFirstPerson(&heroObject, 0);
    s->setModeMark = 1;
  } else {
    CAM_SetBaseMode(0, CAM_FixedMode, m);
  }
  m->state = CUTCAMERA_RUNNING;
  m->unk70 = 0.0f;
  if (const BogCurve* c = Path(m)) {
    CUT_SetPosition(&m->matrix, Point(c, 0));
    p->targetPos = Point(c, c->pointCount >= 2 ? 1 : 0);
    p->pathPointId = 0;
  }
  if (p->bLerpFromActive) {
    // The shot's own view has to be saved before the follow camera's matrix overwrites it, and
    // after the path has set the start position. With a lerpTime of 2 the rate is 1/60, so the
    // blend takes about 60 updates.
    s->savedForward = CUT_Forward(m->matrix);
    s->savedPosition = CUT_Position(m->matrix);
    m->matrix = CAM_GetFollowState()->camera;
    // A blend of no length hands over on the first update.
    s->blendRate = p->lerpTime > 0.0f ? 1.0f / (p->lerpTime * 30.0f) : 1.0f;
    m->unk46 = 1;
  } else {
    if (p->target) LookAt(m, CUT_Position(p->target->matrix));
    m->unk46 = 0;
  }
  CONTROLLER_SetEnabledMask(kPadOff);
}

void CutCamera_Finish(Moby* m) {
  CONTROLLER_SetEnabledMask(kPadHero);
  // The base mode was given this moby, so the follow camera takes over before the moby may be
  // destroyed.
  CAM_SetBaseMode(0, CAM_FollowMode, nullptr);
  if (Pv(m)->destroyOnFinish)
    MOBY_DestroyMoby(m, 1);
  else
    m->state = CUTCAMERA_IDLE;
}

void CutCamera_Update(Moby* m, float) {
  CutCameraPvars* p = Pv(m);
  if (m->state == CUTCAMERA_IDLE) {
    if (!p->activate) return;
    const VEC3 hero = HERO_GetPoint();
    if (TRIGGER_IsPointInside(p->activate, &hero)) CutCamera_Start(m);
    return;
  }
  if (m->state != CUTCAMERA_RUNNING) return;
  CutCameraState* s = St(m);
  if (s->setModeMark) {
    CAM_SetBaseMode(0, CAM_FixedMode, m);
    s->setModeMark = 0;
  }
  // The clock and the path stand still during the blend; the update that completes it goes
  // straight on with the shot.
  if (m->unk46 == 1 && Blend(m)) return;
  m->unk70 += kFrame;
  // With finishOnPath set the time limit is ignored, and the end of the path closes the shot
  // instead.
  if (!p->finishOnPath && m->unk70 >= p->time) {
    CutCamera_Finish(m);
    return;
  }
  if (const BogCurve* c = Path(m))
    if (FollowPath(m, c)) return;
  // Aiming comes after the path step so that the view is worked out from the camera's new
  // position.
  if (p->target) LookAt(m, CUT_Position(p->target->matrix));
}
