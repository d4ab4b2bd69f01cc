// What the menu screens' small 3-D pictures share: the render state and camera they are drawn
// with, the three matrices saved around them, the level's model found by its type and form
// signatures, the checked choice of an animation, and the key caches given back when a preview's
// tracks go with their screen.
#pragma once
#include <cstdint>

#include "SHARED/signature.h"

struct ANIM_Animation;
struct ANIM_AnimationSet;
struct ANIM_Track;
struct MobyForm;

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
