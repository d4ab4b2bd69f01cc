// A door that slides open along a fixed direction while something it watches is near and slides
// shut when nothing is: listed mobys or an enemy controller's members standing in its volume, or
// any enemy within a radius. Distance, speed, direction and sounds come from a table by form. It
// holds a fixed slot of the collision grid, so it blocks while closed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"

struct GDE_Sound;

// Level data: "MobyLink mobysToCheck[ 10 ]; TriggerLink trigger; MobyLink enemyController; f32 radius;
// u32 pad[3];" (64 bytes).
struct HutDoorPvars {
  MobyLink mobysToCheck[10];  // only the leading run of valid links counts
  TriggerLink trigger;        // required
  MobyLink enemyController;   // an EnemyController, else none
  float radius;               // > 0.00001: any enemy this near opens the door
  uint32_t pad[3];
};
static_assert(sizeof(HutDoorPvars) == 64 && offsetof(HutDoorPvars, trigger) == 40 &&
              offsetof(HutDoorPvars, radius) == 48);

// The private block (36 bytes).
struct HutDoorState {
  GridHandle grid;     // slot GRID_NO_SLOT while not in the grid
  VEC3 direction;      // the table's direction turned by the door's rotation
  float travelled;
  float step;          // units per frame
  float rate;          // the step's spring velocity
  uint8_t count;       // watched mobys
  uint8_t paramsIndex; // HUTDOOR_NO_PARAMS when the form has no entry
  uint8_t pad[2];
};
static_assert(sizeof(HutDoorState) == 36);

struct HutDoorParams {
  Signature form;
  VEC3 direction;      // not normalised
  float travel;        // units along the direction
  float speed;         // target units per frame
  Signature openSound, closeSound;  // 0 for none
};

constexpr uint8_t HUTDOOR_PARAM_COUNT = 11;
constexpr uint8_t HUTDOOR_NO_PARAMS = 11;
extern const HutDoorParams HutDoor_Params[HUTDOOR_PARAM_COUNT];

enum : uint8_t { HUTDOOR_CLOSED = 0, HUTDOOR_CLOSING = 1, HUTDOOR_OPEN = 2, HUTDOOR_OPENING = 3 };

extern const MobyClass HutDoor_Class;

int32_t HutDoor_Init(Moby* door);
void HutDoor_Update(Moby* door, float dt);
void HutDoor_FindParams(Moby* door);
int32_t HutDoor_GetBounds(VEC3* min, VEC3* max, Moby* door);
void HutDoor_TypeLoad(MobyType* type);
HutDoorState* HutDoor_State(Moby* door);
// Makes the door watch one moby (its first watch link), as the level end does with the hero.
void HutDoor_Watch(Moby* door, Moby* watched);
