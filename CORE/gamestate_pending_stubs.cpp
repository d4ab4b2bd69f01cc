/*
 * Replaces the game-state, toggle and mission calls by passing each call's name, and its integer
 * arguments where recorded, to STUB_Call. Nothing is stored, so a setter has no effect on
 * GS_GetCurrentLevel, which returns what STUB_Call answers.
 */
#include "CORE/gamestate_pending_stubs.h"

#include "CORE/stub_recorder.h"

void GS_Attach(GameStateBlock*, int32_t force) { STUB_Call("GS_Attach", force); }
void GS_AttachAux(void*, int32_t force) { STUB_Call("GS_AttachAux", force); }
void GS_VolumeRestoreTick() { STUB_Call("GS_VolumeRestoreTick"); }
// The mask is not recorded, so two calls that differ only in the mask look the same.
void GS_SetFlag(uint32_t flag, uint8_t value, uint8_t) { STUB_Call("GS_SetFlag", int32_t(flag), value); }
void GS_SetDestinationLevel(int32_t level) { STUB_Call("GS_SetDestinationLevel", level); }
void GS_StoreWeaponState() { STUB_Call("GS_StoreWeaponState"); }

int32_t GS_GetCurrentLevel() { return STUB_Call("GS_GetCurrentLevel"); }
void GS_SetLevelLeft(int32_t level) { STUB_Call("GS_SetLevelLeft", level); }
void GS_ClearContinuePoint() { STUB_Call("GS_ClearContinuePoint"); }
void GS_CountPlayFrame() { STUB_Call("GS_CountPlayFrame"); }

void CHEAT_CameraMirror(MATRIX4*, MATRIX4*) { STUB_Call("CHEAT_CameraMirror"); }
void CHEAT_Update() { STUB_Call("CHEAT_Update"); }

void MISSION_FrameCheck() { STUB_Call("MISSION_FrameCheck"); }
