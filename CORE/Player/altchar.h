// The alternate character (hero state 33): the hero object drives the level's alternate character
// moby instead of its own hero moby, with a small locomotion of its own (walk, jump, Rotorpack
// hover, a short attack, a first-person look), four points of health and a restart of the level
// when they run out. One character at a time: its record is file-static; the hero's subState holds
// its sub-mode.
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"

struct Moby;
struct GDE_Sound;
struct SND_Positional;

enum {
  ALT_IDLE = 0, ALT_WALK = 1, ALT_JUMP = 2, ALT_RISE = 3, ALT_AIR = 4, ALT_LAND = 5, ALT_ATTACK = 6, ALT_HURT = 7,
  ALT_AIR_HURT = 8, ALT_SPECIAL = 9, ALT_DEATH = 10, ALT_HOVER = 11, ALT_LOOK = 12,
};
// altFlags: what level code asks of the character, and what it keeps for one swing or frame.
enum : uint8_t { ALT_HIT = 0x01, ALT_LEAVE = 0x02, ALT_WANT_SPECIAL = 0x04, ALT_WANT_STATE = 0x08, ALT_GLOW = 0x10 };

struct AltCharState {
  int32_t pendingMode;  // applied at the end of the frame's sub-mode step, -1 none
  float pendingBlend;   // the blend of the idle animation a pending 0 starts
  VEC4 lastPos;
  float frameDist;
  float jumpHold;  // steps before holding jump again can start a hover
  Moby* rotorpack;
  SND_Positional* hoverSound;
  float pulsePhase;
  float glow;
  uint8_t flags;
  uint8_t colourIndex;
  uint8_t songNamed;  // the character named the level's song
  uint8_t fading;     // the fade after the death has started
  GDE_Sound* hover;
  GDE_Sound* cry;
};
AltCharState& ALTCHAR_State();

void ALTCHAR_Init(Player* p);
// The hero frame without a hero moby: the hero becomes the alternate character at once.
void ALTCHAR_StartDirect(Player* p);
void ALTCHAR_Enter(Player* p);
void ALTCHAR_Update(Player* p);
void ALTCHAR_TakeDamage(Player* p);
void ALTCHAR_CheckRequest(Player* p);
void ALTCHAR_Leave(Player* p);
int8_t ALTCHAR_GetAnimEvent();
// The hide hook of the hero moby in state 33.
void ALTCHAR_StopHoverSound();
// The death cry, played on the hero moby.
void ALTCHAR_PlayDeathCry(Player* p);
void ALTCHAR_BoneCallback(Moby* moby);
// The attack's hit test: objects near the point ahead of the character are damaged, at most 8
// and only until one swing has hit; how many were hit.
int32_t ALTCHAR_HitTest(Player* p);
