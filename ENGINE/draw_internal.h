// State the draw queue's files share.
#pragma once
#include <cstdint>

#include "ENGINE/draw.h"

enum {
  DRAW_SCREEN_TO_TARGET_VERTICES = 8,
  DRAW_TARGET_TO_SCREEN_VERTICES = 4,
  DRAW_DEPTH_BAND_VERTICES = 92,
  DRAW_COPY_VERTICES = DRAW_SCREEN_TO_TARGET_VERTICES + DRAW_TARGET_TO_SCREEN_VERTICES + DRAW_DEPTH_BAND_VERTICES,
};

struct DrawCopyVertex {
  uint16_t u, v;
  int16_t x, y, z;
};
static_assert(sizeof(DrawCopyVertex) == 10);

struct DrawCallback {
  uint32_t key;
  uint16_t sort16;
  uint8_t sort8;
  uint16_t index;
  DRAW_LayerCallbackFn callback;
  void* user;
};

struct DrawHook {
  DrawHook* next;
  DRAW_LayerHookFn callback;
  void* argument;
};

struct DrawPassPair {
  uint32_t first, second;
};
// Mode m below 8 draws in one pass (m, 0); 8 and above in two, additive then alpha-blended.
inline DrawPassPair DrawPasses(uint32_t mode) { return mode < 8 ? DrawPassPair{mode, 0} : DrawPassPair{1, 3}; }

struct DrawQueue {
  // Reservations and allocation.
  uint32_t reservedItems = 0, dataHalf = 0, commandHalf = 0;
  bool allocated = false;
  bool ready = false;  // the buffers exist
  bool reportedShortage = false;
  // Buffers.
  uint8_t* data[2] = {};
  uint8_t* command[2] = {};
  uint32_t dataIndex = 0, commandIndex = 0;
  uint8_t* dataCursor = nullptr;
  uint32_t dataRemaining = 0;
  uint32_t* commandCursor = nullptr;
  uint32_t* commandLimit = nullptr;
  DRAW_Item* items = nullptr;
  DRAW_Item* sortScratch = nullptr;  // as many items again, for the sort
  uint32_t itemCount = 0, itemEnd = 0, sortedCount = 0;
  // Merge signature and where the batch it names ends.
  uint32_t mergeKey = 0xFFFFFFFFu, mergeSubKey = 0;
  int32_t mergeVpp = -1;
  uint8_t* mergeEnd = nullptr;
  // Callbacks, hooks and quads.
  DrawCallback callbacks[DRAW_MAX_CALLBACKS] = {};
  uint32_t callbackCount = 0;
  DrawHook hooks[DRAW_MAX_HOOKS] = {};
  DrawHook* freeHooks = nullptr;
  DrawHook* hookHeads[DRAW_HOOK_HEADS] = {};
  alignas(16) uint8_t quadPool[DRAW_QUAD_POOL_BYTES] = {};
  uint32_t quadRemaining = DRAW_QUAD_POOL_BYTES;
  // Sort results.
  uint16_t layerIndex[DRAW_LAYERS + 1] = {};
  bool multiplyNeeded = false;
  DRAW_View views[2] = {};
  // Emission helpers.
  uint32_t* defaultBlocks[15] = {};
  uint32_t frameColourAtAlloc = 0;
  alignas(16) uint32_t frameTextureBlock[2][8] = {};
  DrawCopyVertex* copySprites = nullptr;
};

extern DrawQueue g_draw;
