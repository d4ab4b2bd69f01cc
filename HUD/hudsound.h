// HUD sound cues: every beep and blip of the HUD and the menus names its sound by a cue number;
// the cue's name is hashed once, so a cue costs one table read and one archive look-up.
#pragma once
#include <cstdint>

#include "SHARED/signature.h"

enum HudSoundCue : int32_t {
  HUD_CUE_CANCEL = 0,
  HUD_CUE_CONFIRM = 1,
  HUD_CUE_HELP_CLOSE = 2,
  HUD_CUE_HELP_OPEN = 3,
  HUD_CUE_LEVEL_UP_CLOSE = 4,
  HUD_CUE_LEVEL_UP_OPENS = 5,
  HUD_CUE_SCREEN_OPEN = 6,
  HUD_CUE_SCREEN_CLOSE = 7,
  HUD_CUE_NAV = 8,
  HUD_CUE_ONE_LINER_CLOSE = 9,
  HUD_CUE_ONE_LINER_OPEN = 10,
  HUD_CUE_TOGGLE = 11,
  HUD_CUE_WRONG = 12,
  HUD_CUE_PROCESSING = 13,
  HUD_CUE_COUNT = 14,
};

const char* HUD_SoundCueName(int32_t cue);
Signature HUD_SoundCueSignature(int32_t cue);
// Plays the cue's sound once without a position; true when a sound started. The cancel cue stays
// silent: the menus request it right before the close cue, which already sounds.
bool HUD_PlaySound(int32_t cue);
// For tests: told of every cue requested, before it is looked up (null: none).
extern void (*HUD_CueObserver)(int32_t cue);
