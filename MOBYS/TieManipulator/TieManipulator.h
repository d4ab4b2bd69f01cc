// Two moby types that make static scenery move or collide like an object. A TieManipulator
// animates up to eight ties: each spins about its own axes, swings along x, y and z with an
// eased back-and-forth motion and its own phase, and may pulse in scale; its ties leave the
// collision grid. A GenericTieForm stands in the level like a tie (it never updates) but keeps a
// grid entry, so the hero collides with it, and relinks it when its owner moves it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/grid.h"
#include "ENGINE/moby.h"

// Level data: "TieLink tie[ 8 ]; ... u32 linkCount;" (512 bytes).
struct TieManipulatorPvars {
  TieLink tie[8];
  float xAxis, yAxis, zAxis;  // degrees per second
  float xRot, yRot, zRot;     // written at Init: radians per frame
  float xSpan, ySpan, zSpan;
  float xCounter, yCounter, zCounter;
  float speed;
  float speedPerFrame;
  float curviness;
  float curvPar;
  float scaleSpeed;
  float scaleSpeedPerFrame;
  float scaleMax;
  float scaleCounter;
  float xPerc[8], yPerc[8], zPerc[8];
  float xPar[8], yPar[8], zPar[8];
  float xStart[8], yStart[8], zStart[8];
  MATRIX4* pMat[8];
  MATRIX4 scaleMatrix;
  float drawDistance;
  float updateDistance;
  float inverseScale;
  uint32_t linkCount;
};
static_assert(sizeof(TieManipulatorPvars) == 512);
static_assert(offsetof(TieManipulatorPvars, speed) == 80 && offsetof(TieManipulatorPvars, xPerc) == 112);
static_assert(offsetof(TieManipulatorPvars, pMat) == 400 && offsetof(TieManipulatorPvars, scaleMatrix) == 432);
static_assert(offsetof(TieManipulatorPvars, linkCount) == 508);

extern const MobyClass TieManipulator_Class;
extern const MobyClass GenericTieForm_Class;

// span x (w b + (1 - w)(3b^2 - 2b^3)), b the triangle wave 0 -> 1 -> 0 over one cycle of t.
float TieManipulator_Ease(float span, float t, float curviness);
int32_t TieManipulator_Init(Moby* manipulator);
void TieManipulator_Destroy(Moby* manipulator);
void TieManipulator_Update(Moby* manipulator, float dt);

// The form's private block: its grid entry.
struct GenericTieFormState {
  GridNode grid;
};
int32_t GenericTieForm_Init(Moby* form);
void GenericTieForm_Destroy(Moby* form);
void GenericTieForm_Update(Moby* form, float dt);
void GenericTieForm_Link(Moby* form);
void GenericTieForm_Moved(Moby* form);
