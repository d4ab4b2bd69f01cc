// The water stream: nodes, their flight and cuts, spray, splashes and the tube mesh.
#include "EFFECTS/WaterStream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CORE/hero_target.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/transient.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/moby.h"
#include "ENGINE/motion.h"
#include "ENGINE/sort.h"
#include "MOBYS/Splash/Splash.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/geom_boxes.h"

namespace {

// Runs the life of a water jet and turns it into geometry. Each update goes through Emit, which
// clears the hit flag and adds a node, then Simulate, which moves the nodes and cuts the chain
// where it falls too far or meets something, then Spray, which scatters particles along what is
// left. The mesh builder reads the same ring buffer separately and queues a tube for translucent
// drawing. The chain is walked by step, 0 being the newest node, and newest, oldest and count must
// always agree with one another.
constexpr int32_t kTextureAsset = 56, kTextureBank = 8;
constexpr uint8_t kNoProbe = 255;
// Applied once per move. In a full chain under fire the oldest node has moved 12 times, so its
// width is 0.04 + 0.12 = 0.16 and its fade 1 - 0.48 = 0.52.
constexpr float kBirthWidth = 0.04f, kWidthStep = 0.01f, kFadeStep = 0.04f;
constexpr float kGravity = 0.0555556f;
constexpr float kDeathDepth = 50.0f;
constexpr uint8_t kSplashInterval = 3;
// Radians: 20 and 25 degrees.
constexpr float kSplashAngleMin = 0.349066f, kSplashAngleMax = 0.436332f;
constexpr uint32_t kUStep = 20, kUWrap = 2048, kVStep = 100;
constexpr MotionSpringParams kSpring{0.2f, 0.2f, 1000.0f};
constexpr uint32_t kSprayColour = 0x70FFFFFFu;
constexpr int32_t kSprayTextureSlot = 38;
constexpr float kSprayGravity = 0.0666667f;
constexpr float kSprayCone = 0.523599f;
constexpr uint32_t kTrianglesPerPair = 2 * WATERSTREAM_SIDES;
constexpr uint32_t kTriangleBytes = 3 * sizeof(WaterStreamVertex);

const FX_SplashQuadDesc kSplashQuads{0, {0.05f, 0.1f}, {0.2f, 0.3f}, {15, 18}, {3, 7}, 0.25f, 0x60FFFF44u, 3, 20};

// Shared by all streams: the first Init loads it, and later ones reuse the slot.
int32_t s_texture = -1;
const MATRIX4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Adding two whole rings keeps the sum positive before the modulo. With newest 1, step 3 gives (1
// + 24 - 3) % 12 = 10.
uint8_t IndexOfStep(const WaterStream* s, int32_t step) {
  return uint8_t((s->newest + WATERSTREAM_NODES * 2 - step) % WATERSTREAM_NODES);
}
WaterStreamNode* NodeOfStep(WaterStream* s, int32_t step) { return &s->nodes[IndexOfStep(s, step)]; }

void SetOwned(Moby* splash, uint8_t owned) {
  if (splash && splash->pvars) static_cast<SplashPvars*>(splash->pvars)->owned = owned;
}

MobyType* FindSplashType() {
  const MobyLevel* level = MOBY_GetLevel();
  if (!level) return nullptr;
  for (uint32_t i = 0; i < level->typeCount; ++i)
    if (level->types[i].name == WATERSTREAM_SPLASH_SIG) return &level->types[i];
  return nullptr;
}

// side = world up x u (normalised unless too short), up = u x side.
void CrossFrame(const VEC3& u, VEC3* side, VEC3* up) {
  VEC3 s{u.z, 0.0f, -u.x};
  const float l2 = V3LenSq(s);
  // The test avoids dividing by zero when u is vertical. For u = (0, 1, 0) both side and up stay
  // zero, and so do ring offsets made from them.
  if (!(l2 < 0x1p-22f)) s = V3Scale(s, 1.0f / std::sqrt(l2));
  *side = s;
  *up = V3Cross(u, s);
}

// Also hands back the length, so a caller can rebuild a vector of the same speed in another
// direction. A zero vector gives zero and length 0.
VEC3 UnitOrZero(const VEC3& v, float* length) {
  *length = std::sqrt(V3LenSq(v));
  return *length > 0.0f ? V3Scale(v, 1.0f / *length) : VEC3{};
}

// A spray particle thrown out of the cone of 30 degrees around u, off the radial direction.
void SprayParticle(VEC3 position, const VEC3& velocity, float width, float size, float gravity, float sizeStep) {
  float d = 0.0f;
  const VEC3 u = UnitOrZero(velocity, &d);
  VEC3 side, up;
  CrossFrame(u, &side, &up);
  const float a = FX_Rand01() * FX_TWO_PI;
  // The same r moves the particle out to the tube's surface and tilts its velocity, so it leaves
  // outward from where it starts.
  const VEC3 r = V3Add(V3Scale(up, std::sin(a)), V3Scale(side, std::cos(a)));
  position = V3MulAdd(position, r, width);
  const float b = FX_Rand01() * kSprayCone;
  // u and r are perpendicular unit vectors, so the tilted velocity keeps the speed d.
  const VEC3 v = V3Scale(V3Add(V3Scale(u, std::cos(b)), V3Scale(r, std::sin(b))), d);
  const float life = float(std::rand() % 3 + 2);
  FX_SpawnParticle(0, &position, &v, kSprayColour, 1, kSprayTextureSlot, 1, 0, 0, size, gravity, life, 1.0f, 0.0f,
                   sizeStep, 0.98f, 0.0f);
}

void NodeRing(WaterStreamRing* ring, const WaterStreamNode& n) {
  WATERSTREAM_BuildRing(ring, &n.position, &n.velocity, n.v, n.width, n.fade);
}

}  // namespace

int32_t WATERSTREAM_Texture() { return s_texture; }

// Sets up the texture and the splashes only. The record must come in with firing and count at 0;
// the first firing Emit then resets the chain.
void WaterStream_Init(WaterStream* stream) {
  if (s_texture < 0) s_texture = LOADER_LoadTexture(kTextureAsset, kTextureBank);
  // A fresh set of splashes: none of them is busy yet, whatever the record held before.
  stream->splashesInUse = 0;
  MobyType* type = FindSplashType();
  for (Moby*& slot : stream->splashes) {
    slot = type ? MOBY_SpawnMoby(type, 0, nullptr, 255) : nullptr;
    if (!slot) {
      // One report covers all the missing splashes, since the loop stops at the first failure. The
      // stream still works with the slots filled so far.
      ERR_SetContext(ERR_FATAL, "WaterStream_Init", "EFFECTS/WaterStream", 227, "");
      ERR_Report("Each simultaneous WaterStream requires %i splashes", int(WATERSTREAM_SPLASHES));
      break;
    }
    SetOwned(slot, 1);
  }
}

void WATERSTREAM_Shutdown(WaterStream* stream) {
  WATERSTREAM_Reset(stream);
  for (Moby*& slot : stream->splashes) {
    if (!slot) continue;
    // Ownership is dropped before the state is looked at, so a splash left running is already on
    // its own when its pointer is cleared.
    SetOwned(slot, 0);
    // A splash still running ends itself when it lands.
    if (slot->state == SPLASH_IDLE) MOBY_DestroyMoby(slot, 1);
    slot = nullptr;
  }
  stream->splashesInUse = 0;
}

// Leaves splashesInUse alone: splashes still running stay counted, and a later Simulate frees them
// once they are idle.
void WATERSTREAM_Reset(WaterStream* stream) {
  stream->count = 0;
  // The first emission steps newest on by one, from 11 to slot 0, where oldest already points.
  stream->newest = WATERSTREAM_NODES - 1;
  stream->oldest = 0;
  stream->emitCountdown = stream->splashCountdown = 0;
  stream->firing = 0;
  stream->uScroll = uint16_t(std::rand() % 2048);
  stream->vScroll = uint16_t(std::rand() % 2048);
  stream->direction = VEC3{};
  stream->directionSpring = VEC3{};
}

void WATERSTREAM_InitNode(WaterStream* stream, WaterStreamNode* node, const VEC3* position) {
  node->velocity = stream->direction;
  // Simulate adds the velocity in the same update, so after its first move the node is at the
  // nozzle's height but one step along in x and z.
  node->position = VEC3{position->x, position->y - node->velocity.y, position->z};
  node->v = stream->vScroll;
  node->width = kBirthWidth;
  node->fade = 1.0f;
}

void WATERSTREAM_Update(WaterStream* stream, const VEC3* nozzle, const VEC3* direction, uint8_t firing) {
  WATERSTREAM_Emit(stream, nozzle, direction, firing);
  if (stream->count != 0) {
    WATERSTREAM_Simulate(stream);
    WATERSTREAM_Spray(stream, &stream->nozzle);
  }
  // A single node without the nozzle has no segment to draw, so a released stream ends here.
  if (!stream->firing && stream->count == 1) WATERSTREAM_Reset(stream);
}

void WATERSTREAM_Emit(WaterStream* stream, const VEC3* nozzle, const VEC3* direction, uint8_t firing) {
  stream->hit = 0;
  if (firing) {
    if (!stream->firing) {
      WATERSTREAM_Reset(stream);
      stream->firing = 1;
    }
    uint32_t u = uint32_t(stream->uScroll) + kUStep;
    // Wraps only above 2048: 2028 becomes 2048, while 2040 becomes 12.
    if (u > kUWrap) u -= kUWrap;
    stream->uScroll = uint16_t(u);
    stream->vScroll = uint16_t(stream->vScroll + kVStep);
    stream->nozzle = *nozzle;
    // Must come before InitNode, which copies direction as the node's velocity. After a reset the
    // spring starts from zero, so the first node gets just the first spring step.
    MOTION_SpringVec(&stream->direction, &stream->directionSpring, direction, &kSpring);
    if (stream->emitCountdown == 0) {
      // When the ring is full the oldest slot is reused for the new node and oldest moves on, so
      // count stays at 12.
      if (stream->count == WATERSTREAM_NODES) {
        stream->newest = stream->oldest;
        stream->oldest = uint8_t((stream->oldest + 1) % WATERSTREAM_NODES);
      } else {
        stream->count++;
        stream->newest = uint8_t((stream->newest + 1) % WATERSTREAM_NODES);
      }
      WATERSTREAM_InitNode(stream, &stream->nodes[stream->newest], &stream->nozzle);
      // Set to 1 and taken down again below, so every firing update emits a node.
      stream->emitCountdown = 1;
    }
    stream->emitCountdown--;
  } else if (stream->firing) {
    // Runs once on release: the newest node goes back to the last stored nozzle position, so the
    // tube's end starts from there when the nozzle ring is no longer drawn.
    WATERSTREAM_InitNode(stream, &stream->nodes[stream->newest], &stream->nozzle);
    stream->firing = 0;
  }
  // Adding 11 modulo 12 steps back by one, so the extra segment test moves to a different place
  // along the chain each update.
  stream->probeStep = uint8_t((stream->probeStep + 11) % WATERSTREAM_NODES);
  if (stream->count < 2)
    stream->probeStep = kNoProbe;
  else if (stream->probeStep >= stream->count)
    stream->probeStep = stream->newest;
}

void WATERSTREAM_Simulate(WaterStream* stream) {
  const HeroTarget* hero = HERO_GetPositionPtr();
  const float floor = (hero ? hero->position.y : 0.0f) - kDeathDepth;
  // Goes from newest to oldest, so when a segment is tested its newer end has already been moved
  // in this update.
  for (int32_t step = 0; step < stream->count; ++step) {
    const uint8_t index = IndexOfStep(stream, step);
    WaterStreamNode& n = stream->nodes[index];
    n.position = V3Add(n.position, n.velocity);
    n.width += kWidthStep;
    n.fade = std::max(n.fade - kFadeStep, 0.0f);
    // Cuts off this node and all older ones. If step 3 is too low, steps 0 to 2 remain and count
    // becomes 3; if even the newest is too low, nothing remains and the stream resets.
    if (n.position.y < floor) {
      if (step == 0) {
        WATERSTREAM_Reset(stream);
      } else {
        stream->oldest = uint8_t((index + 1) % WATERSTREAM_NODES);
        stream->count = uint8_t(step);
      }
      break;
    }
    // Gravity comes after the move, so it first affects the position in the next update.
    n.velocity.y -= kGravity;
    if (index == stream->oldest) {
      WATERSTREAM_TestSegment(stream, &n, step);
      break;
    }
    // Only the probed segment and the last two are tested, which limits an update to three line
    // tests. A hit ends the walk, as the older nodes are no longer in the chain.
    if ((step == stream->probeStep || step == stream->count - 2) && WATERSTREAM_TestSegment(stream, &n, step)) break;
  }
  // Splashes that have landed are free again; busy ones follow the point where the water lands.
  for (int32_t j = 0; j < stream->splashesInUse;) {
    Moby* splash = stream->splashes[j];
    if (!splash || splash->state == SPLASH_IDLE) {
      // The last busy splash takes this place and j stays put, so that one is checked too. Busy
      // splashes thus remain packed at the front of the array.
      const int32_t last = --stream->splashesInUse;
      std::swap(stream->splashes[j], stream->splashes[last]);
      continue;
    }
    if (stream->hit) {
      const VEC3& at = stream->nodes[stream->oldest].position;
      splash->matrix.m[12] = at.x, splash->matrix.m[13] = at.y, splash->matrix.m[14] = at.z;
    }
    ++j;
  }
}

// Tests the line from the next newer node, or from the nozzle for step 0, to this node. On a hit
// this node becomes the oldest and is pulled back to the point of contact; returns 1 then,
// otherwise 0.
int32_t WATERSTREAM_TestSegment(WaterStream* stream, WaterStreamNode* node, int32_t step) {
  const uint8_t index = uint8_t(node - stream->nodes);
  const VEC3 start = step == 0 ? stream->nozzle : stream->nodes[(index + 1) % WATERSTREAM_NODES].position;
  const VEC3 end = node->position;
  const GeomSegment segment{start, end, V3Sub(end, start)};
  float fraction = 0.0f;
  CollisionResult result{};
  if (!COLL_LosBetween(&segment, &fraction, &result)) return 0;
  stream->hit = 1;
  if (index != stream->oldest) {
    stream->oldest = index;
    stream->count = uint8_t(step + 1);
  }
  node->position = V3MulAdd(start, segment.delta, fraction);
  // Counts hits, not updates. It is set to 3 and lowered at once, so effects come on hits 0, 3, 6
  // and so on, and the decrement below never starts from 0.
  if (stream->splashCountdown == 0) {
    if (stream->splashesInUse < WATERSTREAM_SPLASHES) {
      if (Moby* splash = stream->splashes[stream->splashesInUse]) {
        // The cap of 0.2 is reached at a speed of 1.2.
        const float speed = std::min(0.08f + 0.1f * std::sqrt(V3LenSq(node->velocity)), 0.2f);
        Splash_Start(splash, &node->position, &result.normal, 0, node->width, speed, kSplashAngleMin, kSplashAngleMax);
        stream->splashesInUse++;
      }
    }
    // Outside the check for a free splash, so the quads keep their rhythm when all splashes are
    // busy or missing.
    stream->splashCountdown = kSplashInterval;
    FX_SpawnSplashQuads(&node->position, &result.normal, &kSplashQuads);
  }
  stream->splashCountdown--;
  return 1;
}

void WATERSTREAM_Spray(WaterStream* stream, const VEC3* nozzle) {
  const int32_t n = stream->count;
  if (n < 2) return;
  for (int32_t i = 0; i < 2 * n; ++i) {
    const float s = FX_RandIn(0.0f, float(n - 1));
    // Picks the segment and keeps j + 1 inside the chain when s reaches n - 1. With 4 nodes, s =
    // 2.5 gives j = 2 and f = 0.5, halfway between steps 2 and 3.
    const int32_t j = std::min(int32_t(s), n - 2);
    const float f = s - float(j);
    const WaterStreamNode& P = *NodeOfStep(stream, j);
    const WaterStreamNode& Q = *NodeOfStep(stream, j + 1);
    const VEC3 position = V3MulAdd(P.position, V3Sub(Q.position, P.position), f);
    const VEC3 velocity = V3MulAdd(P.velocity, V3Sub(Q.velocity, P.velocity), f);
    const float width = P.width + (Q.width - P.width) * f;
    SprayParticle(position, velocity, width, FX_RandIn(0.1f, 0.2f), kSprayGravity, 0.0f);
  }
  const VEC3 base = V3Scale(stream->direction, 0.5f);
  float d = 0.0f;
  const VEC3 u = UnitOrZero(base, &d);
  const VEC3 at = V3MulAdd(*nozzle, u, 0.1f);
  // Two puffs on the axis just ahead of the nozzle, at half the stream's speed, without gravity
  // and growing. They continue after release while two nodes remain.
  for (int32_t i = 0; i < 2; ++i) SprayParticle(at, base, 0.0f, 0.2f, 0.0f, 0.01f);
}

void WATERSTREAM_BuildRing(WaterStreamRing* ring, const VEC3* centre, const VEC3* direction, uint16_t v, float width,
                           float fade) {
  float length = 0.0f;
  const VEC3 u = UnitOrZero(*direction, &length);
  CrossFrame(u, &ring->side, &ring->up);
  ring->centre = *centre;
  // Fade must lie in 0 to 1 to fit the four alpha bits. It is truncated: 0.5 gives 7, so the
  // colour is 0x7FFF.
  ring->colour = uint16_t(uint32_t(int32_t(fade * 15.0f)) << 12 | 0x0FFFu);
  ring->v = v;
  ring->width = width;
  for (int32_t i = 0; i < WATERSTREAM_SIDES; ++i) {
    const float a = 2.0f * FX_PI * float(i) / float(WATERSTREAM_SIDES);
    // Offsets keep unit scale, unless the frame is degenerate, so JoinRings can use them both as
    // normals and, times the width, as positions.
    ring->offsets[i] = V3Add(V3Scale(ring->up, std::sin(a)), V3Scale(ring->side, std::cos(a)));
  }
}

// Writes 30 vertices, two triangles for each of the five sides, and returns the place after them;
// the caller provides the room.
WaterStreamVertex* WATERSTREAM_JoinRings(WaterStreamVertex* t, const WaterStreamRing* a, const WaterStreamRing* b,
                                         uint16_t uScroll) {
  auto vertex = [uScroll](const WaterStreamRing* r, int32_t side) {
    const int32_t k = side % WATERSTREAM_SIDES;
    WaterStreamVertex v{};
    // Uses side, not k: the closing edge has the position of side 0 but u 2048 further on, so the
    // texture runs on round the tube instead of jumping back.
    v.u = uint16_t(uScroll + 2048 * side / WATERSTREAM_SIDES);
    v.v = r->v;
    v.colour = r->colour;
    MOTION_PackNormal(v.normal, &r->offsets[k]);
    const VEC3 p = V3MulAdd(r->centre, r->offsets[k], r->width);
    v.x = p.x, v.y = p.y, v.z = p.z;
    return v;
  };
  for (int32_t i = 0; i < WATERSTREAM_SIDES; ++i) {
    const WaterStreamVertex A0 = vertex(a, i), B0 = vertex(b, i), A1 = vertex(a, i + 1), B1 = vertex(b, i + 1);
    *t++ = A0, *t++ = B0, *t++ = A1;
    *t++ = B1, *t++ = A1, *t++ = B0;
  }
  return t;
}

void* WATERSTREAM_BuildMesh(WaterStream* stream) {
  if (stream->count == 0) return nullptr;
  // While firing, one more pair joins the nozzle to the newest node. 12 nodes then give 12 pairs,
  // or 120 triangles.
  const uint32_t pairs = stream->firing ? stream->count : stream->count - 1u;
  if (pairs == 0) return nullptr;
  auto* header = static_cast<GDE_DrawRecord*>(SORT_AllocFrameWords(sizeof(GDE_DrawRecord)));
  auto* centroids = header ? static_cast<VEC4*>(SORT_AllocFrameWords(pairs * kTrianglesPerPair * 16)) : nullptr;
  auto* triangles =
      centroids ? static_cast<WaterStreamVertex*>(SORT_AllocFrameWordsDB(pairs * kTrianglesPerPair * kTriangleBytes))
                : nullptr;
  // If any of the three allocations fails, the tube is skipped for this frame.
  if (!triangles) return nullptr;
  WaterStreamRing rings[2];
  int32_t newer = 0;
  WaterStreamVertex* t = triangles;
  NodeRing(&rings[0], *NodeOfStep(stream, 0));
  if (stream->firing) {
    // Borrows the second ring for the nozzle. The loop starts from rings[0], the newest node, and
    // overwrites this one with the next older node.
    WATERSTREAM_BuildRing(&rings[1], &stream->nozzle, &stream->direction, stream->vScroll, kBirthWidth, 1.0f);
    t = WATERSTREAM_JoinRings(t, &rings[1], &rings[0], stream->uScroll);
  }
  for (int32_t step = 0; step + 1 < stream->count; ++step) {
    const int32_t older = 1 - newer;
    NodeRing(&rings[older], *NodeOfStep(stream, step + 1));
    t = WATERSTREAM_JoinRings(t, &rings[newer], &rings[older], stream->uScroll);
    newer = older;
  }
  const uint32_t count = pairs * kTrianglesPerPair;
  SORT_TriangleCentroids(centroids, reinterpret_cast<const uint8_t*>(triangles), count);
  header->centre = VEC4{triangles[0].x, triangles[0].y, triangles[0].z, 1.0f};
  header->triangleCount = uint16_t(count);
  header->groupBit = 0;
  header->unused19 = 0;
  // This field carries the texture slot number, not a real pointer.
  header->material = reinterpret_cast<GDE_Material*>(uintptr_t(uint32_t(s_texture)));
  header->centroids = centroids;
  header->triangles = reinterpret_cast<uint8_t*>(triangles);
  // The vertices are already in world space, hence the identity matrix.
  return SORT_QueueTranslucent(&kIdentity, header, 0, 0);
}

// Leaves out untouched when it returns 0. The hit flag lasts until the next Emit clears it.
int32_t WATERSTREAM_GetSplashPoint(const WaterStream* stream, VEC3* out) {
  if (!stream->hit) return 0;
  *out = stream->nodes[stream->oldest].position;
  return 1;
}
