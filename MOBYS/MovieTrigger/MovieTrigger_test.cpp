// test-labels: levelmedia
// The movie objects' seen bits and creation rules, and the positional sound's refusals.
#include "MOBYS/MovieTrigger/MovieTrigger.h"

#include <gtest/gtest.h>

#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_fixture.h"
#include "ENGINE/moby_test_world.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

class Media : public FreshGameState {
 protected:
  void SetUp() override {
    FreshGameState::SetUp();
    // Level 6 keeps its seen word at byte 14, which is the byte the creation tests below set by
    // hand.
    block->currentLevel = 6;
  }
  // Clears the level while world_, a member of this fixture, still exists, so the level pointer
  // does not outlive it.
  void TearDown() override { MOBY_SetLevel(nullptr); }
  // One placed moby of the class in state `letter`, its first link at a volume when asked.
  Moby* Placed(const MobyClass* cls, uint8_t letter, bool withVolume, uint32_t linkAt = 0) {
    MobyType* type = world_.AddType(cls, 1);
    Moby* m = &type->instances[0];
    MobyTestWorld::Place(m, 0x77u);
    m->state = letter;
    if (withVolume) {
      // The link is stored as the volume's offset in the world, at byte linkAt of the pvars: 0 for
      // MovieTriggerPvars, 4 for PositionalSoundPvars, where soundSig comes first.
      TriggerVolume* v = world_.AddData<TriggerVolume>();
      lotest::MakeBox(v, {0, 0, 0}, {1, 1, 1});
      *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(m->pvars) + linkAt) = world_.OffsetOf(v);
    }
    world_.Install();
    return m;
  }
  MobyTestWorld world_{2, 2, 48, 512};
};

TEST_F(Media, SeenBitsByLevel) {
  struct Case {
    int32_t level;
    uint32_t byte;
  } cases[] = {{0, 2}, {6, 14}, {10, 22}, {22, 8}, {23, 14}};
  // The first three follow 2 * level + 2, so level 6 gives 14 and level 10 gives 22. Level 22
  // shares the 8 that level 3 works out to, and level 23 shares level 6's 14.
  for (const Case& c : cases) EXPECT_EQ(MOVIE_SeenFlagByte(c.level), c.byte) << c.level;
  GS_SetFlagBit16(14, 1, 2);
  EXPECT_TRUE(MOVIE_IsSeen(23, 2)) << "level 23 letter 2 is bit 2 of byte 14, level 6's word";
  EXPECT_TRUE(MOVIE_IsSeen(6, 2));
  EXPECT_FALSE(MOVIE_IsSeen(23, 3));
  EXPECT_FALSE(MOVIE_IsSeen(6, 16)) << "no bit past 15";
}

TEST_F(Media, AMovieTriggerNeedsItsVolumeAnUnseenMovieAndALetterOfTheWord) {
  struct Case {
    bool volume;
    uint8_t letter;
    bool seen;
    int32_t result, severity;
  } cases[] = {{true, 4, false, 1, -1}, {true, 4, true, 0, -1}, {false, 4, false, 0, ERR_FATAL},
               {true, 16, false, 0, ERR_WARNING}, {true, 255, false, 0, ERR_WARNING}};
  // A seen movie is refused with result 0 and severity -1, while a missing volume gives ERR_FATAL
  // and a letter of 16 or more ERR_WARNING.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.letter));
    // Placed adds a type and a volume on each call, so each case starts from an empty world.
    world_ = MobyTestWorld{2, 2, 48, 512};
    Moby* m = Placed(&MovieTrigger_Class, c.letter, c.volume);
    // Written for unseen cases too: the game state lasts through the loop, and the bit set by the
    // second case would otherwise refuse the third before its volume is looked at.
    GS_SetFlagBit16(14, c.seen ? 1 : 0, 4);
    ErrCapture errs;
    EXPECT_EQ(MovieTrigger_Init(m), c.result);
    EXPECT_EQ(errs.Severity(0), c.severity);
  }
}

TEST_F(Media, AnIntroMovieIsNotCreatedWhenSeenOrEnteredFromAnotherLevel) {
  struct Case {
    uint32_t fromLevel;
    int32_t left;
    uint8_t letter;
    bool seen;
  } cases[] = {{5, 4, 1, false}, {0, 4, 1, true}, {5, 5, 1, true}, {0, 4, 16, false}};
  // One reason to refuse per case: wrong level left, seen with any level allowed, seen with the
  // right level, and a letter past bit 15. The refusal is -1 here, not the 0 of MovieTrigger_Init.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromLevel);
    world_ = MobyTestWorld{2, 2, 48, 512};
    Moby* m = Placed(&IntroMovie_Class, c.letter, false);
    static_cast<IntroMoviePvars*>(m->pvars)->fromLevel = c.fromLevel;
    block->levelLeft = c.left;
    GS_SetFlagBit16(14, c.seen ? 1 : 0, 1);
    EXPECT_EQ(IntroMovie_Init(m), -1);
  }
}

TEST_F(Media, APositionalSoundNeedsAKnownSoundAndAnArea) {
  Moby* m = Placed(&PositionalSound_Class, 0, true, 4);
  static_cast<PositionalSoundPvars*>(m->pvars)->soundSig = 0x12345678u;
  ErrCapture errs;
  EXPECT_EQ(PositionalSound_Init(m), 0);
  // ASSERT stops the test here if nothing was reported, so the two checks below read an entry that
  // exists.
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs.Severity(0), ERR_WARNING);
  EXPECT_NE(errs.Text(0).find("listed an invalid signature"), std::string::npos);
}

}  // namespace
