// Positional sounds: the pool of 64, their starts and stops, their per-pass steps and the
// volume, pan, pitch and doppler of their voices.
#include <cmath>
#include <cstring>

#include "ENGINE/sound/sound_internal.h"

namespace {

// Keeps the playing positional sounds packed in the first s_Count records of a fixed array. Game
// calls allocate, start and stop records under the lock, while the sound thread's functions take
// no lock themselves and work mostly on the fields prefixed with t. SND_StepPositional starts
// voices or runs script instructions, SND_UpdatePositionals restarts loops and retires silent
// sounds, and SND_UpdatePositionalSound sets volume and pitch. SND_CompactPositionals then
// exchanges the two sets of fields and removes finished records, which can move others.
SND_Positional s_Pool[SND_MAX_POSITIONALS];
uint32_t s_Count = 0;
// Set while the game holds the pool through SND_LockPositionals; the count and index getters
// answer only then.
bool s_PoolLocked = false;

float Length(VEC3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
VEC3 Sub(VEC3 a, VEC3 b) { return VEC3{a.x - b.x, a.y - b.y, a.z - b.z}; }

bool IsScript(const GDE_Sound* sound) { return sound && (sound->flags & SND_FLAG_SCRIPT); }

// The first start from either side: a sound within its far radius (or non-positional) becomes
// active, a script from its start; any other idles.
void StartFrom(SND_Positional* r, GDE_Sound* sound, VEC3 position, VEC3 listener) {
  float d = Length(Sub(listener, position));
  int32_t state = PES_IDLE;
  // The comparison is strict: a sound exactly at its far distance idles.
  if (d < r->farDist || r->nonPositional) {
    if (IsScript(sound)) SND_SetupScript(r);
    state = PES_ACTIVE;
  }
  r->state = r->tState = state;
}

// Fills a record from a definition and starts it, all under the lock (the sound thread may
// look at the pool at any time).
int32_t PlayNew(GDE_Sound* sound, const VEC3* position, SND_Positional** slot, float volume, float nearDist,
                float farDist, float pitch, float reverbSend, bool nonPositional) {
  if (!sound) return 0;
  // SND_AllocPositional and SND_Start take the lock again inside this one, so it must allow
  // nesting on the same thread.
  snd::Lock();
  SND_Positional* r = SND_AllocPositional(slot);
  if (!r) {
    snd::Unlock();
    return 0;
  }
  r->sound = r->tSound = sound;
  r->tVolume = r->volume = volume;
  r->nearDist = nearDist;
  r->farDist = farDist;
  r->tPitch = r->pitch = pitch;
  r->reverbSend = reverbSend;
  r->nonPositional = nonPositional ? 1 : 0;
  // Without a position the record keeps the zeros from its allocation.
  if (position) r->position = r->tPosition = *position;
  // Comes last because the start reads the sound, position, far distance and nonPositional flag
  // set above.
  int32_t ok = SND_Start(r);
  snd::Unlock();
  return ok;
}

}  // namespace

namespace snd {
SND_Positional* Pool() { return s_Pool; }
uint32_t& PoolCount() { return s_Count; }
}  // namespace snd

// Only the count is reset; a record's old contents are wiped when it is next allocated.
void SND_ClearPositionals() { s_Count = 0; }

// Takes the record after the last used one and gives it defaults in state PES_NEW, where it waits
// for SND_Start. A full pool gives null, in the slot as well. Compaction may move the record, so
// keep the slot, which is updated, rather than the returned pointer.
SND_Positional* SND_AllocPositional(SND_Positional** slot) {
  snd::Lock();
  if (s_Count >= SND_MAX_POSITIONALS) {
    if (slot) *slot = nullptr;
    snd::Unlock();
    return nullptr;
  }
  SND_Positional* r = &s_Pool[s_Count];
  std::memset(r, 0, sizeof *r);
  // Must follow the memset, which would wipe the references again.
  for (SND_VoiceRef& ref : r->refs) SND_VoiceRefInit(&ref);
  r->doppler = 1;
  r->dopplerScale = 1.0f;
  r->dopplerLimit = 0.5f;
  r->nearDist = 5.0f;
  r->farDist = 15.0f;
  r->tVolume = r->volume = 1.0f;
  r->tPitch = r->pitch = 1.0f;
  r->poolIndex = int32_t(s_Count);
  // SND_UpdatePositionalSound counts this down while the record stays PES_NEW.
  r->newFailsafe = 64;
  r->tState = r->state = PES_NEW;
  r->handleSlot = slot;
  if (slot) *slot = r;
  ++s_Count;
  snd::Unlock();
  return r;
}

// Replaces the defaults of an allocated record without starting it. A null position leaves the
// present one, and the bank is reduced to 0 to 7, so 9 becomes 1.
void SND_SetupPositional(SND_Positional* r, GDE_Sound* sound, SND_Positional** slot, const VEC3* position, uint8_t doppler,
                         uint8_t nonPositional, uint8_t bank, float dopplerScale, float dopplerLimit, float nearDist,
                         float farDist, float volume, float pitch) {
  snd::Lock();
  r->tSound = r->sound = sound;
  r->handleSlot = slot;
  if (position) r->tPosition = r->position = *position;
  r->doppler = doppler;
  r->nonPositional = nonPositional;
  r->bank = bank & 7;
  r->dopplerScale = dopplerScale;
  r->dopplerLimit = dopplerLimit;
  r->nearDist = nearDist;
  r->farDist = farDist;
  r->tVolume = r->volume = volume;
  r->tPitch = r->pitch = pitch;
  snd::Unlock();
}

// Returns 1 whenever the record has a sound, even if it is out of range and goes idle; 0 means
// there was nothing to start.
int32_t SND_Start(SND_Positional* r) {
  snd::Lock();
  int32_t ok = 1;
  if (!r->sound) {
    r->state = r->tState = PES_IDLE;
    ok = 0;
  } else {
    StartFrom(r, r->sound, r->position, SND_GetListener()->position);
  }
  snd::Unlock();
  return ok;
}

int32_t SND_PlayAt(GDE_Sound* sound, const VEC3* position, SND_Positional** slot, float reverbSend) {
  if (!sound) return 0;
  return PlayNew(sound, position, slot, sound->volume, sound->nearDist, sound->farDist, sound->pitch, reverbSend, false);
}

int32_t SND_PlayAtEx(GDE_Sound* sound, const VEC3* position, SND_Positional** slot, float volume, float nearDist,
                     float farDist, float pitch, float reverbSend) {
  return PlayNew(sound, position, slot, volume, nearDist, farDist, pitch, reverbSend, false);
}

// Volume and pitch scale the definition's own values, unlike in SND_PlayAtEx, where they replace
// them: 0.5 on a definition of 0.8 gives 0.4.
int32_t SND_PlayNonPositional(GDE_Sound* sound, SND_Positional** slot, float volume, float pitch) {
  if (!sound) return 0;
  return PlayNew(sound, nullptr, slot, sound->volume * volume, sound->nearDist, sound->farDist, sound->pitch * pitch, 0.0f,
                 true);
}

// Stops the children first, then the record. With release set, a script that has marker 11 stays
// in its state and goes on from that marker; otherwise the record idles. The caller's handle is
// cleared in both cases, even though a release part may still be playing.
void SND_Stop(SND_Positional* r, uint8_t release) {
  if (!r) return;
  snd::Lock();
  r->stopRequested = 1;
  for (SND_Positional* child : r->children) {
    if (child) SND_Stop(child, 1);
  }
  SND_Script* script = SND_GetScript(r->sound);
  if (IsScript(r->sound)) {
    SND_ReleaseVoices(r, 0);
    if (release && script && script->markers[11] != 0) {
      // Markers are offsets from the start of the code, and 0 means the marker is absent.
      r->pc = script->code + script->markers[11];
    } else {
      r->state = r->tState = PES_IDLE;
    }
  } else {
    r->state = r->tState = PES_IDLE;
    SND_ReleaseVoices(r, 0);
  }
  if (r->handleSlot) *r->handleSlot = nullptr;
  r->handleSlot = nullptr;
  snd::Unlock();
}

void SND_LockPositionals() {
  if (s_PoolLocked) return;
  snd::Lock();
  s_PoolLocked = true;
}

void SND_UnlockPositionals() {
  if (!s_PoolLocked) return;
  s_PoolLocked = false;
  snd::Unlock();
}

uint32_t SND_GetPositionalCount() { return s_PoolLocked ? s_Count : 0; }
SND_Positional* SND_GetPositional(uint32_t index) { return s_PoolLocked && index < s_Count ? &s_Pool[index] : nullptr; }

// The flag stops script steps and LFO updates in SND_StepPositional; voices already playing have
// to be paused through their references.
void SND_PausePositional(SND_Positional* r, int32_t paused) {
  r->paused = paused ? 1 : 0;
  for (SND_VoiceRef& ref : r->refs) SND_VoiceRefPause(&ref, paused);
}

int32_t SND_PositionalIsLooping(const SND_Positional* r) { return r ? SND_IsLooping(r->sound) : 0; }

// ---- Sound thread ----------------------------------------------------------------------------

void SND_ReleaseVoices(SND_Positional* r, int32_t kill) {
  for (SND_VoiceRef& ref : r->refs) SND_VoiceRefStop(&ref, kill);
}

// PES_FINISHED marks the record for removal by SND_CompactPositionals. Children only go idle and
// are retired in their own turn.
void SND_ReleasePositional(SND_Positional* r) {
  for (SND_Positional* child : r->children) {
    if (!child) continue;
    child->tState = PES_IDLE;
    SND_ReleaseVoices(child, 0);
  }
  SND_ReleaseVoices(r, 0);
  r->tState = PES_FINISHED;
}

// With checkState, an active or finished record counts as audible even without a voice. An idle
// one is judged by its voices and then by its children, so a sound that has played its last
// instruction lives on until it falls silent.
int32_t SND_PositionalIsAudible(const SND_Positional* r, int32_t checkState) {
  if (checkState) {
    if (r->tState == PES_NEW) return 0;
    if (r->tState == PES_ACTIVE || r->tState == PES_FINISHED) return 1;
  }
  for (const SND_VoiceRef& ref : r->refs) {
    if (!ref.noVoice) return 1;
  }
  for (const SND_Positional* child : r->children) {
    if (child && SND_PositionalIsAudible(child, 1)) return 1;
  }
  return 0;
}

// Restarts a looping sound once it is silent. Out of range it idles and is tried again on the next
// pass, which is how a loop begins when the listener comes near.
int32_t SND_PlayPositionalSound(SND_Positional* r) {
  if (!r->tSound) {
    r->tState = PES_IDLE;
    return 0;
  }
  if (SND_PositionalIsAudible(r, 1)) return 0;
  float d = Length(Sub(SND_GetListenerMirror()->position, r->tPosition));
  int32_t state = PES_IDLE;
  if (d < r->farDist || r->nonPositional) {
    if (IsScript(r->tSound)) SND_SetupScript(r);
    state = PES_ACTIVE;
  }
  r->tState = state;
  return 1;
}

// The sound thread's form of SND_Stop: it works on tSound and tState and leaves the handle for
// compaction to clear.
void SND_StopNoLock(SND_Positional* r, int32_t release) {
  r->stopRequested = 1;
  for (SND_Positional* child : r->children) {
    if (child) SND_StopNoLock(child, 1);
  }
  SND_Script* script = SND_GetScript(r->tSound);
  SND_ReleaseVoices(r, 0);
  if (script && release && script->markers[11] != 0) r->pc = script->code + script->markers[11];
  else r->tState = PES_IDLE;
}

void SND_StepPositional(SND_Positional* r) {
  if (r->paused) return;
  SND_UpdateLFO(r);
  if (r->tState != PES_ACTIVE || !r->tSound) return;
  if (IsScript(r->tSound)) {
    // A wait of 2 skips two steps, and the third runs the next instruction.
    if (r->wait > 0) {
      --r->wait;
      return;
    }
    if (!SND_ExecuteNextOpcode(r)) r->tState = PES_IDLE;
    return;
  }
  SND_PlayDirect(r->tSound, &r->refs[0], 0, 0, 15, 15, 0, 127, 0.0f, 0.0f, r->tPitch, r->reverbSend, 0, 0);
  // Sets the new voice's volume and pitch at once instead of leaving it until the next pass.
  SND_UpdatePositionalSound(r);
  // A plain sound is started only once. From here its voice, not its state, keeps the record
  // alive.
  r->tState = PES_IDLE;
}

void SND_UpdatePositionals() {
  for (uint32_t i = 0; i < s_Count; ++i) {
    SND_Positional* r = &s_Pool[i];
    if (r->tState == PES_NEW) {
      SND_UpdatePositionalSound(r);
      continue;
    }
    SND_Script* script = SND_GetScript(r->tSound);
    bool looping = SND_IsLooping(r->tSound);
    // A stopped sound must not restart, and neither does a script with a release marker.
    if ((r->tState == PES_IDLE && r->stopRequested) || (script && script->markers[11] != 0)) looping = false;
    if (looping) SND_PlayPositionalSound(r);
    if (SND_PositionalIsAudible(r, 1) || looping) SND_UpdatePositionalSound(r);
    else SND_ReleasePositional(r);
  }
}

void SND_UpdatePositionalSound(SND_Positional* r) {
  // Testing for 0 first keeps the counter from wrapping. Starting at 64, it trips on the 64th
  // call.
  if (r->tState == PES_NEW && r->newFailsafe != 0 && --r->newFailsafe == 0) {
    r->tState = PES_IDLE;
    SND_REPORT(ERR_WARNING, "SND_UpdatePositionalSound", "Failsafe Tripped on Sound '%s'-- was in PES_NEW for too long! It was killed.",
               SND_GetSoundName(r->signature));
  }
  if (r->nonPositional) {
    for (int i = 0; i < SND_POS_VOICES; ++i) {
      SND_VoiceRef* ref = &r->refs[i];
      if (ref->noVoice) continue;
      float vol = SND_ScriptVoiceVolume(r, i), q = SND_ScriptVoicePan(r, i), m = SND_ScriptVoicePitch(r, i);
      // Pan lowers one side and leaves the other full: -0.5 gives 0.5 and 1, 0 gives 1 and 1, and
      // 0.5 gives 1 and 0.5.
      SND_SetVoiceVolume(ref, vol * (q <= 0.0f ? 1.0f + q : 1.0f), vol * (q <= 0.0f ? 1.0f : 1.0f - q));
      SND_SetVoicePitch(ref, m * r->tPitch);
    }
    return;
  }
  const SND_Listener* l = SND_GetListenerMirror();
  // Pan is measured from the camera, with elements 12 to 14 as its position and 0 to 2 as its X
  // axis, while loudness uses the distance to the listener's position.
  VEC3 K{l->camera.m[12], l->camera.m[13], l->camera.m[14]};
  VEC3 X{l->camera.m[0], l->camera.m[1], l->camera.m[2]};
  VEC3 toK = Sub(r->tPosition, K);
  float len = Length(toK);
  // A sound at the camera has no direction; the zero vector makes p 0 and both sides full.
  VEC3 u = len > 0.0001f ? VEC3{toK.x / len, toK.y / len, toK.z / len} : VEC3{0, 0, 0};
  float p = X.x * u.x + X.y * u.y + X.z * u.z;
  float d = Length(Sub(r->tPosition, l->position));
  float gL = p <= 0.0f ? 1.0f + p : 1.0f, gR = p <= 0.0f ? 1.0f : 1.0f - p;
  float A;
  if (d > r->farDist) {
    A = 0.0f;
    gL = gR = 0.0f;
  } else if (d > r->nearDist) {
    // With radii 5 and 15, distance 10 gives f = 0.5 and A = 0.25. This branch implies that far is
    // greater than near, so the divisor is above 0.
    float f = 1.0f - (d - r->nearDist) / (r->farDist - r->nearDist);
    A = f * f;
  } else {
    A = 1.0f;
  }
  // The change in distance per call, scaled to a second at 30 calls a second; positive means
  // moving away.
  float s = d == r->prevDistance ? 0.0f : (d - r->prevDistance) * 30.0f;
  // Each call closes a tenth of the gap: from 0 towards 25 it goes to 2.5, then 4.75. Under hold
  // the speed stays, but prevDistance is still updated, so letting go causes no jump.
  if (!r->tHoldSpeed) r->smoothedSpeed = r->smoothedSpeed - (r->smoothedSpeed - s) * 0.1f;
  r->prevDistance = d;
  float D = 1.0f;
  if (r->doppler) {
    // Moving away at 50 with scale 1 gives 250 / 300, about 0.83, and approaching at 50 gives 250
    // / 200 = 1.25. A limit of 0.5 keeps the factor between 0.5 and 1.5.
    D = 250.0f / (r->smoothedSpeed * r->dopplerScale + 250.0f);
    if (D > 1.0f + r->dopplerLimit) D = 1.0f + r->dopplerLimit;
    if (D < 1.0f - r->dopplerLimit) D = 1.0f - r->dopplerLimit;
  }
  const SND_Script* script = SND_GetScript(r->tSound);
  for (int i = 0; i < SND_POS_VOICES; ++i) {
    SND_VoiceRef* ref = &r->refs[i];
    if (ref->noVoice) continue;
    float vol, L, R, m = 1.0f;
    const uint8_t* op = r->voiceOps[i];
    // A voice without a script instruction takes the record's volume and the pan from the camera.
    if (!op) {
      vol = r->tVolume;
      L = gL;
      R = gR;
    } else {
      m = SND_ScriptVoicePitch(r, i);
      vol = SND_ScriptVoiceVolume(r, i);
      if (op[36] && script && script->positionalPan && r->pan == 0.0f) {
        L = gL;
        R = gR;
      } else {
        float q = SND_ScriptVoicePan(r, i);
        float h = (r->farDist - r->nearDist) * 0.5f;
        if (script && script->distancePan && h > 0.0f) {
          // The script's pan grows from nothing at the near distance to full halfway to the far
          // one. With radii 5 and 15, h is 5 and distance 7.5 gives k = 0.5.
          float k = (d - r->nearDist) / h;
          q *= k < 0.0f ? 0.0f : k > 1.0f ? 1.0f : k;
        }
        // The script's pan sets the side it lowers, and the other side keeps the gain from the
        // camera: q = -0.25 gives L = 0.75 and R = gR.
        L = q <= 0.0f ? 1.0f + q : gL;
        R = q <= 0.0f ? gR : 1.0f - q;
      }
    }
    SND_SetVoiceVolume(ref, L * vol * A, R * vol * A);
    SND_SetVoicePitch(ref, m * r->tPitch * D);
  }
}

// Passes sound and state from the sound thread's fields to the game's, and position, hold, volume
// and pitch the other way. Finished records are dropped by moving the last one into the gap, so
// the pool stays packed but not in order.
void SND_CompactPositionals() {
  for (uint32_t i = 0; i < s_Count;) {
    SND_Positional* r = &s_Pool[i];
    if (r->tState != PES_FINISHED) {
      r->sound = r->tSound;
      r->state = r->tState;
      r->tPosition = r->position;
      r->tHoldSpeed = r->holdSpeed;
      r->tVolume = r->volume;
      r->tPitch = r->pitch;
      ++i;
      continue;
    }
    // The handle has to be cleared before the copy below overwrites the address of its slot.
    if (r->handleSlot) *r->handleSlot = nullptr;
    r->handleSlot = nullptr;
    uint32_t last = s_Count - 1;
    if (i != last) {
      // i does not advance after a move, so the moved record is examined in its turn. With 5
      // records and 1 finished, record 4 lands at 1, the count becomes 4 and index 1 is looked at
      // again.
      std::memcpy(r, &s_Pool[last], sizeof *r);
      r->poolIndex = int32_t(i);
      if (r->handleSlot) *r->handleSlot = r;
      bool script = IsScript(r->tSound);
      for (int v = 0; v < SND_POS_VOICES; ++v) {
        SND_VoiceRef* ref = &r->refs[v];
        if (ref->noVoice) continue;
        SND_VoiceSlot* slot = SND_GetVoiceSlot(ref->voice);
        if (!slot) continue;
        // The voice slot still points into the record's old place, which the next allocation may
        // reuse.
        slot->ref = ref;
        if (script) {
          // A script's voices play definitions stored in the record itself, so these addresses
          // move with it.
          slot->sound = &r->voiceSounds[v];
          ref->sound = &r->voiceSounds[v];
        }
      }
      for (SND_Positional*& child : r->children) {
        // A child's handle is the entry in its parent's array, and that entry has just moved.
        // Without this, removing or moving the child would write to the old place.
        if (child) child->handleSlot = &child;
      }
    }
    --s_Count;
  }
}
