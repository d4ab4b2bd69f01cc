#include "CORE/Player/hero_stubs.h"

#include "CORE/stub_recorder.h"

Player heroObject = {};

void PLAYER_FrameStart() { STUB_Call("PLAYER_FrameStart"); }
void PLAYER_FrameUpdate(float dt) { STUB_Call("PLAYER_FrameUpdate", STUB_FloatBits(dt)); }
void PLAYER_DrawHeroScreenTint() { STUB_Call("PLAYER_DrawHeroScreenTint"); }

GDE_Model* HEROSKIN_GetMesh() { return reinterpret_cast<GDE_Model*>(intptr_t(STUB_Call("HEROSKIN_GetMesh"))); }
