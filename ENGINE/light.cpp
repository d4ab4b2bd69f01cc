/*
 * Turns the lights around one point into GE command words: ambient and material colour, then up to
 * four hardware lights. The set-up functions fetch the level's lists through BOG_Info, check the
 * room in the display list once, and let LIGHT_WriteBlock or BlockAtPoint write words whose end
 * becomes the new list cursor. The build functions wrap the same writers in a call list. Dynamic
 * lights, ambient and transform are shared state read while a block is written, so they must be
 * set beforehand; later changes do not reach words already in the list.
 */
#include "ENGINE/light.h"

#include <cmath>
#include <cstring>

#include "ENGINE/material.h"
#include "SHARED/maths.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/matrix.h"
#include "platform/gu/gu.h"

// Only the first dynamicLightCount entries count; those after them may hold lights of an earlier
// fill.
DynamicLight dynamicLights[LIGHT_DYNAMIC_MAX];
uint32_t dynamicLightCount = 0;
uint32_t lightAmbient = 0xFF7F7F7Fu;
// Null means no transform. Only the pointer is kept, so the matrix must stay alive and unchanged
// until the blocks that use it are written. The candidate modes of LIGHT_WriteBlock are its one
// reader.
const MATRIX4* lightTransform = nullptr;
alignas(16) uint8_t defaultMaterial[LIGHT_MATERIAL_SIZE];

namespace {

// GE command numbers of the lighting block.
enum : uint32_t {
  kJump = 0x08,
  kReturn = 0x0B,
  kBase = 0x10,
  kLighting = 0x17,
  kLightOn = 0x18,
  kMaterialAmbient = 0x55,
  kMaterialAlpha = 0x58,
  kAmbientColour = 0x5C,
  kAmbientAlpha = 0x5D,
  kLightMode = 0x5E,
  kLightType = 0x5F,
  kLightPosition = 0x63,
  kLightAttenuation = 0x7B,
  kLightDiffuse = 0x90,
};
constexpr uint32_t kPointType = 0x100;
constexpr float kBakedUnit = 0.007874016f;  // 1 / 127
// Far above what level point lights of ordinary radius reach, so directional candidates win the
// strongest-first choice. AtMostOne brings it back to 1 before the colour is scaled.
constexpr float kDirectionalStrength = 1000000.0f;
constexpr float kTooCloseSq = 0.015625f;  // 1/64: a light at the lit point itself
// radius / 2 / distance falls to 0.1 at five radii, the same range that the reach of a dynamic
// light gives.
constexpr float kWeakest = 0.1f;
constexpr uint32_t kDirectionalAtPoint = 2;

// The mask keeps the top byte of a colour out of the command number; alpha therefore needs a word
// of its own.
inline uint32_t Cmd(uint32_t cmd, uint32_t arg) { return (cmd << 24) | (arg & 0xFFFFFFu); }
// A GE float argument is the upper 24 bits of an IEEE float, so the lowest 8 mantissa bits are
// lost: 1.0f is 0x3F800000 and is sent as 0x3F8000.
inline uint32_t FloatWord(uint32_t cmd, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return (cmd << 24) | (bits >> 8);
}

// Each colour channel scaled by k (0 to 1 or more), capped at 255, truncated.
inline uint32_t ScaleColour(uint32_t c, float k) {
  uint32_t out = 0;
  // Stops before bits 24 to 31, so the result has a zero top byte. For example 0x80 scaled by
  // 0.3226 is 41.3, stored as 0x29.
  for (int shift = 0; shift < 24; shift += 8) {
    float v = float((c >> shift) & 0xFF) * k;
    // The cap is tested while v is still a float; a larger value would spill into the next channel
    // when shifted.
    uint32_t ch = v >= 255.0f ? 255u : uint32_t(v);
    out |= ch << shift;
  }
  return out;
}

// Without lightMode the first word is left out and the GE keeps the light mode it already had. The
// ambient comes from lightAmbient, unlike in BlockAtPoint, which is given its own.
uint32_t* Header(uint32_t* w, bool lightMode) {
  if (lightMode) *w++ = Cmd(kLightMode, 0);
  *w++ = Cmd(kAmbientColour, lightAmbient);
  *w++ = Cmd(kAmbientAlpha, lightAmbient >> 24);
  *w++ = Cmd(kMaterialAmbient, 0x7F7F7F);
  *w++ = Cmd(kMaterialAlpha, 0xFF);
  return w;
}

// A directional GE light: type, vector, diffuse colour, on.
uint32_t* Directional(uint32_t* w, uint32_t n, const VEC3& v, uint32_t colour) {
  *w++ = Cmd(kLightType + n, 0);
  *w++ = FloatWord(kLightPosition + 3 * n, v.x);
  *w++ = FloatWord(kLightPosition + 3 * n + 1, v.y);
  *w++ = FloatWord(kLightPosition + 3 * n + 2, v.z);
  *w++ = Cmd(kLightDiffuse + 3 * n, colour);
  *w++ = Cmd(kLightOn + n, 1);
  return w;
}

// The range is half open, and nothing is written when from is not below to. The GE keeps its light
// switches between blocks, so unused lights have to be switched off explicitly.
uint32_t* LightsOff(uint32_t* w, uint32_t from, uint32_t to) {
  for (uint32_t n = from; n < to; ++n) *w++ = Cmd(kLightOn + n, 0);
  return w;
}

const BogInfo* Level() { return BOG_Info; }
// The count is 0 whenever there is no level or no list, so callers can loop over it without
// testing the pointer.
const DirectionalLight* LevelDirectional(uint32_t* count) {
  const BogInfo* b = Level();
  *count = b && b->dirLights ? b->dirLightCount : 0;
  return b ? static_cast<const DirectionalLight*>(b->dirLights) : nullptr;
}
const PointLight* LevelPoints(uint32_t* count) {
  const BogInfo* b = Level();
  *count = b && b->pointLights ? b->pointLightCount : 0;
  return b ? static_cast<const PointLight*>(b->pointLights) : nullptr;
}

inline VEC3 DividedBy(const VEC3& v, float k) { return VEC3{v.x / k, v.y / k, v.z / k}; }

inline float AtMostOne(float k) { return k < 1.0f ? k : 1.0f; }

// The direction is toward / divisor: the division is left to the few candidates chosen.
struct Candidate {
  // Cleared once the candidate has been given a GE light, so that the next round passes it over.
  uint8_t active;
  VEC3 toward;
  // 1 for a directional light, distance + 0.1 for a point or dynamic one.
  float divisor;
  uint8_t r, g, b;
  float strength;
};

// The point and dynamic lights within 5 radii of the point become candidates of the general modes,
// in list order, while there is room.
template <typename Light>
uint32_t AddInReach(Candidate* c, uint32_t n, const Light* list, uint32_t count, float minRadius, const VEC3& point) {
  // Once the array is full, later lights are not looked at, even stronger ones, so list order
  // matters when more than LIGHT_CANDIDATES are in reach.
  for (uint32_t i = 0; i < count && n < LIGHT_CANDIDATES; ++i) {
    const Light& l = list[i];
    const VEC3 d = V3Sub(l.position, point);
    const float d2 = V3LenSq(d);
    const float reach = 5.0f * l.radius;
    // Squares are compared so that lights out of reach cost no square root: radius 10 reaches 50,
    // so d2 must be below 2500. The negated form also drops a light whose distance or radius is
    // NaN.
    if (!(d2 < reach * reach) || !(l.radius > minRadius)) continue;
    // The added 0.1 keeps the divisor above zero for a light exactly at the point. A light 3 away
    // with radius 30 gets 30 / 6.2 = 4.8 as its strength.
    const float e = std::sqrt(d2) + 0.1f;
    c[n++] = Candidate{1, d, e, uint8_t(l.colour), uint8_t(l.colour >> 8), uint8_t(l.colour >> 16),
                       l.radius / (2.0f * e)};
  }
  return n;
}

// The block's start at the list cursor, or null when the list has no room for the longest one.
uint32_t* ListCursor() {
  // One test for the longest block, 45 words or 180 bytes, stands in for checks in the writers. A
  // shorter block is refused too when less than that is left.
  if (sceGuGetRemaining() < int(LIGHT_BLOCK_MAX_WORDS * 4)) return nullptr;
  return static_cast<uint32_t*>(sceGuGetCursor());
}

// Two words reserved at the cursor jump over the block written after them; returns the block.
template <typename Write>
void* RecordCallList(Write write) {
  uint32_t* start = ListCursor();
  if (!start) return nullptr;
  uint32_t* block = start + 2;
  uint32_t* end = write(block);
  *end++ = Cmd(kReturn, 0);
  // The jump target is known only after the block is written, hence the two words filled in last.
  // Address bits 24 to 27 go into the base word and the low 24 into the jump: 0x08812340 gives
  // 0x080000 and 0x812340. The base has to come first, because the jump uses it.
  const uint32_t target = uint32_t(reinterpret_cast<uintptr_t>(end));
  start[0] = Cmd(kBase, (target >> 8) & 0x0F0000u);
  start[1] = Cmd(kJump, target);
  // The next word added to the list lands exactly where the jump goes. The block lives in the
  // display list's own memory and is usable only as long as that memory is.
  sceGuSetCursor(end);
  return block;
}

uint32_t* BlockAtPoint(uint32_t* w, const VEC3* point, uint32_t lightCount, uint32_t ambient, bool directional) {
  // Also the upper end of the switching off below: with a lightCount of 2, GE lights 2 and 3 keep
  // whatever state they had.
  if (lightCount > LIGHT_GE_LIGHTS) lightCount = LIGHT_GE_LIGHTS;
  *w++ = Cmd(kLighting, 1);
  *w++ = Cmd(kLightMode, 0);
  *w++ = Cmd(kMaterialAmbient, 0x7F7F7F);
  *w++ = Cmd(kMaterialAlpha, 0xFF);
  *w++ = Cmd(kAmbientColour, ambient);
  *w++ = Cmd(kAmbientAlpha, ambient >> 24);
  uint32_t dirCount, pointCount, written = 0;
  const DirectionalLight* dirs = LevelDirectional(&dirCount);
  const PointLight* points = LevelPoints(&pointCount);
  if (directional) {
    if (dirCount > kDirectionalAtPoint) dirCount = kDirectionalAtPoint;
    w = LIGHT_WriteLevelAndDynamic(w, &written, point, lightCount, dirs, dirCount, points, pointCount);
  } else {
    w = LIGHT_WriteNearOnly(w, &written, point, lightCount, points, pointCount);
  }
  return LightsOff(w, written, lightCount);
}

}  // namespace

void LIGHT_AddDynamic(const VEC3* position, uint32_t colour, float radius) {
  // A light that finds the array full is dropped silently; the earlier ones stay.
  if (dynamicLightCount >= LIGHT_DYNAMIC_MAX) return;
  DynamicLight& l = dynamicLights[dynamicLightCount++];
  const float reach = 5.0f * radius;
  // The derived values are stored once here because they are read again for each lit point. Radius
  // 4 gives reach 20, reachSquared 400, invHalfRadius 0.5 and halfRadius 2. Radius 0 makes
  // invHalfRadius infinite, but its reach of 0 fails the range tests.
  l = DynamicLight{*position, 0, colour, radius, reach, reach * reach, 2.0f / radius, radius * 0.5f};
}

void LIGHT_ClearDynamic() { dynamicLightCount = 0; }
void LIGHT_SetAmbient(uint32_t colour) { lightAmbient = colour; }
void LIGHT_SetTransform(const MATRIX4* transform) { lightTransform = transform; }

void LIGHT_Apply() {
  static const float kDirections[2][3] = {{-0.4f, -0.6f, 0.4f}, {0.4f, 0.6f, 0.4f}};
  static const uint32_t kColours[2] = {0xFF22FFFFu, 0xFFFFFF22u};
  sceGuEnable(GU_LIGHTING);
  for (int n = 0; n < 2; ++n) {
    sceGuLight(n, GU_DIRECTIONAL, GU_AMBIENT_AND_DIFFUSE, kDirections[n]);
    sceGuLightColor(n, GU_DIFFUSE, kColours[n]);
  }
  sceGuEnable(GU_LIGHT0);
  sceGuEnable(GU_LIGHT1);
  // Lights 2 and 3 may still be on from an earlier block, so they are switched off here.
  sceGuDisable(GU_LIGHT2);
  sceGuDisable(GU_LIGHT3);
  sceGuAmbient(0xFF777777u);
  // Overwrites the shared material colour; the value it had before is not restored.
  MATERIAL_Colour = 0xFFFFFFFFu;
  sceGuColorMaterial(GU_AMBIENT | GU_DIFFUSE);
  sceGuMaterial(GU_AMBIENT | GU_DIFFUSE, 0xFF7F7F7Fu);
}

void LIGHT_InitMaterial() {
  // All bytes not set below stay zero. The fields are copied in with memcpy because the material
  // is a plain byte array here: flags at 0x68, pass count at 0x6C, first pass from 0x70.
  std::memset(defaultMaterial, 0, sizeof defaultMaterial);
  uint32_t flags = 0x2, passes = 1;
  std::memcpy(defaultMaterial + 0x68, &flags, 4);
  std::memcpy(defaultMaterial + 0x6C, &passes, 4);
  const uint16_t frames = 1;
  std::memcpy(defaultMaterial + 0x70, &frames, 2);  // the first pass: one frame
  defaultMaterial[0x70 + 52] = 0;                    // blend operation
  defaultMaterial[0x70 + 53] = 18;                   // blend kind
}

// Entries from start to write are earlier choices that compete with the new lights, so a second
// call can carry on with another list. The stride lets one loop read both PointLight and
// DynamicLight, whose first 24 bytes agree. The result is not sorted by strength.
PickedLight* LIGHT_PickStrongest(PickedLight* start, PickedLight* write, PickedLight* end, const void* list,
                                 uint32_t count, uint32_t stride, const VEC3* point) {
  const uint8_t* p = static_cast<const uint8_t*>(list);
  for (uint32_t i = 0; p && i < count; ++i, p += stride) {
    const PointLight* l = reinterpret_cast<const PointLight*>(p);
    const VEC3 d = V3Sub(l->position, *point);
    const float d2 = V3LenSq(d);
    // Leaves out lights nearer than 0.125, which also keeps the division by len away from zero.
    if (d2 < kTooCloseSq) continue;
    const float len = std::sqrt(d2);
    const float strength = l->radius * 0.5f / len;
    // With radius 2, a light 10 away has strength 0.1 and stays, while one 10.1 away is skipped.
    if (strength < kWeakest) continue;
    const PickedLight entry{strength, DividedBy(d, len), l->colour};
    if (write < end) {
      *write++ = entry;
      continue;
    }
    PickedLight* weakest = nullptr;
    // Starting from the new light's own strength leaves weakest null unless some entry is weaker,
    // so an equal light replaces nothing. With two places holding 30/6 and 10/6, a light of 50/6
    // takes the second, 20/6 is dropped, and 40/6 then takes the first.
    float below = strength;
    for (PickedLight* e = start; e < write; ++e)
      if (e->strength < below) weakest = e, below = e->strength;
    if (weakest) *weakest = entry;
  }
  return write;
}

uint32_t* LIGHT_WriteGeLights(uint32_t* out, uint32_t first, const PickedLight* begin, const PickedLight* end) {
  for (uint32_t n = first; begin < end && n < LIGHT_GE_LIGHTS; ++begin, ++n)
    out = Directional(out, n, begin->direction, ScaleColour(begin->colour, AtMostOne(begin->strength)));
  return out;
}

uint32_t* LIGHT_WriteNearLights(uint32_t* out, uint32_t* written, const VEC3* point, uint32_t first, uint32_t capacity,
                                const void* list, uint32_t count, uint32_t stride) {
  // Tested first, since LIGHT_GE_LIGHTS - first would wrap round in unsigned arithmetic. The limit
  // also keeps the choice within picked: first 3 with capacity 4 leaves one light.
  if (first >= LIGHT_GE_LIGHTS) capacity = 0;
  else if (capacity > LIGHT_GE_LIGHTS - first) capacity = LIGHT_GE_LIGHTS - first;
  PickedLight picked[LIGHT_GE_LIGHTS];
  PickedLight* end = LIGHT_PickStrongest(picked, picked, picked + capacity, list, count, stride, point);
  *written = uint32_t(end - picked);
  return LIGHT_WriteGeLights(out, first, picked, end);
}

namespace {

// The level's directional lights as lights 0, 1, ...: never past the budget.
uint32_t* WriteDirectional(uint32_t* out, uint32_t* n, uint32_t lightCount, const DirectionalLight* dirs,
                           uint32_t dirCount) {
  // *n is both the number of the next GE light and the count written so far; a null list leaves it
  // unchanged.
  for (uint32_t i = 0; dirs && i < dirCount && *n < lightCount; ++i, ++*n)
    out = Directional(out, *n, dirs[i].direction, dirs[i].colour);
  return out;
}

uint32_t Budget(uint32_t lightCount) { return lightCount < uint32_t(LIGHT_GE_LIGHTS) ? lightCount : uint32_t(LIGHT_GE_LIGHTS); }

}  // namespace

uint32_t* LIGHT_WriteLevelAndNear(uint32_t* out, uint32_t* written, const VEC3* point, uint32_t lightCount,
                                  const DirectionalLight* dirList, uint32_t dirCount, const PointLight* pointList,
                                  uint32_t pointCount) {
  lightCount = Budget(lightCount);
  uint32_t n = 0, near = 0;
  out = WriteDirectional(out, &n, lightCount, dirList, dirCount);
  // When directional lights have used up the budget, near stays 0 and the point lights are not
  // examined. Dynamic lights take no part in this function.
  if (n < lightCount)
    out = LIGHT_WriteNearLights(out, &near, point, n, lightCount - n, pointList, pointCount, sizeof(PointLight));
  *written = n + near;
  return out;
}

uint32_t* LIGHT_WriteLevelAndDynamic(uint32_t* out, uint32_t* written, const VEC3* point, uint32_t lightCount,
                                     const DirectionalLight* dirList, uint32_t dirCount, const PointLight* pointList,
                                     uint32_t pointCount) {
  lightCount = Budget(lightCount);
  uint32_t n = 0;
  out = WriteDirectional(out, &n, lightCount, dirList, dirCount);
  PickedLight picked[LIGHT_GE_LIGHTS];
  // Only the places left by the directional lights are open. WriteDirectional stops at lightCount,
  // so the difference cannot go below zero.
  PickedLight* end = picked + (lightCount - n);
  PickedLight* w = LIGHT_PickStrongest(picked, picked, end, pointList, pointCount, sizeof(PointLight), point);
  // Continues at w but still begins at picked, so a strong dynamic light can push out a weaker
  // level light.
  w = LIGHT_PickStrongest(picked, w, end, dynamicLights, dynamicLightCount, sizeof(DynamicLight), point);
  out = LIGHT_WriteGeLights(out, n, picked, w);
  *written = n + uint32_t(w - picked);
  return out;
}

uint32_t* LIGHT_WriteNearOnly(uint32_t* out, uint32_t* written, const VEC3* point, uint32_t lightCount,
                              const PointLight* pointList, uint32_t pointCount) {
  // With no directional list all the budget goes to near lights, and the dynamic ones still
  // compete with the level's.
  return LIGHT_WriteLevelAndDynamic(out, written, point, lightCount, nullptr, 0, pointList, pointCount);
}

uint32_t* LIGHT_WriteBlock(uint32_t* out, const VEC3* point, int32_t mode, uint32_t count, const BakedLight* baked,
                           uint32_t dirCount, const DirectionalLight* dirList, uint32_t pointCount,
                           const PointLight* pointList) {
  uint32_t* w = out;
  uint32_t budget = LIGHT_GE_LIGHTS;
  // Mode 8 differs only in its budget. The final LightsOff still runs to LIGHT_GE_LIGHTS and so
  // covers light 3.
  if (mode == LIGHT_MODE_LEVEL_3) {
    mode = LIGHT_MODE_LEVEL;
    budget = 3;
  }
  // Mode 0 takes this short way only with count 0, because it switches off all four lights,
  // including those below count that the caller wants kept.
  if (mode == LIGHT_MODE_PLAIN || (mode == LIGHT_MODE_DYNAMIC && count == 0 && dynamicLightCount == 0)) {
    w = Header(w, false);
    *w++ = Cmd(kLighting, 1);
    return LightsOff(w, 0, LIGHT_GE_LIGHTS);
  }
  // k is the next free GE light. In mode 1 count is the number of baked lights; in the other modes
  // reaching this line, lights below count are left as set earlier.
  uint32_t k = count < budget ? count : budget;
  if (mode == LIGHT_MODE_DYNAMIC) {
    w = Header(w, false);
    // Lights are taken in list order, not by strength, until the budget is used up. The GE works
    // out the fall-off from the linear term alone: radius 2 at distance 2 gives 1 / (1 x 2) = 0.5.
    for (uint32_t i = 0; i < dynamicLightCount && k < budget; ++i) {
      const DynamicLight& l = dynamicLights[i];
      if (!(V3LenSq(V3Sub(l.position, *point)) < l.reachSquared)) continue;
      *w++ = Cmd(kLightType + k, kPointType);
      *w++ = FloatWord(kLightPosition + 3 * k, l.position.x);
      *w++ = FloatWord(kLightPosition + 3 * k + 1, l.position.y);
      *w++ = FloatWord(kLightPosition + 3 * k + 2, l.position.z);
      *w++ = FloatWord(kLightAttenuation + 3 * k, 0.0f);
      *w++ = FloatWord(kLightAttenuation + 3 * k + 1, l.invHalfRadius);
      *w++ = FloatWord(kLightAttenuation + 3 * k + 2, 0.0f);
      *w++ = Cmd(kLightDiffuse + 3 * k, l.colour);
      *w++ = Cmd(kLightOn + k, 1);
      ++k;
    }
  } else if (mode == LIGHT_MODE_BAKED) {
    w = Header(w, true);
    for (uint32_t j = 0; baked && j < k; ++j) {
      const BakedLight& b = baked[j];
      // Baked vectors point away from the light while the GE wants them toward it, hence the
      // signs: a y of -127 becomes about +1.
      const VEC3 v{-float(b.x) * kBakedUnit, -float(b.y) * kBakedUnit, -float(b.z) * kBakedUnit};
      w = Directional(w, j, v, b.colour);
    }
    // Without baked records no light was written, so all of them become free for dynamic lights.
    if (!baked) k = 0;
    for (uint32_t i = 0; i < dynamicLightCount && k < budget; ++i) {
      const DynamicLight& l = dynamicLights[i];
      const VEC3 d = V3Sub(l.position, *point);
      const float d2 = V3LenSq(d);
      if (l.radius <= 0.01f || d2 >= l.reachSquared) continue;
      const float e = std::sqrt(d2) + 0.1f;
      // A light 3 away with radius 2 gives 1 / 3.1 = 0.32; one nearer than about half its radius
      // is held at full colour.
      const float strength = AtMostOne(l.halfRadius / e);
      w = Directional(w, k, DividedBy(d, e), ScaleColour(l.colour, strength));
      ++k;
    }
  } else {
    w = Header(w, true);
    Candidate c[LIGHT_CANDIDATES];
    uint32_t n = 0;
    // The three tests below choose the sources by exclusion, so a mode number without a case of
    // its own behaves as mode 2 and uses all of them.
    if (mode != LIGHT_MODE_POINTS && mode != LIGHT_MODE_LEVEL_POINTS) {
      for (uint32_t i = 0; dirList && i < dirCount && i < kDirectionalAtPoint && n < LIGHT_CANDIDATES; ++i) {
        const uint32_t col = dirList[i].colour;
        c[n++] = Candidate{1, dirList[i].direction, 1.0f, uint8_t(col), uint8_t(col >> 8), uint8_t(col >> 16),
                           kDirectionalStrength};
      }
    }
    // The minimum of minus infinity turns the radius threshold off for level lights; dynamic ones
    // must have a radius above 0.1.
    if (mode != LIGHT_MODE_DIRECTIONAL && pointList)
      n = AddInReach(c, n, pointList, pointCount, -INFINITY, *point);
    if (mode != LIGHT_MODE_DIRECTIONAL && mode != LIGHT_MODE_LEVEL && mode != LIGHT_MODE_LEVEL_POINTS)
      n = AddInReach(c, n, dynamicLights, dynamicLightCount, 0.1f, *point);
    // Strongest first into the free lights; the first of equal ones wins.
    for (; k < budget; ++k) {
      Candidate* best = nullptr;
      for (uint32_t i = 0; i < n; ++i)
        if (c[i].active && (!best || c[i].strength > best->strength)) best = &c[i];
      // Leaves k at the first light not written, which is where LightsOff has to begin.
      if (!best) break;
      best->active = 0;
      VEC3 v = DividedBy(best->toward, best->divisor);
      // Applied after the choice and only to the direction, so strength and reach are measured in
      // the space of the light positions.
      if (lightTransform) MTX_TransformVec(&v, lightTransform, &v);
      const uint32_t colour = uint32_t(best->r) | uint32_t(best->g) << 8 | uint32_t(best->b) << 16;
      w = Directional(w, k, v, ScaleColour(colour, AtMostOne(best->strength)));
    }
  }
  // Every GE light past the ones written is switched off (in mode 8 light 3 as well).
  w = LightsOff(w, k, LIGHT_GE_LIGHTS);
  *w++ = Cmd(kLighting, 1);
  return w;
}

void LIGHT_SetupAtPointWithLists(const VEC3* point, int32_t mode, uint32_t count, const BakedLight* baked,
                                 uint32_t dirCount, const DirectionalLight* dirList, uint32_t pointCount,
                                 const PointLight* pointList) {
  // Without room nothing is written, the cursor stays, and the GE goes on with the lighting it
  // had.
  uint32_t* w = ListCursor();
  if (w) sceGuSetCursor(LIGHT_WriteBlock(w, point, mode, count, baked, dirCount, dirList, pointCount, pointList));
}

void LIGHT_SetupAtPoint(const VEC3* point, int32_t mode, uint32_t count, const BakedLight* baked) {
  uint32_t dirCount, pointCount;
  const DirectionalLight* dirs = LevelDirectional(&dirCount);
  const PointLight* points = LevelPoints(&pointCount);
  LIGHT_SetupAtPointWithLists(point, mode, count, baked, dirCount, dirs, pointCount, points);
}

void* LIGHT_BuildCallList(const VEC3* point, int32_t mode, uint32_t count, const BakedLight* baked) {
  uint32_t dirCount, pointCount;
  const DirectionalLight* dirs = LevelDirectional(&dirCount);
  const PointLight* points = LevelPoints(&pointCount);
  // The lambda captures locals by reference, which works because RecordCallList runs it before
  // returning.
  return RecordCallList([&](uint32_t* w) {
    return LIGHT_WriteBlock(w, point, mode, count, baked, dirCount, dirs, pointCount, points);
  });
}

void LIGHT_WriteBlockAtPoint(const VEC3* point, uint32_t lightCount, uint32_t ambient) {
  uint32_t* w = ListCursor();
  if (w) sceGuSetCursor(BlockAtPoint(w, point, lightCount, ambient, true));
}

// Takes dynamic lights as well as level point lights; only the directional ones are left out.
void LIGHT_WriteBlockNearOnly(const VEC3* point, uint32_t lightCount, uint32_t ambient) {
  uint32_t* w = ListCursor();
  if (w) sceGuSetCursor(BlockAtPoint(w, point, lightCount, ambient, false));
}

void* LIGHT_BuildCallListAtPoint(const VEC3* point, uint32_t lightCount, uint32_t ambient) {
  // The ambient is fixed in the recorded words, so another ambient needs another call list.
  return RecordCallList([&](uint32_t* w) { return BlockAtPoint(w, point, lightCount, ambient, true); });
}
