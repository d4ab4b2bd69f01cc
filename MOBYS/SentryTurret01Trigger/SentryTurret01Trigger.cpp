/*
 * Runs a zone that wakes its linked turrets when the hero's position falls inside its activation
 * volume. Init resolves and checks the level links, measures the volume and enters the placed
 * state through SetPoint; Update then moves, blinks or flashes the trigger by that state. An
 * activation switches to the flash state, and after six flashes Update restores the state saved by
 * Init. Blinking and flashing share one four-phase cycle, with its phase in unk46 and its clock in
 * blinkTimer, while unk70 holds the progress along a path segment. TypeLoad has to run before Init
 * for the sounds to be heard.
 */
#include "MOBYS/SentryTurret01Trigger/SentryTurret01Trigger.h"

#include <cmath>

#include "CORE/hero_target.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/trigger.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"

namespace {

constexpr const char* kPath = "MOBYS/SentryTurret01Trigger/SentryTurret01Trigger";
// Timers advance by this amount per update whatever time step Update is given.
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kBlinkFade = 1.0f / 15.0f;
// The fade value is a fraction per update: three steps reach 0.83 and the fourth passes 1, so a
// fade takes four updates. The other two are seconds.
constexpr float kFlashOn = 0.1f, kFlashFade = 0.277778f, kFlashOff = 0.1f;
constexpr uint8_t kFlashes = 6;
constexpr Signature kHumSound = 0x7D175F5Eu;
constexpr Signature kMoveSound = 0x82AB52A7u;

// Shared by all triggers of the type. Either may be null when the level lacks the sound, and Play
// then leaves the handle as it was.
GDE_Sound* s_Hum = nullptr;
GDE_Sound* s_Move = nullptr;

SentryTurret01TriggerPvars* Pv(Moby* m) { return static_cast<SentryTurret01TriggerPvars*>(m->pvars); }
const BogCurve* Path(Moby* m) { return static_cast<const BogCurve*>(Pv(m)->movePath); }

// Formats must take the moby's name first; a and b follow and go unused by messages that need
// fewer values. The reported context is fixed to Init, the one caller.
void Warn(Moby* m, int line, const char* format, uint32_t a = 0, uint32_t b = 0) {
  ERR_SetContext(ERR_WARNING, "SentryTurret01Trigger_Init", kPath, line, "");
  ERR_Report(format, BOG_SignatureName(m->uid), a, b);
}

void Play(Moby* m, GDE_Sound* sound, SND_Positional** slot) {
  if (sound)
    MOBY_PlaySound(m, sound, slot, 0, 0, 0, 0, 1, sound->volume, sound->nearDist, sound->farDist, sound->pitch);
}

// The volume follows the trigger: its rows are the trigger's scaled to the placed half extents.
void CarryVolume(Moby* m) {
  // With a triggerScale.y of 2, a trigger row of (0, 1, 0) becomes (0, 2, 0) in the volume. The
  // position is copied unscaled afterwards.
  SentryTurret01TriggerPvars* p = Pv(m);
  TriggerVolume* v = p->activate;
  const float scale[3] = {p->triggerScale.x, p->triggerScale.y, p->triggerScale.z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) v->world.m[r * 4 + c] = m->matrix.m[r * 4 + c] * scale[r];
  v->world.m[12] = m->matrix.m[12], v->world.m[13] = m->matrix.m[13], v->world.m[14] = m->matrix.m[14];
  v->world.m[15] = 1.0f;
  // toUnit is the inverse of world, so it has to be rebuilt whenever world changes.
  MTX_Invert(&v->toUnit, &v->world);
}

// May change m->state to FLASH, so a caller that goes on working in its old state must look at it
// again.
void TestActivation(Moby* m) {
  SentryTurret01TriggerPvars* p = Pv(m);
  VEC4 h;
  HERO_GetPosition(&h);
  const VEC3 hero{h.x, h.y, h.z};
  if (!TRIGGER_IsPointInside(p->activate, &hero)) return;
  for (Moby* turret : p->sentryTurrets)
    if (turret) SentryTurret01_WaveStart(turret);
  SentryTurret01Trigger_SetPoint(m, SENTRY_TURRET01_TRIGGER_FLASH);
}

const float kNoShares[11] = {};

}  // namespace

const MobyClass SentryTurret01Trigger_Class = {
    "SentryTurret01Trigger", SentryTurret01Trigger_Init, SentryTurret01Trigger_Destroy, SentryTurret01Trigger_Update,
    nullptr,
    "CurveLink movePath; TriggerLink activate; f32 lerpInc; f32 onTime; f32 offTime; MobyLink sentryTurrets[3]; VEC3 "
    "triggerScale; u8 nextPointId; u8 currentPointId; u8 startPoint; Toggle blinker; f32 blinkTimer; SND_Positional "
    "*pSound; SND_Positional *pMovingSound; u8 initState; u8 blinkCount; u8 pad[2];",
    sizeof(SentryTurret01TriggerPvars), 0, nullptr, nullptr, nullptr, nullptr, SentryTurret01Trigger_TypeLoad,
    kNoShares, kNoShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// A failing check returns before any sound is started. The links are resolved in place, so the
// pvars hold usable pointers only from here on.
int32_t SentryTurret01Trigger_Init(Moby* m) {
  SentryTurret01TriggerPvars* p = Pv(m);
  // The sound handles hold level data until the sounds play; Destroy stops what they hold.
  p->pSound = nullptr;
  p->pMovingSound = nullptr;
  if (p->movePath) {
    // A path that is given gets checked even for a trigger that doesn't move.
    MOBY_FixCurveLink(&p->movePath);
    const BogCurve* c = Path(m);
    if (!c) {
      Warn(m, __LINE__, "Attempting to create moving trigger, but no move path was given! Cannot create \"%s\"");
      return MOBY_INIT_FAILED;
    }
    if (c->valuesPerPoint != 1) {
      Warn(m, __LINE__,
           "SentryTurret01Trigger \"%s\" has a curve link, but not the right number of values per data node. Got %u, "
           "expected 1. Cannot create moby.",
           c->valuesPerPoint);
      return MOBY_INIT_FAILED;
    }
    // A start point off the path would read past its points.
    if (p->startPoint >= c->pointCount) {
      Warn(m, __LINE__, "SentryTurret01Trigger \"%s\" starts at point %u of a path of %u points. Cannot create moby.",
           p->startPoint, c->pointCount);
      return MOBY_INIT_FAILED;
    }
  } else if (m->state == SENTRY_TURRET01_TRIGGER_MOVING) {
    Warn(m, __LINE__, "Attempting to create moving trigger, but no move path was given! Cannot create \"%s\"");
    return MOBY_INIT_FAILED;
  }
  for (MobyLink& link : p->sentryTurrets) {
    MOBY_FixMobyLink(&link);
    // A link to a moby of another class must not reach SentryTurret01_WaveStart; TestActivation
    // skips the null entries.
    link = MOBY_LinkedAs(link, &SentryTurret01_Class);
  }
  MOBY_FixTriggerLink(&p->activate);
  if (!p->activate) {
    Warn(m, __LINE__, "SentryTurret01Trigger \"%s\" has no activate trigger. Cannot create moby.");
    return MOBY_INIT_FAILED;
  }
  // The row lengths are the volume's half extents. They must be taken before SetPoint, because
  // CarryVolume overwrites these rows using triggerScale.
  const float* w = p->activate->world.m;
  p->triggerScale = {std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]),
                     std::sqrt(w[4] * w[4] + w[5] * w[5] + w[6] * w[6]),
                     std::sqrt(w[8] * w[8] + w[9] * w[9] + w[10] * w[10])};
  p->initState = m->state;
  SentryTurret01Trigger_SetPoint(m, m->state);
  // Starts the blink cycle in its lit phase. This follows SetPoint, which may have written the
  // same field.
  m->unk46 = 0;
  Play(m, s_Hum, &p->pSound);
  if (m->state == SENTRY_TURRET01_TRIGGER_MOVING) Play(m, s_Move, &p->pMovingSound);
  return MOBY_INIT_CREATED;
}

void SentryTurret01Trigger_Destroy(Moby* m) {
  SentryTurret01TriggerPvars* p = Pv(m);
  if (p->pSound) MOBY_StopSound(p->pSound);
  if (p->pMovingSound) MOBY_StopSound(p->pMovingSound);
  // Cleared so that a second call stops nothing.
  p->pSound = nullptr;
  p->pMovingSound = nullptr;
}

void SentryTurret01Trigger_TypeLoad(MobyType*) {
  s_Hum = LOADER_FixupSound(kHumSound);
  s_Move = LOADER_FixupSound(kMoveSound);
}

// Enters a state and resets what it needs. MOVING requires a resolved path and goes back to the
// start point; other states than MOVING and FLASH are simply stored.
void SentryTurret01Trigger_SetPoint(Moby* m, uint8_t state) {
  SentryTurret01TriggerPvars* p = Pv(m);
  if (state == SENTRY_TURRET01_TRIGGER_MOVING) {
    const BogCurve* c = Path(m);
    const VEC4& start = c->points[p->startPoint];
    m->matrix.m[12] = start.x, m->matrix.m[13] = start.y, m->matrix.m[14] = start.z;
    // Wraps at the end: start point 2 of a three-point path is followed by point 0.
    p->nextPointId = uint8_t(p->startPoint + 1 < c->pointCount ? p->startPoint + 1 : 0);
    p->currentPointId = p->startPoint;
    // Read for the start point alone and not refreshed by Update, so this step serves all
    // segments. A value of 2 seconds gives 1/60 per update.
    const float* value = BOG_CurvePointValues(c, p->startPoint);
    // A segment of no time would jump; one frame is the shortest.
    p->lerpInc = value && *value > kFrame ? kFrame / *value : 1.0f;
    CarryVolume(m);
    m->unk70 = 0.0f;
  } else if (state == SENTRY_TURRET01_TRIGGER_FLASH) {
    // The flash begins with the fade to dark and skips the lit wait, so the first count comes at
    // the end of the first full cycle.
    m->unk46 = 1;
    p->blinkTimer = 0.0f;
    m->flags |= MOBY_FLAG_FADE;
    m->colour = SENTRYTRIGGER_LIT;
    p->blinkCount = 0;
  }
  m->state = state;
}

// Advances one phase step per call: 0 lit, 1 fading to dark, 2 dark, 3 fading back. blinkTimer
// counts seconds against on and off in the held phases, and a fraction from 0 to 1 in the fades,
// so each change of phase must reset it.
void SentryTurret01Trigger_Blink(Moby* m, float on, float fadeStep, float off) {
  SentryTurret01TriggerPvars* p = Pv(m);
  switch (m->unk46) {
    case 0:
      p->blinkTimer += kFrame;
      if (p->blinkTimer <= on) return;
      // Counted when the lit wait ends. In a blinking static trigger the count just runs on;
      // entering FLASH sets it back to 0.
      p->blinkCount += 1;
      m->unk46 = 1;
      p->blinkTimer = 0.0f;
      m->flags |= MOBY_FLAG_FADE;
      m->colour = SENTRYTRIGGER_LIT;
      return;
    case 1:
      p->blinkTimer += fadeStep;
      if (p->blinkTimer <= 1.0f) {
        m->colour = MATH_LerpColor(SENTRYTRIGGER_LIT, SENTRYTRIGGER_DARK, p->blinkTimer);
        return;
      }
      m->unk46 = 2;
      m->colour = SENTRYTRIGGER_DARK;
      p->blinkTimer = 0.0f;
      return;
    case 2:
      p->blinkTimer += kFrame;
      if (p->blinkTimer <= off) return;
      m->unk46 = 3;
      p->blinkTimer = 0.0f;
      m->flags |= MOBY_FLAG_FADE;
      m->colour = SENTRYTRIGGER_DARK;
      return;
    default:
      p->blinkTimer += fadeStep;
      if (p->blinkTimer <= 1.0f) {
        m->colour = MATH_LerpColor(SENTRYTRIGGER_DARK, SENTRYTRIGGER_LIT, p->blinkTimer);
        return;
      }
      m->unk46 = 0;
      p->blinkTimer = 0.0f;
      m->flags &= ~uint32_t(MOBY_FLAG_FADE);
      return;
  }
}

void SentryTurret01Trigger_Update(Moby* m, float) {
  SentryTurret01TriggerPvars* p = Pv(m);
  switch (m->state) {
    case SENTRY_TURRET01_TRIGGER_MOVING: {
      const BogCurve* c = Path(m);
      m->unk70 += p->lerpInc;
      // Both ids advance together and wrap separately, so on three points the pair goes from 1, 2
      // to 2, 0. The overshoot is dropped, which starts each segment exactly on its point.
      if (m->unk70 > 1.0f) {
        p->nextPointId = uint8_t(p->nextPointId + 1 >= c->pointCount ? 0 : p->nextPointId + 1);
        p->currentPointId = uint8_t(p->currentPointId + 1 >= c->pointCount ? 0 : p->currentPointId + 1);
        m->unk70 = 0.0f;
      }
      const VEC4& a = c->points[p->currentPointId];
      const VEC4& b = c->points[p->nextPointId];
      const float t = m->unk70;
      m->matrix.m[12] = a.x + (b.x - a.x) * t;
      m->matrix.m[13] = a.y + (b.y - a.y) * t;
      m->matrix.m[14] = a.z + (b.z - a.z) * t;
      // The volume is carried along before the test, so the hero is checked against this update's
      // position.
      CarryVolume(m);
      TestActivation(m);
      break;
    }
    case SENTRY_TURRET01_TRIGGER_STATIC:
      if (!p->blinker) {
        TestActivation(m);
        break;
      }
      if (m->unk46 == 0) TestActivation(m);
      // TestActivation may just have entered FLASH; blinking on regardless would spend a step of
      // the new flash at the slow fade rate.
      if (m->state == SENTRY_TURRET01_TRIGGER_STATIC) SentryTurret01Trigger_Blink(m, p->onTime, kBlinkFade, p->offTime);
      break;
    case SENTRY_TURRET01_TRIGGER_FLASH:
      SentryTurret01Trigger_Blink(m, kFlashOn, kFlashFade, kFlashOff);
      // The state is written directly because SetPoint would send a moving trigger back to its
      // start point; ids and unk70 were left alone during the flash, so it goes on from there.
      if (p->blinkCount >= kFlashes) m->state = p->initState;
      break;
    default: break;
  }
}
