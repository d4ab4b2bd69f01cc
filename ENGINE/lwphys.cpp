/*
 * Moves bodies along exact parabolas and bounces them at contact times that swept queries find
 * ahead. LWPHYS_PrepareParams must fill the derived values before a body is set up. In a frame,
 * LWPHYS_QueueComputeBudget comes before the steps and LWPHYS_QueueConsume after them, because a
 * step looks for its body's id among the first budget entries of the ring. A cast that hits stores
 * a normal and a countdown; LWPHYS_Step runs the countdown, and LWPHYS_Bounce picks rest, free
 * flight or the floor hop. LWPHYS_GetState copies out the values with which LWPHYS_StepFloor
 * carries on a hop without the body.
 */
#include "ENGINE/lwphys.h"

#include <cmath>

#include "ENGINE/coll_sweep.h"

namespace {

// A vector whose squared length is below this has no usable direction and is not normalised.
constexpr float kZeroSq = 2.3841858e-7f;  // 2^-22
constexpr float kMaxSpin = 2.3561945f;    // 3 pi / 4
uint32_t s_casts;

VEC3 Add(VEC3 a, VEC3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VEC3 Sub(VEC3 a, VEC3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
VEC3 Scale(VEC3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(VEC3 a, VEC3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VEC3 Cross(VEC3 a, VEC3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The point of the arc after t frames.
VEC3 ArcPoint(VEC3 p, VEC3 v, float g, float t) { return {p.x + v.x * t, p.y + v.y * t + g * t * t * 0.5f, p.z + v.z * t}; }

// Spin damped toward none: the angle shrinks, the pair stays a unit vector.
void DampSpin(float* sine, float* cosine, float d) {
  // Blends the pair toward (0, 1), which is no spin. With d = 0.6, (1, 0) becomes (0.6, 0.4), then
  // (0.832, 0.555) after the division by the length.
  const float s = *sine * d, c = *cosine * d + (1.0f - d);
  const float len = std::sqrt(s * s + c * c);
  // (0, -1) at d = 0.5 cancels to (0, 0), which cannot be normalised; the old pair then stays.
  if (len > 0.0f) {
    *sine = s / len;
    *cosine = c / len;
  }
}

// The caller checks for room first: in a full ring this slot is the head, and the oldest id would
// be overwritten.
void Enqueue(LWPHYS_Body* body, LWPHYS_Queue* queue) {
  queue->ring[(queue->head + queue->pending) & queue->mask] = body->id;
  queue->pending += 1;
  body->flags |= LWPHYS_QUEUED;
}

// Rounded-down and rounded-up log2 of a positive value.
int32_t FloorLog2(int32_t v) { return 31 - __builtin_clz(uint32_t(v)); }
// Taking v - 1 keeps exact powers: 4 gives 2, while 5 gives 3. __builtin_clz is undefined for 0,
// hence the early 0.
int32_t CeilLog2(int32_t v) { return v <= 1 ? 0 : 32 - __builtin_clz(uint32_t(v - 1)); }

}  // namespace

void LWPHYS_QueueInit(LWPHYS_Queue* queue, uint16_t* storage, int32_t size, int32_t base, int32_t divisor,
                      int32_t maximum) {
  queue->ring = storage;
  // Never more ids than the storage holds: a size that is no power of two loses its top part.
  if (size >= 1) {
    queue->log2Capacity = FloorLog2(size);
    queue->capacity = 1 << queue->log2Capacity;
  } else {
    queue->log2Capacity = 0;
    queue->capacity = 0;  // no storage: nothing is ever queued
  }
  queue->mask = queue->capacity > 0 ? queue->capacity - 1 : 0;
  queue->shift = CeilLog2(divisor);
  queue->base = base;
  queue->maximum = maximum;
  queue->budget = 0;
  // nextId is left alone, so ids count on when a ring is set up again.
  LWPHYS_QueueClear(queue);
}

void LWPHYS_QueueClear(LWPHYS_Queue* queue) {
  queue->head = 0;
  queue->pending = 0;
}

// Base 2, shift 2 and maximum 8 give 4 casts for 10 waiting ids, and 8 for 40, where the sum would
// be 12.
void LWPHYS_QueueComputeBudget(LWPHYS_Queue* queue) {
  const int32_t b = queue->base + (queue->pending >> queue->shift);
  queue->budget = b < queue->maximum ? b : queue->maximum;
}

void LWPHYS_QueueConsume(LWPHYS_Queue* queue) {
  // With fewer ids waiting than the budget, the head runs past the last one; an empty ring may
  // start anywhere.
  queue->head = (queue->head + queue->budget) & queue->mask;
  queue->pending = queue->pending > queue->budget ? queue->pending - queue->budget : 0;
}

// Run this again after changing gravity, lookAhead or fallDepth. Gravity must not be 0.
void LWPHYS_PrepareParams(LWPHYS_Params* p) {
  p->lookAheadSquared = p->lookAhead * p->lookAhead;
  p->twiceFallDepth = 2.0f * p->fallDepth;
  p->inverseGravity = 1.0f / -p->gravity;
}

void LWPHYS_InitBody(LWPHYS_Body* body, LWPHYS_Queue* queue, const LWPHYS_Params* params, const VEC3* velocity,
                     const VEC3* spinAxis, float spinSine, float spinCosine) {
  body->flags = 0;
  body->count = 0;
  body->id = queue->nextId++;
  body->velocity = *velocity;
  body->spinAxis = *spinAxis;
  body->spinSine = spinSine;
  body->spinCosine = spinCosine;
  // Frames until the rise ends: 0.5 upward at gravity -1/60 gives 30. The first cast starts at
  // freeTime, so the path before it is not swept.
  const float apex = velocity->y * params->inverseGravity;
  body->freeTime = apex > params->startFreeTime ? apex : params->startFreeTime;
  body->normal = {0.0f, 1.0f, 0.0f};
  body->contactTime = 0.0f;
}

void LWPHYS_Step(LWPHYS_Body* body, LWPHYS_Queue* queue, VEC3* position, CollisionResult* result,
                 const LWPHYS_Params* params, float radius, float horizon) {
  const float g = params->gravity;
  body->freeTime -= 1.0f;
  position->x += body->velocity.x;
  // Half of g makes the step exact under constant acceleration, which keeps the body on the arc
  // that the cast predicted.
  position->y += body->velocity.y + g * 0.5f;
  position->z += body->velocity.z;
  body->velocity.y += g;

  // 0x15 is DONE, AT_REST and CONTACT together: the countdown runs only with a contact pending and
  // neither other flag set.
  if ((body->flags & 0x15) == LWPHYS_CONTACT) {
    body->contactTime -= 1.0f;
    LWPHYS_Bounce(body, position, params, radius);
  }
  // A bounce just above may have cleared QUEUED and CONTACT, so the body can queue again in the
  // same frame.
  if (!(body->flags & (LWPHYS_DONE | LWPHYS_QUEUED | LWPHYS_CONTACT)) && queue->pending != queue->capacity)
    Enqueue(body, queue);
  if ((body->flags & 0x19) != LWPHYS_QUEUED) return;

  const int32_t window = queue->pending < queue->budget ? queue->pending : queue->budget;
  bool due = false;
  for (int32_t i = 0; i < window && !due; ++i) due = queue->ring[(queue->head + i) & queue->mask] == body->id;
  // Here the window covered the whole ring without finding the id, so the body is flagged as
  // queued but has no entry. It enters again and, being within the budget, is cast at once.
  if (!due && queue->pending < queue->budget && queue->pending != queue->capacity) {
    Enqueue(body, queue);
    due = true;
  }
  if (due) LWPHYS_CastArc(body, position, result, params, radius, horizon);
}

void LWPHYS_CastArc(LWPHYS_Body* body, VEC3* position, CollisionResult* result, const LWPHYS_Params* params,
                    float radius, float horizon) {
  ++s_casts;
  const float g = params->gravity;
  const float sigma = body->freeTime > 0.0f ? body->freeTime : 0.0f;
  const VEC3 v = body->velocity;
  // The sweep starts where the part already covered ends, not at the body.
  const VEC3 start = ArcPoint(*position, v, g, sigma);
  const VEC3 startVelocity{v.x, v.y + g * sigma, v.z};

  const float span = horizon - sigma;
  float t = span;
  bool cut = false;
  const float horizontalSq = v.x * v.x + v.z * v.z;
  if (t * t * horizontalSq > params->lookAheadSquared) {
    t = params->lookAhead / std::sqrt(horizontalSq);
    cut = true;
  }
  const float u = startVelocity.y;
  // Positive root of u t + g t^2 / 2 = -fallDepth. With u = 0.2, g = -1/60 and a depth of 1 it is
  // about 28.2 frames.
  const float fall = (u + std::sqrt(u * u - g * params->twiceFallDepth)) * params->inverseGravity;
  if (fall < t) {
    t = fall;
    cut = true;
  }

  const VEC3 acceleration{0.0f, g, 0.0f};
  float time;
  VEC3 contact;
  if (COLL_SweepQueryEx(&time, &contact, result, &start, &startVelocity, &acceleration, uint16_t(params->mask),
                        uint16_t(params->value), radius, t)) {
    const VEC3 centre = ArcPoint(start, startVelocity, g, time);
    const VEC3 d = Sub(centre, contact);
    const float lenSq = Dot(d, d);
    body->normal = lenSq < kZeroSq ? result->normal : Scale(d, 1.0f / std::sqrt(lenSq));
    // Counted from now, not from the start of the sweep; the margin makes the bounce come slightly
    // before the touch.
    const float when = sigma + time - params->contactMargin;
    body->contactTime = when > 0.0f ? when : 0.0f;
    body->flags |= LWPHYS_CONTACT;
    return;
  }
  if (!cut) {
    body->flags |= LWPHYS_DONE;
  } else {
    // Clearing QUEUED lets the next step queue the body for the rest of its path. A cast from
    // frame 2 cut after 5 frames goes on from frame 7.
    body->flags &= uint8_t(~LWPHYS_QUEUED);
    body->freeTime = sigma + t;
  }
}

void LWPHYS_Bounce(LWPHYS_Body* body, VEC3* position, const LWPHYS_Params* params, float radius) {
  const float tau = body->contactTime;
  // Zero or negative here: the frame went past the contact by -tau, and the arc is run backward by
  // that much.
  if (tau > 0.0f) return;
  const float g = params->gravity;
  body->flags |= LWPHYS_BOUNCED;
  *position = ArcPoint(*position, body->velocity, g, tau);
  body->velocity.y += g * tau;
  LWPHYS_Reflect(body, params, radius);

  if (body->normal.y > params->flatGround && tau < params->contactTimeLimit) {
    if (body->count < 255) body->count += 1;
  } else {
    body->count = 0;
  }
  const VEC3 v = body->velocity;
  const float speed = std::sqrt(Dot(v, v));
  if (speed < params->restSpeed) {
    body->flags |= LWPHYS_AT_REST;
    body->velocity = {0.0f, 0.0f, 0.0f};
    return;
  }
  // A body already hopping never returns to free flight here; it hops until it is slower than the
  // rest speed.
  if (!(body->flags & LWPHYS_FLOOR_HOP) && v.y * body->normal.y <= speed * params->steepBounce &&
      int32_t(body->count) < params->flatContacts) {
    body->flags &= uint8_t(~(LWPHYS_QUEUED | LWPHYS_CONTACT));
    const float apex = v.y * params->inverseGravity;
    body->freeTime = apex > params->bounceFreeTime ? apex : params->bounceFreeTime;
    return;
  }
  body->flags |= LWPHYS_FLOOR_HOP;
  body->normal = {0.0f, 1.0f, 0.0f};
  // Time to come back to the same height: 0.3 upward at gravity -0.03 takes 20 frames. CONTACT
  // stays set, so the next bounce needs no cast.
  const float hop = 2.0f * v.y * params->inverseGravity;
  body->contactTime = hop > 0.0f ? hop : 0.0f;
}

void LWPHYS_Reflect(LWPHYS_Body* body, const LWPHYS_Params* params, float radius) {
  const VEC3 n = body->normal;
  const VEC3 v = body->velocity;
  const float vn = Dot(v, n);
  VEC3 vt = Sub(v, Scale(n, vn));
  // The direction in which the spin rolls the body; it vanishes when the axis lies along the
  // normal, and the spin then adds nothing.
  VEC3 w = Cross(body->spinAxis, n);
  float wSq = Dot(w, w);
  if (wSq >= kZeroSq) {
    w = Scale(w, 1.0f / std::sqrt(wSq));
    const float theta = std::atan2(body->spinSine, body->spinCosine);
    const float k = params->spinCoupling;
    vt = Add(Scale(vt, 1.0f - k), Scale(w, theta * radius * k));
  }
  vt = Scale(vt, params->friction);
  body->velocity = Sub(vt, Scale(n, vn * params->restitution));

  const VEC3 b = Cross(n, vt);
  const float bSq = Dot(b, b);
  if (bSq >= kZeroSq) {
    body->spinAxis = Scale(b, 1.0f / std::sqrt(bSq));
    // Friction counts a second time here: a slide of 0.95 with friction 0.95 and radius 1 gives an
    // angle of 0.9025.
    float phi = params->friction * std::sqrt(Dot(vt, vt)) / radius;
    if (phi > kMaxSpin) phi = kMaxSpin;
    if (phi < -kMaxSpin) phi = -kMaxSpin;
    const float c = std::cos(phi);
    const float s = std::sqrt(1.0f - c * c);
    body->spinCosine = c;
    body->spinSine = phi < 0.0f ? -s : s;
  } else {
    DampSpin(&body->spinSine, &body->spinCosine, params->spinDamping);
  }
}

void LWPHYS_GetState(LWPHYS_FloorState* out, const LWPHYS_Body* body) {
  out->verticalSpeed = body->velocity.y;
  out->spinAxis = body->spinAxis;
  out->spinSine = body->spinSine;
  out->spinCosine = body->spinCosine;
  // A body at rest may still hold the negative time of its last bounce, so 0 is given instead.
  out->timeToContact = (body->flags & LWPHYS_AT_REST) ? 0.0f : body->contactTime;
}

int LWPHYS_StepFloor(LWPHYS_FloorState* state, VEC3* position, const LWPHYS_Params* params) {
  const float g = params->gravity;
  const float t = state->timeToContact;
  if (t - 1.0f > 0.0f) {
    position->y += state->verticalSpeed + g * 0.5f;
    state->verticalSpeed += g;
    state->timeToContact = t - 1.0f;
    return 1;
  }
  // The last part of a frame, up to the floor; the rest of the frame is not used for the new hop.
  const float f = t;
  position->y += state->verticalSpeed * f + g * f * f * 0.5f;
  DampSpin(&state->spinSine, &state->spinCosine, params->spinDamping);
  const float speed = -(state->verticalSpeed + g * f) * params->restitution;
  if (speed < params->restSpeed) {
    state->verticalSpeed = 0.0f;
    state->timeToContact = 0.0f;
    return 0;
  }
  state->verticalSpeed = speed;
  const float hop = 2.0f * speed * params->inverseGravity;
  state->timeToContact = hop > 0.0f ? hop : 0.0f;
  return 1;
}

uint32_t LWPHYS_CastCount() { return s_casts; }
