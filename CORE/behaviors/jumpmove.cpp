/*
 * Moves a moby by hand-integrated steps in two separate ways: a ballistic launch, and a state
 * machine that walks, slides, falls, hops and leaps. For the latter, JumpMove_Update springs the
 * speed, builds a move from heading and frame, lets JumpMove_Sweep push it out of obstacles,
 * steers, and passes the move to the step function of the current state. JumpMove_Init must run
 * first, since the later calls read the frame, heading and state it sets. Speeds and gravity are
 * per call, with no time step.
 */
#include "CORE/behaviors/jumpmove.h"

#include <cmath>
#include <cstdlib>

#include "CORE/DynaGrid.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby.h"
#include "ENGINE/motion.h"
#include "SHARED/matrix.h"

namespace {

// Vectors shorter than about 0.0005 (the root of this) are not normalised, which keeps near-zero
// lengths out of the divisions.
constexpr float kZeroSq = 2.3841858e-7f;
constexpr float kLaunchGravity = 0.026666671f;
constexpr float kLanded = -10.0f;
// Floor probes on foot start this far above the feet, so a drop of 0.3 means level ground and 0 to
// 0.6 covers steps of 0.3 up or down.
constexpr float kStep = 0.3f;
constexpr float kGravity = 0.011111112f;  // 1/90
// This limit and the next are compared with the dot product of the wanted heading and the wall
// normal, where -1 is straight into the wall.
constexpr float kSlideLimit = -0.17364818f;  // cos 100 degrees
constexpr float kWallLimit = -0.9848077f;    // cos 170 degrees
constexpr float kGroundY = 0.7f;
constexpr float kTiny = 0.00001f;
constexpr uint16_t kProbeMask = 0x838, kBodyMask = 0x828;
constexpr uint16_t kNotGround = 0x1, kSlide = 0x4;

VEC3 Add(VEC3 a, VEC3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VEC3 Scale(VEC3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(VEC3 a, VEC3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VEC3 Cross(VEC3 a, VEC3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The fallback is returned as given, not normalised.
VEC3 NormalisedOr(VEC3 v, VEC3 fallback) {
  const float sq = Dot(v, v);
  return sq < kZeroSq ? fallback : Scale(v, 1.0f / std::sqrt(sq));
}
VEC3 Position(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
void SetPosition(Moby* m, VEC3 p) {
  m->matrix.m[12] = p.x;
  m->matrix.m[13] = p.y;
  m->matrix.m[14] = p.z;
}
VEC3 MobyRow(const Moby* m, int r) { return {m->matrix.m[4 * r], m->matrix.m[4 * r + 1], m->matrix.m[4 * r + 2]}; }
void SetMobyRow(Moby* m, int r, VEC3 v) {
  m->matrix.m[4 * r] = v.x;
  m->matrix.m[4 * r + 1] = v.y;
  m->matrix.m[4 * r + 2] = v.z;
}

struct Floor {
  bool usable;
  float drop;
  CollisionResult result;
};

// A floor below the probe point, down to the fine grid's lowest y.
Floor ProbeFloor(const VEC3& probe) {
  Floor f{false, 0.0f, {}};
  const float maxDrop = probe.y - DynaGrid.grids[0].min.y;
  const int32_t found = COLL_FloorQuery(&f.drop, &f.result, &probe, kProbeMask, 0, maxDrop);
  // A floor flagged as not ground counts as no floor, even though the query found it.
  f.usable = found && !(f.result.polyFlags & kNotGround);
  return f;
}

// Without a hit only the kind is cleared and the object keeps its old value, so callers must test
// the kind first.
void Contact(JumpMoveContact* contact, const CollisionResult* r) {
  if (!contact) return;
  if (r) {
    contact->kind = r->kind;
    contact->object = r->object;
  } else {
    contact->kind = 0;
  }
}

void LandAt(Moby* moby, const VEC3& probe, float drop) { SetPosition(moby, {probe.x, probe.y - drop, probe.z}); }

}  // namespace

// ---- Launch ------------------------------------------------------------------------------------

void Launch_SetVelocity(Launch* launch, Moby* moby, const VEC3* point, const VEC4* direction, Moby* other, float speed,
                        float verticalSpeed) {
  // The first source given wins: direction, then point, then other moby, then the moby's own back.
  // Height is dropped from it, as the vertical speed comes in separately. A source straight above
  // or below leaves almost no horizontal speed.
  const VEC3 p = Position(moby);
  VEC3 d;
  if (direction) {
    launch->velocity = {direction->x, direction->y, direction->z};
    launch->directionW = direction->w;
    d = {direction->x, direction->y, direction->z};
  } else if (point) {
    d = {p.x - point->x, p.y - point->y, p.z - point->z};
  } else if (other) {
    d = {p.x - other->matrix.m[12], p.y - other->matrix.m[13], p.z - other->matrix.m[14]};
  } else {
    d = Scale(MobyRow(moby, 2), -1.0f);  // thrown backwards
  }
  d.y = 0.0f;
  const float sq = d.x * d.x + d.z * d.z;
  if (!(sq < kZeroSq)) {
    const float len = std::sqrt(sq);
    d.x /= len;
    d.z /= len;
  }
  // One random factor, 0.7 to 1.3 where RAND_MAX is 2^31 - 1, scales both speeds, so the launch
  // angle stays the same while its strength varies.
  const float f = 0.7f + float(std::rand()) * 4.656612873e-10f * (1.3f - 0.7f);
  launch->turnVelocityX = launch->turnVelocityZ = 0.0f;
  launch->facingFactor = -1.0f / speed;
  launch->velocity = {d.x * speed * f, verticalSpeed * f, d.z * speed * f};
}

// The facing is the horizontal velocity times -1 / speed, so it points against the flight. With a
// speed of 0.5 the factor is -2, and a velocity of 0.5 along x gives a facing of -1 along x.
int Launch_Move(Launch* launch, Moby* moby, float radius) {
  const VEC3 facing{launch->velocity.x * launch->facingFactor, 0.0f, launch->velocity.z * launch->facingFactor};
  const MotionSpringParams turn{0.3f, 0.3f, 1000.0f};
  MOTION_TurnFacing(moby, &launch->turnVelocityX, &launch->turnVelocityZ, &facing, &turn);
  const VEC3 p = Position(moby);
  // The sphere rests on the moby's origin, so its centre is one radius up, and the same radius is
  // taken off again afterwards.
  MotionSphere sphere{{p.x, p.y + radius, p.z}, radius};
  const int32_t landed = MOTION_FallStep(&sphere, &launch->velocity, 0x38, 0, kLaunchGravity);
  SetPosition(moby, {sphere.centre.x, sphere.centre.y - radius, sphere.centre.z});
  // Ends the launch for a moby that found no floor, which would otherwise fall without end.
  return moby->matrix.m[13] < kLanded ? 1 : landed;
}

// ---- Jump movement -----------------------------------------------------------------------------

void JumpMove_Init(JumpMoveState* mover, const MATRIX4* matrix, uint8_t onSlide) {
  MTX_ToMtx3(&mover->frame, matrix);
  mover->heading = {0.0f, 1.0f};
  mover->headingVelocityX = mover->headingVelocityZ = 0.0f;
  mover->speed = mover->speedVelocity = mover->verticalSpeed = 0.0f;
  mover->state = onSlide ? JUMPMOVE_SLIDE : JUMPMOVE_GROUND;
}

int JumpMove_Update(JumpMoveState* mover, Moby* moby, const VEC3* target, const JumpMoveParams* params,
                    JumpMoveContact* contact) {
  // Hop and the two landed states last from one update to the next, so a caller can react to them
  // once. They must be changed before the step, because JumpMove_ApplyState refuses the landed
  // ones.
  if (mover->state == JUMPMOVE_HOP) mover->state = JUMPMOVE_AIR;
  else if (mover->state == JUMPMOVE_LANDED) mover->state = JUMPMOVE_GROUND;
  else if (mover->state == JUMPMOVE_LANDED_SLIDE) mover->state = JUMPMOVE_SLIDE;
  // A leap keeps the speed JumpMove_TryLeap worked out for its distance; springing it back to the
  // walking speed would make it land elsewhere.
  if (mover->state != JUMPMOVE_LEAP)
    MOTION_Spring2(&mover->speed, &mover->speedVelocity, params->speed, params->speedSpring[0],
                   params->speedSpring[1], params->speedSpring[2]);
  const VEC3 side = mover->frame.row[0], forward = mover->frame.row[2];
  VEC3 move = Scale(Add(Scale(side, mover->heading.x), Scale(forward, mover->heading.y)), mover->speed);
  if (mover->state == JUMPMOVE_AIR || mover->state == JUMPMOVE_LEAP) {
    // The speed is applied before gravity is taken off, so the first airborne update uses the full
    // take-off speed.
    move.y += mover->verticalSpeed;
    mover->verticalSpeed -= kGravity;
  }
  VEC3 normal{0, 1, 0};
  // The sweep comes before steering because it supplies the wall normal. The move was already
  // built from the old heading, so a turn made below takes effect in the next update's move.
  const int hit = JumpMove_Sweep(&move, &normal, moby, params, nullptr);
  int e = JUMPMOVE_MOVED;
  // This runs without a hit too, as it is also what turns the mover to its target. A leap skips it
  // and keeps its heading to the end.
  if (mover->state != JUMPMOVE_LEAP && JumpMove_SteerAroundWall(mover, moby, target, params, uint8_t(hit), &normal)) {
    e = JUMPMOVE_WALL;
    // A successful climb sets the hop state, so the wall is no longer reported and
    // JumpMove_ApplyState takes the arc step.
    if (mover->state == JUMPMOVE_GROUND && JumpMove_TryClimb(mover, moby, &move, params)) e = JUMPMOVE_MOVED;
  }
  // A refused step outranks a wall in the result.
  return JumpMove_ApplyState(mover, moby, &move, params, contact) ? e : JUMPMOVE_REFUSED;
}

// Applies a move chosen by the caller, without springs, steering, gravity or the change out of the
// landed states. Called while a landed state is still set, it returns 0.
int JumpMove_Step(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                  JumpMoveContact* contact, CollisionResult* result) {
  JumpMove_Sweep(move, nullptr, moby, params, result);
  return JumpMove_ApplyState(mover, moby, move, params, contact);
}

int JumpMove_Sweep(VEC3* move, VEC3* normal, Moby* moby, const JumpMoveParams* params, CollisionResult* result) {
  if (result) {
    result->kind = 0;
    result->object = nullptr;
  }
  VEC3 centre;
  MTX_TransformPoint(&centre, &moby->matrix, &params->bodyCentre);
  // The body sphere is tested where the move would end, and the push that frees it is added to the
  // caller's move.
  centre = Add(centre, *move);
  VEC3 moved, contactPoint, push, toContact;
  float distance;
  CollisionResult r{};
  if (!COLL_SweepQuery(&moved, &contactPoint, &push, &toContact, &distance, &r, &centre, kBodyMask, 0,
                       params->bodyRadius))
    return 0;
  *move = Add(*move, push);
  // Checked after the push is added: an ignored moby still shifts the move, but reports no hit and
  // leaves normal and result unfilled.
  if (r.kind == 2 && r.object) {
    const Moby* met = static_cast<const Moby*>(r.object);
    if (met->type && met->type->name == params->ignoredType) return 0;
  }
  if (normal) *normal = r.normal;
  if (result) *result = r;
  return 1;
}

int JumpMove_SteerAroundWall(JumpMoveState* mover, Moby* moby, const VEC3* target, const JumpMoveParams* params,
                             uint8_t hit, const VEC3* normal) {
  const VEC3 w{target->x - moby->matrix.m[12], target->y - moby->matrix.m[13], target->z - moby->matrix.m[14]};
  // Target and normal are both expressed in side and forward parts of the frame, so steering works
  // the same on a tilted slide as on flat ground.
  const float wx = Dot(w, mover->frame.row[0]), wz = Dot(w, mover->frame.row[2]);
  const float lenSq = wx * wx + wz * wz;
  // A target straight above or below has no heading: the current one is kept.
  VEC2 wanted = mover->heading;
  if (lenSq >= kZeroSq) {
    const float len = std::sqrt(lenSq);
    wanted = {wx / len, wz / len};
  }
  int wall = 0;
  if (hit) {
    float nx = Dot(*normal, mover->frame.row[0]), nz = Dot(*normal, mover->frame.row[2]);
    const float nSq = nx * nx + nz * nz;
    float l = 0.0f;
    // The normal is flattened into the frame's plane and rescaled, so a contact on an edge whose
    // normal leans upwards still counts as a full wall.
    if (nSq >= kZeroSq) {
      l = std::sqrt(nSq);
      nx /= l;
      nz /= l;
    }
    if (l <= kTiny) {
      wanted = {-wanted.y, wanted.x};  // a floor or ceiling: a quarter turn
    } else {
      // Take a wall with normal (0, -1). A target 5 degrees off straight ahead gives u = -0.996
      // and is blocked. At 45 degrees u is -0.707, the part into the wall is removed and (0.707,
      // 0) becomes (1, 0). At 85 degrees u is -0.087 and the heading is kept.
      const float u = wanted.x * nx + wanted.y * nz;
      if (u <= kWallLimit) {
        wall = 1;
      } else if (u <= kSlideLimit) {
        wanted = {wanted.x - nx * u, wanted.y - nz * u};
        const float sq = wanted.x * wanted.x + wanted.y * wanted.y;
        if (sq >= kZeroSq) {
          const float len = std::sqrt(sq);
          wanted = {wanted.x / len, wanted.y / len};
        }
      }
    }
  }
  JumpMove_Steer(mover, moby, &wanted, params->headingSpring);
  return wall;
}

void JumpMove_Steer(JumpMoveState* mover, Moby* moby, const VEC2* wanted, const float spring[3]) {
  MOTION_Spring2(&mover->heading.x, &mover->headingVelocityX, wanted->x, spring[0], spring[1], spring[2]);
  MOTION_Spring2(&mover->heading.y, &mover->headingVelocityZ, wanted->y, spring[0], spring[1], spring[2]);
  // The two parts are sprung separately, so the heading can shrink in mid-turn. It is scaled back
  // to unit length because the speed is multiplied by it; one too short to scale is left for the
  // next call.
  const float sq = mover->heading.x * mover->heading.x + mover->heading.y * mover->heading.y;
  if (sq >= kZeroSq) {
    const float len = std::sqrt(sq);
    mover->heading = {mover->heading.x / len, mover->heading.y / len};
  }
  const VEC3 f = Add(Scale(mover->frame.row[0], mover->heading.x), Scale(mover->frame.row[2], mover->heading.y));
  // The moby turns about its own up, not the frame's, and the axes are rebuilt at right angles to
  // it.
  const VEC3 up = MobyRow(moby, 1);
  const VEC3 row0 = NormalisedOr(Cross(up, f), Cross(up, f));
  SetMobyRow(moby, 0, row0);
  SetMobyRow(moby, 2, Cross(row0, up));
}

void JumpMove_FaceTarget(JumpMoveState* mover, VEC2* out, const VEC3* from, const VEC3* to) {
  const VEC3 d{to->x - from->x, to->y - from->y, to->z - from->z};
  const float x = Dot(d, mover->frame.row[0]), z = Dot(d, mover->frame.row[2]);
  const float sq = x * x + z * z;
  if (sq < kZeroSq) {
    *out = mover->heading;  // straight above or below: keep the heading
    return;
  }
  const float len = std::sqrt(sq);
  *out = {x / len, z / len};
}

// Tilts the frame and the moby to the same up while keeping each one's forward as near as it can.
// Both are needed: the slide step probes along the frame's up, and JumpMove_Steer turns about the
// moby's.
void JumpMove_AlignToNormal(JumpMoveState* mover, Moby* moby, const VEC3* normal) {
  const VEC3 n = NormalisedOr(*normal, {0, 1, 0});
  auto rebuild = [&](VEC3* row0, VEC3* row1, VEC3* row2) {
    // With up (0, 1, 0) and forward (0, 0, 1) the side is (1, 0, 0). If forward lies along the
    // normal the product vanishes and the old side is kept.
    const VEC3 side = NormalisedOr(Cross(n, *row2), *row0);
    *row0 = side;
    *row2 = Cross(side, n);
    *row1 = n;
  };
  rebuild(&mover->frame.row[0], &mover->frame.row[1], &mover->frame.row[2]);
  VEC3 r0 = MobyRow(moby, 0), r1 = MobyRow(moby, 1), r2 = MobyRow(moby, 2);
  rebuild(&r0, &r1, &r2);
  SetMobyRow(moby, 0, r0);
  SetMobyRow(moby, 1, r1);
  SetMobyRow(moby, 2, r2);
}

int JumpMove_ApplyState(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                        JumpMoveContact* contact) {
  switch (mover->state) {
    case JUMPMOVE_GROUND:
      return JumpMove_GroundStep(mover, moby, move, params, contact);
    case JUMPMOVE_SLIDE:
      return JumpMove_SlideStep(mover, moby, move, params, contact);
    case JUMPMOVE_AIR:
    case JUMPMOVE_HOP:
    case JUMPMOVE_LEAP:
      return JumpMove_ArcStep(mover, moby, move, params, contact);
    default:
      return 0;
  }
}

// Tries the outcomes from nearest to farthest: slide surface, followed floor, fall, leap. When it
// returns 0, position and state are unchanged.
int JumpMove_GroundStep(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                        JumpMoveContact* contact) {
  const VEC3 probe = Add(Add(Position(moby), *move), {0, kStep, 0});
  const Floor f = ProbeFloor(probe);
  // Tested before the drop is looked at, so a slide surface is taken over following or falling.
  if (f.usable && (f.result.polyFlags & kSlide)) {
    Contact(contact, &f.result);
    mover->state = JUMPMOVE_SLIDE;
    JumpMove_AlignToNormal(mover, moby, &f.result.normal);
    LandAt(moby, probe, f.drop);
    return 1;
  }
  if (f.usable && f.drop <= 2.0f * kStep) {
    Contact(contact, &f.result);
    LandAt(moby, probe, f.drop);
    return 1;
  }
  // A maxStepDown of 5 lets a floor 4 below (drop 4.3) start a fall. The fall begins at zero
  // vertical speed, clearing what an earlier jump left.
  if (f.usable && f.drop <= params->maxStepDown + kStep) {
    mover->verticalSpeed = 0.0f;
    mover->state = JUMPMOVE_AIR;
    SetPosition(moby, Add(Position(moby), *move));
    Contact(contact, nullptr);
    return 1;
  }
  Contact(contact, nullptr);
  return JumpMove_TryLeap(mover, moby, move, params, contact);
}

int JumpMove_SlideStep(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                       JumpMoveContact* contact) {
  // Copied, because aligning to the new normal below overwrites the frame's up.
  const VEC3 up = mover->frame.row[1];
  const VEC3 origin = Add(Add(Position(moby), *move), Scale(up, kStep));
  const VEC3 down = Scale(up, -1.0f);
  float distance;
  CollisionResult r{};
  // Probes along the slope's own down, from 0.3 above it to 0.3 below. Nothing found means refused
  // with the moby left in place: a slide does not go over into a fall.
  if (!COLL_LosQuery(&distance, &r, &origin, &down, kProbeMask, 0, 0, 2.0f * kStep) || (r.polyFlags & kNotGround)) {
    Contact(contact, nullptr);
    return 0;
  }
  if (r.polyFlags & kSlide) {
    mover->state = JUMPMOVE_SLIDE;
    // A surface without the slide flag must be no steeper than about 45 degrees (normal y of 0.7)
    // to be walked on.
    JumpMove_AlignToNormal(mover, moby, &r.normal);
  } else if (r.normal.y < kGroundY) {
    Contact(contact, nullptr);
    return 0;
  } else {
    mover->state = JUMPMOVE_GROUND;
    const VEC3 flat{0, 1, 0};
    JumpMove_AlignToNormal(mover, moby, &flat);
  }
  // The distance was measured along the old up, so the landing point must use that one too.
  SetPosition(moby, Add(origin, Scale(up, -distance)));
  Contact(contact, &r);
  return 1;
}

int JumpMove_ArcStep(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                     JumpMoveContact* contact) {
  const VEC3 p = Position(moby);
  // While rising no floor is looked for, otherwise the ground just left would catch the mover
  // again on take-off.
  if (mover->verticalSpeed > 0.0f) {
    SetPosition(moby, Add(p, *move));
    Contact(contact, nullptr);
    return 1;
  }
  const VEC3 probe{p.x + move->x, p.y, p.z + move->z};
  const Floor f = ProbeFloor(probe);
  // The probe starts at the feet, so it lands on a floor within this update's fall plus 0.3: a
  // move of -0.2 accepts a drop up to 0.5. With no floor in reach it keeps falling and still
  // returns 1.
  if (f.usable && f.drop <= kStep - move->y) {
    if (f.result.polyFlags & kSlide) {
      mover->state = JUMPMOVE_LANDED_SLIDE;
      JumpMove_AlignToNormal(mover, moby, &f.result.normal);
    } else {
      mover->state = JUMPMOVE_LANDED;
    }
    LandAt(moby, probe, f.drop);
    Contact(contact, &f.result);
    return 1;
  }
  SetPosition(moby, Add(p, *move));
  Contact(contact, nullptr);
  return 1;
}

int JumpMove_TryClimb(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params) {
  const float h = params->climbHeight;
  if (h <= kTiny) return 0;
  // Looks two body radii along the facing JumpMove_SteerAroundWall has just set, to get past the
  // ledge's side and onto its top.
  const VEC3 ahead = Add(Position(moby), Scale(MobyRow(moby, 2), 2.0f * params->bodyRadius));
  const Floor f = ProbeFloor({ahead.x, ahead.y + h, ahead.z});
  // The probe starts h above the feet, so a drop up to h means a top between foot level and h.
  // With h = 0.8, a ledge of 0.4 gives a drop of 0.4.
  if (!f.usable || f.drop > h) return 0;
  SetPosition(moby, Add(Position(moby), *move));
  // The take-off speed whose peak is h: for 0.8 it is about 0.133 per update.
  mover->verticalSpeed = std::sqrt(2.0f * h * kGravity);
  mover->state = JUMPMOVE_HOP;
  return 1;
}

// Sets up a leap without moving the moby; the flight starts in the next JumpMove_Update. The
// landing floor may lie up to h above or below the feet.
int JumpMove_TryLeap(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                     JumpMoveContact*) {
  const float l = params->leapDistance, h = params->climbHeight;
  if (l <= kTiny) return 0;
  const VEC3 ahead = Add(Add(Position(moby), *move), Scale(MobyRow(moby, 2), l));
  const Floor f = ProbeFloor({ahead.x, ahead.y + h, ahead.z});
  if (!f.usable || f.drop > 2.0f * h) return 0;
  // Height of the landing floor over the feet. The two times below solve v * t - g * t * t / 2 =
  // delta: passing that height on the way up and on the way down.
  const float delta = h - f.drop;
  const float v = std::sqrt(2.0f * h * kGravity);
  const float sq = v * v - 2.0f * kGravity * delta;
  const float s = sq > 0.0f ? std::sqrt(sq) : 0.0f;
  const float falling = (v + s) / kGravity, rising = (v - s) / kGravity;
  // No time in the air (no climb height onto a floor at the probe height): no speed, no leap.
  if (!(falling > 0.0f)) return 0;
  // The way up only counts for a floor above the feet. Then the speed closer to the current one is
  // taken, for the smaller change of pace.
  if (rising > 0.0f) {
    const float a = l / falling, b = l / rising;
    mover->speed = std::fabs(a - mover->speed) < std::fabs(b - mover->speed) ? a : b;
  } else {
    // With h = 1, l = 2 and a floor 0.4 lower, v is 0.149, s is 0.176 and the time is about 29.3
    // updates, so the speed becomes about 0.068.
    mover->speed = l / falling;
  }
  mover->verticalSpeed = v;
  mover->state = JUMPMOVE_LEAP;
  return 1;
}
