// The level's computer cutscene: once its start moby dies and its weapon pack has been taken, the
// camera flies from the view of the moment to a fixed viewpoint facing a computer tie, the
// computer breaks into three chunks and nine panels (six ties, three shrubs) that fly apart, and
// after six seconds the hero gets control back, turned towards the viewpoint. A pulsing red light
// stays there until the hero has passed continue point 3; a cutscene seen before (game flag 49)
// never plays, and its pieces are gone from view and collision at load.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"
#include "SHARED/maths.h"

// Level data: "TieLink computerWhole; ... VEC3 panelRotAxes[9];" (384 bytes).
struct Lvl06MapCutscenePvars {
  TieLink computerWhole;
  TieLink bigChunk1, bigChunk2, bigChunk3;  // hidden until the break
  TieLink panels[6];
  ShrubLink panels2[3];  // pieces 6 to 8
  MobyLink weaponPack;   // the cutscene waits until it is no longer active
  VEC3 startAt;          // written at start: the camera's forward row
  VEC3 startPos;         // written at start: the camera's position
  MobyLink startMoby;    // the cutscene starts when it begins dying
  MobyLink spawnWave;    // required; nothing else reads it
  float lightTimer;
  uint8_t lightState;  // LVL06CUT_LIGHT_*
  uint8_t contPoint;
  uint8_t pad[2];
  VEC3 bigChunk1Vel, bigChunk2Vel, bigChunk3Vel;  // units per frame
  VEC3 panelVels[9];
  VEC3 bigChunk1RotAxis, bigChunk2RotAxis, bigChunk3RotAxis;
  VEC3 panelRotAxes[9];
};
static_assert(sizeof(Lvl06MapCutscenePvars) == 384);
static_assert(offsetof(Lvl06MapCutscenePvars, panels2) == 40 && offsetof(Lvl06MapCutscenePvars, weaponPack) == 52);
static_assert(offsetof(Lvl06MapCutscenePvars, startMoby) == 80 && offsetof(Lvl06MapCutscenePvars, lightState) == 92);
static_assert(offsetof(Lvl06MapCutscenePvars, bigChunk1Vel) == 96 && offsetof(Lvl06MapCutscenePvars, panelVels) == 132);
static_assert(offsetof(Lvl06MapCutscenePvars, bigChunk1RotAxis) == 240);
static_assert(offsetof(Lvl06MapCutscenePvars, panelRotAxes) == 276);

enum : uint8_t { LVL06CUT_WAITING = 0, LVL06CUT_FLIGHT = 1, LVL06CUT_BREAKUP = 2, LVL06CUT_AFTER = 3 };
enum : uint8_t { LVL06CUT_LIGHT_RISE = 0, LVL06CUT_LIGHT_HOLD = 1, LVL06CUT_LIGHT_FALL = 2, LVL06CUT_LIGHT_OFF = 3 };
// The game flag that marks the cutscene as seen.
constexpr uint32_t LVL06CUT_SEEN_FLAG = 49;
// The level effect type of the break.
constexpr int32_t LVL06CUT_EFFECT = 13;

extern const MobyClass Lvl06MapCutscene_Class;

int32_t Lvl06MapCutscene_Init(Moby* cutscene);
void Lvl06MapCutscene_Update(Moby* cutscene, float dt);
void Lvl06MapCutscene_TypeLoad(MobyType* type);
// Random launch values of a chunk and of a panel.
void Lvl06MapCutscene_LaunchChunk(Moby* cutscene, VEC3* velocity, VEC3* axis);
void Lvl06MapCutscene_LaunchPanel(Moby* cutscene, VEC3* velocity, VEC3* axis);
// One frame of a flying piece: gravity, the move and a turn of angle about the axis.
void Lvl06MapCutscene_MovePiece(MATRIX4* piece, VEC3* velocity, const VEC3* axis, float angle);
