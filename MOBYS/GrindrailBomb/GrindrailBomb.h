// The grind-rail bomb: sits on a rail and, while the rail pieces are in play, shows as a spinning,
// red-pulsing lightweight model with a glow and stands in the collision grid. The hero's grind
// code takes the hit and explodes it; an explosion's chain blast grows and sets off every bomb it
// touches. The bomb moby is never drawn, animated or updated itself: its visuals are actors, and an
// exploded bomb comes back at the next activation.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/actor.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct GrindrailBombModel {
  MATRIX34 matrix;  // rotation rows scaled by the model's scale, translation the bomb's position
  float cullRadius;
  Moby* owner;      // null: removed on the next update
  VEC2 spin;        // unit length
};
static_assert(sizeof(GrindrailBombModel) == 64);

struct GrindrailBombBlast {
  VEC3 centre;
  float age;  // 0 at the start, += 1/7 a frame
};
static_assert(sizeof(GrindrailBombBlast) == 16);

struct GrindrailBombState {
  GridHandle head;
  GrindrailBombModel* model;  // null without one
};
static_assert(sizeof(GrindrailBombState) == 12);

// One bomb-model class per form of the type.
struct GrindrailBombModelClass {
  ActorClass actors;
  LW_Model lw;
};
static_assert(sizeof(GrindrailBombModelClass) == 228);

constexpr float GRINDBOMB_BLAST_RADIUS = 2.5f;
constexpr float GRINDBOMB_MODEL_DISTANCE = 128.0f;

extern const MobyClass GrindrailBomb_Class;

int32_t GrindrailBomb_Init(Moby* bomb);
void GrindrailBomb_Destroy(Moby* bomb);
int32_t GrindrailBomb_Damage(Moby* bomb, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                             Moby* source, float amount);
void GrindrailBomb_TypeLoad(MobyType* type);
GrindrailBombState* GrindrailBomb_State(Moby* bomb);

void GrindrailBomb_CollectOnSegment(const VEC3* centre, const VEC3* half);
void GrindrailBomb_UpdateAll();
void GrindrailBomb_SetCollFlags(Moby* bomb, uint32_t andMask, uint32_t orMask);
void GrindrailBomb_GetBoundingSphere(VEC4* out, Moby* bomb);
void GrindrailBomb_Explode(Moby* bomb);
void GrindrailBomb_ExplodeEx(Moby* bomb, bool chain);
GrindrailBombModel* GrindrailBomb_AllocModel(Moby* bomb);
void GrindrailBomb_SpawnChainBlast(const VEC3* centre);

// The actor classes (for tests and benchmarks): the chain blasts, and the model class of a form.
ActorClass* GrindrailBomb_BlastClass();
GrindrailBombModelClass* GrindrailBomb_ModelClass(int32_t form);
int32_t GrindrailBomb_ModelClassCount();
