// What the two pick-up scenes (the titanium bolt and the armor pickup) do to the hero: hold him
// in the scene state with no weapon while enemies wait, hook his moby's post-pose callback to
// carry the pickup with his hand, frame him with a fixed orbit camera, and give all of it back.
#pragma once
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "CORE/Player/weapon_select.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/camera.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"

namespace scenepickup {

// The hero's state while a pickup holds him; 31 is the magnetic-boots walk he goes back to.
constexpr int16_t kHeldState = 67;
constexpr int16_t kGripbootsState = 31;

// The orbit camera of a scene as the level places it (the first five words of both pickups' pvars).
struct Orbit {
  float dist, height, lookHeight, elevation, azimuth;
};
static_assert(sizeof(Orbit) == 20);

inline VEC3 Row(const MATRIX4& m, int32_t r) { return VEC3{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }
inline VEC3 Position(const MATRIX4& m) { return Row(m, 3); }
inline void SetPosition(MATRIX4* m, const VEC3& p) { m->m[12] = p.x, m->m[13] = p.y, m->m[14] = p.z; }

// The hero stops in the scene state, puts his weapon away and the enemies wait.
inline void HoldHero() {
  heroObject.state = heroObject.requestedState = kHeldState;
  WEAPON_Select(&heroObject, false);
  MOBY_SetEnemyUpdate(0.0f);
}

// Saves the hero moby's post-pose callback and puts the scene's in its place.
inline void HookHero(ANIM_MobyHook* saved, ANIM_MobyHook hook) {
  Moby* hero = heroObject.heroMoby;
  *saved = nullptr;
  if (!hero || !hero->mixer) return;
  *saved = hero->mixer->postPoseHook;
  hero->mixer->postPoseHook = hook;
}

// The hero's pick-up animation starts. In magnetic boots it is blended in and the camera stays on
// him (true: the scene is set). Otherwise a fixed camera on the orbit round the centre is pushed over
// the hero's camera (stack 0) and the caller goes on to place him (PlaceHero).
inline bool StartAnimation(uint32_t anim, bool gripboots, MATRIX4* camera, const VEC3& centre, const Orbit& o) {
  if (gripboots) {
    if (Moby* hero = heroObject.heroMoby) MOBY_BlendMobyAnim(hero, anim, 0, 1, 0.125f, 0.0f);
    PLAYER_CameraOnHero(&heroObject);
    return true;
  }
  CAM_BuildOrbitCamera(camera, &centre, o.azimuth, o.elevation, o.dist, o.height, o.lookHeight);
  CAM_PushMode(0, CAM_FixedMode, camera);
  return false;
}

// The hero stands at the matrix and the animation starts there at once.
inline void PlaceHero(const MATRIX4& at, uint32_t anim) {
  Moby place{};
  place.matrix = at;
  PLAYER_PlaceAtMoby(&heroObject, &place);
  if (Moby* hero = heroObject.heroMoby) MOBY_SnapMobyAnim(hero, anim, 0.0f);
  PLAYER_InjectPadBit(1);
}

// True once the hero's animation has played out; until then the camera stays on a hero in
// magnetic boots, and any other hero keeps his pad bit pressed.
inline bool AnimationDone(bool gripboots) {
  Moby* hero = heroObject.heroMoby;
  if (!hero || MOBY_IsAnimDone(hero, 1)) return true;
  if (gripboots)
    PLAYER_CameraOnHero(&heroObject);
  else
    PLAYER_InjectPadBit(1);
  return false;
}

// Puts the hero moby's own post-pose callback back while the scene's is still in its place: the
// hero's attachments follow him through it, so it must not stay lost once the pickup is gone,
// whatever state the hero is in by then.
inline void UnhookHero(ANIM_MobyHook hook, ANIM_MobyHook saved) {
  Moby* hero = heroObject.heroMoby;
  if (hero && hero->mixer && hero->mixer->postPoseHook == hook) hero->mixer->postPoseHook = saved;
}

// The hero walks again (in magnetic boots when the pickup lies where he needs them), with the
// wrench.
inline void ReleaseHero(bool gripboots) {
  heroObject.state = gripboots ? kGripbootsState : 0;
  WEAPON_Select(&heroObject, true);
}

}  // namespace scenepickup
