// test-labels: levelmedia
// The placeholder types in the module's table with their level data sizes, and the crate
// crusher's one-shot help object: spawned only where the level has its type, waiting while a
// menu screen is open, then showing its help once and going.
#include "MOBYS/Placeholders/Placeholders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CORE/game_state.h"
#include "CORE/gamestate_fixture.h"
#include "ENGINE/moby_test_world.h"
#include "HUD/helpbox.h"
#include "HUD/screen.h"
#include "SHARED/signature.h"

namespace {

// Holds each observed call as its name, a space and the id, so a test can compare the calls in
// order.
std::vector<std::string> g_help;
void Observe(const char* call, int32_t id) { g_help.push_back(std::string(call) + " " + std::to_string(id)); }

TEST(Placeholders, TheSixTypesAreInTheTableWithTheirLevelDataSizes) {
  struct Case {
    const char* name;
    uint32_t pvars, priv;
  } cases[] = {{"MatrixMoby", 0, 0},   {"CogsyForShipAnim", 16, 0}, {"CogsyHead", 0, 0},
               {"CogsyPack", 0, 8},    {"CrateCrusher", 0, 0},      {"CrateCrusherHelp", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MobyClass* cls = MOBY_FindClass(SIG_CalcCaseInsensitiveSignature(c.name));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->pvarsSize, c.pvars);
    EXPECT_EQ(cls->privateSize, c.priv);
    EXPECT_EQ(cls->flags, 0u);
  }
  // The spawn finds its type by this constant alone, so it has to equal the signature of the class
  // name.
  EXPECT_EQ(SIG_CalcCaseInsensitiveSignature("CrateCrusherHelp"), CRATECRUSHERHELP_NAME);
}

class CrusherHelp : public FreshGameState {
 protected:
  void SetUp() override {
    FreshGameState::SetUp();
    SCREEN_ResetAll();
    HUD_HelpReset();
    g_help.clear();
    HUD_HelpObserver = Observe;
  }
  void TearDown() override {
    HUD_HelpObserver = nullptr;
    SCREEN_ResetAll();
    // The world is a member and is destroyed after TearDown, so the level pointer is cleared while
    // the world still exists.
    MOBY_SetLevel(nullptr);
  }
  MobyTestWorld world_{2, 4};
};

TEST_F(CrusherHelp, WithoutItsTypeTheSpawnDoesNothing) {
  // The level holds one type of another name, which takes the search through its whole table
  // without a match.
  MobyType* other = world_.AddType(&CrateCrusher_Class, 1);
  world_.Install();
  CrateCrusherHelp_Spawn();
  EXPECT_FALSE(other->instances[0].flags & MOBY_FLAG_ACTIVE);
}

TEST_F(CrusherHelp, WaitsWhileAScreenIsOpenThenShowsItsHelpOnceAndGoes) {
  MobyType* type = world_.AddType(&CrateCrusherHelp_Class, 1);
  // CrateCrusherHelp_Spawn compares the type's name, not its class, so the name is set before the
  // spawn.
  type->name = CRATECRUSHERHELP_NAME;
  world_.Install();
  CrateCrusherHelp_Spawn();
  Moby* help = &type->instances[0];
  ASSERT_TRUE(help->flags & MOBY_FLAG_ACTIVE);
  ASSERT_EQ(SCREEN_Open(9, 0), 1);
  GAME_ApplyStateChange();
  // Checked after the state change is applied, so that the next update surely runs with a screen
  // current.
  ASSERT_NE(SCREEN_Current(), 0);
  CrateCrusherHelp_Update(help, 1.0f);
  EXPECT_TRUE(g_help.empty());
  EXPECT_TRUE(help->flags & MOBY_FLAG_ACTIVE);
  SCREEN_ResetAll();
  ASSERT_EQ(SCREEN_Current(), 0);
  CrateCrusherHelp_Update(help, 1.0f);
  // Comparing the whole list also fails if the help was shown twice, or already during the update
  // with the screen open.
  EXPECT_EQ(g_help, std::vector<std::string>{"HUD_ShowHelp -114"});
  EXPECT_STREQ(HUD_LastHelpSpeech, "ht_cratecrusher");
  EXPECT_FALSE(help->flags & MOBY_FLAG_ACTIVE) << "it goes after showing the help";
}

}  // namespace
