/*
 * Carries the level's mobys through a frame: update, animation, visibility and posing, drawing,
 * and ground shadows. MOBY_UpdateAll empties the callback lists before any moby updates, so
 * callbacks have to be registered anew after it. MOBY_BuildDrawLists then chains the visible mobys
 * into an opaque and a translucent list and builds the poses; the list drawing and
 * MOBY_DrawShadows walk those lists and depend on both. MOBY_DrawList also queues shadow
 * receivers, which MOBY_DrawDeferred draws and clears. Update and draw distances count from the
 * hero's position, not from the camera.
 */
#include "ENGINE/moby_passes.h"

#include <cmath>
#include <initializer_list>

#include "CORE/Player/player.h"
#include "CORE/cheat.h"
#include "CORE/game_main.h"
#include "CORE/hero_target.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/maths.h"
#include "ENGINE/moby.h"
#include "SHARED/signature.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/light.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/sort.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/shadow.h"
#include "ENGINE/view.h"
#include "ENGINE/skinned_draw.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

constexpr const char* kPath = "ENGINE/moby";
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kHeadFadeRate = 0.5f;  // per second
constexpr float kFadeWidth = 1.0f;     // a moby fades out over this distance before its draw distance
constexpr uint32_t kFrozenKinds = 0x242;  // kinds 1, 6 and 9 stop while enemy updates are off

struct FrameCallback {
  void* user;
  MobyCallbackFn fn;
};
struct PhasedCallback {
  void* user;
  MobyCallbackFn fn;
  // For a draw callback, the value MOBY_RunDrawCallbacks must be called with (0 to 3 in this
  // file); for a pre-draw callback, zero runs it before the lists are built and any other value
  // after.
  uint32_t phase;
};

FrameCallback s_Frame[MOBY_CALLBACK_LIMIT];
uint32_t s_FrameCount = 0;
PhasedCallback s_Draw[MOBY_CALLBACK_LIMIT];
uint32_t s_DrawCount = 0;
PhasedCallback s_PreDraw[MOBY_CALLBACK_LIMIT];
uint32_t s_PreDrawCount = 0;

// Heads of two lists chained through Moby::drawNext. They hold plain pointers to instances and
// keep their contents until MOBY_BuildDrawLists runs again.
Moby* s_Opaque = nullptr;
Moby* s_Translucent = nullptr;

// Head-scale fades of toggles 0, 2 and 3.
float s_HeadFade[3] = {0, 0, 0};
// Slot i of s_HeadFade belongs to toggle kHeadToggles[i], so slot 1 is toggle 2 and slot 2 is
// toggle 3; the two numbers are not interchangeable.
constexpr int kHeadToggles[3] = {0, 2, 3};

VEC3 ReferencePoint() {
  VEC4 p;
  HERO_GetPosition(&p);
  return VEC3{p.x, p.y, p.z};
}

// Squared, so that range tests need no square root; elements 12 to 14 of the matrix are the
// position.
float DistanceSq(const Moby* moby, const VEC3& p) {
  float dx = moby->matrix.m[12] - p.x, dy = moby->matrix.m[13] - p.y, dz = moby->matrix.m[14] - p.z;
  return dx * dx + dy * dy + dz * dz;
}

// Updates left in the dying state, read from a bit field inside the flags; 0 means the instance is
// not dying.
inline uint32_t Countdown(const Moby* moby) { return (moby->flags & MOBY_FLAG_DYING) >> MOBY_FLAG_DYING_SHIFT; }

// The bound of 32 keeps the shift inside the mask, as a larger count would be undefined. Kind 6
// gives 0x242 >> 6 = 9, whose low bit is set, so it freezes; kind 2 gives 0x90 and keeps running.
bool IsFrozen(const MobyType* type) {
  return MOBY_EnemyUpdateByte() == 0 && type->kind < 32 && ((kFrozenKinds >> type->kind) & 1u);
}

// Appends to a draw or pre-draw list. A full list is left as it is: the callback is dropped with a
// warning and the caller gets 0.
int32_t Register(PhasedCallback* list, uint32_t* count, void* user, MobyCallbackFn fn, uint32_t phase,
                 const char* function) {
  if (*count >= MOBY_CALLBACK_LIMIT) {
    ERR_SetContext(ERR_WARNING, function, kPath, __LINE__, "");
    ERR_Report("Limit of %d moby draw callbacks exceeded.", int(MOBY_CALLBACK_LIMIT));
    return 0;
  }
  list[(*count)++] = PhasedCallback{user, fn, phase};
  return 1;
}

void UpdateHeadScaleFades() {
  // The step is fixed at 0.5 / 30, about 0.0167 per update whatever dt is, so a full fade takes 60
  // updates.
  const float step = kHeadFadeRate * kFrame;
  for (int i : {2, 0, 1}) {  // toggles 3, 0 and 2 in this order
    float& f = s_HeadFade[i];
    if (CHEAT_IsOn(kHeadToggles[i])) {
      f += step;
      if (f > 1.0f) f = 1.0f;
    } else {
      f -= step;
      if (f < 0.0f) f = 0.0f;
    }
  }
}

}  // namespace

// Only the counts are reset; old entries stay in the arrays but are not reached again, as each
// loop stops at its count.
void MOBY_ClearCallbacks() {
  s_FrameCount = 0;
  s_DrawCount = 0;
  s_PreDrawCount = 0;
}

const float* MOBY_GetHeadScaleFades() { return s_HeadFade; }
Moby* MOBY_GetOpaqueList() { return s_Opaque; }
Moby* MOBY_GetTranslucentList() { return s_Translucent; }

// An update distance of 0 means no limit. Otherwise squares are compared and the limit itself is
// inside: with distance 10, a squared distance of 100 still updates.
int32_t MOBY_IsInUpdateRange(const Moby* moby, const VEC3* reference) {
  uint32_t d = moby->updateDistance;
  return d == 0 || DistanceSq(moby, *reference) <= float(int32_t(d * d));
}

// Sets the bits in the model's own material, not in a copy for this instance, so other mobys that
// use the same model get them too. Nothing here clears them again. A null moby, or one without
// form, model or materials, is ignored.
void MOBY_SetFirstMaterialFlag(Moby* moby, uint32_t flag) {
  const MobyForm* form = moby ? MOBY_GetForm(moby) : nullptr;
  GDE_Model* model = form ? form->model : nullptr;
  if (model && model->materialCount && model->materials) model->materials[0].flags |= flag;
}

// Type hooks run first for every type, even one with no live instance or with updates switched off
// by its class. Such a type's instances are then skipped altogether, including their dying
// countdown.
void MOBY_UpdateAll(float dt) {
  const MobyLevel* level = MOBY_GetLevel();
  if (!level) return;
  UpdateHeadScaleFades();
  VEC3 reference = ReferencePoint();
  // Must come before the type hooks and instance updates, or callbacks that they register for this
  // frame would be wiped.
  MOBY_ClearCallbacks();
  for (uint32_t t = 0; t < level->typeCount; ++t) {
    MobyType* type = &level->types[t];
    const MobyClass* cls = type->mobyClass;
    if (cls && cls->typeFrame) cls->typeFrame(type);
    if ((cls && (cls->flags & MOBY_CLASS_NO_UPDATE)) || type->alive + type->dying == 0) continue;
    bool frozen = IsFrozen(type);
    // Live and dying instances still to be met; the walk over the instance array ends when it
    // reaches 0 instead of scanning the empty slots behind them.
    uint32_t n = uint32_t(type->alive) + type->dying;
    Moby* moby = type->instances;
    for (uint32_t i = 0; n && i < type->instanceCount; ++i, ++moby) {
      if (moby->flags & MOBY_FLAG_ACTIVE) {
        --n;
        // Freezing, owner updates and range hold back only the update call; the instance has
        // already been counted off n.
        if (!frozen && !(moby->flags & MOBY_FLAG_OWNER_UPDATES) && type->update &&
            MOBY_IsInUpdateRange(moby, &reference))
          type->update(moby, dt);
      } else if (uint32_t c = Countdown(moby)) {
        // The countdown ignores freezing and distance. From 3 it is lowered to 2, then to 1, and
        // on the third pass MOBY_ClearDeathState is called.
        --n;
        if (c == 1) {
          MOBY_ClearDeathState(moby);
        } else {
          // Only the countdown bits are replaced, so the other flags survive.
          moby->flags = (moby->flags & ~MOBY_FLAG_DYING) | ((c - 1) << MOBY_FLAG_DYING_SHIFT);
        }
      }
    }
  }
}

// Unlike the draw callbacks, one that finds the list full is dropped without a warning or a
// result.
void MOBY_AddFrameCallback(void* user, MobyCallbackFn fn) {
  if (s_FrameCount < MOBY_CALLBACK_LIMIT) s_Frame[s_FrameCount++] = FrameCallback{user, fn};
}

// The count is read again on each turn, so a callback added by another one while this runs is
// still called in the same pass.
void MOBY_RunFrameCallbacks() {
  for (uint32_t i = 0; i < s_FrameCount; ++i) s_Frame[i].fn(s_Frame[i].user);
}

int32_t MOBY_RegisterPreDrawCallback(void* user, MobyCallbackFn fn, uint32_t when) {
  return Register(s_PreDraw, &s_PreDrawCount, user, fn, when, "MOBY_RegisterPreDrawCallback");
}

int32_t MOBY_RegisterDrawCallback(void* user, MobyCallbackFn fn, uint32_t phase) {
  return Register(s_Draw, &s_DrawCount, user, fn, phase, "MOBY_RegisterDrawCallback");
}

void MOBY_RunDrawCallbacks(uint32_t phase) {
  for (uint32_t i = 0; i < s_DrawCount; ++i)
    if (s_Draw[i].phase == phase) s_Draw[i].fn(s_Draw[i].user);
}

// Returns 0 beyond the draw distance and then leaves both outputs unwritten, so callers must test
// the result first. The moby's own colour counts only with the fade or additive flag; otherwise
// the start is opaque white. A draw distance of 0 means no limit.
int32_t MOBY_GetDrawColour(const Moby* moby, const VEC3* reference, uint32_t* colour, uint8_t* faded) {
  uint32_t c = 0xFFFFFFFFu;
  uint32_t alpha = 255;
  bool fade = false;
  if (moby->flags & (MOBY_FLAG_FADE | MOBY_FLAG_ADDITIVE)) {
    c = moby->colour;
    alpha = c >> 24;
    fade = alpha < 255;
  }
  if (uint32_t d = moby->drawDistance) {
    float d2 = DistanceSq(moby, *reference);
    if (d2 > float(int32_t(d * d))) return 0;
    float inner = float(d) - kFadeWidth;
    if (d2 > inner * inner) {
      fade = true;
      double distance = std::sqrt(double(d2));
      // With draw distance 20 and the moby 19.75 away, a quarter of the band is left: 255 * 0.25 =
      // 63.75, cut to 63. It scales the alpha the moby already had, so both fades combine.
      alpha = uint32_t(double(alpha) * (double(d) - distance) / double(kFadeWidth));
      c = (c & 0x00FFFFFFu) | (alpha << 24);
    }
  }
  *colour = c;
  *faded = fade;
  return 1;
}

// ---- Animation and sound positions -------------------------------------------------------------

namespace {

void EventCallback(ANIM_Event* event, void* user) { MOBY_AnimEventCallback(event, user); }

}  // namespace

// Runs over live instances only; dying ones are not animated. A hidden moby is skipped unless it
// is flagged to keep processing.
void MOBY_AnimateAll(float dt) {
  const MobyLevel* level = MOBY_GetLevel();
  if (!level) return;
  for (uint32_t t = 0; t < level->typeCount; ++t) {
    MobyType* type = &level->types[t];
    const MobyClass* cls = type->mobyClass;
    if (cls && cls->typeAnimate) cls->typeAnimate(type);
    if (cls && (cls->flags & MOBY_CLASS_NO_ANIMATE)) continue;
    bool frozen = IsFrozen(type);
    uint32_t n = type->alive;
    Moby* moby = type->instances;
    for (uint32_t i = 0; n && i < type->instanceCount; ++i, ++moby) {
      if (!(moby->flags & MOBY_FLAG_ACTIVE)) continue;
      --n;
      if (!moby->mixer || (moby->flags & MOBY_FLAG_NO_ANIMATION)) continue;
      if ((moby->flags & (MOBY_FLAG_KEEP_PROCESSING | MOBY_FLAG_HIDDEN)) == MOBY_FLAG_HIDDEN) continue;
      // A frozen type still goes through the mixer, but with no time passing and no callback, so
      // its animation events are not handled.
      if (frozen) ANIM_UpdateMixer(moby->mixer, nullptr, moby, 0.0f);
      else ANIM_UpdateMixer(moby->mixer, EventCallback, moby, dt);
    }
  }
}

// The lock is held over the whole walk, count included, so every path through the loop has to
// reach the unlock at the end.
void MOBY_UpdateSoundPositions() {
  SND_LockPositionals();
  uint32_t count = SND_GetPositionalCount();
  for (uint32_t i = 0; i < count; ++i) {
    SND_Positional* s = SND_GetPositional(i);
    // Bit 0 of followFlags leaves a sound where it is although it has a moby to follow.
    if (!s || !s->followed || (s->followFlags & 1)) continue;
    s->position = VEC3{s->followed->matrix.m[12], s->followed->matrix.m[13], s->followed->matrix.m[14]};
  }
  SND_UnlockPositionals();
}

// ---- Visibility --------------------------------------------------------------------------------

namespace {

// Each tail points at the link to fill next: the list head at first, later the drawNext of the
// last moby. Appending therefore needs no special case for an empty list and keeps moby order.
Moby** s_OpaqueTail = &s_Opaque;
Moby** s_TranslucentTail = &s_Translucent;

const float kHeadScale = 1.35f;

// The bounding sphere of an instance for the view tests.
VEC4 BoundingSphere(const Moby* moby, const MobyForm* form) {
  VEC3 centre{moby->matrix.m[12], moby->matrix.m[13], moby->matrix.m[14]};
  float radius = 0.5f;
  const GDE_Model* model = form ? form->model : nullptr;
  const ANIM_Mixer* mixer = moby->mixer;
  const ANIM_Animation* primary = mixer && mixer->primary ? mixer->primary->animation : nullptr;
  const ANIM_Animation* blend = mixer && mixer->blend ? mixer->blend->animation : nullptr;
  VEC3 offset;
  float modelRadius;
  // An animation's radius is taken about the moby's position, and of two blended animations the
  // larger counts. Only without any animation does the model's own sphere apply, moved by the
  // matrix; failing that, the radius stays 0.5.
  if (primary || blend) {
    radius = std::fmax(primary ? primary->radius : 0.0f, blend ? blend->radius : 0.0f);
  } else if (model && MODEL_Sphere(model, &offset, &modelRadius)) {
    MTX_TransformPoint(&centre, &moby->matrix, &offset);
    radius = modelRadius;
  }
  // The longest of the three axes scales the radius, so the sphere still covers an unevenly scaled
  // moby: axis lengths 1, 2 and 1 double it.
  if (moby->flags & MOBY_FLAG_SCALED) {
    const float* m = moby->matrix.m;
    float l0 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    float l1 = m[4] * m[4] + m[5] * m[5] + m[6] * m[6];
    float l2 = m[8] * m[8] + m[9] * m[9] + m[10] * m[10];
    radius *= std::sqrt(std::fmax(l0, std::fmax(l1, l2)));
  }
  // The model scale is not part of the moby's matrix; drawing applies it separately, so the sphere
  // has to include it here.
  if (model && MODEL_Tag(model) == MODEL_TAG_SKINNED) radius *= MODEL_Scale(model);
  return VEC4{centre.x, centre.y, centre.z, radius};
}

// The distance fade is not looked at, so a moby in its last unit before the draw distance stays in
// the list that its flags and model give it.
bool IsTranslucent(const Moby* moby, const MobyForm* form) {
  if (moby->flags & MOBY_FLAG_ADDITIVE) return true;
  if ((moby->flags & MOBY_FLAG_FADE) && (moby->colour >> 24) < 255) return true;
  // Part flags are read only for mobys with a mixer; one without goes by its own flags alone. A
  // single translucent part puts the whole moby in the translucent list.
  if (moby->mixer && form && form->model) {
    uint32_t parts = MODEL_PartCount(form->model);
    for (uint32_t i = 0; i < parts; ++i)
      if (MODEL_PartFlags(form->model, i) & 1u) return true;
  }
  return false;
}

Signature TypeSignature(const char* name) { return SIG_CalcCaseInsensitiveSignature(name); }

// Has to run between ANIM_ApplyManipulators and ANIM_BuildJointMatrices, as BuildPose does, for
// the scale to reach the matrices.
void ApplyHeadScale(Moby* moby) {
  static const Signature kCogsyPack = TypeSignature("CogsyPack");
  static const Signature kGadwick = TypeSignature("Gadwick");
  const MobyType* type = moby->type;
  // Takes the fade slot and the toggle number separately. A fade above 0 keeps the scale applied
  // after the toggle goes off, so the head eases back instead of jumping.
  auto apply = [](int fade, int toggle) {
    if (CHEAT_IsOn(toggle) || s_HeadFade[fade] > 0.0f) ANIM_ScaleHeadJoint(kHeadScale * s_HeadFade[fade]);
  };
  if (type->kind == 1 || type->kind == 2) apply(2, 3);
  if (moby == PLAYER_GetCogsyPack() || type->name == kCogsyPack) apply(0, 0);
  if (type->name == kGadwick) apply(1, 2);
}

// Needs a mixer; the caller tests for it.
void BuildPose(Moby* moby) {
  ANIM_Mixer* mixer = moby->mixer;
  mixer->flags &= ~uint32_t(ANIM_MIX_NOT_DRAWN);
  ANIM_ApplyPendingLod(mixer);
  // A pose hook replaces the whole standard evaluation, manipulators and head scale included, and
  // has to leave its result in ANIM_CurrentBoneBlocks like the standard path.
  if (mixer->poseHook) {
    mixer->poseHook(moby, mixer->poseHookUser, mixer);
  } else {
    ANIM_BeginFrame();
    ANIM_EvaluatePose(mixer);
    if (mixer->preManipulatorHook) mixer->preManipulatorHook(moby);
    ANIM_ApplyManipulators(mixer, true);
    ApplyHeadScale(moby);
    ANIM_BuildJointMatrices();
  }
  if (mixer->postPoseHook) mixer->postPoseHook(moby);
  // Read after the post-pose hook, so bone blocks that the hook puts in place are the ones drawn.
  moby->palette = ANIM_CurrentBoneBlocks;
}

// Phase 0 matches the call with false, and any other phase the call with true.
void RunPreDraw(bool after) {
  for (uint32_t i = 0; i < s_PreDrawCount; ++i)
    if ((s_PreDraw[i].phase != 0) == after) s_PreDraw[i].fn(s_PreDraw[i].user);
}

}  // namespace

// Besides sorting the visible mobys into the lists, this poses them. A moby flagged to keep
// processing is posed even when hidden, too far or out of view, but it is listed only if visible.
void MOBY_BuildDrawLists() {
  const MobyLevel* level = MOBY_GetLevel();
  if (!level) return;
  s_OpaqueTail = &s_Opaque;
  s_TranslucentTail = &s_Translucent;
  s_Opaque = s_Translucent = nullptr;
  // Runs before the hero's position and the flags are read, so changes made by these callbacks
  // count for this frame's visibility.
  RunPreDraw(false);
  VEC3 reference = ReferencePoint();
  for (uint32_t t = 0; t < level->typeCount; ++t) {
    MobyType* type = &level->types[t];
    const MobyClass* cls = type->mobyClass;
    if (cls && cls->typeDraw) cls->typeDraw(type);
    if ((cls && (cls->flags & MOBY_CLASS_NO_DRAW)) || !type->forms || !type->formCount) continue;
    uint32_t n = type->alive;
    Moby* moby = type->instances;
    for (uint32_t i = 0; n && i < type->instanceCount; ++i, ++moby) {
      if (!(moby->flags & MOBY_FLAG_ACTIVE)) continue;
      --n;
      // Results of the last frame are dropped before any test can skip the moby; a stale palette
      // would otherwise let it be drawn with old bone blocks.
      moby->palette = nullptr;
      moby->drawNext = nullptr;
      moby->flags &= ~MOBY_FLAG_LISTED;
      const bool keep = moby->flags & MOBY_FLAG_KEEP_PROCESSING;
      if ((moby->flags & MOBY_FLAG_HIDDEN) && !keep) continue;
      bool visible = !(moby->flags & MOBY_FLAG_HIDDEN);
      if (uint32_t d = moby->drawDistance; d && visible && DistanceSq(moby, reference) > float(int32_t(d * d))) {
        if (!keep) continue;
        visible = false;
      }
      const MobyForm* form = MOBY_GetForm(moby);
      VEC4 sphere = BoundingSphere(moby, form);
      if (FRUSTUM_SphereClass(&sphere) == 0) {
        // Lasts only for a moby that is skipped here, since BuildPose takes the flag off again for
        // one that keeps processing.
        if (moby->mixer) moby->mixer->flags |= ANIM_MIX_NOT_DRAWN;
        if (!keep) continue;
        visible = false;
      }
      if (visible) {
        // A reference to the tail itself, so that moving it below advances the chosen list and not
        // a local copy.
        Moby**& tail = IsTranslucent(moby, form) ? s_TranslucentTail : s_OpaqueTail;
        *tail = moby;
        tail = &moby->drawNext;
        moby->flags |= MOBY_FLAG_LISTED;
      }
      if (moby->mixer) BuildPose(moby);
    }
  }
  // These callbacks see both lists filled and the poses built, but nothing from the lists drawn
  // yet.
  RunPreDraw(true);
  *s_OpaqueTail = nullptr;
  *s_TranslucentTail = nullptr;
}

// ---- Drawing -----------------------------------------------------------------------------------

namespace {

struct ShadowReceiver {
  Moby* moby;
  GDE_Model* model;
  // Already the complement of the moby's groupMask when MOBY_DrawList fills it: 0x0003 becomes
  // 0xFFFC.
  uint32_t groupMask;
};
// Filled during list drawing and by MOBY_QueueShadowReceiver; only MOBY_DrawDeferred empties it.
ShadowReceiver s_Receivers[MOBY_CALLBACK_LIMIT];
uint32_t s_ReceiverCount = 0;

// The drawer global that MOBY_DrawList hands the draw word to; the colour goes to the material
// colour that MATERIAL_Bind writes with each skinned material (else a skinned moby would draw with the
// colour and alpha of whatever model was bound last).
uint32_t s_DrawWord = 0;

// Set again at the start of each pass, because callbacks and other drawing may leave different
// state. The alpha test drops pixels with alpha 0.
void SetListState() {
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_BLEND);
  sceGuEnable(GU_ALPHA_TEST);
  sceGuAlphaFunc(GU_GREATER, 0, 0xFF);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
}

void SetDefaultState() {
  sceGuDisable(GU_BLEND);
  sceGuDisable(GU_LIGHTING);
  sceGuDepthMask(0);
  TEX_SetAmbientAlpha(255);
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  sceGuSetMatrix(GU_TEXTURE, identity);
}

}  // namespace

// Phases 0 and 1 enclose the opaque list, 2 and 3 the translucent one. Both passes need the lists
// of the current frame.
void MOBY_DrawOpaque() {
  SetListState();
  MOBY_RunDrawCallbacks(0);
  MOBY_DrawList(s_Opaque, 1);
  MOBY_RunDrawCallbacks(1);
}

void MOBY_DrawTranslucent() {
  SetListState();
  MOBY_RunDrawCallbacks(2);
  MOBY_DrawList(s_Translucent, 0);
  MOBY_RunDrawCallbacks(3);
}

// Skinned models are drawn at once, rigid ones are handed to a queue, and other model types are
// skipped. Depth writing and the texture function are switched only when a moby differs from the
// one before.
void MOBY_DrawList(Moby* head, uint8_t opaque) {
  const MobyLevel* level = MOBY_GetLevel();
  const uint32_t ambient = level ? level->ambient : 0xFF7F7F7Fu;
  const uint32_t savedWord = s_DrawWord, savedColour = MATERIAL_Colour;
  bool depthOff = false, additive = false;
  VEC3 reference = ReferencePoint();
  for (Moby* moby = head; moby; moby = moby->drawNext) {
    uint32_t colour;
    uint8_t faded;
    if (!MOBY_GetDrawColour(moby, &reference, &colour, &faded)) continue;
    // Faded mobys do not write depth, so that what lies behind them can still be drawn and show
    // through.
    if (bool(faded) != depthOff) {
      depthOff = faded;
      sceGuDepthMask(depthOff ? 1 : 0);
    }
    bool wantAdditive = moby->flags & MOBY_FLAG_ADDITIVE;
    if (wantAdditive != additive) {
      additive = wantAdditive;
      sceGuTexFunc(additive ? GU_TFX_ADD : GU_TFX_MODULATE, GU_TCC_RGBA);
    }
    const MobyForm* form = MOBY_GetForm(moby);
    GDE_Model* model = form ? form->model : nullptr;
    if (!model) continue;
    const VEC3 position{moby->matrix.m[12], moby->matrix.m[13], moby->matrix.m[14]};
    if (moby->mixer) {
      // A listed moby may still have no pose, for instance when a pose hook left none.
      if (!moby->palette) continue;  // no bone blocks this frame
      sceGumMatrixMode(GU_MODEL);
      sceGumLoadMatrix(moby->matrix.m);
      LIGHT_SetAmbient(ambient);
      if (moby->flags & MOBY_FLAG_POINT_LIGHTS) LIGHT_WriteBlockNearOnly(&position, 4, ambient);
      else LIGHT_WriteBlockAtPoint(&position, 4, ambient);
      float s = MODEL_Scale(model);
      const float scale[3] = {s, s, s};
      sceGumScale(scale);
      float ts = MODEL_TextureScale(model);
      sceGuTexScale(ts, ts);
      s_DrawWord = moby->drawWord;
      MATERIAL_Colour = colour;
      MODEL_DrawSkinned(reinterpret_cast<const GDE_SkinModel*>(model), static_cast<const uint32_t*>(moby->palette),
                        moby->mixer->lod, moby->groupMask, true, moby->material, moby->texOffsetU / 256.0f,
                        moby->texOffsetV / 256.0f);
      continue;
    }
    if (MODEL_Tag(model) != MODEL_TAG_RIGID) continue;
    VEC4 sphere = BoundingSphere(moby, form);
    FRUSTUM* frustum = nullptr;
    if (moby->flags & MOBY_FLAG_RETEST_VIEW) {
      // Only mobys flagged for it are tested again. Outside drops the moby; past the guard area it
      // gets a frustum of its own in model space, and if none can be allocated it is queued with a
      // null one.
      int32_t cls = FRUSTUM_SphereClassGuard(&sphere);
      if (cls == FRUSTUM_OUTSIDE) continue;
      if (cls == FRUSTUM_PAST_GUARD && (frustum = static_cast<FRUSTUM*>(SORT_AllocFrustum())))
        VIEW_BuildFrustum(&moby->matrix, nullptr, nullptr, frustum);
    }
    // A moby with the fade or additive flag is lit with its own colour as ambient, in place of the
    // level's.
    uint32_t lightAmbient = (moby->flags & (MOBY_FLAG_FADE | MOBY_FLAG_ADDITIVE)) ? moby->colour : ambient;
    LIGHT_SetAmbient(lightAmbient);
    void* lights = LIGHT_BuildCallListAtPoint(&position, 4, lightAmbient);
    // MODEL_QueueRigid gets the inverted mask cut to 16 bits, whereas the skinned path above
    // passes groupMask as it stands.
    uint32_t groups = uint16_t(~moby->groupMask);
    MODEL_QueueRigid(moby, model, 0, groups, colour, 0, opaque, 0, frustum, moby->texOffsetU, moby->texOffsetV,
                     moby->drawWord, lights, moby->material);
    // Only rigid mobys get this far, so skinned ones do not receive the projected shadow through
    // this list. When the queue is full, further receivers are left out without a warning.
    if (SHADOW_SphereInLightView(&sphere) && s_ReceiverCount < MOBY_CALLBACK_LIMIT)
      s_Receivers[s_ReceiverCount++] = ShadowReceiver{moby, model, groups};
  }
  // Puts back what the loop changed, so that the callbacks and passes that follow do not inherit
  // the last moby's colour, depth or texture mode.
  s_DrawWord = savedWord;
  MATERIAL_Colour = savedColour;
  if (depthOff) sceGuDepthMask(0);
  if (additive) sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
}

// The mask is kept as given and has to be in the inverted form used by MOBY_DrawList. Moby and
// model must stay valid until MOBY_DrawDeferred has run.
int32_t MOBY_QueueShadowReceiver(Moby* moby, GDE_Model* model, uint32_t groupMask) {
  if (s_ReceiverCount >= MOBY_CALLBACK_LIMIT) return 0;
  s_Receivers[s_ReceiverCount++] = ShadowReceiver{moby, model, groupMask};
  return 1;
}

// With nothing queued it returns before touching any state, so callers cannot count on the default
// state being set afterwards.
void MOBY_DrawDeferred() {
  if (s_ReceiverCount == 0) return;
  SetListState();
  bool fog = sceGuGetStatus(GU_FOG);
  // Fog is off while the receivers are drawn and comes back only if it was on before.
  if (fog) sceGuDisable(GU_FOG);
  for (uint32_t i = 0; i < s_ReceiverCount; ++i)
    MODEL_DrawShadowReceiver(s_Receivers[i].moby, s_Receivers[i].model, s_Receivers[i].groupMask);
  if (fog) sceGuEnable(GU_FOG);
  SetDefaultState();
  s_ReceiverCount = 0;
}

namespace {
// NaN fails the first comparison and infinity the second, so only a usable positive size passes.
bool HasShadowSize(float size) { return size > 0.0f && std::isfinite(size); }
constexpr int kHeroShadowMirrorToggle = 4;  // the mirrored view
}  // namespace

// Draws the moby as a flat silhouette in one colour. It returns 0 before changing any state if the
// model or a needed pose is missing; otherwise depth test, lighting, blending and texturing stay
// off, and callers turn on again what they need.
int32_t MOBY_DrawMoby(Moby* moby, uint32_t colour) {
  const MobyForm* form = MOBY_GetForm(moby);
  GDE_Model* model = form ? form->model : nullptr;
  if (!model || (moby->mixer && !moby->palette)) return 0;
  sceGuDisable(GU_DEPTH_TEST);
  sceGuDisable(GU_LIGHTING);
  sceGuDisable(GU_BLEND);
  sceGuDisable(GU_TEXTURE_2D);
  sceGuMaterial(GU_AMBIENT | GU_DIFFUSE, colour);
  sceGuAmbientColor(colour);
  sceGuDepthMask(1);
  sceGumMatrixMode(GU_MODEL);
  sceGumLoadMatrix(moby->matrix.m);
  float s = MODEL_Scale(model);
  const float scale[3] = {s, s, s};
  sceGumScale(scale);
  if (moby->mixer)
    MODEL_DrawSkinned(reinterpret_cast<const GDE_SkinModel*>(model), static_cast<const uint32_t*>(moby->palette),
                      moby->mixer->lod, moby->groupMask, false, moby->material, 0.0f, 0.0f);
  else
    MODEL_DrawRigid(moby, model, 0, uint16_t(~moby->groupMask), false);
  return 1;
}

int32_t MOBY_DrawToTarget(Moby* moby, uint8_t grey, float height) {
  // A model without a shadow size would give an unbounded projection (every vertex NaN).
  const MobyForm* form = MOBY_GetForm(moby);
  const float size = form && form->model ? MODEL_ShadowSize(form->model) : 1.0f;
  if (!HasShadowSize(size)) return 0;
  MATRIX4 projection, view;
  // SHADOW_SetupProjection replaces the camera, so both matrices are saved here and loaded again
  // at the end.
  sceGumMatrixMode(GU_PROJECTION);
  sceGumStoreMatrix(projection.m);
  sceGumMatrixMode(GU_VIEW);
  sceGumStoreMatrix(view.m);
  sceGuDepthMask(1);
  sceGuDisable(GU_CULL_FACE);
  sceGuDisable(GU_ALPHA_TEST);
  sceGuDisable(GU_DEPTH_TEST);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_BLEND);
  VRAM_Target& target = VRAM_EffectTarget;
  target.width = target.height = target.stride = 64;
  target.pixelFormat = 0;
  VRAM_SetRenderTarget(&target, 7);
  VEC3 above{moby->matrix.m[12], moby->matrix.m[13] + height, moby->matrix.m[14]};
  SHADOW_SetupProjection(&above, size);
  // The grey is copied into the three colour bytes under full alpha: 79 is 0x4F and gives
  // 0xFF4F4F4F.
  int32_t drawn = MOBY_DrawMoby(moby, 0xFF000000u | uint32_t(grey) * 0x010101u);
  SHADOW_BlurTarget(&target);
  VRAM_SetRenderTarget(&VRAM_FrameTarget, 0);
  sceGuEnable(GU_DEPTH_TEST);
  sceGumMatrixMode(GU_PROJECTION);
  sceGumLoadMatrix(projection.m);
  sceGumMatrixMode(GU_VIEW);
  sceGumLoadMatrix(view.m);
  return drawn;
}

// The hero's silhouette for its projected shadow, drawn before the world into the small target,
// unmirrored even in the mirrored view (the shadow is projected in world space).
void MOBY_DrawHeroShadow() {
  const Player* hero = PLAYER_GetHero();
  Moby* moby = hero ? hero->heroMoby : nullptr;
  // Returns before the small target is touched, so without a hero moby it keeps its earlier
  // contents.
  if (!moby) return;
  MATRIX4 projection, view;
  sceGumMatrixMode(GU_PROJECTION);
  sceGumStoreMatrix(projection.m);
  sceGumMatrixMode(GU_VIEW);
  sceGumStoreMatrix(view.m);
  // Read once into a local, so that undoing the mirroring below matches this step even if the
  // toggle changes in between.
  const bool mirror = CHEAT_IsOn(kHeroShadowMirrorToggle);
  const uint8_t mirrorByte = GAME_MirrorThisFrame;
  if (mirror) {
    sceGumMirrorProjection(0);
    sceGuMirrorFrontFace(0);
    GAME_MirrorThisFrame = 0;
  }
  VRAM_Target& target = VRAM_SmallTarget;
  target.width = target.height = target.stride = 64;
  target.pixelFormat = 0;
  // Done before the test below, so a frame without a hero shadow leaves an empty target and not
  // the last silhouette.
  VRAM_SetRenderTarget(&target, GU_COLOR_BUFFER_BIT | GU_STENCIL_BUFFER_BIT);
  const MobyForm* form = MOBY_GetForm(moby);
  const float size = form && form->model ? MODEL_ShadowSize(form->model) : 0.0f;
  // Without a shadow size the projection would be unbounded: the target stays clear.
  if (RENDEREFFECT_HeroShadow && HasShadowSize(size)) {
    const VEC3 above{moby->matrix.m[12], moby->matrix.m[13] + 0.6f, moby->matrix.m[14]};
    SHADOW_SetupProjection(&above, size);
    MOBY_DrawMoby(moby, 0xFF000000u);
    SHADOW_BlurTarget(&target);
  }
  // Back to the frame target before the mirroring and the camera matrices are restored, so the
  // world is drawn with the state found on entry.
  VRAM_SetRenderTarget(&VRAM_FrameTarget, 0);
  sceGuEnable(GU_DEPTH_TEST);
  if (mirror) {
    sceGumMirrorProjection(1);
    sceGuMirrorFrontFace(1);
    GAME_MirrorThisFrame = mirrorByte;
  }
  sceGumMatrixMode(GU_PROJECTION);
  sceGumLoadMatrix(projection.m);
  sceGumMatrixMode(GU_VIEW);
  sceGumLoadMatrix(view.m);
}

namespace {

// The field order is the one the hardware reads, texture coordinates before position, and must
// match the vertex flags given to sceGuDrawArray.
struct QuadVertex {
  uint16_t u, v;
  float x, y, z;
};
// Two 16-bit coordinates and three floats make 16 bytes; padding would shift every vertex after
// the first.
static_assert(sizeof(QuadVertex) == 16);

// A square of half size s about c in the plane of axes a and b, one strip when small or far
// away, else four halves.
void DrawQuadSubdivided(const VEC3& c, const VEC3& a, const VEC3& b, float s, uint16_t u0, uint16_t v0,
                        uint16_t span) {
  VEC3 viewC;
  MATRIX4 view;
  sceGumMatrixMode(GU_VIEW);
  sceGumStoreMatrix(view.m);
  MTX_TransformPoint(&viewC, &view, &c);
  float depth = -viewC.z;
  // Each piece is tested by its own centre, so only those near or behind the eye are split
  // further. Halving ends the recursion: a half size of 4 goes to 2 and then 1, at most 16 strips.
  // An infinite size would not end, so callers must pass a finite one.
  if (s < 2.0f || depth > 2.0f) {
    QuadVertex* v = static_cast<QuadVertex*>(sceGuGetMemory(4 * sizeof(QuadVertex)));
    // Without display list memory this piece is left out.
    if (!v) return;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      VEC3 p = V3Add(c, V3Add(V3Scale(a, corners[i][0] * s), V3Scale(b, corners[i][1] * s)));
      v[i] = QuadVertex{uint16_t(u0 + (corners[i][0] > 0 ? span : 0)), uint16_t(v0 + (corners[i][1] > 0 ? span : 0)),
                        p.x, p.y, p.z};
    }
    sceGuDrawArray(GU_TRIANGLE_STRIP, GU_TEXTURE_16BIT | GU_VERTEX_32BITF, 4, nullptr, v);
    return;
  }
  float h = s * 0.5f;
  // The texture span halves with the square: 0x8000, which is 1.0 in 16-bit coordinates, becomes
  // 0x4000, and the far pieces start at 0x4000 and end at 0x8000, still within the type.
  uint16_t half = uint16_t(span / 2);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      VEC3 q = V3Add(c, V3Add(V3Scale(a, (i ? h : -h)), V3Scale(b, (j ? h : -h))));
      DrawQuadSubdivided(q, a, b, h, uint16_t(u0 + i * half), uint16_t(v0 + j * half), half);
    }
}

}  // namespace

void MOBY_DrawGroundQuad(const VEC3* point, const VEC3* normal, float halfSize) {
  // The square's axes: the world x axis laid into the plane, and the normal's cross with it.
  VEC3 a = V3MulAdd(V3(1, 0, 0), *normal, -normal->x);
  // A normal along the x axis leaves nothing of that axis in the plane, so the z axis takes its
  // place. For the normal (0, 1, 0) the first try holds, and the axes are (1, 0, 0) and (0, 0,
  // -1).
  if (V3LenSq(a) < MATH_ZERO_LENGTH_SQ) a = V3MulAdd(V3(0, 0, 1), *normal, -normal->z);
  a = V3Normalized(a);
  VEC3 b = V3Normalized(V3Cross(*normal, a));
  sceGuStencilFunc(GU_ALWAYS, 0, 0xFF);
  sceGuEnable(GU_DEPTH_TEST);
  // Keeps the square from fighting in depth with the ground it lies on; it is set back to 0 after
  // drawing.
  sceGuDepthOffset(200);
  sceGuDepthMask(1);
  sceGuEnable(GU_BLEND);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuTexScale(1.0f, 1.0f);
  // The source is multiplied by 0 and the ground by one minus the source, so the texture only
  // darkens: black leaves the ground as it is, and 79 of 255 keeps about 69 per cent.
  sceGuBlendFunc(GU_ADD, GU_FIX, GU_ONE_MINUS_SRC_COLOR, 0, 0xFFFFFFFFu);
  DrawQuadSubdivided(*point, a, b, halfSize, 0, 0, 0x8000);
  sceGuDepthOffset(0);
}

// Only mobys in the draw lists get a shadow, so one outside the view has none even if its shadow
// would be in it. Without a world mesh there is no ground to draw on.
void MOBY_DrawShadows(const VEC3* centre, float radius) {
  const ColMesh* world = COL_GetWorldMesh();
  if (!world) return;
  bool fog = sceGuGetStatus(GU_FOG);
  if (fog) sceGuDisable(GU_FOG);
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  sceGumMatrixMode(GU_MODEL);
  sceGumLoadIdentity();
  sceGuSetMatrix(GU_TEXTURE, identity);
  sceGuTexScale(1.0f, 1.0f);
  sceGuDepthMask(1);
  sceGuDisable(GU_CULL_FACE);
  sceGuDisable(GU_ALPHA_TEST);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuDisable(GU_LIGHTING);
  for (Moby* list : {s_Opaque, s_Translucent}) {
    for (Moby* moby = list; moby; moby = moby->drawNext) {
      uint32_t kind = moby->shadow & 0xF;
      // Tested again, as a moby may have been hidden or removed since the lists were built.
      if (!(moby->flags & MOBY_FLAG_ACTIVE) || (moby->flags & MOBY_FLAG_HIDDEN)) continue;
      if (kind != MOBY_SHADOW_BLOB && kind != MOBY_SHADOW_PROJECTED) continue;
      // Lifted slightly so that a moby standing exactly on the ground still finds that ground
      // beneath it.
      VEC3 p{moby->matrix.m[12], moby->matrix.m[13] + 0.01f, moby->matrix.m[14]};
      if (V3LenSq(V3Sub(p, *centre)) >= radius * radius) continue;
      float drop = 0.0f;
      int32_t index = COL_GetGroundHeight(&p, &drop);
      // No shadow without ground below or from a height of 2 or more. This also keeps a negative
      // index away from the triangle array.
      if (index < 0 || drop >= 2.0f) continue;
      const ColTriangle& t = world->triangles[index];
      VEC3 normal{t.face.x, t.face.y, t.face.z};
      // Goes nine tenths of the way down against the normal: over flat ground with a drop of 1 the
      // square ends 0.1 above the surface.
      p = V3MulAdd(p, normal, -0.9f * drop);
      const MobyForm* form = MOBY_GetForm(moby);
      float size = form && form->model ? MODEL_ShadowSize(form->model) : 0.5f;
      if (!HasShadowSize(size)) continue;
      if (kind == MOBY_SHADOW_BLOB) {
        TEX_Bind(blobShadowTexture);
        MOBY_DrawGroundQuad(&p, &normal, size);
      } else if (MOBY_DrawToTarget(moby, 79, 0.6f)) {
        // All projected shadows share this one target, so each square has to be drawn before the
        // next moby's silhouette overwrites it.
        VRAM_BindTargetTexture(&VRAM_EffectTarget);
        MOBY_DrawGroundQuad(&p, &normal, size);
      }
    }
  }
  // Both the silhouette and the ground square leave depth writing off, so it is turned on again
  // once after the loop.
  sceGuDepthMask(0);
  if (fog) sceGuEnable(GU_FOG);
}
