// Media of the level: MovieTrigger plays a level movie when the hero walks into its volume,
// IntroMovie plays one as the level starts (optionally only when entered from a given level),
// PositionalSound plays a sound at its place while, or when, the hero is in its area. A level
// movie's letter is the moby's placed state byte; each plays once per save (its seen bit).
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct GDE_Sound;
struct SND_Positional;

struct MovieTriggerPvars {
  TriggerLink trigger;
  uint32_t pad[3];
};
static_assert(sizeof(MovieTriggerPvars) == 16);

struct IntroMoviePvars {
  uint32_t fromLevel;  // 0: any; else only when the level last left is this one
  uint32_t pad[3];
};
static_assert(sizeof(IntroMoviePvars) == 16);

struct PositionalSoundPvars {
  Signature soundSig;
  TriggerLink activeArea;
  GDE_Sound* pGDESound;  // resolved at Init
  SND_Positional* pSound;  // the playing sound, null when none
  float nearRadius, farRadius;  // 0: the sound's own
  uint8_t bIsLooping;  // 1: while inside; 0: once on entry
  uint8_t pad[15];
};
static_assert(sizeof(PositionalSoundPvars) == 40);

extern const MobyClass MovieTrigger_Class;
extern const MobyClass IntroMovie_Class;
extern const MobyClass PositionalSound_Class;

constexpr int32_t INTROMOVIE_RESTORE_FRAMES = 20;

// The flag byte of the 16-bit seen word of the level's movies (levels 22 and 23 share others').
uint32_t MOVIE_SeenFlagByte(int32_t level);
bool MOVIE_IsSeen(int32_t level, uint32_t letter);

int32_t MovieTrigger_Init(Moby* trigger);
void MovieTrigger_Update(Moby* trigger, float dt);
int32_t IntroMovie_Init(Moby* intro);
void IntroMovie_Update(Moby* intro, float dt);
int32_t PositionalSound_Init(Moby* sound);
void PositionalSound_Update(Moby* sound, float dt);
