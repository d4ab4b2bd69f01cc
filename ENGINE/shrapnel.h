// The shared flight of debris pieces (robot parts, mine fragments, cow bells): each is a moby of
// its own with a piece record. A piece starts with a random speed, spin and lifetime, spins about
// a fixed axis, falls, bounces off the world mesh with friction, a random sideways deflection and
// a random change of spin, rests on flat enough ground, fades near the end of its life and
// destroys itself. Random draws come from the one rand sequence, in a fixed order.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;
struct GDE_Sound;

struct ShrapnelParams {
  float minSpeed, maxSpeed;
  float minSpin, maxSpin;        // radians per frame
  float minLifetime, maxLifetime;  // seconds
};

struct ShrapnelPhysics {
  float radius;
  float fadeStart;   // remaining life fraction below which the piece fades
  float gravity;     // subtracted from the vertical speed each frame
  float restitution;
  float friction;
  GDE_Sound* bounceSound;  // or null
};

struct ShrapnelPiece {
  VEC3 velocity;
  float lifeStep;  // life fraction lost per frame
  VEC3 spinAxis;
  float spin;      // radians per frame, signed
  int8_t countdown;  // the world is tested when it is 0 or less
};

// phase -1 picks a random collision phase of 0 or 1; another value is the countdown.
void Shrapnel_Init(Moby* moby, ShrapnelPiece* piece, const ShrapnelParams* params, const VEC3* direction,
                   int8_t phase);
// One frame: 0 when the piece was destroyed in this call (not to be touched again), else 1.
int Shrapnel_Update(Moby* moby, ShrapnelPiece* piece, const ShrapnelPhysics* physics, float scale);
void Shrapnel_Collide(Moby* moby, ShrapnelPiece* piece, const ShrapnelPhysics* physics);
// 1 when the piece comes to rest.
int Shrapnel_Bounce(Moby* moby, ShrapnelPiece* piece, const ShrapnelPhysics* physics, const VEC3* normal);
