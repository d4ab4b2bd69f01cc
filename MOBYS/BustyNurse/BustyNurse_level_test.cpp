// test-labels: enemies enemyctl faults
// The nurse and her controller on level data: placed by a level description, loaded and created
// by the level load, and stepped with a scripted hero.
#include <cmath>
#include <string>
#include <vector>

#include "MOBYS/BustyNurse/BustyNurse.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/levelobject_harness.h"
#include "SHARED/error_capture.h"
#include "platform/libc/rand.h"

namespace {

// A fragment, not a whole JSON object: it has no braces of its own and ends in a comma, so each
// test puts "{" in front and its "mobys" list behind. The far room lies off the ground, away from
// the hero's path, so a nurse who watches it stays calm.
const char kTypes[] = R"(
  "textures": [{"name": "nurse_skin"}],
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}}},
  "world": "ground",
  "collision": {"text": "surface Ground flags=0x1\nuse Ground\nbox -32 -1 -32 32 0 32\n"},
  "triggers": [{"name": "yard", "kind": "box", "position": [0, 4, 0], "size": [30, 8, 30]},
               {"name": "far room", "kind": "box", "position": [100, 4, 100], "size": [4, 4, 4]}],
  "mobyTypes": [
    {"name": "BustyNurse", "kind": 1,
     "pvars": "Navigate nav; MobyLink controller; TriggerLink detect; VEC2 panicPos; Toggle panicker; Toggle wanderer; u8 controllerId; u8 runLeft; Launch launch; f32 health;",
     "forms": [{"name": "nurse", "character": "nurse.char",
                "primitives": [[{"kind": "sphere", "position": [0, 0.8, 0], "size": [0.4, 0, 0]}]]}]},
    {"name": "EnemyController",
     "pvars": "TriggerLink updateArea; TriggerLink updateArea2; TriggerLink destroyTrigger; f32 firstWaveDist; f32 secondWaveDist; Toggle envColl; u8 attackingMax; Toggle destroyControllerToo; u8 pad[ 9 ];"}
  ],)";

class NurseLevel : public lotest::LevelHarness {};

// Follows both nurses from the dormant controller to their final places, with attackingMax at 1 so
// that only one of the two requests can be granted.
TEST_F(NurseLevel, TwoAttackersTakeTheirPlacesOnTheRingsAsTheHeroWalksIn) {
  Load(std::string("{") + kTypes + R"(
    "mobys": [
      {"name": "ctl", "type": "EnemyController",
       "pvars": {"updateArea": {"trigger": "yard"}, "firstWaveDist": 2.5, "secondWaveDist": 5, "attackingMax": 1,
                 "envColl": 1}},
      {"name": "n1", "type": "BustyNurse", "position": [-8, 0, 8],
       "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "yard"}, "health": 3}},
      {"name": "n2", "type": "BustyNurse", "position": [8, 0, 8],
       "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "yard"}, "nav": {"jumpAllowed": 0}}}
    ]})");
  Moby* ctl = MobyNamed("ctl");
  Moby* n1 = MobyNamed("n1");
  Moby* n2 = MobyNamed("n2");
  ASSERT_TRUE(ctl && n1 && n2);
  ASSERT_TRUE(n1->flags & MOBY_FLAG_ACTIVE);
  ASSERT_TRUE(n2->flags & MOBY_FLAG_ACTIVE);
  EXPECT_NE(n1->mixer, nullptr) << "the demo nurse's animations";
  // The level gives n1 a health of 3, and Init must have replaced it.
  EXPECT_EQ(static_cast<BustyNursePvars*>(n1->pvars)->health, 10.0f);
  // The hero starts outside the yard and walks in along z.
  auto hero = [](uint32_t f) { return VEC3{0.0f, 0.0f, f < 30 ? 60.0f : std::max(0.0f, 60.0f - 0.5f * float(f - 30))}; };
  // The hero is still at z = 60 here, since the script moves him only from frame 30 on.
  Step(20, hero);
  EXPECT_EQ(ctl->state, ENEMYCTL_DORMANT);
  EXPECT_TRUE(n1->flags & MOBY_FLAG_HIDDEN);
  // At half a unit per frame he needs 120 frames for the 60 units and stops at the origin around
  // frame 150. That leaves about 120 frames for the nurses to settle on their rings.
  Step(250, hero);
  EXPECT_EQ(ctl->state, ENEMYCTL_ACTIVE);
  EXPECT_EQ(n1->state, BUSTYNURSE_ATTACK);
  EXPECT_EQ(n2->state, BUSTYNURSE_ATTACK);
  const EnemyControllerState* s = EnemyController_State(ctl);
  // Both stay counted as asking, although one of them has to wait.
  EXPECT_EQ(s->requestCount, 2);
  int granted = 0;
  for (const EnemyControllerMember& m : s->members) granted += (m.flags & ENEMYCTL_ATTACK_GRANTED) ? 1 : 0;
  EXPECT_EQ(granted, 1);
  // The granted one stands on the inner ring, the other waits on the outer one.
  const VEC3 h{0, 0, 0};
  // Which nurse wins the grant is not part of the test, so it is read from the member record. Her
  // controllerId is the index into the members.
  const bool firstGranted = s->members[static_cast<BustyNursePvars*>(n1->pvars)->controllerId].flags &
                            ENEMYCTL_ATTACK_GRANTED;
  const Moby* inner = firstGranted ? n1 : n2;
  const Moby* outer = firstGranted ? n2 : n1;
  // The expected distances are the controller's firstWaveDist and secondWaveDist, measured from
  // the origin where the hero now stands.
  EXPECT_NEAR(FlatDistance(inner, h), 2.5f, 0.6f);
  EXPECT_NEAR(FlatDistance(outer, h), 5.0f, 0.6f);
}

// Another nurse record (idle, refused, in the same or another controller, ahead of the others or
// after them) leaves the other nurses doing what they did without it, frame for frame: records
// share nothing but the one random sequence, which an idle or refused nurse does not draw from.
TEST_F(NurseLevel, AnotherNurseRecordLeavesTheOthersAsTheyWere) {
  // Plays the same level with extra records put before or after the fixed ones and returns what
  // the fixed ones did. The text in before must end with a comma and the text in after must begin
  // with one, or the list is not valid JSON.
  auto run = [&](const std::string& before, const std::string& after) {
    // Several levels run within one test, so the fixture is rebuilt by hand. The frame counter and
    // the random sequence go back to their start too, as the hero's path and the wander points
    // depend on them.
    TearDown();
    SetUp();
    frame_ = 0;
    plat::ResetRand();
    // Keeps the warnings about the refused nurse out of the test's output.
    ErrCapture quiet;
    Load(std::string("{") + kTypes + R"(
      "mobys": [)" + before + R"(
        {"name": "ctl", "type": "EnemyController",
         "pvars": {"updateArea": {"trigger": "yard"}, "firstWaveDist": 2.5, "secondWaveDist": 5, "attackingMax": 1}},
        {"name": "n1", "type": "BustyNurse", "position": [-8, 0, 8],
         "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "yard"}, "wanderer": 1}},
        {"name": "n2", "type": "BustyNurse", "position": [8, 0, 8],
         "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "yard"}}})" + after + R"(
      ]})");
    auto hero = [](uint32_t f) { return VEC3{0.0f, 0.0f, f < 30 ? 60.0f : std::max(0.0f, 60.0f - 0.5f * float(f - 30))}; };
    std::vector<std::string> trace;
    // Samples every tenth frame over 300 frames, for three mobys each time, which makes the 90
    // entries checked below.
    for (int i = 0; i < 30; ++i) {
      Step(10, hero);
      for (const char* name : {"n1", "n2", "ctl"}) {
        const Moby* m = MobyNamed(name);
        // Holds state, step, x and z. std::to_string writes six decimals, so smaller differences
        // in position go unnoticed.
        trace.push_back(std::to_string(m->state) + " " + std::to_string(m->unk46) + " " +
                        std::to_string(m->matrix.m[12]) + " " + std::to_string(m->matrix.m[14]));
      }
    }
    return trace;
  };
  const std::string idle = R"(
        {"name": "n3", "type": "BustyNurse", "position": [20, 0, -20],
         "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "far room"}}})";
  // State 2 is no placement state, so Init turns her down before she joins the controller.
  const std::string refused = R"(
        {"name": "n3", "type": "BustyNurse", "position": [20, 0, -20], "state": 2,
         "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "far room"}}})";
  // Her controller comes after her in the list, so the link points forward to a later record.
  const std::string elsewhere = R"(
        {"name": "n3", "type": "BustyNurse", "position": [20, 0, -20],
         "pvars": {"controller": {"moby": "ctl3"}, "detect": {"trigger": "far room"}}},
        {"name": "ctl3", "type": "EnemyController"})";
  // The baseline. Here n1 is a wanderer, so one extra random draw by an added nurse would shift
  // her points and show up in the trace.
  const std::vector<std::string> alone = run("", "");
  ASSERT_EQ(alone.size(), 90u);
  // The last entry belongs to ctl and starts with its state. Without this check, a level in which
  // nothing ran would match itself in each case.
  EXPECT_EQ(alone.back().substr(0, 1), "1") << "the controller runs";
  const struct {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"an idle nurse after them", "", "," + idle},
      {"an idle nurse ahead of them", idle + ",", ""},
      {"a refused nurse", "", "," + refused},
      {"a nurse of another controller", "", "," + elsewhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.before, c.after), alone);
  }
}

// One nurse fails before joining the controller and one after joining it, so both ways out of Init
// are covered next to a nurse who is created.
TEST_F(NurseLevel, RefusedNursesAreReportedAndTheRestRun) {
  ErrCapture reports;
  Load(std::string("{") + kTypes + R"(
    "mobys": [
      {"name": "ctl", "type": "EnemyController"},
      {"name": "bad state", "type": "BustyNurse", "state": 2,
       "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "yard"}}},
      {"name": "no detect", "type": "BustyNurse", "pvars": {"controller": {"moby": "ctl"}}},
      {"name": "idle", "type": "BustyNurse", "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "far room"}}}
    ]})");
  EXPECT_FALSE(MobyNamed("bad state")->flags & MOBY_FLAG_ACTIVE);
  EXPECT_FALSE(MobyNamed("no detect")->flags & MOBY_FLAG_ACTIVE);
  EXPECT_TRUE(MobyNamed("idle")->flags & MOBY_FLAG_ACTIVE);
  int unable = 0;
  // Counts by the start of the text, because Init's own warning about each refused nurse is
  // captured as well.
  for (size_t i = 0; i < reports.size(); ++i) unable += reports.Text(i).find("Unable to create moby") == 0;
  EXPECT_EQ(unable, 2);
  Step(10);
  // She was placed in state 0, so reaching idle shows that she was updated after the other two
  // were refused.
  EXPECT_EQ(MobyNamed("idle")->state, BUSTYNURSE_IDLE);
  // Only the created nurse is a member.
  const EnemyControllerState* s = EnemyController_State(MobyNamed("ctl"));
  // The nurse without a detect area did join for a moment; a count of 2 would mean that her slot
  // was not given back.
  int members = 0;
  for (const EnemyControllerMember& m : s->members) members += m.moby ? 1 : 0;
  EXPECT_EQ(members, 1);
}

}  // namespace
