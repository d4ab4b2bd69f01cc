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

// Draw queue.
void DRAW_BeginFrame();
void DRAW_SetCamera(const MATRIX4* camera, const MATRIX4* view, const MATRIX4* projection);
void DRAW_SortItems();
void DRAW_FlipVertexBuffers();
void DRAW_DrawLayers(int32_t first, int32_t last);

// Sort buckets and the frame's call list.
void SORT_BeginFrame();
void SORT_EndCallList();
void SORT_RunCallList();
void SORT_DrawBuckets(int32_t first, int32_t last);
void SORT_ClearBuckets();
void SORT_DrawTranslucentQueue(const MATRIX4* view);
void SORT_ResetBuckets();
void SORT_DiscardCallList();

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

// One of 16 per-frame frustum records, null when they are all taken this frame.
void* SORT_AllocFrustum();


// Records (lod | opaque << 8 | extra << 9, colour).
void MODEL_QueueRigid(const void* instance, GDE_Model* model, uint32_t lod, uint32_t groupMask, uint32_t colour,
                      uint32_t zero, uint8_t opaque, uint8_t extra, void* frustum, uint8_t texU, uint8_t texV,
                      uint32_t drawWord, void* lights, uint8_t material);
void MODEL_DrawRigid(const void* instance, GDE_Model* model, uint32_t lod, uint16_t groupMask);
void MODEL_DrawShadowReceiver(const void* instance, GDE_Model* model, uint32_t groupMask);


void RENDEREFFECT_InitDistortion();
void RENDEREFFECT_SelectForLevel();

// Level load and start: texture signatures, the draw queue's reservations and buffers, the
// lightweight models' instance blocks and query ring, and the world and sky mesh draws.
void TEXSIG_ResolveAll();
void DRAW_ResetReservations();
void DRAW_Reserve(uint32_t drawItems, uint32_t bufferA, uint32_t bufferB);
void DRAW_AllocBuffers();
void DRAW_PostInit();
void LW_LevelReset();
void LW_ReserveInstances(uint32_t count);
void LW_AllocInstanceBlocks();
void LW_InitQueryQueue();
void LW_ClearQueryQueue();
void MODEL_DrawSky(const MATRIX4* matrix, int32_t modelId, uint32_t colour);
void MODEL_DrawWorld(const MATRIX4* matrix, int32_t modelId, uint32_t groupMask, uint8_t a, uint8_t b, uint8_t firstPass,
                     int32_t last);
