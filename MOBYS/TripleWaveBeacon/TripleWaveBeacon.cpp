/*
 * Plants beacons, drives their wave cycle and fade, and carries them along with a platform.
 * Spawning runs Init, which wipes the private data, so Spawn writes the owner and platform only
 * afterwards. Update counts its own calls and ignores the time step; the state byte selects both
 * the next ring and the fade. Destroy takes the beacon's entry out of the grid that Init linked it
 * into.
 */
#include "MOBYS/TripleWaveBeacon/TripleWaveBeacon.h"

#include <algorithm>
#include <cmath>

#include "MOBYS/ElectroshockWave/ElectroshockWave.h"
#include "MOBYS/enemy_grid.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/matrix.h"

namespace {

constexpr float kLife = 270.0f;
constexpr float kWaveInterval = 45.0f;
constexpr float kWaveLift = 0.2f;
constexpr float kFadeStep = 17.0f;
constexpr float kUnitTolerance = 0.00001f;
constexpr uint32_t kPlatformClassFlag = 0x8;
constexpr uint32_t kLinksOwnEntry = 0x1000;
constexpr uint16_t kEntryBits = 0x10;
constexpr float kZeroSq = 2.3841858e-7f;

TripleWaveBeaconPrivate* Priv(Moby* m) { return static_cast<TripleWaveBeaconPrivate*>(m->privateData); }

// The platform's matrix is inverted as a rigid one, which holds only for unit rows. A row scaled
// by 2 has a squared length of 4 and is refused.
bool UnitRows(const MATRIX4& m) {
  for (int r = 0; r < 3; ++r)
    if (std::fabs(V3LenSq(WEAPON_Row(m, r)) - 1.0f) > kUnitTolerance) return false;
  return true;
}
bool Follows(const Moby* platform) {
  return platform->type && platform->type->mobyClass && (platform->type->mobyClass->flags & kPlatformClassFlag);
}
void StartFade(Moby* moby) {
  moby->flags |= MOBY_FLAG_FADE;
  moby->colour = 0xFFFFFFFFu;
  moby->state = BEACON_FADING;
}

}  // namespace

Moby* TripleWaveBeacon_Spawn(Player* hero, const VEC3* position, Moby* platform) {
  const float heading = WEAPON_Uniform(0.0f, 6.2831855f);
  // The heading turns about y only. Heading 0 gives forward (0, 0, 1), side (1, 0, 0) and up (0,
  // 1, 0).
  const VEC3 forward{std::sin(heading), 0.0f, std::cos(heading)};
  VEC3 side = V3Cross(VEC3{0.0f, 1.0f, 0.0f}, forward);
  if (V3LenSq(side) >= kZeroSq) side = V3Scale(side, 1.0f / std::sqrt(V3LenSq(side)));
  const VEC3 up = V3Cross(forward, side);
  MATRIX4 m{};
  m.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  m.row[1] = VEC4{up.x, up.y, up.z, 0.0f};
  m.row[2] = VEC4{forward.x, forward.y, forward.z, 0.0f};
  m.row[3] = VEC4{position->x, position->y, position->z, 1.0f};
  MobyType* type = WEAPON_FindLevelType(TRIPLE_WAVE_BEACON_SIG);
  if (!type) return nullptr;
  Moby* beacon = MOBY_SpawnMoby(type, TRIPLE_WAVE_BEACON_SIG, &m, 255);
  if (!beacon || !beacon->privateData) return nullptr;
  TripleWaveBeaconPrivate* b = Priv(beacon);
  b->owner = hero;
  b->floor = nullptr;
  if (platform && Follows(platform) && UnitRows(platform->matrix)) {
    b->floor = platform;
    MTX_ToMtx34(&b->floorMatrix, &platform->matrix);
    MATRIX4 inverse = platform->matrix;
    MTX_InvertRigid(&inverse, &platform->matrix);
    // Beacon times inverse platform gives the beacon's place in platform space. Update multiplies
    // by the platform's current matrix to get back to the world, so the order of the factors
    // matters.
    MTX_MulTo34(&b->localMatrix, &beacon->matrix, &inverse);
  }
  return beacon;
}

int32_t TripleWaveBeacon_Init(Moby* moby) {
  TripleWaveBeaconPrivate* b = Priv(moby);
  *b = TripleWaveBeaconPrivate{};
  ENEMYGRID_InitNode(&b->gridEntry, moby);
  // Linked only when the moby has bounds (and the grids are built).
  ENEMYGRID_Link(&b->gridEntry, moby, kEntryBits);
  moby->flags |= kLinksOwnEntry;
  moby->unk70 = kLife;
  b->fadeAlpha = 255.0f;
  // Half an interval, 22.5, puts the first wave in update 23. Later ones follow every 45: 68, 113,
  // 158, 203 and 248.
  b->waveTimer = kWaveInterval * 0.5f;
  return MOBY_INIT_CREATED;
}

void TripleWaveBeacon_Destroy(Moby* moby) {
  // A beacon without bounds was never linked: only a linked entry is taken out of its list.
  GridNode& node = Priv(moby)->gridEntry;
  GRID_Unlink(&node);
  // Null links mark the entry as being in no list.
  node.next = nullptr;
  node.prev = nullptr;
}

void TripleWaveBeacon_Update(Moby* moby, float) {
  TripleWaveBeaconPrivate* b = Priv(moby);
  if (moby->state != BEACON_FADING) {
    moby->unk70 -= 1.0f;
    if (moby->unk70 <= 0.0f) StartFade(moby);
  } else {
    // Alpha falls by 17 per update, so 255 takes 15 updates to reach 0; the update after that
    // destroys the beacon.
    if (b->fadeAlpha == 0.0f) {
      MOBY_DestroyMoby(moby, 1);
      return;
    }
    b->fadeAlpha = std::max(b->fadeAlpha - kFadeStep, 0.0f);
    moby->colour = (moby->colour & 0x00FFFFFFu) | uint32_t(int32_t(b->fadeAlpha)) << 24;
  }
  if (Moby* floor = b->floor) {
    // A lost platform starts the fade at once and sends no more waves. This branch runs again in
    // each later update and resets the colour to opaque, while fadeAlpha keeps falling towards the
    // end.
    if (!(floor->flags & MOBY_FLAG_ACTIVE) || (floor->flags & (MOBY_FLAG_DYING | 0x8))) {
      StartFade(moby);
      return;
    }
    if (Follows(floor)) {
      MTX34_MulToMtx(&moby->matrix, &b->localMatrix, &floor->matrix);
      MTX_ToMtx34(&b->floorMatrix, &floor->matrix);
    }
  }
  b->waveTimer -= 1.0f;
  if (b->waveTimer > 0.0f) return;
  b->waveTimer = kWaveInterval;
  // The lift follows the beacon's own up row, so it tilts with the platform.
  const VEC3 origin = V3MulAdd(WEAPON_Row(moby->matrix, 3), WEAPON_Row(moby->matrix, 1), kWaveLift);
  const VEC3 forward = WEAPON_Row(moby->matrix, 2);
  switch (moby->state) {
    case BEACON_NEXT_DAMAGE:
      ElectroshockWave_Spawn(&origin, &forward, 1, 0);
      moby->state = BEACON_NEXT_BURN;
      break;
    case BEACON_NEXT_BURN:
      ElectroshockWave_Spawn(&origin, &forward, 2, 0);
      moby->state = BEACON_NEXT_POISON;
      break;
    case BEACON_NEXT_POISON:
      ElectroshockWave_Spawn(&origin, &forward, 3, 0);
      moby->state = BEACON_NEXT_DAMAGE;
      break;
    // A fading beacon still restarts its timer but sends nothing.
    default:
      break;
  }
}

const MobyClass TripleWaveBeacon_Class = {.name = "TripleWaveBeacon",
                                          .init = TripleWaveBeacon_Init,
                                          .destroy = TripleWaveBeacon_Destroy,
                                          .update = TripleWaveBeacon_Update,
                                          .privateSize = sizeof(TripleWaveBeaconPrivate)};
