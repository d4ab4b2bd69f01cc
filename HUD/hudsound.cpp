/*
 * Turns a cue number into a sound: the number indexes the name table and a parallel table of
 * signatures, which is hashed once during static initialisation. Playing looks the signature up in
 * the global archive and starts what it finds; an unknown cue or a missing sound gives false.
 */
#include "HUD/hudsound.h"

#include <array>

#include "ENGINE/sound/sound.h"
#include "SHARED/WAD/loader.h"

namespace {

constexpr const char* kNames[HUD_CUE_COUNT] = {
    "HUDCancelBlip",   "HUDConfirmBlip",   "HUDHelpClose",    "HUDHelpOpen",   "HUDLevelUpClose",
    "HUDLevelUpOpens", "HUDScreenOpen",    "HUDScreenClose",  "HUDNavBlip",    "HUDOneLinerClose",
    "HUDOneLinerOpen", "HUDToggleBlip",    "HUDWrongBuzz",    "HUDProcessing"};

const std::array<Signature, HUD_CUE_COUNT> s_signatures = [] {
  std::array<Signature, HUD_CUE_COUNT> out{};
  for (int i = 0; i < HUD_CUE_COUNT; ++i) out[i] = SIG_CalcCaseInsensitiveSignature(kNames[i]);
  return out;
}();

}  // namespace

const char* HUD_SoundCueName(int32_t cue) { return cue >= 0 && cue < HUD_CUE_COUNT ? kNames[cue] : nullptr; }
Signature HUD_SoundCueSignature(int32_t cue) { return cue >= 0 && cue < HUD_CUE_COUNT ? s_signatures[cue] : 0; }

void (*HUD_CueObserver)(int32_t cue);

bool HUD_PlaySound(int32_t cue) {
  if (HUD_CueObserver) HUD_CueObserver(cue);
  // Cue 0 and negative numbers both fail the first test, so the index below stays within 1 to 13.
  if (cue <= HUD_CUE_CANCEL || cue >= HUD_CUE_COUNT) return false;
  GDE_Sound* sound = GLOBALWAD_FindGlobalSound(s_signatures[cue]);
  if (!sound) return false;
  return SND_PlayNonPositional(sound, nullptr, 0.25f, 1.0f) != 0;
}
