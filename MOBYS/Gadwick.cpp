/*
 * Provides the moby classes of the hero, a rotor pack and a two-part decoy, plus the hero's armour
 * loadout and the effects that go with it. Applying a loadout recomputes armorCombo, and the
 * animation events and the special update pick their effects by that number. A decoy is an inner
 * moby, whose private GadwickDecoy holds all its state, and an outer one that it places and
 * destroys. The inner type's load hook has to run before a decoy spawns, because it fills in the
 * arc's class id and the ring's texture. From then on the inner update drives the arcs, rings,
 * platform, lifetime and fade.
 */
#include "MOBYS/Gadwick.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/DynaGrid.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/armor.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/player.h"
#include "CORE/game_main.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/build_level.h"
#include "EFFECTS/beams.h"
#include "EFFECTS/spawner.h"
#include "EFFECTS/HeroFx.h"
#include "EFFECTS/HeroGlow.h"
#include "EFFECTS/MobyGlow.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sort.h"
#include "MOBYS/SwarmManager/SwarmManager.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

// 2^-22 is a squared length, so vectors shorter than about 0.0005 count as having no direction.
constexpr float kMinLenSq = 0x1p-22f;
// The random pick in Gadwick_UpdateSpecial uses % 14, so the two numbers must change together.
constexpr int32_t kEmitJoints[14] = {41, 44, 53, 56, 73, 76, 92, 93, 94, 99, 100, 101, 16, 17};
bool s_TypeLoaded = false;

VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }
// A vector below the threshold comes back unchanged, which avoids dividing by zero. Callers can
// therefore get a result that is not of unit length, for instance from the cross product of two
// parallel vectors.
VEC3 Unit(const VEC3& v) {
  float l2 = V3LenSq(v);
  return l2 < kMinLenSq ? v : V3Scale(v, 1.0f / std::sqrt(l2));
}

int32_t KeepInit(Moby*) { return 1; }
void NoDestroy(Moby*) {}
void NoUpdate(Moby*, float) {}

int32_t GroundProbe(int32_t, VEC3* point, CollisionResult* result, Moby* moby) {
  return PLAYER_GetHeroMobyInfo(nullptr, point, reinterpret_cast<uint32_t*>(result), moby) ? 1 : 0;
}

// Combines the player's rotation with the joint's position; the joint's own rotation is not used.
// The position starts as the hero's origin, so it has a value before the joint lookup.
MATRIX4 JointFrame(const Player* p, int32_t joint) {
  MATRIX4 m = p->matrix;
  VEC3 at = Xyz(p->heroMoby->matrix.row[3]);
  MOBY_GetJointWorldPos(p->heroMoby, &at, joint);
  m.row[3] = VEC4{at.x, at.y, at.z, 1.0f};
  return m;
}

using Ring = FX_SpinningRing;
// The three arcs that run from the hero to the decoy as it appears.
SpawnerDesc s_decoyArc = {10,  0.05f, 3.0f, 0.5f, 0, 0.1f, 0.2f, 0.2f, 1, 1, 0xFFFFFFFFu, 0.3f, 0.3f,
                          0.05f, 0.05f, 0.5f, 0.75f};
constexpr Ring kRingStart = {0.1f, 0.1f, 1.5f, 12, 0.2f, 0.0f, 0, 0, 0};
// The arcs' and the rings' particle keys; their texture fields are the level's, set at type load.
constexpr uint32_t kDecoyArcKey = 0x80006041u, kDecoyRingKey = 0x58006444u;
uint32_t s_decoyRingKey = kDecoyRingKey;

// Replaces the 11 bits from bit 16 upwards with the texture's slot and keeps the rest of the key.
// Slot 5, for example, puts 0x00050000 into the cleared field.
uint32_t WithLevelTexture(uint32_t key, uint32_t levelTexture) {
  return (key & ~(0x7FFu << 16)) | (uint32_t(TEXSIG_Slot(levelTexture)) & 0x7FFu) << 16;
}

}  // namespace

// Private data of the inner decoy moby. When platform is set, relMatrix holds the decoy's pose in
// the platform's space, taken once at spawn; platformMatrix follows the platform. The outer
// pointer is null once that moby has been destroyed.
struct GadwickDecoy {
  Player* owner;
  GridNode gridEntry;
  Moby* source;
  Moby* outer;
  float fade;
  Moby* platform;
  MATRIX34 platformMatrix;
  MATRIX34 relMatrix;
  Ring ring1, ring2;
  SpawnerNode spawners[3];
  uint8_t spawnerSpare[12];  // the nodes of 60 bytes in place of the 64 reserved
  uint8_t spawnersRunning;
  uint8_t ring1On, ring2On;
};

uint32_t GadwickDecoy_PrivateSize() { return sizeof(GadwickDecoy); }

// ---- Classes ---------------------------------------------------------------------------------

const MobyClass Gadwick_Class = {
    "Gadwick", Gadwick_Init, NoDestroy, NoUpdate, Gadwick_Damage, nullptr, 0, 4, nullptr, nullptr, nullptr,
    GroundProbe, Gadwick_TypeLoad, nullptr, nullptr, 0, nullptr, Gadwick_AnimEvent,
};
const MobyClass Rotorpack_Class = {
    "Rotorpack", KeepInit, NoDestroy, Rotorpack_Update, nullptr, nullptr, 0, 4,
};
// The private size has to be that of GadwickDecoy, since the spawn function and the hooks cast
// privateData to it.
const MobyClass GadwickDecoyInner_Class = {
    "GadwickDecoyInner",     KeepInit, GadwickDecoyInner_Destroy, GadwickDecoyInner_Update, GadwickDecoyInner_Damage,
    nullptr,                 0,        sizeof(GadwickDecoy),      nullptr,                  nullptr,
    nullptr,                 nullptr,  GadwickDecoyInner_TypeLoad,
};
const MobyClass GadwickDecoyOuter_Class = {
    "GadwickDecoyOuter", GadwickDecoyOuter_Init, NoDestroy, GadwickDecoyOuter_Update, nullptr, nullptr, 0, 4,
};

// Searches the types of the current level by name and returns null when there is no level or no
// such type, so callers must test the result.
MobyType* Gadwick_FindLevelType(Signature name) {
  const MobyLevel* level = MOBY_GetLevel();
  if (!level) return nullptr;
  for (uint32_t i = 0; i < level->typeCount; ++i)
    if (level->types[i].name == name) return &level->types[i];
  return nullptr;
}

// ---- Gadwick hooks ---------------------------------------------------------------------------

int32_t Gadwick_Init(Moby* moby) {
  int32_t r = PLAYER_SetHeroMobyOfLevel(moby, false) ? 1 : 0;
  // The loadout acts on heroObject, so it is reset only after this moby has been accepted as the
  // hero's.
  if (r == 1) Gadwick_ResetLoadout(&heroObject);
  return r;
}

// Only the current hero moby passes damage on to the player; another moby of this class returns 1.
// A null point or direction is handed on as null, and the zero vectors are mere placeholders.
int32_t Gadwick_Damage(Moby* moby, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                       Moby* source, float amount) {
  if (moby != heroObject.heroMoby) return 1;
  const VEC3 at = point ? VEC3{point->x, point->y, point->z} : VEC3{0, 0, 0};
  const VEC3 dir = direction ? VEC3{direction->x, direction->y, direction->z} : VEC3{0, 0, 0};
  return PLAYER_DamageHero(kind, weapon != 0, point ? &at : nullptr, direction ? &dir : nullptr, source, amount);
}

bool Gadwick_TypeLoadDone() { return s_TypeLoaded; }

// The effect modules and armour sounds are set up once; the flag turns later loads of the type
// into no-ops.
void Gadwick_TypeLoad(MobyType*) {
  if (s_TypeLoaded) return;
  HeroFxD_Init();
  HeroGroundFx_Init();
  HeroLinks_Init();
  HeroFxB_Init();
  HeroGlow_Init();
  HeroFxA_Init();
  ARMOR_LoadSounds();
  s_TypeLoaded = true;
}

// Places ground or contact effects for the hero's feet. Kind 1 looks below one foot and kind 2
// looks ahead of both. Every path returns 0, whether or not an effect was made.
int32_t Gadwick_AnimEvent(Moby* moby, ANIM_Event* event) {
  // The kind and flags lie 12 and 16 bytes into the event; memcpy reads them without relying on
  // alignment.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(event) + 12;
  int32_t kind;
  uint32_t flags;
  std::memcpy(&kind, raw, 4);
  std::memcpy(&flags, raw + 4, 4);
  if (kind != 1 && kind != 2) return 0;
  if ((moby->flags & MOBY_FLAG_HIDDEN) || !moby->type) return 0;
  const Player* hero = &heroObject;
  int32_t combo = hero->armorCombo;
  // Combos 1, 2, 8 and 10 pass for both kinds, 13 only for kind 1, and 5 only when the hero is at
  // least 0.05 off the ground. Each combo let through has a branch in emit below.
  auto goesOn = [&](bool withThirteen) {
    if (combo == 1 || combo == 2 || combo == 8 || combo == 10 || (withThirteen && combo == 13)) return true;
    return combo == 5 && hero->frameGroundDist >= 0.05f;
  };
  VEC3 up = Xyz(moby->matrix.row[1]), forward = Xyz(moby->matrix.row[2]);
  auto emit = [&](MATRIX4* frame, CollisionResult* r, int32_t which) {
    if (combo == 1 || combo == 8 || combo == 10)
      HeroFxD_Update(frame, r, which);
    else if (combo == 2 || combo == 13)
      HeroFxC_Update(frame, r, which);
    else if (combo == 5)
      HeroFxB_Update(frame, r, which);
  };
  if (kind == 1) {
    VEC3 p6;
    // Only the success of this call counts; the point it returns is not used.
    if (!PLAYER_GetHeroMobyInfo(nullptr, &p6, nullptr, moby)) return 0;
    if (!goesOn(true)) return 0;
    VEC3 foot = Xyz(moby->matrix.row[3]);
    MOBY_GetJointWorldPos(moby, &foot, (flags & 1u) ? 104 : 97);
    // Starting 0.3 above the foot lets the downward ray find a surface the foot has sunk into.
    VEC3 start = V3MulAdd(foot, up, 0.3f);
    VEC3 down = V3Scale(up, -1.0f);
    float t = 0.0f;
    CollisionResult r{};
    if (!COLL_LosQuery(&t, &r, &start, &down, 0x838, 0, 0, 1.0f)) return 0;
    if (r.kind == OBJ_KIND_MOBY) {
      const Moby* hit = static_cast<const Moby*>(r.object);
      int k = hit && hit->type ? hit->type->kind : -1;
      // Among mobys only types of kind 4, 5 or 6 take the effect; an object without a type gets -1
      // and is turned away.
      if (k != 4 && k != 5 && k != 6) return 0;
    }
    // Stops 0.02 short of the hit to keep the effect just off the surface: t = 0.30 places it 0.28
    // below the start.
    VEC3 k3 = V3MulAdd(start, down, t - 0.02f);
    VEC3 n = r.normal;
    // Builds a frame lying in the surface, with the normal as row 1. On flat ground with the moby
    // facing +z, row 2 becomes -x and row 0 becomes +z.
    VEC3 r2 = Unit(V3Cross(Xyz(moby->matrix.row[2]), n));
    VEC3 r0 = V3Cross(n, r2);
    MATRIX4 frame{};
    frame.row[0] = VEC4{r0.x, r0.y, r0.z, 0};
    frame.row[1] = VEC4{n.x, n.y, n.z, 0};
    frame.row[2] = VEC4{r2.x, r2.y, r2.z, 0};
    frame.row[3] = VEC4{k3.x, k3.y, k3.z, 1};
    emit(&frame, &r, 0);
    return 0;
  }
  if (!goesOn(false)) return 0;
  const float angles[2] = {2.0f, 1.2f};
  const int32_t joints[2] = {97, 104};
  for (int i = 0; i < 2; ++i) {
    VEC3 v;
    // Only the effect's frame is turned about the up axis, by a different angle for each foot. The
    // ray below still runs along the unturned forward direction.
    VEC_RotateAxisAngle(&v, &up, &forward, angles[i]);
    VEC3 r0 = Unit(V3Cross(up, v));
    VEC3 r1 = V3Cross(v, r0);
    VEC3 at = Xyz(moby->matrix.row[3]);
    MOBY_GetJointWorldPos(moby, &at, joints[i]);
    MATRIX4 frame{};
    frame.row[0] = VEC4{r0.x, r0.y, r0.z, 0};
    frame.row[1] = VEC4{r1.x, r1.y, r1.z, 0};
    frame.row[2] = VEC4{v.x, v.y, v.z, 0};
    frame.row[3] = VEC4{at.x, at.y, at.z, 1};
    float t = 0.0f;
    CollisionResult r{};
    // A miss skips this foot only, so the other one can still make its effect.
    if (!COLL_LosQuery(&t, &r, &at, &forward, 0x818, 0, 0, 1.0f)) continue;
    VEC3 hit = V3MulAdd(at, forward, t - 0.01f);
    frame.row[3] = VEC4{hit.x, hit.y, hit.z, 1};
    if (combo == 2)
      HeroFxC_Update(&frame, &r, 1);
    else
      emit(&frame, &r, 1);
  }
  return 0;
}

// ---- Rotorpack ----------------------------------------------------------------------------------

void Rotorpack_Update(Moby* moby, float) {
  if (moby->state == 1 && MOBY_IsAnimDone(moby, 0)) {
    moby->state = 2;
    MOBY_BlendMobyAnim(moby, 4, 0, 1, 0.15f, 0.0f);
  } else if (moby->state == 3 && MOBY_IsAnimDone(moby, 0)) {
    moby->state = 0;
    MOBY_BlendMobyAnim(moby, 0, 0, 1, 0.15f, 0.0f);
  }
}

// Accepted from state 0 or while closing, so repeated calls don't restart an opening that is under
// way. It snaps to the animation without a blend and plays it at rate 2.
void Rotorpack_Deploy(Moby* m) {
  if (m->state != 0 && m->state != 3) return;
  m->state = 1;
  MOBY_SnapMobyAnim(m, 2, 0.0f);
  if (m->mixer) m->mixer->rate = 2.0f;
}

// The counterpart of Rotorpack_Deploy, accepted only while opening or open.
void Rotorpack_Retract(Moby* m) {
  if (m->state != 1 && m->state != 2) return;
  m->state = 3;
  MOBY_BlendMobyAnim(m, 3, 0, 1, 0.15f, 0.0f);
}

// State 4 is matched by none of the update, deploy or retract tests, so the pack stays put until
// Rotorpack_ClearState. Neither setter touches the animation.
void Rotorpack_SetState4(Moby* m) { m->state = 4; }
void Rotorpack_ClearState(Moby* m) { m->state = 0; }

// ---- Loadout -------------------------------------------------------------------------------------

void Gadwick_ApplyLoadout(Player* p, uint8_t withSound, uint8_t hint) {
  GameStateBlock* b = GS_GetBlock();
  for (int32_t slot = 0; slot < 6; ++slot) {
    // A worn byte of a damaged save above the last set reads as nothing worn.
    uint8_t worn = b ? uint8_t(ARMOR_GetWornSet(slot)) : 0;
    if (worn)
      PLAYER_SetArmor(p, slot, ARMOR_GetWornForm(worn, slot));
    else
      PLAYER_DetachArmor(p, slot);
  }
  // Worked out after all slots are settled, because the effects and events in this file choose by
  // this number. Zero means no full set, and then nothing is announced.
  p->armorCombo = ARMOR_FindFullSet();
  if (withSound && p->armorCombo) ARMOR_AnnounceSet(p->armorCombo, hint);
  Gadwick_MarkLoadoutDirty(p);
  if (b && GS_GetFlag(155, 0xFF)) PLAYER_SetArmorHidden(false);
}

void Gadwick_ApplyLoadoutGlobal(uint8_t withSound, uint8_t hint) { Gadwick_ApplyLoadout(&heroObject, withSound, hint); }

void Gadwick_ResetLoadout(Player* p) {
  Gadwick_ApplyLoadout(p, 0, 1);
  ChargeFx_Reset();
}

// Stopping the links lets combo 4 start them afresh on the changed armour at the next special
// update. The flag is the one a decoy clears while the hero is near it.
void Gadwick_MarkLoadoutDirty(Player* p) {
  HeroLinks_Stop();
  p->flags |= PF_FEED_TARGET;
}

void Gadwick_DestroyAttachments(Player* p) {
  Gadwick_MarkLoadoutDirty(p);
  if (GAME_LEVEL_NUMBER != 23) SwarmManager_ResetCount(p);
  for (Moby* m : p->armor) {
    if (!m) continue;
    MOBY_DestroyMoby(m, 1);
    if (m->flags & MOBY_FLAG_DYING) MOBY_ClearDeathState(m);
  }
}

// Adds to the charge and does not set it: an amount of 10 with a factor of 0.5 adds 5.
void Gadwick_SetScaledValue(float amount, float factor) { ChargeFx_Add(amount * factor); }

// With a non-zero heroSkin only the charge of combo 5 is kept running. Otherwise the hero moby
// must be of the type Gadwick before any combo effect is made.
void Gadwick_UpdateSpecial(Player* p) {
  GameStateBlock* b = GS_GetBlock();
  if (b && b->heroSkin != 0) {
    if (p->armorCombo == 5) ChargeFx_Update();
    return;
  }
  static const Signature kGadwick = SIG_CalcCaseInsensitiveSignature("Gadwick");
  if (!p->heroMoby || !p->heroMoby->type || p->heroMoby->type->name != kGadwick) return;
  auto randomJoint = [] { return kEmitJoints[std::rand() % 14]; };
  switch (p->armorCombo) {
    case 2:
      // The puff appears on every fifth frame and only off the ground, while the four emissions
      // below run each frame outside the first-person view.
      if (p->frameGroundDist != 0.0f && GAME_FrameCounter % 5 == 0) {
        VEC3 at = Xyz(p->heroMoby->matrix.row[3]);
        MOBY_GetJointWorldPos(p->heroMoby, &at, randomJoint());
        HeroGroundFx_Puff(&at, 0);
      }
      if (!PLAYER_InFirstPersonView(p))
        for (int i = 0; i < 4; ++i) {
          MATRIX4 m = JointFrame(p, randomJoint());
          HeroFxC_Emit(&m, 3.0f);
        }
      break;
    case 4:
      // The links start only once the armour in slot 0 is listed. The second test is separate so
      // that links started here are also updated in the same call.
      if (!HeroLinks_IsActive() && p->armor[0] && (p->armor[0]->flags & MOBY_FLAG_LISTED)) HeroLinks_Start(p->heroMoby);
      if (HeroLinks_IsActive()) HeroLinks_Update();
      break;
    case 5: ChargeFx_Update(); break;
    case 6:
      if (!PLAYER_InFirstPersonView(p))
        for (int i = 0; i < 4; ++i) {
          MATRIX4 m = JointFrame(p, randomJoint());
          if (p->frameGroundDist == 0.0f)
            HeroFxA_Emit(&m, 1.0f);
          else
            HeroFxA_EmitRate(&m, 1.0f);
        }
      break;
    case 7: HeroGlow_Update(); break;
    case 13:
      if (p->weapon.current == 1 && p->heldWeapon) {
        MOBY_FlashColour(p->heldWeapon, 0x66000000u, 1, 0);
        HeroSparks_Emit(p->heldWeapon);
      }
      break;
    default: break;
  }
}

// ---- Decoys ----------------------------------------------------------------------------------

bool GadwickDecoy_CheckSlot(Moby* weapon) {
  Player* o = weapon && weapon->privateData ? *static_cast<Player**>(weapon->privateData) : nullptr;
  return o && o->livingDecoys < 2;
}

namespace {

// Enters the decoy in the dynamic grid, with flags for the collision shapes its form has. The box
// comes from the moby's bounds, so its matrix must be final by then; without bounds the node is
// left unlinked.
void LinkDecoyGrid(GadwickDecoy* d, Moby* m) {
  GridNode& g = d->gridEntry;
  g.handle.kind = 2;
  g.handle.owner = m;
  g.next = nullptr;
  g.prev = nullptr;
  uint16_t flags = uint16_t((m->flags & 0x1420) | 0x1);
  if (const MobyForm* form = MOBY_GetForm(m)) {
    if (form->prims[0]) flags |= 0x80;
    if (form->prims[1]) flags |= 0x100;
    if (form->colMesh) flags |= 0x200;
  }
  if (m->type && m->type->kind == 1) flags |= 0x800;
  if (m->flags & 0x8) flags |= 0x400;
  VEC3 lo, hi;
  if (!MOBY_GetBounds(&lo, &hi, m)) return;
  // A box more than 8 units wide in x or z goes into grid 1, others into grid 0; height plays no
  // part.
  uint8_t big = (hi.x - lo.x > 8.0f || hi.z - lo.z > 8.0f) ? 1 : 0;
  g.handle.grid = big;
  GRID_LinkBox(&DynaGrid.grids[big], &g, &lo, &hi, flags);
}

bool Rigid(const Moby* m) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(V3LenSq(Xyz(m->matrix.row[i])) - 1.0f) > 1e-5f) return false;
  return true;
}

// Widens and lowers a ring by one step and draws it. When the lift reaches 0 the ring is switched
// off without a last draw, so the alpha below never comes from a negative number.
void StepRing(Ring* r, bool* on, uint8_t* startNext, const Moby* d) {
  r->inner += 0.1f;
  r->outer += 0.2f;
  r->lift -= 0.1f;
  if (startNext && r->lift < 1.0f) *startNext = 1;
  if (r->lift <= 0.0f) {
    *on = false;
    return;
  }
  // Alpha follows the lift: 0.75 gives 0.75 / 1.5 x 255 = 127. Adding 0xFFFFFF sets the other
  // three bytes to white and leaves the alpha byte alone.
  r->colour = (uint32_t(r->lift / 1.5f * 255.0f) << 24) + 0xFFFFFFu;
  VEC3 pos = Xyz(d->matrix.row[3]), up = Xyz(d->matrix.row[1]), fwd = Xyz(d->matrix.row[2]);
  FX_DrawSpinningRing(s_decoyRingKey, &pos, &up, r, &fwd);
}

}  // namespace

// Places a decoy ahead of or beside the weapon's player and returns the inner moby, or null when
// the spot is blocked or either moby can't be made.
Moby* GadwickDecoy_Spawn(Moby* weapon, Moby* attacker, const VEC3* direction) {
  Player* o = weapon && weapon->privateData ? *static_cast<Player**>(weapon->privateData) : nullptr;
  if (!o) return nullptr;
  // Scaling by 2^-31 covers a full turn where RAND_MAX is 2^31 - 1.
  float a = float(std::rand()) * 0x1p-31f * 6.2831855f;
  VEC3 pos = Xyz(o->matrix.row[3]);
  // The spot lies on half an ellipse, 4 units to either side and 2 ahead; the absolute value keeps
  // it from falling behind the player. An angle of 0 gives 4 units sideways, a quarter turn gives
  // 2 units ahead.
  VEC3 P = V3Add(V3MulAdd(pos, Xyz(o->matrix.row[2]), 2.0f * std::fabs(std::sin(a))),
                 V3Scale(Xyz(o->matrix.row[0]), 4.0f * std::cos(a)));
  VEC3 f = Xyz(o->matrix.row[2]);
  // For an attacker of kind 9 the decoy faces back along the given direction. For kind 1 it faces
  // the attacker, with the height difference removed to keep it upright. Otherwise it takes the
  // player's facing.
  if (attacker && attacker->type && attacker->type->kind == 9 && direction) {
    f = Unit(V3Scale(*direction, -1.0f));
  } else if (attacker && attacker->type && attacker->type->kind == 1) {
    VEC3 to = V3Sub(Xyz(attacker->matrix.row[3]), P);
    to.y = 0.0f;
    f = Unit(to);
  }
  VEC3 eye{P.x, P.y + 0.75f, P.z};
  VEC3 toOwner = V3Sub(pos, eye);
  float dist = std::sqrt(V3LenSq(V3Sub(pos, P)));
  if (V3LenSq(toOwner) > 0.0f) {
    VEC3 dir = Unit(toOwner);
    float t = 0.0f;
    CollisionResult r{};
    // Looks from 0.75 above the spot back to the player. World geometry or a moby of kind 4 in
    // between means no decoy; other hits are ignored.
    if (COLL_LosQuery(&t, &r, &eye, &dir, 0x868, 0, 0, dist) && t > 0.0f) {
      if (r.kind == OBJ_KIND_WORLD) return nullptr;
      const Moby* hit = static_cast<const Moby*>(r.object);
      if (r.kind == OBJ_KIND_MOBY && hit && hit->type && hit->type->kind == 4) return nullptr;
    }
  }
  VEC3 r0 = Unit(V3Cross(VEC3{0, 1, 0}, f));
  VEC3 r1 = V3Cross(f, r0);
  MATRIX4 frame{};
  frame.row[0] = VEC4{r0.x, r0.y, r0.z, 0};
  frame.row[1] = VEC4{r1.x, r1.y, r1.z, 0};
  frame.row[2] = VEC4{f.x, f.y, f.z, 0};
  frame.row[3] = VEC4{P.x, P.y, P.z, 1};
  static const Signature kInner = SIG_CalcCaseInsensitiveSignature("GadwickDecoyInner");
  static const Signature kOuter = SIG_CalcCaseInsensitiveSignature("GadwickDecoyOuter");
  MobyType* innerType = Gadwick_FindLevelType(kInner);
  if (!innerType) return nullptr;
  Moby* d = MOBY_SpawnMoby(innerType, kInner, &frame, 255);
  if (!d || !d->privateData) return nullptr;
  auto* dec = static_cast<GadwickDecoy*>(d->privateData);
  dec->owner = o;
  dec->source = weapon;
  dec->ring1On = dec->ring2On = 0;
  dec->fade = 255.0f;
  dec->platform = nullptr;
  VEC3 start = V3MulAdd(P, r1, 0.3f), down = V3Scale(r1, -1.0f);
  float t = 0.0f;
  CollisionResult g{};
  MATRIX4 dropped = frame;
  if (COLL_LosQuery(&t, &g, &start, &down, 0x868, 0, 0, 10.0f)) {
    // The ray began 0.3 above the spot, so that much is taken off again: t = 1.3 lowers the decoy
    // by 1.0. With no ground within 10 units it stays where it was.
    VEC3 np = V3MulAdd(P, down, t - 0.3f);
    dropped.row[3] = VEC4{np.x, np.y, np.z, 1};
    d->matrix = dropped;
    Moby* plat = g.kind == OBJ_KIND_MOBY ? static_cast<Moby*>(g.object) : nullptr;
    if (plat && plat->type && plat->type->mobyClass && (plat->type->mobyClass->flags & 8) && Rigid(plat)) {
      dec->platform = plat;
      MTX_ToMtx34(&dec->platformMatrix, &plat->matrix);
      MATRIX4 inv;
      MTX_InvertRigid(&inv, &plat->matrix);
      // Storing the pose relative to the platform lets the update rebuild the decoy's matrix by
      // multiplying it with the platform's current one.
      MTX_MulTo34(&dec->relMatrix, &d->matrix, &inv);
    }
  }
  MobyType* outerType = Gadwick_FindLevelType(kOuter);
  Moby* outer = outerType ? MOBY_SpawnMoby(outerType, kOuter, &frame, 255) : nullptr;
  if (!outer) {
    MOBY_DestroyMoby(d, 1);
    return nullptr;
  }
  dec->outer = outer;
  // The outer moby was spawned with the frame from before the drop, so it needs the final pose.
  outer->matrix = d->matrix;
  LinkDecoyGrid(dec, d);
  dec->ring1 = dec->ring2 = kRingStart;
  // Lifetime in updates: 900 is 30 seconds at 30 updates a second.
  d->unk70 = 900.0f;
  d->state = 0;
  // Both mobys stay hidden in state 0 until an arc reports state 1 to the update.
  d->flags |= MOBY_FLAG_HIDDEN;
  outer->flags |= MOBY_FLAG_HIDDEN;
  VEC3 up = Xyz(o->matrix.row[1]), dpos = Xyz(d->matrix.row[3]);
  for (auto& node : dec->spawners) SPAWNER_Init(&node, &s_decoyArc, &pos, &dpos, &up);
  dec->spawnersRunning = 1;
  ++o->livingDecoys;
  return d;
}

// State 0 waits for the arcs, 1 is the visible decoy and 3 fades it out. Paths that destroy the
// moby return at once, because its private data must not be used afterwards.
void GadwickDecoyInner_Update(Moby* d, float) {
  auto* dec = static_cast<GadwickDecoy*>(d->privateData);
  if (!dec) return;
  if (dec->spawnersRunning) {
    for (auto& node : dec->spawners) {
      SPAWNER_Update(&node);
      const int32_t s = node.state;
      // The test for state 0 makes the first arc to arrive reveal the decoy, and the other two
      // then change nothing. Once any arc reaches state 3, none of them is stepped in later
      // updates.
      if (s == 1 && d->state == 0) {
        d->flags &= ~uint32_t(MOBY_FLAG_HIDDEN);
        if (dec->outer) dec->outer->flags &= ~uint32_t(MOBY_FLAG_HIDDEN);
        d->state = 1;
        dec->ring1On = 1;
      } else if (s == 3) {
        dec->spawnersRunning = 0;
      }
    }
  }
  if (Moby* plat = dec->platform) {
    // The decoy goes when its platform is inactive, dying or has flag 0x8 set, before that
    // platform's matrix is read.
    if (!(plat->flags & MOBY_FLAG_ACTIVE) || (plat->flags & MOBY_FLAG_DYING) || (plat->flags & 0x8)) {
      MOBY_DestroyMoby(d, 1);
      return;
    }
    if (plat->type && plat->type->mobyClass && (plat->type->mobyClass->flags & 8)) {
      MTX34_MulToMtx(&d->matrix, &dec->relMatrix, &plat->matrix);
      MTX_ToMtx34(&dec->platformMatrix, &plat->matrix);
      if (dec->outer) dec->outer->matrix = d->matrix;
    }
  }
  if (d->state == 3) {
    if (dec->fade == 0.0f) {
      MOBY_DestroyMoby(d, 1);
      return;
    }
    // Steps of 17 take 255 to 0 in exactly 15 updates, and the moby is destroyed on the one after.
    // The clamp keeps the value valid for the unsigned conversion.
    dec->fade = std::fmax(dec->fade - 17.0f, 0.0f);
    d->colour = (d->colour & 0x00FFFFFFu) | (uint32_t(dec->fade) << 24);
  } else {
    d->unk70 -= 1.0f;
    if (d->unk70 <= 0.0f) {
      d->state = 3;
      d->unk70 = 0.0f;
      return;
    }
  }
  if (dec->ring1On) {
    bool on = true;
    // Ring 1 can switch on ring 2 during this call, and ring 2 then takes its first step in the
    // same update.
    StepRing(&dec->ring1, &on, &dec->ring2On, d);
    dec->ring1On = on;
  }
  if (dec->ring2On) {
    bool on = true;
    StepRing(&dec->ring2, &on, nullptr, d);
    dec->ring2On = on;
  }
  Player* o = dec->owner;
  if (!o) return;
  VEC3 diff = V3Sub(Xyz(o->matrix.row[3]), Xyz(d->matrix.row[3]));
  // 100 is a squared distance, so the range is 10 units. Inside it the decoy's position, frame and
  // a zero velocity go to the HERO setters and the player's flag is cleared; outside it the flag
  // is set again.
  if (V3LenSq(diff) < 100.0f) {
    HERO_SetPosition(&d->matrix.row[3]);
    HERO_SetFrame(d->matrix.m);
    VEC4 zero{0, 0, 0, 0};
    HERO_SetVelocity(&zero, 0.0f);
    HERO_SetTargetKind(1);
    HERO_SetTargetScale(3.0f);
    HERO_SetMoby(d);
    o->flags &= ~uint32_t(PF_FEED_TARGET);
  } else {
    o->flags |= PF_FEED_TARGET;
  }
}

// Only a source of kind 1 or 9 affects the decoy. Such a hit starts the fade at once from full
// white and removes the outer moby; clearing the pointer keeps the update and destroy hooks from
// using it again.
int32_t GadwickDecoyInner_Damage(Moby* d, int32_t, int32_t, const VEC4*, const VEC4*, Moby* source, float) {
  if (!source || !source->type || (source->type->kind != 1 && source->type->kind != 9)) return 1;
  auto* dec = static_cast<GadwickDecoy*>(d->privateData);
  d->state = 3;
  d->flags |= MOBY_FLAG_FADE;
  d->colour = 0xFFFFFFFFu;
  if (dec && dec->outer) {
    MOBY_DestroyMoby(dec->outer, 1);
    dec->outer = nullptr;
  }
  return 3;
}

void GadwickDecoyInner_Destroy(Moby* d) {
  auto* dec = static_cast<GadwickDecoy*>(d->privateData);
  if (!dec) return;
  for (auto& node : dec->spawners) SPAWNER_Reset(&node);
  if (dec->owner) {
    // Sets the flag again because this decoy may have cleared it while the player was near.
    dec->owner->flags |= PF_FEED_TARGET;
    --dec->owner->livingDecoys;
  }
  GRID_Unlink(&dec->gridEntry);
  if (dec->outer) {
    MOBY_DestroyMoby(dec->outer, 1);
    dec->outer = nullptr;
  }
}

// Texture slots belong to the level, so both keys are rebuilt from their constants at each load.
// The class id has to be in s_decoyArc before SPAWNER_Init uses it for a decoy.
void GadwickDecoyInner_TypeLoad(MobyType*) {
  s_decoyRingKey = WithLevelTexture(kDecoyRingKey, 116);
  s_decoyArc.classId = uint32_t(SPAWNER_Begin(WithLevelTexture(kDecoyArcKey, 13)));
}

int32_t GadwickDecoyOuter_Init(Moby* moby) {
  MOBY_SetFirstMaterialFlag(moby, 0x40);
  return 1;
}

// Scrolls the texture by 2 of 256 steps an update. The byte wraps from 254 to 0, so the pattern
// repeats every 128 updates.
void GadwickDecoyOuter_Update(Moby* moby, float) {
  moby->texOffsetU = uint8_t(moby->texOffsetU + 2);
  moby->texOffsetV = uint8_t(moby->texOffsetV + 2);
}
