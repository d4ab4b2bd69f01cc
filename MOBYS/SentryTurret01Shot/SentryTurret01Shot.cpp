/*
 * Flies a bolt along its frame's third row by a fixed step per update. Spawn traces the whole
 * flight line once and stores how far off the first obstacle lies. Each update then moves the
 * bolt, adds up the distance travelled and tests a short segment around it, first against the
 * collision grid and then against the controller's members. Spawn has to set the stored distance
 * before the first update, because the 0 written by Init would end the shot at once. The draw key
 * is shared by all shots and receives its texture slot when the type loads.
 */
#include "MOBYS/SentryTurret01Shot/SentryTurret01Shot.h"

#include <cmath>
#include <cstdlib>

#include "CORE/enemy_tier.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/draw.h"
#include "ENGINE/sort.h"
#include "SHARED/maths.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/RobotShrapnel/RobotShrapnel.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "MOBYS/SentryTurret01Shot/SentryTurret01Shot";
// Units per update, not per second: Update ignores its time argument, so at an assist scale of 1
// the full 45 units take about 135 updates.
constexpr float kStep = 0.333333f;
// Half of a 1-unit test segment. At scale 1 a step is a third of that, so successive segments
// overlap and leave no gap along the path.
constexpr float kHalfSegment = 0.5f;
constexpr int32_t kTier = 1;
constexpr int32_t kMaxFound = 10;
constexpr uint32_t kKeyTextureBits = 0x7FFu << 16;
constexpr float kPi = 3.14159265f;

uint32_t s_DrawKey = 0x58000045u;

SentryTurret01ShotPvars* Pv(Moby* m) { return static_cast<SentryTurret01ShotPvars*>(m->pvars); }
// With a RAND_MAX of 2^31 - 1 this spans 0 to 1, and 1 itself can come out because the conversion
// to float rounds the largest values up.
float Random01() { return float(std::rand()) * 0x1p-31f; }
float Between(float lo, float hi) { return lo + Random01() * (hi - lo); }
VEC3 Pos(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Row2(const Moby* m) { return {m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]}; }

// The firing turret's grid entry is out of the shot's own tests.
void MarkParent(Moby* m, bool out) {
  // Calls come in pairs around a query, true before and false after; without the second one the
  // turret would stay marked as out of queries.
  if (Moby* turret = MOBY_LinkedAs(Pv(m)->pParent, &SentryTurret01_Class)) SentryTurret01_MarkOutOfQueries(turret, out);
}

void NoDestroy(Moby*) {}
const float kNoShares[11] = {};

}  // namespace

const MobyClass SentryTurret01Shot_Class = {
    "SentryTurret01Shot", SentryTurret01Shot_Init, NoDestroy, SentryTurret01Shot_Update, SentryTurret01Shot_Damage,
    "Particle *pLength; Particle *pSphere; Moby *pController; Moby *pParent; f32 distTravelled; f32 collDist; u32 "
    "pad[2];",
    sizeof(SentryTurret01ShotPvars), 0, nullptr, nullptr, nullptr, nullptr, SentryTurret01Shot_TypeLoad, kNoShares,
    kNoShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Returns null after a warning when the level lacks the type or no moby can be spawned, so a
// caller has to check the result.
Moby* SentryTurret01Shot_Spawn(const MATRIX4* frame, Moby* parent, Moby* controller) {
  MobyType* type = DEBRIS_FindLevelType("SentryTurret01Shot");
  Moby* shot = type ? MOBY_SpawnMoby(type, 0, frame, 255) : nullptr;
  if (!shot) {
    ERR_SetContext(ERR_WARNING, "SentryTurret01Shot_Spawn", kPath, __LINE__, "");
    ERR_Report("Failed to create SentryTurret01Shot. Try reserving more.");
    return nullptr;
  }
  SentryTurret01ShotPvars* p = Pv(shot);
  p->pParent = parent;
  p->pController = controller;
  const VEC3 at = Pos(shot), f = Row2(shot);
  GeomSegment line;
  line.start = at;
  line.end = {at.x + f.x * SENTRYSHOT_RANGE, at.y + f.y * SENTRYSHOT_RANGE, at.z + f.z * SENTRYSHOT_RANGE};
  line.delta = {line.end.x - at.x, line.end.y - at.y, line.end.z - at.z};
  float fraction = 1.0f;
  MarkParent(shot, true);
  const int32_t hit = COLL_LosBetween(&line, &fraction, nullptr);
  MarkParent(shot, false);
  // The fraction is the part of the line before the obstacle, so 0.4 gives 18 units. Without a
  // hit, 1000 lies beyond the range and the range test ends the flight instead.
  p->collDist = hit ? SENTRYSHOT_RANGE * fraction : 1000.0f;
  return shot;
}

int32_t SentryTurret01Shot_Init(Moby* m) {
  Pv(m)->distTravelled = 0.0f;
  Pv(m)->collDist = 0.0f;
  return MOBY_INIT_CREATED;
}

int32_t SentryTurret01Shot_Damage(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return 0; }

// Returns 1 when the shot must end, having damaged at most one moby. Distances are looked at last,
// so a target reached on the final step is still hurt.
int32_t SentryTurret01Shot_CheckHit(Moby* m) {
  SentryTurret01ShotPvars* p = Pv(m);
  const VEC3 at = Pos(m), f = Row2(m);
  const VEC3 start{at.x - f.x * kHalfSegment, at.y - f.y * kHalfSegment, at.z - f.z * kHalfSegment};
  const VEC3 end{at.x + f.x * kHalfSegment, at.y + f.y * kHalfSegment, at.z + f.z * kHalfSegment};
  VEC3 dir{end.x - start.x, end.y - start.y, end.z - start.z};
  float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  // A frame whose forward row is almost zero would make the division below blow up, so a fixed
  // unit direction with length 0 is queried instead.
  if (length * length < 0x1p-22f) {
    dir = {0.0f, 1.0f, 0.0f};
    length = 0.0f;
  } else {
    dir = {dir.x / length, dir.y / length, dir.z / length};
  }
  Moby* found[kMaxFound];
  MarkParent(m, true);
  const int32_t n = COLL_GridLineQuery(found, kMaxFound, &start, &dir, 0x129, 0x101, 0x3E, 1, length);
  MarkParent(m, false);
  const float damage = ENEMY_TierDamage(kTier);
  const VEC4 at4{at.x, at.y, at.z, 1.0f};
  const VEC4 dir4{f.x, f.y, f.z, 0.0f};
  // Mobys without a damage handler are passed over here, yet their presence in n still ends the
  // shot at the last line.
  for (int32_t i = 0; i < n; ++i) {
    Moby* victim = found[i];
    if (victim->type && victim->type->damage) {
      victim->type->damage(victim, 1, 1, &at4, &dir4, m, damage);
      return 1;
    }
  }
  if (Moby* controller = EnemyController_Resolve(p->pController)) {
    Moby* member = EnemyController_FindMemberOnLine(controller, p->pParent, &start, &end);
    if (member && member->type && member->type->damage) {
      member->type->damage(member, 1, 1, &at4, nullptr, m, damage);
      return 1;
    }
  }
  // The conditional operator binds weaker than ||, so the whole chain of tests selects 1 or 0.
  return p->distTravelled >= p->collDist || p->distTravelled >= SENTRYSHOT_RANGE || n > 0 ? 1 : 0;
}

void SentryTurret01Shot_Update(Moby* m, float) {
  SentryTurret01ShotPvars* p = Pv(m);
  const float s = kStep * GS_AssistSpeedScale();
  // The same s moves the bolt and is added to distTravelled, which matches the real path only
  // while the forward row has unit length.
  m->matrix.m[12] += m->matrix.m[8] * s;
  m->matrix.m[13] += m->matrix.m[9] * s;
  m->matrix.m[14] += m->matrix.m[10] * s;
  DRAW_AddLayerCallback(SentryTurret01Shot_Draw, m, 0);
  p->distTravelled += s;
  // Stale links are dropped before CheckHit, which would otherwise mark a dying or inactive turret
  // and search a dying controller.
  if (p->pParent && ((p->pParent->flags & MOBY_FLAG_DYING) || !(p->pParent->flags & MOBY_FLAG_ACTIVE)))
    p->pParent = nullptr;
  if (p->pController && (p->pController->flags & MOBY_FLAG_DYING)) p->pController = nullptr;
  if (SentryTurret01Shot_CheckHit(m)) MOBY_DestroyMoby(m, 1);
}

void SentryTurret01Shot_Draw(DRAW_View* view, void* user) {
  const Moby* m = static_cast<const Moby*>(user);
  const VEC3 at = Pos(m), f = Row2(m);
  const VEC3 p{at.x + f.x * 0.2f, at.y + f.y * 0.2f, at.z + f.z * 0.2f};
  for (int i = 0; i < 3; ++i) {
    // Sizes and angle are rolled anew for each quad on each draw, which makes the glow flicker and
    // advances the shared std::rand sequence.
    const float w = Between(0.5f, 0.75f), h = Between(0.2f, 0.5f), a = Between(-kPi, kPi);
    DRAW_ProjectedQuadEx(view, &p, s_DrawKey, 0xFFFFFFFFu, 0, w, h, std::cos(a), std::sin(a), 0.0f, 1.0f, 0.0f,
                         0.5f);
  }
}

void SentryTurret01Shot_TypeLoad(MobyType*) {
  // Clearing bits 16 to 26 first lets a later load replace the slot, and the second mask keeps a
  // large slot out of the other bits. Slot 5 gives 0x58050045.
  s_DrawKey = (s_DrawKey & ~kKeyTextureBits) | ((uint32_t(TEXSIG_Slot(183)) << 16) & kKeyTextureBits);
}

uint32_t SentryTurret01Shot_DrawKey() { return s_DrawKey; }
