/*
 * Keeps one song and one speech line running from file-scope state that all the functions here
 * share. LevelMusic_TypeLoad makes the table of open files and must come before LevelMusic_Init,
 * which opens a file for each placed song and records it there. LevelMusic_Frame then starts or
 * ends the speech line, waits out the selection delay, chooses a song through LevelMusic_IsActive
 * and hands it to LevelMusic_SelectSong. A song's stream pointer marks it as playing, so whoever
 * lets a stream go must also null it. Files are closed by LevelMusic_Destroy for one moby or
 * LevelMusic_CloseFiles for the level.
 */
#include "MOBYS/LevelMusic/LevelMusic.h"

#include <cstdio>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/build_level.h"
#include "CORE/game_main.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/level_backup.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/trigger.h"
#include "SHARED/IO/wobfile.h"
#include "SHARED/mempool.h"

namespace {

int32_t CloseFile(int32_t file) { return WOB_fclose(file); }
// Drops the result, because the audio table takes a close that returns nothing.
void Close(int32_t file) { CloseFile(file); }
const LevelMusicAudio kSystemAudio = {SND_OpenStreamFile, Close, SND_PlayATRAC};
const LevelMusicAudio* s_Audio = &kSystemAudio;

Moby* s_Current = nullptr;
SND_StreamSlot* s_Speech = nullptr;
char s_PendingSpeech[96] = "";
// The GAME_FrameCounter value from which the pending line may start.
uint32_t s_SpeechFrame = 0;
int32_t s_SelectDelay = 0;

// The song files of the loaded level by instance (from its type load; null without one).
MobyType* s_SongType = nullptr;
// Entry i belongs to instance i of s_SongType; 0 means no open file.
int32_t* s_SongFiles = nullptr;
constexpr const char* kPath = "MOBYS/LevelMusic/LevelMusic";

// Null for a moby that is not among the loaded type's placed instances, so callers must check
// before they read or write the entry.
int32_t* KeptFile(const Moby* m) {
  if (!s_SongType || !s_SongFiles || m->type != s_SongType) return nullptr;
  const ptrdiff_t i = m - s_SongType->instances;
  return i >= 0 && uint32_t(i) < s_SongType->instanceCount ? &s_SongFiles[i] : nullptr;
}

LevelMusicPvars* Pv(Moby* m) { return static_cast<LevelMusicPvars*>(m->pvars); }
LevelMusicState* St(Moby* m) { return static_cast<LevelMusicState*>(m->privateData); }

void ApplyListener(float factor) {
  if (GS_GetBlock()) GS_ApplyEffectsVolumeScaled(factor);
}

void FadeOut(SND_StreamSlot* stream) { SND_StreamSetFade(stream, LEVELMUSIC_CROSSFADE, 0.0f); }

// No song is current afterwards; the one that was lets its stream go the given way.
void StopCurrentSong(void (*let)(SND_StreamSlot*)) {
  if (s_Current) {
    if (LevelMusicState* s = St(s_Current); s && s->stream) {
      let(s->stream);
      // LevelMusic_IsActive counts any song with a stream as active, so a pointer left here would
      // keep the stopped song eligible.
      s->stream = nullptr;
    }
  }
  s_Current = nullptr;
}

void UpdateLocalized() {
  if (s_PendingSpeech[0] && GAME_FrameCounter >= s_SpeechFrame) {
    float volume = 0.0f;
    if (const GameStateBlock* gs = GS_GetBlock()) {
      // The bytes 0 to 255 become 0 to 1 and the louder one wins: effects 102 and music 51 give
      // 0.4 and 0.2, so speech plays at 0.4. Without a game state it stays 0.
      const float effects = float(gs->effectsVolume) / 255.0f, music = float(gs->musicVolume) / 255.0f;
      volume = effects > music ? effects : music;
    }
    SND_SetLocalizedStreamVolume(volume);
    s_Speech = s_Audio->play(s_PendingSpeech, 0, true, 1.0f);
    // Emptied whether or not the play succeeded, so a line is tried once and not again on the next
    // frame.
    s_PendingSpeech[0] = '\0';
  }
  if (s_Speech && !SND_StreamIsBusy(s_Speech)) LevelMusic_StopLocalized(0);
}

}  // namespace

const MobyClass LevelMusic_Class = [] {
  MobyClass c{};
  c.name = "LevelMusic";
  c.init = LevelMusic_Init;
  c.destroy = LevelMusic_Destroy;
  // Must match LevelMusicPvars in order and size: 4 + 4 + 12 + 1 + 7 = 28 bytes.
  c.pvarsText =
      "u32 songNumber; TriggerLink trigger; s32 continuePointMin; s32 continuePointMax; s32 levelNumber; u8 priority; "
      "u8 pad[ 7 ];";
  c.pvarsSize = sizeof(LevelMusicPvars);
  c.privateSize = sizeof(LevelMusicState);
  c.flags = 0x381;
  c.typeFrame = LevelMusic_Frame;
  c.typeLoad = LevelMusic_TypeLoad;
  return c;
}();

void LevelMusic_UseAudio(const LevelMusicAudio* audio) { s_Audio = audio ? audio : &kSystemAudio; }

// Level 4 with song 0 gives "04A". A level of -1 must be resolved by the caller.
void LevelMusic_SongName(char out[16], int32_t level, uint32_t song) {
  std::snprintf(out, 16, "%02i%c", int(level), char('A' + (song & 0xFF)));
}

int32_t LevelMusic_Init(Moby* m) {
  LevelMusicPvars* pv = Pv(m);
  LevelMusicState* s = St(m);
  if (!pv || !s) return 0;
  s->ducked = 0;
  if (MOBY_IsLevelInit()) {
    s->failed = 0;
    s->stream = nullptr;
    // A restart of the level initialises its songs again: the file opened at the first start is
    // still open (nothing destroyed the song) and is kept, not opened a second time.
    int32_t* kept = KeptFile(m);
    s->file = kept ? *kept : 0;
    if (s->file <= 0) {
      char name[16];
      LevelMusic_SongName(name, pv->levelNumber == -1 ? GAME_LEVEL_NUMBER : pv->levelNumber, pv->songNumber);
      s->file = s_Audio->open(name);
      // A failed open leaves 0 in the table, so a restart of the level tries the file again.
      if (kept) *kept = s->file > 0 ? s->file : 0;
    }
    if (s->file <= 0) {
      s->file = 0;
      s->failed = 1;
      return 0;
    }
  } else {
    // A song created after the level start opens no file; it cuts the current song, and the delay
    // below puts off the new choice.
    LevelMusic_StopCurrent();
  }
  s_SelectDelay = LEVELMUSIC_SELECT_DELAY;
  MOBY_FixTriggerLink(&pv->trigger);
  return 1;
}

void LevelMusic_TypeLoad(MobyType* type) {
  // A new level: the files of the last one were closed at its shut-down, and no song is current.
  LevelMusic_Reset();
  s_SongType = type;
  // The zeroed entries read as "no file", which is what makes the first LevelMusic_Init open one.
  s_SongFiles = type && type->instanceCount
                    ? static_cast<int32_t*>(MEM_AllocZeroed(type->instanceCount, sizeof(int32_t), 0, kPath, __LINE__))
                    : nullptr;
}

void LevelMusic_CloseFiles() {
  for (uint32_t i = 0; s_SongType && s_SongFiles && i < s_SongType->instanceCount; ++i) {
    if (s_SongFiles[i] > 0) s_Audio->close(s_SongFiles[i]);
    s_SongFiles[i] = 0;
    // Clears the moby's own copy too, so a later LevelMusic_Destroy does not close the same file
    // twice.
    if (LevelMusicState* s = St(&s_SongType->instances[i])) s->file = 0;
  }
  s_SongType = nullptr;
  s_SongFiles = nullptr;
}

void LevelMusic_Destroy(Moby* m) {
  LevelMusicState* s = St(m);
  if (!s) return;
  if (s->file > 0) s_Audio->close(s->file);
  s->file = 0;
  // Otherwise LevelMusic_CloseFiles would close this file again, or a restart would reuse a closed
  // one.
  if (int32_t* kept = KeptFile(m)) *kept = 0;
  SND_StreamRequestStop(s->stream);
  s->stream = nullptr;
  if (s_Current == m) s_Current = nullptr;
}

bool LevelMusic_IsActive(Moby* m) {
  LevelMusicPvars* pv = Pv(m);
  LevelMusicState* s = St(m);
  if (!pv || !s || s->failed) return false;
  // Tested before the conditions, so a song goes on after the hero leaves its volume until another
  // takes over or it is stopped.
  if (s->stream) return true;
  if (pv->trigger) {
    const VEC3 hero{heroObject.matrix.m[12], heroObject.matrix.m[13], heroObject.matrix.m[14]};
    return TRIGGER_IsPointInside(pv->trigger, &hero) != 0;
  }
  // One negative end is enough: -1 to 5 is decided by the state byte. Otherwise both ends count,
  // so 0 to 3 accepts index 3.
  if (pv->continuePointMin < 0 || pv->continuePointMax < 0) return m->state == 0;
  uint8_t index = 0;
  if (!LEVEL_GetSavedContinue(nullptr, nullptr, nullptr, &index)) return false;
  return int32_t(index) >= pv->continuePointMin && int32_t(index) <= pv->continuePointMax;
}

void LevelMusic_SelectSong(Moby* m) {
  // Selecting the current song again skips the fade and simply plays it anew, which is how
  // LevelMusic_Frame loops it. A null moby only fades the old song out.
  if (s_Current && s_Current != m) {
    if (LevelMusicState* old = St(s_Current); old && old->stream) {
      FadeOut(old->stream);
      old->stream = nullptr;
    }
  }
  s_Current = m;
  if (!m) return;
  LevelMusicState* s = St(m);
  if (!s) return;
  s->stream = s_Audio->play(nullptr, s->file, false, 1.0f);
  if (s->stream) ApplyListener(s->stream->volume);
  // The new stream starts at full volume, so the flag must be clear for LevelMusic_Frame to duck
  // it under a running line.
  s->ducked = 0;
}

void LevelMusic_StopSong() { StopCurrentSong(FadeOut); }
void LevelMusic_StopCurrent() { StopCurrentSong(SND_StreamRequestStop); }

void LevelMusic_PlayLocalized(const char* name) {
  uint32_t language = GS_GetLanguage();
  // A language of 7 or more falls back to 0, so 9 gives "LANG00/".
  if (language >= 7) language = 0;
  std::snprintf(s_PendingSpeech, sizeof s_PendingSpeech, "LANG%02u/%s", unsigned(language), name ? name : "");
  LevelMusic_StopLocalized(0);
  s_SpeechFrame = GAME_FrameCounter + LEVELMUSIC_SPEECH_DELAY;
}

// Stops only the line that is playing. A pending one survives, and LevelMusic_PlayLocalized relies
// on that, having filled the buffer before it calls this.
void LevelMusic_StopLocalized(int32_t restore) {
  SND_StreamRequestStop(s_Speech);
  s_Speech = nullptr;
  if (restore) ApplyListener(1.0f);
}

bool LevelMusic_IsLocalizedPlaying() { return s_Speech != nullptr; }

void LevelMusic_Frame(MobyType* type) {
  UpdateLocalized();
  // Speech is handled above, so lines still start and end during the delay, while choosing,
  // ducking and looping wait.
  if (s_SelectDelay > 0) {
    --s_SelectDelay;
    return;
  }
  Moby* best = nullptr;
  for (uint32_t i = 0; type && type->instances && i < type->instanceCount; ++i) {
    Moby* m = &type->instances[i];
    if (!(m->flags & MOBY_FLAG_ACTIVE) || !LevelMusic_IsActive(m)) continue;
    const uint8_t priority = Pv(m)->priority;
    // On equal priority the current song keeps its place; otherwise the earliest instance wins.
    // This stops two equal songs from swapping.
    if (!best || priority > Pv(best)->priority || (priority == Pv(best)->priority && best == s_Current)) best = m;
  }
  if (best != s_Current) LevelMusic_SelectSong(best);
  if (!s_Current) return;
  LevelMusicState* s = St(s_Current);
  if (!s || !s->stream) return;
  if (s->stream->startFailed) {
    // From the next frame the song is no longer active, which frees the choice for another.
    s->failed = 1;
    s->stream = nullptr;
    return;
  }
  // The flag makes each fade a single request when speech starts or ends, not one every frame.
  if (s_Speech && !s->ducked) {
    SND_StreamSetFade(s->stream, LEVELMUSIC_DUCK_TIME, LEVELMUSIC_DUCK_LEVEL);
    s->ducked = 1;
  } else if (!s_Speech && s->ducked) {
    SND_StreamSetFade(s->stream, LEVELMUSIC_DUCK_TIME, 1.0f);
    s->ducked = 0;
  }
  if (s->stream->volume < 0.99f) ApplyListener(s->stream->volume);
  if (!SND_StreamIsBusy(s->stream)) LevelMusic_SelectSong(s_Current);
}

Moby* LevelMusic_Current() { return s_Current; }
const char* LevelMusic_PendingSpeech() { return s_PendingSpeech; }

// Forgets pointers without stopping their streams, and keeps the file table and the audio
// functions.
void LevelMusic_Reset() {
  s_Current = nullptr;
  s_Speech = nullptr;
  s_PendingSpeech[0] = '\0';
  s_SpeechFrame = 0;
  s_SelectDelay = 0;
}
