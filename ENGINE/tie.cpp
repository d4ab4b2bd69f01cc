/*
 * Draws a level's placed scenery and gives its objects boxes for the collision grid. Both draw
 * passes walk the type tables of the level set by TIE_SetLevel, skip instances that are hidden,
 * outside the draw groups or too far or out of view, and choose detail or alpha from the distance
 * to a reference point. Ties go into the sort queue, and the near ones are also noted in a small
 * receiver list which TIE_DrawDeferred draws again, so it must run after TIE_DrawAll. Shrubs skip
 * the queue and draw at once, setting GU state themselves.
 */
#include "ENGINE/tie.h"

#include <cmath>

#include "CORE/DynaGrid.h"
#include "ENGINE/model.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "SHARED/maths.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/sort.h"
#include "ENGINE/shadow.h"
#include "ENGINE/view.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

// Used both as padding around full boxes and as the half side of the centre boxes.
constexpr float kGridMargin = 0.03125f;
// Also sets the fade rate: 255 / 5 gives 51 alpha steps per unit.
constexpr float kShrubFadeWidth = 5.0f;
constexpr uint32_t kTieDrawWord = 0xFFCCAA00u;
constexpr uint32_t kDefaultAmbient = 0xFF7F7F7Fu;
constexpr uint32_t kReceiverLimit = 16;
constexpr uint32_t kCmdVertexType = 0x12;

// A copy of the record only: the type and instance arrays it points to stay the loader's and must
// live as long as the level is set.
SceneryLevel s_Level;
bool s_HasLevel = false;

struct TieReceiver {
  TieInstance* tie;
  GDE_Model* model;
  uint32_t groupMask;
};
// Holds raw pointers into level data, which is why a level change empties it.
TieReceiver s_Receivers[kReceiverLimit];
uint32_t s_ReceiverCount = 0;

inline const VEC3& Row(const MATRIX4& m, int r) { return *reinterpret_cast<const VEC3*>(&m.row[r]); }

// Returns 0 and leaves min and max unwritten when there is no mesh. The rotation rows turn the
// mesh box into an axis-aligned one, then row 3 moves it into place: a box (-1,0,-2)..(1,4,2)
// turned a quarter about y at (10,0,10) spans x 8..12 and z 9..11.
int32_t MeshGridBox(VEC3* min, VEC3* max, const ColMesh* mesh, const MATRIX4& m) {
  if (!mesh) return 0;
  VEC3 lo, hi;
  MOBY_MeshBox(mesh, &lo, &hi);
  VEC3 centre = V3Scale(V3Add(lo, hi), 0.5f), half = V3Scale(V3Sub(hi, lo), 0.5f);
  GEOM_ObbToAabb(min, max, &centre, &half, &Row(m, 0), &Row(m, 1), &Row(m, 2));
  *min = V3Add(*min, Row(m, 3));
  *max = V3Add(*max, Row(m, 3));
  return 1;
}

// Ignores the mesh's extent and gives a tiny cube round its transformed middle: a centre at x 10
// yields 9.96875..10.03125.
int32_t MeshCentreBox(VEC3* min, VEC3* max, const ColMesh* mesh, const MATRIX4& m) {
  if (!mesh) return 0;
  VEC3 lo, hi, c;
  MOBY_MeshBox(mesh, &lo, &hi);
  VEC3 centre = V3Scale(V3Add(lo, hi), 0.5f);
  MTX_TransformPoint(&c, &m, &centre);
  *min = V3Sub(c, V3(kGridMargin, kGridMargin, kGridMargin));
  *max = V3Add(c, V3(kGridMargin, kGridMargin, kGridMargin));
  return 1;
}

void AddBox(VEC3* min, VEC3* max, int32_t found, VEC3 lo, VEC3 hi) {
  // Without a mesh lo and hi were never filled, so they must not reach the union.
  if (!found) return;
  lo = V3Sub(lo, V3(kGridMargin, kGridMargin, kGridMargin));
  hi = V3Add(hi, V3(kGridMargin, kGridMargin, kGridMargin));
  // Grows min and max in place, so the caller has to start them with a valid box.
  GEOM_AabbUnion(min, max, min, max, &lo, &hi);
}

void RemoveFromGrid(GridHandle* handle) {
  // Makes a second removal harmless.
  if (handle->index == GRID_NO_SLOT) return;
  // Only two grids exist, and one without entries has nothing to take out; the handle is marked
  // free below in either case.
  if (handle->grid < 2 && DynaGrid.grids[handle->grid].entries) GRID_Remove(&DynaGrid.grids[handle->grid], handle->index);
  handle->index = GRID_NO_SLOT;
}

// The range test comes first because shifting a 32-bit value by 32 or more is undefined; such a
// bit belongs to no group.
inline bool InGroups(uint8_t bit, uint32_t mask) { return bit < 32 && (mask >> bit) & 1u; }

// Measured from the instance's origin (row 3), not from the centre of its bounding sphere.
float DistanceSq(const MATRIX4& m, const VEC3& p) {
  VEC3 d = V3Sub(Row(m, 3), p);
  return V3LenSq(d);
}

void SetTieState() {
  sceGuEnable(GU_CULL_FACE);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuTexScale(16.0f, 16.0f);
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// Null clears the stored record too, so no stale table pointers remain.
void TIE_SetLevel(const SceneryLevel* level) {
  s_HasLevel = level != nullptr;
  s_Level = level ? *level : SceneryLevel{};
  s_ReceiverCount = 0;
}

// Points at the internal copy, whose contents change with the next TIE_SetLevel.
const SceneryLevel* TIE_GetLevel() { return s_HasLevel ? &s_Level : nullptr; }

// ---- Grid boxes ----------------------------------------------------------------------------------

int32_t TIE_GetGridBox(VEC3* min, VEC3* max, const TieInstance* tie) {
  return tie->type ? MeshGridBox(min, max, tie->type->colMesh, tie->matrix) : 0;
}
void TIE_AddGridBox(VEC3* min, VEC3* max, const TieInstance* tie) {
  VEC3 lo, hi;
  int32_t found = TIE_GetGridBox(&lo, &hi, tie);
  AddBox(min, max, found, lo, hi);
}
int32_t TIE_GetCentreGridBox(VEC3* min, VEC3* max, const TieInstance* tie) {
  return tie->type ? MeshCentreBox(min, max, tie->type->colMesh, tie->matrix) : 0;
}
void TIE_RemoveFromGrid(TieInstance* tie) { RemoveFromGrid(&tie->grid); }

int32_t SHRUB_GetGridBox(VEC3* min, VEC3* max, const ShrubInstance* shrub) {
  return shrub->type ? MeshGridBox(min, max, shrub->type->colMesh, shrub->matrix) : 0;
}
void SHRUB_AddGridBox(VEC3* min, VEC3* max, const ShrubInstance* shrub) {
  VEC3 lo, hi;
  int32_t found = SHRUB_GetGridBox(&lo, &hi, shrub);
  AddBox(min, max, found, lo, hi);
}
int32_t SHRUB_GetCentreGridBox(VEC3* min, VEC3* max, const ShrubInstance* shrub) {
  return shrub->type ? MeshCentreBox(min, max, shrub->type->colMesh, shrub->matrix) : 0;
}
void SHRUB_RemoveFromGrid(ShrubInstance* shrub) { RemoveFromGrid(&shrub->grid); }

// ---- Ties ----------------------------------------------------------------------------------------

TieLodChoice TIE_ChooseLods(float d, float n, float f) {
  TieLodChoice c{};
  // Together with the next test this catches every distance when f is 0, so the division by f
  // below is never reached with zero.
  if (d >= n + f) {
    c.count = 1;
    c.entry[0] = {1, 1, 255};
  } else if (d <= n) {
    c.count = 1;
    c.entry[0] = {0, 1, 255};
    c.receiver = 1;
  } else {
    // Runs from 255 at near to -255 at near + fade, crossing 0 half way. One level is always
    // opaque while the other blends over it. With n 10 and f 8, d 12 gives v 127: near opaque, far
    // at 128. At d 17 v is -191: far opaque, near at 64.
    int32_t v = int32_t(255.0f - (510.0f / f) * (d - n));
    c.count = 2;
    if (v > 0) {
      c.entry[0] = {0, 1, 255};
      c.entry[1] = {1, 0, uint8_t(255 - v)};
    } else {
      c.entry[0] = {1, 1, 255};
      c.entry[1] = {0, 0, uint8_t(255 + v)};
    }
  }
  return c;
}

void TIE_DrawAll(const VEC3* reference, uint32_t groupMask) {
  // Cleared before the level test, so no receivers of an earlier frame survive an early return.
  s_ReceiverCount = 0;
  if (!s_HasLevel) return;
  SetTieState();
  for (uint32_t t = 0; t < s_Level.tieTypeCount; ++t) {
    TieType* type = &s_Level.tieTypes[t];
    if (type->modelId < 0) continue;
    GDE_Model* model = MODEL_GetById(uint32_t(type->modelId));
    VEC3 centre;
    float radius;
    if (!model || !MODEL_Sphere(model, &centre, &radius)) continue;
    TieInstance* tie = type->instances;
    // Records vary in length with their light count, so they can only be walked, not indexed.
    for (uint32_t i = 0; tie && i < type->instanceCount; ++i, tie = TIE_NextInstance(tie)) {
      if (!(tie->flags & TIE_FLAG_VISIBLE) || !InGroups(tie->groupBit, groupMask)) continue;
      VEC3 c;
      MTX_TransformPoint(&c, &tie->matrix, &centre);
      // The matrix has already placed the centre; scale is needed for the radius alone.
      VEC4 sphere{c.x, c.y, c.z, radius * tie->scale};
      // Both ways yield 0 for a tie out of view; the plain test uses 2 for any visible one.
      int32_t cls = (tie->flags & TIE_FLAG_PRECISE_VIEW) ? FRUSTUM_SphereClassGuard(&sphere)
                                                         : (FRUSTUM_SphereVisible(&sphere) ? 2 : 0);
      if (cls == 0) continue;
      FRUSTUM* frustum = nullptr;
      // If no frustum can be allocated the pointer stays null and the tie is still queued.
      if ((tie->flags & TIE_FLAG_PRECISE_VIEW) && cls == FRUSTUM_PAST_GUARD &&
          (frustum = static_cast<FRUSTUM*>(SORT_AllocFrustum())))
        VIEW_BuildFrustum(&tie->matrix, nullptr, nullptr, frustum);
      LIGHT_SetAmbient(tie->ambient);
      void* lights = LIGHT_BuildCallList(&c, LIGHT_MODE_BAKED, tie->lightCount, tie->lights);
      // Flag bits 4 and 5 choose the byte the mask lands in: flags 0x20 shifts it by 16.
      uint32_t mask = uint32_t(tie->groupMask) << (8 * ((tie->flags >> 4) & 3));
      uint8_t extra = (tie->flags & TIE_FLAG_QUEUE_EXTRA) ? 1 : 0;
      // Squared distances decide the plain cases; the root is taken only inside the fade band.
      float n = tie->nearDistance, f = tie->fadeLength;
      float d2 = DistanceSq(tie->matrix, *reference);
      // Clamping to n or n + f lands exactly on the edges TIE_ChooseLods treats as near only and
      // far only.
      float d = d2 <= n * n ? n : d2 >= (n + f) * (n + f) ? n + f : std::sqrt(d2);
      TieLodChoice choice = TIE_ChooseLods(d, n, f);
      // Both levels of a cross-fade share the same lights, mask and frustum; only lod, alpha and
      // opacity differ.
      for (uint32_t k = 0; k < choice.count; ++k) {
        uint32_t colour = (uint32_t(choice.entry[k].alpha) << 24) | 0x00FFFFFFu;
        MODEL_QueueRigid(tie, model, choice.entry[k].lod, mask, colour, 0, choice.entry[k].opaque, extra, frustum, 0, 0,
                         kTieDrawWord, lights, 0);
      }
      // Ties past the limit are still queued above; they just get no receiver pass.
      if (choice.receiver && SHADOW_SphereInLightView(&sphere) && s_ReceiverCount < kReceiverLimit)
        s_Receivers[s_ReceiverCount++] = TieReceiver{tie, model, mask};
    }
  }
}

// Leaves the list as it is, so a second call before the next TIE_DrawAll draws the same ties
// again.
void TIE_DrawDeferred() {
  if (s_ReceiverCount == 0) return;
  sceGuSendCommandi(kCmdVertexType, 0x13A);
  SetTieState();
  sceGuDisable(GU_BLEND);
  sceGuDisable(GU_LIGHTING);
  sceGuDepthMask(0);
  TEX_SetAmbientAlpha(255);
  sceGuTexOffset(0.0f, 0.0f);
  // Remembered so that each is switched back on only if it was on before.
  bool dither = sceGuGetStatus(GU_DITHER), fog = sceGuGetStatus(GU_FOG);
  if (dither) sceGuDisable(GU_DITHER);
  if (fog) sceGuDisable(GU_FOG);
  for (uint32_t i = 0; i < s_ReceiverCount; ++i)
    MODEL_DrawShadowReceiver(s_Receivers[i].tie, s_Receivers[i].model, s_Receivers[i].groupMask);
  if (dither) sceGuEnable(GU_DITHER);
  if (fog) sceGuEnable(GU_FOG);
  sceGuDisable(GU_BLEND);
  sceGuDisable(GU_LIGHTING);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuDepthMask(0);
  TEX_SetAmbientAlpha(255);
  sceGuSetMatrix(GU_TEXTURE, kIdentity);
  sceGuAmbientColor(kDefaultAmbient);
}

// ---- Shrubs --------------------------------------------------------------------------------------

int32_t SHRUB_GetAlpha(float d2, uint8_t drawDistance, int32_t* pass) {
  const int32_t D = drawDistance;
  if (d2 > float(D * D)) return -1;
  const float inner = float(D) - kShrubFadeWidth;
  // The sign test matters for draw distances below 5: with D 3 inner is -2, and its square would
  // wrongly count distances up to 2 as opaque.
  if (inner >= 0.0f && d2 <= inner * inner) {
    *pass = 0;
    return 255;
  }
  const int32_t step = int32_t(255.0f / kShrubFadeWidth);
  *pass = 1;
  // With D 10 and distance 7 this is 255 - 51 * 2 = 153, reaching 0 at distance 10. Just beyond
  // inner the product truncates to 0, so a shrub of pass 1 can still have alpha 255.
  return 255 - (int32_t(float(step) * (std::sqrt(d2) - inner)) % 256);
}

// Called again after every shadow receiver pass, so state the shrub loop relies on belongs here.
void SHRUB_SetDrawState() {
  sceGuSetMatrix(GU_TEXTURE, kIdentity);
  sceGumMatrixMode(GU_MODEL);
  sceGuLightMode(GU_SINGLE_COLOR);
  sceGuEnable(GU_CULL_FACE);
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuEnable(GU_ALPHA_TEST);
  sceGuAlphaFunc(GU_GREATER, 127, 0xFF);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuDepthFunc(7);
  sceGuAmbientColor(kDefaultAmbient);
  sceGuMaterial(GU_AMBIENT | GU_DIFFUSE, kDefaultAmbient);
}

void SHRUB_DrawAll(const VEC3* reference, uint32_t groupMask, const VEC4* receiver, int32_t pass) {
  if (!s_HasLevel) return;
  sceGuDepthMask(0);
  SHRUB_SetDrawState();
  for (uint32_t t = 0; t < s_Level.shrubTypeCount; ++t) {
    ShrubType* type = &s_Level.shrubTypes[t];
    if (type->modelId < 0) continue;
    GDE_Model* model = MODEL_GetById(uint32_t(type->modelId));
    if (!model) continue;
    // Leaves the whole function: later types are not drawn and the closing state below is not set.
    if (MODEL_Tag(model) != MODEL_TAG_SHRUB) return;  // not a shrub model: the pass ends here
    const uint8_t* data = MODEL_GameData(model);
    if (!data) continue;
    const float texScale = MODEL_Read<float>(data, 0x0C);
    sceGuTexScale(texScale * 0.5f, texScale * -0.5f);
    // The model stores its scale in hundredths, so 100 draws at size 1.
    const float scale = MODEL_Read<float>(data, 0x08) * 0.01f;
    const float scale3[3] = {scale, scale, scale};
    const uint32_t materialIndex = MODEL_Read<uint32_t>(data, 0x10);
    const uint32_t vertexType = MODEL_Read<uint32_t>(data, 0x04);
    const void* callList = MODEL_Read<const void*>(data, 0x2C);
    const uint32_t materialFlags = MODEL_PartFlags(model, materialIndex);
    const bool unlit = materialFlags & 0x8u;
    const bool receives = (materialFlags & 0xCu) == 0;
    // Delays the material bind until a shrub of this type passes all tests, then does it once per
    // type.
    bool first = true;
    ShrubInstance* shrub = type->instances;
    for (uint32_t i = 0; shrub && i < type->instanceCount; ++i, shrub = SHRUB_NextInstance(shrub)) {
      if (!(shrub->flags & SHRUB_FLAG_VISIBLE) || !InGroups(shrub->groupBit, groupMask)) continue;
      int32_t shrubPass;
      int32_t alpha = SHRUB_GetAlpha(DistanceSq(shrub->matrix, *reference), shrub->drawDistance, &shrubPass);
      // The alpha test must come first, since shrubPass is not set for a shrub out of range.
      if (alpha < 0 || (pass == 0 && shrubPass != 0) || (pass == 1 && shrubPass != 1)) continue;
      if (first) {
        // The model's material of that index, its first pass.
        auto* materials = MODEL_Read<uint8_t*>(model, 0x0C);
        if (materials && materialIndex < MODEL_PartCount(model))
          MATERIAL_Bind(reinterpret_cast<GDE_Material*>(materials + MODEL_PART_SIZE * materialIndex), 0, 0, 0);
        sceGuSendCommandi(kCmdVertexType, vertexType);
        first = false;
      }
      sceGumLoadMatrix(shrub->matrix.m);
      sceGumScale(scale3);
      sceGumUpdateMatrix();  // the call list draws under the model matrix as the engine has it
      const VEC3& p = Row(shrub->matrix, 3);
      if (unlit) {
        sceGuMaterial(GU_AMBIENT | GU_DIFFUSE, 0xFFFFFFFFu);
        sceGuDisable(GU_LIGHT0);
        sceGuDisable(GU_LIGHT1);
        sceGuDisable(GU_LIGHT2);
        sceGuDisable(GU_LIGHT3);
        sceGuAmbientColor(0xFFFFFFFFu);
      } else {
        sceGuMaterial(GU_AMBIENT | GU_DIFFUSE, shrub->colour);
        sceGuAmbientColor(shrub->colour);
        LIGHT_SetAmbient(kDefaultAmbient);
        LIGHT_SetupAtPoint(&p, LIGHT_MODE_BAKED, shrub->lightCount, shrub->lights);
      }
      TEX_SetAmbientAlpha(uint8_t(alpha));
      // The cutoff follows the fade, otherwise the fixed 127 would reject every pixel once alpha
      // dropped that low. At 153 it is 76; at 255 it is 127 again.
      sceGuAlphaFunc(GU_GREATER, alpha / 2, 0xFF);
      if (callList) sceGuCallList(callList);
      if (receives && alpha == 255 && receiver) {
        VEC3 rc{receiver->x, receiver->y, receiver->z};
        // Tests the shrub's origin against the sphere (centre in xyz, radius in w), not its
        // extent.
        if (V3LenSq(V3Sub(p, rc)) <= receiver->w * receiver->w) {
          bool fog = sceGuGetStatus(GU_FOG), dither = sceGuGetStatus(GU_DITHER);
          if (fog) sceGuDisable(GU_FOG);
          if (dither) sceGuDisable(GU_DITHER);
          sceGuAmbientColor(0xFFFFFFFFu);
          // Hides the outer model pointer inside this block.
          MATRIX4 model;  // the shrub's matrix as drawn, with the model scale
          sceGumStoreMatrix(model.m);
          SHADOW_SetupReceiverPass(&model);
          if (callList) sceGuCallList(callList);
          if (fog) sceGuEnable(GU_FOG);
          if (dither) sceGuEnable(GU_DITHER);
          SHRUB_SetDrawState();
          // The receiver pass may leave another vertex format, and the next shrub of this type
          // does not send it again because first is already false.
          sceGuSendCommandi(kCmdVertexType, vertexType);
        }
      }
    }
  }
  // Runs even when no shrub was drawn, so later drawing starts from the same state.
  sceGuDisable(GU_LIGHTING);
  sceGuDisable(GU_BLEND);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuDepthFunc(7);
  sceGuDepthMask(0);
  TEX_SetAmbientAlpha(255);
  sceGuSetMatrix(GU_TEXTURE, kIdentity);
  sceGuAmbientColor(kDefaultAmbient);
  sceGuTexScale(1.0f, 1.0f);
}
