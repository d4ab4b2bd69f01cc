// Empty functions of the renderer (display lists, draw queue, sort buckets, materials, lights,
// lightweight models, render effects), for the calls the game shell makes before the
// renderer is built. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing
// else, but for the memory manager's start and release.
#pragma once
#include <cstdint>

#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "SHARED/maths.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/sort.h"

// Draw queue.
void DRAW_BeginFrame();
void DRAW_SetCamera(const MATRIX4* camera, const MATRIX4* view, const MATRIX4* projection);
void DRAW_SortItems();
void DRAW_FlipVertexBuffers();
void DRAW_DrawLayers(int32_t first, int32_t last);

// The draw queue's merge signature: the next batch after it pushes a new item.
void MATERIAL_InvalidateCache();

void MOBY_DrawHeroShadow();

// Lightweight models.
void LW_ResetLight();
void LW_ComputeQueryBudget();
void LW_ConsumeQueryBudget();
void LW_BeginFrame();
void LW_DrawOpaque();
void LW_DrawTranslucent();

// Render effects; the distortion switch is the third of the screen-effect parameters.
extern uint8_t RENDEREFFECT_DistortionOn;
void RENDEREFFECT_Update(float dt);

// ---- What the moby, tie and shrub drawing calls ----------------------------------------------
// Each records its name (and a summary of its arguments) with the stub recorder; the recorder's
// answer is the result (a view class, a record's address).

struct GDE_Model;





void RENDEREFFECT_InitDistortion();
void RENDEREFFECT_SelectForLevel();

// Level load and start: texture signatures, the draw queue's reservations and buffers, the
// lightweight models' instance blocks and query ring, and the world and sky mesh draws.
void DRAW_ResetReservations();
void DRAW_Reserve(uint32_t drawItems, uint32_t bufferA, uint32_t bufferB);
void DRAW_AllocBuffers();
void DRAW_PostInit();
void LW_LevelReset();
void LW_ReserveInstances(uint32_t count);
void LW_AllocInstanceBlocks();
void LW_InitQueryQueue();
void LW_ClearQueryQueue();

// Hero shadow, lightweight-model light and the material flag of a moby's first material.
void RENDEREFFECT_HeroShadowOn(int32_t on);
struct VEC3;
void LW_SetLight(const VEC3* at, int32_t set);
struct Moby;
void MOBY_SetFirstMaterialFlag(Moby* moby, uint32_t flag);
// Draw items and lightweight models of the bolts: an item of vertices under a draw key, a model
// set up from a mesh (its bounding radius written), one instance block and a queued run of them.
int32_t DRAW_PushItem(const void* vertices, int32_t count, uint32_t key, int32_t perPrimitive, int32_t second,
                      const void* state);
void LW_ModelCreate(float* radiusOut, GDE_Model* mesh, uint32_t partMask);
void LW_BuildInstanceBlock(void* block, const void* unused, const float* rows, const float* translation,
                           uint32_t colour);
void LW_QueueModel(int32_t list, GDE_Model* model, void* firstBlock, int32_t count);
// A camera-facing rotated sprite for this frame.
void DRAW_AllocQuadEx(const VEC3* position, uint32_t key, uint32_t colour, float depthBias, float width, float height,
                      float cosine, float sine);
