// The challenges of the two level pairs 3/22 and 6/23: selection, win counts, prizes, texts and
// record words, all kept in game flag bytes of the persistent game state.
//
// Every query takes a challenge index (negative = the selected challenge) and a level number
// (255 = the level of this build); a level above 24 or the "no challenge" selections 4 and 5 make
// every query answer 0.
#pragma once
#include <cstdint>

constexpr uint32_t CHALLENGE_THIS_LEVEL = 255;

bool CHALLENGE_Resolve(int32_t* index, uint32_t* level);
int32_t CHALLENGE_GetSelected();  // 0 to 5
void CHALLENGE_Select(int32_t value);
void CHALLENGE_SetFlag(uint8_t value);
int32_t CHALLENGE_GetWinCount(int32_t index, uint32_t level);
uint32_t CHALLENGE_GetPrize(int32_t index, uint32_t level, int32_t wins);  // wins < 0: the current count
int32_t CHALLENGE_GetNameTextId(int32_t index, uint32_t level);
int32_t CHALLENGE_GetInfoTextId(int32_t index, uint32_t level);
uint32_t CHALLENGE_GetRecord(int32_t index, uint32_t level);
