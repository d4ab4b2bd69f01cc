// The chunks a breaking crate throws: pieces of one lightweight debris class set up by the
// CrateChunkController type from the forms of the model-only CrateChunk type, and the knock they
// make when they bounce.
#pragma once
#include <cstdint>

#include "CORE/Lightweight/LW_Debris.h"
#include "ENGINE/moby.h"

constexpr uint32_t CRATE_CHUNK_PIECES = 20;
constexpr int32_t CRATE_CHUNK_NO_SOUND = 0x7FFFFFFF;

extern const MobyClass CrateChunkController_Class;
extern const MobyClass CrateChunk_Class;

void CrateChunkController_TypeLoad(MobyType* type);
void CrateChunkController_SoundInit();
void CrateChunkController_InitPieces();
void CrateChunkController_Frame(MobyType* type);
void CrateChunkController_OnBounce(LW_DebrisClass* cls, const VEC3* position, LWPHYS_Body* body);
// Throws the chunk set of a crate kind (0 Crate, 1 CrateExplosive, 2 CrateHealth, 4 CrateAmmo).
void CrateChunkController_Spawn(Moby* crate, int32_t kind);
void CrateChunkController_LevelReset();

// For tests: the debris class (null until a controller's type load), the knock cooldown and
// the quadrant counter.
LW_DebrisClass* CrateChunkController_DebrisClass();
int32_t CrateChunkController_Cooldown();
uint32_t CrateChunkController_Counter();
