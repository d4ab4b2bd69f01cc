/*
 * Gives single moby instances their world bounds, aim points, animation control, joint transforms,
 * event sounds and ground lookup. Most calls go through the moby's current form, which supplies
 * the collision data, the animation set and the model scale. Two mixer track slots take turns,
 * with a moby flag naming the current one: a snap reuses that slot, a blend flips to the other.
 * Changing the animation first releases the looping sounds that its events started, and a second
 * flag records that such a loop is running. Animation events go to the type's own hook first, and
 * reach the sound code here only when it declines them.
 */
#include "ENGINE/moby_services.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/cheat.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/maths.h"
#include "ENGINE/moby.h"
#include "SHARED/WAD/loader.h"
#include "CORE/Player/player.h"
#include "SHARED/signature.h"
#include "CORE/Player/altchar.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/camera.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr const char* kPath = "ENGINE/moby";
// Added on each side of a grid box, so a box 1 wide becomes 1.0625 wide.
constexpr float kGridMargin = 0.03125f;
constexpr Signature kMooSound = 0x26215A62u;
constexpr int kMooToggle = 10;

// Kept apart from the pointer so that a failed lookup is not repeated on each call.
bool s_MooLooked = false;
GDE_Sound* s_MooSound = nullptr;

// The result points into the matrix itself and lives only as long as it does. Rows 0 to 2 are the
// axes and row 3 is the translation.
inline const VEC3& Row(const MATRIX4* m, int r) { return *reinterpret_cast<const VEC3*>(&m->row[r]); }
inline float RowLength(const MATRIX4* m, int r) { return std::sqrt(V3LenSq(Row(m, r))); }

// The first box is copied and later ones are merged, so the caller may pass min and max
// uninitialised as long as any starts false.
void Unite(VEC3* min, VEC3* max, bool* any, const VEC3& lo, const VEC3& hi) {
  if (!*any) {
    *min = lo;
    *max = hi;
    *any = true;
    return;
  }
  GEOM_AabbUnion(min, max, min, max, &lo, &hi);
}

// The world box of an oriented box (centre and half extents in the matrix's space).
void ObbBounds(VEC3* min, VEC3* max, const VEC3& centre, const VEC3& half, const MATRIX4* m) {
  // Only the three axes are passed here, so the box comes out without the matrix's translation,
  // which is added to both corners afterwards.
  GEOM_ObbToAabb(min, max, &centre, &half, &Row(m, 0), &Row(m, 1), &Row(m, 2));
  *min = V3Add(*min, Row(m, 3));
  *max = V3Add(*max, Row(m, 3));
}

}  // namespace

void MOBY_GetPosition(const Moby* moby, VEC3* out) { *out = Row(&moby->matrix, 3); }

// Returns 0 and leaves min and max unwritten when the set holds no primitive of a known kind.
int32_t MOBY_GetPrimitiveBounds(VEC3* min, VEC3* max, const MobyPrimSet* set, const MATRIX4* m) {
  bool any = false;
  for (uint32_t i = 0; i < set->count; ++i) {
    const MobyCollPrim& p = set->prims[i];
    VEC3 c, lo, hi;
    switch (p.kind) {
      case MOBY_PRIM_SPHERE: {
        MTX_TransformPoint(&c, m, &p.position);
        // The radius follows the length of row 0 alone, which presumes a uniform scale: size.x 0.5
        // under a scale of 2 gives a radius of 1.
        float r = p.size.x * RowLength(m, 0);
        lo = V3Sub(c, V3(r, r, r));
        hi = V3Add(c, V3(r, r, r));
        break;
      }
      case MOBY_PRIM_CAPSULE: {
        MTX_TransformPoint(&c, m, &p.position);
        float s = RowLength(m, 1);
        float r = p.size.x * s;
        lo = V3Sub(c, V3(r, r, r));
        hi = V3Add(c, V3(r, r, r));
        // The position is the centre of the lower end, so the height raises only the top. With
        // scale 2, size.x 0.5 and size.y 1.5 the box runs from 1 below the centre to 4 above it.
        hi.y += p.size.y * s;
        break;
      }
      case MOBY_PRIM_BOX:
        ObbBounds(&lo, &hi, p.position, p.size, m);
        break;
      default:
        // An unknown kind has set neither lo nor hi, so it must not reach Unite.
        continue;
    }
    Unite(min, max, &any, lo, hi);
  }
  return any;
}

// Merges the form's primitive sets with the box of its collision mesh. The matrix is separate from
// the moby, so bounds can be asked for at a placement it does not have. On 0 the outputs are
// unwritten.
int32_t MOBY_GetBoundsForMatrix(VEC3* min, VEC3* max, const Moby* moby, const MATRIX4* matrix) {
  const MobyForm* form = MOBY_GetForm(moby);
  if (!form) return 0;
  bool any = false;
  VEC3 lo, hi;
  for (const MobyPrimSet* set : form->prims)
    if (set && set->count && set->prims && MOBY_GetPrimitiveBounds(&lo, &hi, set, matrix)) Unite(min, max, &any, lo, hi);
  if (const ColMesh* mesh = form->colMesh) {
    VEC3 bmin, bmax;
    MOBY_MeshBox(mesh, &bmin, &bmax);
    // ObbBounds wants a centre and half extents: corners (0,0,0) and (2,4,2) become centre (1,2,1)
    // and half (1,2,1).
    VEC3 centre = V3Scale(V3Add(bmin, bmax), 0.5f);
    VEC3 half = V3Scale(V3Sub(bmax, bmin), 0.5f);
    ObbBounds(&lo, &hi, centre, half, matrix);
    Unite(min, max, &any, lo, hi);
  }
  return any;
}

int32_t MOBY_GetBounds(VEC3* min, VEC3* max, const Moby* moby) {
  return MOBY_GetBoundsForMatrix(min, max, moby, &moby->matrix);
}

// This is the middle of the world box, which need not be the moby's origin.
int32_t MOBY_GetBoundsCenter(VEC3* out, const Moby* moby) {
  VEC3 lo, hi;
  if (!MOBY_GetBounds(&lo, &hi, moby)) return 0;
  *out = V3Scale(V3Add(lo, hi), 0.5f);
  return 1;
}

int32_t MOBY_GetCentreGridBounds(VEC3* min, VEC3* max, Moby* moby) {
  VEC3 c;
  if (!MOBY_GetBoundsCenter(&c, moby)) return 0;
  *min = *max = c;
  return 1;
}

int32_t MOBY_TargetPointFromBounds(VEC3* min, VEC3* max, Moby* moby) { return MOBY_GetCentreGridBounds(min, max, moby); }

// Needs a uid and a class with a grid hook, else returns 0. The hook's own result is passed on,
// and the margin is added only when it is non-zero.
int32_t MOBY_GetGridBounds(VEC3* min, VEC3* max, Moby* moby) {
  if (!moby->type || !moby->uid) return 0;
  const MobyClass* cls = moby->type->mobyClass;
  if (!cls || !cls->getGridBounds) return 0;
  int32_t result = cls->getGridBounds(min, max, moby);
  if (result) {
    *min = V3Sub(*min, V3(kGridMargin, kGridMargin, kGridMargin));
    *max = V3Add(*max, V3(kGridMargin, kGridMargin, kGridMargin));
  }
  return result;
}

// Grows a box that must already be valid, unlike Unite, which can start from nothing. A moby
// without grid bounds leaves it as it was.
void MOBY_AddGridBounds(VEC3* min, VEC3* max, Moby* moby) {
  VEC3 lo, hi;
  if (MOBY_GetGridBounds(&lo, &hi, moby)) GEOM_AabbUnion(min, max, min, max, &lo, &hi);
}

// Starts from the moby's origin and keeps that when there is no type or form. Only x, y and z are
// written; MOBY_GetAimPoint4 also sets w.
void MOBY_GetAimPoint(const Moby* moby, VEC4* out, uint8_t towardCamera, uint8_t defaultHeight) {
  const VEC3& p = Row(&moby->matrix, 3);
  out->x = p.x;
  out->y = p.y;
  out->z = p.z;
  const MobyType* type = moby->type;
  if (!type || !type->forms || !type->formCount) return;
  const MobyForm* form = MOBY_GetForm(moby);
  if (!form) return;
  // The y component of the up axis, so the height shrinks with scale and tilt: an aimHeight of 2
  // at half scale raises the point by 1.
  float up = moby->matrix.m[5];
  if (form->aimHeight != 0.0f) out->y += form->aimHeight * up;
  else if (defaultHeight) out->y += 0.5f * up;
  if (towardCamera) {
    const MATRIX4* camera = CAM_GetViewCamera();
    VEC3 cam = camera ? Row(camera, 3) : V3(0, 0, 0);
    VEC3 d = V3Sub(cam, p);
    float l2 = V3LenSq(d);
    // With the camera practically on the origin the division is skipped, as it would blow up; d
    // then stays close to zero and hardly moves the point.
    if (l2 >= 2.384e-7f) d = V3Scale(d, 1.0f / std::sqrt(l2));
    // A radius of 0 in the form stands for the default of 1.
    float r = form->aimRadius != 0.0f ? form->aimRadius : 1.0f;
    out->x += d.x * r;
    out->y += d.y * r;
    out->z += d.z * r;
  }
}

void MOBY_GetAimPoint4(const Moby* moby, VEC4* out, uint8_t towardCamera, uint8_t defaultHeight) {
  MOBY_GetAimPoint(moby, out, towardCamera, defaultHeight);
  out->w = 1.0f;
}

// ---- Sounds ----------------------------------------------------------------------------------

void MOBY_MooCheat(Moby*, GDE_Sound** sound) {
  if (!s_MooLooked) {
    s_MooLooked = true;
    s_MooSound = LOADER_FixupSound(kMooSound);
    if (!s_MooSound) {
      ERR_SetContext(ERR_WARNING, "MOBY_MooCheat", kPath, __LINE__, "");
      ERR_Report("MOO sound unavailable.");
    }
  }
  // Swaps the sound when the low three clock bits equal 1, one value in eight: 9 does, 10 does
  // not.
  if ((sceKernelGetSystemTimeLow() & 7u) == 1u) *sound = s_MooSound;
}

void MOBY_PlaySound(Moby* moby, GDE_Sound* sound, SND_Positional** handleSlot, uint8_t stopWithOwner, uint8_t option,
                    uint8_t nonPositional, uint8_t followFlags, uint8_t doppler, float volume, float nearDist,
                    float farDist, float pitch) {
  // Only the sound is replaced; volume, distances and pitch stay those the caller passed.
  if (CHEAT_IsOn(kMooToggle) && moby->type && moby->type->kind == MOBY_KIND_ENEMY) MOBY_MooCheat(moby, &sound);
  SND_Positional* local = nullptr;
  SND_Positional** slot = handleSlot ? handleSlot : &local;
  SND_Positional* record = SND_AllocPositional(slot);
  if (!record) return;
  VEC3 position = Row(&moby->matrix, 3);
  SND_SetupPositional(record, sound, slot, &position, doppler, nonPositional, option, 1.0f, 0.5f, nearDist, farDist,
                      volume, pitch);
  // The owner links are set before the start. MOBY_ReleaseSounds later finds the record by
  // followed and stopWithOwner.
  record->followed = moby;
  if (stopWithOwner) record->stopWithOwner = 1;
  record->followFlags = followFlags;
  SND_Start(record);
}

void MOBY_StopSound(SND_Positional* sound) {
  if (!sound) {
    SND_Stop(nullptr, 1);
    return;
  }
  // The owner's handle is cleared before the stop, so it does not go on pointing at a record that
  // has ended.
  if (sound->handleSlot) {
    *sound->handleSlot = nullptr;
    sound->handleSlot = nullptr;
  }
  SND_Stop(sound, 1);
}

// Stops the looping sounds that follow this moby and were marked to stop with it; one-shot sounds
// play out. The flag is set by the animation event callback, so without a loop from there the
// whole scan is skipped.
void MOBY_ReleaseSounds(Moby* moby) {
  if (!(moby->flags & MOBY_FLAG_EVENT_LOOP_SOUND)) return;
  // Held across the whole scan; the loop has no return, so the unlock below is reached.
  SND_LockPositionals();
  uint32_t count = SND_GetPositionalCount();
  for (uint32_t i = 0; i < count; ++i) {
    SND_Positional* s = SND_GetPositional(i);
    if (!s || s->followed != moby || !s->stopWithOwner) continue;
    if (SND_PositionalIsLooping(s)) SND_Stop(s, 1);
  }
  SND_UnlockPositionals();
  // Cleared so that the next animation's loop event can start a sound again.
  moby->flags &= ~MOBY_FLAG_EVENT_LOOP_SOUND;
}

// ---- Animation control -------------------------------------------------------------------------

namespace {

const ANIM_AnimationSet* AnimSet(const Moby* moby) {
  const MobyForm* form = MOBY_GetForm(moby);
  return form ? form->animSet : nullptr;
}

// The moby must have a mixer; this is not checked here.
ANIM_Track* CurrentSlot(const Moby* moby) {
  return &moby->mixer->trackSlots[(moby->flags & MOBY_FLAG_TRACK_SLOT) ? 1 : 0];
}

// The animation id, or null after the report of an id out of range.
ANIM_Animation* CheckedAnimation(const Moby* moby, uint32_t id, const char* function, bool withType) {
  const ANIM_AnimationSet* set = AnimSet(moby);
  uint32_t count = set ? set->count : 0;
  // Valid ids run from 0 to count - 1, so an empty or absent set rejects every id.
  if (set && id < count) return &set->animations[id];
  ERR_SetContext(ERR_WARNING, function, kPath, __LINE__, "");
  if (withType)
    ERR_Report("Animation ID %d is out of range for moby \"%s\", type \"%s\", which has only %d animations.", int(id),
               BOG_SignatureName(moby->uid), BOG_SignatureName(moby->type ? moby->type->name : 0), int(count));
  else
    ERR_Report("Animation ID %d is out of range for moby \"%s\", which has only %d animations.", int(id),
               BOG_SignatureName(moby->uid), int(count));
  return nullptr;
}

// While a blend track has an animation it counts as the current one; the primary track answers
// only otherwise.
const ANIM_Track* CurrentTrack(const ANIM_Mixer* mixer) {
  if (mixer->blend && mixer->blend->animation) return mixer->blend;
  return mixer->primary && mixer->primary->animation ? mixer->primary : nullptr;
}

}  // namespace

// Drops the pose hooks and puts animation 0 of the current form on slot 0, or no animation when
// the set is empty. The mixer must exist.
void MOBY_ResetMixer(Moby* moby) {
  ANIM_Mixer* mixer = moby->mixer;
  mixer->poseHook = nullptr;
  mixer->postPoseHook = nullptr;
  mixer->preManipulatorHook = nullptr;
  mixer->poseHookUser = 0;
  mixer->hookData = nullptr;
  ANIM_InitMixer(mixer);
  const ANIM_AnimationSet* set = AnimSet(moby);
  ANIM_TrackSetAnim(set && set->count ? &set->animations[0] : nullptr, &mixer->trackSlots[0]);
  ANIM_SetPrimaryTrack(mixer, &mixer->trackSlots[0], 0.0f);
}

uint8_t MOBY_GetAnimCount(const Moby* moby) {
  const ANIM_AnimationSet* set = AnimSet(moby);
  return set ? set->count : 0;
}

float MOBY_GetMobyAnimDuration(const Moby* moby, uint32_t id) {
  const ANIM_Animation* a = CheckedAnimation(moby, id, "MOBY_GetMobyAnimDuration", false);
  return a ? a->duration : 0.0f;
}

// The value is the duration of the track chosen by CurrentTrack, or 0 without one.
float MOBY_GetCurrentAnimParam(const Moby* moby) {
  const ANIM_Track* track = moby->mixer ? CurrentTrack(moby->mixer) : nullptr;
  return track ? track->animation->duration : 0.0f;
}

int32_t MOBY_GetCurrentAnimId(const Moby* moby) {
  const ANIM_Track* track = moby->mixer ? CurrentTrack(moby->mixer) : nullptr;
  const ANIM_AnimationSet* set = AnimSet(moby);
  if (!track || !set) return -1;
  // The index is a pointer difference, so it means something only while the track's animation
  // belongs to the current form's set.
  return int32_t(track->animation - set->animations);
}

float MOBY_GetAnimTime(const Moby* moby) { return moby->mixer ? CurrentSlot(moby)->time : 0.0f; }

int32_t MOBY_IsAnimDone(Moby* moby, uint8_t byTime) {
  ANIM_Mixer* mixer = moby->mixer;
  // A moby without a mixer has no animation to wait for: callers that leave a state at the end
  // of an animation must not stay in it for good.
  if (!mixer) return 1;
  if (!byTime) return ANIM_IsBlendDone(mixer);
  if (ANIM_HasSecondary(mixer) || !mixer->primary || !mixer->primary->animation) return 0;
  // Looks one thirtieth of a second ahead, so the end is reported before the time passes it: at
  // rate 1 and duration 1.0, a time of 0.98 gives 1.013 and counts as done.
  return mixer->primary->time + mixer->rate * (1.0f / 30.0f) > mixer->primary->animation->duration;
}

int32_t MOBY_HasSecondaryAnim(const Moby* moby) { return moby->mixer && ANIM_HasSecondary(moby->mixer); }

void MOBY_SnapMobyAnim(Moby* moby, uint32_t id, float startTime) {
  if (!moby->mixer) return;
  ANIM_Animation* a = CheckedAnimation(moby, id, "MOBY_SnapMobyAnim", false);
  // A bad id leaves before anything is touched, so the old animation and its sounds carry on.
  if (!a) return;
  MOBY_ReleaseSounds(moby);
  ANIM_Track* slot = CurrentSlot(moby);
  ANIM_TrackSetAnim(a, slot);
  ANIM_SetPrimaryTrack(moby->mixer, slot, startTime);
  moby->mixer->rate = 1.0f;
}

void MOBY_SnapMobyAnimRandStart(Moby* moby, uint32_t id) {
  if (!moby->mixer) return;
  ANIM_Animation* a = CheckedAnimation(moby, id, "MOBY_SnapMobyAnimRandStart", false);
  if (!a) return;
  // Where rand() spans 31 bits this picks a start within the duration: 0x40000000 gives 0.5, or
  // 1.5 seconds into a 3 second animation.
  MOBY_SnapMobyAnim(moby, id, float(rand()) * 0x1p-31f * a->duration);
}

void MOBY_BlendMobyAnim(Moby* moby, uint32_t id, uint8_t keepOldPlaying, uint8_t advanceNew, float blendTime,
                        float startTime) {
  if (!moby->mixer) return;
  ANIM_Animation* a = CheckedAnimation(moby, id, "MOBY_BlendMobyAnim", true);
  if (!a) return;
  MOBY_ReleaseSounds(moby);
  // Flipped before CurrentSlot is called, so the new animation takes the other slot and the old
  // track stays intact to blend from.
  moby->flags ^= MOBY_FLAG_TRACK_SLOT;
  ANIM_BlendToTrack(moby->mixer, CurrentSlot(moby), a, keepOldPlaying != 0, advanceNew != 0, nullptr, 0, blendTime,
                    startTime);
  moby->mixer->rate = 1.0f;
}

// ---- Joints --------------------------------------------------------------------------------------

float MOBY_GetJointMatrix(const Moby* moby, MATRIX4* out, int32_t joint) {
  // The joint comes from the shared current pose; the moby supplies only the model scale. It must
  // therefore be the moby whose pose was built last.
  const MATRIX4* m = ANIM_GetPoseJoint(uint32_t(joint), true);
  // A return of 0 means no such joint and an unwritten matrix; the three joint functions below
  // test for it and then leave their own output alone.
  if (!m) return 0.0f;
  const MobyForm* form = MOBY_GetForm(moby);
  float scale = form && form->model ? MODEL_Scale(form->model) : 1.0f;
  *out = *m;
  // Only the translation is scaled, so the joint's axes keep their length.
  out->m[12] *= scale;
  out->m[13] *= scale;
  out->m[14] *= scale;
  return scale;
}

void MOBY_GetJointWorldMatrix(const Moby* moby, MATRIX4* out, int32_t joint) {
  MATRIX4 local;
  if (MOBY_GetJointMatrix(moby, &local, joint) == 0.0f) return;
  // Joint first, then the moby: vectors are rows here, so the left matrix applies first.
  MTX_Mul(out, &local, &moby->matrix);
}

void MOBY_GetJointOffset(const Moby* moby, VEC3* out, int32_t joint) {
  MATRIX4 local;
  if (MOBY_GetJointMatrix(moby, &local, joint) == 0.0f) return;
  *out = Row(&local, 3);
}

void MOBY_GetJointWorldPos(const Moby* moby, VEC3* out, int32_t joint) {
  VEC3 offset;
  MATRIX4 local;
  if (MOBY_GetJointMatrix(moby, &local, joint) == 0.0f) return;
  offset = Row(&local, 3);
  MTX_TransformPoint(out, &moby->matrix, &offset);
}

// ---- Animation events ----------------------------------------------------------------------------

namespace {

enum { EVENT_SOUND = 0, EVENT_FOOTSTEP = 1, EVENT_COMMAND = 3 };
// The top bit of the event's own flags, clear of bits 1 and 2 that the footstep case reads.
constexpr uint32_t kEventLookedUp = 0x80000000u;

// The event's own fields: kind at 0x0C, flags at 0x10, sound signature at 0x14, the sound looked
// up at 0x18.
struct EventFields {
  int32_t kind;
  uint32_t flags;
  Signature sound;
  GDE_Sound* found;
};
// Holds only where a pointer takes 4 bytes, which the overlay on the event record depends on.
static_assert(sizeof(EventFields) == 16);
EventFields* Fields(ANIM_Event* event) { return reinterpret_cast<EventFields*>(reinterpret_cast<uint8_t*>(event) + 12); }

// The event's sound, looked up once per event record (found or not).
GDE_Sound* LookUp(EventFields* e, const char* message, const Moby* moby, bool withType) {
  if (!(e->flags & kEventLookedUp)) {
    // Marked before the search, so a missing sound is reported once and later events simply get
    // null.
    e->flags |= kEventLookedUp;
    e->found = LOADER_FixupSound(e->sound);
    if (!e->found) {
      ERR_SetContext(ERR_WARNING, "MOBY_AnimEventCallback", kPath, __LINE__, "");
      if (withType) ERR_Report(message, BOG_SignatureName(moby->type->name), e->sound);
      else ERR_Report(message, e->sound);
    }
  }
  return e->found;
}

void PlayDefault(Moby* moby, GDE_Sound* sound, uint8_t stopWithOwner) {
  MOBY_PlaySound(moby, sound, nullptr, stopWithOwner, 0, 0, 0, 1, sound->volume, sound->nearDist, sound->farDist,
                 sound->pitch);
}

}  // namespace

void MOBY_AnimEventCallback(ANIM_Event* event, void* user) {
  Moby* moby = static_cast<Moby*>(user);
  const MobyClass* cls = moby->type ? moby->type->mobyClass : nullptr;
  // A non-zero answer from the type's hook consumes the event, and nothing below runs.
  if (cls && cls->animEvent && cls->animEvent(moby, event)) return;
  EventFields* e = Fields(event);
  switch (e->kind) {
    case EVENT_SOUND: {
      GDE_Sound* sound = LookUp(e, "%s: Unable to find sound with signature 0x%08X.", moby, true);
      if (!sound) return;
      if (SND_IsLooping(sound)) {
        // One event loop per moby at a time: an animation that repeats would otherwise add another
        // loop on each pass. MOBY_ReleaseSounds clears the flag.
        if (moby->flags & MOBY_FLAG_EVENT_LOOP_SOUND) return;
        moby->flags |= MOBY_FLAG_EVENT_LOOP_SOUND;
      }
      PlayDefault(moby, sound, 1);
      return;
    }
    case EVENT_FOOTSTEP: {
      VEC3 point;
      CollisionResult ground{};
      // The type's probe must find ground and flag bit 2 must be set. Flags of 3 play with script
      // variable 2 at 1, flags of 2 play with it at 0, and flags of 1 play nothing.
      if (!cls || !cls->groundProbe || !cls->groundProbe(0, &point, &ground, moby) || !(e->flags & 2u)) return;
      GDE_Sound* sound = LookUp(e, "Unable to find footstep sound with signature 0x%08X.", moby, false);
      if (!sound) return;
      // The script variables are set before the sound starts, so that its script can read this
      // step's values.
      SND_SetScriptVariable(1, MOBY_SurfaceFootstep(ground.surfaceType));
      SND_SetScriptVariable(2, int8_t(e->flags & 1u));
      PlayDefault(moby, sound, 0);
      return;
    }
    case EVENT_COMMAND: {
      GDE_Sound* sound = LookUp(e, "Unable to find command sound with signature 0x%08X.", moby, false);
      if (!sound) return;
      SND_SetScriptVariable(3, ALTCHAR_GetAnimEvent());
      PlayDefault(moby, sound, 0);
      return;
    }
    default:
      return;
  }
}

int8_t MOBY_SurfaceFootstep(uint16_t surfaceType) {
  int32_t count = 0;
  const SurfaceTypeDef* types = COL_GetSurfaceTypes(&count);
  // An unknown surface type, or a level without a table, gives 0.
  return types && surfaceType < count ? types[surfaceType].soundParam : 0;
}

GDE_Sound* MOBY_SurfaceSound(uint16_t surfaceType) {
  int32_t count = 0;
  const SurfaceTypeDef* types = COL_GetSurfaceTypes(&count);
  if (!types || surfaceType >= count) return nullptr;
  return reinterpret_cast<GDE_Sound*>(uintptr_t(types[surfaceType].sound));
}

int32_t MOBY_GetGroundInfo(float* depth, VEC3* point, CollisionResult* result, const Moby* moby) {
  // Probing from 0.2 above the origin still finds the floor when the moby stands level with it or
  // has sunk slightly into it.
  VEC3 from{moby->matrix.m[12], moby->matrix.m[13] + 0.2f, moby->matrix.m[14]};
  float drop = 0.0f;
  int32_t index = COL_GetGroundHeight(&from, &drop);
  const ColMesh* world = COL_GetWorldMesh();
  if (index < 0 || !world) return 0;
  // Takes the raise off again. At height 5 over a floor at 4.5 the drop is 0.7 and the depth 0.5;
  // a moby sunk by 0.1 gets -0.1.
  float d = drop - 0.2f;
  if (depth) *depth = d;
  if (point) *point = VEC3{moby->matrix.m[12], moby->matrix.m[13] - d, moby->matrix.m[14]};
  // Each output is optional. The index names a triangle of the world mesh, hence the fixed kind.
  if (result) {
    const ColTriangle& t = world->triangles[index];
    result->normal = VEC3{t.face.x, t.face.y, t.face.z};
    result->polyFlags = t.flags;
    result->surfaceType = t.type;
    result->kind = OBJ_KIND_WORLD;
  }
  return 1;
}
