// Debris: an actor class of small thrown pieces, each drawn as a lightweight model. A class owns a
// table of piece descriptions and a parameter block; a piece is a 128-byte actor with a rotation,
// a position, a bouncing body, an age and a size. Pieces are thrown by breakable ties and moby
// types, bounce, spin, come to rest, sink into the ground and disappear; they fade out at the end
// of their lifetime and are removed early when they have been off screen for a while. Opaque
// pieces draw on lightweight list 0, fading ones on list 1. Units: frames and world units.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/actor.h"
#include "ENGINE/lwphys.h"

struct LW_DebrisParams {
  float lifetime;
  float fadeTime;
  float minSpeed, maxSpeed;
  float launchCone;  // the lowest cosine between the launch direction and the axis
  float minSpin, maxSpin;  // radians per frame
  float sinkDelay;         // frames at rest before sinking
  float sinkAcceleration;  // negative: downward
  float unused36;
  LWPHYS_Params physics;   // its restSpinDamping damps the spin at rest
};
static_assert(offsetof(LW_DebrisParams, physics) == 40);

struct LW_DebrisDesc {
  LW_Model model;
  uint32_t words[6];  // the caller's, not read here
  float radius;
  VEC3 startOffset;
  VEC3 launchDirection;
};
static_assert(sizeof(LW_DebrisDesc) == 252);
static_assert(offsetof(LW_DebrisDesc, radius) == 224);

struct LW_DebrisPiece {
  MATRIX3 rotation;
  VEC3 position;
  LWPHYS_Body body;
  float age;
  float size;
  float unseen;     // frames left until removal while off screen
  float sinkTimer;  // LW_DEBRIS_NO_SINK until the piece rests
  float restHeight;
  uint32_t desc;    // description index (low byte)
};
static_assert(sizeof(LW_DebrisPiece) == 128);

struct LW_DebrisClass;
// Called when a piece's pending contact comes within a frame.
typedef void (*LW_DebrisContactFn)(LW_DebrisClass* cls, const VEC3* position, LWPHYS_Body* body);
struct LW_DebrisContact {
  LW_DebrisContactFn callback;  // or null
};

struct LW_DebrisClass {
  ActorClass actor;
  const LW_DebrisParams* params;
  LW_DebrisDesc* descs;
  const LW_DebrisContact* contact;
  uint32_t descCount;
  float inverseLifetime;
  float lifetimeOverFade;
};

struct LW_DebrisLaunch {
  VEC3 direction;
  float speed;
};

constexpr float LW_DEBRIS_NO_SINK = 1e30f;
constexpr float LW_DEBRIS_UNSEEN_SPAWN = 180.0f, LW_DEBRIS_UNSEEN_SEEN = 90.0f;

void LW_DebrisInitClass(LW_DebrisClass* cls, const LW_DebrisParams* params, LW_DebrisDesc* descs, uint32_t count,
                        const LW_DebrisContact* contact);
void LW_DebrisSetParams(LW_DebrisClass* cls, const LW_DebrisParams* params);
void LW_DebrisPrepareParams(LW_DebrisParams* params);
// Fills a description: the whole model for a negative form index, else the form's group.
void LW_DebrisInitModel(LW_DebrisDesc* desc, const uint32_t words[6], GDE_Model* model, int32_t form,
                        const VEC3* startOffset, const VEC3* centre, float radius);
// A random direction within the class's cone about the axis, turned by the rotation, and a random
// speed; random: the first random value; returns the next.
float LW_DebrisRandomLaunch(LW_DebrisLaunch* out, const LW_DebrisClass* cls, const VEC3* axis,
                            const MATRIX3* rotation, float random);
// A new piece at the matrix (rows 0-2 rotation, row 3 position) applied to the description's
// start offset times the size; the piece's position, or null when the actor pool has no room.
VEC3* LW_DebrisSpawnAt(LW_DebrisClass* cls, uint32_t desc, const MATRIX34* matrix, const LW_DebrisLaunch* launch,
                       float size);
VEC3* LW_DebrisSpawn(LW_DebrisClass* cls, uint32_t desc, const VEC3* position, const VEC3* velocity,
                     const VEC3* row0, const VEC3* row1, const VEC3* row2, float size);
void LW_DebrisClearClass(LW_DebrisClass* cls);

void LW_DebrisUpdate(ActorClass* cls);
void LW_DebrisDraw(ActorClass* cls);
void LW_DebrisClearOp(ActorClass* cls);
