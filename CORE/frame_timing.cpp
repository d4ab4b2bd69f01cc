#include "CORE/frame_timing.h"

#include "CORE/game_state.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int32_t kLevelUpDelayFrames = 15;

uint32_t s_lastTime = 0;  // microseconds, low word of the system clock
float s_frameSeconds = 0.0f;
uint8_t s_skipNext = 0;

int32_t s_levelUpCountdown = 0;
int32_t s_levelUpWeapon = 0;

}  // namespace

void TIMER_Update() {
  uint32_t now = sceKernelGetSystemTimeLow();
  // Unsigned difference: a wrap of the 32-bit clock between two frames still gives the right length.
  s_frameSeconds = float(now - s_lastTime) * 0.000001f;
  s_lastTime = now;
  if (s_skipNext) {
    s_skipNext = 0;
    s_frameSeconds = 0.0f;
  }
}

float TIMER_GetFrameSeconds() { return s_frameSeconds; }
float TIMER_GetFrameRatio() { return s_frameSeconds * 30.0f; }
void TIMER_SkipNextFrame() { s_skipNext = 1; }

void GAME_ArmWeaponLevelUpMode(int32_t weapon) {
  s_levelUpCountdown = kLevelUpDelayFrames;
  s_levelUpWeapon = weapon;
}

bool GAME_IsLevelUpArmed() { return s_levelUpCountdown != 0; }
int32_t GAME_GetArmedLevelUpWeapon() { return s_levelUpWeapon; }

void GAME_DisarmLevelUp() {
  s_levelUpCountdown = 0;
  s_levelUpWeapon = 0;
}

void GAME_UpdateLevelUpCountdown() {
  if (s_levelUpCountdown != 0) --s_levelUpCountdown;
  // The weapon travels in the arming globals, not in the state argument: entering state 5 reads
  // it and disarms.
  if (s_levelUpCountdown == 0 && s_levelUpWeapon != 0) GAME_SetState(GAME_STATE_LEVEL_UP, 0);
}

void TIMER_ModuleReset() {
  s_lastTime = 0;
  s_frameSeconds = 0.0f;
  s_skipNext = 0;
  s_levelUpCountdown = 0;
  s_levelUpWeapon = 0;
}
