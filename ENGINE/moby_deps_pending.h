// Calls of the moby engine into subsystems that are not built yet (the level flow's gone mask and
// experience budget, the hero's statistics): empty functions that report to the stub recorder
// (CORE/stub_recorder.h), whose answer is their result. Replaced by those subsystems' own files
// as they land.
#pragma once
#include <cstdint>

struct Moby;

// Level flow: whether the placed moby is gone for good in this level run; the level's
// experience budget.
int32_t LEVEL_IsMobyGone(const Moby* moby);
uint32_t LEVEL_GetExperienceBudget();

// The hero's statistics record (its u16 kill tally at byte 6).
uint8_t* PLAYER_GetStatistics();

// Asset loader: the sound definition of a signature, null when the sound is missing.
struct GDE_Sound;
GDE_Sound* LOADER_FixupSound(uint32_t signature);

// Hero: the robot-companion backpack moby the hero holds (null for none).
Moby* PLAYER_GetCogsyPack();
// Hero: the alternate character's current animation event value.
int8_t ALTCHAR_GetAnimEvent();
