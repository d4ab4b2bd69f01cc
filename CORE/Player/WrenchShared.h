// What the wrench needs beyond its own moby type: the shared state of one wrench, its three
// sounds, the test that finds the mobys a swing strikes, the flight of a thrown wrench out to its
// far point and back to the hand with its hits and bounces, and the trail drawn behind a swing.
// The Wrench moby type calls these from its hooks and supplies the damage callback.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct GDE_Material;
struct Moby;
struct SND_Positional;

enum { WRENCH_HIT_LIST = 16, WRENCH_MAX_STRIKES = 32 };

struct WrenchShared {
  Moby* hitList[WRENCH_HIT_LIST];  // struck by the current swing or throw leg
  MATRIX4 throwFrame;
  float throwProgress;  // 0 thrown, 0.5 at the far point, 1 back in the hand
  float throwSpin;      // radians about the wrench's z axis
  VEC4 throwDir;
  VEC4 throwTarget;
  VEC3 trailPrevInner, trailPrevOuter;
  SND_Positional* throwSound;
  int16_t trailHold;  // frames the trail stays whole before fading; -1 not chosen yet
  uint8_t hitCount, swingStep, returning, impactShown;
};

// Called for every moby struck, with the point that touched it; 4 = the moby stops the wrench.
typedef int32_t (*WrenchDamageFn)(Moby* wrench, Moby* struck, const VEC3* point);
struct WrenchCallbacks {
  WrenchDamageFn damage;
};
struct WrenchThrowParams {
  float progressStep, spinStep;
  WrenchDamageFn damage;
  Moby* owner;  // the collision owner left out of the moby queries
};

// One vertex of a trail strip: texture u, v, the 4-4-4-4 colour, the normal and the position.
struct WrenchTrailVertex {
  int16_t u, v;
  uint16_t colour;
  int8_t normal[3];
  int8_t pad;
  float x, y, z;
};
static_assert(sizeof(WrenchTrailVertex) == 24);

// A moby the wrench's damage callback has struck this leg; the 17th is refused (false) and the
// wrench leaves that moby alone until the list is cleared.
bool WrenchShared_AddHit(WrenchShared* w, Moby* struck);
bool WrenchShared_WasHit(const WrenchShared* w, const Moby* m);

// Resets the record. The first call of a run also looks the three sounds up (a missing one is
// reported then, once) and sets the three trail materials up.
void WrenchShared_Init(WrenchShared* w);
// The next WrenchShared_Init looks up and sets up again (another level's data; tests).
void WrenchShared_ForgetStartUp();
// Trail material 0 (alpha-blended), 1 or 2 (additive), with the texture of its last draw.
const GDE_Material* WrenchShared_TrailMaterial(int32_t index);
void WRENCH_PlaySwingSound(Moby* wrench);
void WrenchShared_PlayImpactSound(Moby* wrench);
void WrenchShared_SpawnImpactFx(Moby* wrench, const VEC3* point);
int32_t WrenchShared_SwingStrikes(WrenchShared* w, Moby* wrench, Moby* excluded, const VEC3* points, uint32_t count,
                                  const WrenchCallbacks* callbacks, float radius);
void WrenchShared_StartThrow(WrenchShared* w, Moby* wrench, const MATRIX4* thrower, const VEC3* dir);
bool WrenchShared_UpdateThrow(WrenchShared* w, Moby* wrench, const MATRIX4* hand, const WrenchThrowParams* params);
bool WrenchShared_HitAlongThrow(WrenchShared* w, Moby* wrench, Moby* excluded, const VEC3* points,
                                const WrenchThrowParams* params);
void WrenchShared_StopThrowSound(WrenchShared* w);
float WrenchShared_ThrowCurve(float scale, float progress);
float WrenchShared_BuildSwingSegment(WrenchShared* w, VEC3* out, Moby* wrench);
// Queues the trail of swing animation `trail` (0..3) in style 0..7 (the plain wrench 0, the full
// armor sets 1 to 7) along the wrench; gives the segments queued. The trail grows and fades with
// the swing animation's frame: the hero moby's animation time (the wrench's own without a hero).
int32_t WrenchShared_DrawSwingTrail(int16_t* hold, Moby* wrench, Moby* hero, int32_t trail, int32_t style);
// Two triangles per segment between consecutive inner and outer points (points: inner, outer
// pairs); gives the vertices written.
int32_t WrenchShared_BuildTrailStrip(WrenchTrailVertex* out, const VEC4* points, int32_t segments, int32_t alpha,
                                     int16_t vStart, int16_t vEnd, uint16_t colour);
