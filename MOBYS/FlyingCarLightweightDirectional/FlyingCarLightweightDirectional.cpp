/*
 * Fills a lane with flying cars in one go, then keeps them circulating along it with wrap-around,
 * so none are emitted or removed afterwards. Type load builds one actor class with its own model
 * per form. Init turns the toggles into a list of form indices, and the first Update in state 1
 * emits evenly spaced cars, each from a form picked at random. From then on the actor callbacks do
 * the work: one moves the cars, the other culls and draws them, both reading the lane's settings
 * through each car's owner moby.
 */
#include "MOBYS/FlyingCarLightweightDirectional/FlyingCarLightweightDirectional.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/game_main.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/view.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/mempool.h"

namespace {

constexpr const char* kPath = "MOBYS/FlyingCarLightweightDirectional/FlyingCarLightweightDirectional";
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
const float kNoShares[11] = {};

// The forms the toggles select, in the order of the toggles (the first is the type's own name).
constexpr Signature kFormSignatures[6] = {0x7C1D3EC0, 0xD200B95F, 0xA50789C9, 0x2F1E61FF, 0xAC1FC630, 0x19510EBA};

// Indexed by form number and shared by all mobys of the type; a form index taken from a moby's
// list is valid here because both follow the order of the type's forms.
FlyingCarClass* s_classes = nullptr;
int32_t s_classCount = 0;

FlyingCarPvars* Pv(const Moby* m) { return static_cast<FlyingCarPvars*>(m->pvars); }
FlyingCarState* St(const Moby* m) { return static_cast<FlyingCarState*>(m->privateData); }

// The factor 2^-31 assumes a 31-bit rand().
float Between(float low, float high) { return low + float(std::rand()) * 0x1p-31f * (high - low); }

void Warn(const char* function, int line) { ERR_SetContext(ERR_WARNING, function, kPath, line, ""); }

// Other model kinds get radius 0, which reduces the car's visibility test to its centre point.
float ModelRadius(const LW_Model& model) { return model.kind == LW_KIND_TIE ? model.sphere.w : 0.0f; }

// Per axis: the wobble offset at the lane's timer.
float Wobble(const FlyingCar* car, int axis, float rate, float frames, float amplitude) {
  // Each car runs at 0.7 to 1.0 of the given rate, in degrees per second, so cars with equal
  // settings drift apart.
  const float r = (0.7f + float(car->random[axis]) * (0.3f / 255.0f)) * rate * (kPi / 180.0f);
  const float phase = float(car->random[3 + axis]) * (kTwoPi / 255.0f) - kPi;
  float angle = std::fmod(phase + r * (frames / 30.0f) + kPi, kTwoPi);
  // fmod keeps the sign of its input, so a negative rate needs this step to bring the angle back
  // to 0..2 pi.
  if (angle < 0.0f) angle += kTwoPi;
  return std::sin(angle - kPi) * amplitude;
}

bool AnyNonZero(const VEC3& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }

// The lane is tested once a frame, whichever class draws first.
bool LaneVisible(Moby* m) {
  FlyingCarState* s = St(m);
  const int32_t frame = int32_t(GAME_FrameCounter);
  if (s->testedFrame == frame) return s->laneVisible != 0;
  const FlyingCarPvars* pv = Pv(m);
  const float* r = m->matrix.m;
  const float across = pv->spawnXMod > pv->spawnYMod ? pv->spawnXMod : pv->spawnYMod;
  const VEC4 sphere{r[12] + 0.5f * r[8], r[13] + 0.5f * r[9], r[14] + 0.5f * r[10], pv->distance + across};
  s->testedFrame = frame;
  s->laneVisible = FRUSTUM_SphereVisible(&sphere);
  return s->laneVisible != 0;
}

const ActorClassOps kCarOps = {0,       sizeof(FlyingCar), nullptr, nullptr, FlyingCarLightweightDirectional_MoveCars,
                               nullptr, nullptr,           FlyingCarLightweightDirectional_DrawCars, nullptr};

}  // namespace

const MobyClass FlyingCarLightweightDirectional_Class = [] {
  MobyClass c{};
  c.name = "FlyingCarLightweightDirectional";
  c.init = FlyingCarLightweightDirectional_Init;
  c.destroy = FlyingCarLightweightDirectional_Destroy;
  c.update = FlyingCarLightweightDirectional_Update;
  c.pvarsText =
      "f32 speed; f32 distance; f32 fadeDist; u8 pad8a; u8 reverse; u8 lanes; u8 pad8; f32 spawnXMod; f32 spawnYMod; VEC3 "
      "posVariAmp; VEC3 posVariRate; f32 scale; u32 numShips; f32 spawnRate; Toggle DistantShip1; Toggle DistantShip2; "
      "Toggle DistantShip3; Toggle PODCopter; Toggle ShuttleCruiser; Toggle Dragonfly; Toggle pad[15] ;";
  c.pvarsSize = sizeof(FlyingCarPvars);
  c.privateSize = sizeof(FlyingCarState);
  c.typeLoad = FlyingCarLightweightDirectional_TypeLoad;
  c.boltShares = kNoShares;
  c.experienceShares = kNoShares;
  return c;
}();

FlyingCarClass* FlyingCarLightweightDirectional_FormClass(int32_t form) {
  return form >= 0 && form < s_classCount ? &s_classes[form] : nullptr;
}

// The statics are cleared first, so a type without forms, or a failed allocation, leaves FormClass
// answering null instead of pointing at an earlier load's classes.
void FlyingCarLightweightDirectional_TypeLoad(MobyType* type) {
  s_classes = nullptr;
  s_classCount = 0;
  if (!type || !type->forms || !type->formCount) return;
  s_classes = static_cast<FlyingCarClass*>(
      MEM_AllocZeroed(type->formCount, uint32_t(sizeof(FlyingCarClass)), 0, kPath, __LINE__));
  if (!s_classes) return;
  s_classCount = type->formCount;
  for (int32_t i = 0; i < s_classCount; ++i) {
    ACTOR_InitClass(&s_classes[i].actors, &kCarOps);
    // A form without a model still gets a working actor class; its model stays zeroed.
    if (type->forms[i].model) LW_ModelCreate(&s_classes[i].model, type->forms[i].model, 0xFFFF);
  }
}

int32_t FlyingCarLightweightDirectional_Init(Moby* m) {
  const FlyingCarPvars* pv = Pv(m);
  FlyingCarState* s = St(m);
  if (!pv || !s) return MOBY_INIT_FAILED;
  s->formCount = 0;
  for (int i = 0; i < 6; ++i) {
    if (!pv->forms[i]) continue;
    const int32_t form = MOBY_FindFormBySignature(m, kFormSignatures[i]);
    // The list is packed: if just the first and fourth toggles are on and their forms sit at 2 and
    // 5, it holds 2, 5 with a count of 2. A toggled form the type lacks is skipped silently.
    if (form >= 0) s->formList[s->formCount++] = uint8_t(form);
  }
  m->drawDistance = 0;
  // The cars are drawn through their actor classes, not through this moby.
  m->flags |= MOBY_FLAG_HIDDEN;
  // No frame has been tested yet, so the first LaneVisible call runs the frustum test instead of
  // reusing the preset answer.
  s->testedFrame = -1;
  s->laneVisible = 1;
  return MOBY_INIT_CREATED;
}

void FlyingCarLightweightDirectional_Destroy(Moby*) {}

int32_t FlyingCarLightweightDirectional_Emit(Moby* m, float along) {
  const FlyingCarPvars* pv = Pv(m);
  const FlyingCarState* s = St(m);
  const int32_t form = s->formCount ? s->formList[uint32_t(std::rand()) % s->formCount] : s->formList[0];
  FlyingCarClass* cls = FlyingCarLightweightDirectional_FormClass(form);
  int32_t got = 0;
  auto* car = cls ? static_cast<FlyingCar*>(ACTOR_Alloc(&got, &cls->actors, 1)) : nullptr;
  if (!car || !got) {
    Warn("FlyingCarLightweightDirectional_Emit", __LINE__);
    ERR_Report("Could not create actor in FlyingCarLightweightDirectional_Emit... maybe too many?");
    return 0;
  }
  car->owner = m;
  car->along = along;
  car->speed = pv->speed;
  // With two or more lanes, cars sit on tracks 2 units apart starting at -spawnXMod: 3 lanes and a
  // spawnXMod of 2 give -2, 0 and 2. Otherwise they spread freely across the width.
  if (pv->lanes < 2 || pv->spawnXMod == 0.0f) {
    car->lateral = Between(-pv->spawnXMod, pv->spawnXMod);
  } else {
    const int32_t lane = std::rand() % pv->lanes;
    car->lateral = float(lane) * 2.0f - pv->spawnXMod;
  }
  car->vertical = Between(-pv->spawnYMod, pv->spawnYMod);
  // Drawn once and kept, so a car's wobble is steady from frame to frame: bytes 0-2 vary the rate
  // per axis, 3-5 the phase, 6 and 7 the x and z amplitudes.
  for (uint8_t& b : car->random) b = uint8_t(std::rand() % 255);
  return 1;
}

void FlyingCarLightweightDirectional_Update(Moby* m, float) {
  // Counts before the state check because the wobble uses it as its clock long after the lane has
  // been filled.
  m->unk70 += 1.0f;
  if (m->state != 1) return;
  const FlyingCarPvars* pv = Pv(m);
  float step = 0.0f;
  if (pv->numShips == 0) {
    // The gap is the distance a car covers in spawnRate frames: speed 30 and spawnRate 10 give 10
    // units, so a lane of 100 gets 10 cars, at 0 to 90.
    step = pv->speed / 30.0f * pv->spawnRate;
    // A lane that cannot space its cars would take every free actor: say so.
    const double cars = step > 0.0f ? std::ceil(double(pv->distance) / double(step)) : 1e9;
    if (cars > double(FLYINGCAR_WARN_CARS)) {
      Warn("FlyingCarLightweightDirectional_Update", __LINE__);
      ERR_Report("FlyingCarLightweightDirectional \"%s\" is to emit %d flying cars.", BOG_SignatureName(m->uid),
                 cars < 2e9 ? int(cars) : -1);
    }
  } else if (pv->distance > 0.0f) {
    step = pv->distance / float(pv->numShips);
  }
  if (pv->numShips == 0 || pv->distance > 0.0f) {
    for (int32_t emitted = 0;; ++emitted) {
      // Multiplying rather than adding up keeps rounding errors from building up along the lane.
      const float along = float(emitted) * step;
      if (!(along < pv->distance)) break;
      if (!FlyingCarLightweightDirectional_Emit(m, along)) {
        Warn("FlyingCarLightweightDirectional_Update", __LINE__);
        ERR_Report("FlyingCarLightweightDirectional_Emit failed after emitting %d flying cars!\n", int(emitted));
        break;
      }
    }
  }
  // Cleared even when emission stopped early, so a full actor pool is not retried on each update.
  m->state = 0;
}

// Speed was copied into the car when it was emitted, while direction and distance are read from
// the owner on each call. Wrapping drops the overshoot: at 99.5 with a step of 1 on a lane of 100,
// the car restarts at 0, not 0.5.
void FlyingCarLightweightDirectional_MoveCars(ActorClass* cls) {
  for (ActorBlock* b = cls->firstBlock; b; b = b->next)
    for (int32_t i = 0; i < b->used; ++i) {
      auto* car = static_cast<FlyingCar*>(ACTOR_Element(cls, b, i));
      const FlyingCarPvars* pv = Pv(car->owner);
      const float step = car->speed / 30.0f;
      if (pv->reverse) {
        car->along -= step;
        if (car->along < 0.0f) car->along = pv->distance;
      } else {
        car->along += step;
        if (car->along > pv->distance) car->along = 0.0f;
      }
    }
}

float FlyingCarLightweightDirectional_CarMatrix(const FlyingCar* car, MATRIX4* out) {
  const Moby* m = car->owner;
  const FlyingCarPvars* pv = Pv(m);
  MATRIX4 local{};
  const float flip = pv->reverse ? -1.0f : 1.0f;
  // Negating x and z together is a half turn about y, so a reversed car faces the other way
  // without being mirrored. Its position along the lane is not flipped.
  local.m[0] = flip;
  local.m[5] = 1.0f;
  local.m[10] = flip;
  local.m[15] = 1.0f;
  VEC3 wobble{0, 0, 0};
  if (AnyNonZero(pv->posVariAmp) && AnyNonZero(pv->posVariRate)) {
    const float frames = m->unk70;
    wobble.x = Wobble(car, 0, pv->posVariRate.x, frames, float(car->random[6]) / 255.0f);
    wobble.y = Wobble(car, 1, pv->posVariRate.y, frames, 1.0f);
    wobble.z = Wobble(car, 2, pv->posVariRate.z, frames, float(car->random[7]) / 255.0f);
  }
  local.m[12] = car->lateral + wobble.x;
  local.m[13] = car->vertical + wobble.y;
  local.m[14] = car->along + wobble.z;
  MATRIX4 world;
  MTX_Mul(&world, &local, &m->matrix);
  float fade = 1.0f;
  // A lane of zero length would divide by zero, so its cars count as being at the start.
  MOTION_EndFadeFactor(&fade, pv->distance != 0.0f ? car->along / pv->distance : 0.0f, pv->fadeDist);
  const float k = fade * pv->scale;
  // Scales the three axes but not the translation, so a car shrinks in place near the lane's ends.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) world.m[row * 4 + col] *= k;
  *out = world;
  return fade;
}

void FlyingCarLightweightDirectional_DrawCars(ActorClass* cls) {
  // Valid only while the actor class is the first member of FlyingCarClass.
  auto* owner = reinterpret_cast<FlyingCarClass*>(cls);
  const float radius = ModelRadius(owner->model);
  const float vertexFactor = owner->model.scale[0] != 0.0f ? owner->model.scale[0] : 1.0f;
  const uint32_t* first = nullptr;
  uint32_t written = 0;
  bool full = false;
  for (ActorBlock* b = cls->firstBlock; b && !full; b = b->next)
    for (int32_t i = 0; i < b->used && !full; ++i) {
      const auto* car = static_cast<const FlyingCar*>(ACTOR_Element(cls, b, i));
      if (!LaneVisible(car->owner)) continue;
      MATRIX4 world;
      const float fade = FlyingCarLightweightDirectional_CarMatrix(car, &world);
      const VEC4 sphere{world.m[12], world.m[13], world.m[14], radius * fade};
      // Culling comes before a block is taken, since each block taken is counted and queued for
      // drawing.
      if (!FRUSTUM_SphereVisible(&sphere)) continue;
      uint32_t* block = LW_TakeFrontBlock();
      full = block == nullptr;
      // Running out of blocks ends both loops, but the cars already written are still queued
      // below.
      if (full) break;
      if (!first) first = block;
      MATRIX3 rotation;
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) rotation.m[row * 3 + col] = world.m[row * 4 + col] * vertexFactor;
      const VEC3 at{world.m[12], world.m[13], world.m[14]};
      LW_BuildInstanceBlock(block, &owner->model, &rotation, &at, 0xFFFFFFFFu);
      ++written;
    }
  // One call draws the whole run from its first block and count, which works because all cars of
  // this class share one model.
  if (written) LW_QueueModel(0, first, written, &owner->model, 0, 0);
}
