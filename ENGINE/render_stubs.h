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
#include "ENGINE/draw.h"
#include "ENGINE/rendereffect.h"

void MOBY_DrawHeroShadow();

// Lightweight models.
void LW_ResetLight();
void LW_ComputeQueryBudget();
void LW_ConsumeQueryBudget();
void LW_BeginFrame();
void LW_DrawOpaque();
void LW_DrawTranslucent();


// ---- What the moby, tie and shrub drawing calls ----------------------------------------------
// Each records its name (and a summary of its arguments) with the stub recorder; the recorder's
// answer is the result (a view class, a record's address).

struct GDE_Model;






// Level load and start: the lightweight models' instance blocks and query ring.
void LW_LevelReset();
void LW_ReserveInstances(uint32_t count);
void LW_AllocInstanceBlocks();
void LW_InitQueryQueue();
void LW_ClearQueryQueue();

// Lightweight-model light and the material flag of a moby's first material.
struct VEC3;
void LW_SetLight(const VEC3* at, int32_t set);
struct Moby;
void MOBY_SetFirstMaterialFlag(Moby* moby, uint32_t flag);

// Draw items and lightweight models of the bolts: an item of vertices under a draw key, a model
// set up from a mesh (its bounding radius written), one instance block and a queued run of them.
void LW_ModelCreate(float* radiusOut, GDE_Model* mesh, uint32_t partMask);
void LW_BuildInstanceBlock(void* block, const void* unused, const float* rows, const float* translation,
                           uint32_t colour);
void LW_QueueModel(int32_t list, GDE_Model* model, void* firstBlock, int32_t count);
