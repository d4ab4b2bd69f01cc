// Steering the follow camera: the pad's yaw and pitch input, the automatic yaw and pitch follow
// of the moving hero, the swing behind its facing and the look-at constraint (pipeline steps 4
// to 7). All of it acts on the yaw and pitch only while their springs are in the default mode.
#include "CORE/cheat.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/camera.h"
#include "ENGINE/controller.h"
#include "ENGINE/follow_internal.h"
#include "SHARED/rotation.h"

using namespace follow;

namespace {

// Turns the held pad buttons, the hero's own movement and the look-at point into changes of the
// current yaw and pitch, adding the same changes to running totals. CAM_FollowReadPad stores
// accelerations that the yaw and pitch input steps integrate into speeds, so it has to run before
// them. Two flags link the steps: yaw input marks the player as having turned and suspends the
// look-at, and the automatic turn lifts both once the hero moves.
FollowCamera& F = g_follow;

float OptionYawScale() {
  const GameStateBlock* gs = GS_GetBlock();
  return gs != nullptr ? gs->cameraYawScale : 1.0f;
}
float OptionPitchScale() {
  const GameStateBlock* gs = GS_GetBlock();
  return gs != nullptr ? gs->cameraPitchScale : -1.0f;
}

// asin of an argument kept within [-1, 1]; 0 for a NaN.
float SafeAsin(float x) {
  // Without this test a NaN would come out as a quarter turn: fmin(1, NaN) gives 1, and the arc
  // sine of 1 is pi / 2.
  if (!(x == x)) return 0.0f;
  return std::asin(std::fmax(-1.0f, std::fmin(1.0f, x)));
}

void AddYaw(float change) {
  F.yaw.current = Wrap(F.yaw.current + change);
  F.yawTotal = Wrap(F.yawTotal + change);
}

}  // namespace

float CAM_YawOf(const VEC3* v, const MATRIX3* frame) {
  return MATH_Atan2(V3Dot(*v, frame->row[2]), V3Dot(*v, frame->row[0]));
}

float CAM_YawBehind(const VEC3* v, const MATRIX3* frame) {
  return MATH_Atan2(-V3Dot(*v, frame->row[2]), -V3Dot(*v, frame->row[0]));
}

float CAM_AccelerateTurn(float v, float a, float dec, float lo, float hi) {
  if (a == 0.0f) {
    v = v < 0.0f ? std::fmin(v + dec, 0.0f) : std::fmax(v - dec, 0.0f);
  } else {
    v = a * v < 0.0f ? a - v : a + v;
  }
  return std::fmax(lo, std::fmin(hi, v));
}

void CAM_FollowReadPad() {
  uint32_t held = 0;
  if (Flag(CAM_FOLLOW_PAD_TURN)) {
    const PadState* pad = CONTROLLER_GetPadState(0x1802);
    held = pad != nullptr ? pad->buttons : 0;
  }
  // A zero follow factor cancels the sideways follow in CAM_FollowAutoTurn, and a blend goal of 1
  // draws the look point to the final pivot in CAM_FinalOrient.
  if (Flag(CAM_FOLLOW_LAG_YAW_ON)) {
    F.followFactor = 0.0f;
    F.lookBlend.raw = 1.0f;
  }
  float direction = float((held & 0x200) != 0) - float((held & 0x100) != 0);
  if (CHEAT_IsOn(4)) direction = -direction;
  F.yawInput = direction * OptionYawScale() * T.yawAccel / 900.0f;
  if (Flag(CAM_FOLLOW_PAD_PITCH)) {
    float d = float((held & 0x10) != 0) - float((held & 0x40) != 0);
    F.pitchInput = d * OptionPitchScale() * T.pitchAccel / 900.0f;
  } else {
    F.pitchInput = 0.0f;
  }
}

void CAM_FollowAutoTurn() {
  const VEC3 up = Up();
  const VEC3 P = Pivot();
  const VEC3 Q = V3Sub(P, F.ownMove);
  const VEC3 w = V3Sub(Row3(F.camera), Q);
  const VEC3 wl = V3MulAdd(w, up, -V3Dot(w, up));
  const float wl2 = V3LenSq(wl);
  // A camera straight above or below the old pivot has no horizontal direction to normalise; the
  // return skips the pitch half too.
  if (wl2 < MATH_ZERO_LENGTH_SQ) return;
  const VEC3 nl = V3Scale(wl, 1.0f / std::sqrt(wl2));

  if (F.yaw.mode == CAM_SPRING_DEFAULT) {
    const VEC3 Fv = V3Scale(nl, F.distanceScale * F.distance.current);
    const VEC3 G = V3Add(Q, Fv);
    VEC3 H = V3Sub(G, P);
    H = V3MulAdd(H, up, -V3Dot(H, up));
    // The signed angle about up that the hero's move opens between the arm seen from the new pivot
    // and the arm seen from the old one. With an arm of 4 and a move of 1 straight across it, that
    // is atan(1 / 4), about 0.245.
    const float theta = MATH_Atan2(V3Dot(up, V3Cross(H, Fv)), V3Dot(H, Fv));
    F.autoYaw = theta + CriticalStep(F.autoYaw - theta, &F.autoYawSpeed, T.autoYawMoveRate);
    // The side scale blends from the raw angle at 0 to the smoothed one at 1. For theta = 0.2 and
    // autoYaw = 0.05, a scale of 0.5 gives -0.15 * 0.5 + 0.2 = 0.125. While the two have opposite
    // signs, a scale of 1 gives no turn.
    float k;
    if ((F.autoYaw < 0.0f) == (theta < 0.0f))
      k = std::fabs(F.autoYaw) <= std::fabs(theta) ? F.autoYaw - theta : 0.0f;
    else
      k = -theta;
    const float turn = (k * F.distanceScaleSide + theta) * F.followFactor;
    if (F.speed > 0.01f) SetFlag(CAM_FOLLOW_PLAYER_TURNED | CAM_FOLLOW_LOOKAT_SUSPENDED, false);
    const bool swing = Flag(CAM_FOLLOW_RECENTRE) ||
                       (Flag(CAM_FOLLOW_AUTO_BEHIND) && !Flag(CAM_FOLLOW_PLAYER_TURNED) &&
                        !Flag(CAM_FOLLOW_LOOKAT_SUSPENDED) && !Flag(CAM_FOLLOW_LAG_YAW_ON));
    const float before = F.yaw.current;
    if (swing) {
      const float L = Wrap(CAM_YawOf(&F.facing, &F.frame) - kPi);
      F.yaw.current = Wrap(L + CriticalStep(Wrap(F.yaw.current - L), &F.yawFollowSpeed, T.autoYawRate));
    } else {
      F.yaw.current += turn;
      F.yawFollowSpeed = 0.0f;
    }
    F.yawTotal = Wrap(F.yawTotal + Wrap(F.yaw.current - before));
  }

  if (F.pitch.mode == CAM_SPRING_DEFAULT) {
    const VEC3 axis = V3Normalized(V3Cross(up, w));
    const float b = F.pitchBase, d = F.distance.current, h = F.height.current - T.pivotHeight;
    float sb, cb;
    SinCos(Wrap(b), &sb, &cb);
    VEC3 p1;
    VEC_RotateAroundAxis(&p1, &w, &axis, d * sb + h * cb, d * cb - h * sb);
    const float wlen = std::sqrt(V3LenSq(w));
    const VEC3 V = V3Scale(up, V3Dot(F.ownMove, up));
    // Each arc sine is taken only of a defined ratio, clamped into [-1, 1].
    float a1 = 0.0f, a2 = 0.0f;
    const float den1 = std::sqrt(V3LenSq(V3Sub(p1, V3Scale(V, wlen))));
    if (den1 > MATH_PARALLEL_DOT) a1 = SafeAsin(V3Dot(V3Cross(V, p1), axis) * F.wantedReachInv / den1);
    const VEC3 M = V3Sub(F.ownMove, V);
    // The horizontal move counts by its length alone, laid along the line from the camera to the
    // pivot whatever its real direction.
    VEC3 Mp = V3Scale(nl, -std::sqrt(V3LenSq(M)));
    const float den2 = std::sqrt(V3LenSq(V3Sub(V3Scale(p1, F.wantedReachInv), V3Scale(Mp, wlen))));
    if (den2 > MATH_PARALLEL_DOT) a2 = SafeAsin(V3Dot(V3Cross(Mp, p1), axis) * F.wantedReachInv / den2);
    a1 *= T.pitchFollowGain;
    a2 *= T.pitchFollowGain;
    float R = (a1 + a2) * T.pitchFollowScale;
    const float limit = F.pitchBase - F.pitch.current;
    // Lets the pitch move only towards pitchBase and not past it: with limit = 0.1, an R of 0.3
    // becomes 0.1 and an R of -0.2 becomes 0.
    R = limit >= 0.0f ? std::fmax(0.0f, std::fmin(limit, R)) : std::fmin(0.0f, std::fmax(limit, R));
    float change;
    if (F.reach < F.tuning.minReach * T.pitchFixGain) {
      float v = F.pitchFixSpeed;
      const float S = (F.pitchBase + CriticalStep(F.pitch.current - F.pitchBase, &v, T.pitchFixRate)) - F.pitch.current;
      F.pitchFixSpeed = v;
      if (std::fabs(R) <= std::fabs(S)) {
        change = S;
      } else {
        change = R;
        F.pitchFixSpeed = S;
      }
    } else {
      change = R;
      F.pitchFixSpeed = 0.0f;
    }
    F.pitch.current += change;
    F.pitchTotal += change;
  }
}

void CAM_FollowLookAt() {
  if (!Flag(CAM_FOLLOW_LOOKAT_ACTIVE)) {
    SetFlag(CAM_FOLLOW_LOOKAT_SUSPENDED, false);
    return;
  }
  if (Flag(CAM_FOLLOW_LOOKAT_SUSPENDED)) return;
  const VEC3 P = Pivot();
  const float s = F.wantedReach > 0.0f ? F.reach / F.wantedReach : 0.0f;
  const VEC3 arm = ArmOffset(F.yaw.current, F.pitch.current, F.distance.current * s,
                             (F.height.current - T.pivotHeight) * s);
  const float cx = arm.x, cz = arm.z;
  const VEC3 L = V3Sub(F.lookAtPoint, P);
  const float Lx = V3Dot(L, Side()), Lz = V3Dot(L, Forward());
  const float R = F.lookAtRadius;
  const float dd = (cx - Lx) * (cx - Lx) + (cz - Lz) * (cz - Lz);
  if (dd <= 1e-4f) return;
  const float view = F.yaw.current - kPi;
  const float theta = MATH_Atan2(Lz, Lx);
  float aim;
  if (dd <= R * R) {
    aim = theta;
  } else {
    // Half the angle that the look-at circle fills as seen from the camera. If it exceeds b, the
    // circle cannot fit and the view aims at theta itself. Otherwise the view may rest within b -
    // a of theta: with a = 0.2, b = 0.5 and the view 0.4 off, the aim lies 0.3 off, a turn of -0.1
    // before the gain.
    const float a = SafeAsin(R / std::sqrt(dd));
    const float b = std::fmax(0.0f, std::fmin(kPi, CAM_GetFov() + F.lookAtReach));
    if (a > b) {
      aim = theta;
    } else {
      const float lo = theta - (b - a), hi = theta + (b - a);
      const float off = Wrap(view - theta);  // where the view lies around theta
      if (off < -(b - a))
        aim = lo;
      else if (off > b - a)
        aim = hi;
      else
        return;
    }
  }
  float e = Wrap(aim - view) * T.lookAtGain;
  const float maxTurn = T.lookAtTurnMax / 30.0f;
  e = std::fmax(-maxTurn, std::fmin(maxTurn, e));
  const float l2 = Lx * Lx + Lz * Lz;
  // Fades the turn as the pivot nears the look-at point, where theta would swing wildly: at radius
  // 1 and distance 0.505 half the turn is left. The radius test keeps the divisor above zero.
  if (l2 < R * R && R >= 0.0101f) e = e * (std::sqrt(l2) - 0.01f) / (R - 0.01f);
  F.yaw.current += e;
  F.yawTotal += e;
}

void CAM_FollowPitchInput() {
  if (F.pitch.mode != CAM_SPRING_DEFAULT) {
    F.pitchInputSpeed = 0.0f;
    return;
  }
  const float max = T.pitchSpeedMax / 30.0f;
  float v = CAM_AccelerateTurn(F.pitchInputSpeed, F.pitchInput, T.pitchDecel / 900.0f, -max, max);
  const float p = F.pitch.current + v;
  // Pitch is kept negated, so its range runs from -pitchLimitHigh to -pitchLimitLow. At a limit
  // only the outward speed is removed; a pitch already outside is not snapped back and can still
  // move inwards.
  if (p < -T.pitchLimitHigh) v = std::fmax(v, 0.0f);
  if (p > -T.pitchLimitLow) v = std::fmin(v, 0.0f);
  F.pitchInputSpeed = v;
  F.pitch.current = F.pitch.current + v;
  F.pitchTotal += v;
}

void CAM_FollowYawInput() {
  if (F.yaw.mode != CAM_SPRING_DEFAULT) {
    F.yawInputSpeed = 0.0f;
    return;
  }
  if (F.yawInput != 0.0f) SetFlag(CAM_FOLLOW_PLAYER_TURNED | CAM_FOLLOW_LOOKAT_SUSPENDED, true);
  const float max = T.yawSpeedMax / 30.0f;
  const float v = CAM_AccelerateTurn(F.yawInputSpeed, F.yawInput, T.yawDecel / 900.0f, -max, max);
  // Stored before the threshold test, so that small accelerations can still add up over several
  // frames.
  F.yawInputSpeed = v;
  if (std::fabs(v) < MATH_PARALLEL_DOT) return;
  if (Flag(CAM_FOLLOW_LAG_YAW_ON)) F.lagYaw = Wrap(F.lagYaw + v);
  AddYaw(v);
}
