// Crank (state 22): the hero steps up to a crank object, engages it with the wrench and, while the
// stick keeps turning round it, walks a circle about it, turning the object with it, until it is
// done.
#include <cmath>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/player_modes.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr Signature kCrankB = 0x8EFF9FA6, kCrankA = 0xF7886906;
// kTurnStep is 20 degrees in radians.
constexpr float kHeightTolerance = 0.25f, kOrbit = 1.24f, kTurnStep = 20.0f * 3.14159265f / 180.0f;
// Progress grows by 1/30 per turning pass, so kDone takes about 500 passes. The stick limits are 5
// and 135 degrees.
constexpr float kDone = 16.666668f, kStickMin = 0.1f, kStickLow = 0.08726647f, kStickHigh = 2.3561945f;
constexpr int32_t kTurnTimer = 10;
constexpr uint32_t kSquare = 0x8000, kTriangle = 0x1000;
constexpr uint8_t kEnemyKind = 1;

VEC3 Xyz(const VEC4& v) { return {v.x, v.y, v.z}; }
VEC3 Pos(const Moby* m) { return Xyz(m->matrix.row[3]); }
const VEC3 kUp{0.0f, 1.0f, 0.0f};

// Turns toward heading.target, which the caller has to set first. The position is not moved here;
// Update writes it directly.
void DriveStep(Player* p) {
  p->smWords[0] = 1.0f;
  p->speed.target = 0.05f;
  PLAYER_TurnHeading(p);
  MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k, p->speed.d, p->speed.maxSpeed);
}

// Square leads into the first wrench swing and wins if both buttons are pressed. A true result
// tells the caller to stop for this pass.
bool CheckExitButtons(Player* p, uint32_t pressed) {
  if (pressed & kSquare) {
    p->requestedState = 9;
    return true;
  }
  if (pressed & kTriangle) {
    p->requestedState = 0;
    return true;
  }
  return false;
}

// Callers go by turnTimer, not by the returned angle. Each call takes 1 off and a valid stick
// refills it to 10, so a short slip of the stick does not stop the crank.
float ReadStickTurn(Player* p) {
  CrankBlock& c = CRANK_Block(p);
  if (c.turnTimer > 0) --c.turnTimer;
  // A player other than heroObject has the timer refilled on every turning pass, so he keeps going
  // without stick input.
  if (p != &heroObject && p->subState == 4) c.turnTimer = kTurnTimer;
  if (p->moveAmount < kStickMin) return 0.0f;
  const VEC3 h = Xyz(p->heading.value);
  const VEC3 tangent = V3Normalized(V3Cross(h, kUp));
  const VEC3 d = Xyz(p->moveDir);
  float angle = VEC_AngleBetween(&d, &tangent, 0);
  // A stick pointing against the heading gets a negative angle and fails the lower limit. One
  // pushed along the heading is 90 degrees from the tangent and passes.
  if (V3Dot(d, h) < 0.0f) angle = -angle;
  if (angle < kStickLow || angle > kStickHigh) return 0.0f;
  c.turnTimer = kTurnTimer;
  return angle;
}

// Acts only when the request differs from the current step, so each animation starts once per
// change. Entering step 2 also empties the timer, so turning needs fresh stick input.
void ApplySubState(Player* p) {
  CrankBlock& c = CRANK_Block(p);
  if (c.request == int32_t(p->subState)) return;
  if (c.request == 2) {
    PLAYER_PlayAnim(p, 23, 0, 1, 0.2f, 0.0f);
    c.turnTimer = 0;
  } else if (c.request == 4) {
    PLAYER_PlayAnim(p, 22, 0, 1, 0.2f, 0.0f);
  }
  p->subState = uint16_t(c.request);
  p->prevSubState = int16_t(c.request);
}

void Update(Player* p) {
  CrankBlock& c = CRANK_Block(p);
  PLAYER_SetHeadingSpring(p, 0.1f, 0.2f, 10000.0f);
  // Without a crank in reach the hero can still walk away: the exit buttons are read first.
  if (!c.target && !CRANK_FindTarget(p)) {
    CheckExitButtons(p, p->padPressed);
    return;
  }
  Moby* t = c.target;
  VEC4& at = p->matrix.row[3];
  switch (p->subState) {
    case 1: {
      const VEC3 d = V3Sub(Pos(t), Xyz(at));
      const VEC3 tangent = V3Normalized(V3Cross(d, kUp));
      p->heading.target = VEC4{tangent.x, tangent.y, tangent.z, p->heading.target.w};
      const float len = std::sqrt(V3LenSq(d));
      // The point kOrbit away from the crank on the hero's side. With the crank at x = 3 and the
      // hero at x = 1, the factor is 0.62 and the point x = 1.76. The length test avoids a
      // division by zero when both stand at the same spot.
      const VEC3 orbit = len > 0.0f ? V3Sub(Pos(t), V3Scale(d, kOrbit / len)) : Pos(t);
      // Share of the step-up animation already played, used to blend from startPos to the orbit
      // point. Without a mixer or a duration it stays 1 and the hero is put on the orbit at once.
      float v = 1.0f;
      if (p->heroMoby && p->heroMoby->mixer) {
        const float duration = MOBY_GetMobyAnimDuration(p->heroMoby, uint32_t(p->currentAnim));
        if (duration > 0.0f) v = std::fmin(1.0f, MOBY_GetAnimTime(p->heroMoby) / duration);
      }
      at.x = c.startPos.x + (orbit.x - c.startPos.x) * v;
      at.y = c.startPos.y + (orbit.y - c.startPos.y) * v;
      at.z = c.startPos.z + (orbit.z - c.startPos.z) * v;
      p->heading.k = 0.15f;
      DriveStep(p);
      if (PLAYER_IsAnimDone(p, 0)) c.request = 2;
      return;
    }
    case 2:
      if (CheckExitButtons(p, p->padPressed)) return;
      ReadStickTurn(p);
      if (c.turnTimer > 0) c.request = 4;
      return;
    case 4: {
      if (CheckExitButtons(p, p->padPressed)) return;
      MATRIX4 r;
      MTX_FromAxisAngle(&r, 0.0f, 1.0f, 0.0f, kTurnStep);
      VEC4 h = p->heading.value;
      // The target is set 20 degrees ahead of the current heading on every pass, so the turn goes
      // on for as long as this step runs.
      MTX_TransformVec4(&p->heading.target, &r, &h);
      c.progress += 1.0f / 30.0f;
      DriveStep(p);
      const VEC3 hv = Xyz(p->heading.value);
      const VEC3 side = V3Normalized(V3Cross(kUp, hv));
      // The hero's place follows from his heading: facing (0,0,1) puts him at the crank's position
      // minus 1.24 in x. The crank's axes are taken from the same heading, which keeps the two
      // turning together.
      const VEC3 o = V3Sub(Pos(t), V3Scale(side, kOrbit));
      at.x = o.x, at.y = o.y, at.z = o.z;
      t->matrix.row[2] = VEC4{hv.x, hv.y, hv.z, 0.0f};
      t->matrix.row[1] = VEC4{0.0f, 1.0f, 0.0f, 0.0f};
      t->matrix.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
      ReadStickTurn(p);
      if (c.turnTimer > 0 && c.progress > kDone) {
        // Only heroObject can finish the crank; another player returns here and goes on turning.
        if (p == &heroObject) c.request = 5;
        return;
      }
      if (c.turnTimer == 0) c.request = 2;
      return;
    }
    case 5:
      p->requestedState = 0;
      if (t->type && t->type->name == kCrankB) NULLHOOK_PlayerTouchTypeB(t);
      else if (p == &heroObject) NULLHOOK_PlayerTouchTypeA(t);
      return;
    default: return;
  }
}

}  // namespace

CrankBlock& CRANK_Block(Player* p) { return *reinterpret_cast<CrankBlock*>(p->crankBlock); }

void CRANK_Init(Player* p) {
  CRANK_Block(p).request = 0;
  CRANK_Block(p).target = nullptr;
}

// When several cranks qualify, the last in the list wins. An enemy in front gives null at once,
// even if a crank was found before it.
Moby* CRANK_PickTarget(Player* p, Moby* const* mobys, int32_t count) {
  const VEC3 hero = Xyz(p->matrix.row[3]), fwd = Xyz(p->matrix.row[2]);
  Moby* found = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    Moby* m = mobys[i];
    if (!m || !m->type) continue;
    const VEC3 d = V3Sub(Pos(m), hero);
    const bool front = V3Dot(d, fwd) > 0.0f, level = std::fabs(d.y) < kHeightTolerance;
    if (m->type->kind == kEnemyKind && front) return nullptr;
    if (m->state == 2) continue;
    if (m->type->name == kCrankB) {
      if (front && level) found = m;
    } else if (m->type->name == kCrankA) {
      // The private data of this type begins with a pointer to the Player holding it. One held by
      // another player is skipped; one held by p counts even from behind or at another height.
      Player* holder = m->privateData ? *static_cast<Player**>(m->privateData) : nullptr;
      if (holder && holder != p) continue;
      const bool held = holder == p;
      if ((front && (level || held)) || (!front && held)) found = m;
    }
  }
  return found;
}

bool CRANK_FindTarget(Player* p) {
  if (!DynaGrid.built || !DynaGrid.candidates) return false;
  const VEC3 at = Xyz(p->matrix.row[3]);
  const VEC3 lo{at.x - 1.8f, at.y - 0.5f, at.z - 1.8f}, hi{at.x + 1.8f, at.y + 0.5f, at.z + 1.8f};
  Moby* list[64];
  int32_t n = 0;
  for (int g = 0; g < 2; ++g) {
    const uint32_t k =
        GRID_QueryBox(DynaGrid.candidates, DynaGrid.candidateCapacity, &DynaGrid.grids[g], &lo, &hi, 105, 1);
    // The hits are copied out after each query because both grids write into the same candidate
    // buffer. The list stops at 64 entries over the two grids.
    for (uint32_t i = 0; i < k && n < 64; ++i)
      if (DynaGrid.candidates[i]->kind == OBJ_KIND_MOBY) list[n++] = static_cast<Moby*>(DynaGrid.candidates[i]->owner);
  }
  Moby* t = CRANK_PickTarget(p, list, n);
  // A failed search leaves the stored target as it was.
  if (t) CRANK_Block(p).target = t;
  return t != nullptr;
}

void CRANK_EnterState(Player* p) {
  CrankBlock& c = CRANK_Block(p);
  p->subState = 1;
  // Request and step start equal, so ApplySubState sees no change and the opening animation has to
  // be started here.
  c.request = 1;
  p->prevSubState = 1;
  c.turnTimer = 0;
  c.progress = 0.0f;
  if (p == &heroObject && p->weapon.current != 1) WEAPON_Switch(p, 1);
  c.startPos = Xyz(p->matrix.row[3]);
  PLAYER_PlayAnim(p, 21, 0, 1, 0.2f, 0.0f);
}

// The step runs first, so a request it makes starts its animation in the same pass and its own
// logic in the next.
void CRANK_UpdateState(Player* p) {
  Update(p);
  ApplySubState(p);
}

void CRANK_ExitState(Player* p) {
  // Update searches only while the target is null, so clearing it makes the next use look for a
  // crank again.
  CRANK_Block(p).target = nullptr;
  CRANK_Block(p).progress = 0.0f;
}
