// The auto-aim target search: candidates from the grids' box query, tested cheapest first (flags,
// kind, half-space, distance, sight), scored by the angle off the aiming axis and the distance,
// and kept in a short list sorted best first, enemies (kind 1) ahead of every other kind.
#include <cmath>
#include <cstring>

#include "CORE/Breakable.h"
#include "CORE/DynaGrid.h"
#include "CORE/Player/autoaim.h"
#include "CORE/Player/player.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/geom_boxes.h"

namespace {

// Ranks the mobys near an aiming axis and hands back the best ones. PLAYER_FindAutoAimTargets
// gathers candidates from a box around the search volume, rejects the unfit ones and passes the
// rest to Insert, which edits the caller's list in place. s_scores and s_kind1 run parallel to
// that list and are shared by all searches, so two searches must not overlap. Their entries count
// only where the list slot beside them is filled.
float s_scores[AUTOAIM_MAX_TARGETS + 1];
uint8_t s_kind1[AUTOAIM_MAX_TARGETS + 1];

constexpr uint16_t kHeroGridMark = 0x8;

VEC3 Row3(const MATRIX4* m, int r) { return VEC3{m->row[r].x, m->row[r].y, m->row[r].z}; }

// 0x26 has bits 1, 2 and 5 set, so those are the accepted kinds. The test against 32 keeps the
// shift in range.
bool TargetKind(uint8_t kind) { return kind < 32 && ((0x26u >> kind) & 1u); }

// Walks the list as the ranking rule says and places m, or drops it.
void Insert(Moby** list, int32_t n, Moby* m, float score, bool kind1, bool lowerFirst) {
  for (int32_t i = 0; i < n; ++i) {
    Moby* e = list[i];
    if (!e) {
      list[i] = m;
      s_scores[i] = score;
      s_kind1[i] = kind1;
      return;
    }
    // The list holds either enemies or other kinds, not a mix, so meeting one enemy is enough to
    // drop a candidate of another kind.
    if (s_kind1[i] && !kind1) return;
    if (!s_kind1[i] && kind1) {
      list[i] = m;
      s_scores[i] = score;
      s_kind1[i] = 1;
      // Clearing the pointers is enough, since scores are read only beside a filled slot.
      for (int32_t j = i + 1; j < n; ++j) list[j] = nullptr;
      return;
    }
    const bool lower = m->matrix.m[13] < e->matrix.m[13];
    // A lower target goes ahead when the scores are within 0.01, such as 7.005 against 7.0, or
    // regardless of score when lowerFirst is set.
    if (lower && (std::fabs(s_scores[i] - score) <= 0.01f || lowerFirst)) {
      AIM_InsertCandidate(m, kind1, i, list, n - 1, score, s_scores, s_kind1);
      return;
    }
    // An equal score moves on, so the earlier candidate keeps its place. Running off the end of a
    // full list drops the newcomer.
    if (s_scores[i] <= score) continue;
    AIM_InsertCandidate(m, kind1, i, list, n - 1, score, s_scores, s_kind1);
    return;
  }
}

}  // namespace

int32_t PLAYER_FindAutoAimTargets(Player* p, int32_t count, Moby** list, VEC4* direction, const MATRIX4* frame,
                                  const VEC4* origin, bool search3D, const AutoAimParams* params, float reach) {
  if (count <= 0 || !list || !frame || !params) return 0;
  // Clears all count entries before the cap and the early return below, so a refused search leaves
  // an empty list and entries past the cap are null.
  for (int32_t i = 0; i < count; ++i) list[i] = nullptr;
  const int32_t n = count < AUTOAIM_MAX_TARGETS ? count : AUTOAIM_MAX_TARGETS;
  if ((!(p->flags & 0x20) && !params->whenWeaponsOff) || (p->flags2 & 0x20)) return 0;
  uint16_t& heroMark = p->gridEntry.handle.index;
  const uint16_t heroMarkBefore = heroMark;
  // The mark must not outlast the search: a return added between here and the restoring line below
  // would leave it set.
  heroMark |= kHeroGridMark;

  const float minCos = search3D ? params->minCos3D : params->minCosFlat;
  // The apex lies backOffset behind the frame's position, and R grows to match. A reach of 20 with
  // an offset of 2 gives R = 22, still ending 20 ahead of the position.
  const float R = reach + params->backOffset;
  const VEC3 fwd = Row3(frame, 2), pos = Row3(frame, 3);
  const VEC3 apex = V3Sub(pos, V3Scale(fwd, params->backOffset));
  const VEC3 o{origin->x, origin->y, origin->z};
  bool crowded = false;
  if (params->crowdRule) {
    Moby* near[16];
    crowded = COLL_GatherMobysTouchingSphere(near, 16, &o, 0, 0, 0x529, 0, R + 1.0f) > 0;
  }
  VEC3 lo, hi;
  if (search3D || params->coneAlways) {
    GEOM_ConeBounds(&lo, &hi, &apex, &fwd, R, params->coneRadius * R);
  } else {
    const VEC3 size{params->boxWidth * R, 0.7f * R, R};
    const VEC3 a0 = Row3(frame, 0), a1 = Row3(frame, 1);
    GEOM_ObbExtentOnAxes(&lo, &hi, &apex, &size, &a0, &a1, &fwd);
  }
  uint32_t found = 0;
  if (DynaGrid.built && DynaGrid.candidates) {
    found = GRID_QueryBox(DynaGrid.candidates, DynaGrid.candidateCapacity, &DynaGrid.grids[0], &lo, &hi, 0x429, 1);
    // Appends behind the first grid's results, with the capacity reduced by what they used.
    found += GRID_QueryBox(DynaGrid.candidates + found, DynaGrid.candidateCapacity - found, &DynaGrid.grids[1], &lo,
                           &hi, 0x429, 1);
  }
  for (uint32_t c = 0; c < found; ++c) {
    GridHandle* h = DynaGrid.candidates[c];
    if (!h || h->kind != OBJ_KIND_MOBY) continue;
    Moby* m = static_cast<Moby*>(h->owner);
    if (!m || !m->type || !TargetKind(m->type->kind)) continue;
    // A break record ends before a Moby's flag word: it has none to test.
    if (!BREAKABLE_IsRecord(m) && (m->flags & (0x400 | 0x8))) continue;
    const VEC3 mp{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
    const VEC3 d = V3Sub(mp, pos);
    const float h2 = d.x * d.x + d.z * d.z;
    // Height plays no part in the distance: h2 covers x and z only. Its lower limit of 0.01 is a
    // distance of 0.1.
    if (V3Dot(d, fwd) < 0.0f || h2 < 0.01f || h2 > R * R) continue;
    if (params->checkSight) {
      VEC4 aim;
      MOBY_GetAimPoint(m, &aim, 0, 0);
      const VEC3 a{aim.x, aim.y, aim.z};
      GeomSegment seg;
      GEOM_MakeSegment(&a, &o, &seg);
      float t;
      if (COL_SegmentVsWorld(&seg, &t) >= 0) continue;  // the triangle met, or -1
    }
    const VEC3 v = V3Sub(mp, apex);
    float k;
    if (search3D) {
      const float dot = V3Dot(fwd, v), l2 = V3LenSq(v);
      if (dot < 0.0f || l2 < 0.0001f) continue;
      k = dot / std::sqrt(l2);
    } else {
      const float dot = fwd.x * v.x + fwd.z * v.z;
      // The flat forward vector is shorter than 1 when the aim is pitched, so its length is
      // divided out too. Aiming almost straight up or down leaves no flat direction and rejects
      // the candidate.
      const float v2 = v.x * v.x + v.z * v.z, f2 = fwd.x * fwd.x + fwd.z * fwd.z;
      if (dot < 0.0f || v2 < 0.0001f || f2 < 0.0001f) continue;
      k = dot / (std::sqrt(v2) * std::sqrt(f2));
    }
    const bool kind1 = m->type->kind == MOBY_KIND_ENEMY;
    if (k < minCos || (params->crowdRule && crowded && !kind1)) continue;
    // Lower is better, and one unit of distance weighs as much as 1.75 degrees: 20 degrees off at
    // distance 6 scores 30.5, straight ahead at 12 scores 21. Rounding can push k just above 1,
    // where acos would give NaN.
    const float score = std::acos(k < 1.0f ? k : 1.0f) * 57.29578f + 1.75f * std::sqrt(h2);
    Insert(list, n, m, score, kind1, params->lowerFirst != 0);
  }
  // Puts back just the mark bit, so other bits changed in the meantime are kept.
  heroMark = uint16_t((heroMark & ~kHeroGridMark) | (heroMarkBefore & kHeroGridMark));
  if (!list[0]) return 0;
  if (direction) {
    VEC4 aim;
    MOBY_GetAimPoint(list[0], &aim, 0, 0);
    const VEC3 to{aim.x - o.x, aim.y - o.y, aim.z - o.z};
    const float l2 = V3LenSq(to);
    // With the aim point practically at the origin there is no direction to normalize, and the
    // caller's vector stays as it was. Its w is not written in either case.
    if (l2 >= 0x1p-22f) {
      const VEC3 u = V3Scale(to, 1.0f / std::sqrt(l2));
      direction->x = u.x;
      direction->y = u.y;
      direction->z = u.z;
    }
  }
  // The list has no gaps, so the index of the first null is the number found.
  for (int32_t i = 0; i < n; ++i)
    if (!list[i]) return i;
  return n;
}

Moby* PLAYER_FindAutoAimTarget(Player* p, VEC4* direction, const MATRIX4* frame, const VEC4* origin, bool search3D,
                               const AutoAimParams* params, float reach) {
  Moby* one = nullptr;
  return PLAYER_FindAutoAimTargets(p, 1, &one, direction, frame, origin, search3D, params, reach) ? one : nullptr;
}
