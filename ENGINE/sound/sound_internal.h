// What the sound system's files share among themselves.
#pragma once
#include "ENGINE/sound/sound.h"
#include "SHARED/error.h"

#define SND_REPORT(severity, function, ...)                                   \
  do {                                                                        \
    ERR_SetContext((severity), (function), SND_kSource, __LINE__, "");        \
    ERR_Report(__VA_ARGS__);                                                  \
  } while (0)

namespace snd {
// The pool of positional sounds and its count.
SND_Positional* Pool();
uint32_t& PoolCount();
// Takes and gives back "pos_sounds" (nothing before SND_Init).
void Lock();
void Unlock();
// Seconds of game time for the repeat guard.
float Now();
// The sound thread's flags and the volume factors the streams follow.
bool ThreadRunning();
bool StreamsPaused();
float MusicVolume();
float SpeechVolume();
}  // namespace snd
