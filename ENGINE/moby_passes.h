// The moby engine's passes of each play frame: the update pass (behaviour and dying
// countdowns), the one-shot frame callbacks, the animation pass, the sound positions, the
// visibility pass that builds this frame's poses and the two draw lists, and the drawing of the
// lists between the draw-callback phases, the shadow receivers and the ground shadows.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;

typedef void (*MobyCallbackFn)(void* user);

// Each fixed per-frame list holds this many entries.
constexpr uint32_t MOBY_CALLBACK_LIMIT = 16;

// Sets flag bits on the first material of the moby's current form's model (shared by every moby of
// that form); nothing for a form without a model or materials.
void MOBY_SetFirstMaterialFlag(Moby* moby, uint32_t flag);

void MOBY_UpdateAll(float dt);
// Queues a callback to run once after this frame's update pass; beyond 16 a request is dropped.
void MOBY_AddFrameCallback(void* user, MobyCallbackFn fn);
void MOBY_RunFrameCallbacks();
void MOBY_AnimateAll(float dt);
void MOBY_UpdateSoundPositions();
void MOBY_BuildDrawLists();
// A callback of the next visibility pass: before the types are walked (when 0) or after them.
// 1, or 0 with a report when 16 are queued.
int32_t MOBY_RegisterPreDrawCallback(void* user, MobyCallbackFn fn, uint32_t when);
// A callback of this frame's drawing for a phase: 0 before and 1 after the opaque list, 2 before
// and 3 after the translucent list, 4 at the end of the world. Same limit as above.
int32_t MOBY_RegisterDrawCallback(void* user, MobyCallbackFn fn, uint32_t phase);
void MOBY_RunDrawCallbacks(uint32_t phase);
void MOBY_DrawOpaque();
void MOBY_DrawTranslucent();
void MOBY_DrawList(Moby* head, uint8_t opaque);
void MOBY_DrawDeferred();
// Adds a moby drawn by its type's own code to this frame's shadow receivers (those
// MOBY_DrawDeferred draws); 0 when 16 are queued.
struct GDE_Model;
int32_t MOBY_QueueShadowReceiver(Moby* moby, GDE_Model* model, uint32_t groupMask);
void MOBY_DrawShadows(const VEC3* centre, float radius);
int32_t MOBY_DrawToTarget(Moby* moby, uint8_t grey, float height);
// The hero moby into the 64 x 64 shadow target (nothing without a hero moby).
void MOBY_DrawHeroShadow();
int32_t MOBY_DrawMoby(Moby* moby, uint32_t colour);
void MOBY_DrawGroundQuad(const VEC3* point, const VEC3* normal, float halfSize);

// The heads of this frame's two draw lists (linked through Moby::drawNext).
Moby* MOBY_GetOpaqueList();
Moby* MOBY_GetTranslucentList();
// The three head-scale fades, for toggles 0, 2 and 3 in that order.
const float* MOBY_GetHeadScaleFades();

// Whether an instance with update distance d (0: unlimited) is in range of the reference point.
int32_t MOBY_IsInUpdateRange(const Moby* moby, const VEC3* reference);
// The colour and alpha a listed instance is drawn with this frame: 0 when it lies beyond its draw
// distance, else 1 with the colour (alpha in the top byte) and whether it is faded (drawn
// without depth writes).
int32_t MOBY_GetDrawColour(const Moby* moby, const VEC3* reference, uint32_t* colour, uint8_t* faded);
