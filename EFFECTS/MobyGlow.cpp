#include "EFFECTS/MobyGlow.h"

#include <cmath>

#include "CORE/frame_timing.h"
#include "CORE/game_main.h"
#include "ENGINE/moby.h"

namespace {

constexpr int kFlashMax = 16;
constexpr int kRampMax = 16;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// Flag 0x8 of a moby: it is about to be removed, like a dying one.
constexpr uint32_t kGoneFlag = 0x8;

struct FlashEntry {
  Moby* moby;
  uint8_t replace;
};

enum RampState : uint32_t { kFadeIn = 0, kHold = 1, kFadeOut = 2, kEnded = 3 };

struct GlowRampEntry {
  Moby* moby;
  uint8_t black;
  uint32_t colour;
  float phase;
  const float* rates;
  uint32_t state;
};
static_assert(sizeof(GlowRampEntry) == 24);

FlashEntry s_flash[kFlashMax];
int s_flashCount = 0;
uint32_t s_flashResetFrame = ~0u;

GlowRampEntry s_ramps[kRampMax];
int s_rampCount = 0;

uint32_t AddSaturating(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    out |= (sum > 0xFF ? 0xFFu : sum) << shift;
  }
  return out;
}

// Each byte of from × (1 - t) + to × t, computed in floating point and truncated.
uint32_t Mix(uint32_t from, uint32_t to, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float f = float((from >> shift) & 0xFF) * (1.0f - t) + float((to >> shift) & 0xFF) * t;
    out |= (uint32_t(int32_t(f)) & 0xFF) << shift;
  }
  return out;
}

// Steps a phase; true (and the phase back to 0) when it reaches 1.
bool Advance(float& phase, float rate, float dt) {
  phase += rate * dt;
  if (phase < 1.0f) return false;
  phase = 0.0f;
  return true;
}

}  // namespace

const float GLOW_PresetRates[3][3] = {{4.5f, 3.0f, 1.5f}, {9.0f, 6.0f, 3.0f}, {12.0f, 24.0f, 12.0f}};

void MOBY_FlashColour(Moby* m, uint32_t colour, uint8_t replace, uint8_t mode) {
  if (m == nullptr) return;
  FlashEntry* entry = nullptr;
  for (int i = 0; i < s_flashCount; ++i)
    if (s_flash[i].moby == m) entry = &s_flash[i];
  // A moby that is not listed would never be made neutral again: a 17th in one frame is ignored.
  if (entry == nullptr && s_flashCount == kFlashMax) return;
  if (mode == 0)
    m->flags |= MOBY_FLAG_FADE;
  else
    m->flags &= ~uint32_t(MOBY_FLAG_FADE);
  if (mode & 1)
    m->flags |= MOBY_FLAG_ADDITIVE;
  else
    m->flags &= ~uint32_t(MOBY_FLAG_ADDITIVE);
  if (entry == nullptr) {
    m->colour = colour;
    s_flash[s_flashCount++] = FlashEntry{m, uint8_t(replace != 0 || mode != 0)};
  } else if (entry->replace || (replace != 0 && mode == 0)) {
    m->colour = colour;
    entry->replace = 1;
  } else {
    m->colour = AddSaturating(m->colour, colour);
  }
}

void MOBY_FlashReset() {
  if (GAME_FrameCounter == s_flashResetFrame) return;
  for (int i = 0; i < s_flashCount; ++i) {
    Moby* m = s_flash[i].moby;
    m->flags &= ~uint32_t(MOBY_FLAG_FADE | MOBY_FLAG_ADDITIVE);
    m->colour = kOpaqueBlack;
  }
  s_flashCount = 0;
  s_flashResetFrame = GAME_FrameCounter;
}

void GLOW_Add(Moby* m, uint32_t colour, const float* rates, uint8_t black) {
  if (s_rampCount >= kRampMax) return;
  s_ramps[s_rampCount++] = GlowRampEntry{m, black, colour, 0.0f, rates, kFadeIn};
}

void GLOW_AddPreset(Moby* m, uint32_t colour, int32_t kind, uint8_t black) {
  if (kind < 0 || kind > 2) return;
  GLOW_Add(m, colour, GLOW_PresetRates[kind], black);
}

int32_t GLOW_HasEntry(const Moby* m) {
  for (int i = 0; i < s_rampCount; ++i)
    if (s_ramps[i].moby == m) return 1;
  return 0;
}

void GLOW_End(const Moby* m) {
  for (int i = 0; i < s_rampCount; ++i)
    if (s_ramps[i].moby == m) {
      s_ramps[i].state = kEnded;
      return;
    }
}

void GLOW_CopyEntries(Moby* to, const Moby* from) {
  if (s_rampCount < 1 || s_rampCount >= kRampMax) return;
  const int count = s_rampCount;  // the copies themselves are not copied again
  for (int i = 0; i < count && s_rampCount < kRampMax; ++i)
    if (s_ramps[i].moby == from) {
      s_ramps[s_rampCount] = s_ramps[i];
      s_ramps[s_rampCount++].moby = to;
    }
}

void GLOW_Prune() {
  for (int i = 0; i < s_rampCount;) {
    const GlowRampEntry& e = s_ramps[i];
    const bool gone = e.state == kEnded || e.moby == nullptr ||
                      (e.moby->flags & (MOBY_FLAG_DYING | kGoneFlag)) != 0 || (e.moby->flags & MOBY_FLAG_ACTIVE) == 0;
    if (!gone) {
      ++i;
      continue;
    }
    // The last entry takes the place and is examined in the same pass.
    s_ramps[i] = s_ramps[--s_rampCount];
  }
}

void GLOW_Update() {
  const float dt = TIMER_GetFrameSeconds();
  for (int i = 0; i < s_rampCount; ++i) {
    GlowRampEntry& e = s_ramps[i];
    if (e.moby == nullptr) continue;
    const uint32_t neutral = e.black ? kOpaqueBlack : kWhite;
    uint32_t colour = 0;
    switch (e.state) {
      case kFadeIn:
        colour = Mix(neutral, e.colour, e.phase);
        if (Advance(e.phase, e.rates[0], dt)) e.state = kHold;
        break;
      case kHold:
        colour = e.colour;
        if (Advance(e.phase, e.rates[1], dt)) e.state = kFadeOut;
        break;
      case kFadeOut:
        colour = Mix(e.colour, neutral, e.phase);
        if (Advance(e.phase, e.rates[2], dt)) e.state = kEnded;
        break;
      case kEnded:
        colour = neutral;
        break;
      default:
        break;
    }
    MOBY_FlashColour(e.moby, colour, uint8_t(e.black != 0), 0);
  }
}

int32_t GLOW_Count() { return s_rampCount; }

void GLOW_ResetAll() {
  s_flashCount = 0;
  s_flashResetFrame = ~0u;
  s_rampCount = 0;
}
