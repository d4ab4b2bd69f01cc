#include "HUD/gearpreview.h"

#include "ENGINE/anim_channels.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/moby.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

constexpr int kMatrices[] = {GU_PROJECTION, GU_VIEW, GU_MODEL};

}  // namespace

ANIM_Animation* GEARPREVIEW_Animation(const ANIM_AnimationSet* set, uint32_t index) {
  if (!set || !set->animations || index >= set->count) return nullptr;
  return &set->animations[index];
}

MobyForm* GEARPREVIEW_FindForm(Signature type, Signature form) {
  const MobyLevel* level = MOBY_GetLevel();
  if (!type || !level || !level->types) return nullptr;
  for (uint32_t i = 0; i < level->typeCount; ++i) {
    MobyType& t = level->types[i];
    if (t.name != type) continue;
    if (!t.forms) return nullptr;
    for (uint32_t k = 0; k < t.formCount; ++k)
      if (t.forms[k].name == form) return &t.forms[k];
    return nullptr;
  }
  return nullptr;
}

void GEARPREVIEW_Begin() {
  for (int m : kMatrices) {
    sceGumMatrixMode(m);
    sceGumPushMatrix();
  }
  sceGuDepthMask(0);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_BLEND);
  sceGuEnable(GU_ALPHA_TEST);
  sceGuAlphaFunc(GU_GREATER, 0, 0xFF);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuDisable(GU_FOG);
  sceGuClearDepth(0);
  sceGuClear(GU_DEPTH_BUFFER_BIT);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuDepthFunc(GU_GREATER);
  sceGuDisable(GU_CULL_FACE);
  const float eye[3] = {0.0f, 0.0f, 4.0f}, centre[3] = {0.0f, 0.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f};
  sceGumMatrixMode(GU_VIEW);
  sceGumLoadIdentity();
  sceGumLookAt(eye, centre, up);
  sceGumMatrixMode(GU_MODEL);
  sceGumLoadIdentity();
}

void GEARPREVIEW_End() {
  for (int m : kMatrices) {
    sceGumMatrixMode(m);
    sceGumPopMatrix();
  }
  sceGumMatrixMode(GU_MODEL);
  sceGumUpdateMatrix();
}

void GEARPREVIEW_ReleaseTracks(ANIM_Track* tracks, uint32_t count) {
  for (uint32_t i = 0; tracks && i < count; ++i) ANIM_TrackReleaseCache(&tracks[i]);
}
