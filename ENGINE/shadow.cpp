/*
 * Prepares a light's view from above a target, tests spheres against it, blurs a shadow picture
 * and sets the drawing state that lays the picture over receiving surfaces. SHADOW_SetupProjection
 * stores the target, eye and matrices in globals that the sphere test and the receiver pass read,
 * so it has to run before them for each shadow. The frustum planes are rebuilt only when a test
 * finds them stale. Since the state is global, one shadow is current at a time.
 */
#include "ENGINE/shadow.h"

#include <cmath>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/light.h"
#include "SHARED/maths.h"
#include "ENGINE/texture.h"
#include "ENGINE/view.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loader.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

int32_t blobShadowTexture = -1;
VEC3 shadowTarget{0, 0, 0};
VEC3 shadowEye{0, 0, 0};
MATRIX4 shadowProjection{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
MATRIX4 shadowView{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
uint8_t shadowPlanesStale = 1;
VEC4 shadowPlanes[6];
// Places the receiver light between the target at 0 and the eye at 1.
float shadowLightMix = 1.0f;

namespace {

constexpr float kVolume = 1.1f;     // half width of the light's view per unit of size
constexpr float kEyeHeight = 2.7f;  // above the target
constexpr float kReceiverFov = 0.785f;
constexpr uint32_t kBlurColour = 0x4FFFFFFFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Restores the matrix mode a caller had.
struct KeepMatrixMode {
  int mode = sceGumGetMatrixMode();
  ~KeepMatrixMode() { sceGumMatrixMode(mode); }
};

}  // namespace

void SHADOW_Init() {
  blobShadowTexture = LOADER_LoadTexture(SHADOW_BLOB_TEXTURE, SHADOW_BLOB_BANK);
  LIGHT_ClearDynamic();
}

// Only x and z come from the first directional light; the height is always 0.5, so the vector
// always points upward and its length cannot fall near zero. Without lights the result is (-1,
// 0.5, 0) normalised, about (-0.89, 0.45, 0).
void SHADOW_GetLightDirection(VEC3* out) {
  float x = -1.0f, z = 0.0f;
  const BogInfo* b = BOG_Info;
  if (b && b->dirLights && b->dirLightCount > 0) {
    const DirectionalLight* first = static_cast<const DirectionalLight*>(b->dirLights);
    x = first->direction.x;
    z = first->direction.z;
  }
  VEC3 v{x, 0.5f, z};
  const float len = std::sqrt(V3LenSq(v));
  if (len > 0.01f) v = VEC3{v.x / len, v.y / len, v.z / len};
  *out = v;
}

// Both matrices are stored for later and also loaded for the drawing that follows; only the
// caller's matrix mode is put back. A size of 2 gives a view reaching 2.2 to each side.
void SHADOW_SetupProjection(const VEC3* target, float size) {
  KeepMatrixMode keep;
  shadowTarget = *target;
  // The view looks straight down the y axis, so y cannot serve as the up vector: it would be
  // parallel to the line of sight.
  const float up[3] = {0.0f, 0.0f, 1.0f};
  const float h = kVolume * size;
  sceGumMatrixMode(GU_PROJECTION);
  sceGumLoadIdentity();
  sceGumOrtho(-h, h, -h, h, 0.1f, 1000.0f);
  sceGumStoreMatrix(shadowProjection.m);
  sceGumUpdateMatrix();
  shadowEye = VEC3{target->x, target->y + kEyeHeight, target->z};
  const float eye[3] = {shadowEye.x, shadowEye.y, shadowEye.z}, centre[3] = {target->x, target->y, target->z};
  sceGumMatrixMode(GU_VIEW);
  sceGumLoadIdentity();
  sceGumLookAt(eye, centre, up);
  sceGumStoreMatrix(shadowView.m);
  sceGumUpdateMatrix();
  shadowPlanesStale = 1;
}

void SHADOW_GetEye(VEC3* out) { *out = shadowEye; }
void SHADOW_GetTarget(VEC3* out) { *out = shadowTarget; }
const MATRIX4* SHADOW_GetViewMatrix() { return &shadowView; }

void SHADOW_MulMatrices(MATRIX4* out, const MATRIX4* projection, const MATRIX4* view) {
  VIEW_MulMatrix(out, projection, view);
}

// A point is inside when each clip coordinate lies between -w and w. Each axis so gives two
// planes, w + c and w - c, with i / 2 as the axis and odd i as the minus side. Normalising makes
// the plane values distances that can be compared with a radius.
void SHADOW_BuildLightFrustum() {
  if (!shadowPlanesStale) return;
  MATRIX4 m;
  SHADOW_MulMatrices(&m, &shadowProjection, &shadowView);
  auto column = [&](int j) { return VEC4{m.m[j], m.m[4 + j], m.m[8 + j], m.m[12 + j]}; };
  const VEC4 c3 = column(3);
  for (int i = 0; i < 6; ++i) {
    const VEC4 c = column(i / 2);
    const float s = (i & 1) ? -1.0f : 1.0f;
    VEC4 p{c3.x + s * c.x, c3.y + s * c.y, c3.z + s * c.z, c3.w + s * c.w};
    const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (len > 0.0001f) p = VEC4{p.x / len, p.y / len, p.z / len, p.w / len};
    shadowPlanes[i] = p;
  }
  shadowPlanesStale = 0;
}

// The sphere's radius is in w. It is rejected only when wholly behind one plane, so a sphere near
// a corner may pass although it is outside.
int32_t SHADOW_SphereInLightView(const VEC4* s) {
  SHADOW_BuildLightFrustum();
  for (const VEC4& p : shadowPlanes)
    if (p.x * s->x + p.y * s->y + p.z * s->z + p.w < -s->w) return 0;
  return 1;
}

// The target is blurred in place, drawn over itself one pixel left, right, up and down at an alpha
// of 0x4F, about 31 percent each.
void SHADOW_BlurTarget(const VRAM_Target* target) {
  VRAM_BindTargetTexture(target);
  VRAM_SetRenderTarget(target, 0);
  sceGuEnable(GU_BLEND);
  sceGuDisable(GU_CULL_FACE);
  sceGuColor(kWhite);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  const int32_t w = target->width, h = target->height;
  static const int32_t kShift[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& s : kShift)
    TEX_DrawGradientSprite2D(s[0], s[1], w, h, 0, 0, uint32_t(w), uint32_t(h), kBlurColour, kBlurColour);
  sceGuTexFlush();
  sceGuEnable(GU_CULL_FACE);
  sceGuColor(kWhite);
}

void SHADOW_SetupReceiverPass(const MATRIX4* model) {
  KeepMatrixMode keep;
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  // The reference is 0, so with the stencil test on, replacing wipes the mark where the receiver
  // is drawn.
  sceGuStencilFunc(GU_ALWAYS, 0, 0);
  sceGuStencilOp(GU_KEEP, GU_KEEP, GU_REPLACE);

  sceGuDisable(GU_LIGHTING);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_BLEND);
  sceGuDisable(GU_ALPHA_TEST);
  sceGuAlphaFunc(GU_GREATER, 15, 0xFF);
  // Nothing of the picture's colour is added; what is drawn already keeps one minus it.
  sceGuBlendFunc(GU_ADD, GU_FIX, GU_ONE_MINUS_SRC_COLOR, 0, 0);
  sceGuEnable(GU_DEPTH_TEST);
  // Only pixels at exactly the stored depth pass, so the receiver must be drawn again with the
  // same geometry and transform as before.
  sceGuDepthFunc(GU_EQUAL);

  // Position -> model -> light view -> perspective -> [0, 1] picture coordinates, v downwards.
  const float shift[3] = {0.5f, 0.5f, 0.0f}, scale[3] = {0.5f, -0.5f, 1.0f};
  // The matrix multiplied in last acts on the position first, so the calls run backwards through
  // the mapping. After the perspective, x from -1 to 1 becomes 0 to 1, and y of 1 becomes 0.
  sceGumMatrixMode(GU_TEXTURE);
  sceGumLoadIdentity();
  sceGumTranslate(shift);
  sceGumScale(scale);
  // At the target's height, 2.7 below the eye, this angle reaches 2.7 * tan(0.3925), about 1.12 to
  // each side, close to kVolume for a size of 1.
  sceGumPerspective(kReceiverFov, 1.0f, 0.1f, 1000.0f);
  sceGumMultMatrix(shadowView.m);
  // Without a model matrix the positions are taken as world space.
  if (model) sceGumMultMatrix(model->m);
  sceGumUpdateMatrix();

  VRAM_BindTargetTexture(&VRAM_SmallTarget);
  sceGuTexLevelMode(1, 0.0f);
  sceGuTexWrap(GU_CLAMP, GU_CLAMP);
  sceGuTexMapMode(GU_TEXTURE_MATRIX, 0, 0);
  sceGuTexProjMapMode(GU_POSITION);

  // The light shines from between the target and the eye down along the shadow direction: the
  // GE's spot direction points away from the light.
  const float mix = shadowLightMix;
  const float position[3] = {shadowTarget.x * (1.0f - mix) + shadowEye.x * mix,
                             shadowTarget.y * (1.0f - mix) + shadowEye.y * mix,
                             shadowTarget.z * (1.0f - mix) + shadowEye.z * mix};
  VEC3 d;
  SHADOW_GetLightDirection(&d);
  const float direction[3] = {-d.x, -d.y, -d.z};
  sceGuLight(0, GU_SPOTLIGHT, GU_AMBIENT_AND_DIFFUSE, position);
  sceGuLightSpot(0, direction, 0.0f, 0.0f);
  // The light weakens with distance d by 1 / (0.01 + 0.01d + 0.05d²), about 0.76 at 5 units, so
  // the shadow fades on surfaces farther from it.
  sceGuLightAtt(0, 0.01f, 0.01f, 0.05f);
  sceGuLightColor(0, GU_DIFFUSE, 0x7F7F7F7Fu);
  sceGuEnable(GU_LIGHTING);
  // Black ambient adds no colour, so light 0 alone decides how strongly the picture darkens a
  // surface.
  sceGuAmbient(0xFF000000u);
  sceGuModelColor(0xFF000000u, kWhite, kWhite, kWhite);
  sceGuEnable(GU_LIGHT0);
  sceGuDisable(GU_LIGHT1);
  sceGuDisable(GU_LIGHT2);
  sceGuDisable(GU_LIGHT3);
}
