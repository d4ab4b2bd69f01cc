// test-labels: levelmedia
// The level's songs over an in-memory level and stand-in stream slots: the stream names, a
// missing song, the activity rules, the selection delay, the cross-fade, looping, a stream
// error, the speech line's name and start, and the ducking under it.
#include "MOBYS/LevelMusic/LevelMusic.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CORE/Player/player.h"
#include "CORE/game_main.h"
#include "CORE/gamestate_fixture.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

std::vector<std::string> g_opened, g_played;
std::vector<int32_t> g_closed;
std::set<std::string> g_missing;
std::vector<SND_StreamSlot*> g_slots;
// Not reset between tests, so handles differ with the tests run before; a test should read a
// song's handle and not assume a number. It starts above 0 because 0 stands for a failed open.
int32_t g_nextFile = 10;

int32_t Open(const char* name) {
  g_opened.push_back(name);
  // The name is recorded even when the open fails, so a missing song still shows up in g_opened.
  return g_missing.count(name) ? 0 : g_nextFile++;
}
void Close(int32_t file) { g_closed.push_back(file); }
SND_StreamSlot* Play(const char* name, int32_t file, bool speech, float volume) {
  // Speech is played by name and songs by file, so a song on file 10 is recorded as "#10".
  g_played.push_back(name ? name : "#" + std::to_string(file));
  auto* s = new SND_StreamSlot{};
  // A non-zero handle makes the slot count as busy. Tests set it to 0 to end the stream.
  s->openHandle = 1;
  s->volume = volume;
  s->speech = speech;
  // Replaced slots are kept as well, so a test can still look at the fade of a song that was let
  // go; TearDown deletes them.
  g_slots.push_back(s);
  return s;
}
const LevelMusicAudio kFake = {Open, Close, Play};

class Music : public FreshGameState {
 protected:
  void SetUp() override {
    FreshGameState::SetUp();
    // Gives the pool memory, which LevelMusic_TypeLoad needs for its table of files.
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x800000u), 0x400000);
    g_opened.clear();
    g_played.clear();
    g_closed.clear();
    g_missing.clear();
    LevelMusic_Reset();
    LevelMusic_UseAudio(&kFake);
    GAME_FrameCounter = 100;
    lotest::PlaceHero(0, 0, 0);
  }
  void TearDown() override {
    LevelMusic_CloseFiles();
    LevelMusic_Reset();
    LevelMusic_UseAudio(nullptr);
    MOBY_SetLevel(nullptr);
    for (SND_StreamSlot* s : g_slots) delete s;
    g_slots.clear();
  }
  struct Song {
    uint32_t song;
    int32_t level, min, max;
    uint8_t priority;
  };
  // Places the songs as the level file does and creates them.
  void Load(std::initializer_list<Song> songs, TriggerVolume* trigger = nullptr, int triggered = -1) {
    type_ = world_.AddType(&LevelMusic_Class, uint32_t(songs.size()));
    int i = 0;
    for (const Song& s : songs) {
      Moby* m = &type_->instances[i];
      MobyTestWorld::Place(m, 0x100u + uint32_t(i));
      auto* pv = static_cast<LevelMusicPvars*>(m->pvars);
      *pv = LevelMusicPvars{s.song, nullptr, s.min, s.max, s.level, s.priority, {}};
      // Stored as an offset, as in level data; LevelMusic_Init fixes it up. The volume must
      // already have been added to the world.
      if (i == triggered) pv->trigger = reinterpret_cast<TriggerLink>(uintptr_t(world_.OffsetOf(trigger)));
      ++i;
    }
    world_.Install();
    // Before the mobys are created, since LevelMusic_Init records its file in the table made here.
    LevelMusic_TypeLoad(type_);
    ErrCapture quiet;
    MOBY_InitMobys();
  }
  Moby* Nth(int i) { return &type_->instances[i]; }
  LevelMusicState* St(int i) { return static_cast<LevelMusicState*>(Nth(i)->privateData); }
  void Frames(int n) {
    // The counter rises after each call, so the first frame still sees the value from before the
    // loop.
    for (int i = 0; i < n; ++i, ++GAME_FrameCounter) LevelMusic_Frame(type_);
  }
  MobyTestWorld world_{2, 4, 32, 1024};
  MobyType* type_ = nullptr;
};

TEST_F(Music, StreamNamesAndAMissingSongRefusesItsMoby) {
  g_missing.insert("04A");
  Load({{2, -1, -1, -1, 0}, {0, 4, -1, -1, 0}, {1, 4, -1, -1, 0}});
  // Level -1 takes the current level, here 6, and song 2 is the letter C, hence "06C". The files
  // open in instance order.
  EXPECT_EQ(g_opened, (std::vector<std::string>{"06C", "04A", "04B"}));
  EXPECT_TRUE(Nth(0)->flags & MOBY_FLAG_ACTIVE);
  EXPECT_FALSE(Nth(1)->flags & MOBY_FLAG_ACTIVE) << "no file: the moby is refused";
  EXPECT_TRUE(St(1)->failed);
  EXPECT_FALSE(LevelMusic_IsActive(Nth(1)));
}

// A restart initialises the placed songs again: each keeps the file its first start opened, and
// the shut-down closes each file once.
TEST_F(Music, ARestartKeepsTheSongFilesAndTheShutDownClosesThem) {
  Load({{0, -1, -1, -1, 1}, {1, -1, -1, -1, 0}});
  const int32_t first = St(0)->file, second = St(1)->file;
  ErrCapture quiet;
  // Two more starts over the same mobys: the table already holds both files, so neither is opened
  // again.
  MOBY_InitMobys();
  MOBY_InitMobys();
  EXPECT_EQ(g_opened, (std::vector<std::string>{"06A", "06B"}));
  EXPECT_EQ(St(0)->file, first);
  EXPECT_EQ(St(1)->file, second);
  EXPECT_TRUE(g_closed.empty());
  LevelMusic_CloseFiles();
  // The first call dropped the table, so this one finds nothing to close.
  LevelMusic_CloseFiles();
  EXPECT_EQ(g_closed, (std::vector<int32_t>{first, second}));
}

TEST_F(Music, ActivityByTypeStateTriggerAndContinuePoint) {
  TriggerVolume* zone = world_.AddData<TriggerVolume>();
  lotest::MakeBox(zone, {10, 0, 0}, {2, 2, 2});
  // One song for each rule: a range with one negative end, a full range of 0 to 3, and a trigger,
  // which is given to instance 2.
  Load({{0, -1, -1, 5, 0}, {1, -1, 0, 3, 0}, {2, -1, -1, -1, 0}}, zone, 2);
  Nth(0)->state = 0;
  EXPECT_TRUE(LevelMusic_IsActive(Nth(0))) << "range -1..5: the state byte decides";
  Nth(0)->state = 1;
  EXPECT_FALSE(LevelMusic_IsActive(Nth(0)));
  EXPECT_FALSE(LevelMusic_IsActive(Nth(1))) << "no saved continue point";
  // The hero is still at the origin, outside the box around x = 10. This song's range is negative
  // and its state byte was not set here, but the trigger alone decides.
  EXPECT_FALSE(LevelMusic_IsActive(Nth(2)));
  lotest::PlaceHero(10, 0, 1);
  EXPECT_TRUE(LevelMusic_IsActive(Nth(2))) << "the hero in the volume";
}

TEST_F(Music, DelayThenHighestPriorityCrossFadeLoopAndStreamError) {
  Load({{0, -1, -1, -1, 1}, {1, -1, -1, -1, 0}});
  // These 30 frames only count the delay down; the next one makes the first choice.
  Frames(LEVELMUSIC_SELECT_DELAY);
  EXPECT_TRUE(g_played.empty()) << "no selection for 30 frames after the load";
  Frames(1);
  ASSERT_EQ(LevelMusic_Current(), Nth(0));
  ASSERT_EQ(g_played.size(), 1u);
  SND_StreamSlot* first = St(0)->stream;
  ASSERT_NE(first, nullptr);
  // This would make the song inactive if it had no stream.
  Nth(0)->state = 1;  // a playing song stays active whatever its condition
  Frames(1);
  EXPECT_EQ(LevelMusic_Current(), Nth(0));
  static_cast<LevelMusicPvars*>(Nth(1)->pvars)->priority = 2;  // a higher song takes over
  Frames(1);
  EXPECT_EQ(LevelMusic_Current(), Nth(1));
  EXPECT_EQ(St(0)->stream, nullptr);
  EXPECT_FLOAT_EQ(first->fadeTime, LEVELMUSIC_CROSSFADE);
  EXPECT_FLOAT_EQ(first->fadeTarget, 0.0f);
  SND_StreamSlot* second = St(1)->stream;
  ASSERT_NE(second, nullptr);
  second->openHandle = 0;  // the song ended: it starts again
  Frames(1);
  // Three plays so far: the first song, the second, and the second again when it ended.
  EXPECT_EQ(g_played.size(), 3u);
  EXPECT_NE(St(1)->stream, second);
  St(1)->stream->startFailed = 1;
  Frames(1);
  EXPECT_TRUE(St(1)->failed) << "a stream error silences the song for the level";
  EXPECT_EQ(St(1)->stream, nullptr);
  Frames(3);
  // Nothing is left to play: the second song has failed, and the first has had state 1 since above
  // and no longer has a stream to keep it active.
  EXPECT_EQ(g_played.size(), 3u);
}

TEST_F(Music, SpeechStartsFiveFramesLaterAndDucksTheSong) {
  block->language = 9;  // past the last language: language 0's directory
  block->musicVolume = 51;
  block->effectsVolume = 102;
  Load({{0, -1, -1, -1, 0}});
  // The delay of 30 frames and one more to choose the song, which takes the counter from 100 to
  // 131.
  Frames(LEVELMUSIC_SELECT_DELAY + 1);
  SND_StreamSlot* song = St(0)->stream;
  ASSERT_NE(song, nullptr);
  LevelMusic_PlayLocalized("ht_voice");
  EXPECT_STREQ(LevelMusic_PendingSpeech(), "LANG00/ht_voice");
  // The request at 131 sets the start to 136. These five frames run at 131 to 135, so the line is
  // still pending, and the sixth starts it.
  Frames(int(LEVELMUSIC_SPEECH_DELAY));
  EXPECT_FALSE(LevelMusic_IsLocalizedPlaying());
  Frames(1);
  ASSERT_TRUE(LevelMusic_IsLocalizedPlaying());
  EXPECT_EQ(g_played.back(), "LANG00/ht_voice");
  EXPECT_TRUE(g_slots.back()->speech);
  // The duck comes in the same frame as the start, because speech is updated before the song.
  EXPECT_FLOAT_EQ(song->fadeTarget, LEVELMUSIC_DUCK_LEVEL);
  EXPECT_FLOAT_EQ(song->fadeTime, LEVELMUSIC_DUCK_TIME);
  g_slots.back()->openHandle = 0;  // the line ends
  Frames(1);
  EXPECT_FALSE(LevelMusic_IsLocalizedPlaying());
  // The end of the line is noticed and the song brought back up within one frame as well.
  EXPECT_FLOAT_EQ(song->fadeTarget, 1.0f);
  EXPECT_FLOAT_EQ(song->fadeTime, LEVELMUSIC_DUCK_TIME);
  EXPECT_FALSE(St(0)->ducked);
}

}  // namespace
