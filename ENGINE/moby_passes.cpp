#include "ENGINE/moby_passes.h"

#include <cmath>
#include <initializer_list>

#include "CORE/cheat.h"
#include "CORE/hero_target.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "ENGINE/moby";
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kHeadFadeRate = 0.5f;  // per second
constexpr float kFadeWidth = 1.0f;     // a moby fades out over this distance before its draw distance
constexpr uint32_t kFrozenKinds = 0x242;  // kinds 1, 6 and 9 stop while enemy updates are off

struct FrameCallback {
  void* user;
  MobyCallbackFn fn;
};
struct PhasedCallback {
  void* user;
  MobyCallbackFn fn;
  uint32_t phase;
};

FrameCallback s_Frame[MOBY_CALLBACK_LIMIT];
uint32_t s_FrameCount = 0;
PhasedCallback s_Draw[MOBY_CALLBACK_LIMIT];
uint32_t s_DrawCount = 0;
PhasedCallback s_PreDraw[MOBY_CALLBACK_LIMIT];
uint32_t s_PreDrawCount = 0;

Moby* s_Opaque = nullptr;
Moby* s_Translucent = nullptr;

// Head-scale fades of toggles 0, 2 and 3.
float s_HeadFade[3] = {0, 0, 0};
constexpr int kHeadToggles[3] = {0, 2, 3};

VEC3 ReferencePoint() {
  VEC4 p;
  HERO_GetPosition(&p);
  return VEC3{p.x, p.y, p.z};
}

float DistanceSq(const Moby* moby, const VEC3& p) {
  float dx = moby->matrix.m[12] - p.x, dy = moby->matrix.m[13] - p.y, dz = moby->matrix.m[14] - p.z;
  return dx * dx + dy * dy + dz * dz;
}

inline uint32_t Countdown(const Moby* moby) { return (moby->flags & MOBY_FLAG_DYING) >> MOBY_FLAG_DYING_SHIFT; }

bool IsFrozen(const MobyType* type) {
  return MOBY_EnemyUpdateByte() == 0 && type->kind < 32 && ((kFrozenKinds >> type->kind) & 1u);
}

int32_t Register(PhasedCallback* list, uint32_t* count, void* user, MobyCallbackFn fn, uint32_t phase,
                 const char* function) {
  if (*count >= MOBY_CALLBACK_LIMIT) {
    ERR_SetContext(ERR_WARNING, function, kPath, __LINE__, "");
    ERR_Report("Limit of %d moby draw callbacks exceeded.", int(MOBY_CALLBACK_LIMIT));
    return 0;
  }
  list[(*count)++] = PhasedCallback{user, fn, phase};
  return 1;
}

void UpdateHeadScaleFades() {
  const float step = kHeadFadeRate * kFrame;
  for (int i : {2, 0, 1}) {  // toggles 3, 0 and 2 in this order
    float& f = s_HeadFade[i];
    if (CHEAT_IsOn(kHeadToggles[i])) {
      f += step;
      if (f > 1.0f) f = 1.0f;
    } else {
      f -= step;
      if (f < 0.0f) f = 0.0f;
    }
  }
}

}  // namespace

void MOBY_ClearCallbacks() {
  s_FrameCount = 0;
  s_DrawCount = 0;
  s_PreDrawCount = 0;
}

const float* MOBY_GetHeadScaleFades() { return s_HeadFade; }
Moby* MOBY_GetOpaqueList() { return s_Opaque; }
Moby* MOBY_GetTranslucentList() { return s_Translucent; }

int32_t MOBY_IsInUpdateRange(const Moby* moby, const VEC3* reference) {
  uint32_t d = moby->updateDistance;
  return d == 0 || DistanceSq(moby, *reference) <= float(int32_t(d * d));
}

void MOBY_UpdateAll(float dt) {
  const MobyLevel* level = MOBY_GetLevel();
  if (!level) return;
  UpdateHeadScaleFades();
  VEC3 reference = ReferencePoint();
  MOBY_ClearCallbacks();
  for (uint32_t t = 0; t < level->typeCount; ++t) {
    MobyType* type = &level->types[t];
    const MobyClass* cls = type->mobyClass;
    if (cls && cls->typeFrame) cls->typeFrame(type);
    if ((cls && (cls->flags & MOBY_CLASS_NO_UPDATE)) || type->alive + type->dying == 0) continue;
    bool frozen = IsFrozen(type);
    uint32_t n = uint32_t(type->alive) + type->dying;
    Moby* moby = type->instances;
    for (uint32_t i = 0; n && i < type->instanceCount; ++i, ++moby) {
      if (moby->flags & MOBY_FLAG_ACTIVE) {
        --n;
        if (!frozen && !(moby->flags & MOBY_FLAG_OWNER_UPDATES) && type->update &&
            MOBY_IsInUpdateRange(moby, &reference))
          type->update(moby, dt);
      } else if (uint32_t c = Countdown(moby)) {
        --n;
        if (c == 1) {
          MOBY_ClearDeathState(moby);
        } else {
          moby->flags = (moby->flags & ~MOBY_FLAG_DYING) | ((c - 1) << MOBY_FLAG_DYING_SHIFT);
        }
      }
    }
  }
}

void MOBY_AddFrameCallback(void* user, MobyCallbackFn fn) {
  if (s_FrameCount < MOBY_CALLBACK_LIMIT) s_Frame[s_FrameCount++] = FrameCallback{user, fn};
}

void MOBY_RunFrameCallbacks() {
  for (uint32_t i = 0; i < s_FrameCount; ++i) s_Frame[i].fn(s_Frame[i].user);
}

int32_t MOBY_RegisterPreDrawCallback(void* user, MobyCallbackFn fn, uint32_t when) {
  return Register(s_PreDraw, &s_PreDrawCount, user, fn, when, "MOBY_RegisterPreDrawCallback");
}

int32_t MOBY_RegisterDrawCallback(void* user, MobyCallbackFn fn, uint32_t phase) {
  return Register(s_Draw, &s_DrawCount, user, fn, phase, "MOBY_RegisterDrawCallback");
}

void MOBY_RunDrawCallbacks(uint32_t phase) {
  for (uint32_t i = 0; i < s_DrawCount; ++i)
    if (s_Draw[i].phase == phase) s_Draw[i].fn(s_Draw[i].user);
}

int32_t MOBY_GetDrawColour(const Moby* moby, const VEC3* reference, uint32_t* colour, uint8_t* faded) {
  uint32_t c = 0xFFFFFFFFu;
  uint32_t alpha = 255;
  bool fade = false;
  if (moby->flags & (MOBY_FLAG_FADE | MOBY_FLAG_ADDITIVE)) {
    c = moby->colour;
    alpha = c >> 24;
    fade = alpha < 255;
  }
  if (uint32_t d = moby->drawDistance) {
    float d2 = DistanceSq(moby, *reference);
    if (d2 > float(int32_t(d * d))) return 0;
    float inner = float(d) - kFadeWidth;
    if (d2 > inner * inner) {
      fade = true;
      double distance = std::sqrt(double(d2));
      alpha = uint32_t(double(alpha) * (double(d) - distance) / double(kFadeWidth));
      c = (c & 0x00FFFFFFu) | (alpha << 24);
    }
  }
  *colour = c;
  *faded = fade;
  return 1;
}
