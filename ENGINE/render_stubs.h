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
#include "CORE/Lightweight/LW_Model.h"

void MOBY_DrawHeroShadow();



// ---- What the moby, tie and shrub drawing calls ----------------------------------------------
// Each records its name (and a summary of its arguments) with the stub recorder; the recorder's
// answer is the result (a view class, a record's address).

struct GDE_Model;






// The material flag of a moby's first material.
struct Moby;
void MOBY_SetFirstMaterialFlag(Moby* moby, uint32_t flag);

// The frame's shared vertex buffer and the layered draw queue, as the shots draw into them: the
// bytes still free, room for that many bytes (null when there is none), and one item pushed.
uint32_t DRAW_VertexBytesFree();
void* DRAW_AllocVertices(uint32_t bytes);
void DRAW_PushItem(uint32_t key, const void* vertices, int32_t vertexCount);
// The texture index the level's texture-remap table gives for a level slot.
uint32_t TEX_LevelTextureIndex(int32_t slot);
// Layer callbacks of the sorted draw pass and the projected quads they draw; level texture
// slots of draw keys.
struct ViewRecord;
typedef void (*DrawLayerCallback)(const ViewRecord* view, void* user);
void DRAW_AddLayerCallback(DrawLayerCallback callback, void* user, uint32_t sortKey);
void DRAW_ProjectedQuadEx(const ViewRecord* view, const VEC3* point, uint32_t key, uint32_t colour, float depthBias,
                          float width, float height, float cosA, float sinA, float u0, float u1, float v0, float v1);
uint32_t TEXSIG_LevelTexture(uint32_t slot);
