/*
 * Runs a group of enemy mobys that fight the hero together. Members join a fixed table with Add
 * and pass the slot it returns to later calls; those that ask to attack are sent to an inner ring
 * round the hero, up to a maximum, and the rest of the askers to an outer ring. Each frame goes in
 * a fixed order: destroy trigger, area fade, ranking, the members' own updates, then the
 * corrections of position, which work on where those updates left the members. Requests and grants
 * are bits in the member flags, and requestCount is a running total that the request, release and
 * remove calls keep in step.
 */
#include "MOBYS/EnemyController/EnemyController.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/behaviors/navigate.h"
#include "CORE/hero_target.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/trigger.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/error.h"
#include "SHARED/signature.h"

namespace {

constexpr const char* kPath = "MOBYS/EnemyController/EnemyController";
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kArrival = 0.3f;
// Head start, in units of distance, for a member that already holds an attack place.
constexpr float kRankAdvantage = 1.0f;
constexpr float kAnchorTolerance = 0.5f;
// 255 / 8.5 is 30, so a full fade takes 30 updates.
constexpr float kFadeStep = 8.5f;
constexpr uint8_t kBorderFrames = 30;
// Pi / 4, an eighth of a turn between neighbours on the inner ring; the outer ring uses half of
// that.
constexpr float kInnerSpacing = 0.785398f;
constexpr float kOuterSpacing = 0.392699f;
constexpr float kInnerProbe = 2.1f;
constexpr float kFreeAngleProbe = 0.75f;
constexpr float kPushProbe = 0.75f;
// Sphere tests per frame, whatever the number of members, so the cost stays level.
constexpr uint32_t kCollideBatch = 8;
constexpr int32_t kHeroFirstPerson = 35;

EnemyControllerPvars* Pvars(Moby* controller) { return static_cast<EnemyControllerPvars*>(controller->pvars); }

// The signature of the one controller that may run without an update area unreported.
Signature QuietControllerUid() {
  // Hashed on the first call and kept for later ones.
  static const Signature uid = SIG_CalcCaseInsensitiveSignature("Setup19EnemyController");
  return uid;
}

// Brings an angle into [-pi, pi). After fmod it lies within one turn either side of zero, so a
// single correction is enough: 3.5 becomes -2.783.
float Wrap(float a) {
  a = std::fmod(a, kTwoPi);
  if (a >= kPi) a -= kTwoPi;
  else if (a < -kPi) a += kTwoPi;
  return a;
}

// Clears before it sets, so a bit given in both masks ends up set. Empty slots are skipped.
void SetMemberFlags(EnemyControllerState* s, uint32_t clear, uint32_t set) {
  for (EnemyControllerMember& m : s->members) {
    if (m.moby) m.moby->flags = (m.moby->flags & ~clear) | set;
  }
}

VEC3 HeroTargetPosition() {
  VEC4 p;
  HERO_GetPosition(&p);
  return {p.x, p.y, p.z};
}

VEC3 Position(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }

// For use after a member's matrix has been written directly, so that its class's moved hook, if
// there is one, gets to run.
void CallMoved(Moby* m) {
  const MobyClass* cls = m->type ? m->type->mobyClass : nullptr;
  if (cls && cls->moved) cls->moved(m);
}

// The line is passed in so that the report names the caller's line and not one in this helper.
void Report(int severity, const char* function, int line, const char* format, Signature uid) {
  ERR_SetContext(severity, function, kPath, line, "");
  ERR_Report(format, BOG_SignatureName(uid));
}

// Being in either area counts. The first must not be null, which UpdateArea checks; the second is
// optional. This tests the hero object's own matrix, while the destroy trigger uses
// HERO_GetPosition.
bool HeroInsideArea(const EnemyControllerPvars* p) {
  const VEC3 hero{heroObject.matrix.m[12], heroObject.matrix.m[13], heroObject.matrix.m[14]};
  return TRIGGER_IsPointInside(p->updateArea, &hero) || (p->updateArea2 && TRIGGER_IsPointInside(p->updateArea2, &hero));
}

void SetTarget(EnemyControllerMember* m, float x, float z) {
  // The target is a ground point: its x is world x and its y is world z. A member without a
  // navigator has no target to set.
  if (m->nav) m->nav->target = {x, z};
}

// The segment test of the line queries: a segment too short for a direction is tested as a
// zero-length segment pointing up.
bool TouchesMember(const Moby* moby, const VEC3* from, const VEC3* to) {
  const MobyForm* form = MOBY_GetForm(moby);
  if (!form || !form->prims[0]) return false;
  VEC3 d{to->x - from->x, to->y - from->y, to->z - from->z};
  float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
  float len = 0.0f;
  if (len2 < 0x1p-22f) {
    d = {0.0f, 1.0f, 0.0f};
  } else {
    len = std::sqrt(len2);
    d = {d.x / len, d.y / len, d.z / len};
  }
  return COLL_SegmentTouchesMobyPrims(from, &d, form->prims[0]->prims, form->prims[0]->count, moby, len) != 0;
}

}  // namespace

// ---- Type ------------------------------------------------------------------------------------

const MobyClass EnemyController_Class = {
    "EnemyController", EnemyController_Init, EnemyController_Destroy, EnemyController_Update, nullptr,
    "TriggerLink updateArea; TriggerLink updateArea2; TriggerLink destroyTrigger; f32 firstWaveDist; f32 "
    "secondWaveDist; Toggle envColl; u8 attackingMax; Toggle destroyControllerToo; u8 pad[ 9 ];",
    sizeof(EnemyControllerPvars), sizeof(EnemyControllerState), nullptr, EnemyController_FixLinks, nullptr, nullptr,
    nullptr, nullptr, nullptr, MOBY_CLASS_NO_ANIMATE | MOBY_CLASS_NO_DRAW, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr};

Moby* EnemyController_Resolve(Moby* link) { return MOBY_LinkedAs(link, &EnemyController_Class); }

EnemyControllerState* EnemyController_State(Moby* controller) {
  return controller ? static_cast<EnemyControllerState*>(controller->privateData) : nullptr;
}

// Counts the occupied slots; a null controller gives 0.
uint32_t EnemyController_MemberCount(Moby* controller) {
  const EnemyControllerState* s = EnemyController_State(controller);
  uint32_t n = 0;
  for (uint32_t i = 0; s && i < ENEMYCTL_SLOTS; ++i) n += s->members[i].moby != nullptr;
  return n;
}

// The common guard of the slot calls: a null controller, missing private data or a slot out of
// range gives null. An empty slot within range still gives its record, so the moby in it can be
// null.
EnemyControllerMember* EnemyController_Member(Moby* controller, uint8_t slot) {
  EnemyControllerState* s = EnemyController_State(controller);
  return s && slot < ENEMYCTL_SLOTS ? &s->members[slot] : nullptr;
}

// Empties the member table. Add depends on this, as it looks for null mobys and doesn't write the
// flags of a slot it fills.
void EnemyController_FixLinks(Moby* controller) {
  if (controller->privateData) std::memset(controller->privateData, 0, sizeof(EnemyControllerState));
}

void EnemyController_Destroy(Moby*) {}

int32_t EnemyController_Init(Moby* controller) {
  EnemyControllerPvars* p = Pvars(controller);
  EnemyControllerState* s = EnemyController_State(controller);
  (void)QuietControllerUid();
  if (controller->state != ENEMYCTL_INIT) {
    Report(ERR_FATAL, "EnemyController_Init", __LINE__,
           "Enemy controller \"%s\" doesn't start in the INIT state. It must.", controller->uid);
    return MOBY_INIT_FAILED;
  }
  // With an area the controller stays in INIT, and the first UpdateArea chooses active or dormant
  // by where the hero stands. Without one it becomes active here at full opacity and stays so,
  // because UpdateArea then returns at once.
  if (p->updateArea) {
    MOBY_FixTriggerLink(&p->updateArea);
  } else {
    if (p->envColl) {
      Report(ERR_FATAL, "EnemyController_Init", __LINE__,
             "Enemy controller \"%s\" uses collision and does not have an update area. You NEED to use an update "
             "area",
             controller->uid);
      return MOBY_INIT_FAILED;
    }
    if (controller->uid != QuietControllerUid()) {
      Report(ERR_WARNING, "EnemyController_Init", __LINE__,
             "Enemy controller \"%s\" does not have an update area. You'll get better performance if you give it "
             "one",
             controller->uid);
    }
    controller->unk70 = 255.0f;
    controller->state = ENEMYCTL_ACTIVE;
    SetMemberFlags(s, MOBY_FLAG_HIDDEN | MOBY_FLAG_FADE, 0);
  }
  if (p->destroyTrigger) MOBY_FixTriggerLink(&p->destroyTrigger);
  if (p->updateArea2) MOBY_FixTriggerLink(&p->updateArea2);
  return MOBY_INIT_CREATED;
}

// ---- Membership and attacks ------------------------------------------------------------------

uint8_t EnemyController_Add(Moby* controller, Moby* moby, Navigate* nav, float attackRadius, float idleRadius) {
  EnemyControllerState* s = EnemyController_State(controller);
  if (!s) return ENEMYCTL_NO_SLOT;
  // The whole table is searched for the moby before a free slot is taken, since a free slot may
  // come ahead of its own: with the moby in slot 3 and slot 1 empty, the answer is 3. Adding it
  // again keeps the navigator and radii of the first call.
  for (uint8_t i = 0; i < ENEMYCTL_SLOTS; ++i) {
    if (s->members[i].moby == moby) return i;
  }
  for (uint8_t i = 0; i < ENEMYCTL_SLOTS; ++i) {
    EnemyControllerMember& m = s->members[i];
    if (m.moby) continue;
    m.moby = moby;
    m.nav = nav;
    m.attackRadius = attackRadius;
    m.idleRadius = idleRadius;
    // Goes with UpdateMembers, which calls the member's update from the controller's frame.
    moby->flags |= MOBY_FLAG_OWNER_UPDATES;
    return i;
  }
  ERR_SetContext(ERR_FATAL, "EnemyController_Add", kPath, __LINE__, "");
  ERR_Report("Enemy Controller \"%s\" is full", BOG_SignatureName(controller->uid));
  return ENEMYCTL_NO_SLOT;
}

// Takes the slot by pointer so that the member's own copy becomes ENEMYCTL_NO_SLOT along with the
// removal.
void EnemyController_Remove(Moby* controller, uint8_t* slot) {
  EnemyControllerMember* m = EnemyController_Member(controller, *slot);
  if (!m) return;
  // Has to come before the memset wipes the flag; a count left too high would cost later askers
  // their immediate grant in RequestAttack.
  if (m->flags & ENEMYCTL_WANTS_ATTACK) --EnemyController_State(controller)->requestCount;
  std::memset(m, 0, sizeof *m);
  *slot = ENEMYCTL_NO_SLOT;
}

void EnemyController_RequestAttack(Moby* controller, uint8_t slot) {
  EnemyControllerMember* m = EnemyController_Member(controller, slot);
  // A second request is ignored, so each member is counted once.
  if (!m || (m->flags & ENEMYCTL_WANTS_ATTACK)) return;
  EnemyControllerState* s = EnemyController_State(controller);
  m->flags |= ENEMYCTL_WANTS_ATTACK;
  // Grants at once while there is room. With attackingMax 2, a third asker takes the count to 3
  // and gets only the request flag; RankAttackers may give it a place on a later frame.
  if (++s->requestCount <= Pvars(controller)->attackingMax) {
    m->flags |= ENEMYCTL_ATTACK_GRANTED;
    const VEC3 target = HeroTargetPosition();
    EnemyController_AssignPositions(controller, &target);
  }
}

// Gives up the request and the place together. Nobody is promoted here; the next RankAttackers
// hands the place on.
void EnemyController_ReleaseAttack(Moby* controller, uint8_t slot) {
  EnemyControllerMember* m = EnemyController_Member(controller, slot);
  if (!m || !(m->flags & ENEMYCTL_WANTS_ATTACK)) return;
  m->flags &= ~(ENEMYCTL_WANTS_ATTACK | ENEMYCTL_ATTACK_GRANTED);
  --EnemyController_State(controller)->requestCount;
}

// Gives 0 when the member isn't asking to attack, 1 while it is still on its way, 2 when it has
// arrived and may attack, and 3 when it has arrived but must wait. Arrival is tested per axis,
// within 0.3 in x and in z, and a member without a navigator counts as arrived.
int32_t EnemyController_MemberArrived(Moby* controller, uint8_t slot) {
  EnemyControllerMember* m = EnemyController_Member(controller, slot);
  if (!m || !m->moby || !(m->flags & ENEMYCTL_WANTS_ATTACK)) return 0;
  if (m->nav && (std::fabs(m->moby->matrix.m[12] - m->nav->target.x) > kArrival ||
                 std::fabs(m->moby->matrix.m[14] - m->nav->target.y) > kArrival)) {
    return 1;
  }
  return (m->flags & ENEMYCTL_ATTACK_GRANTED) ? 2 : 3;
}

void EnemyController_GetMemberTarget(Moby* controller, uint8_t slot, VEC2* out) {
  EnemyControllerMember* m = EnemyController_Member(controller, slot);
  // The output is left untouched when there is no member or no navigator, so the caller should
  // fill it beforehand.
  if (m && m->nav) *out = m->nav->target;
}

// The bit is an index from 0 to 7, not a mask; higher ones are ignored. The controller goes
// through Resolve here, unlike in the other slot calls.
void EnemyController_SetMemberFlag(Moby* controller, uint8_t slot, uint8_t bit, uint8_t on) {
  EnemyControllerMember* m = EnemyController_Member(EnemyController_Resolve(controller), slot);
  if (!m || bit > 7) return;
  if (on) m->flags |= uint8_t(1u << bit);
  else m->flags &= uint8_t(~(1u << bit));
}

// Gives the first hit in slot order, which need not be the one nearest the start of the line.
Moby* EnemyController_FindMemberOnLine(Moby* controller, const Moby* exclude, const VEC3* from, const VEC3* to) {
  EnemyControllerState* s = EnemyController_State(controller);
  if (!s) return nullptr;
  for (EnemyControllerMember& m : s->members) {
    if (m.moby && m.moby != exclude && TouchesMember(m.moby, from, to)) return m.moby;
  }
  return nullptr;
}

// The caller's array needs room for ENEMYCTL_SLOTS pointers, as no limit is passed.
int32_t EnemyController_ListMembersOnLine(Moby** out, Moby* controller, const Moby* exclude, const VEC3* from,
                                          const VEC3* to) {
  EnemyControllerState* s = EnemyController_State(controller);
  int32_t n = 0;
  if (!s) return 0;
  for (EnemyControllerMember& m : s->members) {
    if (m.moby && m.moby != exclude && TouchesMember(m.moby, from, to)) out[n++] = m.moby;
  }
  return n;
}

// ---- Attack rings ----------------------------------------------------------------------------

void EnemyController_RankAttackers(Moby* controller, const VEC3* target) {
  EnemyControllerState* s = EnemyController_State(controller);
  const uint8_t max = Pvars(controller)->attackingMax;
  struct Key {
    float key;
    EnemyControllerMember* m;
  } keys[ENEMYCTL_SLOTS];
  uint32_t n = 0;
  for (EnemyControllerMember& m : s->members) {
    if (!m.moby || !(m.flags & ENEMYCTL_WANTS_ATTACK)) continue;
    const float dx = m.moby->matrix.m[12] - target->x, dy = m.moby->matrix.m[13] - target->y,
                dz = m.moby->matrix.m[14] - target->z;
    float key = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Stops two members at similar distances from swapping places every frame. A holder at 5.4
    // ranks as 4.4 and keeps its place against a waiting member at 4.8.
    if (m.flags & ENEMYCTL_ATTACK_GRANTED) key -= kRankAdvantage;
    keys[n++] = {key, &m};
  }
  // Order matters only when there are more requests than places; otherwise the loop below grants
  // them all. The stable sort leaves ties in slot order.
  if (s->requestCount > max) {
    std::stable_sort(keys, keys + n, [](const Key& a, const Key& b) { return a.key < b.key; });
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (s->requestCount <= max || i < max) keys[i].m->flags |= ENEMYCTL_ATTACK_GRANTED;
    else keys[i].m->flags &= ~ENEMYCTL_ATTACK_GRANTED;
  }
  // Run even when no grant has changed, because the hero and the members have moved since the last
  // frame.
  EnemyController_AssignPositions(controller, target);
}

void EnemyController_SpreadAngles(float* angles, EnemyControllerMember** members, uint32_t n,
                                  EnemyControllerMember** anchor, float spacing) {
  // Pushes the angles apart until neighbours are a spacing from each other, working outward from
  // one anchor member so that the group shifts as little as possible. The angles are changed in
  // place, and the anchor is remembered between calls.
  if (n == 0) return;
  float d[ENEMYCTL_SLOTS][ENEMYCTL_SLOTS];
  struct Key {
    float key;
    uint32_t i;
  } keys[ENEMYCTL_SLOTS];
  for (uint32_t i = 0; i < n; ++i) {
    float key = 0.0f;
    for (uint32_t j = 0; j < n; ++j) {
      // Signed turn from i to j. The sum of its sizes is smallest for the member most central to
      // the group.
      d[i][j] = Wrap(angles[j] - angles[i]);
      key += std::fabs(d[i][j]);
    }
    keys[i] = {key, i};
  }
  std::stable_sort(keys, keys + n, [](const Key& a, const Key& b) { return a.key < b.key; });
  uint32_t a0 = keys[0].i;
  // Last time's anchor is kept if its sum is within 0.5 of the best, so the ring doesn't jump when
  // two members are about equally central. The old pointer is only compared, so a null or departed
  // anchor simply gives way to the best.
  for (uint32_t k = 0; k < n && keys[k].key <= keys[0].key + kAnchorTolerance; ++k) {
    if (members[keys[k].i] == *anchor) a0 = keys[k].i;
  }
  *anchor = members[a0];
  uint32_t order[ENEMYCTL_SLOTS];
  float abs[ENEMYCTL_SLOTS];
  for (uint32_t i = 0; i < n; ++i) {
    order[i] = i;
    abs[i] = std::fabs(Wrap(angles[i] - angles[a0]));
  }
  // Nearest to the anchor first, so that a push moves the member farther out and not the one
  // already placed.
  std::stable_sort(order, order + n, [&](uint32_t x, uint32_t y) { return abs[x] < abs[y]; });
  for (uint32_t ia = 0; ia < n; ++ia) {
    const uint32_t a = order[ia];
    for (uint32_t ib = ia + 1; ib < n; ++ib) {
      const uint32_t b = order[ib];
      const float e = d[a][b];
      if (std::fabs(e) >= spacing) continue;
      float shift;
      // Moves b away on the side it is already on: with a spacing of 0.785, a gap of 0.5 shifts it
      // by 0.285 and a gap of -0.5 by -0.285. When the two coincide there is no side, so b's side
      // of the anchor decides.
      if (e > 0.00001f) shift = spacing - e;
      else if (e < -0.00001f) shift = -spacing - e;
      else shift = Wrap(angles[b] - angles[a0]) > 0.0f ? spacing - e : -spacing - e;
      angles[b] += shift;
      // Keeps the table in step with the moved angle for the pairs still to come. At j equal to b
      // the two changes cancel.
      for (uint32_t j = 0; j < n; ++j) {
        d[b][j] -= shift;
        d[j][b] += shift;
      }
    }
  }
}

int32_t EnemyController_FindFreeAngle(EnemyControllerMember* member, float* angles, uint32_t n, uint32_t index,
                                      const VEC3* target, float radius) {
  // Looks for another place on the inner ring for a member whose own is not allowed. The
  // candidates lie one spacing to either side of each inner member, and are held as turns from the
  // member's present angle.
  float rel[ENEMYCTL_SLOTS], cand[2 * ENEMYCTL_SLOTS];
  for (uint32_t j = 0; j < n; ++j) {
    rel[j] = Wrap(angles[j] - angles[index]);
    cand[2 * j] = Wrap(rel[j] + kInnerSpacing);
    cand[2 * j + 1] = Wrap(rel[j] - kInnerSpacing);
  }
  // Smallest turn first, so the member is sent no farther round than it must be.
  std::stable_sort(cand, cand + 2 * n, [](float x, float y) { return std::fabs(x) < std::fabs(y); });
  for (uint32_t c = 0; c < 2 * n; ++c) {
    bool clash = false;
    // The member's present angle is among those compared, so turns of less than one spacing are
    // refused as well.
    for (uint32_t j = 0; j < n && !clash; ++j) clash = std::fabs(cand[c] - rel[j]) < kInnerSpacing;
    if (clash) continue;
    const float angle = angles[index] + cand[c];
    VEC3 point{target->x + radius * std::cos(angle), target->y, target->z + radius * std::sin(angle)};
    if (member->nav && Navigate_IsPointAllowed(member->nav, &point, true, kFreeAngleProbe)) {
      // Written back so that later searches in the same pass keep clear of the new place.
      angles[index] = angle;
      SetTarget(member, point.x, point.z);
      return 1;
    }
  }
  return 0;
}

void EnemyController_AssignPositions(Moby* controller, const VEC3* target) {
  EnemyControllerState* s = EnemyController_State(controller);
  const EnemyControllerPvars* p = Pvars(controller);
  EnemyControllerMember* inner[ENEMYCTL_SLOTS];
  EnemyControllerMember* outer[ENEMYCTL_SLOTS];
  float innerAngles[ENEMYCTL_SLOTS], innerBefore[ENEMYCTL_SLOTS], outerAngles[ENEMYCTL_SLOTS];
  uint32_t ni = 0, no = 0;
  for (EnemyControllerMember& m : s->members) {
    if (!m.moby || !(m.flags & ENEMYCTL_WANTS_ATTACK)) continue;
    // The angle runs from x towards z, which is why the places below use the cosine for x and the
    // sine for z.
    const float angle = std::atan2(m.moby->matrix.m[14] - target->z, m.moby->matrix.m[12] - target->x);
    if (m.flags & ENEMYCTL_ATTACK_GRANTED) {
      inner[ni] = &m;
      // The angle before spreading is kept for a member that loses its place, so that it joins the
      // outer ring from where it really stands.
      innerBefore[ni] = innerAngles[ni] = angle;
      ++ni;
    } else {
      outer[no] = &m;
      outerAngles[no++] = angle;
    }
  }
  float radius = p->firstWaveDist;
  if (PLAYER_GetHeroState() == kHeroFirstPerson) radius += PLAYER_AimHeightAboveGround(&heroObject);
  EnemyController_SpreadAngles(innerAngles, inner, ni, &s->innerAnchor, kInnerSpacing);
  for (uint32_t i = 0; i < ni; ++i) {
    SetTarget(inner[i], target->x + radius * std::cos(innerAngles[i]), target->z + radius * std::sin(innerAngles[i]));
  }
  // The index advances only past an allowed member. A refused one is replaced by the last entry,
  // which must then be tested in the same position.
  for (uint32_t i = 0; i < ni;) {
    EnemyControllerMember* m = inner[i];
    bool allowed = false;
    if (m->nav) {
      const VEC3 point{m->nav->target.x, target->y, m->nav->target.y};
      allowed = Navigate_IsPointAllowed(m->nav, &point, true, kInnerProbe) ||
                EnemyController_FindFreeAngle(m, innerAngles, ni, i, target, radius);
    }
    if (allowed) {
      ++i;
      continue;
    }
    // Only the grant is withdrawn. The request stays, so the member is ranked again on the next
    // frame.
    m->flags &= ~ENEMYCTL_ATTACK_GRANTED;
    outer[no] = m;
    outerAngles[no++] = innerBefore[i];
    --ni;
    inner[i] = inner[ni];
    innerAngles[i] = innerAngles[ni];
    innerBefore[i] = innerBefore[ni];
  }
  if (no == 0) return;
  EnemyController_SpreadAngles(outerAngles, outer, no, &s->outerAnchor, kOuterSpacing);
  for (uint32_t i = 0; i < no; ++i) {
    EnemyControllerMember* m = outer[i];
    VEC3 point{target->x + p->secondWaveDist * std::cos(outerAngles[i]), m->moby->matrix.m[13],
               target->z + p->secondWaveDist * std::sin(outerAngles[i])};
    // An outer place is clamped into the navigation volume instead of being refused, so each
    // waiting member with a navigator gets a target.
    if (m->nav) NAV_ClampToVolume(m->nav, &point, true);
    SetTarget(m, point.x, point.z);
  }
}

// ---- The frame -------------------------------------------------------------------------------

void EnemyController_UpdateArea(Moby* controller) {
  EnemyControllerPvars* p = Pvars(controller);
  EnemyControllerState* s = EnemyController_State(controller);
  if (!p->updateArea) return;
  const bool inside = HeroInsideArea(p);
  uint8_t& state = controller->state;
  // The first update takes the hero's side at once, with no fade.
  if (state == ENEMYCTL_INIT) {
    controller->unk70 = inside ? 255.0f : 0.0f;
    state = inside ? ENEMYCTL_ACTIVE : ENEMYCTL_DORMANT;
    SetMemberFlags(s, inside ? MOBY_FLAG_HIDDEN | MOBY_FLAG_FADE : MOBY_FLAG_FADE, inside ? 0u : uint32_t(MOBY_FLAG_HIDDEN));
    return;
  }
  // True while the state doesn't match the side of the border the hero is on.
  const bool across = inside ? (state == ENEMYCTL_DORMANT || state == ENEMYCTL_FADE_OUT)
                             : (state == ENEMYCTL_ACTIVE || state == ENEMYCTL_FADE_IN);
  // A single update on the matching side resets the count, so a hero who wavers at the border
  // doesn't set off a fade; it takes 30 updates in a row.
  s->areaFrames = across ? uint8_t(s->areaFrames + 1) : 0;
  if (s->areaFrames >= kBorderFrames) {
    s->areaFrames = 0;
    state = inside ? ENEMYCTL_FADE_IN : ENEMYCTL_FADE_OUT;
    // Members must be unhidden for either fade, or there would be nothing to see of it.
    SetMemberFlags(s, MOBY_FLAG_HIDDEN, MOBY_FLAG_FADE);
  }
  // The first step is taken in the same update that starts the fade. A fade turned round midway
  // goes on from the present opacity.
  if (state == ENEMYCTL_FADE_IN) {
    controller->unk70 += kFadeStep;
    if (controller->unk70 >= 255.0f) {
      controller->unk70 = 255.0f;
      state = ENEMYCTL_ACTIVE;
      SetMemberFlags(s, MOBY_FLAG_HIDDEN | MOBY_FLAG_FADE, 0);
    }
  } else if (state == ENEMYCTL_FADE_OUT) {
    controller->unk70 -= kFadeStep;
    if (controller->unk70 <= 0.0f) {
      controller->unk70 = 0.0f;
      state = ENEMYCTL_DORMANT;
      SetMemberFlags(s, MOBY_FLAG_FADE, MOBY_FLAG_HIDDEN);
    }
  }
  if (state == ENEMYCTL_FADE_IN || state == ENEMYCTL_FADE_OUT) {
    // The opacity becomes the top byte of a white colour: 246.5 rounds to 247. The update that
    // completes a fade has already left the fade state and doesn't come here.
    const uint32_t alpha = uint32_t(std::lround(controller->unk70)) & 0xFF;
    for (EnemyControllerMember& m : s->members) {
      if (m.moby) m.moby->colour = alpha << 24 | 0xFFFFFFu;
    }
  }
}

// Runs the members' updates and packs those still usable into the list, which the later stages of
// the frame work from. Returns how many there are.
uint32_t EnemyController_UpdateMembers(Moby* controller, float dt, EnemyControllerEntry* list, uint32_t* batchStart) {
  EnemyControllerState* s = EnemyController_State(controller);
  uint32_t n = 0;
  *batchStart = 0;
  for (uint8_t i = 0; i < ENEMYCTL_SLOTS; ++i) {
    // Turns the saved slot into an index in the packed list. If that slot is empty, this is the
    // index of the next listed member, or the end of the list, which CollideMembers wraps round to
    // 0.
    if (i == s->collideSlot) *batchStart = n;
    EnemyControllerMember& m = s->members[i];
    if (!m.moby) continue;
    Moby* moby = m.moby;
    // Taken before the update, so that KeepFromHero can tell which members moved this frame.
    const VEC3 old = Position(moby);
    if (!(m.flags & ENEMYCTL_SELF_UPDATE) && moby->type && moby->type->update) moby->type->update(moby, dt);
    // The update may have destroyed the member and freed its slot.
    if (!m.moby || (moby->flags & 0xE)) continue;
    // A member that wants to attack is kept apart from others by its attack radius, the rest by
    // their idle radius.
    list[n++] = {&m, old, (m.flags & ENEMYCTL_WANTS_ATTACK) ? m.attackRadius : m.idleRadius, i};
  }
  return n;
}

namespace {

float DistanceToTarget(const EnemyControllerMember* m) {
  if (!m->nav) return 0.0f;
  const float dx = m->moby->matrix.m[12] - m->nav->target.x, dz = m->moby->matrix.m[14] - m->nav->target.y;
  return std::sqrt(dx * dx + dz * dz);
}

// All or nothing: if the navigator refuses the new point, the member stays put and the caller can
// try the other one.
bool TryMove(EnemyControllerMember* m, float px, float pz) {
  if (!m->nav) return false;
  VEC3 candidate{m->moby->matrix.m[12] + px, m->moby->matrix.m[13], m->moby->matrix.m[14] + pz};
  if (!Navigate_IsPointAllowed(m->nav, &candidate, true, kPushProbe)) return false;
  m->moby->matrix.m[12] = candidate.x;
  m->moby->matrix.m[14] = candidate.z;
  CallMoved(m->moby);
  return true;
}

// The offset (dx, dz) points from a to b and R is the sum of their radii. One member takes the
// whole push, preferably the one farther from its target, so that a member already in place is
// disturbed least.
void PushAttacker(EnemyControllerMember* a, EnemyControllerMember* b, float dx, float dz, float R) {
  const float len2 = dx * dx + dz * dz;
  float px, pz;
  if (len2 > 0.00001f) {
    // Scales the offset to the length of the overlap: with R 2 and an offset of 1.5 along x, the
    // push is 0.5 along x.
    const float len = std::sqrt(len2), k = (R - len) / len;
    px = dx * k;
    pz = dz * k;
  } else {
    // Two members on the same spot have no direction between them, so one of a's own axes is used.
    px = a->moby->matrix.m[8] * R;
    pz = a->moby->matrix.m[10] * R;
  }
  if (DistanceToTarget(a) > DistanceToTarget(b)) {
    if (!TryMove(a, -px, -pz)) TryMove(b, px, pz);
  } else {
    if (!TryMove(b, px, pz)) TryMove(a, -px, -pz);
  }
}

// The navigator must not be null; PushIdle checks it. The height is written back as well, because
// the clamp works on the whole point.
void Shove(EnemyControllerMember* m, float x, float z) {
  VEC3 p{m->moby->matrix.m[12] + x, m->moby->matrix.m[13], m->moby->matrix.m[14] + z};
  NAV_ClampToVolume(m->nav, &p, true);
  m->moby->matrix.m[12] = p.x;
  m->moby->matrix.m[13] = p.y;
  m->moby->matrix.m[14] = p.z;
  CallMoved(m->moby);
}

// Unlike attackers, idle members share the push: an overlap of 0.5 moves each by 0.25. If only one
// has a navigator it takes the full push, and if neither has one both stay.
void PushIdle(EnemyControllerMember* a, EnemyControllerMember* b, float dx, float dz, float R) {
  float dist = std::sqrt(dx * dx + dz * dz), ux, uz;
  if (dx * dx + dz * dz < 0x1p-22f) {
    ux = a->moby->matrix.m[8];
    uz = a->moby->matrix.m[10];
  } else {
    ux = dx / dist;
    uz = dz / dist;
  }
  const float p = R - dist;
  if (a->nav && b->nav) {
    Shove(a, -ux * p * 0.5f, -uz * p * 0.5f);
    Shove(b, ux * p * 0.5f, uz * p * 0.5f);
  } else if (a->nav) {
    Shove(a, -ux * p, -uz * p);
  } else if (b->nav) {
    Shove(b, ux * p, uz * p);
  }
}

}  // namespace

// One pass over each pair. Positions are read afresh every time, so later pairs see the pushes of
// earlier ones.
void EnemyController_SeparateMembers(EnemyControllerEntry* list, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    EnemyControllerMember* a = list[i].record;
    if (a->flags & ENEMYCTL_NOT_PUSHED) continue;
    for (uint32_t j = i + 1; j < n; ++j) {
      EnemyControllerMember* b = list[j].record;
      if (b->flags & ENEMYCTL_NOT_PUSHED) continue;
      const float dx = b->moby->matrix.m[12] - a->moby->matrix.m[12], dz = b->moby->matrix.m[14] - a->moby->matrix.m[14];
      const float R = list[i].radius + list[j].radius;
      if (dx * dx + dz * dz >= R * R) continue;
      // One attacker in the pair is enough to use the attackers' rule.
      if ((a->flags | b->flags) & ENEMYCTL_WANTS_ATTACK) PushAttacker(a, b, dx, dz, R);
      else PushIdle(a, b, dx, dz, R);
    }
  }
}

void EnemyController_CollideMembers(Moby* controller, EnemyControllerEntry* list, uint32_t n, uint32_t batchStart) {
  if (n == 0) return;
  const ColMesh* world = COL_GetWorldMesh();
  // The empty list has been turned away above, as n is the divisor here.
  uint32_t k = batchStart % n;
  // The fixed number of tests goes round the list: with three members the order is 0, 1, 2, 0, 1,
  // 2, 0, 1, and with more than eight the rest wait for the next frame.
  for (uint32_t step = 0; step < kCollideBatch; ++step) {
    EnemyControllerMember* m = list[k].record;
    const float r = m->attackRadius;
    // The sphere stands on the moby's origin, so its centre is one radius higher; the radius is
    // taken off again when the result is written back.
    VEC3 centre{m->moby->matrix.m[12], m->moby->matrix.m[13] + r, m->moby->matrix.m[14]};
    if (world && COL_PushSphereOutOfMesh(&centre, world, r)) {
      m->moby->matrix.m[12] = centre.x;
      m->moby->matrix.m[13] = centre.y - r;
      m->moby->matrix.m[14] = centre.z;
      CallMoved(m->moby);
    }
    k = (k + 1) % n;
  }
  // Saves the slot of the next member due and not its list index, which may mean another member
  // once the list is rebuilt.
  EnemyController_State(controller)->collideSlot = list[k].slot;
}

// Moves members out of the hero's way and leaves the hero alone. It compares with the position
// before the member's update, so pushes from the earlier stages count as movement too.
void EnemyController_KeepFromHero(EnemyControllerEntry* list, uint32_t n) {
  const float clearance = PLAYER_IsFreeControl(&heroObject) ? 0.82f : PLAYER_InState33Or57(&heroObject) ? 0.3f : 0.62f;
  const float hx = heroObject.matrix.m[12], hz = heroObject.matrix.m[14];
  for (uint32_t i = 0; i < n; ++i) {
    Moby* moby = list[i].record->moby;
    const float mx = moby->matrix.m[12] - list[i].oldPosition.x, mz = moby->matrix.m[14] - list[i].oldPosition.z;
    // Squared, so a member that moved 0.01 or less this frame is left where it is.
    if (mx * mx + mz * mz <= 0.0001f) continue;
    const MobyForm* form = MOBY_GetForm(moby);
    if (!form || !form->prims[0] || form->prims[0]->count == 0) continue;
    const MobyCollPrim& prim = form->prims[0]->prims[0];
    const float* M = moby->matrix.m;
    // Turns the offset of the first primitive into world space, on the ground plane only.
    const float cx = M[12] + prim.position.x * M[0] + prim.position.z * M[8];
    const float cz = M[14] + prim.position.x * M[2] + prim.position.z * M[10];
    const float dx = cx - hx, dz = cz - hz, dist = std::sqrt(dx * dx + dz * dz);
    const float want = prim.size.x + clearance;
    if (dist >= want) continue;
    // Direction used when the member's centre is on the hero's, where there is nothing to
    // normalise.
    float ux = 0.0f, uz = 1.0f;
    if (dist > 0.00001f) {
      ux = dx / dist;
      uz = dz / dist;
    }
    moby->matrix.m[12] += ux * (want - dist);
    moby->matrix.m[14] += uz * (want - dist);
  }
}

void EnemyController_Update(Moby* controller, float dt) {
  EnemyControllerPvars* p = Pvars(controller);
  EnemyControllerState* s = EnemyController_State(controller);
  if (p->destroyTrigger) {
    const VEC3 hero = HeroTargetPosition();
    if (TRIGGER_IsPointInside(p->destroyTrigger, &hero)) {
      for (EnemyControllerMember& m : s->members) {
        if (m.moby) MOBY_DestroyMoby(m.moby, 0);
      }
      if (p->destroyControllerToo) {
        MOBY_DestroyMoby(controller, 0);
        return;
      }
    }
  }
  EnemyController_UpdateArea(controller);
  // A dormant group stops here, so its members get no update from the controller.
  if (controller->state == ENEMYCTL_DORMANT) return;
  // Comes before the members' updates, so that they act on this frame's targets and grants.
  if (s->requestCount > 0) {
    VEC3 target = HeroTargetPosition();
    // The rings are laid at ground height, so a hero in the air doesn't lift the points tested for
    // navigation.
    target.y = PLAYER_GetGroundValue(&heroObject);
    EnemyController_RankAttackers(controller, &target);
  }
  // Entries point into the member table and are good for this frame only.
  EnemyControllerEntry list[ENEMYCTL_SLOTS];
  uint32_t batchStart;
  const uint32_t n = EnemyController_UpdateMembers(controller, dt, list, &batchStart);
  if (n == 0) return;
  EnemyController_SeparateMembers(list, n);
  // Follows the separation, which can push a member into the world mesh.
  if (p->envColl) EnemyController_CollideMembers(controller, list, n, batchStart);
  EnemyController_KeepFromHero(list, n);
}
