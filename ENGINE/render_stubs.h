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

// Layer callbacks of the sorted draw pass and the projected quads they draw; level texture
// slots of draw keys.
struct ViewRecord;
typedef void (*DrawLayerCallback)(const ViewRecord* view, void* user);
void DRAW_AddLayerCallback(DrawLayerCallback callback, void* user, uint32_t sortKey);
void DRAW_ProjectedQuadEx(const ViewRecord* view, const VEC3* point, uint32_t key, uint32_t colour, float depthBias,
                          float width, float height, float cosA, float sinA, float u0, float u1, float v0, float v1);
uint32_t TEXSIG_LevelTexture(uint32_t slot);
