// Engine services that moby types call on one instance: animation control by index on the
// current form, joints of this frame's pose, the world bounds of its collision data (also the
// grid-bounds hook of the dynamic grid), the aim point, the ground below it and positional sounds
// that follow it, including the sounds fired by animation events.
#pragma once
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "SHARED/maths.h"

struct Moby;
struct MobyPrimSet;
struct GDE_Sound;
struct SND_Positional;
struct ANIM_Event;

// Animation control (ids index the current form's animation set).
uint8_t MOBY_GetAnimCount(const Moby* moby);
float MOBY_GetMobyAnimDuration(const Moby* moby, uint32_t id);
float MOBY_GetCurrentAnimParam(const Moby* moby);
int32_t MOBY_GetCurrentAnimId(const Moby* moby);
float MOBY_GetAnimTime(const Moby* moby);
// 1 when the current animation has played out; always 1 for a moby without a mixer.
int32_t MOBY_IsAnimDone(Moby* moby, uint8_t byTime);
int32_t MOBY_HasSecondaryAnim(const Moby* moby);
void MOBY_SnapMobyAnim(Moby* moby, uint32_t id, float startTime);
void MOBY_SnapMobyAnimRandStart(Moby* moby, uint32_t id);
void MOBY_BlendMobyAnim(Moby* moby, uint32_t id, uint8_t keepOldPlaying, uint8_t advanceNew, float blendTime,
                        float startTime);

// Joints of the pose built last (see the visibility pass).
float MOBY_GetJointMatrix(const Moby* moby, MATRIX4* out, int32_t joint);
void MOBY_GetJointWorldMatrix(const Moby* moby, MATRIX4* out, int32_t joint);
void MOBY_GetJointOffset(const Moby* moby, VEC3* out, int32_t joint);
void MOBY_GetJointWorldPos(const Moby* moby, VEC3* out, int32_t joint);

// Geometry.
void MOBY_GetPosition(const Moby* moby, VEC3* out);
int32_t MOBY_GetBounds(VEC3* min, VEC3* max, const Moby* moby);
int32_t MOBY_GetBoundsForMatrix(VEC3* min, VEC3* max, const Moby* moby, const MATRIX4* matrix);
int32_t MOBY_GetPrimitiveBounds(VEC3* min, VEC3* max, const MobyPrimSet* set, const MATRIX4* matrix);
int32_t MOBY_GetBoundsCenter(VEC3* out, const Moby* moby);
int32_t MOBY_GetCentreGridBounds(VEC3* min, VEC3* max, Moby* moby);
// The area-box hook of a type without one of its own: both outputs the centre of the bounds.
int32_t MOBY_TargetPointFromBounds(VEC3* min, VEC3* max, Moby* moby);
int32_t MOBY_GetGridBounds(VEC3* min, VEC3* max, Moby* moby);
void MOBY_AddGridBounds(VEC3* min, VEC3* max, Moby* moby);
void MOBY_GetAimPoint(const Moby* moby, VEC4* out, uint8_t towardCamera, uint8_t defaultHeight);
void MOBY_GetAimPoint4(const Moby* moby, VEC4* out, uint8_t towardCamera, uint8_t defaultHeight);
int32_t MOBY_GetGroundInfo(float* depth, VEC3* point, CollisionResult* result, const Moby* moby);
// The sound of a surface type (resolved by the level load); null when it has none or is unknown.
GDE_Sound* MOBY_SurfaceSound(uint16_t surfaceType);

// Sounds.
void MOBY_PlaySound(Moby* moby, GDE_Sound* sound, SND_Positional** handleSlot, uint8_t stopWithOwner, uint8_t option,
                    uint8_t nonPositional, uint8_t followFlags, uint8_t doppler, float volume, float nearDist,
                    float farDist, float pitch);
void MOBY_StopSound(SND_Positional* sound);
void MOBY_ReleaseSounds(Moby* moby);
void MOBY_MooCheat(Moby* moby, GDE_Sound** sound);
void MOBY_AnimEventCallback(ANIM_Event* event, void* moby);
