// What the hero wears and holds: the armor sub-mobys and the parts of the hero's mesh they hide,
// the per-frame placement of every attached moby on the hero's joints from the hero moby's pose
// callback, footstep dust, and the show and hide functions weapons, the HUD and level objects call.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/altchar.h"
#include "CORE/Player/hookshot.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/moby_services.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/Splash/Splash.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"
#include "SHARED/signature.h"

namespace {

// Keeps the mobys a Player wears or carries in step with the hero's skeleton. Armor is spawned and
// destroyed per slot, and both changes update a mask of the hero mesh parts that armor covers.
// PLAYER_AttachHeldItems reads the evaluated joints and writes world matrices for the weapon, back
// items, armor and head attachment. Skinned attachments take a second path:
// PLAYER_AttachedAnimCallback copies hero joints into buffers in the Player, and hooks set on the
// attachments' mixers build their joint matrices from those copies. Both paths find the Player
// through the hero mixer's hookData and do nothing without it.
constexpr uint32_t kHidden = MOBY_FLAG_HIDDEN;
constexpr uint32_t kAttached = 0x10;
// Indexed by armor slot: torso, helmet, left hand, right hand, left foot, right foot, the order
// DefaultArmorClass uses.
constexpr int kArmorJoints[6] = {1, 7, 75, 55, 99, 92};
constexpr int kOtherHandJoint = 76, kBackJoint = 5, kHeadJoint = 7;
constexpr float kMinLenSq = 0x1p-22f;

// The low 16 bits of drawWord are the part mask, where a set bit hides a part. The upper 16 bits
// belong to something else and must survive a change of the mask.
uint16_t PartMask(const Moby* m) { return uint16_t(m->drawWord & 0xFFFFu); }
void SetPartMask(Moby* m, uint16_t mask) { m->drawWord = (m->drawWord & ~0xFFFFu) | mask; }
void SetPartBits(Moby* m, uint16_t bits, bool on) {
  SetPartMask(m, on ? uint16_t(PartMask(m) | bits) : uint16_t(PartMask(m) & ~bits));
}
void SetArmorBits(Player* p, uint16_t bits, bool on) {
  p->armorDrawFlags = on ? uint16_t(p->armorDrawFlags | bits) : uint16_t(p->armorDrawFlags & ~bits);
}

float FormScale(const Moby* m) {
  const MobyForm* form = m ? MOBY_GetForm(m) : nullptr;
  return form && form->model ? MODEL_Scale(form->model) : 1.0f;
}

// The pose of a joint of the skeleton just evaluated, its translation scaled; false without one.
bool ScaledPose(MATRIX4* out, int32_t joint, float scale) {
  // The sign is tested first because a negative joint cast to unsigned would become a huge index.
  if (joint < 0 || uint32_t(joint) >= ANIM_GetJointCount()) return false;
  *out = *ANIM_GetPoseJoint(uint32_t(joint), true);
  // Rows 0 to 2 stay unscaled, so the hero's scale moves an attachment without resizing it through
  // this pose.
  out->row[3].x *= scale, out->row[3].y *= scale, out->row[3].z *= scale;
  return true;
}

// Gives the three axis rows the same length and keeps their directions; row 3, the position, is
// untouched. With length 2, a row (0, 3, 4) has l2 = 25 and k = 0.4 and becomes (0, 1.2, 1.6). A
// row shorter than about 0.0005 is left alone, which avoids dividing by nearly zero.
void RescaleRows(MATRIX4* m, float length) {
  for (int row : {2, 1, 0}) {
    VEC4& r = m->row[row];
    float l2 = r.x * r.x + r.y * r.y + r.z * r.z;
    if (l2 < kMinLenSq) continue;
    float k = length / std::sqrt(l2);
    r.x *= k, r.y *= k, r.z *= k;
  }
}

void Show(Moby* m, bool show) {
  if (!m) return;
  m->flags = show ? (m->flags & ~kHidden) : (m->flags | kHidden);
}

int32_t HoldJoint(int32_t holdKind) {
  switch (holdKind) {
    case 1: case 2: case 3: case 5: case 6: case 8: return 56;
    case 4: case 7: return 55;
    default: return 54;
  }
}

// Does no range check: slot must be 0 to 5, which PLAYER_SetArmor ensures before calling.
Signature DefaultArmorClass(int32_t slot) {
  static const Signature kClasses[6] = {
      SIG_CalcCaseInsensitiveSignature("ArmorTorso"),    SIG_CalcCaseInsensitiveSignature("ArmorHelmet"),
      SIG_CalcCaseInsensitiveSignature("ArmorLeftHand"), SIG_CalcCaseInsensitiveSignature("ArmorRightHand"),
      SIG_CalcCaseInsensitiveSignature("ArmorLeftFoot"), SIG_CalcCaseInsensitiveSignature("ArmorRightFoot")};
  return kClasses[slot];
}

}  // namespace

// Looks at slot 4 alone, so the form worn there decides for the pair. An empty slot 4 counts as
// ordinary.
bool PLAYER_HasSpecialBoots(const Player* p) {
  static const Signature kGrip = SIG_CalcCaseInsensitiveSignature("gripboots");
  static const Signature kGrind = SIG_CalcCaseInsensitiveSignature("Grind");
  const MobyForm* form = p->armor[4] ? MOBY_GetForm(p->armor[4]) : nullptr;
  return form && (form->name == kGrip || form->name == kGrind);
}

bool PLAYER_HasHandArmor(const Player* p) { return p->armor[2] != nullptr; }

// Reads p->armor[0] and p->armor[4] to choose which mesh hides the lower body, so the slot must
// already hold its new value, or null after a removal, when this is called.
void PLAYER_SetArmorDrawFlags(Player* p, int32_t slot, bool attached) {
  switch (slot) {
    // The two hand slots share both bits, so the latest call for either slot decides them.
    case 2:
    case 3: SetArmorBits(p, 0x40 | 0x02, attached); break;
    case 1: SetArmorBits(p, 0x10, attached); break;
    case 0:
      SetArmorBits(p, 0x08, attached);
      // Torso over ordinary boots: the torso hides its own part 0x2 and the hero's 0x20 is left as
      // it is. With no boots, special boots or a removed torso, the hero's 0x20 follows attached
      // instead.
      if (p->armor[4] && !PLAYER_HasSpecialBoots(p) && p->armor[0])
        SetPartBits(p->armor[0], 0x2, true);
      else
        SetArmorBits(p, 0x20, attached);
      break;
    case 4:
    case 5:
      SetArmorBits(p, 0x04, attached);
      // Special boots leave both lower-body bits as they are. Ordinary ones switch the torso's
      // part when a torso is worn, otherwise the hero's.
      if (!PLAYER_HasSpecialBoots(p)) {
        if (p->armor[0])
          SetPartBits(p->armor[0], 0x2, attached);
        else
          SetArmorBits(p, 0x20, attached);
      }
      break;
    default: break;
  }
  // Replaces the hero's whole part mask instead of merging into it. PF_NO_ARMOR_MIRROR stops the
  // copy, while armorDrawFlags still keeps the current state.
  if (!(p->flags & PF_NO_ARMOR_MIRROR) && p->heroMoby) SetPartMask(p->heroMoby, p->armorDrawFlags);
}

// Overwrites the slot without releasing what it holds, so a filled slot must go through
// PLAYER_DetachArmor first. An unknown class or a failed spawn returns with the Player unchanged.
void PLAYER_AttachArmor(Player* p, int32_t slot, Signature classSig, Signature form) {
  if (slot < 0 || slot > 5) return;
  MobyType* type = Gadwick_FindLevelType(classSig);
  if (!type) return;
  MATRIX4 id{};
  // Identity is a placeholder; PLAYER_PlaceArmor writes the real matrix when the hero is next
  // placed.
  id.m[0] = id.m[5] = id.m[10] = id.m[15] = 1.0f;
  Moby* m = MOBY_SpawnMoby(type, form, &id, 255);
  if (!m) return;
  p->armor[slot] = m;
  if (m->mixer) m->mixer->hookData = nullptr;
  m->flags |= kAttached;
  PLAYER_SetOwner(m, p);
  PLAYER_SetArmorDrawFlags(p, slot, true);
}

void PLAYER_DetachArmor(Player* p, int32_t slot) {
  if (slot < 0 || slot > 5 || !p->armor[slot]) return;
  Moby* m = p->armor[slot];
  MOBY_DestroyMoby(m, 1);
  MOBY_ClearDeathState(m);
  // Must come before the flag update. If gripboots were still in slot 4, PLAYER_HasSpecialBoots
  // would be true and the hero's 0x20 bit would stay set.
  p->armor[slot] = nullptr;
  PLAYER_SetArmorDrawFlags(p, slot, false);
}

void PLAYER_SetArmor(Player* p, int32_t slot, Signature form) {
  if (slot < 0 || slot > 5) return;
  if (Moby* m = p->armor[slot]) {
    const MobyForm* f = MOBY_GetForm(m);
    // The same form is already worn, so the piece is kept instead of being destroyed and spawned
    // again.
    if (f && f->name == form) return;
  }
  // The old piece goes first, so if the new one cannot be spawned the slot ends up empty.
  PLAYER_DetachArmor(p, slot);
  PLAYER_AttachArmor(p, slot, DefaultArmorClass(slot), form);
}

// True shows the hand and false hides it. Slot 2 decides whether hand armor is worn, but the part
// that changes is on slot 3, or on the hero's own mesh without hand armor. Returns whether hand
// armor is worn; in the first-person view it returns true and changes nothing.
bool PLAYER_SetSubMobyHidden(Player* p, bool show) {
  if (PLAYER_InFirstPersonView(p)) return true;
  bool hand = PLAYER_HasHandArmor(p);
  if (hand) {
    if (p->armor[3]) SetPartBits(p->armor[3], 0x1, !show);
  } else if (p->heroMoby) {
    SetPartBits(p->heroMoby, 0x40, !show);
  }
  return hand;
}

void PLAYER_ShowHeroMoby(Player* p, bool show) {
  Show(p->heroMoby, show);
  if (!show && p->state == 33) ALTCHAR_StopHoverSound();
}
void PLAYER_ShowWeapon(Player* p, bool show) { WEAPON_Select(p, show); }
void PLAYER_SetWeaponVisible(bool show) { PLAYER_ShowWeapon(&heroObject, show); }
void PLAYER_ShowCogsyPack(Player* p, bool show) { Show(p->cogsyPack, show); }
// The argument is a show flag here and in the other Hidden functions of this group: true makes the
// item visible.
void PLAYER_SetCogsyPackHidden(bool show) { PLAYER_ShowCogsyPack(&heroObject, show); }
void PLAYER_ShowRotorpack(Player* p, bool show) { Show(p->rotorpack, show); }
void PLAYER_SetRotorpackHidden(bool show) { PLAYER_ShowRotorpack(&heroObject, show); }
void PLAYER_ShowArmor(Player* p, bool show) {
  for (Moby* m : p->armor) Show(m, show);
  Gadwick_MarkLoadoutDirty(p);
}
void PLAYER_SetArmorHidden(bool show) { PLAYER_ShowArmor(&heroObject, show); }
void PLAYER_SetVisible(Player* p, bool show) {
  PLAYER_ShowCogsyPack(p, show);
  PLAYER_ShowRotorpack(p, show);
  PLAYER_ShowHeroMoby(p, show);
  PLAYER_ShowWeapon(p, show);
  PLAYER_ShowArmor(p, show);
}
void PLAYER_SetAllHidden(bool show) { PLAYER_SetVisible(&heroObject, show); }

// ---- Per-frame placement ---------------------------------------------------------------------------

void PLAYER_PlaceArmor(Player* p, const MATRIX4* a, const MATRIX4* base) {
  // Two modes: without base, joints are scaled by the hero's form and placed by a, which must then
  // be non-null; with base, they stay unscaled and a is ignored. Base is copied so that the helmet
  // offset below does not reach the caller's matrix.
  MATRIX4 b = base ? *base : MATRIX4{};
  float scale = FormScale(p->heroMoby);
  for (int slot = 0; slot < 6; ++slot) {
    Moby* m = p->armor[slot];
    if (!m) continue;
    if (base && slot == 1) b.row[3].x -= 0.001f, b.row[3].z += 0.0025f;
    MATRIX4 j;
    // A joint the current skeleton lacks leaves the piece at its previous matrix.
    if (!ScaledPose(&j, kArmorJoints[slot], base ? 1.0f : scale)) continue;
    MTX_Mul(&m->matrix, &j, base ? &b : a);
  }
}

void PLAYER_PlaceHeadAttachment(Player* p) {
  if (!p->headAttachment) return;
  MATRIX4 j;
  if (!ScaledPose(&j, kHeadJoint, FormScale(p->heroMoby))) return;
  MTX_Mul(&p->headAttachment->matrix, &j, &p->heroMoby->matrix);
}

// Places one kind of back item by priority: the cogsyPack, then backItemA, backItemB and
// backItemC. The rotorpack has no placement of its own and moves only when a cogsyPack is present.
void PLAYER_PlaceBackItems(Player* p) {
  MATRIX4 j;
  if (!ScaledPose(&j, kBackJoint, FormScale(p->heroMoby))) return;
  const MobyForm* form = MOBY_GetForm(p->heroMoby);
  const float back = form && form->name == 0x8D506644u ? -0.25f : -0.1f;
  const MATRIX4& hero = p->heroMoby->matrix;
  if (p->cogsyPack) {
    MTX_Mul(&p->cogsyPack->matrix, &j, &hero);
    if (p->rotorpack) p->rotorpack->matrix = p->cogsyPack->matrix;
    return;
  }
  // A filled backItemB makes this null even if backItemC is set, which sends control to the branch
  // for B.
  Moby* tilted = p->backItemA ? p->backItemA : p->backItemB ? nullptr : p->backItemC;
  if (tilted) {
    MATRIX3 z;
    // 0.7853982 radians is 45 degrees.
    MTX3_RotationZ(&z, 0.7853982f);
    MTX_MulRotation(&j, &j, &z);
    // Added after ScaledPose has run, so this offset is not multiplied by the hero's form scale.
    j.row[3].z += back;
    MTX_Mul(&tilted->matrix, &j, &hero);
  } else if (p->backItemB) {
    j.row[3].z += back;
    // Quarter turn about the row 0 axis: row 1 takes row 2, and row 2 takes the negated old row 1.
    // The old row is saved because it is overwritten first, and the negation keeps the matrix from
    // becoming a mirror image.
    VEC4 oldRow1 = j.row[1];
    j.row[1] = j.row[2];
    j.row[2] = VEC4{-oldRow1.x, -oldRow1.y, -oldRow1.z, oldRow1.w};
    MTX_Mul(&p->backItemB->matrix, &j, &hero);
  }
}

void PLAYER_FootstepDust(Player* p, int32_t joint) {
  VEC3 at;
  MOBY_GetJointWorldPos(p->heroMoby, &at, joint);
  // The joint supplies x and z only; the effects start at the stored foot height, however high the
  // joint is.
  at.y = p->footY;
  VEC3 up{0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    float u = float(std::rand()) / float(RAND_MAX);
    // The random argument runs from 1/15 to 1/12: u = 0 gives 0.0667, u = 0.5 gives 0.075 and u =
    // 1 gives 0.0833.
    Splash_Spawn(&at, &up, 0, 0.15f, 1.0f / 15.0f + u * (1.0f / 12.0f - 1.0f / 15.0f), 0.349f, 0.436f);
  }
  VEC3 forward{p->matrix.row[2].x, p->matrix.row[2].y, p->matrix.row[2].z};
  FX_EmitAlongDirection(int32_t(PLAYER_StripClass), &at, &forward, &PLAYER_StripDesc);
  FX_EmitRandomCount(int32_t(PLAYER_DustClass), &at, &PLAYER_DustDesc, 1.047f, 1.484f);
}

// Needs the hero's skeleton to be the one currently evaluated, since the joint poses come from
// there. A hidden hero returns early, so attachments keep their last matrices and pending
// footsteps stay pending.
void PLAYER_AttachHeldItems(Moby* heroMoby) {
  if (!heroMoby || (heroMoby->flags & kHidden) || !heroMoby->mixer) return;
  Player* p = static_cast<Player*>(heroMoby->mixer->hookData);
  if (!p) return;
  if (p->state == 34) LAUNCH_PoseStep(p);
  // One footstep is handled per call and its flag cleared here. If both flags are set, the right
  // foot waits for the next call.
  if (p->footstepLeft) {
    PLAYER_FootstepDust(p, 102);
    p->footstepLeft = 0;
  } else if (p->footstepRight) {
    PLAYER_FootstepDust(p, 95);
    p->footstepRight = 0;
  }
  if (p->rideObject) {
    VEC3 at;
    MOBY_GetJointWorldPos(heroMoby, &at, 3);
    // Replaces the position only; the ridden object keeps its own orientation.
    p->rideObject->matrix.row[3] = VEC4{at.x, at.y, at.z, 1.0f};
  }
  const float scale = FormScale(heroMoby);
  MATRIX4 j;
  const bool pose = ScaledPose(&j, HoldJoint(WEAPON_GetHoldKind(p->weapon.current)), scale);
  // The first-person test applies only when PLAYER_IsPlayer accepts p, so another Player record
  // still gets its weapon placed in that view.
  const bool holding = pose && !(p->flags & (PF_NO_HOLD_WEAPON | 0x10000000u)) &&
                       !(PLAYER_InFirstPersonView(p) && PLAYER_IsPlayer(p));
  if (holding && p->heldWeapon) {
    p->matrix.row[3].w = 1.0f;
    heroMoby->matrix.row[3].w = 1.0f;
    MTX_Mul(&p->heldWeapon->matrix, &j, &heroMoby->matrix);
    // Discards whatever scale the joint and hero matrices brought in: with holdScale 2, rows 0 to
    // 2 all end up 2 long.
    if (p->weapon.holdFlag) RescaleRows(&p->heldWeapon->matrix, p->weapon.holdScale);
  }
  MATRIX4 other;
  if (holding && p->heldExtra && ScaledPose(&other, kOtherHandJoint, scale)) {
    MATRIX4& m = p->heldExtra->matrix;
    MTX_Mul(&m, &other, &heroMoby->matrix);
    if (p->weapon.holdFlag) RescaleRows(&m, p->weapon.holdScale);
    // Negating two rows is a half turn about the row 0 axis; negating just one would mirror the
    // model.
    for (int row : {2, 1}) m.row[row].x = -m.row[row].x, m.row[row].y = -m.row[row].y, m.row[row].z = -m.row[row].z;
  }
  PLAYER_PlaceBackItems(p);
  PLAYER_PlaceArmor(p, &heroMoby->matrix, nullptr);
  if (PLAYER_LevelHasGadwick) Gadwick_UpdateSpecial(p);
  PLAYER_PlaceHeadAttachment(p);
  for (LegAdapt& r : p->legAdapt) LEGADAPT_UpdateFoot(&r, &heroMoby->matrix, scale, p->legAdaptLift);
  p->posedThisFrame = 1;
}

int32_t PLAYER_AttachedAnimCallback(Moby* moby) {
  Player* p = moby && moby->mixer ? static_cast<Player*>(moby->mixer->hookData) : nullptr;
  if (!p) return 0;
  // Runs before the joints are shared, because the copies are taken from the hero's pose as it
  // stands at that point.
  ANIM_ApplyManipulators(moby->mixer, true);
  return PLAYER_ShareHeroJoints(moby, p);
}

namespace {

// The skeleton of an attached moby's model (its first level of detail), or null.
ANIM_Skeleton* AttachedSkeleton(const Moby* m) {
  const ANIM_Mixer* mixer = m ? m->mixer : nullptr;
  const ANIM_Track* t = mixer ? (mixer->primary ? mixer->primary : &mixer->trackSlots[0]) : nullptr;
  return t && t->skeletons ? t->skeletons[0] : nullptr;
}

// Copies the moby's joint set from the hero's pose and has it posed from the copy.
int32_t ShareJoints(Moby* m, Player* p, ANIM_JointTransform* joints, ANIM_PoseHook hook) {
  ANIM_Skeleton* s = AttachedSkeleton(m);
  // A model without a bone list is not skinned to the hero; its mixer keeps the hook it had.
  if (!s || !s->boneList) return 0;
  // The copy is indexed by the attachment's own joints. With a bone list of 10, 11, 12, 13,
  // joints[2] receives hero joint 12.
  int32_t r = ANIM_GetJointSetTransforms(s, nullptr, joints, 32, true);
  m->mixer->poseHook = hook;
  m->mixer->poseHookUser = uint32_t(reinterpret_cast<uintptr_t>(p));
  return r;
}

Player* UserPlayer(uint32_t user) { return reinterpret_cast<Player*>(uintptr_t(user)); }

}  // namespace

int32_t PLAYER_ShareHeroJoints(Moby* heroMoby, Player* p) {
  // A weapon that is not visible keeps its mixer state and hook. The result of sharing the
  // weapon's joints is dropped; the return value comes from the armor.
  if (p->heldWeapon && p->weapon.visible && p->heldWeapon->mixer) {
    ANIM_SetMixerState(p->heldWeapon->mixer, 0);
    ShareJoints(p->heldWeapon, p, p->heldWeaponJoints, PLAYER_HeldWeaponJointCallback);
  }
  return PLAYER_ApplyArmorAnims(p, heroMoby);
}

// Returns the result of the last skinned piece, or 0 when no worn piece is skinned. Separate
// buffers per slot keep one piece's joints from overwriting another's before the hooks run.
int32_t PLAYER_ApplyArmorAnims(Player* p, Moby*) {
  int32_t r = 0;
  for (int slot = 0; slot < 6; ++slot)
    if (Moby* m = p->armor[slot]; m && AttachedSkeleton(m) && AttachedSkeleton(m)->boneList)
      r = ShareJoints(m, p, p->armorJoints[slot], PLAYER_GetArmorBoneMatrix);
  return r;
}

void PLAYER_HeldWeaponJointCallback(Moby* moby, uint32_t user, ANIM_Mixer*) {
  Player* p = UserPlayer(user);
  if (ANIM_Skeleton* s = AttachedSkeleton(moby); s && p) ANIM_ComputeJointMatrices(s, p->heldWeaponJoints);
}

void PLAYER_GetArmorBoneMatrix(Moby* moby, uint32_t user, ANIM_Mixer*) {
  Player* p = UserPlayer(user);
  ANIM_Skeleton* s = AttachedSkeleton(moby);
  if (!p || !s) return;
  // The hook is given the moby but not its slot, so the slot is found by pointer. A moby no longer
  // worn matches nothing and is not posed.
  for (int slot = 0; slot < 6; ++slot)
    if (p->armor[slot] == moby) ANIM_ComputeJointMatrices(s, p->armorJoints[slot]);
}

// Hands the item back visible without destroying it. The glow on the hero is stopped even when the
// slot was already empty.
void PLAYER_ReleaseBackItemA(Player* p) {
  if (Moby* m = p->backItemA) {
    m->flags &= ~kHidden;
    p->backItemA = nullptr;
    if (p->backItemASound) MOBY_StopSound(p->backItemASound);
  }
  if (p->heroMoby) MobyGlow_Stop(p->heroMoby);
}

void PLAYER_ReleaseBackItemB(Player* p) {
  if (Moby* m = p->backItemB) {
    m->flags &= ~kHidden;
    p->backItemB = nullptr;
  }
}

void PLAYER_ReleaseBackItemC(Player* p) {
  if (Moby* m = p->backItemC) {
    m->flags &= ~kHidden;
    p->backItemC = nullptr;
  }
}
