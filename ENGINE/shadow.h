// Shadows: the blob-shadow picture, and the "light" of projected shadows: a picture of a moby
// rendered from above into a small target, softened, then projected onto the geometry around it,
// which draws itself a second time with the receiver state and darkens where the picture is bright.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct VRAM_Target;

// The texture slot of texture 58 of asset bank 8; -1 until loaded.
extern int32_t blobShadowTexture;
extern VEC3 shadowTarget;
extern VEC3 shadowEye;
extern MATRIX4 shadowProjection;
extern MATRIX4 shadowView;
extern uint8_t shadowPlanesStale;
// Left, right, bottom, top, near, far.
extern VEC4 shadowPlanes[6];
// Where the receiver pass's light sits between the target (0) and the eye (1).
extern float shadowLightMix;

enum { SHADOW_BLOB_TEXTURE = 58, SHADOW_BLOB_BANK = 8 };

void SHADOW_Init();
void SHADOW_GetLightDirection(VEC3* out);
// The light's orthographic projection and view looking straight down on the target, on the GE stacks.
void SHADOW_SetupProjection(const VEC3* target, float size);
void SHADOW_GetEye(VEC3* out);
void SHADOW_GetTarget(VEC3* out);
const MATRIX4* SHADOW_GetViewMatrix();
void SHADOW_BuildLightFrustum();
// Sphere {centre, radius}: 0 when it lies wholly outside one of the six planes.
int32_t SHADOW_SphereInLightView(const VEC4* sphere);
// Softens a shadow picture in place.
void SHADOW_BlurTarget(const VRAM_Target* target);
// GE state for drawing geometry (with this model matrix) again so that it receives the shadow.
void SHADOW_SetupReceiverPass(const MATRIX4* model);
// out = view x projection.
void SHADOW_MulMatrices(MATRIX4* out, const MATRIX4* projection, const MATRIX4* view);
