/*
 * Each function ignores its arguments, adds one to its own counter in ANIM_PendingCalls and gives
 * back null, 0 or nothing. The counters are not reset here.
 */
#include "ENGINE/anim_pending.h"

uint32_t GAME_FrameCounter = 0;
uint8_t GAME_MirrorThisFrame = 0;
AnimPendingCalls ANIM_PendingCalls = {};

void* VRAM_Alloc(uint32_t, int32_t) {
  ANIM_PendingCalls.vramAlloc++;
  return nullptr;
}

int32_t TEX_RegisterAsset(void*) {
  ANIM_PendingCalls.texRegisterAsset++;
  return 0;
}

int32_t TEX_Register(void*, uint32_t, int32_t, uint32_t*, int32_t, int32_t, int32_t) {
  ANIM_PendingCalls.texRegister++;
  return 0;
}

void MATERIAL_Bind(void*, int32_t, int32_t, int32_t) { ANIM_PendingCalls.materialBind++; }
