/*
 * Runs three kinds of crate on top of shared batch code: each class owns one CrateGroup, built at
 * type load, and its hooks pass that group to the CrateShared functions. A hit leads to a break
 * that may throw chunks, leaves the crate's contents behind, destroys the moby and takes it out of
 * its group. Ammo crates choose their pickup only when they break, from the weapons the player has
 * at that moment. Health crates instead carry a visible orb, created and dropped by the frame hook
 * according to camera distance and released when the crate is removed.
 */
#include "MOBYS/Crate/Crate.h"

#include <cstdlib>
#include <initializer_list>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/behaviors/CrateShared.h"
#include "CORE/level_backup.h"
#include "ENGINE/camera.h"
#include "ENGINE/sort.h"
#include "MOBYS/BoltController/BoltController.h"
#include "MOBYS/CrateChunkController/CrateChunkController.h"
#include "MOBYS/PowerupAmmo/Pickup.h"
#include "MOBYS/PowerupAmmo/PowerupAmmo.h"
#include "MOBYS/PowerupHealth/PowerupHealth.h"
#include "SHARED/WAD/loadGde.h"

namespace {

constexpr Signature kPowerupAmmo = 0x23823240u;   // "PowerupAmmo"
constexpr Signature kPowerupHealth = 0x804865E2u;  // "PowerupHealth"
constexpr float kShowDistance = 64.0f;
constexpr uintptr_t kGlassTexture = 26;  // level texture slot of the glass panels
constexpr int32_t kChunksCrate = 0, kChunksHealth = 2, kChunksAmmo = 4;

const CrateGroupParams kParams{64.0f, 0};
// The addresses of these groups are the template arguments below, which gives each class its own
// set of hook functions.
CrateGroup s_Crate, s_Ammo, s_Health;
MobyType* s_HealthType = nullptr;  // the level's PowerupHealth type, once found

CrateAmmoPvars* AmmoPv(Moby* m) { return static_cast<CrateAmmoPvars*>(m->pvars); }
CrateHealthPvars* HealthPv(Moby* m) { return static_cast<CrateHealthPvars*>(m->pvars); }

template <CrateGroup* G>
void TypeLoad(MobyType* type) {
  // The cached pointer belongs to the previously loaded types. It is dropped before the init
  // check, so even a refused type clears it, and CrateHealth_Init searches again.
  if (G == &s_Health) s_HealthType = nullptr;
  if (!type->init) return;  // refused by the loader (its pvars differ): its forms were never loaded
  CrateShared_Register();
  CrateShared_InitForms(type);
  CrateShared_BuildGroup(G, &kParams, type);
  CrateShared_PushGroup(G);
}
// The group's hooks, for a type whose group was built at its type load.
template <CrateGroup* G>
void PreInit(MobyType* t) {
  if (G->type == t) CrateShared_PreInit(G);
}
template <CrateGroup* G>
void PostInit(MobyType* t) {
  if (G->type == t) CrateShared_PostInit(G);
}
template <CrateGroup* G>
void Animate(MobyType* t) {
  if (G->type == t) CrateShared_Animate(G);
}
template <CrateGroup* G>
void Frame(MobyType* t) {
  if (G->type == t) CrateShared_RegisterDraw(G);
}

int32_t CrateInit(Moby*) { return 1; }
int32_t AmmoInit(Moby* m) {
  CrateShared_InitMoby(&s_Ammo, m);
  return 1;
}
void NoDestroy(Moby*) {}
void NoUpdate(Moby*, float) {}

// The glass panels of the health crate: two triangles on each side face, and two corners of a
// third-size square on each face for the depth sort.
struct GlassVertex {
  uint16_t u, v;
  uint32_t colour;
  uint32_t normal;
  float x, y, z;
};
static_assert(sizeof(GlassVertex) == 24);

// The record points into this same object's arrays, so a copy would still refer to the original's
// vertices and points; GlassData therefore hands out a single static instance by reference.
struct Glass {
  GlassVertex vertices[24];
  VEC4 points[8];
  GDE_DrawRecord record;
  Glass() {
    int n = 0;
    // Takes the bottom edge from a to b and raises it from y0 to y1. Triangles a-b-c and a-c-d
    // share the diagonal, so a panel writes 6 vertices and the four calls fill all 24.
    auto quad = [&](float ax, float az, float bx, float bz, float y0, float y1) {
      const GlassVertex a{0, 2048, 0x80FFFFFFu, 0, ax, y0, az}, b{2048, 2048, 0x80FFFFFFu, 0, bx, y0, bz};
      const GlassVertex c{2048, 0, 0x80FFFFFFu, 0, bx, y1, bz}, d{0, 0, 0x80FFFFFFu, 0, ax, y1, az};
      for (const GlassVertex& v : {a, b, c, a, c, d}) vertices[n++] = v;
    };
    quad(-0.402f, 0.5f, 0.406f, 0.5f, 0.117f, 0.883f);
    quad(0.406f, -0.5f, -0.402f, -0.5f, 0.117f, 0.883f);
    quad(0.5f, 0.403f, 0.5f, -0.402f, 0.117f, 0.883f);
    quad(-0.5f, -0.402f, -0.5f, 0.403f, 0.117f, 0.883f);
    // Corners on z = +0.5, then the other faces a quarter turn at a time.
    const float c[2][3] = {{-0.166f, 0.333f, 0.5f}, {0.166f, 0.666f, 0.5f}};
    for (int face = 0; face < 4; ++face)
      for (int k = 0; k < 2; ++k) {
        float x = c[k][0], z = c[k][2];
        for (int t = 0; t < face; ++t) {
          // One quarter turn about y sends (x, z) to (z, -x): the first corner (-0.166, 0.5)
          // becomes (0.5, 0.166) on face 1 and (0.166, -0.5) on face 2.
          const float nx = z, nz = -x;
          x = nx, z = nz;
        }
        points[face * 2 + k] = VEC4{x, c[k][1], z, 1.0f};
      }
    record = GDE_DrawRecord{};
    record.centre = VEC4{0.0f, 0.5f, 0.0f, 1.0f};
    record.triangleCount = 8;
    // The field carries the slot number itself, not an address, so it must not be followed as a
    // pointer here.
    record.material = reinterpret_cast<GDE_Material*>(kGlassTexture);
    record.centroids = points;
    record.triangles = reinterpret_cast<uint8_t*>(vertices);
  }
};
const Glass& GlassData() {
  static const Glass glass;
  return glass;
}

MobyType* FindHealthType() {
  const MobyLevel* level = MOBY_GetLevel();
  for (uint32_t t = 0; level && t < level->typeCount; ++t)
    if (level->types[t].name == kPowerupHealth) return &level->types[t];
  return nullptr;
}

// Accepts a null pickup, so callers can pass a spawn result straight in.
void SetUpPickup(Moby* pickup, Moby* crate, uint8_t type, const WeaponLevel* level) {
  if (!pickup) return;
  auto* p = static_cast<PowerupAmmoPvars*>(pickup->pvars);
  if (p) {
    // The amount is kept in one byte, so a weapon's ammoPerPickup has to stay at 255 or below;
    // without level info the pickup holds 0.
    p->ammoAmnt = level ? uint8_t(level->ammoPerPickup) : 0;
    p->ammoType = type;
  }
  pickup->matrix.m[12] = crate->matrix.m[12];
  pickup->matrix.m[13] = crate->matrix.m[13] + 0.2f;
  pickup->matrix.m[14] = crate->matrix.m[14];
}

Signature PickupForm(uint32_t weapon) {
  const WeaponLevel* l = WEAPON_GetLevelInfo(weapon, PLAYER_GetSlot(&heroObject));
  return l ? l->ammoPickupForm : 0;
}

}  // namespace

const MobyClass Crate_Class = {"Crate", CrateInit, NoDestroy, NoUpdate, Crate_Damage,
                               "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen;",
                               sizeof(CratePvars), sizeof(GridHandle), CrateShared_GetBounds, nullptr, nullptr,
                               nullptr, TypeLoad<&s_Crate>, nullptr, nullptr, CRATE_CLASS_FLAGS, nullptr, nullptr,
                               Frame<&s_Crate>, Animate<&s_Crate>, nullptr, nullptr, PreInit<&s_Crate>,
                               PostInit<&s_Crate>};

const MobyClass CrateAmmo_Class = {
    "CrateAmmo", AmmoInit, NoDestroy, NoUpdate, CrateAmmo_Damage,
    "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Toggle major; Toggle minor; u8 "
    "noAmmoType1; u8 noAmmoType2; u8 onlyAmmoType; Toggle validIM; Toggle validDM; Toggle validCTF; u8 pad[8];",
    sizeof(CrateAmmoPvars), sizeof(GridHandle), CrateShared_GetBounds, nullptr, nullptr, nullptr,
    TypeLoad<&s_Ammo>, nullptr, nullptr, CRATE_CLASS_FLAGS, nullptr, nullptr, Frame<&s_Ammo>, Animate<&s_Ammo>,
    nullptr, nullptr, PreInit<&s_Ammo>, PostInit<&s_Ammo>};

const MobyClass CrateHealth_Class = {
    "CrateHealth", CrateHealth_Init, CrateHealth_Destroy, nullptr, CrateHealth_Damage,
    "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Moby *pPowerup; Toggle validIM; Toggle "
    "validDM; Toggle validCTF; u8 pad[9];",
    sizeof(CrateHealthPvars), sizeof(GridHandle), CrateShared_GetBounds, nullptr, nullptr, nullptr,
    TypeLoad<&s_Health>, nullptr, nullptr, CRATE_CLASS_FLAGS, nullptr, nullptr, CrateHealth_Frame,
    Animate<&s_Health>, nullptr, nullptr, PreInit<&s_Health>, PostInit<&s_Health>};

CrateGroup* Crate_Group() { return &s_Crate; }
CrateGroup* CrateAmmo_Group() { return &s_Ammo; }
CrateGroup* CrateHealth_Group() { return &s_Health; }

// ---- Crate -----------------------------------------------------------------------------------

int32_t Crate_Damage(Moby* crate, int32_t kind, int32_t, const VEC4*, const VEC4*, Moby*, float) {
  // A crate already broken answers 1 here, so a second hit can't spill its bolts again.
  if (!(crate->flags & MOBY_FLAG_ACTIVE)) return 1;
  // Kinds 6 and 7 leave the crate standing and untouched.
  if (kind == 6 || kind == 7) return 1;
  CrateShared_RemoveMoby(&s_Crate, crate);
  LEVEL_SetMobyGonePermanent(crate);
  // Kinds 10 and 11 still pay out the bolts but skip the break effect and the chunks.
  if (kind == 10 || kind == 11) {
    BoltController_SpewBolts(crate);
  } else {
    CrateShared_Break(crate);
    CrateChunkController_Spawn(crate, kChunksCrate);
    BoltController_SpewBolts(crate);
    crate->state = 2;
  }
  MOBY_DestroyMoby(crate, 1);
  return MOBY_DAMAGE_KILLED;
}

// ---- CrateAmmo -------------------------------------------------------------------------------

int32_t CrateAmmo_Damage(Moby* crate, int32_t kind, int32_t, const VEC4*, const VEC4*, Moby*, float) {
  if (kind == 6 || kind == 7) return 1;
  // Kinds 10 and 11 only silence the break; the pickup is still dropped.
  CrateAmmo_Break(crate, 0, kind == 10 || kind == 11, 0);
  return MOBY_DAMAGE_KILLED;
}

// Breaks the crate and drops one pickup, sometimes two of the same type. A nonzero silent skips
// the chunks and the break effect, and a nonzero keepBatch leaves the crate in s_Ammo.
int32_t CrateAmmo_Break(Moby* crate, uint8_t, uint8_t silent, uint8_t keepBatch) {
  // The factor is 2 to the power -31, so a 31-bit rand() maps to 0 through 1 and about one break
  // in ten asks for two pickups.
  const float r = float(std::rand()) * 4.6566123e-10f;
  const int32_t count = r < 0.1f ? 2 : 1;
  if (!silent) {
    CrateChunkController_Spawn(crate, kChunksAmmo);
    CrateShared_Break(crate);
  }
  uint8_t type = 0;
  Moby* first = CrateAmmo_SpawnPickup(crate, &type, &heroObject);
  // Type 0 means that no pickup was spawned, which leaves level null and rules out the second one
  // as well.
  const WeaponLevel* level = type ? WEAPON_GetLevelInfo(type, PLAYER_GetSlot(&heroObject)) : nullptr;
  SetUpPickup(first, crate, type, level);
  if (count == 2 && first && level)
    SetUpPickup(MOBY_SpawnByClassRecycling(kPowerupAmmo, level->ammoPickupForm, crate), crate, type, level);
  MOBY_DestroyMoby(crate, 1);
  if (!keepBatch) CrateShared_RemoveMoby(&s_Ammo, crate);
  return 1;
}

// Tries the crate's fixed type first, if the player owns that weapon, then up to eight random
// choices. The type is written out together with the pickup, or as 0 when nothing could be
// spawned.
Moby* CrateAmmo_SpawnPickup(Moby* crate, uint8_t* ammoType, Player* player) {
  const CrateAmmoPvars* p = AmmoPv(crate);
  if (p->onlyAmmoType && WEAPON_IsOwnedByPlayer(player, p->onlyAmmoType)) {
    if (Moby* m = MOBY_SpawnByClassRecycling(kPowerupAmmo, PickupForm(p->onlyAmmoType), crate)) {
      *ammoType = p->onlyAmmoType;
      return m;
    }
  }
  // Two entries come from the level data and the eight tries add one each, which fills the array
  // exactly.
  uint8_t excluded[10] = {p->noAmmoType1, p->noAmmoType2};
  for (uint8_t i = 0; i < 8; ++i) {
    // Passes only the filled part of the list: 2 entries on the first try, 9 on the last.
    const uint8_t type = CrateAmmo_PickAmmoType(crate, player, excluded, uint8_t(i + 2));
    if (type) {
      if (Moby* m = MOBY_SpawnByClassRecycling(kPowerupAmmo, PickupForm(type), crate)) {
        *ammoType = type;
        return m;
      }
    }
    // A type whose spawn failed isn't picked again. A 0 stored here excludes nothing, because
    // candidate ids start at 2.
    excluded[i + 2] = type;
  }
  *ammoType = 0;
  return nullptr;
}

// Picks at random from the strictest pass that finds a candidate. Pass 0 wants an owned weapon,
// not reported as full, whose ammo is below its maximum; pass 1 drops the ammo comparison; pass 2
// takes any weapon that uses ammo. The excluded list holds in all three.
uint8_t CrateAmmo_PickAmmoType(Moby*, Player* player, const uint8_t* excluded, uint8_t excludedCount) {
  const int32_t slot = PLAYER_GetSlot(player);
  // Room for each id from 2 to 14, so a pass that accepts them all still fits.
  uint8_t candidates[13];
  for (int pass = 0; pass < 3; ++pass) {
    uint32_t count = 0;
    for (uint8_t id = 2; id <= 14; ++id) {
      bool skip = !WEAPON_UsesAmmo(id);
      for (uint8_t k = 0; k < excludedCount && !skip; ++k) skip = excluded[k] == id;
      if (skip) continue;
      const bool owned = WEAPON_IsOwnedByPlayer(player, id) && !WEAPON_IsOwnedFull(id, slot);
      if (pass == 0) {
        const WeaponInfo* info = WEAPON_GetInfo(id, slot);
        const WeaponLevel* level = WEAPON_GetLevelInfo(id, slot);
        if (!owned || !info || !level || info->ammo >= level->maxAmmo) continue;
      } else if (pass == 1 && !owned) {
        continue;
      }
      candidates[count++] = id;
    }
    // With ids 3 and 7 left and a rand() of 5, 5 % 2 is 1 and the result is 7. An empty pass moves
    // on without dividing by zero.
    if (count) return candidates[uint32_t(std::rand()) % count];
  }
  return 0;
}

// ---- CrateHealth -----------------------------------------------------------------------------

int32_t CrateHealth_Init(Moby* crate) {
  // Found once and then reused by later crates; while the level has no such type, each crate's
  // init searches again.
  if (!s_HealthType) s_HealthType = FindHealthType();
  HealthPv(crate)->pPowerup = nullptr;
  crate->state = 0;
  CrateShared_InitMoby(&s_Health, crate);
  return 1;
}

void CrateHealth_Destroy(Moby* crate) { HealthPv(crate)->pPowerup = nullptr; }
// Makes the crate forget its orb without destroying it; the next frame within range then spawns a
// new one.
void CrateHealth_ClearPowerup(Moby* crate) {
  if (crate && crate->pvars) HealthPv(crate)->pPowerup = nullptr;
}

void CrateHealth_Frame(MobyType* type) {
  if (s_Health.type != type) return;
  CrateShared_RegisterDraw(&s_Health);
  // Without a view camera the batch is still registered, but orbs and glass are left as they are.
  if (!CAM_GetViewCamera()) return;
  Moby* m = type->instances;
  for (uint32_t i = 0; m && i < type->instanceCount; ++i, ++m) {
    // The low three flag bits must be exactly 1: flags of 9 pass, while 3 is skipped.
    if ((m->flags & 7) != 1) continue;
    if (CrateShared_CameraWithin(m, kShowDistance)) {
      CrateHealth_ShowPowerup(m);
    } else if (Moby* orb = HealthPv(m)->pPowerup) {
      // Out of range the orb is destroyed and its pointer cleared together, so ShowPowerup neither
      // moves a dead moby nor fails to make a new one when the camera returns.
      MOBY_DestroyMoby(orb, 0);
      HealthPv(m)->pPowerup = nullptr;
    }
  }
}

void CrateHealth_ShowPowerup(Moby* crate) {
  CrateHealthPvars* p = HealthPv(crate);
  // The orb is created once and kept. If the spawn returns null, the next frame in range tries
  // again, and the glass is queued either way.
  if (!p->pPowerup && s_HealthType) {
    const Signature form = s_HealthType->forms && s_HealthType->formCount ? s_HealthType->forms[0].name : 0;
    p->pPowerup = MOBY_SpawnRecycling(s_HealthType, form, crate);
    if (p->pPowerup) PowerupHealth_SetParent(p->pPowerup, crate);
  }
  if (Moby* orb = p->pPowerup) {
    // Copied on each shown frame, so the orb stays inside a crate that moves; only the position is
    // taken, not the rotation.
    orb->matrix.m[12] = crate->matrix.m[12];
    orb->matrix.m[13] = crate->matrix.m[13];
    orb->matrix.m[14] = crate->matrix.m[14];
  }
  CrateHealth_QueueGlass(crate);
}

void CrateHealth_QueueGlass(Moby* crate) { SORT_QueueTranslucent(&crate->matrix, &GlassData().record, 0, 0); }

int32_t CrateHealth_Damage(Moby* crate, int32_t kind, int32_t, const VEC4*, const VEC4*, Moby*, float) {
  // Ignores no kind of hit, unlike the other two crates, and only kind 11 breaks it silently.
  CrateHealth_Break(crate, 0, kind == 11, 0);
  return MOBY_DAMAGE_KILLED;
}

void CrateHealth_Break(Moby* crate, uint8_t, uint8_t silent, uint8_t keepBatch) {
  if (!silent) {
    CrateShared_Break(crate);
    CrateChunkController_Spawn(crate, kChunksHealth);
  }
  CrateHealth_Remove(crate, keepBatch);
}

// Lets go of the orb, then destroys the crate; Break ends here after its effects. A nonzero
// keepBatch leaves the crate in s_Health.
void CrateHealth_Remove(Moby* crate, uint8_t keepBatch) {
  CrateHealthPvars* p = HealthPv(crate);
  if (Moby* orb = p->pPowerup) {
    // Cleared before the release, so the crate no longer refers to the orb once
    // PowerupHealth_Release has it.
    p->pPowerup = nullptr;
    PowerupHealth_Release(orb);
  }
  MOBY_DestroyMoby(crate, 1);
  if (!keepBatch) CrateShared_RemoveMoby(&s_Health, crate);
}
