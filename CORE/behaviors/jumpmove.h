// Two movement behaviours shared by enemy types: the knock-back launch (thrown away from a blow,
// flying backwards under gravity facing where the blow came from, until it lands) and the jump
// mover (walks toward a target over uneven ground: follows floors and slide surfaces, steps down
// small drops, falls off larger ones, hops onto low ledges, leaps gaps and steers around walls).
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct Moby;

// Level data (in pvars).
struct Launch {
  VEC3 velocity;
  float directionW;  // the fourth word of a given direction, copied with it
  float turnVelocityX;
  float turnVelocityZ;
  float facingFactor;  // -1 / horizontal launch speed
};
static_assert(sizeof(Launch) == 28);

enum {
  JUMPMOVE_GROUND = 0, JUMPMOVE_SLIDE = 1, JUMPMOVE_AIR = 2, JUMPMOVE_HOP = 3, JUMPMOVE_LEAP = 4,
  JUMPMOVE_LANDED_SLIDE = 5, JUMPMOVE_LANDED = 6,
};
enum { JUMPMOVE_MOVED = 0, JUMPMOVE_REFUSED = 1, JUMPMOVE_WALL = 2 };

struct JumpMoveState {
  MATRIX3 frame;  // rows side, up, forward
  VEC2 heading;   // (h.x, h.z) as coefficients of side and forward; unit
  float headingVelocityX;
  float headingVelocityZ;
  float speed;
  float speedVelocity;
  float verticalSpeed;  // up positive
  int32_t state;        // JUMPMOVE_*
};

struct JumpMoveParams {
  float speedSpring[3];    // k, d, maximum
  float headingSpring[3];  // k, d, maximum
  float speed;
  VEC3 bodyCentre;         // in the moby's own space
  float bodyRadius;
  float maxStepDown;       // a drop up to this (plus 0.3) is walked off into a fall
  float climbHeight;       // H: ledges up to H are hopped onto, a leap rises H
  float leapDistance;      // L; at most 0.00001: no leaping
  Signature ignoredType;   // instances of this type push the mover aside but never block it
};

struct JumpMoveContact {
  int32_t kind;  // 0: no contact
  void* object;
};

void Launch_SetVelocity(Launch* launch, Moby* moby, const VEC3* point, const VEC4* direction, Moby* other, float speed,
                        float verticalSpeed);
// 1 when the moby has landed or fell below -10.
int Launch_Move(Launch* launch, Moby* moby, float radius);

void JumpMove_Init(JumpMoveState* mover, const MATRIX4* matrix, uint8_t onSlide);
int JumpMove_Update(JumpMoveState* mover, Moby* moby, const VEC3* target, const JumpMoveParams* params,
                    JumpMoveContact* contact);
int JumpMove_Step(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                  JumpMoveContact* contact, CollisionResult* result);
void JumpMove_FaceTarget(JumpMoveState* mover, VEC2* out, const VEC3* from, const VEC3* to);
void JumpMove_Steer(JumpMoveState* mover, Moby* moby, const VEC2* wanted, const float spring[3]);

int JumpMove_ApplyState(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                        JumpMoveContact* contact);
int JumpMove_GroundStep(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                        JumpMoveContact* contact);
int JumpMove_SlideStep(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                       JumpMoveContact* contact);
int JumpMove_ArcStep(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                     JumpMoveContact* contact);
int JumpMove_TryLeap(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params,
                     JumpMoveContact* contact);
int JumpMove_TryClimb(JumpMoveState* mover, Moby* moby, VEC3* move, const JumpMoveParams* params);
int JumpMove_Sweep(VEC3* move, VEC3* normal, Moby* moby, const JumpMoveParams* params, CollisionResult* result);
int JumpMove_SteerAroundWall(JumpMoveState* mover, Moby* moby, const VEC3* target, const JumpMoveParams* params,
                             uint8_t hit, const VEC3* normal);
void JumpMove_AlignToNormal(JumpMoveState* mover, Moby* moby, const VEC3* normal);
