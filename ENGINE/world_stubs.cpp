#include "ENGINE/world_stubs.h"

#include "CORE/stub_recorder.h"

void CAM_BeginFrame() { STUB_Call("CAM_BeginFrame"); }
void CAM_Update() { STUB_Call("CAM_Update"); }
void CAM_ShakeUpdate() { STUB_Call("CAM_ShakeUpdate"); }
void CAM_BuildView() { STUB_Call("CAM_BuildView"); }
// A query, read several times a frame: not reported.
MATRIX4* CAM_GetViewCamera() { return nullptr; }

void MOBY_DrawShadows(const VEC3*, float radius) { STUB_Call("MOBY_DrawShadows", STUB_FloatBits(radius)); }

void BREAKABLE_UpdateSoundTimer() { STUB_Call("BREAKABLE_UpdateSoundTimer"); }

void ACTOR_UpdateAll() { STUB_Call("ACTOR_UpdateAll"); }
void ACTOR_LateUpdateAll() { STUB_Call("ACTOR_LateUpdateAll"); }
void ACTOR_DrawAll() { STUB_Call("ACTOR_DrawAll"); }
void ACTOR_LateDrawAll() { STUB_Call("ACTOR_LateDrawAll"); }

// A query, read by the grid set-up and the collision queries: not reported.
ColMesh* COL_GetWorldMesh() { return reinterpret_cast<ColMesh*>(intptr_t(STUB_Call("COL_GetWorldMesh"))); }

SurfaceTypeDef* COL_GetSurfaceTypes(int32_t* count) {
  if (count) *count = 0;
  return nullptr;
}
int32_t COL_GetGroundHeight(const VEC3*, float*) { return -1; }
int COL_PushSphereOutOfMesh(VEC3*, const ColMesh*, float) { return 0; }
int COL_SphereVsMeshContacts(float*, VEC3*, VEC3*, uint16_t*, const VEC3*, const ColMesh*, uint16_t, float) {
  return 0;
}
int COL_RayVsMesh(float*, VEC3*, uint16_t*, const VEC3*, const VEC3*, const ColMesh*, uint16_t, float) { return 0; }
int COL_RayDownVsMesh(float*, VEC3*, uint16_t*, const VEC3*, const ColMesh*) { return 0; }
int COL_RayDownVsMeshSloped(float*, VEC3*, uint16_t*, const VEC3*, const ColMesh*, float) { return 0; }
void COL_SphereContactsBySide(ColSideSlot*, const MATRIX3*, const VEC3*, const ColMesh*, uint16_t, float) {}
int COL_ArcVsMesh(float*, VEC3*, VEC3*, uint16_t*, const VEC3*, const VEC3*, const VEC3*, const VEC3*, float, float,
                  float, const VEC3*, const VEC3*, const ColMesh*) {
  return 0;
}
int COL_SphereTouchesMeshInFrame(const VEC3*, const ColMesh*, const MATRIX4*, float) { return 0; }
int COL_PushSphereOutOfMeshInFrame(VEC3*, const ColMesh*, const MATRIX4*, float) { return 0; }
int COL_SphereVsMeshContactsInFrame(float*, VEC3*, VEC3*, uint16_t*, const VEC3*, const ColMesh*, const MATRIX4*,
                                    uint16_t, float) {
  return 0;
}
int COL_RayTouchesMeshInFrame(const VEC3*, const VEC3*, const ColMesh*, const MATRIX4*, float) { return 0; }
int COL_RayVsMeshInFrame(float*, VEC3*, uint16_t*, const VEC3*, const VEC3*, const ColMesh*, const MATRIX4*, uint16_t,
                         float) {
  return 0;
}
int COL_DownRayTouchesMeshInFrame(const VEC3*, const ColMesh*, const MATRIX4*, float) { return 0; }
int COL_RayDownVsMeshInFrame(float*, VEC3*, uint16_t*, const VEC3*, const ColMesh*, const MATRIX4*) { return 0; }
int COL_RayDownVsMeshInFrameSloped(float*, VEC3*, uint16_t*, const VEC3*, const ColMesh*, const MATRIX4*, float) {
  return 0;
}
void COL_SphereContactsBySideInFrame(ColSideSlot*, const MATRIX3*, const VEC3*, const ColMesh*, const MATRIX4*,
                                     uint16_t, float) {}
int COL_ArcVsMeshInFrame(float*, VEC3*, VEC3*, uint16_t*, const VEC3*, const VEC3*, const VEC3*, const VEC3*, float,
                         float, float, const ColMesh*, const MATRIX4*) {
  return 0;
}
