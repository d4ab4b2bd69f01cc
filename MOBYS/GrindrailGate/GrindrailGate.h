// The grind-rail gate: an energy barrier across a rail that blocks the hero while the rail pieces
// are in play, opening once every switch registered with it is on and closing again when one goes
// off. The hero's grind code tests the contact, deals the damage and knocks the hero back; the
// gate keeps the closedness, the contact flash and point that drive its drawn effect.
#pragma once
#include <cstddef>
#include <cstdint>

#include "EFFECTS/GrindGateFx.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"

struct GrindrailGatePvars {
  uint32_t pad[4];
};
static_assert(sizeof(GrindrailGatePvars) == 16);

struct GrindrailGateState {
  GridHandle head;
  int32_t memberCount;    // highest registered member plus one
  uint32_t registered;    // one bit per registered switch member
  uint32_t set;           // members switched on
  float closedness;       // 1 closed, 0 open
  float closeRate;        // per frame
  float flash, flashVelocity;
  float contact, contactRate;
  VEC3 contactPoint;
  GrindGateRingState rings[2];
  GrindGateDiscState discs[2];
};
static_assert(sizeof(GrindrailGateState) == 128 && offsetof(GrindrailGateState, rings) == 56);

enum : uint8_t { GRINDGATE_CLOSED = 0, GRINDGATE_OPEN = 1 };

extern const MobyClass GrindrailGate_Class;

int32_t GrindrailGate_Init(Moby* gate);
void GrindrailGate_Destroy(Moby* gate);
void GrindrailGate_Update(Moby* gate, float dt);
void GrindrailGate_ClearMembers(Moby* gate);
void GrindrailGate_TypeLoad(MobyType* type);
void GrindrailGate_PreDraw(void* gate);
GrindrailGateState* GrindrailGate_State(Moby* gate);

int32_t GrindrailGate_AddMember(Moby* gate, Moby* member, int32_t number);
void GrindrailGate_SetMember(Moby* gate, int32_t number, bool on);
void GrindrailGate_Activate(Moby* gate);
void GrindrailGate_Deactivate(Moby* gate);
void GrindrailGate_CollectOnSegment(const VEC3* centre, const VEC3* half);
void GrindrailGate_UpdateAll();
void GrindrailGate_SetCollFlags(Moby* gate, uint32_t andMask, uint32_t orMask);

// For the hero's grind code.
VEC3* GrindrailGate_GetScratchVerts();
void GrindrailGate_SetContactPoint(Moby* gate, const VEC3* point);
void GrindrailGate_EndContact(Moby* gate);
void GrindrailGate_SpawnEffect(const VEC3* point);
void GrindrailGate_GetLinks(Moby* gate, int32_t* memberCountOut, uint32_t* setMaskOut);
