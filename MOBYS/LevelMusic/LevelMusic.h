// The level's songs and its voiced lines. Each LevelMusic moby names one song stream and when it
// wants to play (the hero in a volume, the saved continue point in a range, or its type state);
// once a frame the type picks the active song of highest priority, cross-fades to it, loops it
// and ducks it while a speech line plays. The speech lines of help texts and one-liners go
// through here too. One song and one speech line play at a time, on the two stream slots.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct SND_StreamSlot;

struct LevelMusicPvars {
  uint32_t songNumber;  // the letter 'A' + songNumber of the stream name
  TriggerLink trigger;  // when set: active while the hero is inside
  int32_t continuePointMin, continuePointMax;  // a negative one: active while the state byte is 0
  int32_t levelNumber;  // -1: the current level
  uint8_t priority;     // higher wins
  uint8_t pad[7];
};
static_assert(sizeof(LevelMusicPvars) == 28);

struct LevelMusicState {
  SND_StreamSlot* stream;  // null while not playing
  int32_t file;            // the song's open stream file, 0 when none
  uint8_t failed;          // the song can never play in this level
  uint8_t ducked;
  uint8_t pad[6];
};
static_assert(sizeof(LevelMusicState) == 16);

extern const MobyClass LevelMusic_Class;

constexpr int32_t LEVELMUSIC_SELECT_DELAY = 30;  // frames after a load or a spawn
constexpr float LEVELMUSIC_CROSSFADE = 5.0f;
constexpr float LEVELMUSIC_DUCK_TIME = 1.0f, LEVELMUSIC_DUCK_LEVEL = 0.1f;
constexpr uint32_t LEVELMUSIC_SPEECH_DELAY = 5;  // frames from the request to the start

// A new level's songs: the table of their open files, none open yet.
void LevelMusic_TypeLoad(MobyType* type);
int32_t LevelMusic_Init(Moby* song);
void LevelMusic_Destroy(Moby* song);
void LevelMusic_Frame(MobyType* type);
bool LevelMusic_IsActive(Moby* song);
void LevelMusic_SelectSong(Moby* song);
void LevelMusic_StopSong();
void LevelMusic_StopCurrent();
void LevelMusic_PlayLocalized(const char* name);
void LevelMusic_StopLocalized(int32_t restore);
bool LevelMusic_IsLocalizedPlaying();

// "%02i%c": the level number and the song's letter.
void LevelMusic_SongName(char out[16], int32_t level, uint32_t song);
Moby* LevelMusic_Current();
const char* LevelMusic_PendingSpeech();  // empty when none
void LevelMusic_Reset();                 // forgets the current song, the speech and the delay
// Closes the song files of the loaded level, when the game shuts down (its mobys are not
// destroyed, and a file left open would be reported as leaked).
void LevelMusic_CloseFiles();

// The stream operations the songs use; a test puts its own in their place (null: the audio layer's).
struct LevelMusicAudio {
  int32_t (*open)(const char* name);
  void (*close)(int32_t file);
  SND_StreamSlot* (*play)(const char* name, int32_t file, bool speech, float volume);
};
void LevelMusic_UseAudio(const LevelMusicAudio* audio);
