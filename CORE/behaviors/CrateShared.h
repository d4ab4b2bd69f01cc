// The behaviour the four breakable crate types share: the crate forms' collision boxes, each
// type's run-time group, stacks of crates resting on one another, crates that fall when what
// they rest on breaks, removal of broken crates and the break effect; and the batched drawing of
// a type's crates (cells over the crates' extent, one batch per form, a cached display fragment
// per crate with its world matrix and static lights).
//
// A crate's run-time state is kept in a side table by moby index: the moby record leaves a type
// no room for it.
#pragma once
#include <cstdint>

#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/light.h"
#include "ENGINE/moby.h"

struct CrateGroup;

// Crate state bits.
enum : uint8_t {
  CRATE_ON_CRATE = 0x01,
  CRATE_FALLING = 0x02,
  CRATE_SUPPORT_CRATE = 0x04,
  CRATE_REMOVED = 0x08,
  CRATE_RELEASED = 0x10,
  CRATE_CARRIED = 0x20,
};

constexpr uint16_t CRATE_GRID_FLAGS = 385;
constexpr uint16_t CRATE_GRID_SKIP = 0x08;
constexpr uint16_t CRATE_GRID_REMOVED = 0x28;
constexpr float CRATE_FALL_GRAVITY = -0.02f;
constexpr float CRATE_REACH = 30.0f;
constexpr float CRATE_INSIDE = 0.01f;
constexpr uint32_t CRATE_MAX_BATCHED = 256;  // instance indices are kept in one byte
constexpr uint32_t CRATE_FRAGMENT_BYTES = 128;
constexpr uint32_t CRATE_FRAGMENT_WORDS = 32;

struct CrateBatchEntry {
  uint32_t colour;  // low 24 bits: ambient colour; top byte: instance index
  VEC3 centre;
};
static_assert(sizeof(CrateBatchEntry) == 16);

struct CrateState {
  CrateBatchEntry* entry;
  CrateGroup* group;
  union {
    Moby* crate;   // with CRATE_SUPPORT_CRATE
    float height;  // the floor height a falling crate lands at
  } support;
  Moby* above;
  Moby* link;  // falling list or removed list
  float fallSpeed;
  uint8_t state;
};

struct CrateGroupParams {
  float cellSize;  // also the draw distance
  uint32_t halfLight;
};

struct CrateCellGrid {
  uint16_t* offsets;  // cells + 1
  uint8_t* indices;
  int32_t columns, rows;
  float minX, minZ;
  float cellWidth, cellDepth;
  float invWidth, invDepth;
};

struct CrateFormBatch {
  LW_Model model;
  CrateBatchEntry* entries;
  int32_t count;
  int32_t capacity;
};

struct CrateFragment {
  uint8_t dirty;   // frames until the cached fragment is rewritten (0 clean)
  uint8_t lights;  // lights written
  uint8_t budget;  // the lights it has room for
  uint8_t pad;
  uint32_t* words;
};
static_assert(sizeof(CrateFragment) == 8);

struct CrateGroup {
  const CrateGroupParams* params;
  MobyType* type;
  CrateFormBatch* batches;
  CrateFragment* fragments;
  CrateCellGrid cells;
  int32_t currentCell;  // -1 none
  CrateGroup* next;
  Moby* removed;
  uint32_t ambient;
  const PointLight* points;
  uint32_t pointCount;
  const DirectionalLight* dirs;
  uint32_t dirCount;
  uint32_t* fragmentBuffer;  // the write position's buffer
  uint32_t fragmentUsed;     // bytes used in it
  uint32_t fragmentSize;     // its size
};

// ---- Module state and per-level reset --------------------------------------------------------

// Forgets the groups and the per-level resources of the crate code (at every level load).
void CrateShared_LevelReset();
// The crate's state record (null for a moby outside the level's moby array).
CrateState* CrateShared_State(const Moby* crate);
CrateGroup* CrateShared_GroupList();
Moby* CrateShared_FallingList();
GridHandle* CrateShared_GridHandle(Moby* crate);

// ---- Stacking and breaking -------------------------------------------------------------------

void CrateShared_Register();
// Derives the debris records' per-frame values (the crate type load).
void CrateShared_InitDebrisParams();
// The debris particle classes (the quad at the centre, the splinters) once registered.
int32_t CrateShared_DebrisClass();
int32_t CrateShared_DebrisClassB();
void CrateShared_InitForms(MobyType* type);
void CrateShared_PushGroup(CrateGroup* group);
void CrateShared_PreInit(CrateGroup* group);
void CrateShared_PostInit(CrateGroup* group);
void CrateShared_Animate(CrateGroup* group);
void CrateShared_InitMoby(CrateGroup* group, Moby* crate);
void CrateShared_RemoveMoby(CrateGroup* group, Moby* crate);
void CrateShared_FlushRemoved(CrateGroup* group);
void CrateShared_Break(Moby* crate);
int32_t CrateShared_GetBounds(VEC3* a, VEC3* b, Moby* crate);
int32_t CrateShared_IsFalling(Moby* crate);
int32_t CrateShared_IsLive(const Moby* crate);
void CrateShared_SetColour(CrateGroup* group, Moby* crate, uint32_t colour);
void CrateShared_ResetColour(CrateGroup* group, Moby* crate);
Moby* CrateShared_CheckFall(Moby* crate);
void CrateShared_UpdateFalling();
void CrateShared_ResetStackState(Moby* crate);
// The nearest live crate straight below the probe within reach, and its distance.
Moby* CrateShared_FindCrateBelow(const VEC3* probe, float reach, float* distance);
void CrateShared_SettleGroup(CrateGroup* group);
// The crate's grid box (origin - 0.5 up, half extents of (0.5, 1.5, 0.5) through its rotation).
void CrateShared_GridBox(const Moby* crate, VEC3* lo, VEC3* hi);

// ---- Batched drawing -------------------------------------------------------------------------

void CrateShared_BuildGroup(CrateGroup* group, const CrateGroupParams* params, MobyType* type);
void CrateShared_BuildCells(CrateCellGrid* cells, Moby* instances, uint32_t count, float cellSize);
void CrateShared_BuildFragments(CrateGroup* group);
void CrateShared_RegisterDraw(CrateGroup* group);
void CrateShared_Draw(CrateGroup* group);
void CrateShared_SelectCell(CrateGroup* group);
uint32_t* CrateShared_WriteFragment(uint32_t* dst, int32_t* lightsWritten, CrateGroup* group, CrateFormBatch* batch,
                                    Moby* crate, const VEC3* centre, int32_t budget);
// A crate's batch entry moved: its fragment is rewritten two frames after it stops, and its
// entry's centre follows it.
void CrateShared_Moved(Moby* crate);
// The instance index of a crate in its type.
uint32_t CrateShared_Index(const CrateGroup* group, const Moby* crate);
// The camera position the cells are chosen by (the view camera's translation).
bool CrateShared_CameraPosition(VEC3* out);
// 1 when the crate is batched and the camera lies within the distance of its batch centre.
bool CrateShared_CameraWithin(const Moby* crate, float distance);
// The number of lights the draw callback left switched on (for tests).
uint32_t CrateShared_LightsLeftOn();
