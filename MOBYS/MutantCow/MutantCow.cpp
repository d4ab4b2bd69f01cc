/*
 * Puts a cow where an enemy stands and runs it until it fades or blows up. MutantShared_Update
 * spawns it, sets it on the ground and picks its first state; from then on the two per-type Update
 * functions work as state machines that change state through MutantShared_Hop. Both kinds keep
 * their data in a MutantCowState, count unk70 down as the life left, and share the mover, target
 * search and platform code. The mad cow's blast feeds its victims back into MutantShared_Update.
 * TypeLoad has to run for a type before its cows burst, as it registers their effect classes.
 */
#include "MOBYS/MutantCow/MutantCow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/hero_target.h"
#include "EFFECTS/HeroFx.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/ramp_particles.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/damage.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/motion.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/Bovinator/Bovinator.h"
#include "MOBYS/CowBell/CowBell.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/matrix.h"

namespace {

constexpr float kBlend = 0.1f;
constexpr float kWalkDistance = 4.0f;
constexpr float kEyeHeight = 0.3f;
constexpr float kGroundReach = 50.0f;
constexpr float kCowTrigger = 2.0f, kCowBlast = 1.0f, kDecoyRadius = 10.0f;
constexpr float kMadContact = 1.0f, kMadSearch = 20.0f, kMadBlast = 2.0f;
// Counted in Update calls, one off per call, and the cow ends when the count drops below zero: 180
// runs out on the 181st call.
constexpr float kLife = 180.0f, kLifeGrazing = 150.0f;
constexpr float kPlatformUnitAtSpawn = 9.953976e-06f, kPlatformUnit = 1e-5f;
// Compared with a squared length, so Unit hands back vectors shorter than about 0.0005 (2^-11) as
// they are instead of dividing by almost nothing.
constexpr float kTiny = 0x1p-22f;
constexpr float kPi = 3.14159265f;
constexpr uint16_t kSelf = 0x8;  // the cow's grid entry out of its own queries
constexpr uint16_t kGridExtra = 0x10;
constexpr uint32_t kPlatformClass = 0x8;
constexpr uint32_t kHeroDecoyBit = 0x400;
constexpr Signature kNoHostility = 0xC7358C6B;
constexpr int32_t kBovinator = 13;
constexpr int32_t kCowEntry = 84, kMadEntry = 83;
constexpr int32_t kMaxFound = 32;
// The texture slot goes into bits 16 to 26 of the key, so slot 5 turns 0x800060D9 into 0x800560D9.
constexpr uint32_t kNapalmKey = 0x800060D9u, kTextureField = 0x07FF0000u;

// Effect data, one copy per cow type.
struct CowFx {
  NapalmFxParams napalm;
  PARFX_RampKey keys[3];
  PARFX_Ramp ramp;
  PARFX_Scale disc;
  int32_t blobClass = -1, splatClass = -1, groundClass = -1;
};
CowFx MakeFx() {
  CowFx f{};
  f.napalm = {0.08f, 0.1f, 39.0f, 45.0f, 0.08333334f, 0.1666667f, 0.01111111f, 0.3f, 0.45f, 0xFFFFFFFFu};
  f.keys[0] = {0.0f, 0xFFFFFFFFu, 1.0f, 0, 0, 0, 0, 0, 0};
  f.keys[1] = {0.8f, 0xFFFFFFFFu, 1.0f, 0, 0, 0, 0, 0, 0};
  f.keys[2] = {1.0f, 0x00FFFFFFu, 1.0f, 0, 0, 0, 0, 0, 0};
  // The keys pointer stays null here because f is a local whose array may be gone after the
  // return; TypeLoad points it at the keys of the static copy.
  f.ramp = {120.0f, 120.0f, 0.6f, 0.7f, nullptr, 3, 0, 0};
  f.disc = {0.0f, 0.05f, 0, 0};
  return f;
}
CowFx s_cowFx = MakeFx(), s_madFx = MakeFx();

MutantCowState* St(Moby* m) { return static_cast<MutantCowState*>(m->privateData); }
// True for MutantCow alone. A MutantMadCow gives false, so Fx picks s_madFx for it and the IsCow
// test in FindTarget does not skip it.
bool IsCow(const Moby* m) { return m->type && m->type->mobyClass == &MutantCow_Class; }
CowFx& Fx(const Moby* m) { return IsCow(m) ? s_cowFx : s_madFx; }
// Matrices hold their axes in rows: row 0 side, row 1 up, row 2 forward, and the position in
// elements 12 to 14.
VEC3 Pos(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Row(const Moby* m, int r) { return {m->matrix.m[4 * r], m->matrix.m[4 * r + 1], m->matrix.m[4 * r + 2]}; }
float Len2(const VEC3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
VEC3 Unit(const VEC3& v) {
  const float l2 = Len2(v);
  if (l2 < kTiny) return v;
  const float s = 1.0f / std::sqrt(l2);
  return {v.x * s, v.y * s, v.z * s};
}
VEC3 Cross(const VEC3& a, const VEC3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
void SetRow(MATRIX4* m, int r, const VEC3& v) {
  m->m[4 * r] = v.x, m->m[4 * r + 1] = v.y, m->m[4 * r + 2] = v.z;
}
// An even split needs a RAND_MAX of 0x7FFFFFFF, as do the other rand comparisons and the 2^-31
// scale of the walk angle.
bool OneInTwo() { return std::rand() >= 0x40000000; }

// Switched on before a query and off after it. The pairs do not nest: the inner "off" clears the
// bit for the outer one too.
void Flag(Moby* m, bool on) {
  GridNode& g = St(m)->grid;
  g.handle.index = uint16_t(on ? (g.handle.index | kSelf) : (g.handle.index & ~kSelf));
}
void Relink(Moby* m) { ENEMYGRID_Link(&St(m)->grid, m, kGridExtra); }

MobyType* FindType(Signature sig) {
  const MobyLevel* level = MOBY_GetLevel();
  for (uint32_t i = 0; level && i < level->typeCount; ++i)
    if (level->types[i].name == sig) return &level->types[i];
  return nullptr;
}

// A moby a cow may ride: of a platform class, its rows of unit length within the tolerance.
bool Rideable(const Moby* m, float tolerance) {
  // The length test keeps out scaled platforms, because RefreshOnPlatform inverts the platform's
  // matrix as a rigid one, which holds only for axes of unit length.
  if (!m->type || !m->type->mobyClass || !(m->type->mobyClass->flags & kPlatformClass)) return false;
  for (int r = 0; r < 3; ++r)
    if (std::fabs(std::sqrt(Len2(Row(m, r))) - 1.0f) > tolerance) return false;
  return true;
}
// Packs the 4x4 matrix into twelve floats by dropping the fourth element of each row, so the
// position moves from elements 12 to 14 down to 9 to 11.
void SavePlatform(MutantCowState* s) {
  std::memcpy(s->platformMatrix.m, s->platform->matrix.m, sizeof(float) * 3);
  std::memcpy(s->platformMatrix.m + 3, s->platform->matrix.m + 4, sizeof(float) * 3);
  std::memcpy(s->platformMatrix.m + 6, s->platform->matrix.m + 8, sizeof(float) * 3);
  std::memcpy(s->platformMatrix.m + 9, s->platform->matrix.m + 12, sizeof(float) * 3);
}
// The cow's matrix relative to the platform, only while riding.
void RefreshOnPlatform(Moby* m) {
  // Stores cow * inverse(platform), which Ride later multiplies by the platform's new matrix. With
  // unturned matrices, a cow at x 12 on a platform at x 10 keeps an offset of 2 and lands at 17
  // when the platform reaches 15. It has to be taken again when a cow comes to rest, or Ride would
  // put it back at its old spot.
  MutantCowState* s = St(m);
  if (!s->platform) return;
  MATRIX4 inverse;
  MTX_InvertRigid(&inverse, &s->platform->matrix);
  MTX_MulTo34(&s->onPlatform, &m->matrix, &inverse);
}
void ClearSpeeds(MutantCowState* s) {
  s->move.speed = s->move.speedVelocity = s->move.verticalSpeed = 0.0f;
  s->move.headingVelocityX = s->move.headingVelocityZ = 0.0f;
}
void Blend(Moby* m, uint32_t id) { MOBY_BlendMobyAnim(m, id, 0, 1, kBlend, 0.0f); }

void PlayShared(Moby* m, int32_t index) {
  if (GDE_Sound* s = WEAPON_GetSharedSound(index))
    MOBY_PlaySound(m, s, nullptr, 0, 0, 0, 0, 1, s->volume, s->nearDist, s->farDist, s->pitch);
}

void SpawnBurst(Moby* m, int32_t effect) {
  CowFx& fx = Fx(m);
  VEC4 aim;
  MOBY_GetAimPoint(m, &aim, 0, 0);
  const VEC3 at{aim.x, aim.y, aim.z};
  FX_SpawnEffect(effect, &at);
  const NapalmFx_SpawnDesc desc{at, 0.5f, 0.8f, 0, -0.5f, &fx.napalm};
  NapalmFx_Spawn(fx.blobClass, fx.splatClass, &desc, 25, 0.0f, 0.0f);
  // This on/off pair is why the explosion code calls SpawnBurst before switching its own flag on:
  // the "off" below would end that one early.
  Flag(m, true);
  const VEC3 pos = Pos(m), facing = Row(m, 2);
  GroundFx_Spawn(fx.groundClass, &pos, &facing, &fx.ramp, &fx.disc);
  Flag(m, false);
}

// Damage with a table entry, the amount halved for an entry of mode 2.
int32_t HitWith(Moby* victim, int32_t entry, const VEC4* point, const VEC4* direction, Moby* cow) {
  // Gives -1 when the entry is missing or the victim's type has no damage function; otherwise the
  // result is the damage function's own. A mode 2 entry with amount 10 deals 5.
  const DamageEntry* e = DAMAGE_GetEntry(entry);
  if (!e || !victim->type || !victim->type->damage) return -1;
  const float amount = e->mode == 2 ? e->amount * 0.5f : e->amount;
  return victim->type->damage(victim, e->kind, e->grade, point, direction, cow, amount);
}

bool NoHostility(const Moby* m) { return m->type && m->type->name == kNoHostility; }

// Kill experience goes to the cow's owner; a cow without one gives none.
void GiveExperience(MutantCowState* s, Moby* victim, int32_t result) {
  if (s->owner) WEAPON_GiveKillExperience(s->owner, kBovinator, victim, result);
}

void TypeLoad(CowFx& fx) {
  const uint32_t key0 = (kNapalmKey & ~kTextureField) | ((uint32_t(TEXSIG_Slot(90)) << 16) & kTextureField);
  const uint32_t key1 = (kNapalmKey & ~kTextureField) | ((uint32_t(TEXSIG_Slot(128)) << 16) & kTextureField);
  const uint32_t ground = (kNapalmKey & ~kTextureField) | ((uint32_t(TEXSIG_Slot(127)) << 16) & kTextureField);
  // Set before GroundFx_Init, which is handed the ramp and so must find its keys in place.
  fx.ramp.keys = fx.keys;
  fx.groundClass = GroundFx_Init(ground, &fx.ramp, &fx.disc, nullptr);
  NapalmFx_Register(&fx.blobClass, key0, &fx.splatClass, key1, nullptr);
  FX_InitEffectType(7);
}

int32_t InitCommon(Moby* m) {
  ENEMYGRID_InitNode(&St(m)->grid, m);
  Relink(m);
  return MOBY_INIT_CREATED;
}

}  // namespace

#define MUTANT_RECORD(speed, sig, anim) \
  {{{0.02f, 0.2f, 1000.0f}, {0.05f, 0.1f, 1000.0f}, speed, {0.0f, 0.32f, 0.0f}, 0.25f, 0.0f, 0.0f, 0.0f, sig}, anim}
// The index is the record number passed to MutantShared_Move: 0 for a walking MutantCow, 1 for a
// walking mad cow, 2 for its charge, which is six times as fast (0.12 against 0.02) and uses
// animation 3.
const MutantMovement MUTANT_Movement[3] = {
    MUTANT_RECORD(0.02f, MUTANTCOW_SIG, 2),
    MUTANT_RECORD(0.02f, MUTANTMADCOW_SIG, 2),
    MUTANT_RECORD(0.12f, MUTANTMADCOW_SIG, 3),
};
#undef MUTANT_RECORD

const MobyClass MutantCow_Class = {.name = "MutantCow",
                                   .init = MutantCow_Init,
                                   .destroy = MutantCow_Destroy,
                                   .update = MutantCow_Update,
                                   .damage = MutantShared_Handler,
                                   .privateSize = MUTANTCOW_PRIVATE_SIZE,
                                   .typeLoad = MutantCow_TypeLoad,
                                   .flags = 0x4};
const MobyClass MutantMadCow_Class = {.name = "MutantMadCow",
                                      .init = MutantMadCow_Init,
                                      .destroy = MutantMadCow_Destroy,
                                      .update = MutantMadCow_Update,
                                      .damage = MutantShared_Handler,
                                      .privateSize = MUTANTCOW_PRIVATE_SIZE,
                                      .typeLoad = MutantMadCow_TypeLoad};

// Despite its name this runs once per new cow, not per frame. It leaves the victim itself in place
// and only reads its matrix.
Moby* MutantShared_Update(Moby* source, Moby* victim, int32_t level, int32_t retry) {
  const Signature sig = level < 3 ? MUTANTCOW_SIG : MUTANTMADCOW_SIG;
  MobyType* type = FindType(sig);
  // The position is copied from the victim, but the axes are rebuilt at unit length and right
  // angles: side = up x forward, then up = forward x side. A victim scaled by 2 therefore still
  // gives a cow of normal size.
  MATRIX4 frame = victim->matrix;
  VEC3 forward = Row(victim, 2);
  forward = Unit(forward);
  const VEC3 side = Unit(Cross(Row(victim, 1), forward));
  SetRow(&frame, 0, side);
  SetRow(&frame, 1, Cross(forward, side));
  SetRow(&frame, 2, forward);
  Moby* cow = type ? MOBY_SpawnMoby(type, sig, &frame, 255) : nullptr;
  if (!cow || !cow->privateData) {
    // Level 1 selects MUTANTCOW_SIG whatever was asked for, and the retry of 1 stops the recursion
    // after this second attempt.
    if (!retry) return MutantShared_Update(source, victim, 1, 1);
    return nullptr;
  }
  // The owner line below reads the source's block as a Player pointer. MutantMadCow_Blast passes a
  // cow as the source, so owner has to stay the first member of MutantCowState; that is how the
  // new cows credit the same player.
  MutantCowState* s = St(cow);
  JumpMove_Init(&s->move, &cow->matrix, 0);
  // The owner is the first word of the source's private block; a source without one gives none.
  s->owner = source && source->privateData ? *static_cast<Player**>(source->privateData) : nullptr;
  cow->flags &= ~0x400u;
  s->level = uint32_t(level);
  s->chargeTarget = nullptr;
  s->decoyReady = s->bellDropped = 0;
  s->platform = nullptr;
  // Zero is none of the MUTANT_ states, so the first Hop below is not turned away as a change to
  // the state already held.
  cow->state = 0;

  // The ground below: none within reach, or ground that is no ground, ends the cow at once.
  Flag(cow, true);
  const VEC3 up = Row(cow, 1), at = Pos(cow);
  // The ray starts 0.3 above the cow so that ground level with its feet is still in front of it.
  // That height is taken off again below: a hit at 1.3 lowers the cow by 1.0, and one at 0.1
  // raises it by 0.2.
  const VEC3 from{at.x + up.x * kEyeHeight, at.y + up.y * kEyeHeight, at.z + up.z * kEyeHeight};
  const VEC3 down = Unit({-up.x, -up.y, -up.z});
  float distance = 0.0f;
  CollisionResult hit{};
  if (!COLL_LosQuery(&distance, &hit, &from, &down, 0x28, 0, 0, kGroundReach) || (hit.polyFlags & 0x4)) {
    // The cow is still returned to the caller. Its next Update finds MUTANT_END and leads it on to
    // the fade or the explosion.
    cow->unk70 = 0.0f;
    MutantShared_Hop(cow, MUTANT_END);
  } else {
    const float d = distance - kEyeHeight;
    cow->matrix.m[12] = at.x + down.x * d, cow->matrix.m[13] = at.y + down.y * d, cow->matrix.m[14] = at.z + down.z * d;
    Moby* struck = hit.kind == OBJ_KIND_MOBY ? static_cast<Moby*>(hit.object) : nullptr;
    if (struck && Rideable(struck, kPlatformUnitAtSpawn)) {
      // Set before the Hop below, whose idle and graze cases work out the cow's place relative to
      // this platform.
      s->platform = struck;
      SavePlatform(s);
    }
    const bool upgraded = s->owner && WEAPON_IsUpgraded(kBovinator, s->owner->playerSlot) && level > 2;
    // A level 0 cow has to start idle, because the graze case of MutantCow_Update does nothing
    // below level 1 and would hold it there until its life ran out. A mad cow without the upgrade
    // starts grazing, a state its own Update has no case for, so it stands still until a target, a
    // contact or the end of its life moves it on.
    if (upgraded || level == 0) {
      MutantShared_Hop(cow, MUTANT_IDLE);
      cow->unk70 = kLife;
    } else {
      MutantShared_Hop(cow, MUTANT_GRAZE);
      cow->unk70 = kLifeGrazing;
    }
  }
  Flag(cow, false);
  return cow;
}

void MutantShared_Hop(Moby* m, int32_t state) {
  // Lets the Update functions ask for the same state every frame without restarting it. Idle is
  // the exception: hopping from idle to idle picks a new animation once the last is done.
  if (m->state == state && state != MUTANT_IDLE) return;
  MutantCowState* s = St(m);
  switch (state) {
    case MUTANT_FADE:
      m->flags |= MOBY_FLAG_FADE;
      // The fade counts down the top byte of the colour, so it has to start at 255.
      m->colour = 0xFFFFFFFFu;
      m->state = MUTANT_FADE;
      ENEMYGRID_Unlink(&s->grid);
      Blend(m, std::rand() < 0x40000000 ? 1 : 0);
      ClearSpeeds(s);
      RefreshOnPlatform(m);
      break;
    case MUTANT_GRAZE:
      m->state = MUTANT_GRAZE;
      Blend(m, 3);
      ClearSpeeds(s);
      RefreshOnPlatform(m);
      break;
    case MUTANT_WALK: {
      // Picks a point on a circle of radius 4 around the cow, using the side and forward rows of
      // the mover's frame, so the target lies level with the cow in that frame. An angle of 0
      // gives 4 units along the side row.
      const float a = float(std::rand()) * 0x1p-31f * 2.0f * kPi;
      const float lx = kWalkDistance * std::cos(a), lz = kWalkDistance * std::sin(a);
      const MATRIX3& f = s->move.frame;
      const VEC3 at = Pos(m);
      s->walkTarget = {at.x + f.m[0] * lx + f.m[6] * lz, at.y + f.m[1] * lx + f.m[7] * lz,
                       at.z + f.m[2] * lx + f.m[8] * lz};
      m->state = MUTANT_WALK;
      Blend(m, 2);
      break;
    }
    case MUTANT_IDLE:
      m->state = MUTANT_IDLE;
      Blend(m, std::rand() < 0x40000000 ? 1 : 0);
      ClearSpeeds(s);
      RefreshOnPlatform(m);
      break;
    default:
      // End, explode and charge only change the number: speeds and animation carry on, and the
      // charge animation is started by MutantShared_Move.
      m->state = uint8_t(state);
      break;
  }
}

// Moves one step towards the target. The callers take a non-zero result as the end of the move: a
// walk goes back to idle, a charge explodes.
int32_t MutantShared_Move(Moby* m, const VEC3* target, int32_t record) {
  MutantCowState* s = St(m);
  const MutantMovement& r = MUTANT_Movement[record];
  Flag(m, true);
  JumpMoveContact contact{};
  const int32_t result = JumpMove_Update(&s->move, m, target, &r.params, &contact);
  // Contact with a moby sets the platform, or clears it when that moby can't be ridden. Any other
  // contact leaves the platform as it was.
  if (contact.kind == OBJ_KIND_MOBY) {
    Moby* on = static_cast<Moby*>(contact.object);
    s->platform = on && Rideable(on, kPlatformUnit) ? on : nullptr;
    if (s->platform) SavePlatform(s);
  }
  Flag(m, false);
  Relink(m);
  // Blends only on a change of animation, since starting the blend anew on every step would keep
  // the animation from playing on.
  if (m->mixer && MOBY_GetCurrentAnimId(m) != r.animation) Blend(m, uint32_t(r.animation));
  return result;
}

// Without sight, the first fitting moby found is returned, not the nearest, which is enough for
// callers that only ask whether one is there. With sight, it is the nearest in the horizontal
// plane, height ignored: one 3 across and 4 ahead scores 25.
Moby* MutantShared_FindTarget(Moby* m, bool needSight, float radius) {
  Flag(m, true);
  Moby* found[kMaxFound];
  const VEC3 at = Pos(m);
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kMaxFound, &at, 0x129, 0x101, 2, 1, radius);
  Moby* best = nullptr;
  float bestDist = 0.0f;
  const VEC3 eye{at.x, at.y + kEyeHeight, at.z};
  for (int32_t i = 0; i < n; ++i) {
    Moby* c = found[i];
    if (c == heroObject.heroMoby || (c->flags & 0x8) || IsCow(c) || !c->type || !c->type->damage) continue;
    if (!needSight) {
      best = c;
      break;
    }
    GeomSegment seg;
    seg.start = eye;
    seg.end = Pos(c);
    seg.delta = {seg.end.x - eye.x, seg.end.y - eye.y, seg.end.z - eye.z};
    float param = 0.0f;
    // -1 means the segment met nothing, so any other value is a wall between the cow's eye and the
    // candidate.
    if (COL_SegmentVsWorld(&seg, &param) != -1) continue;
    const float dx = seg.end.x - at.x, dz = seg.end.z - at.z, d = dx * dx + dz * dz;
    if (!best || d < bestDist) best = c, bestDist = d;
  }
  Flag(m, false);
  return best;
}

int32_t MutantShared_Handler(Moby* m, int32_t kind, int32_t, const VEC4*, const VEC4*, Moby* source, float) {
  if (kind == 10 || kind == 11) {
    MOBY_DestroyMoby(m, 1);
    return 3;
  }
  // A cow already ending ignores further hits. Otherwise a hit could send a fading cow back to
  // MUTANT_END and start its fade again at full colour.
  if (!source || m->state >= MUTANT_END) return 1;
  // Only the state changes here, so a cow caught in another's blast goes off in a later Update and
  // not inside the blast loop that hit it.
  MutantShared_Hop(m, MUTANT_END);
  return 3;
}

void MutantShared_Ride(Moby* m) {
  MutantCowState* s = St(m);
  if (!s->platform) return;
  // Overwrites the cow's whole matrix, which is why the walk and charge cases, where the mover
  // sets the position, do not call it.
  MTX34_MulToMtx(&m->matrix, &s->onPlatform, &s->platform->matrix);
  SavePlatform(s);
  Relink(m);
}

// ---- MutantCow ---------------------------------------------------------------------------------

void MutantCow_DropBell(Moby* m) {
  // Hooked in by Init to run after the pose, when the joint's position is current. The state is
  // MUTANT_EXPLODE only between the Update that leaves MUTANT_END and the next one, which destroys
  // the cow; bellDropped holds it to one bell should the pose run more than once in between.
  MutantCowState* s = St(m);
  if (m->state != MUTANT_EXPLODE || s->bellDropped) return;
  VEC3 joint = Pos(m);
  MOBY_GetJointWorldPos(m, &joint, 42);
  CowBell_Spawn(m, &joint);
  s->bellDropped = 1;
}

void MutantCow_Explode(Moby* m, float radius) {
  SpawnBurst(m, 7);
  PlayShared(m, 3);
  MutantCowState* s = St(m);
  Flag(m, true);
  Moby* found[kMaxFound];
  const VEC3 at = Pos(m);
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kMaxFound, &at, 0x129, 0x101, 0x36, 1, radius);
  for (int32_t i = 0; i < n; ++i) {
    Moby* v = found[i];
    if (v == heroObject.heroMoby || !v->type || !v->type->damage || NoHostility(v)) continue;
    const VEC3 vp = Pos(v);
    // Points from the victim back to the centre of the blast, not outwards.
    const VEC3 d = Unit({at.x - vp.x, at.y - vp.y, at.z - vp.z});
    const VEC4 point{vp.x, vp.y, vp.z, 1.0f}, dir{d.x, d.y, d.z, 0.0f};
    GiveExperience(s, v, HitWith(v, kCowEntry, &point, &dir, m));
  }
  Flag(m, false);
}

int32_t MutantCow_Init(Moby* m) {
  if (m->mixer) m->mixer->postPoseHook = MutantCow_DropBell;
  return InitCommon(m);
}

void MutantCow_Destroy(Moby* m) {
  ENEMYGRID_Unlink(&St(m)->grid);
  // Update may have cleared this bit to pose as the hero, and it no longer touches the bit once
  // the cow is past its living states, so the cow has to set it again as it goes.
  heroObject.flags |= kHeroDecoyBit;
}

void MutantCow_Update(Moby* m, float) {
  MutantCowState* s = St(m);
  // Only the living states age, look for enemies and act as decoy. A Hop to MUTANT_END made here
  // is picked up by the switch below in the same call, which moves on to fade or explode; the
  // explosion itself waits for the next call.
  if (m->state >= MUTANT_IDLE && m->state <= MUTANT_CHARGE) {
    m->unk70 -= 1.0f;
    if (m->unk70 < 0.0f)
      MutantShared_Hop(m, MUTANT_END);
    else if (s->level >= 1 && MutantShared_FindTarget(m, false, kCowTrigger))
      MutantShared_Hop(m, MUTANT_END);
    const VEC3 at = Pos(m), hero = HERO_GetPoint();
    const float dx = hero.x - at.x, dy = hero.y - at.y, dz = hero.z - at.z;
    // The cow stands in for the hero only after a finished graze, with an enemy within 10 of it
    // and the hero more than 10 away. A hero 6 along x and 8 along z is exactly 10 off (36 + 64 =
    // 100), so the test fails and the bit is set again.
    if (s->owner && s->decoyReady && MutantShared_FindTarget(m, false, kDecoyRadius) &&
        dx * dx + dy * dy + dz * dz > kDecoyRadius * kDecoyRadius) {
      const VEC4 position{at.x, at.y, at.z, 1.0f};
      const VEC4 facing{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10], 0.0f};
      HERO_SetPosition(&position);
      HERO_SetFrame(m->matrix.m);
      HERO_SetVelocity(&facing, s->move.speed);
      HERO_SetTargetKind(1);
      HERO_SetTargetScale(1.0f);
      HERO_SetMoby(m);
      heroObject.flags &= ~kHeroDecoyBit;
    } else {
      heroObject.flags |= kHeroDecoyBit;
    }
  }
  switch (m->state) {
    case MUTANT_IDLE:
      if (MOBY_IsAnimDone(m, 1)) {
        // At level 1 and up, off a platform, this gives walk 1/2, graze 1/4 and idle 1/4. On a
        // platform the walk is ruled out, leaving graze and idle at 1/2 each; level 0 never
        // grazes.
        if (!s->platform && OneInTwo())
          MutantShared_Hop(m, MUTANT_WALK);
        else if (s->level >= 1 && OneInTwo())
          MutantShared_Hop(m, MUTANT_GRAZE);
        else
          MutantShared_Hop(m, MUTANT_IDLE);
      }
      MutantShared_Ride(m);
      break;
    case MUTANT_WALK:
      if (MutantShared_Move(m, &s->walkTarget, 0)) MutantShared_Hop(m, MUTANT_IDLE);
      break;
    case MUTANT_GRAZE:
      if (s->level < 1) break;
      if (MOBY_IsAnimDone(m, 1)) {
        s->decoyReady = 1;
        MutantShared_Hop(m, !s->platform && OneInTwo() ? MUTANT_WALK : MUTANT_IDLE);
      }
      MutantShared_Ride(m);
      break;
    case MUTANT_END:
      MutantShared_Hop(m, s->level == 0 ? MUTANT_FADE : MUTANT_EXPLODE);
      MutantShared_Ride(m);
      break;
    case MUTANT_EXPLODE:
      MutantCow_Explode(m, kCowBlast);
      MOBY_DestroyMoby(m, 1);
      break;
    case MUTANT_FADE: {
      // Takes 7 off per call: from 255 the alpha reaches 3 after 36 calls, and the 37th goes
      // negative and destroys the cow.
      const int32_t alpha = int32_t(m->colour >> 24) - 7;
      if (alpha < 0) {
        MOBY_DestroyMoby(m, 1);
        break;
      }
      m->colour = (uint32_t(alpha) << 24) | 0xFFFFFFu;
      MutantShared_Ride(m);
      break;
    }
    default:
      break;
  }
}

void MutantCow_TypeLoad(MobyType*) { TypeLoad(s_cowFx); }

// ---- MutantMadCow ------------------------------------------------------------------------------

bool MutantMadCow_IsTargetGone(const Moby* t) { return (t->flags & MOBY_FLAG_DYING) || (t->flags & (0x8u | 0x400u)); }

void MutantMadCow_Explode(Moby* m) {
  SpawnBurst(m, 13);
  PlayShared(m, 4);
  MutantMadCow_Blast(m, kMadBlast);
}

void MutantMadCow_Blast(Moby* m, float radius) {
  MutantCowState* s = St(m);
  Flag(m, true);
  Moby* found[kMaxFound];
  const VEC3 at = Pos(m);
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kMaxFound, &at, 0x129, 0x101, 2, 1, radius);
  // Switched off before the loop, as the list is already in a local array and the loop goes on to
  // spawn cows, each of which looks for ground by its own query.
  Flag(m, false);
  for (int32_t i = 0; i < n; ++i) {
    Moby* v = found[i];
    // A type scale of exactly -1 marks a victim to leave alone, so it is neither hurt nor
    // replaced.
    if (Bovinator_GetTypeScale(v) == -1.0f || NoHostility(v)) continue;
    const int32_t result = HitWith(v, kMadEntry, nullptr, nullptr, m);
    GiveExperience(s, v, result);
    // Level 1 makes a plain MutantCow, whose own explosion only deals damage, so the chain stops
    // after one generation.
    if (result) MutantShared_Update(m, v, 1, 0);
  }
}

int32_t MutantMadCow_Init(Moby* m) { return InitCommon(m); }

void MutantMadCow_Destroy(Moby* m) { ENEMYGRID_Unlink(&St(m)->grid); }

void MutantMadCow_Update(Moby* m, float) {
  MutantCowState* s = St(m);
  if (m->state >= MUTANT_IDLE && m->state <= MUTANT_CHARGE) {
    m->unk70 -= 1.0f;
    if (m->unk70 < 0.0f) {
      // Goes straight to explode, skipping MUTANT_END, so the switch below sets off the blast in
      // this same call.
      MutantShared_Hop(m, MUTANT_EXPLODE);
    } else if (MutantShared_FindTarget(m, false, kMadContact)) {
      MutantShared_Hop(m, MUTANT_EXPLODE);
    } else {
      // A target that is gone stays the charge target until its flags no longer mark it.
      if (!s->chargeTarget || !MutantMadCow_IsTargetGone(s->chargeTarget))
        s->chargeTarget = MutantShared_FindTarget(m, true, kMadSearch);
      // While its target is not gone, the cow searches again each call and so switches to
      // whichever visible enemy is nearest. When the search comes back empty, a charging cow falls
      // back to idle and the other states carry on.
      if (s->chargeTarget)
        MutantShared_Hop(m, MUTANT_CHARGE);
      else if (m->state == MUTANT_CHARGE)
        MutantShared_Hop(m, MUTANT_IDLE);
    }
  }
  switch (m->state) {
    case MUTANT_IDLE:
      if (MOBY_IsAnimDone(m, 1)) MutantShared_Hop(m, !s->platform && OneInTwo() ? MUTANT_WALK : MUTANT_IDLE);
      MutantShared_Ride(m);
      break;
    case MUTANT_WALK:
      if (MutantShared_Move(m, &s->walkTarget, 1)) MutantShared_Hop(m, MUTANT_IDLE);
      break;
    case MUTANT_CHARGE: {
      // chargeTarget is not null here: the block above has just run for this state, and it turns a
      // charge without a target into idle.
      const VEC3 target = Pos(s->chargeTarget);
      if (MutantShared_Move(m, &target, 2)) MutantShared_Hop(m, MUTANT_EXPLODE);
      break;
    }
    case MUTANT_END:
      // Reached after a hit, or when no ground was found at the spawn; the blast follows on the
      // next call.
      MutantShared_Hop(m, MUTANT_EXPLODE);
      MutantShared_Ride(m);
      break;
    case MUTANT_EXPLODE:
      MutantMadCow_Explode(m);
      MOBY_DestroyMoby(m, 1);
      break;
    default:
      break;
  }
}

void MutantMadCow_TypeLoad(MobyType*) { TypeLoad(s_madFx); }
