// test-labels: level faults
// Damaged level descriptions whose mobys name pvars or curves the file does not hold: the level
// load refuses the description, or drops the one link, with a report; nothing reads through it.
#include <cstring>
#include <functional>
#include <string>

#include "MOBYS/BustyNurse/BustyNurse.h"
#include "MOBYS/SentryTurret01Trigger/SentryTurret01Trigger.h"
#include "MOBYS/levelobject_harness.h"
#include "SHARED/error_capture.h"
#include "tools/levelwriter/bogwriter.h"

namespace {

const char kLevel[] = R"({
  "textures": [{"name": "nurse_skin"}, {"name": "demo_rock"}],
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}}},
  "world": "ground",
  "collision": {"text": "surface Ground flags=0x1\nuse Ground\nbox -32 -1 -32 32 0 32\n"},
  "triggers": [{"name": "zone", "kind": "box", "position": [0, 4, 0], "size": [30, 8, 30]}],
  "curves": [{"name": "rail",
              "points": [[0, 0, 0, {"values": [1.0]}], [10, 0, 0, {"values": [1.0]}], [10, 0, 10, {"values": [1.0]}]]}],
  "mobyTypes": [
    {"name": "BustyNurse", "kind": 1,
     "pvars": "Navigate nav; MobyLink controller; TriggerLink detect; VEC2 panicPos; Toggle panicker; Toggle wanderer; u8 controllerId; u8 runLeft; Launch launch; f32 health;",
     "forms": [{"name": "nurse", "character": "nurse.char"}]},
    {"name": "SentryTurret01Trigger",
     "pvars": "CurveLink movePath; TriggerLink activate; f32 lerpInc; f32 onTime; f32 offTime; MobyLink sentryTurrets[3]; VEC3 triggerScale; u8 nextPointId; u8 currentPointId; u8 startPoint; Toggle blinker; f32 blinkTimer; SND_Positional *pSound; SND_Positional *pMovingSound; u8 initState; u8 blinkCount; u8 pad[2];",
     "forms": [{"name": "turret trigger", "character": "debris.char"}]}
  ],
  "mobys": [
    {"name": "nurse", "type": "BustyNurse", "position": [8, 0, 8], "pvars": {"detect": {"trigger": "zone"}}},
    {"name": "mover", "type": "SentryTurret01Trigger", "position": [0, 0, 0], "state": 0,
     "pvars": {"movePath": {"curve": "rail"}, "activate": {"trigger": "zone"}}}
  ]})";

class LevelLinks : public lotest::LevelHarness {
 protected:
  // Builds the level, rewrites its description after `damage` (on the description and on the
  // written bytes), and runs the level load.
  void LoadDamaged(const std::function<void(lvlw::BogLevel&)>& describe,
                   const std::function<void(std::vector<uint8_t>&, const lvlw::BogLayout&)>& bytes) {
    lvlw::Json root;
    std::string error;
    ASSERT_TRUE(lvlw::Json::Parse(kLevel, &root, &error)) << error;
    lvlw::LevelBuild level;
    ASSERT_TRUE(lvlw::BuildLevel(root, lotest::DemoLevelDir(), &level, &error)) << error;
    if (describe) describe(level.bog);
    std::vector<uint8_t> bog;
    lvlw::BogLayout layout;
    ASSERT_TRUE(lvlw::WriteBog(level.bog, &bog, &error, &layout)) << error;
    if (bytes) bytes(bog, layout);
    bool replaced = false;
    for (wadw::Asset& a : level.assets)
      if (a.type == WAD_TYPE_BOG) a.data = bog, replaced = true;
    ASSERT_TRUE(replaced);
    WadImage* image = lvlw::MakePoolImage(level.assets, &error);
    ASSERT_NE(image, nullptr) << error;
    LOADER_SetLevelWad(image);
    LOADER_COLInit(colw::kSurfaceAssetSignature);
    LEVEL_LoadLevel(LOADER_LEVEL_WAD_PATH);
  }
  size_t Index(const lvlw::BogLevel& bog, const char* name) {
    const uint32_t uid = wadw::NameSignature(name);
    for (size_t i = 0; i < bog.mobys.size(); ++i)
      if (bog.mobys[i].uid == uid) return i;
    ADD_FAILURE() << name;
    return 0;
  }
  static bool Reported(const ErrCapture& reports, const char* text) {
    for (size_t i = 0; i < reports.size(); ++i)
      if (reports.Text(i).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(LevelLinks, TheUndamagedLevelCreatesBothMobysOnTheirData) {
  ErrCapture reports;
  LoadDamaged(nullptr, nullptr);
  ASSERT_NE(MOBY_GetLevel(), nullptr);
  Moby* mover = MobyNamed("mover");
  ASSERT_TRUE(mover && MobyNamed("nurse"));
  EXPECT_TRUE(mover->flags & MOBY_FLAG_ACTIVE);
  EXPECT_NE(static_cast<SentryTurret01TriggerPvars*>(mover->pvars)->movePath, nullptr);
  EXPECT_FALSE(Reported(reports, "MOBY_FixCurveLink"));
}

// A moby whose type declares pvars but whose record has none: the class would read its
// settings through a null block, so the description is refused and the level is not built.
TEST_F(LevelLinks, AMobyWithoutThePvarsItsTypeDeclaresRefusesTheDescription) {
  ErrCapture reports;
  LoadDamaged([&](lvlw::BogLevel& bog) { bog.mobys[Index(bog, "nurse")].hasPvars = false; }, nullptr);
  EXPECT_EQ(MOBY_GetLevel(), nullptr);
  EXPECT_EQ(BOG_Info, nullptr);
  EXPECT_TRUE(Reported(reports, "has no pvars, but its type")) << (reports.empty() ? "" : reports.Text(0));
}

// Curve links that do not land on a record of the curve table are dropped with a report: the
// record they would name was never fixed up (its points are still file offsets). The mover,
// left without its path, is not created; the rest of the level is.
TEST_F(LevelLinks, ACurveLinkOutsideTheCurveTableIsDropped) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const lvlw::BogLayout&)> damage;
  };
  auto put = [](std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  const Case cases[] = {
      {"curve count 0", [&](std::vector<uint8_t>& b, const lvlw::BogLayout&) { put(b, 0x50, 0); }},
      {"link into the middle of a curve",
       [&](std::vector<uint8_t>& b, const lvlw::BogLayout& L) { put(b, L.pvarsAt[1], L.curveAt[0] + 4); }},
      {"link to a trigger volume",
       [&](std::vector<uint8_t>& b, const lvlw::BogLayout& L) { put(b, L.pvarsAt[1], L.triggerAt[0]); }},
  };
  LoadDamaged(nullptr, nullptr);
  ASSERT_NE(MobyNamed("nurse"), nullptr);
  const uint32_t nurseFlags = MobyNamed("nurse")->flags;
  const uint8_t nurseState = MobyNamed("nurse")->state;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shelltest::ClearLevelData();
    COL_Reset();
    shelltest::FreshLevelData();
    ErrCapture reports;
    LoadDamaged(nullptr, c.damage);
    ASSERT_NE(MOBY_GetLevel(), nullptr);
    EXPECT_TRUE(Reported(reports, "which is not one of its")) << (reports.empty() ? "" : reports.Text(0));
    Moby* mover = MobyNamed("mover");
    ASSERT_NE(mover, nullptr);
    EXPECT_FALSE(mover->flags & MOBY_FLAG_ACTIVE) << "created without its path";
    EXPECT_EQ(static_cast<SentryTurret01TriggerPvars*>(mover->pvars)->movePath, nullptr);
    Moby* nurse = MobyNamed("nurse");
    ASSERT_NE(nurse, nullptr);
    EXPECT_EQ(nurse->flags, nurseFlags) << "the nurse is created as in the undamaged level";
    EXPECT_EQ(nurse->state, nurseState);
    Step(5);
  }
}

}  // namespace
