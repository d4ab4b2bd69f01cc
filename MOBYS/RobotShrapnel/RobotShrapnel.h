// Debris of destroyed robots: pieces spawned at joints of the dying robot that fly off, spin,
// bounce, trail smoke, throw sparks, puff on the ground and fade. HeadShrapnel serves the robot
// head with three fixed pieces; RobotShrapnel takes its pieces, joints, motion and looks from the
// caller (the sentry turret, the medic). The heavy torso's pieces (HeavyTorsoShrapnel) fly the
// same way through the helpers here.
#pragma once
#include <cstdint>

#include "EFFECTS/sprites.h"
#include "ENGINE/moby.h"
#include "ENGINE/shrapnel.h"

// The start of every debris piece's private block.
struct DebrisPiece {
  ShrapnelPiece piece;
  float trail;  // the smoke trail's sprite accumulator
};
static_assert(sizeof(DebrisPiece) == 40);

struct RobotShrapnelState {
  DebrisPiece debris;
  const FX_BurstDesc* burst;
  const FX_TrailDesc* trailDesc;
  const ShrapnelPhysics* physics;
};

extern const MobyClass HeadShrapnel_Class;
extern const MobyClass RobotShrapnel_Class;

// The level's type of that class name, or null.
MobyType* DEBRIS_FindLevelType(const char* name);
// Spawns one piece of the type with the form at the source's joint, launched outward from the
// source at a random elevation in [pi/4, pi/3); null when the type is missing or full.
Moby* DEBRIS_SpawnPiece(MobyType* type, Moby* source, Signature form, int32_t joint, const ShrapnelParams* params);
// The smoke trail and sparks in flight, the puffs on the ground, for a piece still alive.
void DEBRIS_Effects(Moby* piece, DebrisPiece* debris, const ShrapnelPhysics* physics, const FX_BurstDesc* burst,
                    const FX_TrailDesc* trail);

void HeadShrapnel_Spawn(Moby* head);
void RobotShrapnel_Spawn(Moby* source, int32_t count, const Signature* forms, const int32_t* joints,
                         int32_t effectFlag, const ShrapnelParams* params, const FX_BurstDesc* burst,
                         const FX_TrailDesc* trail, const ShrapnelPhysics* physics);

int32_t HeadShrapnel_Init(Moby* piece);
void HeadShrapnel_Update(Moby* piece, float dt);
int32_t RobotShrapnel_Init(Moby* piece);
void RobotShrapnel_Update(Moby* piece, float dt);
