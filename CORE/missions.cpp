/*
 * Keeps a working copy of a fixed mission table and moves each mission from waiting to active to
 * completed as conditions read from the game state come true. MISSION_FrameCheck walks the rows
 * one at a time during play, while MISSION_UpdateAll does them in one go; both go through
 * MISSION_UpdateRow. The list and display functions only read the states left by the last update
 * and return pointers into the shared table, so an update has to run before they show recent
 * progress.
 */
#include "CORE/missions.h"

#include <algorithm>

#include "CORE/challenges.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/armor.h"
#include "CORE/Player/ride.h"
#include "HUD/helpbox.h"

namespace {

constexpr uint32_t kFlagAllMissionsHelp = 128;  // 16-bit flag: bit n = row n may still announce

// Gives the counter query the signature of a condition callback; the argument is ignored.
int CounterDone(uint32_t) { return GS_MissionCounterDone(); }

void* const kNoMarkers[1] = {nullptr};  // the HUD hangs its markers on missions later

// Leaves a as the union's active member, so it must not be used for types 3 and 8, where Holds
// reads fn.
constexpr MissionCondition C(uint32_t type, uint32_t a = 0, uint32_t b = 0) {
  MissionCondition c{};
  c.type = type;
  c.a = a;
  c.b = b;
  return c;
}

// Stores the callback itself as the union's active member; a constant expression could not turn
// its address into the integer a.
constexpr MissionCondition Fn(MissionConditionFn fn) {
  MissionCondition c{};
  c.type = 3;
  c.fn = fn;
  c.b = 0;
  return c;
}

// Type 7 has no case in MISSION_TestCondition and falls to its default, so it holds at no time.
constexpr MissionCondition Never = C(7);

// Every record starts with order 0, so lists keep table order until some holder of a record
// changes it.
constexpr MissionRecord R(uint32_t level, uint8_t kind, uint32_t title, uint32_t description, uint32_t state,
                          MissionCondition start, MissionCondition completion, uint32_t number, bool markers) {
  MissionRecord r{};
  r.kind = kind;
  r.titleText = title;
  r.descriptionText = description;
  r.state = state;
  r.order = 0;
  r.start = start;
  r.completion = completion;
  r.markers = markers ? kNoMarkers : nullptr;
  r.level = level;
  r.number = number;
  return r;
}

constexpr uint32_t kMissionCount = 69;

struct MissionTable {
  MissionRecord records[kMissionCount];
};

constexpr uint8_t M = MISSION_MAIN, S = MISSION_SECONDARY;

// Records must stay grouped by level in row order, because kRowFirst and kRowCount cut the table
// by position. Those given state 2 with Never twice are active from the start and stay so.
// Missions chain by sharing a condition: bit 4 of (1, 2) completes the second of row 2 and starts
// the first of row 3.
constexpr MissionTable kInitialTable = {{
    R(1, M, 638, 639, 1, C(1, 1, 0), C(1, 1, 1), 1, true),
    R(1, M, 640, 641, 1, C(1, 1, 1), C(1, 1, 2), 2, true),
    R(1, S, 0, 0, 2, Never, Never, 0, true),
    R(1, S, 0, 0, 1, C(4, 2), Never, 0, true),
    R(1, S, 0, 0, 1, C(2, 23), C(10, 1, 1), 0, true),
    R(1, S, 0, 0, 1, C(2, 23), C(10, 1, 2), 0, true),
    R(1, S, 0, 0, 1, C(2, 23), C(9, 0), 0, true),
    R(1, S, 0, 0, 1, C(2, 23), C(9, 2), 0, true),

    R(2, M, 642, 643, 1, C(1, 2, 0), C(1, 2, 3), 3, true),
    R(2, M, 644, 645, 1, C(1, 2, 3), C(1, 2, 4), 24, true),
    R(2, S, 0, 0, 2, Never, Never, 0, true),
    R(2, S, 0, 0, 1, C(2, 23), C(9, 7), 0, true),
    R(2, S, 0, 0, 1, C(2, 23), C(10, 2, 1), 0, true),
    R(2, S, 0, 0, 1, C(2, 23), C(10, 2, 2), 0, true),
    R(2, S, 0, 0, 1, C(2, 23), C(9, 1), 0, true),
    R(2, S, 0, 0, 1, C(4, 2), Never, 0, true),

    R(3, M, 646, 647, 1, C(1, 2, 4), C(0, 47, 0xFF), 5, false),
    R(3, S, 646, 647, 1, C(4, 3), C(1, 3, 3), 5, true),
    R(3, M, 648, 649, 1, C(1, 3, 3), Fn(MISSION_IsFirstChallengeWon), 6, true),
    R(3, M, 650, 651, 1, C(0, 47, 0xFF), C(1, 3, 2), 4, true),
    R(3, S, 0, 0, 2, Never, Never, 0, true),
    R(3, S, 0, 0, 2, Never, Never, 0, true),
    R(3, S, 0, 0, 1, C(2, 23), C(10, 3, 1), 0, true),
    R(3, S, 0, 0, 1, C(2, 23), C(10, 3, 2), 0, true),
    R(3, S, 0, 0, 1, C(2, 23), C(10, 3, 3), 0, true),
    R(3, S, 0, 0, 1, C(2, 23), C(9, 3), 0, true),
    R(3, S, 0, 0, 1, C(2, 23), C(9, 3), 0, true),

    R(4, M, 652, 653, 1, C(1, 4, 0), C(1, 4, 1), 8, true),
    R(4, M, 654, 655, 1, C(1, 4, 0), Fn(CounterDone), 9, true),
    R(4, M, 658, 659, 1, C(1, 4, 1), C(4, 15), 7, true),
    R(4, S, 0, 0, 2, Never, Never, 0, true),
    R(4, S, 0, 0, 1, C(2, 23), C(10, 4, 1), 0, true),

    R(5, M, 660, 661, 1, C(1, 5, 0), C(1, 5, 2), 23, true),
    R(5, S, 0, 0, 2, Never, Never, 0, true),
    R(5, S, 0, 0, 1, C(2, 23), C(10, 5, 1), 0, true),
    R(5, S, 0, 0, 1, C(2, 23), C(10, 5, 2), 0, true),
    R(5, S, 0, 0, 1, C(2, 23), C(10, 5, 3), 0, true),

    R(6, M, 662, 663, 1, C(1, 6, 0), C(0, 49, 0x1), 10, true),
    R(6, M, 666, 667, 1, C(1, 6, 0), C(1, 6, 2), 11, false),
    R(6, M, 668, 669, 1, C(1, 6, 3), C(1, 6, 4), 12, false),
    R(6, S, 0, 0, 2, Never, Never, 0, true),
    R(6, S, 0, 0, 1, C(2, 23), C(10, 6, 1), 0, true),
    R(6, S, 0, 0, 1, C(2, 23), C(9, 11), 0, true),

    R(7, M, 670, 671, 1, C(1, 7, 0), C(6, 50, 3), 15, false),
    R(7, M, 674, 675, 1, C(1, 7, 0), C(6, 115, 1), 13, false),
    R(7, M, 676, 677, 1, C(6, 50, 3), C(1, 7, 2), 14, true),
    R(7, S, 0, 0, 2, Never, Never, 0, true),
    R(7, S, 0, 0, 1, C(2, 23), C(10, 7, 1), 0, true),
    R(7, S, 0, 0, 1, C(2, 23), C(10, 7, 2), 0, true),
    R(7, S, 0, 0, 1, C(2, 23), C(10, 7, 3), 0, true),
    R(7, S, 0, 0, 1, C(2, 23), C(9, 3), 0, true),

    R(8, M, 678, 679, 1, C(1, 7, 2), C(1, 8, 1), 16, true),
    R(8, M, 680, 681, 1, C(1, 8, 1), C(1, 8, 2), 17, false),
    R(8, M, 682, 683, 1, C(4, 8), C(0, 118, 0xFF), 18, false),
    R(8, S, 0, 0, 2, Never, Never, 0, true),
    R(8, S, 0, 0, 1, C(2, 23), C(10, 8, 1), 0, true),
    R(8, S, 0, 0, 1, C(2, 23), C(10, 8, 2), 0, true),
    R(8, S, 0, 0, 1, C(2, 23), C(9, 13), 0, true),
    R(8, S, 0, 0, 2, Never, Never, 0, true),

    R(9, M, 684, 685, 1, C(1, 9, 0), C(1, 9, 1), 19, true),
    R(9, M, 686, 687, 1, C(1, 9, 1), C(5, 10), 20, true),
    R(9, S, 0, 0, 2, Never, Never, 0, true),
    R(9, S, 0, 0, 1, C(2, 23), C(10, 9, 1), 0, true),
    R(9, S, 0, 0, 1, C(2, 23), C(10, 9, 2), 0, true),
    R(9, S, 0, 0, 1, C(2, 23), C(9, 16), 0, true),

    R(10, M, 688, 689, 1, C(1, 8, 5), C(1, 10, 2), 22, true),
    R(10, M, 690, 691, 1, C(1, 10, 2), C(1, 10, 6), 21, false),
    R(10, S, 0, 0, 2, Never, Never, 0, true),
    R(10, S, 0, 0, 1, C(2, 23), C(10, 10, 1), 0, true),
}};

// First record and count of each row.
constexpr uint32_t kRowFirst[MISSION_ROW_COUNT] = {0, 0, 8, 16, 27, 32, 37, 43, 51, 59, 65};
// Each first index is the sum of the counts before it: row 3 starts at 8 + 8 = 16 and its 11
// records put row 4 at 27. A record added to a row changes its count, every later first index and
// kMissionCount.
constexpr uint32_t kRowCount[MISSION_ROW_COUNT] = {0, 8, 8, 11, 5, 5, 6, 8, 8, 6, 4};

// The default values are the state at the start of a run; MISSION_Reset relies on them.
struct MissionState {
  MissionTable table = kInitialTable;
  uint16_t rowCounter = 0;
  int32_t parity = 0;
  uint8_t rowComplete = 0;
};
MissionState s_mission;

// Calls function conditions through the union's fn member and passes the rest on as plain numbers.
// A null function does not hold.
bool Holds(const MissionCondition& c) {
  if (c.type == 3 || c.type == 8) return c.fn && c.fn(c.b) != 0;
  return MISSION_TestCondition(c.type, c.a, c.b);
}

// Waiting records pass even when completed ones are excluded; MISSION_GetList filters them out
// itself.
bool Matches(const MissionRecord& r, uint8_t kind, bool excludeCompleted) {
  return (kind == MISSION_ANY_KIND || r.kind == kind) && !(excludeCompleted && r.state == MISSION_COMPLETED);
}

// Calls f for each record of the row, or of every row for -1; nothing for other numbers.
template <typename F>
void ForEachRecord(int32_t row, F&& f) {
  uint32_t first = 1, last = MISSION_ROW_COUNT - 1;
  if (row != -1) {
    // The range check comes before the cast to unsigned, so -2 and 11 both visit nothing.
    if (row < 0 || row >= static_cast<int32_t>(MISSION_ROW_COUNT)) return;
    first = last = static_cast<uint32_t>(row);
  }
  for (uint32_t r = first; r <= last; ++r) {
    MissionRow records = MISSION_GetRow(r);
    for (uint32_t i = 0; i < records.count; ++i) f(records.records[i]);
  }
}

}  // namespace

// The pointer leads into the live table, so writes through it change the missions. Row 0 gives a
// non-null pointer with count 0, so callers must go by the count.
MissionRow MISSION_GetRow(uint32_t row) {
  if (row >= MISSION_ROW_COUNT) return {nullptr, 0};
  return {&s_mission.table.records[kRowFirst[row]], kRowCount[row]};
}

// Assigns in place: record pointers handed out earlier stay valid, but their states and order
// values go back to the initial ones.
void MISSION_Reset() { s_mission = MissionState{}; }

int MISSION_IsFirstChallengeWon(uint32_t) { return CHALLENGE_GetWinCount(0, 3) != 0; }

bool MISSION_TestCondition(uint32_t type, uint32_t a, uint32_t b) {
  switch (type) {
    // Only the low byte of b counts, so 0x110 tests the same as 0x10.
    case 0: return GS_GetFlag(a, static_cast<uint8_t>(b)) != 0;
    // Maps a to the 16-bit flag at 2a + 2: a = 4, b = 1 reads bit 1 of flag 10.
    case 1: return GS_GetFlagBit16(2u * a + 2u, b) != 0;
    case 2: return WEAPON_IsOwned(a, -1) != 0;
    case 3:
    case 8: {
      auto fn = reinterpret_cast<MissionConditionFn>(static_cast<uintptr_t>(a));
      return fn && fn(b) != 0;
    }
    case 4: return GS_IsLevelVisited(a) != 0;
    case 5: return GS_IsLevelDone(a) != 0;
    case 6: return GS_GetFlagBit(a, b) != 0;
    // The bound is tested first, so larger numbers never reach the armor lookup or its signed
    // cast.
    case 9: return a < 28 && ARMOR_IsPieceUnlocked(static_cast<int32_t>(a));
    case 10: return a != 0 && GS_IsTitaniumBoltFound(a, b);
    default: return false;
  }
}

// Returns true when every main mission of the row is completed; secondary ones advance too but do
// not affect the result.
bool MISSION_UpdateRow(uint32_t row) {
  // Without this an empty row would compare 0 with 0 and report itself complete.
  if (row == 0 || row >= MISSION_ROW_COUNT) return false;
  uint32_t mains = 0, completedMains = 0;
  MissionRow records = MISSION_GetRow(row);
  for (uint32_t i = 0; i < records.count; ++i) {
    MissionRecord& r = records.records[i];
    if (r.state == MISSION_WAITING && Holds(r.start)) r.state = MISSION_ACTIVE;
    // Not an else branch: a mission whose start and completion both hold goes from waiting to
    // completed in one update. Neither step goes back, so a condition that later stops holding
    // changes nothing.
    if (r.state == MISSION_ACTIVE && Holds(r.completion)) r.state = MISSION_COMPLETED;
    if (r.kind == MISSION_MAIN) {
      ++mains;
      if (r.state == MISSION_COMPLETED) ++completedMains;
    }
  }
  return mains == completedMains;
}

void MISSION_UpdateAll() {
  // Drops the results, so a row finished here is announced only when MISSION_FrameCheck next
  // visits it.
  for (uint32_t row = 1; row < MISSION_ROW_COUNT; ++row) MISSION_UpdateRow(row);
}

void MISSION_FrameCheck() {
  s_mission.parity ^= 1;
  // Parity starts at 0, so the first, third and fifth calls after a reset do the work.
  if (!s_mission.parity) return;
  s_mission.rowComplete = MISSION_UpdateRow(s_mission.rowCounter);
  // The visit to row 11 updates nothing and wraps the counter to 0, which the increment below
  // makes 1. Row 0 is therefore visited only once after a reset, and a full round takes 11 visits,
  // or 22 calls.
  if (s_mission.rowCounter > 10) s_mission.rowCounter = 0;
  if (s_mission.rowComplete && GS_GetFlagBit16(kFlagAllMissionsHelp, s_mission.rowCounter)) {
    HUD_ShowHelp("hd44_completed_all_missions", -59, -1);
    // Clearing the row's bit keeps the message from showing again on later rounds, since the row
    // stays complete.
    GS_SetFlagBit16(kFlagAllMissionsHelp, 0, s_mission.rowCounter);
  }
  ++s_mission.rowCounter;
}

// The result is in bytes, 4 per pointer, so all 69 records give 276. Waiting missions count as
// well, which makes it an upper bound for what MISSION_GetList writes with the same arguments.
uint32_t MISSION_GetListSize(int32_t row, uint8_t kind, bool excludeCompleted) {
  uint32_t count = 0;
  ForEachRecord(row, [&](const MissionRecord& r) { count += Matches(r, kind, excludeCompleted); });
  return 4 * count;
}

// Returns the number of pointers written, not bytes. The caller's array must have room for every
// match, as no capacity is passed.
uint32_t MISSION_GetList(MissionRecord** out, int32_t row, uint8_t kind, bool excludeCompleted) {
  uint32_t count = 0;
  ForEachRecord(row, [&](MissionRecord& r) {
    bool listed = r.state == MISSION_ACTIVE || (!excludeCompleted && r.state == MISSION_COMPLETED);
    if (listed && Matches(r, kind, excludeCompleted)) out[count++] = &r;
  });
  // Only active and completed records get this far, so differing states mean one of each. The
  // stable sort keeps table order on ties: states completed, active, active with equal order come
  // out as records 1, 2, 0.
  std::stable_sort(out, out + count, [](const MissionRecord* x, const MissionRecord* y) {
    if (x->state != y->state) return x->state == MISSION_ACTIVE;
    return x->order > y->order;
  });
  return count;
}

// Prefers the active main mission with the highest order, then the last waiting one, then the last
// completed one. Returns null for a row without main missions, including row 0 and numbers past
// the table.
MissionRecord* MISSION_PickDisplayEntry(uint32_t row) {
  MissionRecord *active = nullptr, *waiting = nullptr, *completed = nullptr;
  MissionRow records = MISSION_GetRow(row);
  for (uint32_t i = 0; i < records.count; ++i) {
    MissionRecord& r = records.records[i];
    if (r.kind != MISSION_MAIN) continue;
    // The strict comparison lets the earliest record win a tie, unlike the two lines below, where
    // later records overwrite earlier ones.
    if (r.state == MISSION_ACTIVE && (!active || r.order > active->order)) active = &r;
    if (r.state == MISSION_WAITING) waiting = &r;
    if (r.state == MISSION_COMPLETED) completed = &r;
  }
  if (active) return active;
  return waiting ? waiting : completed;
}
