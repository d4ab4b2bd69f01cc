// The hero's movement modes that level geometry and level objects lead into: ledge hang (24),
// zip line (25), slide (26), water surface (27, entered through 28), gripboots (31) and crank
// (22). The state machine calls their enter, update and exit actions; their fields live in the
// record's mode blocks.
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"
#include "ENGINE/motion.h"
#include "SHARED/maths.h"

struct Moby;

// ---- Ledge hang ----
struct LedgeBlock {
  VEC4 heading0;     // the heading at the grab
  VEC3 in;           // into the wall
  VEC3 side;         // along the edge
  int32_t request;   // requested sub-state
  float startY, hangY, blendSteps, blendCount, top;
  float approach;    // the wall distance at the grab, then the step toward the wall
  float cooldown;    // steps before the next grab test
  MotionSpring shimmy;
};
static_assert(sizeof(LedgeBlock) <= sizeof(Player::ledgeBlock));

LedgeBlock& LEDGE_Block(Player* p);
const LedgeBlock& LEDGE_Block(const Player* p);
void LEDGE_Init(Player* p);
// Back to the first reach trim (the trims cycle across all grab tests).
void LEDGE_ResetTrims();
bool LEDGE_TryGrab(Player* p);
void LEDGE_EnterState(Player* p);
void LEDGE_UpdateState(Player* p);

// ---- Slide ----
struct SND_Positional;
// One slide at a time: its controller, the place on the path, the position spring's velocity, the
// camera height, the run-out point and the kept sound.
struct SlideState {
  Moby* controller;
  int32_t segment;
  float segmentDist, segmentStart, dist;
  VEC3 posVel;
  float camHeight;
  VEC3 endTarget;
  SND_Positional* sound;
};
const SlideState& SLIDE_GetState();
void SLIDE_Init(Player* p);
void SLIDE_LevelStart();
Moby* SLIDE_CheckStart(Player* p);
void SLIDE_EnterState(Player* p);
void SLIDE_UpdateState(Player* p);
// The exit action of 26: the kept slide sound stops.
void SLIDE_ExitState(Player* p);

// ---- Water surface ----
// The jump-out timer at entry: the one level whose pool is entered from a long drop waits longer.
float WATER_JumpOutTime(int32_t level);
void WATER_CreateEmitters();
void WATER_EnterState(Player* p, float sink);
void WATER_UpdateState(Player* p);
void WATER_OnDamage(Player* p);

// ---- Gripboots ----
struct GripbootsBlock {
  VEC4 lastPos;  // the hero moby's position at the end of the last step
  VEC4 jumpVel;  // along the surface normal, added to the position every step
  int32_t request;
  float moved;   // distance moved in the surface plane in the last step
};
static_assert(sizeof(GripbootsBlock) <= sizeof(Player::gripbootsBlock));
GripbootsBlock& MAGNA_Block(Player* p);
// Down the up axis from lift above the point, at most reach: 0 on a surface within near (its point
// written), 1 a surface farther, 4 nothing; the kind 3 for a magnetic surface, else 4.
int32_t MAGNA_ProbeSurface(const VEC3& point, const VEC3& up, VEC3* out, CollisionResult* contact, int32_t* kind,
                           float nearDist, float lift, float reach);
// The landing's hold time for a speed along the normal.
float MAGNA_LandingImpact(float v);
// The held weapon's own requests: a shot takes the weapon pose (or, walking, an upper-body
// overlay), the VeruvEvizez stance the gadget pose.
void MAGNA_CheckWeaponAction(Player* p);
void MAGNA_EnterState(Player* p);
void MAGNA_UpdateState(Player* p);
void MAGNA_ExitState(Player* p);
void MAGNA_OnDamage(Player* p);
// Frames the hero the way the gripboots do (1 for the hero, else 0).
int32_t PLAYER_CameraOnHero(Player* p);

// ---- Zip line ----
// What the hero reads of a zip-line controller's pvars.
struct ZipLinePvars {
  VEC3 direction;  // the motion along the cable per unit of speed
  VEC4 facing;     // the hero's heading on the cable
  void* path;  // the cable (a level curve): its first point is the start
  float length;
  float camYaw, camDistance, camHeight, camLookHeight;
};
struct SND_Positional;
// One zip line at a time: the controller, the sub-state (0 outside the mode), the attach blend,
// distance and speed, where the hero grabbed the cable and the kept slide sound.
struct ZipState {
  Moby* controller;
  int32_t state;
  float attachSteps, travelled, speed;
  VEC4 startHeading, startPos;
  SND_Positional* sound;
};
ZipState& ZIPLINE_State();
void ZIPLINE_Init(Player* p);
bool ZIPLINE_FindController(Player* p);
// The controller is taken when its facing points along the hero's forward axis.
bool ZIPLINE_Take(Player* p, Moby* controller);
void ZIPLINE_EnterState(Player* p);
void ZIPLINE_UpdateState(Player* p);
// The exit action of 25: the kept slide sound stops, the sub-state is cleared.
void ZIPLINE_ExitState(Player* p);

// ---- Crank ----
struct CrankBlock {
  int32_t request;
  Moby* target;      // the object being cranked
  int32_t turnTimer; // steps left of the last valid stick turn
  VEC3 startPos;     // where the hero stood when the crank started
  float progress;    // turning done, 1/30 a turning step
};
static_assert(sizeof(CrankBlock) <= sizeof(Player::crankBlock));
CrankBlock& CRANK_Block(Player* p);
void CRANK_Init(Player* p);
// The crank object among the mobys round the hero, in order: null when an enemy stands in front.
Moby* CRANK_PickTarget(Player* p, Moby* const* mobys, int32_t count);
bool CRANK_FindTarget(Player* p);
void CRANK_EnterState(Player* p);
void CRANK_UpdateState(Player* p);
void CRANK_ExitState(Player* p);
