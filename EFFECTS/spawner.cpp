// Spawner arcs and the effect pool.
#include "EFFECTS/spawner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/par.h"
#include "SHARED/maths.h"
#include "ENGINE/draw.h"
#include "ENGINE/sort.h"

namespace {

// Seconds in a frame at 30 frames a second, the step of the hold and jitter timers.
constexpr float kFrame = 0.033333335f;
constexpr float kTiny = 0x1p-22f;
// Vertex format that replaces the low six bits of a caller's key, since the draw callback writes
// DRAW_Vertex6 whatever the caller asked for.
constexpr uint32_t kStripFormat6 = 0x19;

SpawnerNode g_pool[EFFECT_POOL_SLOTS];
uint8_t g_table[EFFECT_TABLE_BYTES];
uint32_t g_tableCount = 0;
// Ids of the pool's classes; -1 marks one not yet registered.
int32_t g_classIds[4] = {-1, -1, -1, -1};

// The factor brings a 31-bit rand() into 0 to 1. Equal bounds give that value exactly.
float Random(float lo, float hi) { return lo + float(std::rand()) * 0x1p-31f * (hi - lo); }

// The per-frame rate of a phase that takes the given seconds; a time of 0 or less is over at once.
float Rate(float seconds) { return seconds > 0.0f ? 1.0f / (seconds * 30.0f) : 1.0f; }

bool PairPattern(uint32_t p) { return p == SPAWNER_PAIRS_ENDS || p == SPAWNER_PAIRS_CENTRE; }

// How an item will vanish is settled when it spawns. In the pair patterns the two halves shrink in
// opposite directions: with 5 items, 0 and 1 belong to the lower half and 2 to 4 to the upper.
uint8_t VanishPhase(uint32_t pattern, int32_t i, int32_t n) {
  switch (pattern) {
    case SPAWNER_ALL_FADING: return SPAWNER_FADE_OUT;
    case SPAWNER_FROM_START: return SPAWNER_SHRINK_NEAR;
    case SPAWNER_PAIRS_ENDS: return i < n / 2 ? SPAWNER_SHRINK_NEAR : SPAWNER_SHRINK_FAR;
    case SPAWNER_PAIRS_CENTRE: return i < n / 2 ? SPAWNER_SHRINK_FAR : SPAWNER_SHRINK_NEAR;
    default: return SPAWNER_VANISH_NOW;
  }
}

// The current offset is left alone; Jitter moves it to the new target at the rate drawn here.
void NewTarget(SpawnerItem& it, const SpawnerDesc& d) {
  it.targetSide = Random(-d.sideJitter, d.sideJitter);
  it.targetUp = Random(-d.upJitter, d.upJitter);
  it.blendStep = Random(d.jitterRateMin, d.jitterRateMax);
}

// Adds item i to the node's emitter, covering i / n to (i + 1) / n of the arc: item 1 of 4 runs
// from 0.25 to 0.5.
SpawnerItem* Spawn(SpawnerNode* node, int32_t i, uint8_t phase) {
  int32_t got = 0;
  auto* it = static_cast<SpawnerItem*>(PAR_SpawnFromEmitter(&got, &node->emitter, 1));
  if (got < 1 || !it) {
    // A failed spawn finishes the node. The loops in Appear test for the appearing state, so they
    // stop here too instead of trying on.
    node->state = SPAWNER_FINISHED;
    return nullptr;
  }
  const SpawnerDesc& d = *node->desc;
  const int32_t n = node->itemCount;
  *it = {};
  it->nearEdge = float(i) / float(n);
  it->farEdge = float(i + 1) / float(n);
  it->phase = phase;
  it->index = int8_t(i);
  it->vanishPhase = VanishPhase(d.vanish, i, n);
  // With 4 items this is item 1, whose far edge is at 0.5, the middle of the arc.
  if (n % 2 == 0 && i == n / 2 - 1) {
    it->jitter = -1;  // the middle item stays on the curve
  } else {
    it->side = Random(-d.sideJitter, d.sideJitter);
    it->up = Random(-d.upJitter, d.upJitter);
    NewTarget(*it, d);
    it->jitter = 1;
  }
  ++node->alive;
  return it;
}

// Hands the node's pair offsets to the item and the item's to the node.
void SwapPairOffsets(SpawnerNode* node, SpawnerItem* it) {
  std::swap(node->pairSide, it->side);
  std::swap(node->pairUp, it->up);
}

// Spawns what is due in this update and returns the item spawned last, or null if there was none.
// It depends on StepPhase, which raises toSpawn when a growing item is complete.
SpawnerItem* Appear(SpawnerNode* node) {
  const SpawnerDesc& d = *node->desc;
  const int32_t n = node->itemCount;
  SpawnerItem* last = nullptr;
  switch (d.appear) {
    case SPAWNER_ALL_AT_ONCE:
      for (int32_t i = n - 1; i >= 0 && node->state == SPAWNER_APPEARING; --i) last = Spawn(node, i, SPAWNER_LIVE);
      node->spawned = uint8_t(n);
      // The test keeps a spawn failure from being overwritten: the node must stay finished.
      if (node->state == SPAWNER_APPEARING) node->state = SPAWNER_HOLDING;
      break;
    case SPAWNER_FROM_START:
      while (node->toSpawn && node->state == SPAWNER_APPEARING) {
        // Reached only when toSpawn is set again after the last item, so holding begins once that
        // item has grown fully, not when it spawns.
        if (node->spawned >= n) {
          node->state = SPAWNER_HOLDING;
          break;
        }
        --node->toSpawn;
        // When items grow faster than one a frame, several are due at once; all but the newest are
        // already complete. With toSpawn at 3, two spawn live and the third grows.
        last = Spawn(node, node->spawned++, node->toSpawn ? SPAWNER_LIVE : SPAWNER_GROW_FORWARD);
      }
      break;
    case SPAWNER_PAIRS_ENDS:
    case SPAWNER_PAIRS_CENTRE: {
      // The next pair waits until the current one has finished growing.
      if (!node->toSpawn) break;
      // Pairs run inwards or outwards from the count spawned so far. With 6 items, starting from
      // the ends gives 0 and 5, 1 and 4, 2 and 3; starting from the centre gives 3 and 2, 4 and 1,
      // 5 and 0.
      const int32_t b = node->spawned, h = n / 2;
      int32_t first, second;
      if (d.appear == SPAWNER_PAIRS_ENDS) {
        first = b / 2;
        second = n - 1 - b / 2;
      } else {
        first = h + b / 2;
        second = h - b / 2 - 1;
      }
      // The strip now has a gap or two moving ends, so the draw must reserve room for a second
      // opening.
      node->fronts = 2;
      if (first >= 0 && first < n) last = Spawn(node, first, SPAWNER_GROW_FORWARD);
      // An odd count meets in one middle item, spawned once.
      if (second >= 0 && second < n && second != first && node->state == SPAWNER_APPEARING) {
        SpawnerItem* s = Spawn(node, second, SPAWNER_GROW_BACKWARD);
        if (s) {
          if (d.appear == SPAWNER_PAIRS_ENDS && second == h) s->side = s->up = 0.0f;
          // Each backward item starts with the offsets left in the node by the one before; the
          // first gets the zeros from SPAWNER_Init.
          SwapPairOffsets(node, s);
          last = s;
        }
      }
      node->toSpawn = 0;
      // Counts whole pairs, so an odd number of items ends one above n: 5 items go 2, 4, 6.
      node->spawned = uint8_t(b + 2);
      if (node->spawned >= n && node->state == SPAWNER_APPEARING) {
        // The item where the two fronts meet starts on the curve. Its target is kept, so jitter
        // carries it away again gradually.
        if (last && d.appear == SPAWNER_PAIRS_ENDS) last->side = last->up = 0.0f;
        // All items are now present and adjoin, so one opening is enough.
        node->fronts = 1;
        node->state = SPAWNER_HOLDING;
      }
      break;
    }
    default:  // all fading in
      if (node->spawned == 0) {
        for (int32_t i = 0; i < n && node->state == SPAWNER_APPEARING; ++i) last = Spawn(node, i, SPAWNER_FADE_IN);
        node->spawned = uint8_t(n);
        node->toSpawn = 0;
      } else {
        node->state = SPAWNER_HOLDING;
      }
      break;
  }
  return last;
}

// Moves an item between random offsets. Jitter is -1 for an item that stays put, 1 while it
// travels to its target and 0 while it rests.
void Jitter(SpawnerItem& it, const SpawnerDesc& d) {
  if (it.jitter < 0) return;
  if (it.jitter == 1) {
    it.blend = std::min(it.blend + it.blendStep, 1.0f);
    if (it.blend >= 1.0f) {
      it.side = it.targetSide;
      it.up = it.targetUp;
      // The next target is chosen before the rest, but Offsets ignores it until the item travels
      // again.
      NewTarget(it, d);
      const float hold = Random(d.jitterHoldMin, d.jitterHoldMax);
      if (hold > 0.0f) {
        it.jitter = 0;
        // During a rest blend holds the seconds left instead of a weight, and counts down below.
        it.blend = hold;
      }
    }
  } else {
    it.blend -= kFrame;
    if (it.blend <= 0.0f) {
      it.jitter = 1;
      it.blend = 0.0f;
    }
  }
}

VEC2 Offsets(const SpawnerItem& it) {
  // A resting item's blend is a time, so using it as a weight here would throw the item off its
  // place.
  if (it.jitter != 1) return {it.side, it.up};
  return {it.side + (it.targetSide - it.side) * it.blend, it.up + (it.targetUp - it.up) * it.blend};
}

// Tells whether the vanish cursor has reached item i. With 6 items and the cursor at 1, both pair
// patterns pick items 1 and 4: from the ends as 1 and 6 - 1 - 1, from the centre as 3 + 1 and 3 -
// 1 - 1.
bool StartsVanishing(const SpawnerNode* node, int32_t i) {
  const int32_t k = node->vanishCursor, n = node->itemCount, h = n / 2;
  // The cursor stays at -1 until the hold is over, so no live item starts to vanish before then.
  if (k < 0) return false;
  switch (node->desc->vanish) {
    case SPAWNER_PAIRS_ENDS: return k == i || k == n - 1 - i;
    case SPAWNER_PAIRS_CENTRE: return i == h + k || i == h - k - 1;
    default: return i <= k;
  }
}

void ItemEnded(SpawnerNode* node, const SpawnerItem& it) {
  const int32_t n = node->itemCount, h = n / 2, k = node->vanishCursor;
  --node->alive;
  switch (node->desc->vanish) {
    case SPAWNER_PAIRS_ENDS:
      // Only the lower item moves the cursor, so a pair counts once although both its items end.
      if (it.index < h) {
        ++node->vanishCursor;
        node->pairSide = it.side;
        node->pairUp = it.up;
      }
      break;
    case SPAWNER_PAIRS_CENTRE: {
      // The lower item of the pair moves the cursor on; with an odd count the last pair has none.
      const int32_t lower = h - k - 1;
      // With 5 items the third step has only item 4 and a lower index of -1, so item 4 has to move
      // the cursor itself.
      if (it.index == lower || (lower < 0 && it.index == h + k)) {
        ++node->vanishCursor;
        node->pairFirst = uint8_t(h + node->vanishCursor);
        node->pairSecond = uint8_t(h - node->vanishCursor - 1);
      } else {
        node->pairSide = it.side;
        node->pairUp = it.up;
      }
      break;
    }
    default: ++node->vanishCursor; break;
  }
}

// Advances the item's phase; false when it ended.
bool StepPhase(SpawnerNode* node, SpawnerItem& it, float r) {
  const float n = float(node->itemCount);
  switch (it.phase) {
    case SPAWNER_GROW_FORWARD:
    case SPAWNER_GROW_BACKWARD:
      // Rates are for the whole arc, so one of n items runs n times as fast. Growing 10 items in 1
      // second gives 10 / 30 a frame, about three frames for each.
      it.progress += r * n;
      if (it.progress >= 1.0f) {
        // The whole part of the progress tells how many items should have been completed by now:
        // 3.3 makes three due. The cap keeps it within a byte.
        node->toSpawn = uint8_t(std::min(it.progress, 255.0f));
        it.progress = 1.0f;
        it.phase = SPAWNER_LIVE;
      }
      return true;
    case SPAWNER_FADE_IN:
      it.progress = std::min(it.progress + r, 1.0f);
      if (it.progress >= 1.0f) {
        it.phase = SPAWNER_LIVE;
        ++node->toSpawn;
      }
      return true;
    case SPAWNER_LIVE:
      if (StartsVanishing(node, it.index)) {
        it.phase = it.vanishPhase;
        // Progress is used again for vanishing and still holds 1 from growing; without the reset
        // the item would end at its first shrink step.
        it.progress = 0.0f;
      }
      return true;
    case SPAWNER_SHRINK_NEAR:
    case SPAWNER_SHRINK_FAR:
      it.progress = std::min(it.progress + r * n, 1.0f);
      if (it.progress < 1.0f) return true;
      if (it.phase == SPAWNER_SHRINK_NEAR) {
        node->pairSide = it.side;
        node->pairUp = it.up;
        node->toSpawn = 1;
      }
      return false;
    case SPAWNER_FADE_OUT:
      it.progress = std::min(it.progress + r, 1.0f);
      return it.progress < 1.0f;
    // Items that vanish at once end here, in the step after the cursor reached them.
    default: return false;
  }
}

// Fraction of the current state's time that passes in a frame; a negative hold lasts for ever and
// gives 0.
float NodeRate(const SpawnerNode* node) {
  const SpawnerDesc& d = *node->desc;
  float r = 0.0f;
  switch (node->state) {
    case SPAWNER_APPEARING: r = Rate(d.grow); break;
    case SPAWNER_VANISHING: r = Rate(d.shrink); break;
    case SPAWNER_HOLDING: r = d.hold < 0.0f ? 0.0f : Rate(d.hold); break;
    default: break;
  }
  // Two items move at once in a pair pattern, so only half as many rounds are needed. Halving the
  // rate keeps the total time the same.
  return PairPattern(node->state == SPAWNER_VANISHING ? d.vanish : d.appear) ? r * 0.5f : r;
}

// Steps every item of the node, removing the ended ones as the draw pass expects.
void StepItems(SpawnerNode* node) {
  const float r = NodeRate(node);
  const SpawnerDesc& d = *node->desc;
  // The block list is circular and ends at the emitter itself, which is compared as if it were a
  // block.
  for (PAR_Block* b = node->emitter.oldest; b != reinterpret_cast<PAR_Block*>(&node->emitter); b = b->next) {
    auto* run = static_cast<SpawnerItem*>(b->data);
    // The index moves on only past a surviving item, because a removal puts another one in the
    // same place.
    for (uint32_t i = 0; i < b->count;) {
      SpawnerItem& it = run[b->first + i];
      Jitter(it, d);
      if (StepPhase(node, it, r)) {
        ++i;
        continue;
      }
      ItemEnded(node, it);
      // Removing the first item advances the run's start; removing a later one copies the last
      // item over it. The copy breaks the index order, which the draw restores by sorting.
      if (i == 0) {
        ++b->first;
      } else {
        it = run[b->first + b->count - 1];
      }
      --b->count;
    }
  }
}

void DropItems(SpawnerNode* node) {
  for (PAR_Block* b = node->emitter.oldest; b != reinterpret_cast<PAR_Block*>(&node->emitter); b = b->next)
    b->count = 0;
}

}  // namespace

int32_t SPAWNER_Begin(uint32_t key) {
  ParticleClassDesc d{};
  // The low six bits of the caller's key are replaced, so any format given there has no effect.
  PAR_InitClassDesc(&d, (key & ~0x3Fu) | kStripFormat6, SPAWNER_ItemCallback, sizeof(SpawnerItem), 0, -1, nullptr);
  return PAR_FindOrCreateClass(&d);
}

// Readies a node to spawn at the first SPAWNER_Update. The desc and the three vectors are kept by
// pointer and read again later, so they must stay valid; moving the ends moves the arc.
void SPAWNER_Init(SpawnerNode* node, const SpawnerDesc* desc, const VEC3* start, const VEC3* end, const VEC3* up) {
  PAR_InitEmitter(&node->emitter, int32_t(desc->classId), PAR_KIND_BLOCK);
  node->start = start;
  node->end = end;
  node->up = up;
  node->desc = desc;
  node->holdTimer = 0.0f;
  node->pairSide = node->pairUp = 0.0f;
  node->state = SPAWNER_APPEARING;
  node->toSpawn = 1;
  node->alive = 0;
  node->vanishCursor = -1;
  node->fronts = 1;
  node->pairFirst = node->pairSecond = node->pairLast = 0;
  // Indices are stored as int8_t and the draw sorts into an array of 128, so the count is held to
  // 127.
  node->itemCount = uint8_t(std::min<uint32_t>(desc->itemCount, 127));
  node->spawned = 0;
}

// A node never initialised (a zeroed record) holds nothing to release.
void SPAWNER_Reset(SpawnerNode* node) {
  if (!node->desc) return;
  PAR_ReleaseEmitter(&node->emitter);
  // A null desc marks the node as released: a second reset, an update or a draw then returns at
  // once.
  node->desc = nullptr;
}

// Runs the node's states from appearing through holding and vanishing to finished, and is meant to
// be called once a frame, as the hold timer adds a fixed step. It only spawns and changes state;
// growing, shrinking and removing happen in SPAWNER_ItemCallback, so both are needed for the node
// to progress.
SpawnerItem* SPAWNER_Update(SpawnerNode* node) {
  if (!node->desc) return nullptr;
  const SpawnerDesc& d = *node->desc;
  const int32_t n = node->itemCount, h = n / 2;
  switch (node->state) {
    case SPAWNER_APPEARING: return Appear(node);
    case SPAWNER_HOLDING:
      if (d.hold < 0.0f) break;
      node->holdTimer += kFrame;
      // The step is added before the test, so a hold of 0 ends at the first update spent holding.
      if (node->holdTimer >= d.hold) {
        node->state = SPAWNER_VANISHING;
        node->holdTimer = 0.0f;
        node->toSpawn = 1;
        // Moves the cursor off -1, which lets the first item or pair start to vanish at the next
        // draw.
        node->vanishCursor = 0;
      }
      break;
    case SPAWNER_VANISHING:
      if (node->alive == 0) {
        node->state = SPAWNER_FINISHED;
        break;
      }
      // A cursor of n is above every index, so all items start to vanish in the same step.
      if (d.vanish == SPAWNER_ALL_FADING || d.vanish == SPAWNER_ALL_AT_ONCE) node->vanishCursor = int8_t(n);
      if (d.vanish == SPAWNER_PAIRS_CENTRE) {
        // Vanishing from the centre opens a gap and leaves two separate pieces to draw. With 6
        // items and the cursor at 1 they are bounded by items 4 and 1.
        node->fronts = 2;
        node->pairFirst = uint8_t(h + node->vanishCursor);
        node->pairSecond = uint8_t(h - node->vanishCursor - 1);
        node->pairLast = uint8_t(n - 1);
      }
      break;
    default: break;
  }
  return nullptr;
}

// Steps the items, then writes them as one camera-facing strip along a curve and returns the
// vertex count. Because the stepping happens here, a node that is not drawn does not advance.
uint32_t SPAWNER_ItemCallback(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  auto* node = reinterpret_cast<SpawnerNode*>(emitter);
  if (!node->desc || !out || !info || !info->view) return 0;
  StepItems(node);
  if (node->alive == 0) {
    node->state = SPAWNER_FINISHED;
    return 0;
  }
  // A bound from the item count, checked before the items are gathered; the exact count is tested
  // further down.
  const uint32_t needed = 2u * node->alive + (node->fronts == 2 ? 10u : 6u);
  if (capacity <= needed) {
    DropItems(node);
    return 0;
  }
  const SpawnerDesc& d = *node->desc;
  const VEC3 S = *node->start, E = *node->end, U = *node->up, span = V3Sub(E, S);
  // Without a distance between the ends there is no direction to build the axes from.
  if (V3LenSq(span) < kTiny) return 0;
  // The sideways axis, at right angles to both the span and up; the side offsets are measured
  // along it.
  const VEC3 A = V3Normalized(V3Cross(V3Normalized(span), U));
  // Control point of a quadratic curve. The curve does not pass through it: at the midpoint it has
  // half the weight, so an arcHeight of 4 lifts the arc by 2 there.
  const VEC3 K = V3MulAdd(V3MulAdd(S, span, d.controlFraction), U, d.arcHeight);
  const VEC3 eye{info->view->camera.m[12], info->view->camera.m[13], info->view->camera.m[14]};
  // The items in index order.
  const SpawnerItem* items[128];
  uint32_t count = 0;
  for (PAR_Block* b = emitter->oldest; b != reinterpret_cast<PAR_Block*>(emitter); b = b->next)
    for (uint32_t i = 0; i < b->count && count < 128; ++i)
      items[count++] = static_cast<const SpawnerItem*>(b->data) + b->first + i;
  // Pair spawning and removals leave the items out of order, while the strip has to run from start
  // to end.
  std::sort(items, items + count, [](const SpawnerItem* a, const SpawnerItem* b) { return a->index < b->index; });
  uint32_t openings = 0;
  // Counts the places where an item does not follow its neighbour. Starting from -2 makes item 0
  // count as an opening too; -1 would make it look like a continuation.
  for (uint32_t k = 0, prev = uint32_t(-2); k < count; prev = uint32_t(items[k]->index), ++k)
    openings += uint32_t(items[k]->index) != prev + 1;
  // Two pairs for the ends and one for each item and opening: 5 items in two pieces need 4 + 2 * 7
  // = 18 vertices.
  if (4 + 2 * (count + openings) > capacity) {
    DropItems(node);
    return 0;
  }
  auto* v = static_cast<DRAW_Vertex6*>(out);
  uint32_t w = 0;
  const uint32_t baseAlpha = d.colour >> 24, rgb = d.colour & 0xFFFFFFu;
  // Writes the two edge vertices at p, spread at right angles to the span and the line of sight so
  // that the strip faces the eye.
  auto pair = [&](const VEC3& p, uint16_t u, uint32_t colour, bool flat) {
    VEC3 h = flat ? VEC3{0, 0, 0} : V3Cross(span, V3Sub(p, eye));
    const float l2 = V3LenSq(h);
    // When the eye is in line with the span the cross product is zero; the pair then closes to a
    // point instead of dividing by zero.
    if (l2 > 0.0f) h = V3Scale(h, d.width * 0.5f / std::sqrt(l2));
    const VEC3 a = V3Add(p, h), b = V3Sub(p, h);
    v[w++] = {u, 0x8000, colour, a.x, a.y, a.z};
    v[w++] = {u, 0, colour, b.x, b.y, b.z};
  };
  auto curve = [&](float x, VEC2 off) {
    const float y = 1.0f - x;
    VEC3 p = V3Add(V3Add(V3Scale(S, y * y), V3Scale(K, 2.0f * y * x)), V3Scale(E, x * x));
    return V3MulAdd(V3MulAdd(p, U, off.y), A, off.x);
  };
  // A transparent pair without width at the start, so nothing shows between this strip and the one
  // before it.
  pair(S, 0x8000, 0, true);
  int32_t previous = -2;
  VEC3 lastPoint = S;
  bool ended = false;
  for (uint32_t k = 0; k < count; ++k) {
    const SpawnerItem& it = *items[k];
    // Progress moves one edge and leaves the other in place. Item 1 of 4, half grown, covers 0.25
    // to 0.375 going forward and 0.375 to 0.5 going backward.
    float nearEdge = it.nearEdge, farEdge = it.farEdge;
    uint32_t alpha = baseAlpha;
    switch (it.phase) {
      case SPAWNER_GROW_FORWARD: farEdge = it.nearEdge + (it.farEdge - it.nearEdge) * it.progress; break;
      case SPAWNER_GROW_BACKWARD: nearEdge = it.farEdge + (it.nearEdge - it.farEdge) * it.progress; break;
      case SPAWNER_SHRINK_NEAR: nearEdge = it.nearEdge + (it.farEdge - it.nearEdge) * it.progress; break;
      case SPAWNER_SHRINK_FAR: farEdge = it.farEdge + (it.nearEdge - it.farEdge) * it.progress; break;
      case SPAWNER_FADE_IN: alpha = uint32_t(float(baseAlpha) * it.progress); break;
      case SPAWNER_FADE_OUT: alpha = baseAlpha - uint32_t(float(baseAlpha) * it.progress); break;
      default: break;
    }
    const uint32_t colour = (alpha & 0xFF) << 24 | rgb;
    const VEC2 off = Offsets(it);
    // Neighbours alternate between the two ends of the texture, so it is mirrored from item to
    // item: item 1 runs from 0 to 0x8000 and item 2 back to 0.
    const uint16_t u = uint16_t((it.index & 1) * 0x8000);
    // The first item, and one after a gap (two fronts), opens with its near edge.
    if (it.index != previous + 1) pair(curve(nearEdge, it.index == 0 ? VEC2{0, 0} : off), u, colour, false);
    // The last item's far edge drops its offset once it reaches the end, so jitter cannot pull the
    // arc off its end point.
    const bool isLast = it.index == node->itemCount - 1;
    lastPoint = curve(farEdge, isLast && farEdge >= 1.0f ? VEC2{0, 0} : off);
    pair(lastPoint, u, colour, false);
    previous = it.index;
    ended = isLast;
  }
  // Zero width at the end, so the next node's strip joins this one without a visible seam.
  const uint16_t u = uint16_t(((node->itemCount - 1) & 1) * 0x8000);
  // If the last item is absent the strip closes where it stopped; going on to E would stretch a
  // fading streak across the empty part.
  pair(ended ? E : lastPoint, u, 0, true);
  return w;
}

// ---- The effect pool ----------------------------------------------------------------------------

void EFFECT_PoolReset() {
  // Zeroing also clears each desc, so SPAWNER_Reset on an unused slot does nothing.
  std::memset(g_pool, 0, sizeof(g_pool));
  for (SpawnerNode& n : g_pool) n.state = EFFECT_SLOT_FREE;
}

// Takes the first free slot, or returns null when the pool is full. The slot's old contents remain
// until SPAWNER_Init sets it up.
SpawnerNode* EFFECT_PoolAlloc() {
  for (SpawnerNode& n : g_pool)
    if (n.state == EFFECT_SLOT_FREE) {
      n.state = EFFECT_SLOT_TAKEN;
      return &n;
    }
  return nullptr;
}

void EFFECT_PoolFree(SpawnerNode* node) {
  // Pointers from outside the pool, null included, are ignored. The emitter is not released here,
  // so SPAWNER_Reset has to come first.
  if (node >= g_pool && node < g_pool + EFFECT_POOL_SLOTS) node->state = EFFECT_SLOT_FREE;
}

void EFFECT_TableReset() {
  std::memset(g_table, 0, sizeof(g_table));
  g_tableCount = 0;
}

void EFFECT_InitClasses() {
  static const struct {
    uint32_t key, slot;
  } kClasses[4] = {{0xB8003045u, 14}, {0xB00030C5u, 14}, {0xB00030C5u, 11}, {0xB8003045u, 15}};
  for (int i = 0; i < 4; ++i) {
    // Classes that already have an id are skipped, so repeated calls register nothing twice.
    if (g_classIds[i] != -1) continue;
    // The texture slot goes into bits 16 to 26 of the key, which is what sets apart the entries
    // that share the same base key.
    const uint32_t texture = uint32_t(TEXSIG_Slot(kClasses[i].slot)) & 0x7FFu;
    g_classIds[i] = int32_t(FX_RegisterClassRec80((kClasses[i].key & ~(0x7FFu << 16)) | texture << 16));
  }
}

SpawnerNode* EFFECT_PoolSlots() { return g_pool; }
const uint8_t* EFFECT_TableBytes() { return g_table; }
uint32_t EFFECT_TableCount() { return g_tableCount; }
const int32_t* EFFECT_ClassIds() { return g_classIds; }
