// The auto-aim target search: the best targets ahead of an aiming frame, for the weapons that
// lock on.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;
struct Player;

// The caller's search settings.
struct AutoAimParams {
  float boxWidth;     // half width of the flat search box per unit of reach
  float minCosFlat;   // least cosine to the aiming axis in the horizontal plane (flat search)
  float coneRadius;   // radius of the search cone's base per unit of reach
  float minCos3D;     // least cosine in three dimensions (3D search)
  float backOffset;   // the apex lies this far behind the frame; it also lengthens the reach
  float unused[2];
  uint8_t whenWeaponsOff;  // search even while the hero may not use weapons
  uint8_t lowerFirst;      // a lower target goes ahead of an entry whatever the scores
  uint8_t checkSight;      // a target must be visible from the aim origin
  uint8_t crowdRule;       // with anything of class mask 0x529 near, only kind-1 targets
  uint8_t coneAlways;      // the cone volume also in the flat search
};
static_assert(sizeof(AutoAimParams) == 36);

enum { AUTOAIM_MAX_TARGETS = 16 };

// Fills list (count entries, cleared first) with at most 16 targets, best first, and gives how
// many. frame: forward row = aiming axis, position row = apex; origin: where the weapon shoots
// from. direction (xyz) becomes the unit vector from origin to the best target's aim point, only
// when one is found.
int32_t PLAYER_FindAutoAimTargets(Player* p, int32_t count, Moby** list, VEC4* direction, const MATRIX4* frame,
                                  const VEC4* origin, bool search3D, const AutoAimParams* params, float reach);
// The best target of the search, or null.
Moby* PLAYER_FindAutoAimTarget(Player* p, VEC4* direction, const MATRIX4* frame, const VEC4* origin, bool search3D,
                               const AutoAimParams* params, float reach);
