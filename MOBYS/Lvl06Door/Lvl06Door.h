// The sliding door of level 6: a solid moby that slides between the two points of its path,
// opening while the hero stands in its volume and closing behind him, with variants locked until
// an enemy controller is empty, an encounter is over, an unlock moby is gone or a grind-rail lock
// is solved. It switches off the draw groups of the rooms it hides and keeps a node of its own in
// the collision grid, so the hero collides with it as it moves.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/grid.h"
#include "ENGINE/moby.h"

struct GDE_Sound;
struct SND_Positional;

// The form's record: its sound, resolved at type load.
struct Lvl06Door_Data {
  Signature form;
  Signature sound;  // 0xFFFFFFFF: none
  GDE_Sound* resolved;
};
constexpr uint32_t LVL06DOOR_DATA_COUNT = 7;
extern Lvl06Door_Data Lvl06Door_Table[LVL06DOOR_DATA_COUNT];

// Level data (96 bytes); see the declaration text in the class.
struct Lvl06DoorPvars {
  MobyLink controller;     // an EnemyController keeping a door of init state 2 locked
  TriggerLink activate;    // the hero in it opens the door
  TriggerLink updateArea;  // the camera must be in it for the closed-door groups
  CurveLink path;          // two points: 0 closed, 1 open
  float moveTime;          // seconds of a whole movement
  float progInc;           // progress a frame, written at Init
  const Lvl06Door_Data* pData;  // written at Init
  uint32_t drawDist;
  Toggle bTrapDoor;
  uint8_t openOffGroups[8];       // 255 = none
  uint8_t outClosedOffGroups[8];  // hero in front of a closed door
  uint8_t inClosedOffGroups[8];   // hero behind it
  Toggle hasOpened;
  Toggle stayOpen;
  Toggle bInEncounter;
  MobyLink enemyWave;
  MobyLink level10UnlockMoby;
  TriggerLink encounterLock;
  MobyLink grindrailLock;
  TriggerLink unlockTrigger;
  MobyLink specialOpenMobies;     // a MobyGroup
  TriggerLink specialOpenTrigger;
  uint32_t pad[2];
};
static_assert(sizeof(Lvl06DoorPvars) == 96);
static_assert(offsetof(Lvl06DoorPvars, pData) == 24 && offsetof(Lvl06DoorPvars, bTrapDoor) == 32);
static_assert(offsetof(Lvl06DoorPvars, inClosedOffGroups) == 49 && offsetof(Lvl06DoorPvars, hasOpened) == 57);
static_assert(offsetof(Lvl06DoorPvars, enemyWave) == 60 && offsetof(Lvl06DoorPvars, specialOpenTrigger) == 84);

// The private block (32 bytes).
struct Lvl06DoorState {
  GridNode node;
  uint8_t side;  // the hero's side when an unlock released the door: 1 in front
  uint8_t pad[3];
  SND_Positional* sound;
};
static_assert(sizeof(Lvl06DoorState) == 32);

enum : uint8_t {
  L6DOOR_INIT_OPEN = 0,
  L6DOOR_INIT_CLOSED = 1,
  L6DOOR_INIT_CONTROLLER = 2,
  L6DOOR_INIT_UNLOCK_MOBY = 3,
  L6DOOR_INIT_GRINDRAIL = 4,
  L6DOOR_OPENING = 6,
  L6DOOR_OPEN = 7,
  L6DOOR_CLOSING = 8,
  L6DOOR_CLOSED = 9,
  L6DOOR_LOCKED_CONTROLLER = 10,
  L6DOOR_LOCKED_ENCOUNTER = 11,
  L6DOOR_LOCKED_UNLOCK_MOBY = 12,
  L6DOOR_LOCKED_GRINDRAIL = 13,
};

// A door with this moby flag is not created (its Init gives -1 without a word).
constexpr uint32_t LVL06DOOR_NOT_CREATED = 0x200000;

extern const MobyClass Lvl06Door_Class;

int32_t Lvl06Door_Init(Moby* door);
void Lvl06Door_Destroy(Moby* door);
void Lvl06Door_Update(Moby* door, float dt);
void Lvl06Door_TypeLoad(MobyType* type);
void Lvl06Door_Hide(Moby* door);
void Lvl06Door_Show(Moby* door);
void Lvl06Door_OnWaveDone(Moby* door);
bool Lvl06Door_SpecialOpen(Moby* door);
Lvl06DoorState* Lvl06Door_State(Moby* door);
