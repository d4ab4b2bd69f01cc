// test-labels: grindrail levelobjects
// The grind-rail controller: its rails and box, the nearest-controller lookup, the activation and
// deactivation of every rail piece in a box, their grid entries, and the grind spark steps.
#include <gtest/gtest.h>

#include "MOBYS/GrindrailController/grindrail_test_world.h"
#include "ENGINE/sound/sound_test_support.h"
#include "SHARED/error_capture.h"

namespace {

using grindtest::Flags;
using grindtest::InGrid;

// Level-load tests fill their controllers first and call LoadAll after; the lookup test skips the
// load and writes the boxes by hand.
class ControllerTest : public ::testing::Test {
 protected:
  GrindrailControllerPvars* Pv(Moby* m) { return static_cast<GrindrailControllerPvars*>(m->pvars); }
  // A controller placed with its rails as the level data gives them, created by the level load.
  Moby* Load(int i, std::initializer_list<grindtest::Rail*> rails) {
    // The first rail becomes the main path and the rest fill secPaths from 0: {main, single,
    // empty} puts single in secPaths[0] and empty in secPaths[1]. An empty list leaves path unset.
    Moby* c = w_.Controller(i);
    MobyTestWorld::Place(c, 0xC0 + i);
    int slot = 0;
    for (grindtest::Rail* r : rails) {
      if (slot == 0) Pv(c)->path = w_.Link<CurveLink>(r);
      else Pv(c)->secPaths[slot - 1] = w_.Link<CurveLink>(r);
      ++slot;
    }
    return c;
  }
  // Links hold offsets into the level data until the first call turns them into pointers. Init
  // reads the rails through them, so the order can't be swapped.
  void LoadAll() {
    MOBY_FixAllLinks();
    MOBY_InitMobys();
  }
  grindtest::World w_;
};

TEST_F(ControllerTest, TypeSignaturesAreThoseOfTheClassNames) {
  const struct {
    const MobyClass* cls;
    Signature sig;
  } cases[] = {{&GrindrailController_Class, GRINDRAIL_CONTROLLER_SIG},
               {&GrindrailGate_Class, GRINDRAIL_GATE_SIG},
               {&GrindrailSwitch_Class, GRINDRAIL_SWITCH_SIG},
               {&GrindrailBomb_Class, GRINDRAIL_BOMB_SIG}};
  for (const auto& c : cases) {
    EXPECT_EQ(SIG_CalcCaseInsensitiveSignature(c.cls->name), c.sig) << c.cls->name;
    EXPECT_EQ(MOBY_FindClass(c.sig), c.cls) << c.cls->name << " is in the moby table";
  }
  EXPECT_NE(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature("GrindrailLock")), nullptr);
}

TEST_F(ControllerTest, LinksWarnOfAMissingPathAndTheReservedSlotThatAlwaysHoldsTheMainRail) {
  grindtest::Rail* main = w_.AddRail({{0, 0, 0, 1}, {10, 0, 0, 1}});
  grindtest::Rail* other = w_.AddRail({{0, 0, 5, 1}});
  Moby* none = Load(0, {});
  Moby* fine = Load(1, {main});
  Moby* reserved = Load(2, {main});
  Pv(reserved)->secPaths[GRINDRAIL_RESERVED_PATH] = w_.Link<CurveLink>(other);
  ErrCapture err;
  LoadAll();
  // Both link warnings come before the refusal, because the links of all controllers are fixed
  // before the first Init runs.
  ASSERT_EQ(err.size(), 3u);
  EXPECT_EQ(err.Text(0), "*WARNING: Grindrail with no path: <0x000000C0>.  deleting...");
  EXPECT_EQ(err.Severity(0), 1);
  EXPECT_EQ(err.Text(1), "*WARNING: Last grindrail spot is reserved");
  EXPECT_NE(err.Text(2).find("Unable to create moby"), std::string::npos) << "the pathless one is refused";
  EXPECT_FALSE(none->flags & MOBY_FLAG_ACTIVE);
  EXPECT_TRUE(fine->flags & MOBY_FLAG_ACTIVE);
  // One controller was given another rail in slot 19, so equality here shows that the load
  // overwrote it with the main rail.
  for (Moby* c : {fine, reserved}) EXPECT_EQ(Pv(c)->secPaths[GRINDRAIL_RESERVED_PATH], Pv(c)->path);
}

TEST_F(ControllerTest, TheBoxHoldsEveryRailPlusFiveAndIsBuiltOnlyWhileLoading) {
  grindtest::Rail* main = w_.AddRail({{0, 0, 0, 1}, {10, 2, 0, 1}});
  grindtest::Rail* single = w_.AddRail({{4, -3, 6, 1}});
  grindtest::Rail* empty = w_.AddRail({});
  grindtest::Rail* flat = w_.AddRail({{0, 0, 0, 1}, {0.0001f, 5, 0, 1}});
  Moby* c = Load(0, {main, single, empty});
  Moby* noPoints = Load(1, {empty});
  Moby* upright = Load(2, {flat});
  LoadAll();
  // The points span x 0 to 10, y -3 to 2 and z 0 to 6. Half of each span plus 5 gives 10, 7.5 and
  // 8. The single-point rail supplies the low y and the high z; the rail of no points adds
  // nothing.
  const GrindrailControllerBox* box = GrindrailController_Box(c);
  EXPECT_FLOAT_EQ(box->centre.x, 5);
  EXPECT_FLOAT_EQ(box->centre.y, -0.5f);
  EXPECT_FLOAT_EQ(box->centre.z, 3);
  EXPECT_FLOAT_EQ(box->half.x, 10);
  EXPECT_FLOAT_EQ(box->half.y, 7.5f);
  EXPECT_FLOAT_EQ(box->half.z, 8);
  // The main rail runs (10, 2, 0) from end to end; dropping the height and normalising leaves (1,
  // 0, 0).
  EXPECT_FLOAT_EQ(Pv(c)->dir.x, 1);
  EXPECT_FLOAT_EQ(Pv(c)->dir.y, 0);
  // A rail of no points leaves the empty box, grown by the margin.
  const GrindrailControllerBox* e = GrindrailController_Box(noPoints);
  EXPECT_FLOAT_EQ(e->centre.x, 0);
  // The empty box has half size -2000 before the margin of 5 is added.
  EXPECT_FLOAT_EQ(e->half.x, -1995);
  // Ends that differ only in height keep their tiny unnormalised direction.
  EXPECT_FLOAT_EQ(Pv(upright)->dir.x, 0.0001f);
  // A controller created after the load keeps its box.
  GrindrailController_Box(c)->half.x = 123;
  // A rebuild would give 10 again, so the 123 tells whether this second Init touched the box.
  ASSERT_EQ(GrindrailController_Init(c), 1);
  EXPECT_FLOAT_EQ(GrindrailController_Box(c)->half.x, 123);
}

// No load runs here: the boxes are written directly, at 0, 4 and -4 with half size 5. They
// overlap, so the distance to the centres has to decide.
TEST_F(ControllerTest, FindNearestTakesTheNearestCentreOfTheBoxesHoldingThePoint) {
  Moby* c[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = w_.Controller(i);
    MobyTestWorld::Place(c[i], 0xC0 + i);
  }
  const VEC3 half{5, 5, 5};
  *GrindrailController_Box(c[0]) = {{0, 0, 0}, half};
  *GrindrailController_Box(c[1]) = {{4, 0, 0}, half};
  *GrindrailController_Box(c[2]) = {{-4, 0, 0}, half};
  VEC3 centre, h;
  const struct {
    VEC3 point;
    int want;  // -1: none
  } cases[] = {
      {{3, 0, 0}, 1},    // nearer to 4 than to 0
      {{-1, 0, 0}, 0},   // 0 nearer than -4
      {{2, 0, 0}, 0},    // equally near 0 and 4: the earlier
      {{9, 0, 0}, 1},    // on the face of the box at 4
      {{9.5f, 0, 0}, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.point.x);
    GrindrailControllerPvars* got = GrindrailController_FindNearest(&centre, &h, &k.point);
    // The box at 4 ends at 9, so 9.5 lies in none. The outputs are written even then, with the
    // large box round the origin.
    if (k.want < 0) {
      EXPECT_EQ(got, nullptr);
      EXPECT_FLOAT_EQ(centre.x, 0);
      EXPECT_FLOAT_EQ(h.x, 2000);
      EXPECT_FLOAT_EQ(h.y, 2000);
    } else {
      EXPECT_EQ(got, Pv(c[k.want]));
      EXPECT_FLOAT_EQ(centre.x, GrindrailController_Box(c[k.want])->centre.x);
    }
  }
  // Point 3 also lies in the box at 0 but not in the one at -4, which ends at 1.
  c[1]->flags &= ~MOBY_FLAG_ACTIVE;
  const VEC3 p{3, 0, 0};
  EXPECT_EQ(GrindrailController_FindNearest(&centre, &h, &p), Pv(c[0])) << "an inactive controller is skipped";
}

// Gives each test the same start: all pieces initialised, none of them in the grid.
class PiecesTest : public ::testing::Test {
 protected:
  PiecesTest() {
    // Inside the box round (0, 0, 0) with half size 5: a gate, a switch and a bomb on its faces;
    // outside it one of each.
    for (int i = 0; i < 2; ++i) {
      const float x = i ? 20.0f : 5.0f;
      MobyTestWorld::Place(w_.Gate(i), 0x100 + i, x, 0, 0);
      MobyTestWorld::Place(w_.Switch(i), 0x200 + i, 0, 0, i ? -20.0f : -5.0f);
      MobyTestWorld::Place(w_.Bomb(i), 0x300 + i, 0, i ? 30.0f : 5.0f, 0);
      static_cast<GrindrailSwitchPvars*>(w_.Switch(i)->pvars)->gate = w_.Gate(0);
      static_cast<GrindrailSwitchPvars*>(w_.Switch(i)->pvars)->gateMember = i;
    }
    // Built after placing, since slots are counted where the mobys stand, and before the Inits,
    // since the gate's Init enters the grid and leaves it again.
    w_.BuildGrid();
    grindtest::World::Actors();
    GrindrailBomb_TypeLoad(w_.bombs_);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(GrindrailGate_Init(w_.Gate(i)), 1);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(GrindrailSwitch_Init(w_.Switch(i)), 1);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(GrindrailBomb_Init(w_.Bomb(i)), 1);
  }
  // This body runs before w_ is destroyed, so the actor pools are reset while the world still
  // stands.
  ~PiecesTest() override { ACTOR_ResetPools(); }
  // Despite their names, these calls take a box as centre and half size and bring in the pieces it
  // holds.
  void Activate() {
    const VEC3 c{0, 0, 0}, h{5, 5, 5};
    GrindrailGate_CollectOnSegment(&c, &h);
    GrindrailSwitch_CollectOnSegment(&c, &h);
    GrindrailBomb_CollectOnSegment(&c, &h);
  }
  // No box is passed here, so pieces go out of play wherever they stand.
  void Deactivate() {
    GrindrailGate_UpdateAll();
    GrindrailSwitch_UpdateAll();
    GrindrailBomb_UpdateAll();
  }
  grindtest::World w_;
};

TEST_F(PiecesTest, PiecesStartOutOfPlayAndOnlyThoseInTheBoxComeIn) {
  for (int i = 0; i < 2; ++i) {
    // Both 0x30 bits are set on a gate or switch out of play and clear in play. The bomb is judged
    // by its model instead, which it has in play and lacks otherwise.
    for (Moby* m : {w_.Gate(i), w_.Switch(i)}) EXPECT_EQ(m->flags & 0x30, 0x30u);
    for (Moby* m : {w_.Gate(i), w_.Switch(i), w_.Bomb(i)}) EXPECT_FALSE(InGrid(m));
  }
  Activate();
  // The first piece of each type sits exactly on a face of the box, so this also shows that a face
  // counts as inside.
  EXPECT_EQ(w_.Gate(0)->flags & 0x30, 0u);
  EXPECT_EQ(w_.Switch(0)->flags & 0x30, 0u);
  EXPECT_EQ(Flags(w_.Gate(0)), 0x1411);
  EXPECT_EQ(Flags(w_.Switch(0)), 0x1511);
  EXPECT_EQ(Flags(w_.Bomb(0)), 0x1511);
  EXPECT_NE(GrindrailBomb_State(w_.Bomb(0))->model, nullptr);
  for (Moby* m : {w_.Gate(1), w_.Switch(1), w_.Bomb(1)}) EXPECT_FALSE(InGrid(m)) << "outside the box";
  EXPECT_EQ(w_.Gate(1)->flags & 0x30, 0x30u);
  EXPECT_EQ(GrindrailBomb_State(w_.Bomb(1))->model, nullptr);

  // A full AND mask keeps the old flags and the OR adds one bit: 0x1511 becomes 0x1519. The next
  // call clears that bit alone.
  GrindrailBomb_SetCollFlags(w_.Bomb(0), 0xFFFFFFFF, 0x8);
  EXPECT_EQ(Flags(w_.Bomb(0)), 0x1519);
  GrindrailBomb_SetCollFlags(w_.Bomb(0), ~0x8u, 0);
  EXPECT_EQ(Flags(w_.Bomb(0)), 0x1511);
  GrindrailGate_SetCollFlags(w_.Gate(1), 0, 0xFFFF);  // out of the grid: nothing

  Deactivate();
  for (Moby* m : {w_.Gate(0), w_.Switch(0), w_.Bomb(0)}) EXPECT_FALSE(InGrid(m));
  EXPECT_EQ(w_.Gate(0)->flags & 0x30, 0x30u);
  EXPECT_EQ(w_.Switch(0)->flags & 0x30, 0x30u);
  EXPECT_EQ(GrindrailBomb_State(w_.Bomb(0))->model, nullptr);
}

TEST_F(PiecesTest, AWidePieceGoesIntoTheCoarseGrid) {
  Activate();
  EXPECT_EQ(static_cast<GridHandle*>(w_.Switch(0)->privateData)->grid, 0) << "a small switch: the fine grid";
  // The gates must leave the grid first: linking ignores a piece already in it, so the widened
  // gate would keep its fine slot.
  GrindrailGate_UpdateAll();
  // The gate's collision box reaches 1.5 to each side, 3 units in all; times 4 gives 12, over the
  // fine grid's limit of 8.
  w_.Gate(0)->matrix.m[0] = 4;  // 12 units wide
  Activate();
  ASSERT_TRUE(InGrid(w_.Gate(0)));
  EXPECT_EQ(static_cast<GridHandle*>(w_.Gate(0)->privateData)->grid, 1);
}

// In the first case 0.9 + 1.0 = 1.9 gives one particle. It falls due when the missing 0.1 has
// built up, at 0.1 / 1.0 of the frame; the step is 1 / rate, and 0.9 carries over.
TEST(GrindSparks, AccumulatorsCarryTheFractionAndGiveTheFirstShareAndTheStep) {
  const struct {
    float acc, rate;
    int32_t n;
    float first, step, after;
  } cases[] = {
      {0.9f, 1.0f, 1, 0.1f, 1.0f, 0.9f},
      {0.0f, 0x1.400002p+2f, 5, 1.0f / 5.0000005f, 1.0f / 5.0000005f, 4.7683716e-7f},
      {0.5f, 0.3f, 0, 0, 0, 0.8f},
  };
  for (const auto& c : cases) {
    float acc = c.acc, first = 0, step = 0;
    EXPECT_EQ(GRINDRAIL_SparkStep(&acc, c.rate, &first, &step), c.n) << c.acc;
    EXPECT_NEAR(acc, c.after, 1e-6f);
    if (c.n) {
      EXPECT_NEAR(first, c.first, 1e-6f);
      EXPECT_NEAR(step, c.step, 1e-6f);
    }
  }
  float timers[2] = {0.3f, 0.7f};
  GrindrailBomb_ResetSparkTimers(timers);
  EXPECT_EQ(timers[0], 0.0f);
  EXPECT_EQ(timers[1], 0.0f);
}

class GrindSounds : public soundtest::SoundTest {};

TEST_F(GrindSounds, TheSixSoundsPlayWithTheirRecordsAndFollowTheMoby) {
  std::vector<wadw::Asset> assets{soundtest::Vag("grind.vag", 0.2)};
  for (int i = 0; i < GRIND_SOUND_COUNT; ++i) {
    if (i == 4) continue;  // the level lacks this one
    wadw::Asset d = soundtest::Def("grind" + std::to_string(i), "grind.vag");
    // The definitions share one sample, and each takes its signature from the table, the value by
    // which the sound is looked up.
    d.signature = GrindSound_Table[i].sound;
    assets.push_back(d);
  }
  UseArchive(assets);
  GrindrailController_TypeLoad(nullptr);
  MobyTestWorld w(1, 1);
  MobyType* t = w.AddType(nullptr, 1);
  Moby* m = &t->instances[0];
  MobyTestWorld::Place(m, 0x77, 3, 0, 4);
  const float pitch[] = {1.0f, 1.0f, 0.8f, 0.8f, 1.0f, 1.2f};
  for (int i = 0; i < GRIND_SOUND_COUNT; ++i) {
    SCOPED_TRACE(i);
    SND_Positional* h = nullptr;
    GrindrailBomb_PlaySoundHandle(&h, m, i);
    if (i == 4) {
      EXPECT_EQ(h, nullptr) << "a missing sound plays nothing";
      continue;
    }
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->pitch, pitch[i]);
    EXPECT_EQ(h->followed, m);
    EXPECT_EQ(h->followFlags & 1, 0) << "it follows the moby";
    // The handle goes in by value, so h can turn null only because the sound kept the address
    // given at the start. A handle must therefore stay valid for as long as its sound plays.
    GrindrailBomb_StopSound(h);
    EXPECT_EQ(h, nullptr) << "stopping clears the owner's handle";
  }
  GrindrailBomb_PlaySound(m, 4);  // nothing, and no fault
}

}  // namespace
