/*
 * Poses a skinned hero model and draws it inside a menu with a camera and depth range of its own.
 * GEARPREVIEW_HeroInit chooses the form and starts the tracks in a HeroPreview.
 * GEARPREVIEW_DrawHero then steps its mixer, builds the joint matrices and draws the body and the
 * worn armor between GEARPREVIEW_Begin and GEARPREVIEW_End. Those two push and pop the same matrix
 * stacks, so they must be paired. The pose passes through the animation engine's global state, so
 * the order of the calls matters.
 */
#include "HUD/gearpreview.h"

#include <cmath>

#include "CORE/Player/armor.h"
#include "CORE/Player/player.h"
#include "ENGINE/anim_channels.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "ENGINE/light.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/skinned_draw.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/maths.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

constexpr int kMatrices[] = {GU_PROJECTION, GU_VIEW, GU_MODEL};
// Mixer step of one draw, whatever time has really passed: drawing a preview twice in a frame
// plays it twice as fast.
constexpr float kDt = 1.0f / 30.0f;

}  // namespace

ANIM_Animation* GEARPREVIEW_Animation(const ANIM_AnimationSet* set, uint32_t index) {
  // An index equal to the count is refused too: animation 79 needs a set of at least 80.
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
    // The first type with the name decides; a later type of the same name is not searched.
    return nullptr;
  }
  return nullptr;
}

void GEARPREVIEW_Begin() {
  for (int m : kMatrices) {
    sceGumMatrixMode(m);
    sceGumPushMatrix();
  }
  // In the GU a mask of 0 lets depth writes through, which the body and the armor pieces need to
  // hide each other correctly.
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
  // Under a greater-than test 0 is the farthest depth, so the screen behind cannot hide the model.
  // Only depth is cleared; the colours already drawn stay as the backdrop.
  sceGuClearDepth(0);
  sceGuClear(GU_DEPTH_BUFFER_BIT);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuDepthFunc(GU_GREATER);
  sceGuDisable(GU_CULL_FACE);
  // The projection is saved but not replaced, so the caller's own is used.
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
  // Popping changes only the gum stacks; this sends the restored matrices to the display list.
  sceGumUpdateMatrix();
}

void GEARPREVIEW_ReleaseTracks(ANIM_Track* tracks, uint32_t count) {
  for (uint32_t i = 0; tracks && i < count; ++i) ANIM_TrackReleaseCache(&tracks[i]);
}

Moby* GEARPREVIEW_HeroMoby(const Player* p) {
  if (!p) return nullptr;
  return p->levelHeroMoby ? p->levelHeroMoby : p->heroMoby;
}

// The old tracks are released before they are set up, so `v` must be zeroed or already
// initialised.
void GEARPREVIEW_HeroInit(HeroPreview* v, Moby* moby) {
  GEARPREVIEW_ReleaseTracks(v->tracks, 2);
  v->moby = moby;
  MobyType* type = moby ? moby->type : nullptr;
  v->form = type && type->forms && type->formCount ? &type->forms[0] : nullptr;
  v->animated = 0;
  GDE_Model* model = v->form ? v->form->model : nullptr;
  if (!model || !MODEL_IsSkinned(model)) {
    // A null form makes GEARPREVIEW_DrawHero return before it pushes a matrix.
    v->form = nullptr;
    return;
  }
  ANIM_InitMixer(&v->mixer);
  const ANIM_AnimationSet* set = v->form->animSet;
  // A set without the standing animation keeps the rest pose rather than reading past its end.
  ANIM_Animation* stand = GEARPREVIEW_Animation(set, GEARPREVIEW_HERO_ANIM);
  if (!stand) return;
  for (ANIM_Track& t : v->tracks) {
    ANIM_SelectJointSet(set, -1, model->skeletons, &t);
    ANIM_TrackSetAnim(stand, &t);
  }
  ANIM_SetPrimaryTrack(&v->mixer, &v->tracks[0], 0.0f);
  v->animated = 1;
}

void GEARPREVIEW_DrawHero(HeroPreview* v, Player* p, const HeroPreviewDraw& how) {
  if (!v->form || !v->form->model) return;
  GDE_Model* model = v->form->model;
  GEARPREVIEW_Begin();
  // Turned about the vertical axis, then moved in front of the camera.
  const float c = std::cos(how.angle), sn = std::sin(how.angle);
  // Rotation and place only, translation in 12 to 14. At a quarter turn c is 0 and sn is 1, so the
  // model's x axis points to -z, away from the camera.
  MATRIX4 m = {};
  m.m[0] = c, m.m[2] = -sn, m.m[5] = 1.0f, m.m[8] = sn, m.m[10] = c;
  m.m[12] = how.place[0], m.m[13] = how.place[1], m.m[14] = how.place[2], m.m[15] = 1.0f;
  sceGumMatrixMode(GU_MODEL);
  sceGumLoadMatrix(m.m);

  const bool armor = how.armor && p && v->moby;
  ANIM_BeginFrame();
  if (v->animated) {
    ANIM_UpdateMixer(&v->mixer, nullptr, nullptr, kDt);
    ANIM_EvaluatePose(&v->mixer);
  } else {
    ANIM_SetSkeleton(model->skeletons[0]);
  }
  if (armor) PLAYER_ApplyArmorAnims(p, v->moby);
  ANIM_BuildJointMatrices();
  // Kept now, because the armor loop reads the same global again for each piece.
  const uint32_t* heroBones = ANIM_CurrentBoneBlocks;
  const uint32_t* slotBones[6] = {};
  if (armor) {
    PLAYER_PlaceArmor(p, nullptr, &m);
    for (int32_t slot = 0; slot < 6; ++slot) {
      if (!p->armor[slot]) continue;
      PLAYER_GetArmorBoneMatrix(p->armor[slot], uint32_t(reinterpret_cast<uintptr_t>(p)), nullptr);
      slotBones[slot] = ANIM_CurrentBoneBlocks;
    }
  }

  LIGHT_Apply();
  const float scale[3] = {how.scale, how.scale, how.scale};
  // Applied inside the loaded matrix, so it sizes the model but leaves how.place unscaled.
  sceGumScale(scale);
  const float ts = MODEL_TextureScale(model);
  sceGuTexScale(ts, ts);
  MODEL_DrawSkinned(reinterpret_cast<const GDE_SkinModel*>(model), heroBones, 0, how.mask, true, 0, 0.0f, 0.0f);

  for (int32_t slot = 0; armor && slot < 6; ++slot) {
    Moby* sub = p->armor[slot];
    if (!sub || !sub->type || !sub->type->forms || !slotBones[slot]) continue;
    const Signature want = ARMOR_GetWornForm(uint8_t(ARMOR_GetWornSet(slot)), slot);
    const MobyForm* piece = nullptr;
    // At most the first eight forms are searched; a slot with no match is left undrawn.
    for (uint32_t k = 0; k < sub->type->formCount && k < 8 && !piece; ++k)
      if (sub->type->forms[k].name == want) piece = &sub->type->forms[k];
    if (!piece || !piece->model || !MODEL_IsSkinned(piece->model)) continue;
    sceGumMatrixMode(GU_MODEL);
    sceGumLoadMatrix(sub->matrix.m);
    MODEL_DrawSkinned(reinterpret_cast<const GDE_SkinModel*>(piece->model), slotBones[slot], 0, 0, true, 0, 0.0f,
                      0.0f);
  }
  GEARPREVIEW_End();
}
