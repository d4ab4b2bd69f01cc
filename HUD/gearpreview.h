// What the menu screens' small 3-D pictures share: the render state and camera they are drawn
// with, the three matrices saved around them, the level's model found by its type and form
// signatures, the checked choice of an animation, and the key caches given back when a preview's
// tracks go with their screen.
#pragma once
#include <cstdint>

#include "ENGINE/anim_types.h"
#include "SHARED/signature.h"

struct Moby;
struct MobyForm;
struct Player;

// The standing animation of the hero form's set that the hero previews play.
constexpr uint32_t GEARPREVIEW_HERO_ANIM = 79;

// Animation `index` of the set, or null when the set has fewer (the preview keeps the rest pose).
ANIM_Animation* GEARPREVIEW_Animation(const ANIM_AnimationSet* set, uint32_t index);
// The first form named `form` of the first type of the loaded level named `type`; null when the
// type is 0, not loaded, or has no such form.
MobyForm* GEARPREVIEW_FindForm(Signature type, Signature form);
// Saves the projection, view and model matrices, sets the preview render state (textures
// filtered and modulated, blending and the alpha test on, depth cleared to 0 and tested
// greater-than, no culling) and the view from (0, 0, 4) at the origin; the model matrix is left
// as identity for the caller to build.
void GEARPREVIEW_Begin();
// Puts the three matrices back as GEARPREVIEW_Begin found them.
void GEARPREVIEW_End();
// Gives back the key caches of the tracks (their storage may go with the screen).
void GEARPREVIEW_ReleaseTracks(ANIM_Track* tracks, uint32_t count);

// The hero model a menu shows (the armor screens, the skins shop), posed by a mixer of its own.
struct alignas(16) HeroPreview {
  ANIM_Mixer mixer;
  ANIM_Track tracks[2];
  Moby* moby;
  MobyForm* form;
  Signature uid;
  uint8_t formByte;
  uint8_t animated;  // the form's set has the standing animation; else the rest pose
};
// The hero's registered moby (its level moby once it has one).
Moby* GEARPREVIEW_HeroMoby(const Player* p);
// Binds the preview to the first form of `moby`'s type, both tracks playing the standing
// animation; the tracks' earlier key caches are given back first. No skinned form: no form.
void GEARPREVIEW_HeroInit(HeroPreview* v, Moby* moby);
// How a hero preview is drawn: turned by `angle` about the vertical axis and moved to `place`,
// at `scale`, the model's parts hidden by `mask`; with `armor`, posed with the hero's armor and
// its worn pieces drawn on it.
struct HeroPreviewDraw {
  float angle;
  float place[3];
  float scale;
  uint16_t mask;
  bool armor;
};
void GEARPREVIEW_DrawHero(HeroPreview* v, Player* p, const HeroPreviewDraw& how);
