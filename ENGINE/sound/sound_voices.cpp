// The 32 SAS voices: starting a sample with an envelope, voice stealing, the repeat guard,
// volume, pitch and pause, stop requests, the failsafe and the envelope tails.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ENGINE/sound/sound_internal.h"
#include "platform/sas/sas.h"

namespace {

// ---- Envelope conversion tables ----------------------------------------------------------------
// Each table keeps its given first rows; the rest falls geometrically from the last given row to
// 1 at the third entry from the end, and ends 1, 1, 0 (rounded, never increasing).
struct Table {
  // A table built with n = 32 fills only rows 0 to 31; its readers mask their index to 4 or 5
  // bits.
  uint32_t v[128];
  // For linearIncrease the head fills rows 0 to 3 and the last given rate is 294456685. Row 4 lies
  // 1/122 of the way to row 125, which gives about 251 million.
  Table(std::initializer_list<uint32_t> head, int n) {
    int k = 0;
    for (uint32_t x : head) v[k++] = x;
    double last = v[k - 1];
    int to = n - 3;
    for (int i = k; i < to; ++i) {
      double t = double(i - (k - 1)) / double(to - (k - 1));
      uint32_t x = uint32_t(std::lround(last * std::pow(1.0 / last, t)));
      v[i] = x < 1 ? 1 : x > v[i - 1] ? v[i - 1] : x;
    }
    v[n - 3] = 1;
    v[n - 2] = 1;
    v[n - 1] = 0;
  }
};

struct Tables {
  Table linearIncrease{{530022033u, 441685027u, 378587166u, 294456685u}, 128};
  Table linearDecrease{{662527541u, 530022033u, 441685027u, 378587166u, 294456685u}, 128};
  Table expSustain{{1932735283u, 939864845u, 537098093u}, 128};
  Table sustainTail{{151434866u, 58891337u, 27180617u}, 128};
  Table expDecrease{{1932735283u, 939864845u, 537098093u}, 32};
  Table releaseTail{{151434866u, 58891337u, 27180617u}, 32};
  Table linearRelease{{662527541u, 294456685u}, 32};
};
// Built on the first call. The tables live until the program ends, so the pointers that
// SND_GetRateTables hands out stay valid.
const Tables& AllTables() {
  static const Tables t;
  return t;
}

// Sustain levels 0..15: (n + 1) x 0x4000000.
uint32_t SustainLevel(int n) { return uint32_t(n + 1) * 0x4000000u; }

// Rates held back for a voice whose sustain or release falls exponentially. Such a fall slows down
// as it nears zero, so SND_UpdateEnvelopes later swaps in these linear ones; flags of 0 mean that
// nothing is waiting.
struct Pending {
  uint32_t flags;  // 4 sustain tail, 8 release tail
  uint32_t sustainTail;
  uint32_t releaseTail;
  // Height at the previous pass. The comparison with it keeps a rising attack, which also passes
  // through low heights, from setting off the tail.
  int32_t lastHeight;
};
// These are also the phase bits of the SAS calls: SND_UpdateEnvelopes passes the flags straight on
// as the mask, so they cannot be renumbered.
constexpr uint32_t kSustainTail = 4, kReleaseTail = 8;
constexpr int32_t kTailHeight = 107374182;  // a tenth of full scale

// A slot is free when its sound is null.
SND_VoiceSlot s_Slots[SAS_VOICES];
// One reference for each voice, used when the caller gave none or when the caller's memory is
// about to be reused.
SND_VoiceRef s_Spare[SAS_VOICES];
Pending s_Pending[SAS_VOICES];
bool s_PendingReady = false;

// Cuts only the link to the voice; the sound, volumes and pitch in the reference stay.
void DetachRef(SND_VoiceRef* ref) {
  ref->noVoice = 1;
  ref->voice = SND_NO_VOICE;
}

bool HoldsVoice(const SND_VoiceRef* ref) { return ref && !ref->noVoice && ref->voice >= 0 && ref->voice < SAS_VOICES; }

}  // namespace

SND_RateTables SND_GetRateTables() {
  const Tables& t = AllTables();
  // The bent increase shares the linear increase's rates (the curve itself bends).
  return {t.linearIncrease.v, t.linearDecrease.v, t.linearIncrease.v, t.expSustain.v,
          t.sustainTail.v,    t.expDecrease.v,    t.releaseTail.v,    t.linearRelease.v};
}

SND_VoiceSlot* SND_GetVoiceSlot(int32_t voice) { return voice >= 0 && voice < SAS_VOICES ? &s_Slots[voice] : nullptr; }

// The range excludes its end. The copy keeps volume and pitch, so the voice goes on as it was, and
// housekeeping later detaches the copy instead of writing into the old record.
void SND_MoveVoiceRefsOut(const void* begin, const void* end) {
  for (int v = 0; v < SAS_VOICES; ++v) {
    SND_VoiceSlot& slot = s_Slots[v];
    const void* ref = slot.ref;
    if (!slot.ref || ref < begin || ref >= end) continue;
    s_Spare[v] = *slot.ref;
    slot.ref = &s_Spare[v];
  }
}

// Empties the bookkeeping only; no key-off goes to SAS.
void SND_ClearVoiceSlots() {
  std::memset(s_Slots, 0, sizeof s_Slots);
  for (SND_VoiceRef& r : s_Spare) SND_VoiceRefInit(&r);
}

void SND_VoiceRefInit(SND_VoiceRef* ref) {
  ref->sound = nullptr;
  ref->voice = SND_NO_VOICE;
  ref->noVoice = 1;
  ref->left = ref->right = 0.0f;
  ref->pitch = 1.0f;
  ref->reverbSend = 0.0f;
}

// From the top bit down, w1 holds attack curve (1 bit), attack rate (7), decay rate (4) and
// sustain level (4); w2 holds sustain mode (3), sustain rate (7), release curve (1) and release
// rate (5). SND_Init's 0x5fc0 is thus mode 2 with sustain row 127, whose rate is 0, and a linear
// release at row 0.
int32_t SND_SetVoiceEnvelope(int32_t voice, uint16_t w1, uint16_t w2) {
  if (!s_PendingReady) {
    std::memset(s_Pending, 0, sizeof s_Pending);
    s_PendingReady = true;
  }
  if (voice < 0 || voice >= SAS_VOICES) return SAS_ERROR_INVALID_VOICE;
  Pending& p = s_Pending[voice];
  // Drops a tail still waiting from the voice's previous sound, which would otherwise change the
  // new envelope.
  p.flags = 0;
  p.lastHeight = 0;
  SND_RateTables t = SND_GetRateTables();
  int32_t attackCurve = (w1 & 0x8000) ? SAS_CURVE_BENT_INC : SAS_CURVE_LINEAR_INC;
  int32_t sustainCurve;
  switch ((w2 >> 13) & 7) {
    case 6: sustainCurve = SAS_CURVE_EXP_DEC; p.flags |= kSustainTail; break;
    case 4: sustainCurve = SAS_CURVE_BENT_INC; break;
    case 2: sustainCurve = SAS_CURVE_LINEAR_DEC; break;
    default: sustainCurve = SAS_CURVE_LINEAR_INC; break;
  }
  int32_t releaseCurve = SAS_CURVE_LINEAR_DEC;
  if (w2 & 0x20) {
    releaseCurve = SAS_CURVE_EXP_DEC;
    p.flags |= kReleaseTail;
  }
  // Level 15 gives 16 x 0x4000000 = 0x40000000, ten times kTailHeight and so full scale.
  uint32_t level = SustainLevel(w1 & 0xf);
  const uint32_t* attackTable = attackCurve == SAS_CURVE_LINEAR_INC ? t.linearIncrease : t.bentIncrease;
  uint32_t attack = attackTable[(w1 >> 8) & 0x7f];
  uint32_t decay = t.expDecrease[(w1 >> 4) & 0xf];
  int si = (w2 >> 6) & 0x7f;
  // Indexed by the curve constant, so the order of the tables has to follow the values of the
  // SAS_CURVE constants.
  const uint32_t* sustainTable[4] = {t.linearIncrease, t.linearDecrease, t.bentIncrease, t.expSustain};
  uint32_t sustain = sustainTable[sustainCurve][si];
  p.sustainTail = t.sustainTail[si];
  int ri = w2 & 0x1f;
  uint32_t release = releaseCurve == SAS_CURVE_LINEAR_DEC ? t.linearRelease[ri] : t.expDecrease[ri];
  p.releaseTail = t.releaseTail[ri];
  int32_t r = SAS_SetADSRmode(voice, 15, attackCurve, SAS_CURVE_EXP_DEC, sustainCurve, releaseCurve);
  if (r < 0) return r;
  r = SAS_SetSL(voice, int32_t(level));
  if (r < 0) return r;
  return SAS_SetADSR(voice, 15, attack, decay, sustain, release);
}

// The clamped volumes are stored even when no voice is held. Housekeeping calls this again with
// the stored values, which is how a new master volume reaches sounds already playing.
int32_t SND_SetVoiceVolume(SND_VoiceRef* ref, float left, float right) {
  left = left < 0.0f ? 0.0f : left > 1.0f ? 1.0f : left;
  right = right < 0.0f ? 0.0f : right > 1.0f ? 1.0f : right;
  ref->left = left;
  ref->right = right;
  if (!HoldsVoice(ref)) return 0;
  float master = SND_GetListenerMirror()->effectsVolume;
  // Full volume and master give 3072 of 4096. The send then divides that: 0.5 puts 1536 on the
  // direct path and 1536 on the reverb.
  float l = left * master * 4096.0f * 0.75f, r = right * master * 4096.0f * 0.75f;
  float send = ref->reverbSend;
  SAS_SetVolume(ref->voice, int32_t(l * (1.0f - send)), int32_t(r * (1.0f - send)), int32_t(l * send), int32_t(r * send));
  return 1;
}

int32_t SND_SetVoicePitch(SND_VoiceRef* ref, float factor) {
  ref->pitch = factor;
  if (!HoldsVoice(ref) || !ref->sound || !ref->sound->data) return 0;
  // A noise voice has no sample header: its pitch is the factor alone (one step at 44100 Hz).
  float rate = ref->sound->data < 64 ? 44100.0f : float(SND_SampleRate(reinterpret_cast<const uint8_t*>(uintptr_t(ref->sound->data))));
  // Pitch 4096 is one sample step per output frame: a 22050 Hz sample at factor 1.5 gets 0.5 x 1.5
  // x 4096 = 3072.
  SAS_SetPitch(ref->voice, int32_t(rate * (1.0f / 44100.0f) * factor * 4096.0f));
  return 1;
}

// Leaves a request for the next SND_UpdateBasicSoundServices; a later call replaces one not yet
// carried out.
int32_t SND_VoiceRefStop(SND_VoiceRef* ref, int32_t kill) {
  if (!HoldsVoice(ref)) return 0;
  s_Slots[ref->voice].stopRequest = kill ? 2 : 1;
  return 1;
}

void SND_VoiceRefPause(SND_VoiceRef* ref, int32_t paused) {
  if (HoldsVoice(ref) && ref->sound) s_Slots[ref->voice].paused = paused ? 1 : 0;
}

int32_t SND_PlayDirect(GDE_Sound* sound, SND_VoiceRef* ref, uint8_t attackMode, uint8_t attackRate, uint8_t decayRate,
                       uint8_t sustainLevel, uint8_t sustainMode, uint8_t sustainRate, float left, float right,
                       float pitch, float reverbSend, uint8_t releaseMode, uint8_t releaseRate) {
  if (sound->flags & SND_FLAG_SCRIPT) {
    SND_REPORT(ERR_WARNING, "SND_PlayDirect", "SND_PlayDirect() - Sound %s is a script and cannot be played by the low level api.",
               SND_GetSoundName(sound->signature));
    return 0;
  }
  // A reference that already holds a voice is refused but not detached, since it still owns that
  // voice.
  if (HoldsVoice(ref) || !sound->data) return 0;
  // Without a reverb the send share would be lost from the direct sound, so all of it stays
  // direct.
  if (SND_ReverbType() == -1) reverbSend = 0.0f;
  float now = snd::Now();
  float interval = sound->repeatInterval != 0.0f ? sound->repeatInterval : 0.1f;
  // The time is kept in the definition and set only by a successful start, so refused tries do not
  // lengthen the wait.
  if (now - sound->lastPlayed < interval) {
    if (ref) DetachRef(ref);
    return 0;
  }
  int chosen = -1;
  for (int i = 0; i < SAS_VOICES && chosen < 0; ++i) {
    if (!s_Slots[i].sound) chosen = i;
  }
  if (chosen < 0) {
    // A greater number is less important. The strict comparison spares voices of equal priority
    // and picks the lowest slot among equals: a 20 facing 30s in slots 5 and 9 takes slot 5.
    uint32_t worst = sound->priority;
    for (int i = 0; i < SAS_VOICES; ++i) {
      if (s_Slots[i].sound->priority > worst) {
        worst = s_Slots[i].sound->priority;
        chosen = i;
      }
    }
  }
  if (chosen < 0) {
    if (ref) DetachRef(ref);
    return 0;
  }
  SND_VoiceSlot& slot = s_Slots[chosen];
  // The former owner must let go, or its volume and stop calls would act on the new sound.
  if (slot.sound && slot.ref) DetachRef(slot.ref);
  slot.ref = nullptr;
  if (!ref) {
    ref = &s_Spare[chosen];
    SND_VoiceRefInit(ref);
  }
  uint16_t w1 = uint16_t((attackMode & 1) << 15 | (attackRate & 0x7f) << 8 | (decayRate & 0xf) << 4 | (sustainLevel & 0xf));
  uint16_t w2 = uint16_t((sustainMode & 7) << 13 | (sustainRate & 0x7f) << 6 | (releaseMode & 1) << 5 | (releaseRate & 0x1f));
  if (SND_SetVoiceEnvelope(chosen, w1, w2) != 0) SND_REPORT(ERR_WARNING, "SND_PlayDirect", "Failed to set ADSR");
  if (sound->data < 64) {
    SAS_SetNoise(chosen, int32_t(sound->data));
  } else {
    SAS_SetVoice(chosen, reinterpret_cast<const uint8_t*>(uintptr_t(sound->data)) + 48, int32_t(sound->sampleSize - 48),
                 SND_IsLooping(sound));
  }
  slot.sound = sound;
  slot.ref = ref;
  // An end flag is ignored for this many housekeeping passes, so a stale one cannot free the slot
  // just taken.
  slot.grace = 10;
  slot.paused = 0;
  slot.stopRequest = 0;
  // 215 housekeeping passes are 430 blocks, or about 10 seconds.
  slot.failsafe = 215;
  ref->sound = sound;
  ref->noVoice = 0;
  ref->voice = chosen;
  ref->reverbSend = reverbSend;
  // The setters reach SAS only through a reference that holds a voice, so they come after its
  // fields are filled, and key-on comes last.
  SND_SetVoiceVolume(ref, left, right);
  SND_SetVoicePitch(ref, pitch);
  SND_VoiceRefPause(ref, 0);
  SAS_SetPause(1u << chosen, false);
  SAS_SetKeyOn(chosen);
  sound->lastPlayed = now;
  return 1;
}

void SND_UpdateEnvelopes() {
  if (!s_PendingReady) return;
  uint32_t ended = SAS_GetEndFlag();
  for (int v = 0; v < SAS_VOICES; ++v) {
    Pending& p = s_Pending[v];
    if (!p.flags || (ended & (1u << v))) continue;
    int32_t h = SAS_GetEnvelopeHeight(v);
    if (h < p.lastHeight && h < kTailHeight) {
      bool s = p.flags & kSustainTail, r = p.flags & kReleaseTail;
      // Both waiting phases turn linear together, whichever is running; the mask leaves attack and
      // decay alone. Clearing the flags makes this happen once per envelope.
      SAS_SetADSRmode(v, int32_t(p.flags), 0, 0, SAS_CURVE_LINEAR_DEC, SAS_CURVE_LINEAR_DEC);
      SAS_SetADSR(v, int32_t(p.flags), 0, 0, s ? p.sustainTail : 0, r ? p.releaseTail : 0);
      p.flags = 0;
    }
    p.lastHeight = h;
  }
}

void SND_UpdateBasicSoundServices() {
  // Read before this pass sends any key-off, so a voice stopped below is freed by a later pass at
  // the earliest.
  uint32_t ended = SAS_GetEndFlag();
  for (int i = 0; i < SAS_VOICES; ++i) {
    SND_VoiceSlot& s = s_Slots[i];
    uint32_t bit = 1u << i;
    // A paused voice (a menu holds the game's sounds) cannot report its end: its failsafe rests
    // until play goes on, or a menu left open kills every sound that was playing.
    if (s.sound && !SND_IsLooping(s.sound) && !s.paused && s.failsafe != 0 && --s.failsafe == 0) {
      s.stopRequest = 2;
      SND_REPORT(ERR_WARNING, "SND_UpdateBasicSoundServices", "Failsafe Tripped on Sound '%s', voice %i. It was killed.",
                 SND_GetSoundName(s.sound->signature), i);
    }
    if (s.ref) SND_SetVoiceVolume(s.ref, s.ref->left, s.ref->right);
    SAS_SetPause(bit, s.paused != 0);
    // The instant release must be set before the key-off starts it; a request of 1 keeps the
    // sound's own release.
    if (s.stopRequest == 2) SAS_SetADSR(i, SAS_ADSR_RELEASE, 0, 0, 0, SAS_RATE_INSTANT);
    if (s.stopRequest == 1 || s.stopRequest == 2) {
      // A voice is let go on before its key-off, because a paused one could not run its release
      // and end.
      if (s.paused) {
        s.paused = 0;
        SAS_SetPause(bit, false);
      }
      SAS_SetKeyOff(i);
      s.stopRequest = 0;
    }
    if ((ended & bit) && s.ref && s.grace == 0 && !s.paused) {
      DetachRef(s.ref);
      s.ref = nullptr;
      s.sound = nullptr;
    }
    // Counted down after the test above, so a grace of 10 protects ten full passes and the
    // eleventh can free the voice.
    if (s.grace > 0) --s.grace;
  }
}
