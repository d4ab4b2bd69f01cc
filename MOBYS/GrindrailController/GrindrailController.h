// The grind-rail controller: up to twenty rails with the grind camera and damage tuning, and the
// services that every rail piece (gate, switch, bomb, lock) shares: the nearest-controller lookup,
// the box walk that brings pieces into play and takes them out, their collision-grid entry, the
// grind sound table and the hero's grind sparks. Pieces are in play only while the hero rides the
// rails of a lock; the hero's grind code drives them through these operations.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct Player;
struct SND_Positional;

// Level data (132 bytes).
struct GrindrailControllerPvars {
  VEC4 dir;            // written by Init: unit horizontal direction along the main rail
  CurveLink path;      // main rail; required
  float grindrailSp;   // the hero's grind code owns its meaning
  CurveLink secPaths[20];  // slot 19 always holds `path`
  float camDefaultLookLead, camDefaultDist, camDefaultHeight;  // -1000: the camera's own default
  float camDefaultAzimuth, camDefaultElevation;                // degrees
  float bombDamageFrac, gateDamageFrac;  // share of the maximum health lost per hit
};
static_assert(sizeof(GrindrailControllerPvars) == 132 && offsetof(GrindrailControllerPvars, secPaths) == 24 &&
              offsetof(GrindrailControllerPvars, bombDamageFrac) == 124);

// Private block: the box round all rails.
struct GrindrailControllerBox {
  VEC3 centre, half;
};
static_assert(sizeof(GrindrailControllerBox) == 24);

constexpr Signature GRINDRAIL_CONTROLLER_SIG = 0x4D4E4415;
constexpr Signature GRINDRAIL_GATE_SIG = 0x5E139936;
constexpr Signature GRINDRAIL_SWITCH_SIG = 0x2A3547B7;
constexpr Signature GRINDRAIL_BOMB_SIG = 0x663778B5;
constexpr uint32_t GRINDRAIL_PATHS = 20;
constexpr uint32_t GRINDRAIL_RESERVED_PATH = 19;

// Grid entry flags of a gate brought into play, and of a switch or bomb.
constexpr uint16_t GRINDRAIL_GATE_GRID_FLAGS = 0x1411;
constexpr uint16_t GRINDRAIL_PIECE_GRID_FLAGS = 0x1511;

struct GrindSoundRecord {
  Signature sound;
  float volume, nearDist, farDist, pitch;
};
constexpr int32_t GRIND_SOUND_COUNT = 6;
extern const GrindSoundRecord GrindSound_Table[GRIND_SOUND_COUNT];

extern const MobyClass GrindrailController_Class;

void GrindrailController_FixLinks(Moby* controller);
int32_t GrindrailController_Init(Moby* controller);
int32_t GrindrailController_GetTargetPoint(VEC3* out1, VEC3* out2, Moby* controller);
void GrindrailController_TypeLoad(MobyType* type);
GrindrailControllerBox* GrindrailController_Box(Moby* controller);
// The controller whose box holds the point and whose box centre is nearest to it (the first of
// equals); null with the 2000-unit box round the origin when no box holds it.
GrindrailControllerPvars* GrindrailController_FindNearest(VEC3* centreOut, VEC3* halfOut, const VEC3* point);

void GrindrailBomb_PlaySound(Moby* moby, int32_t index);
void GrindrailBomb_PlaySoundHandle(SND_Positional** handle, Moby* moby, int32_t index);
void GrindrailBomb_StopSound(SND_Positional* sound);
void GrindrailBomb_ResetSparkTimers(float acc[2]);
// One accumulator step of the sparks: the whole particles due this frame at the rate (0: none),
// the first one's share of the frame and the step between them; the fraction carries over.
int32_t GRINDRAIL_SparkStep(float* acc, float rate, float* first, float* step);
void GrindrailBomb_EmitGrindSparks(float acc[2], Player* hero, const VEC3* contactA, const VEC3* contactB,
                                   const VEC3* direction);

// ---- Shared by the rail pieces ----

// The level's type of that name signature, or null.
MobyType* GRINDRAIL_FindType(Signature name);
// Calls step for every active instance of the type (inside the box when one is given; faces count).
void GRINDRAIL_ForEach(Signature type, const VEC3* centre, const VEC3* half, void (*step)(Moby*));
// Makes the head a moby entry of its owner, out of the grid.
void GRINDRAIL_InitSlot(GridHandle* head, Moby* owner);
// Into the collision grid when not in it and the moby has bounds: fine grid when the box spans at
// most 8 units in x and z, else coarse.
void GRINDRAIL_LinkGrid(GridHandle* head, Moby* moby, uint16_t flags);
void GRINDRAIL_UnlinkGrid(GridHandle* head);
// In the grid: the entry's flags become (flags & andMask) | orMask.
void GRINDRAIL_SetCollFlags(GridHandle* head, uint32_t andMask, uint32_t orMask);
// The entry flags of a piece in the grid (0 when out of it).
uint16_t GRINDRAIL_GridFlags(const GridHandle* head);
