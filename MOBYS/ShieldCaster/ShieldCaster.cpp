// The shield caster's bubble: its life and flicker, contact damage, bolts and reflections, the
// hand-off of the hero's hits as its ride object, and the look: a wave height field over the
// deformable mesh, the grey levels and displacement it gives the soft-mesh draw, and the ribbons.
#include "MOBYS/ShieldCaster/ShieldCaster.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/Player/armor.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/build_level.h"
#include "CORE/system_callbacks.h"
#include "EFFECTS/fx_classes.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/controller.h"
#include "ENGINE/draw.h"
#include "ENGINE/material.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/par.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/texture.h"
#include "HUD/helpbox.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/SentryTurret01Shot/SentryTurret01Shot.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"
#include "platform/dcache/dcache.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

ShieldCasterShared ShieldCaster_Shared = {};
// Full life by weapon level: level 0 holds 80 points and level 7 holds 1000. MaxLife masks the
// level with 7, so the table must keep eight entries.
const float ShieldCaster_MaxLife[8] = {80, 100, 120, 150, 200, 400, 600, 1000};

namespace {

constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;
constexpr uint32_t kFullColour = 0xFFFF00FF, kEmptyColour = 0x66000000;
constexpr float kRadius = 1.0f;
const float kRadiusSq = kRadius * kRadius;
constexpr float kContactRadius = 1.5f, kReflectRadius = 15.0f;
constexpr int32_t kContactEntry = 215;
constexpr int32_t kContactSoundGap = 120, kBoltGap = 150, kFlicker = 30, kWhiteFrames = 3, kPoleReload = 100;
constexpr float kExperiencePerPoint = 5.0f;
constexpr float kHeroSpeedThreshold = 0.003f;
constexpr int32_t kModReflect = 16, kModDecoy = 17;
constexpr Signature kHitSound = 0x0249FA02, kHumSound = 0x650F1BD8, kDeploySound = 0x84A0DEC0,
                    kBreakSound = 0x3D3F1EE6;
constexpr Signature kShotA = 0x702BF650, kShotB = 0x82396476, kShotC = 0xB5E76E00, kTurretShot = 0xB7E306B3,
                    kShotD = 0xBF15E7AB;
// Bounds the height before it picks a grey: 2020 / 16 is 126, so the index 128 + h / 16 stays
// within 2 to 254 of the 256 entries. Raising the clamp to 2048 would index one past the end.
constexpr int32_t kHeightClamp = 2020;
constexpr float kDisplacement = 0.00005f, kFaceNormalScale = 50.0f;

GDE_Sound* s_hit = nullptr;
GDE_Sound* s_hum = nullptr;
GDE_Sound* s_deploy = nullptr;
GDE_Sound* s_break = nullptr;
int32_t s_ribbonClass = -1;
int32_t s_sparkClass = -1;
uint32_t s_spriteKey = 0x38007059;
RibbonParams s_ribbonParams = {16.0f, 0.03f, 0.03f, 0x99FFFFFF, 0, 1.0f, 0.0f, 1.0f, 0.0f};

ShieldCasterPrivate* Priv(Moby* m) { return static_cast<ShieldCasterPrivate*>(m->privateData); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }
int32_t Level() { return WEAPON_GetLevel(SHIELD_WEAPON, Slot(&heroObject)); }
float MaxLife(int32_t level) { return ShieldCaster_MaxLife[level & 7]; }
// The fraction uses the level stored when the bubble was made, not the weapon's current one, so a
// level gained while the bubble is up does not shift its colour. With 30 of 120 points left the
// blend is a quarter of the way from empty to full.
uint32_t LifeColour(const ShieldCasterPrivate* s, uint32_t empty, uint32_t full) {
  return MATH_LerpColor(empty, full, s->life / MaxLife(s->level));
}
// A caller that must stop the sound later passes a slot, as Init does for the hum that Destroy
// ends.
void Play(GDE_Sound* sound, Moby* m, SND_Positional** slot) {
  if (sound)
    MOBY_PlaySound(m, sound, slot, 0, 0, 0, 0, 0, sound->volume, sound->nearDist, sound->farDist, sound->pitch);
}
void PlayAt(GDE_Sound* sound, const Moby* m) {
  if (!sound) return;
  const VEC3 at = Pos(m);
  SND_PlayAt(sound, &at, nullptr, 0.0f);
}
// The hero lets go of this bubble, but never of a newer one that has taken its place.
void Unhook(Moby* bubble) {
  if (heroObject.rideObject == bubble) PLAYER_ClearRideObject(&heroObject);
}
float Wrap(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}
// A point in the bubble's model space: its offset from the centre along each row, per the row's
// squared length.
VEC3 ToModel(const Moby* m, const VEC3& p) {
  const VEC3 d = V3Sub(p, Pos(m));
  VEC3 out{};
  float* o = &out.x;
  for (int r = 0; r < 3; ++r) {
    const VEC3 row = WEAPON_Row(m->matrix, r);
    const float l2 = V3LenSq(row);
    // The dot product carries the row's length once and the scale carries it again, hence the
    // squared length: an offset of 2 along a row of length 2 gives 4 / 4 = 1. This needs rows at
    // right angles to each other. A zero row yields 0 instead of a division by zero.
    o[r] = l2 > 0.0f ? V3Dot(d, row) / l2 : 0.0f;
  }
  return out;
}
int32_t Trunc(float v) { return int32_t(v); }

}  // namespace

// ---- The ripple -------------------------------------------------------------------------------

void ShieldCaster_BuildGreyTable() {
  for (int32_t i = 0; i < 256; ++i) {
    const uint32_t g = uint32_t(std::abs(128 - i) + 127);
    ShieldCaster_Shared.grey[i] = g | g << 8 | g << 16 | g << 24;
  }
}

// Gate for the ripple code: it yields a mesh only for a form in range, of the deformable kind,
// with 1 to SHIELD_MAX_VERTICES vertices. Callers index the height buffers by vertex and take
// remainders by the count on the strength of that, so keep both bounds. The warning appears once
// until TypeLoad clears the flag.
ShieldMesh* ShieldCaster_Mesh(const Moby* moby) {
  if (!moby || !moby->type || !moby->type->forms || moby->form >= moby->type->formCount) return nullptr;
  const GDE_Model* model = moby->type->forms[moby->form].model;
  if (!model || model->meshType != GDE_MESH_DEFORMABLE || !model->typeData) return nullptr;
  ShieldMesh* mesh = static_cast<ShieldMesh*>(model->typeData);
  if (mesh->vertexCount == 0 || mesh->vertexCount > SHIELD_MAX_VERTICES) {
    if (!ShieldCaster_Shared.meshReported) {
      ShieldCaster_Shared.meshReported = 1;
      ERR_SetContext(ERR_WARNING, "ShieldCaster_Mesh", "MOBYS/ShieldCaster", __LINE__, "");
      ERR_Report("Shield caster mesh has %u vertices; its ripple holds 1 to %d.", mesh->vertexCount,
                 int(SHIELD_MAX_VERTICES));
    }
    return nullptr;
  }
  return mesh;
}

// The low bit of rippleStep picks the buffer: odd is A, even is B. RippleStep advances the count
// first, so heights written between steps land in the buffer the next step reads its neighbours
// from.
int32_t* ShieldCaster_CurrentHeights(Moby* moby) {
  ShieldCasterPrivate* s = Priv(moby);
  return (s->rippleStep & 1) ? s->heightsA : s->heightsB;
}

// Scans all vertices in model space, so a world point must go through ToModel first. Equal
// distances keep the lower index. Without a usable mesh the result is 0, which SetHeight then
// ignores because its mesh is null too.
int32_t ShieldCaster_NearestVertex(Moby* moby, const VEC3* point) {
  const ShieldMesh* mesh = ShieldCaster_Mesh(moby);
  if (!mesh) return 0;
  int32_t best = 0;
  float bestSq = 9999999.0f;
  for (uint32_t i = 0; i < mesh->vertexCount; ++i) {
    const float d = V3LenSq(V3Sub(mesh->vertices[i].position, *point));
    if (d < bestSq) {
      bestSq = d;
      best = int32_t(i);
    }
  }
  return best;
}

void ShieldCaster_SetHeight(Moby* moby, ShieldMesh* mesh, int32_t vertex, int32_t value) {
  if (!mesh || vertex < 0 || uint32_t(vertex) >= mesh->vertexCount) return;
  ShieldCaster_CurrentHeights(moby)[vertex] = value;
}

// Mode 0 raises the vertex nearest to a world point, mode 1 raises random vertices, and a mode 0
// call without a point does nothing. A subKind of 2 gives 104000 + 8000 = 112000, far beyond the
// drawing clamp, so the spot stays saturated until the wave has spread and faded.
void ShieldCaster_RippleHit(Moby* moby, int32_t mode, int32_t subKind, const VEC3* point) {
  ShieldMesh* mesh = ShieldCaster_Mesh(moby);
  if (!mesh) return;
  const int32_t value = 104000 + 4000 * subKind;
  if (mode == 0 && point) {
    const VEC3 local = ToModel(moby, *point);
    ShieldCaster_SetHeight(moby, mesh, ShieldCaster_NearestVertex(moby, &local), value);
  } else if (mode == 1) {
    // The ten picks may repeat, so fewer than ten vertices can be raised. The remainder is well
    // defined because the mesh gate refuses a count of zero.
    for (int32_t i = 0; i < 10; ++i)
      ShieldCaster_SetHeight(moby, mesh, int32_t(uint32_t(std::rand() / 4) % mesh->vertexCount), value);
  }
}

// Gentler kicks caused by the hero's movement. Heights are set, not added: when kinds 1 and 4 fall
// in one update, the later 8000 replaces the 3000 on the same vertex. Kind 2 dereferences its
// point, so it needs one.
void ShieldCaster_MotionRipple(Moby* moby, int32_t kind, const VEC3* point) {
  ShieldMesh* mesh = ShieldCaster_Mesh(moby);
  if (!mesh) return;
  switch (kind) {
    case 1: ShieldCaster_SetHeight(moby, mesh, ShieldCaster_Shared.bottomPole, 3000); break;
    case 2: {
      const VEC3 local = ToModel(moby, *point);
      ShieldCaster_SetHeight(moby, mesh, ShieldCaster_NearestVertex(moby, &local), 5000);
      break;
    }
    case 3: ShieldCaster_SetHeight(moby, mesh, ShieldCaster_Shared.topPole, 5000); break;
    case 4: ShieldCaster_SetHeight(moby, mesh, ShieldCaster_Shared.bottomPole, 8000); break;
    default: break;
  }
}

// Advances the wave by one step using two buffers. H holds the heights from two steps ago and is
// overwritten with the new ones, while G holds the latest and is only read. Swapping the roles
// through rippleStep avoids a copy, so nothing else may change that counter in between.
void ShieldCaster_RippleStep(Moby* moby, ShieldMesh* mesh) {
  if (!mesh) return;
  ShieldCasterPrivate* s = Priv(moby);
  s->rippleStep += 1;
  int32_t* H = ShieldCaster_CurrentHeights(moby);
  const int32_t* G = H == s->heightsA ? s->heightsB : s->heightsA;
  static const float kSmooth[SHIELD_MESH_LINKS + 1] = {1.0f / 128, 1.0f / 129, 1.0f / 130, 1.0f / 131,
                                                       1.0f / 132, 1.0f / 133, 1.0f / 134, 1.0f / 135};
  const uint32_t N = mesh->vertexCount;
  for (uint32_t i = 0; i < N; ++i) {
    const ShieldMeshLinks& l = mesh->neighbours[i];
    int32_t sum = 0;
    for (uint32_t k = 0; k < l.count && k < SHIELD_MESH_LINKS; ++k)
      if (l.index[k] < N) sum += G[l.index[k]];
    // Neighbour sum over four minus the old height gives the wave its swing, and the next line
    // takes off 1/128 as damping. With a sum of 8000 and an old height of 0, v is 2000 and the
    // result is 2000 - 15 = 1985.
    const int32_t v = sum / 4 - H[i];
    H[i] = v - v / 128;
  }
  // Smoothing runs in place after the wave pass is complete, so neighbours with a lower index are
  // already smoothed when they are read. Each vertex weighs 128 against 1 per neighbour: a height
  // of 1280 with two flat neighbours becomes 163840 / 130, cut to 1260. Heights must stay below
  // 2^24 for the product to fit in 32 bits.
  for (uint32_t i = 0; i < N; ++i) {
    const ShieldMeshLinks& l = mesh->neighbours[i];
    const uint32_t n = l.count < uint32_t(SHIELD_MESH_LINKS) ? l.count : uint32_t(SHIELD_MESH_LINKS);
    int32_t sum = H[i] * 128;
    for (uint32_t k = 0; k < n; ++k)
      if (l.index[k] < N) sum += H[l.index[k]];
    H[i] = Trunc(float(sum) * kSmooth[n]);
  }
}

// Fades the displacement as the averaged GE time climbs from 30 to 33: at 31.5 the factor is 0.5.
// Beyond the ramp it returns 1 again, since ShapeVertices itself stops displacing above 33.
float ShieldCaster_QualityFactor(float T) { return T > 30.0f && T < 33.0f ? 1.0f - (T - 30.0f) / 3.0f : 1.0f; }

// ---- Hooks ------------------------------------------------------------------------------------

int32_t ShieldCaster_Init(Moby* moby) {
  WEAPON_MarkWeaponUse(false);
  ShieldCasterPrivate* s = Priv(moby);
  s->owner = nullptr;
  s->contactSoundCooldown = 0;
  WeaponInfo* w = WEAPON_GetInfo(SHIELD_WEAPON, Slot(&heroObject));
  // Checked before the emitters and sounds are started and before a charge is taken, so a refused
  // bubble costs nothing.
  if (!w || w->ammo == 0) {
    HUD_ShowHelp("hd46_buy_ammo", SHIELD_HELP_BUY_AMMO, -1);
    return MOBY_INIT_FAILED;
  }
  for (RibbonEmitter& r : s->ribbons) {
    std::memset(&r, 0, sizeof r);
    FX_InitRibbon2(&r, s_ribbonClass, &s_ribbonParams);
  }
  // Random starting phases keep the ribbons from moving in step with each other.
  for (auto& row : s->phases)
    for (float& ph : row) ph = WEAPON_Uniform(0.0f, kPi);
  s->level = Level();
  s->life = MaxLife(s->level);
  s->flickerTime = 0.0f;
  s->colour = moby->colour = kFullColour;
  s->boltCooldown = 0.0f;
  moby->flags |= MOBY_FLAG_HIDDEN;
  moby->unk70 = 0.0f;
  // The bubble is not hooked to the hero yet; the first Update does that and moves it to
  // SHIELD_ACTIVE.
  moby->state = SHIELD_NEW;
  w->ammo -= 1;
  const VEC3 hero = Xyz(heroObject.matrix.row[3]);
  moby->matrix.row[3] = VEC4{hero.x, hero.y, hero.z, 1.0f};
  s->loopSound = nullptr;
  Play(s_hum, moby, &s->loopSound);
  Play(s_deploy, moby, nullptr);
  // Both buffers must start flat, because the first step reads one as the latest heights and the
  // other as the older ones.
  std::memset(s->heightsA, 0, sizeof s->heightsA);
  std::memset(s->heightsB, 0, sizeof s->heightsB);
  s->rippleStep = 0;
  // The poles are looked up in model space, at one unit below and above the centre, and kept in
  // the shared block. MotionRipple uses them later without searching again.
  if (ShieldCaster_Mesh(moby)) {
    ShieldCaster_BuildGreyTable();
    const VEC3 bottom{0, -1, 0}, top{0, 1, 0};
    ShieldCaster_Shared.bottomPole = ShieldCaster_NearestVertex(moby, &bottom);
    ShieldCaster_Shared.topPole = ShieldCaster_NearestVertex(moby, &top);
  }
  return MOBY_INIT_CREATED;
}

// Handles the state first, then the work common to a live bubble: flicker timer, draw
// registration, ribbons, movement kicks and finally the wave step. Branches that return from the
// switch skip all of that common work.
void ShieldCaster_Update(Moby* moby, float) {
  ShieldCasterPrivate* s = Priv(moby);
  Player* hero = &heroObject;
  if (PLAYER_InState33Or57(hero) || CONTROLLER_GetEnabledMask() == 0x8000) {
    MOBY_DestroyMoby(moby, 1);
    return;
  }
  switch (moby->state) {
    case SHIELD_NEW:
      PLAYER_SetRideObject(hero, moby);
      moby->state = SHIELD_ACTIVE;
      break;
    case SHIELD_ACTIVE: {
      s->colour = moby->colour = LifeColour(s, kEmptyColour, kFullColour);
      const int32_t L = Level();
      // The cooldown is set only when a bolt was really spawned, so a failed attempt is tried
      // again on the next update. After a success, 150 updates count it down to zero.
      if (s->boltCooldown != 0.0f) {
        s->boltCooldown -= 1.0f;
        if (s->boltCooldown < 0.0f) s->boltCooldown = 0.0f;
      } else if (L >= 3 && ShieldCasterBolt_Spawn(moby)) {
        s->boltCooldown = float(kBoltGap);
      }
      if (s->contactSoundCooldown != 0) --s->contactSoundCooldown;
      if (L >= 1) {
        Moby* found[16];
        const VEC3 centre = Pos(moby);
        // Considers up to 16 mobys around the bubble and skips those whose type has no damage
        // hook. The damage entry follows the weapon level, so level 2 uses 217, and the direction
        // points from the victim to the bubble's centre. Damage is dealt on each active update;
        // only the sound waits out its 120-update gap.
        const int32_t n = COLL_GatherMobysTouchingSphere(found, 16, &centre, 0x169, 0x101, 2, 1, kContactRadius);
        bool struck = false;
        for (int32_t i = 0; i < n; ++i) {
          Moby* m = found[i];
          if (!m->type || !m->type->damage) continue;
          const VEC3 at = Pos(m);
          const VEC3 d = WEAPON_UnitOrSelf(V3Sub(centre, at));
          const VEC4 point{at.x, at.y, at.z, 1.0f}, dir{d.x, d.y, d.z, 0.0f};
          WEAPON_DamageVictim(m, kContactEntry + L, &point, &dir, moby, hero, SHIELD_WEAPON, nullptr);
          struck = true;
        }
        if (struck && s->contactSoundCooldown == 0) {
          PlayAt(ARMOR_GetSound(2), moby);
          s->contactSoundCooldown = kContactSoundGap;
        }
      }
      break;
    }
    case SHIELD_FLICKER:
      // The first three updates after a hit are plain white, then a random grey of 51 to 84 is
      // drawn until the timer runs out.
      if (moby->unk46 < kWhiteFrames) {
        s->colour = moby->colour = 0xFFFFFFFF;
        ++moby->unk46;
      } else if (s->flickerTime <= 0.0f) {
        moby->state = SHIELD_ACTIVE;
        return;
      } else {
        const uint32_t g = 51u + uint32_t(std::rand()) % 34u;
        s->colour = moby->colour = g | g << 8 | g << 16 | g << 24;
      }
      break;
    case SHIELD_BREAKING:
      // Breaking lasts about thirty updates. The return keeps the draw callback from being
      // registered, so the bubble is no longer drawn, and the particle burst comes from Destroy at
      // the end.
      moby->unk70 += 1.0f / 30.0f;
      if (moby->unk70 >= 1.0f) MOBY_DestroyMoby(moby, 1);
      return;
    default: break;
  }
  // The timer goes on falling below zero, and Damage takes life only when it is negative. After a
  // hit sets it to 30, thirty updates bring it to 0, the next one returns to SHIELD_ACTIVE without
  // counting, and the one after that reaches -1.
  s->flickerTime -= 1.0f;
  MOBY_RegisterDrawCallback(moby, [](void* m) { ShieldCaster_Draw(static_cast<Moby*>(m)); }, 4);
  ShieldCaster_UpdateRibbons(moby);
  VEC3 v = Xyz(hero->velocity);
  // Only horizontal speed counts for the threshold, but the direction normalised below still
  // includes the vertical part.
  const float speed = std::sqrt(v.x * v.x + v.z * v.z);
  if (speed > kHeroSpeedThreshold) {
    ShieldCaster_MotionRipple(moby, 1, nullptr);
    v = WEAPON_UnitOrSelf(v);
    float distance = 0.0f;
    CollisionResult hit{};
    const VEC3 centre = Pos(moby);
    // The query only decides whether something lies within one unit ahead. The kick goes to the
    // point on the unit sphere in that direction, not to the hit position.
    if (COLL_LosQuery(&distance, &hit, &centre, &v, 0x68, 0, 0, 1.0f)) {
      const VEC3 at = V3MulAdd(centre, v, 1.0f);
      ShieldCaster_MotionRipple(moby, 2, &at);
    }
  }
  if (ShieldCaster_Shared.poleCountdown != 0) --ShieldCaster_Shared.poleCountdown;
  // Repeats every 100 updates while the hero stays in state 3. The countdown is shared and runs in
  // other states too, so leaving and returning early does not restart it.
  if (hero->state == 3 && ShieldCaster_Shared.poleCountdown == 0) {
    ShieldCaster_Shared.poleCountdown = kPoleReload;
    ShieldCaster_MotionRipple(moby, 3, nullptr);
  }
  if (hero->state == 5) ShieldCaster_MotionRipple(moby, 4, nullptr);
  // Comes last so that the kicks set above are already in the buffer this step reads as its
  // neighbours.
  ShieldCaster_RippleStep(moby, ShieldCaster_Mesh(moby));
}

// Reflect has a case for each of these five type names. A new reflectable shot needs an entry in
// both places, or it passes here and nothing is sent back.
bool ShieldCaster_IsReflectable(const Moby* moby) {
  if (!moby || !moby->type) return false;
  const Signature t = moby->type->name;
  return t == kShotA || t == kShotB || t == kShotC || t == kTurretShot || t == kShotD;
}

namespace {
uint32_t PvarsWord(const Moby* m, int i) {
  return m->pvars ? static_cast<const uint32_t*>(m->pvars)[i] : 0u;
}
// Sends a new shot of the same kind out from the hit point P. About half the time it looks for a
// target within 15 units: one of several is picked at random, while a lone one is taken only half
// of those times. Otherwise the incoming direction D is reversed and turned by a random angle
// about the vertical axis, which leaves its height component as it was.
void Reflect(Moby* bubble, Moby* Q, const VEC3& P, const VEC3& D) {
  VEC3 u{};
  bool aimed = false;
  if (WEAPON_Rand01() <= 0.5f) {
    Moby* found[32];
    const VEC3 centre = Pos(bubble);
    const int32_t n = COLL_GatherMobysTouchingSphere(found, 32, &centre, 0xA9, 0x81, 2, 0, kReflectRadius);
    Moby* chosen = nullptr;
    if (n >= 2) chosen = found[std::rand() % n];
    else if (n == 1 && WEAPON_Rand01() <= 0.5f) chosen = found[0];
    if (chosen) {
      VEC4 aim;
      MOBY_GetAimPoint(chosen, &aim, 0, 0);
      u = WEAPON_UnitOrSelf(V3Sub(Xyz(aim), P));
      aimed = true;
    }
  }
  if (!aimed) {
    const VEC3 back = WEAPON_UnitOrSelf(V3Scale(D, -1.0f));
    VEC_RotateY(&u, &back, WEAPON_Uniform(-kPi, kPi));
  }
  MATRIX4 m{};
  // Builds a frame with u as the forward row. For u = (0, 0, 1) the cross products give (1, 0, 0)
  // and (0, 1, 0), so the rotation is the identity.
  const VEC3 r0 = WEAPON_UnitOrSelf(V3Cross(V3(0, 1, 0), u));
  const VEC3 r1 = V3Cross(u, r0);
  m.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
  m.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
  m.row[2] = VEC4{u.x, u.y, u.z, 0.0f};
  m.row[3] = VEC4{P.x, P.y, P.z, 1.0f};
  // The type is known to be present because Damage calls IsReflectable first. Some kinds carry a
  // word of the old shot's pvars over to the new one; for the turret shot that word is a Moby
  // pointer, which relies on 32-bit pointers.
  switch (Q->type->name) {
    case kTurretShot:
      SentryTurret01Shot_Spawn(&m, nullptr, reinterpret_cast<Moby*>(uintptr_t(PvarsWord(Q, 2))));
      break;
    case kShotA:
      if (MobyType* t = WEAPON_FindLevelType(kShotA))
        if (Moby* s = MOBY_SpawnMoby(t, WEAPON_DefaultForm(t), &m, 255)) NULLHOOK_ShieldReflectSetupA(s, bubble, PvarsWord(Q, 2), 10.0f);
      break;
    case kShotD:
      if (MobyType* t = WEAPON_FindLevelType(kShotD))
        if (Moby* s = MOBY_SpawnMoby(t, kShotD, &m, 255))
          NULLHOOK_ShieldReflectSetupD(s, bubble, PvarsWord(Q, 4), 10.0f);
      break;
    case kShotB: NULLHOOK_ShieldReflectSpawnB(&m, 0); break;
    case kShotC: NULLHOOK_ShieldReflectSpawnC(bubble, Q, &u); break;
    default: break;
  }
}
}  // namespace

// Returns 0 when the bubble is already breaking, 1 for a hit that cost no life, 2 for one that did
// and 3 when the bubble breaks. Kind 14 breaks it at once, whatever life is left.
int32_t ShieldCaster_Damage(Moby* moby, int32_t kind, int32_t subKind, const VEC4* point, const VEC4* direction,
                            Moby* source, float amount) {
  ShieldCasterPrivate* s = Priv(moby);
  if (moby->state == SHIELD_BREAKING) return 0;
  if (kind == 14) {
    Unhook(moby);
    moby->state = SHIELD_BREAKING;
    moby->unk70 = 0.0f;
    return 3;
  }
  // Read before the timer is restarted below, because the return value at the end still needs the
  // old answer.
  const bool vulnerable = s->flickerTime < 0.0f;
  PlayAt(s_hit, moby);
  const int32_t slot = Slot(&heroObject);
  // Lies outside the vulnerable test, so shots are also reflected while the bubble flickers.
  if (WEAPON_HasMod(SHIELD_WEAPON, kModReflect, slot) && source && direction && point &&
      ShieldCaster_IsReflectable(source))
    Reflect(moby, source, Xyz(*point), Xyz(*direction));
  if (vulnerable) {
    s->life = std::fmax(s->life - amount, 0.0f);
    // Experience follows the full amount, even when less life was left: 12.5 points of damage give
    // 62.
    WEAPON_GiveExperience(&heroObject, SHIELD_WEAPON, Trunc(amount * kExperiencePerPoint));
    s->colour = moby->colour = LifeColour(s, kEmptyColour, kFullColour);
    s->flickerTime = float(kFlicker);
    if (moby->state == SHIELD_ACTIVE) {
      moby->state = SHIELD_FLICKER;
      moby->unk46 = 0;
    }
    // Tested before the break below, so the hit that destroys the bubble can still leave a decoy.
    if (WEAPON_HasMod(SHIELD_WEAPON, kModDecoy, slot) && GadwickDecoy_CheckSlot(moby)) {
      const VEC3 d = direction ? Xyz(*direction) : VEC3{};
      GadwickDecoy_Spawn(moby, source, direction ? &d : nullptr);
    }
    if (s->life <= 0.0f) {
      Unhook(moby);
      PLAYER_SetInvulnerableTime(&heroObject, PLAYER_GetTuningValue9());
      moby->state = SHIELD_BREAKING;
      moby->unk70 = 0.0f;
      PlayAt(s_break, moby);
      return 3;
    }
  }
  if (PLAYER_IsFreeControl(&heroObject)) {
    PLAYER_StartHitFlash(&heroObject);
  } else {
    const VEC3 centre = Pos(moby);
    if (kind == 0 || !point) {
      ShieldCaster_RippleHit(moby, 1, subKind, nullptr);
    } else {
      const VEC3 P = Xyz(*point);
      const float d2 = V3LenSq(V3Sub(P, centre));
      // Moves the hit onto the unit sphere before choosing a vertex. A point already on the
      // surface is used as it is, one inside is pushed outward from the centre, and one outside is
      // carried along its direction.
      if (std::fabs(d2 - kRadiusSq) <= 0.00001f) {
        ShieldCaster_RippleHit(moby, 0, subKind, &P);
      } else if (d2 < kRadiusSq) {
        const VEC3 at = V3Add(centre, WEAPON_UnitOrSelf(V3Sub(P, centre)));
        ShieldCaster_RippleHit(moby, 0, subKind, &at);
      } else {
        // Without a direction the ray aims at the centre and so cannot miss. From a distance of 2
        // it meets the near side after travelling 1, less than the centre distance passed to the
        // query. A ray that misses falls back to random ripples.
        VEC3 R = direction ? Xyz(*direction) : V3Sub(centre, P);
        const float r2 = V3LenSq(R);
        if (std::fabs(r2 - 1.0f) > 0.00001f) R = WEAPON_UnitOrSelf(R);
        float t = 0.0f;
        if (GEOM_RayVsSphere(&t, &P, &R, &centre, std::sqrt(d2), kRadiusSq)) {
          const VEC3 at = V3MulAdd(P, R, t);
          ShieldCaster_RippleHit(moby, 0, subKind, &at);
        } else {
          ShieldCaster_RippleHit(moby, 1, subKind, nullptr);
        }
      }
    }
  }
  return vulnerable ? 2 : 1;
}

void ShieldCaster_Destroy(Moby* moby) {
  ShieldCasterPrivate* s = Priv(moby);
  const VEC3 centre = Pos(moby);
  if (s_sparkClass >= 0) {
    for (int32_t i = 0; i < 100; ++i) {
      // A uniform z and a uniform angle spread the sparks evenly over the sphere, where two
      // uniform angles would crowd the poles. At z = 0.6 the ring radius is 0.8. The fmax keeps
      // rounding from putting a negative number under the root.
      const float z = WEAPON_Uniform(-1.0f, 1.0f), a = WEAPON_Uniform(-kPi, kPi);
      const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
      const VEC3 d{r * std::cos(a), r * std::sin(a), z};
      const VEC3 at = V3Add(centre, d);
      FX_SpawnBeamParticle(uint32_t(s_sparkClass), &at, &d, s->colour, 0, 0, WEAPON_Uniform(0.01f, 0.1f), 0.0f,
                           0.003f, WEAPON_Uniform(15.0f, 30.0f), 1.0f, 0.6f);
    }
  }
  // Needed here as well as in Damage, since Update can destroy a bubble that never broke. The
  // emitters and the looping hum are released for the same reason: they were started by Init and
  // end with the bubble.
  Unhook(moby);
  for (RibbonEmitter& r : s->ribbons) PAR_ReleaseEmitter(&r.emitter);
  if (s->loopSound) MOBY_StopSound(s->loopSound);
  s->loopSound = nullptr;
}

void ShieldCaster_TypeLoad(MobyType*) {
  s_ribbonClass = FX_RegisterRibbonClass(10, 63, 0, 0, 1, 0, 1);
  // Clears the 11 bits from bit 16 upward and puts 37 there, the same number the spark class is
  // registered with.
  s_spriteKey = (0x38007059u & ~(0x7FFu << 16)) | (37u << 16);
  s_sparkClass = FX_RegisterTexturedClass(16, 1, 37);
  s_hit = LOADER_FixupSound(kHitSound);
  s_hum = LOADER_FixupSound(kHumSound);
  s_deploy = LOADER_FixupSound(kDeploySound);
  s_break = LOADER_FixupSound(kBreakSound);
  ShieldCaster_Shared.meshReported = 0;
  ShieldCaster_Shared.twoSided = 1;
  ShieldCaster_Shared.poleCountdown = 0;
}

// Moves each ribbon's head over a sphere around the bubble. Phase rows 2 to 5 turn at fixed rates
// and steer rows 0 and 1, which are the two angles of the position.
void ShieldCaster_UpdateRibbons(Moby* moby) {
  ShieldCasterPrivate* s = Priv(moby);
  s_ribbonParams.startColour = 0x99FFFFFF;
  s_ribbonParams.endColour = LifeColour(s, 0xFF0000FF, 0xFFFF0000);
  const VEC3 centre = Pos(moby);
  const VEC3 forward = WEAPON_Row(moby->matrix, 2);
  for (int32_t i = 0; i < SHIELD_RIBBONS; ++i) {
    float(&ph)[6][SHIELD_RIBBONS] = s->phases;
    ph[2][i] = Wrap(ph[2][i] + 0.08f);
    ph[3][i] = Wrap(ph[3][i] + 0.1f);
    ph[4][i] = Wrap(ph[4][i] + 0.04f);
    ph[5][i] = Wrap(ph[5][i] + 0.07f);
    ph[1][i] = Wrap(ph[1][i] + std::sin(ph[2][i]) * 0.06f + std::cos(ph[3][i]) * 0.07f);
    // The sine and cosine terms can take away at most 0.14, so the constant 0.15 keeps this angle
    // moving forward. Row 1 has no such constant and wanders both ways.
    ph[0][i] = Wrap(ph[0][i] + std::sin(ph[4][i]) * 0.05f + std::cos(ph[5][i]) * 0.09f + 0.15f);
    const float a = std::sin(ph[0][i]) * std::cos(ph[1][i]), b = std::sin(ph[0][i]) * std::sin(ph[1][i]),
                k = std::cos(ph[0][i]);
    // The three components form a unit vector, and swapping their axes gives each ribbon a path of
    // its own from the same formulas.
    const VEC3 unit = i == 0 ? V3(a, b, k) : i == 1 ? V3(k, b, a) : i == 2 ? V3(a, k, b) : V3(b, a, k);
    RibbonEmitter& r = s->ribbons[i];
    // Points are stored relative to this offset, so the trail travels with the bubble. The sprite
    // quad is placed in world space and adds the centre itself.
    r.offset = centre;
    RibbonSource src{};
    src.position = V3Scale(unit, 1.15f);
    src.cross = V3Cross(forward, unit);
    src.width = 2.0f;
    src.v = 0.0f;
    FX_RibbonAddPointNear2(&r, &src, 0, 0.03f);
    const VEC3 at = V3Add(centre, src.position);
    DRAW_AllocQuad(&at, s_spriteKey, 0xFFFFCC33, 0, 0.1f, 0.1f);
  }
}

// ---- Drawing ----------------------------------------------------------------------------------

void ShieldCaster_Draw(Moby* moby) {
  if (!moby || !moby->type || !moby->type->forms || moby->form >= moby->type->formCount) return;
  GDE_Model* model = moby->type->forms[moby->form].model;
  if (!model) return;
  ShieldCasterPrivate* s = Priv(moby);
  if (model->meshType == GDE_MESH_TIE) {
    TEX_SetAmbientAlpha(255);
    // Depth writes are off while the rigid bubble is drawn, so it does not hide what is drawn
    // behind it later, and are turned on again straight after.
    sceGuDepthMask(1);
    moby->colour = s->colour;
    // The complement is cut to 16 bits because ~ works on a wider integer: a mask of 0x0001
    // becomes 0xFFFE, without the upper bits.
    MODEL_DrawRigid(&moby->matrix, model, 0, uint32_t(uint16_t(~moby->groupMask)), true);
    sceGuDepthMask(0);
  } else if (ShieldMesh* mesh = ShieldCaster_Mesh(moby)) {
    ShieldCaster_DrawSoftMesh(moby, mesh, model);
  }
}

// Writes this frame's vertices to out and leaves the mesh's own positions as the rest shape, so
// displacement does not build up. Greys are set at any T, while positions and normals change only
// up to 33. The mesh's faceNormals array serves as scratch space.
void ShieldCaster_ShapeVertices(Moby* moby, ShieldMesh* mesh, ShieldMeshVertex* out, float T) {
  const uint32_t N = mesh->vertexCount;
  const ShieldCasterShared& sh = ShieldCaster_Shared;
  const float e = ShieldCaster_QualityFactor(T);
  const int32_t* H = ShieldCaster_CurrentHeights(moby);
  for (uint32_t i = 0; i < N; ++i) {
    out[i] = mesh->vertices[i];
    int32_t h = H[i];
    h = h < -kHeightClamp ? -kHeightClamp : h > kHeightClamp ? kHeightClamp : h;
    out[i].colour = sh.grey[128 + h / 16];
    // At full quality the clamped height of 2020 moves a vertex by 0.101 along its normal.
    if (T <= 33.0f) out[i].position = V3MulAdd(out[i].position, out[i].normal, float(h) * e * kDisplacement);
  }
  if (T <= 33.0f && mesh->faces && mesh->faceNormals && mesh->faceLists) {
    for (uint32_t f = 0; f < mesh->faceCount; ++f) {
      // Three 10-bit vertex indices share a word: 0x00300801 unpacks to 1, 2 and 3. A face naming
      // a vertex outside the mesh gets a zero normal, which adds nothing to the sums below.
      const uint32_t w = mesh->faces[f];
      const uint32_t a = w & 0x3FF, b = (w >> 10) & 0x3FF, c = (w >> 20) & 0x3FF;
      if (a >= N || b >= N || c >= N) {
        mesh->faceNormals[f] = VEC3{};
        continue;
      }
      const VEC3 p0 = out[a].position, p1 = out[b].position, p2 = out[c].position;
      // The cross product is left unnormalised, so larger faces weigh more in a vertex's mean. The
      // result is not of unit length either.
      mesh->faceNormals[f] = V3Scale(V3Cross(V3Sub(p0, p1), V3Sub(p0, p2)), kFaceNormalScale);
    }
    static const float kMean[SHIELD_MESH_LINKS + 1] = {0.0f, 1.0f, 1.0f / 2, 1.0f / 3, 1.0f / 4, 1.0f / 5, 1.0f / 6,
                                                       1.0f / 7};
    for (uint32_t i = 0; i < N; ++i) {
      const ShieldMeshLinks& l = mesh->faceLists[i];
      const uint32_t n = l.count < uint32_t(SHIELD_MESH_LINKS) ? l.count : uint32_t(SHIELD_MESH_LINKS);
      VEC3 sum{};
      for (uint32_t k = 0; k < n; ++k)
        if (l.index[k] < mesh->faceCount) sum = V3Add(sum, mesh->faceNormals[l.index[k]]);
      out[i].normal = V3Scale(sum, kMean[n]);
    }
  }
}

void ShieldCaster_DrawSoftMesh(Moby* moby, ShieldMesh* mesh, const GDE_Model* model) {
  const uint32_t N = mesh->vertexCount;
  sceGumMatrixMode(GU_MODEL);
  sceGumLoadMatrix(moby->matrix.m);
  // This memory comes out of the display list being built, so it is not freed and its pointer must
  // not be kept for later frames.
  auto* out = static_cast<ShieldMeshVertex*>(sceGuGetMemory(int(N * sizeof(ShieldMeshVertex))));
  if (!out) return;
  if (model->materials && mesh->material < model->materialCount) MATERIAL_Bind(&model->materials[mesh->material], 0, 0, 0);
  ShieldCasterShared& sh = ShieldCaster_Shared;
  const PSP_DisplayLists* lists = PSP_GetDisplayLists();
  // Keeps the last five GE times in a ring, and the unsigned cast keeps the index from going
  // negative. Their mean T smooths out single slow frames before it decides how much the mesh is
  // deformed.
  sh.frameTimes[uint32_t(sh.frameTimeCounter) % 5u] = lists ? float(lists->geTime[lists->previousIndex]) / 1000.0f : 0.0f;
  ++sh.frameTimeCounter;
  const float T = (sh.frameTimes[0] + sh.frameTimes[1] + sh.frameTimes[2] + sh.frameTimes[3] + sh.frameTimes[4]) / 5.0f;
  ShieldCaster_ShapeVertices(moby, mesh, out, T);
  // The GE reads main memory, not the CPU cache. Without this write-back it could draw stale
  // vertices.
  sceKernelDcacheWritebackAll();
  const uint32_t vtype = mesh->vertexFormat | GU_INDEX_16BIT;
  // With twoSided set, pass 0 swaps cull modes 0 and 1 to draw the far side first, and pass 1
  // draws the near side over it. The mode is put back at the end of pass 0, because pass 1 uses
  // whatever is current.
  for (int pass = ShieldCaster_Shared.twoSided ? 0 : 1; pass < 2; ++pass) {
    const int32_t cull = MATERIAL_CullMode;
    if (pass == 0) MATERIAL_SetCullMode(cull == 0 ? 1 : cull == 1 ? 0 : cull);
    const uint16_t* strip = mesh->strips;
    for (uint32_t k = 0; strip && k < mesh->stripCount; ++k) {
      // Each strip is a length followed by that many indices. The pointer moves on by 1 + length
      // even when the strip is skipped, or the later ones would be read out of step.
      const uint16_t length = strip[0];
      // The strips come from the level file: one that names a vertex beyond the mesh would have
      // the engine read past the vertices written for this frame.
      bool inside = true;
      for (uint16_t k2 = 1; k2 <= length && inside; ++k2) inside = strip[k2] < N;
      if (inside) sceGuDrawArray(GU_TRIANGLE_STRIP, vtype, length, strip + 1, out);
      strip += 1 + length;
    }
    if (pass == 0) MATERIAL_SetCullMode(cull);
  }
}

// There is no draw hook in this table: the bubble is drawn through the callback that Update
// registers. The private size must match the struct that Priv casts to.
const MobyClass ShieldCaster_Class = {.name = "ShieldCaster",
                                      .init = ShieldCaster_Init,
                                      .destroy = ShieldCaster_Destroy,
                                      .update = ShieldCaster_Update,
                                      .damage = ShieldCaster_Damage,
                                      .privateSize = sizeof(ShieldCasterPrivate),
                                      .typeLoad = ShieldCaster_TypeLoad};
