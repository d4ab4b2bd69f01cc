// The VacuumCannon's suction tube.
#include "EFFECTS/VacuumCannonFx.h"

#include <cmath>
#include <cstdlib>

#include "CORE/Player/player.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "SHARED/matrix.h"
#include "SHARED/scalar.h"

namespace {

// Simulates and draws a flexible tube of rings that trails from a muzzle, with sprites spiralling
// along it towards the muzzle. The init call puts the level's textures into the shared draw keys;
// it has to come before the state is laid out, because each swirl copies a key when it is reset.
// Each draw then moves the rings, moves and draws the swirls on the new ring positions, and
// finally writes the tube and its ripple quads. The texture phases and ring pulses advance only in
// that last part.
constexpr float kTiny = 0x1p-22f;
constexpr float kPulseAmount = 0.35f, kPulseStep = 0.05f;
constexpr float kDamping = 0.25f, kStiffness = 0.05f, kTargetBlend = 1.0f;
constexpr float kSwirlTurn = -0.3f, kSwirlStartSize = 0.45f, kSwirlShrink = 0.02f, kSwirlMinSize = 0.1f;
constexpr float kSwirlSpeed = 0.2f, kSwirlRadius = 1.2f;
constexpr float kAroundStep = -0.04f, kAroundPerRing = 0.1f, kAlongStep = -0.2f;
constexpr float kRippleSize = 1.3f, kRippleAlpha = 0.4f;
constexpr float kLayoutStep = 0.25f;
constexpr uint32_t kTubeFormat = 6;
constexpr uint32_t kSwirlFadeEnd = 0x55, kSwirlFadeStep = 0x25;
constexpr int32_t kTubeSlot = 84, kRippleSlot = 87, kSwirlSlotA = 85, kSwirlSlotB = 86;
constexpr uint32_t kTextureBits = 0x7FFu << 16;

constexpr uint32_t WithSlot(uint32_t key, int32_t slot) { return (key & ~kTextureBits) | uint32_t(slot) << 16; }
// Replaces the 11 texture bits and keeps the rest of the key. The slot is looked up through the
// level's table here, while WithSlot stores the bare slot number: 0x800060D9 with slot 84 becomes
// 0x805460D9.
uint32_t WithTexture(uint32_t key, int32_t slot) { return (key & ~kTextureBits) | FX_LevelTexture(slot) << 16; }

// A vector too short to normalise comes back unchanged, which avoids a division by zero. Callers
// can therefore get a result near zero length.
VEC3 Unit(const VEC3& v) {
  const float l2 = V3LenSq(v);
  return l2 < kTiny ? v : V3Scale(v, 1.0f / std::sqrt(l2));
}
VEC3 Lerp(const VEC3& a, const VEC3& b, float t) { return V3MulAdd(a, V3Sub(b, a), t); }
float Wrap01(float v) {
  if (v > 1.0f) v -= 1.0f;
  if (v < 0.0f) v += 1.0f;
  return v;
}
float WrapAngle(float a) {
  if (a > FX_PI) a -= FX_TWO_PI;
  if (a < -FX_PI) a += FX_TWO_PI;
  return a;
}
VEC3 Row(const MATRIX4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// The first word of the owner's private data is read as the player pointer, and it may itself be
// null, so callers check the result.
Player* OwnerPlayer(const VacuumCannonFxState* s) {
  if (!s->owner || !s->owner->privateData) return nullptr;
  return *static_cast<Player**>(s->owner->privateData);
}

// Texture coordinates in units of 32768 = 1.0; 2.0 itself is just out of reach of 16 bits.
uint16_t Texel(float t) {
  const int32_t x = int32_t(t * 32768.0f);
  return uint16_t(x > 0xFFFF ? 0xFFFF : x < 0 ? 0 : x);
}

}  // namespace

// The keys hold slot numbers until VacuumCannonFx_Init swaps in level textures, and the zeroed
// reciprocals are filled by VacuumCannonFx_StaticInit. This object must stay above kStaticInit,
// since initialisation in a file runs in order of definition.
VacuumCannonFxTuning VacuumCannonFx_Tuning = {
    {0.03f, -0.69f, -0.07f},
    0.06f,
    0.0f,
    {0.1f, 0.12f, 0.25f, 0.45f, 0.6f, 0.8f, 0.9f},
    {0.15f, 0.3f, 0.8f, 1.4f, 0.9f, 0.9f, 0.9f},
    {},
    WithSlot(0x800060D9u, kTubeSlot),
    WithSlot(0xE80060D9u, kRippleSlot),
    WithSlot(0xE80060C5u, kSwirlSlotA),
    WithSlot(0xE80060C5u, kSwirlSlotB),
};

namespace {
// The reciprocals exist from the module's start.
[[maybe_unused]] const bool kStaticInit = (VacuumCannonFx_StaticInit(), true);
}  // namespace

// Swirl speeds read these reciprocals, so a change to the muzzle radius or a spacing needs another
// call.
void VacuumCannonFx_StaticInit() {
  VacuumCannonFxTuning& t = VacuumCannonFx_Tuning;
  t.muzzleRadiusInv = 1.0f / t.muzzleRadius;
  for (int i = 0; i < VACUUMFX_RINGS; ++i) t.spacingInv[i] = 1.0f / t.spacing[i];
}

// Works from the slot constants and not from the keys' present contents, so it can be repeated for
// another level. Swirls already running keep their copied key until their next reset.
void VacuumCannonFx_Init() {
  VacuumCannonFxTuning& t = VacuumCannonFx_Tuning;
  t.tubeKey = WithTexture(t.tubeKey, kTubeSlot);
  t.rippleKey = WithTexture(t.rippleKey, kRippleSlot);
  t.swirlKeyA = WithTexture(t.swirlKeyA, kSwirlSlotA);
  t.swirlKeyB = WithTexture(t.swirlKeyB, kSwirlSlotB);
}

float VacuumCannonFx_PulsedRadius(float radius, float pulse) {
  // A triangle wave, 0 to 1 and back, then smoothed by 3h² - 2h³. Pulse 0.25 gives h = 0.5 and a
  // radius 1.175 times the base; 0.5 gives the peak of 1.35. Pulses 0 and 1 both give the plain
  // radius, so wrapping causes no jump.
  const float h = pulse < 0.5f ? 2.0f * pulse : 1.0f - (pulse - 0.5f) * 2.0f;
  return radius * (1.0f + (3.0f * h * h - 2.0f * h * h * h) * kPulseAmount);
}

void VacuumCannonFx_ResetSwirl(VacuumCannonSwirl* swirl, bool randomRing) {
  const VacuumCannonFxTuning& t = VacuumCannonFx_Tuning;
  swirl->angle = FX_RandAngle();
  swirl->key = std::rand() < (1 << 30) ? t.swirlKeyB : t.swirlKeyA;
  swirl->size = kSwirlStartSize;
  // Alpha starts at 0 so that a new swirl does not pop in; VacuumCannonFx_StepSwirls raises it.
  swirl->colour = 0x00FFFFFFu;
  swirl->progress = 0.0f;
  // The first layout scatters swirls over rings 0 to 5, so they do not arrive in one bunch. Later
  // resets start at the far ring.
  swirl->ring = randomRing ? std::rand() % 6 : VACUUMFX_RINGS - 1;
}

// Lays out the whole state afresh, so a call in mid-effect snaps the rings back to a straight line
// and restarts the swirls. It also records the owner that the later steps need to find the player.
void VacuumCannonFx_Update(Moby* moby, VacuumCannonFxState* state) {
  const VacuumCannonFxTuning& t = VacuumCannonFx_Tuning;
  state->owner = moby;
  VEC3 muzzle;
  MTX_TransformPoint(&muzzle, &moby->matrix, &t.mouth);
  const VEC3 back = Row(moby->matrix, 1);
  for (int i = 0; i < VACUUMFX_RINGS; ++i) {
    VacuumCannonRing& r = state->rings[i];
    r.position = V3MulAdd(muzzle, back, -kLayoutStep * float(i + 1));
    r.velocity = VEC3{0.0f, 0.0f, 0.0f};
    r.radius = t.ringRadius[i];
    float pulse = t.spacing[i];
    if (pulse > 0.1f) pulse -= 0.1f;
    if (pulse < 0.0f) pulse += 0.1f;
    r.pulse = pulse;
    // Rings 3 to 6 get alpha 255, 191, 127 and 63, so the far end thins out.
    r.colour = i < 3 ? 0xFFFFFFFFu : FX_WithAlpha(0xFFFFFFu, uint32_t(float(7 - i) * 0.25f * 255.0f));
  }
  state->phaseAround = state->phaseAlong = 0.0f;
  for (VacuumCannonSwirl& s : state->swirls) VacuumCannonFx_ResetSwirl(&s, true);
}

void VacuumCannonFx_SpringRing(VacuumCannonRing* ring, const VEC3* goal, const VEC3* carried) {
  // From rest and one unit off its goal, a ring moves 0.05, then 0.085 on the next step, before
  // any constraint. The carried movement is added to the position only, so it never builds up as
  // spring velocity.
  ring->velocity = V3Add(V3Scale(ring->velocity, 1.0f - kDamping), V3Scale(V3Sub(*goal, ring->position), kStiffness));
  ring->position = V3Add(ring->position, V3Add(ring->velocity, *carried));
}

void VacuumCannonFx_ConstrainRing(VacuumCannonRing* ring, const VEC3* previous, float spacing) {
  // Keeps the direction the spring chose but forces the exact distance, so the tube cannot
  // stretch. The velocity is left as it was.
  ring->position = V3MulAdd(*previous, Unit(V3Sub(ring->position, *previous)), spacing);
}

void VacuumCannonFx_StepRings(VacuumCannonFxState* state, const VEC3* muzzle, Moby* target) {
  Player* player = OwnerPlayer(state);
  // Without a player the rings hold their places.
  if (!player) return;
  const VacuumCannonFxTuning& t = VacuumCannonFx_Tuning;
  const VEC3 f = Row(*PLAYER_GetLookMatrix(player), 2);
  const VEC3 move{player->frameMove.x, player->frameMove.y, player->frameMove.z};
  // Only the part of the player's movement along the look direction is passed on; sideways
  // movement is left for the springs to catch up with, which bends the tube.
  const VEC3 carried = V3Scale(f, V3Dot(move, f));
  VEC4 aim{};
  if (target) MOBY_GetAimPoint(target, &aim, 0, 0);
  VEC3 previous = *muzzle;
  for (int i = 0; i < VACUUMFX_RINGS; ++i) {
    VacuumCannonRing& r = state->rings[i];
    VEC3 towards = f;
    if (target) {
      const VEC3 e = Unit(V3Sub(VEC3{aim.x, aim.y, aim.z}, previous));
      // The sum of the two unit vectors points halfway between the look direction and the target.
      // It is worked out again from each ring, so the tube curves towards the target.
      towards = Unit(V3Add(V3Scale(e, kTargetBlend), f));
    }
    const VEC3 goal = V3MulAdd(previous, towards, t.spacing[i]);
    VacuumCannonFx_SpringRing(&r, &goal, &carried);
    VacuumCannonFx_ConstrainRing(&r, &previous, t.spacing[i]);
    // Each ring hangs from the already constrained one before it, so the loop must run from the
    // muzzle outwards.
    previous = r.position;
  }
}

void VacuumCannonFx_StepSwirls(VacuumCannonFxState* state, const VEC3* muzzle) {
  const VacuumCannonFxTuning& t = VacuumCannonFx_Tuning;
  DRAW_View* view = DRAW_GetView(0);
  for (VacuumCannonSwirl& s : state->swirls) {
    s.angle = WrapAngle(s.angle + kSwirlTurn);
    s.size = std::fmax(s.size - kSwirlShrink, kSwirlMinSize);
    if (s.progress >= 1.0f) {
      if (s.ring > 0) {
        --s.ring;
        // Keeps the overshoot, so the swirl's travel carries on across the ring.
        s.progress -= 1.0f;
      } else {
        VacuumCannonFx_ResetSwirl(&s, false);
      }
    }
    const int32_t j = s.ring;
    const VacuumCannonRing& r = state->rings[j];
    const float rj = VacuumCannonFx_PulsedRadius(r.radius, r.pulse) * kSwirlRadius;
    VEC3 point, axis;
    float radius;
    if (j > 0) {
      const VacuumCannonRing& q = state->rings[j - 1];
      point = Lerp(r.position, q.position, s.progress);
      axis = Unit(V3Sub(r.position, q.position));
      radius = rj + (VacuumCannonFx_PulsedRadius(q.radius, q.pulse) - rj) * s.progress;
      s.progress += kSwirlSpeed * t.spacingInv[j - 1];
    } else {
      point = Lerp(r.position, *muzzle, s.progress);
      axis = Unit(V3Sub(r.position, *muzzle));
      radius = rj + (t.muzzleRadius - rj) * s.progress;
      s.progress += kSwirlSpeed * t.muzzleRadiusInv;
    }
    // World up turned about the axis by the angle (Rodrigues).
    float sine, cosine;
    MATH_SinCos(&sine, &cosine, s.angle);
    const VEC3 up{0.0f, 1.0f, 0.0f};
    const VEC3 turned =
        V3Add(V3Add(V3Scale(up, cosine), V3Scale(V3Cross(axis, up), sine)), V3Scale(axis, axis.y * (1.0f - cosine)));
    point = V3MulAdd(point, turned, radius);
    // Without a view the swirls still move and age. The sprite rolls by the same angle as its
    // orbit.
    if (view) DRAW_ProjectedQuad(view, &point, s.key, s.colour, 0, s.size, s.size, cosine, sine);
    // Runs after the quad, so successive draws show alpha 0, 0x25, 0x4A and 0x6F, where it stops.
    if (FX_Alpha(s.colour) < kSwirlFadeEnd) s.colour = FX_WithAlpha(s.colour, FX_Alpha(s.colour) + kSwirlFadeStep);
  }
}

void VacuumCannonFx_Draw(VacuumCannonFxState* state, const VEC3* muzzle, Moby* target) {
  const VacuumCannonFxTuning& t = VacuumCannonFx_Tuning;
  VacuumCannonFx_StepRings(state, muzzle, target);
  VacuumCannonFx_StepSwirls(state, muzzle);

  // The whole tube is one strip item that nobody extends.
  auto* v = static_cast<DRAW_Vertex6*>(DRAW_ReserveVertices(VACUUMFX_TUBE_VERTICES, kTubeFormat));
  // On failure the rings and swirls have already moved, but pulses and texture phases wait for the
  // next successful draw. The loops below write 2 x 13 vertices per ring, which the reserved count
  // has to match.
  if (!v || !DRAW_PushItem(v, VACUUMFX_TUBE_VERTICES, t.tubeKey, 0, 0, nullptr)) return;

  // The circle: 13 angles from -pi to pi, the last closing it.
  float cosJ[13], sinJ[13];
  for (int j = 0; j < 13; ++j) MATH_SinCos(&sinJ[j], &cosJ[j], -FX_PI + float(j) * (FX_PI / 6.0f));

  Player* player = OwnerPlayer(state);
  const VEC3 heroUp = player ? Row(player->matrix, 1) : VEC3{0.0f, 1.0f, 0.0f};
  VEC3 d = Unit(V3Sub(state->rings[0].position, *muzzle));
  VEC3 a = Unit(V3Cross(heroUp, d));
  VEC3 b = V3Cross(d, a);
  VEC3 circle[13];
  for (int j = 0; j < 13; ++j)
    circle[j] = V3MulAdd(*muzzle, V3Add(V3Scale(a, cosJ[j]), V3Scale(b, sinJ[j])), t.muzzleRadius);

  uint32_t previousColour = 0xFFFFFFFFu;
  for (int ring = 0; ring < VACUUMFX_RINGS; ++ring) {
    VacuumCannonRing& r = state->rings[ring];
    const float rb = VacuumCannonFx_PulsedRadius(r.radius, r.pulse);
    // Advanced after the radius is taken, so the swirls and the tube use the same pulse within a
    // draw. One pulse lasts 20 draws.
    r.pulse = Wrap01(r.pulse + kPulseStep);
    // Rings 3 to 6 fade along their band from the previous ring's colour.
    const uint32_t nearColour = ring < 3 ? r.colour : previousColour;
    const uint16_t vAlong = Texel(state->phaseAlong), vNext = Texel(state->phaseAlong + 1.0f);
    for (int j = 0; j < 13; ++j) {
      const VEC3 next = V3MulAdd(r.position, V3Add(V3Scale(a, cosJ[j]), V3Scale(b, sinJ[j])), rb);
      const uint16_t u = Texel(float(j) / 12.0f + state->phaseAround);
      *v++ = DRAW_Vertex6{u, vNext, r.colour, circle[j].x, circle[j].y, circle[j].z};
      *v++ = DRAW_Vertex6{u, vAlong, nearColour, next.x, next.y, next.z};
      // The far circle becomes the next band's near circle, so neighbouring bands share their edge
      // without a gap.
      circle[j] = next;
    }
    previousColour = r.colour;
    state->phaseAround = Wrap01(state->phaseAround + kAroundPerRing);
    // The last ring gets no ripple, and going on would read a ring past the end of the array.
    if (ring == VACUUMFX_RINGS - 1) break;
    float sine, cosine;
    // The sum lies between -2 pi and 5/4 pi, so the single correction in WrapAngle is enough.
    MATH_SinCos(&sine, &cosine, WrapAngle(state->phaseAround * -FX_TWO_PI + float(ring) * (FX_PI / 4.0f)));
    const uint32_t alpha = uint32_t(kRippleAlpha * float(FX_Alpha(r.colour)));
    // Must come before d is changed below: the ripple is oriented by the direction that led to
    // this ring.
    DRAW_OrientedQuad(&r.position, &d, t.rippleKey, FX_WithAlpha(0xFFFFFFu, alpha), kRippleSize * rb, kRippleSize * rb,
                      cosine, sine);
    d = Unit(V3Sub(state->rings[ring + 1].position, r.position));
    a = Unit(V3Cross(VEC3{0.0f, 1.0f, 0.0f}, d));
    b = V3Cross(d, a);
  }
  // Together with the seven steps of 0.1 in the loop, a full draw moves this phase by 0.66,
  // wrapped to 0..1.
  state->phaseAround = Wrap01(state->phaseAround + kAroundStep);
  state->phaseAlong = Wrap01(state->phaseAlong + kAlongStep);
}
