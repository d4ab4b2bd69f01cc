// Empty functions of the world (camera, moby passes, actors, breakables, animation frame, ties
// and shrubs), for the calls the game shell makes before the world is built. Each reports to the
// stub recorder (CORE/stub_recorder.h) and does nothing; CAM_GetViewCamera gives null, as the
// camera does before its first update.
#pragma once
#include <cstdint>

#include "ENGINE/moby_passes.h"
#include "ENGINE/tie.h"
#include "SHARED/maths.h"

// Camera.
void CAM_BeginFrame();
void CAM_Update();
void CAM_ShakeUpdate();
void CAM_BuildView();
MATRIX4* CAM_GetViewCamera();

// Moby frame passes.
void MOBY_DrawShadows(const VEC3* centre, float radius);

// Breakables.
void BREAKABLE_UpdateSoundTimer();

// Actors.
void ACTOR_UpdateAll();
void ACTOR_LateUpdateAll();
void ACTOR_DrawAll();
void ACTOR_LateDrawAll();

// Collision data: the current world collision mesh (null: none yet).
struct ColMesh;
ColMesh* COL_GetWorldMesh();

// Collision mesh tests, as the collision queries call them (each answers "nothing met").
struct ColTriangle;
struct ColSideSlot {
  VEC3 v;
  float lengthSq;
};
struct SurfaceTypeDef;
SurfaceTypeDef* COL_GetSurfaceTypes(int32_t* count);
int32_t COL_GetGroundHeight(const VEC3* point, float* drop);
int COL_PushSphereOutOfMesh(VEC3* centre, const ColMesh* mesh, float radius);
int COL_SphereVsMeshContacts(float* distance, VEC3* contact, VEC3* normal, uint16_t* surface, const VEC3* centre,
                             const ColMesh* mesh, uint16_t mask, float radius);
int COL_RayVsMesh(float* param, VEC3* normal, uint16_t* surface, const VEC3* origin, const VEC3* dir,
                  const ColMesh* mesh, uint16_t mask, float length);
int COL_RayDownVsMesh(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point, const ColMesh* mesh);
int COL_RayDownVsMeshSloped(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point, const ColMesh* mesh,
                            float minNormalY);
void COL_SphereContactsBySide(ColSideSlot* slots, const MATRIX3* frame, const VEC3* centre, const ColMesh* mesh,
                              uint16_t mask, float radius);
int COL_ArcVsMesh(float* time, VEC3* contact, VEC3* normal, uint16_t* surface, const VEC3* start,
                  const VEC3* velocity, const VEC3* acceleration, const VEC3* boxMin, float radius, float maxTime,
                  float planeOffset, const VEC3* boxMax, const VEC3* planeNormal, const ColMesh* mesh);
int COL_SphereTouchesMeshInFrame(const VEC3* centre, const ColMesh* mesh, const MATRIX4* matrix, float radius);
int COL_PushSphereOutOfMeshInFrame(VEC3* centre, const ColMesh* mesh, const MATRIX4* matrix, float radius);
int COL_SphereVsMeshContactsInFrame(float* distance, VEC3* contact, VEC3* normal, uint16_t* surface,
                                    const VEC3* centre, const ColMesh* mesh, const MATRIX4* matrix, uint16_t mask,
                                    float radius);
int COL_RayTouchesMeshInFrame(const VEC3* origin, const VEC3* dir, const ColMesh* mesh, const MATRIX4* matrix,
                              float length);
int COL_RayVsMeshInFrame(float* distance, VEC3* normal, uint16_t* surface, const VEC3* origin, const VEC3* dir,
                         const ColMesh* mesh, const MATRIX4* matrix, uint16_t mask, float length);
int COL_DownRayTouchesMeshInFrame(const VEC3* point, const ColMesh* mesh, const MATRIX4* matrix, float length);
int COL_RayDownVsMeshInFrame(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point, const ColMesh* mesh,
                             const MATRIX4* matrix);
int COL_RayDownVsMeshInFrameSloped(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point,
                                   const ColMesh* mesh, const MATRIX4* matrix, float minNormalY);
void COL_SphereContactsBySideInFrame(ColSideSlot* slots, const MATRIX3* frame, const VEC3* centre,
                                     const ColMesh* mesh, const MATRIX4* matrix, uint16_t mask, float radius);
int COL_ArcVsMeshInFrame(float* time, VEC3* contact, VEC3* normal, uint16_t* surface, const VEC3* start,
                         const VEC3* velocity, const VEC3* acceleration, const VEC3* planeNormal, float radius,
                         float maxTime, float planeOffset, const ColMesh* mesh, const MATRIX4* matrix);
