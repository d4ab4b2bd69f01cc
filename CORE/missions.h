// The missions of levels 1 to 10. Their states are rebuilt from the persistent game state in every
// run (a row every other frame of play), so they need no storage of their own.
#pragma once
#include <cstdint>

constexpr uint32_t MISSION_ROW_COUNT = 11;  // rows by level; row 0 is empty

enum : uint32_t { MISSION_WAITING = 1, MISSION_ACTIVE = 2, MISSION_COMPLETED = 3 };
enum : uint8_t { MISSION_MAIN = 0, MISSION_SECONDARY = 1 };
constexpr uint8_t MISSION_ANY_KIND = 2;

using MissionConditionFn = int (*)(uint32_t b);

// A start or completion condition: type, a and b as the table stores them; types 3 and 8 hold a
// function in place of a.
struct MissionCondition {
  uint32_t type;
  union {
    uint32_t a;
    MissionConditionFn fn;
  };
  uint32_t b;
};
static_assert(sizeof(MissionCondition) == 12);

struct MissionRecord {
  uint8_t kind;
  uint8_t pad[3];
  uint32_t titleText;
  uint32_t descriptionText;
  uint32_t state;
  int32_t order;  // sort key of the lists, higher first
  MissionCondition start;
  MissionCondition completion;
  void* const* markers;  // null-terminated list of the mission's HUD markers, or null
  uint32_t level;
  uint32_t number;
  uint8_t pad2[8];
};
static_assert(sizeof(MissionRecord) == 64);

struct MissionRow {
  MissionRecord* records;
  uint32_t count;
};

bool MISSION_TestCondition(uint32_t type, uint32_t a, uint32_t b);
bool MISSION_UpdateRow(uint32_t row);
void MISSION_UpdateAll();
void MISSION_FrameCheck();
uint32_t MISSION_GetListSize(int32_t row, uint8_t kind, bool excludeCompleted);
uint32_t MISSION_GetList(MissionRecord** out, int32_t row, uint8_t kind, bool excludeCompleted);
MissionRecord* MISSION_PickDisplayEntry(uint32_t row);
int MISSION_IsFirstChallengeWon(uint32_t b);

// The row's records (an empty row for numbers past the table).
MissionRow MISSION_GetRow(uint32_t row);
// Puts every state and the frame check back where a run of the module starts.
void MISSION_Reset();
