// The hero's overlay animation: one animation played on a group of joints (a bone set) over the
// full-body animation, for example the upper body holding a weapon while the legs run. It is held
// pass by pass: asked for, it plays on or switches; in the first pass nobody asks, it blends out.
#include "CORE/Player/player.h"
#include "ENGINE/animation.h"
#include "ENGINE/moby.h"

namespace {

constexpr float kBlend = 0.1f;

ANIM_Mixer* Mixer(const Player* p) { return p->heroMoby ? p->heroMoby->mixer : nullptr; }

ANIM_Animation* Animation(const Player* p, int32_t id) {
  const MobyForm* form = p->heroMoby ? MOBY_GetForm(p->heroMoby) : nullptr;
  const ANIM_AnimationSet* set = form ? form->animSet : nullptr;
  return set && id >= 0 && id < set->count ? &set->animations[id] : nullptr;
}

void BuildLayer(Player* p, int32_t boneSet) {
  ANIM_InitSecondary(&p->overlay.layer, uint8_t(boneSet));
  if (ANIM_Mixer* mixer = Mixer(p)) ANIM_PushSecondary(mixer, &p->overlay.layer);
}

}  // namespace

void PLAYER_InitOverlayAnim(Player* p) {
  PlayerOverlay& o = p->overlay;
  o.active = o.held = 0;
  o.wanted = o.next = PLAYER_OVERLAY_NONE;
  o.boneSet = o.wantedBoneSet = 52;
}

void PLAYER_AttachOverlayAnim(Player* p, int32_t boneSet) {
  PlayerOverlay& o = p->overlay;
  o.anim = o.wanted = o.next = PLAYER_OVERLAY_NONE;
  o.boneSet = o.wantedBoneSet = boneSet;
  BuildLayer(p, boneSet);
}

void PLAYER_HoldOverlayAnim(Player* p) { p->overlay.held = 1; }

void PLAYER_SetOverlayAnim(Player* p, int32_t anim, int32_t next, int32_t boneSet) {
  p->overlay.wanted = anim;
  p->overlay.next = next;
  p->overlay.wantedBoneSet = boneSet;
}

void PLAYER_UpdateOverlayAnim(Player* p, bool force) {
  PlayerOverlay& o = p->overlay;
  ANIM_Mixer* mixer = Mixer(p);
  const bool held = o.held != 0;
  o.held = 0;
  if (held && o.wanted != PLAYER_OVERLAY_NONE) {
    bool start = force || !o.active || o.anim != o.wanted || o.boneSet != o.wantedBoneSet;
    if (start) o.anim = o.wanted;
    o.active = 1;
    if (!start && o.next != PLAYER_OVERLAY_NONE && mixer && o.layer.track && o.layer.track->animation) {
      // The animation ends within this pass: the follow-up starts at once, without a blend.
      const ANIM_Track* t = o.layer.track;
      if (t->time + mixer->rate / 30.0f >= t->animation->duration) {
        o.wanted = o.anim = o.next;
        o.next = PLAYER_OVERLAY_NONE;
        start = force = true;
      }
    }
    if (!start) return;
    if (o.wantedBoneSet != o.boneSet) {
      o.boneSet = o.wantedBoneSet;
      if (mixer) ANIM_RemoveSecondary(mixer, &o.layer);
      BuildLayer(p, o.boneSet);
    }
    if (!mixer) return;
    ANIM_Track* track = &mixer->trackSlots[2];
    ANIM_TrackSetAnim(Animation(p, o.anim), track);
    if (force) {
      ANIM_SecondarySetTrack(&o.layer, track, 0.0f, -1.0f);
    } else {
      ANIM_SecondarySetTrack(&o.layer, track, 0.0f, 0.0f);
      ANIM_UpdateTrackWeight(&track->fader, false, kBlend);
    }
  } else if (o.active && o.layer.track) {
    o.active = 0;
    o.wanted = o.next = PLAYER_OVERLAY_NONE;
    ANIM_UpdateTrackWeight(&o.layer.track->fader, true, kBlend);
  }
}
