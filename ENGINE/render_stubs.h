// Empty functions of the renderer (display lists, draw queue, sort buckets, materials, lights,
// lightweight models, render effects, view), for the calls the game shell makes before the
// renderer is built. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing
// else, but for the memory manager's start and release.
#pragma once
#include <cstdint>

#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "SHARED/maths.h"

// View.
void VIEW_UploadMatrices();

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

// Materials, scrolling textures and fog.
// The current cull mode and the cull-swap (mirror) flag that exchanges front and back culling.
extern int32_t MATERIAL_CullMode;
extern uint8_t MATERIAL_CullSwap;
void MATERIAL_SetCullMode(int32_t mode);
void MATERIAL_InvalidateCache();
void TEXANIM_Update(float dt);
void TEXANIM_Reset();
// Adds a model material to the scrolling textures when one of its layers scrolls (model loading).
void TEXANIM_Register(void* material);
void FOG_Reset();
void FOG_Apply();

// Texture registry: the slot of a texture asset (null: the slot of no texture), and of GIM data
// handed over by the caller.
struct WadAsset;
int32_t TEX_RegisterAsset(WadAsset* asset);
int32_t TEX_Register(void* data, uint32_t size, int32_t vram, uint32_t* out, int32_t a, int32_t b, int32_t option);
// Puts one pass of a model material into the display list; 0 when the pass is past its passes.
int32_t MATERIAL_Bind(void* material, uint32_t pass, uint32_t variant, uint8_t lighting);

// Lights and shadows.
void LIGHT_InitMaterial();
void SHADOW_Init();
void LIGHT_ClearDynamic();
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

// View classes of a sphere {centre, radius}: FRUSTUM_SphereClass 0 outside, 1 crossing, 2 inside;
// FRUSTUM_BoxClass 0 outside, 2 inside, 3 partly inside; FRUSTUM_SphereVisible 0 or 1.
int32_t FRUSTUM_SphereClass(const VEC4* sphere);
int32_t FRUSTUM_BoxClass(const VEC4* sphere);
int32_t FRUSTUM_SphereVisible(const VEC4* sphere);
// One of 16 per-frame frustum records, null when they are all taken this frame.
void* SORT_AllocFrustum();
void VIEW_BuildFrustum(const void* instance, const MATRIX4* camera, const MATRIX4* projection, void* frustum);

void LIGHT_SetAmbient(uint32_t colour);
void LIGHT_WriteBlockAtPoint(const VEC3* point, uint32_t count, uint32_t ambient);
void LIGHT_WriteBlockNearOnly(const VEC3* point, uint32_t count, uint32_t ambient);
void* LIGHT_BuildCallListAtPoint(const VEC3* point, uint32_t count, uint32_t ambient);
void* LIGHT_BuildCallList(const VEC4* sphere, uint32_t count, uint32_t ambient, const void* lights);
void LIGHT_SetupAtPoint(const VEC4* sphere, uint32_t count, uint32_t ambient, const void* lights);

// Records (lod | opaque << 8 | extra << 9, colour).
void MODEL_QueueRigid(const void* instance, GDE_Model* model, uint32_t lod, uint32_t groupMask, uint32_t colour,
                      uint32_t zero, uint8_t opaque, uint8_t extra, void* frustum, uint8_t texU, uint8_t texV,
                      uint32_t drawWord, void* lights, uint8_t material);
void MODEL_DrawRigid(const void* instance, GDE_Model* model, uint32_t lod, uint16_t groupMask);
void MODEL_DrawShadowReceiver(const void* instance, GDE_Model* model, uint32_t groupMask);

int32_t SHADOW_SphereInLightView(const VEC4* sphere);
void SHADOW_SetupReceiverPass();
void SHADOW_SetupProjection(const VEC3* point, float size);
void SHADOW_BlurTarget();
// The blob shadow texture's registry slot.
extern int32_t TEX_BlobShadow;
void TEX_Bind(int32_t texture);
// The alpha of the ambient colour of the draws that follow.
void TEX_SetAmbientAlpha(uint8_t alpha);
// Occlusion samples: keeps the path of the level's sample file.
void OCCL_SetDebugPath(const char* path);
// The global view and projection matrices.
const MATRIX4* VIEW_GetViewMatrix();
const MATRIX4* VIEW_GetProjectionMatrix();
// Texture registry: empties the registry and registers the built-in picture (level boot), and
// forgets the bound texture so that the next bind is written.
void TEX_Reset(void);
void TEX_ResetBinding(void);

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

// Hero shadow, lightweight-model light and the material flag of a moby's first material.
void RENDEREFFECT_HeroShadowOn(int32_t on);
struct VEC3;
void LW_SetLight(const VEC3* at, int32_t set);
struct Moby;
void MOBY_SetFirstMaterialFlag(Moby* moby, uint32_t flag);
