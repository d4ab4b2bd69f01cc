// Calls and globals of the shell and the renderer that animation and skinned drawing use before
// those are on this branch. Each is an empty function (answering 0 or null) until the shell's and
// the renderer's own files replace this one.
#pragma once
#include <cstdint>

// Game frame number, incremented once before each frame.
extern uint32_t GAME_FrameCounter;
// Set during the draw half of a frame while mirror mode is on.
extern uint8_t GAME_MirrorThisFrame;

// VRAM block of size bytes of a kind, or null when VRAM is full.
void* VRAM_Alloc(uint32_t size, int32_t kind);
// Texture slot of a texture asset (a null asset gives the slot of no texture).
int32_t TEX_RegisterAsset(void* asset);
// Texture slot of GIM data handed over by the caller.
int32_t TEX_Register(void* data, uint32_t size, int32_t vram, uint32_t* out, int32_t a, int32_t b, int32_t option);
// Binds one pass of a model material for the geometry that follows.
void MATERIAL_Bind(void* material, int32_t pass, int32_t materialArg, int32_t flag);

// How often each was called (tests).
struct AnimPendingCalls {
  uint32_t vramAlloc, texRegisterAsset, texRegister, materialBind;
};
extern AnimPendingCalls ANIM_PendingCalls;
