// The ride (hero state 13): the hero stands on a board and races a course of the ride controller:
// steering, pitch, jumps, spin and flip tricks in the air, boost pulses paid from an energy pool,
// speed-up and slow-down floors, crashes into walls and the set-back onto the course after one.
// One ride at a time: its record is file-static. The hero's subState holds the ride's sub-mode.
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/motion.h"
#include "SHARED/maths.h"

struct Moby;
struct GDE_Sound;
struct SND_Positional;

enum { RIDE_GROUND = 2, RIDE_FLYING = 3, RIDE_JUMPING = 4, RIDE_THROWN = 5 };
enum { RIDE_TRICK_NONE = 0, RIDE_TRICK_SPIN_LEFT = 1, RIDE_TRICK_SPIN_RIGHT = 2, RIDE_TRICK_FLIP = 3 };
enum { RIDE_BOOST_RELEASED = 0, RIDE_BOOST_EMPTY = 1, RIDE_BOOST_ON = 2 };
enum { RIDE_SOUND_START, RIDE_SOUND_SLOW, RIDE_SOUND_GROUND, RIDE_SOUND_AIR, RIDE_SOUND_TAKEOFF, RIDE_SOUND_LAND,
       RIDE_SOUND_CRASH, RIDE_SOUND_COUNT };

// What the ride controller's level code answers and is told. The level layer that owns ride
// courses is not part of this game: the slots hold the empty hooks unless something arms them.
struct RideHooks {
  int32_t (*permit)(uint32_t controller, float value);  // climbing and flight allowed
  void (*start)(uint32_t controller);                   // a boost pulse began
  void (*signal)(uint32_t controller);                  // boost let go after pressing it empty
  void (*subMode4)(uint32_t controller);                // a jump began
  void (*boardA)(Moby* board);
  void (*boardB)(Moby* board);                          // each step on the ground and in flight
  void (*boardAnim)(Moby* board, int32_t mode);         // 0 riding, 1 boosting, 2 flying
};

// What the hero reads of a ride controller's pvars.
struct RideControllerPvars {
  MotionCurve* curves[8];  // one course per challenge selection
  uint8_t selection[8];    // the selection a curve belongs to; 5 matches every selection
  uint8_t unused40[4];
  uint32_t hookWord;       // handed to the controller's hooks
};
static_assert(sizeof(void*) != 4 || sizeof(RideControllerPvars) == 48, "the controller's pvars layout");

struct RideState {
  VEC3 groundNormal;
  VEC3 drift;
  VEC3 thrownPos, crashPos, throwVel;
  MotionSpring bank, pitch;
  MotionSpring lean, leanX, leanY, leanZ;
  MotionSpring spin, flip;
  MotionSpring driftSpring;
  float slopeFactor, radius, boost, jumpSpeed, flips, spins, pitchInput;
  uint8_t surface, surfaceLatch, trick;
  float crashTimer, fadeTimer;
  ANIM_MobyHook savedBoneCallback;
  uint8_t savedBoneCallbackSet;
  Moby* controller;
  Moby* board;
  Moby* secondBoard;
  SND_Positional* engine;
  GDE_Sound* engineSound;
  GDE_Sound* sounds[RIDE_SOUND_COUNT];
  float boostTimer, airTime, forcedTimer, jumpCooldown, jumpBuffer, noPermitFrames;
  float startCountdown;
  uint8_t startArmed, forcedStart, animOverride, boostButton;
  // The outside modifiers: a speed factor and a push, each for a count of frames.
  float speedModifier, speedModifierFrames;
  VEC3 push;
  float pushFrames;
  uint8_t fading;  // the fade to black after a crash has started
  RideHooks hooks;
};

RideState& RIDE_State();
// The rider's collision radius: 0.45 up to the base speed, growing to 0.9 at the speed cap.
float RIDE_RadiusForSpeed(float speed);

void RIDE_Init(Player* p);
// The hero frame's start test: counts down an armed ride and requests state 13 when it runs out.
void RIDE_CheckStart(Player* p);
// State 13's enter action (placeOnCourse 1), and the set-back after a crash (0).
void RIDE_Enter(Player* p, int32_t placeOnCourse);
void RIDE_Update(Player* p);
void RIDE_SetSubMode(Player* p, int32_t from, int32_t to);
void RIDE_Crash(Player* p);
// The death trigger of a ride course: the hero is thrown off (unless it already is).
void RIDE_ForceKind5();
// Boost energy for a trick: a negative amount means the default gain; kept within 0 .. 600.
void RIDE_AddBoost(float amount);
void RIDE_BoneCallback(Moby* moby);
