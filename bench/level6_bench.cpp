// One frame of the level objects on the demo's road to the exit: the level script, two sliding
// doors (one locked by an enemy controller), the hut door and the level end with its four
// controllers, a continue point, a segment trigger, a region, a group and a death trigger, all
// through the moby update pass while the hero walks the road back and forth. The goal: the level
// objects under 1 percent of the 33.3 ms frame on one core (counter frame_pct).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_test_world.h"
#include "MOBYS/ContinuePoint/ContinuePoint.h"
#include "MOBYS/DeathTrigger/DeathTrigger.h"
#include "MOBYS/HutDoor/HutDoor.h"
#include "MOBYS/Lvl06Controller/Lvl06Controller.h"
#include "MOBYS/Lvl06Door/Lvl06Door.h"
#include "MOBYS/Lvl06EndLevel/Lvl06EndLevel.h"
#include "MOBYS/MobyGroup/MobyGroup.h"
#include "MOBYS/Region/Region.h"
#include "MOBYS/SegmentTrigger/SegmentTrigger.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/BOG/bog.h"

namespace {

// Returns 1 because Create() takes any other init result as a refusal. With empty destroy and
// update callbacks, the plain mobys add only the cost of the pass itself.
int32_t Created(Moby*) { return 1; }
void Nothing(Moby*) {}
void Still(Moby*, float) {}
const MobyClass kPlain = {"Plain", Created, Nothing, Still};

// A curve header and its two points in one world allocation. The constructor aims curve.points at
// the points array beside it, so a copied Path2 would still refer to the points of the first one.
struct Path2 {
  BogCurve curve;
  VEC4 points[2];
};

// Set up in two stages. The constructor adds the types, volumes and paths and installs the world;
// Create() then places each object, fills its pvars and runs its init. Create() must succeed
// before Frame() runs, and it runs again whenever the benchmark library calls the benchmark
// function again on the same static Road.
class Road {
 public:
  Road() : world_(12, 24, 400, 4096) {
    // Cleared before it is attached, so the game state starts from zeros. The attached block is a
    // member, so the Road has to outlive its use by the engine.
    std::memset(&block_, 0, sizeof block_);
    GS_Attach(&block_, 0);
    script_ = world_.AddType(&Lvl06Controller_Class, 1);
    doors_ = world_.AddType(&Lvl06Door_Class, 2);
    doors_->forms[0].name = Lvl06Door_Table[5].form;
    points_ = world_.AddType(&ContinuePoint_Class, 1);
    plain_ = world_.AddType(&kPlain, 3);
    controllers_ = world_.AddType(&EnemyController_Class, 4);
    hut_ = world_.AddType(&HutDoor_Class, 1);
    hut_->forms[0].name = HutDoor_Params[0].form;
    end_ = world_.AddType(&Lvl06EndLevel_Class, 1);
    segment_ = world_.AddType(&SegmentTrigger_Class, 1);
    region_ = world_.AddType(&Region_Class, 1);
    group_ = world_.AddType(&MobyGroup_Class, 1);
    death_ = world_.AddType(&DeathTrigger_Class, 1);
    // Centre and half extents, picked by index in Create(). Box 0 spans x -52 to -48 and z 48 to
    // 52, which the hero's road (x 0 to 56, z -11 to 0) does not touch, so it serves triggers that
    // must stay quiet. Box 1 spans x 8 to 26 and z -6 to 4; the hero crosses x 17 at z -3.3,
    // inside it. Box 7 covers the whole road.
    struct Box {
      VEC3 centre, half;
    } boxes[] = {{{-50, 1, 50}, {2, 2, 2}}, {{17, 1, -1}, {9, 2, 5}}, {{27, 1, -4}, {2, 2, 4}},
                 {{31, 1, -5}, {2, 2, 4}},  {{50, 4, -10}, {13, 4, 13}}, {{49, 1, -10}, {6, 2, 4}},
                 {{56, 1, -11}, {3, 2, 4}}, {{0, 8, 0}, {64, 16, 64}}};
    for (int i = 0; i < 8; ++i) {
      volumes_[i] = world_.AddData<TriggerVolume>();
      lotest::MakeBox(volumes_[i], boxes[i].centre, boxes[i].half);
    }
    for (int i = 0; i < 2; ++i) {
      paths_[i] = world_.AddData<Path2>();
      paths_[i]->curve.points = paths_[i]->points;
      paths_[i]->curve.pointCount = 2;
      // Each path is a straight rise from height 0 to 3.2. Path 0 stands at x 17, on the road;
      // path 1 at 17 - 67 = -50, away from it.
      paths_[i]->points[0] = {17.0f - 67.0f * float(i), 0, -1, 0};
      paths_[i]->points[1] = {17.0f - 67.0f * float(i), 3.2f, -1, 0};
    }
    world_.Install();
    lotest::PlaceHero(0, 0, 0);
  }
  bool Create() {
    for (int i = 0; i < 3; ++i) MobyTestWorld::Place(&plain_->instances[i], 0x900 + i, 0, 0, 100);
    for (int i = 0; i < 4; ++i) {
      lotest::CreateController(&controllers_->instances[i], 0xC00 + i);
      // A real pointer, not a Link() offset, because the controller has already been created by
      // the line before.
      static_cast<EnemyControllerPvars*>(controllers_->instances[i].pvars)->updateArea = volumes_[7];
    }
    for (int i = 0; i < 2; ++i) {
      Moby* d = &doors_->instances[i];
      MobyTestWorld::Place(d, 0xD00 + i);
      // The starting state is chosen before Lvl06Door_Init runs. Door 0 gets a controller and an
      // activating volume below; door 1 starts closed and gets neither.
      d->state = i == 0 ? L6DOOR_INIT_CONTROLLER : L6DOOR_INIT_CLOSED;
      auto* p = static_cast<Lvl06DoorPvars*>(d->pvars);
      p->path = Link<CurveLink>(paths_[i]);
      p->moveTime = 2.5f;
      if (i == 0) {
        p->controller = Link<MobyLink>(&controllers_->instances[0]);
        p->activate = Link<TriggerLink>(volumes_[1]);
      }
      std::memset(p->openOffGroups, 255, 24);
      if (Lvl06Door_Init(d) != 1) return false;
    }
    Moby* point = &points_->instances[0];
    MobyTestWorld::Place(point, 0xE00);
    static_cast<ContinuePointPvars*>(point->pvars)->activateTrigger = Link<TriggerLink>(volumes_[2]);
    static_cast<ContinuePointPvars*>(point->pvars)->index = 1;
    ContinuePoint_Init(point);
    Moby* script = &script_->instances[0];
    MobyTestWorld::Place(script, 0xA00);
    auto* sp = static_cast<Lvl06ControllerPvars*>(script->pvars);
    // Volume 0 lies off the road, so the hero's walk does not set off the reactor trigger.
    sp->reactorTrigger = Link<TriggerLink>(volumes_[0]);
    sp->checkPoint = Link<MobyLink>(point);
    sp->weaponPickup = Link<MobyLink>(&plain_->instances[0]);
    sp->reactorDoor = Link<MobyLink>(&doors_->instances[1]);
    if (Lvl06Controller_Init(script) != 1) return false;
    Moby* hut = &hut_->instances[0];
    MobyTestWorld::Place(hut, 0xF00, 52, 0, -10);
    auto* hp = static_cast<HutDoorPvars*>(hut->pvars);
    // This plain moby also becomes heroObject.heroMoby at the end of Create(), and Frame() moves
    // it. At x 52 the hero is at z -10.2, inside volume 5 (x 43 to 55, z -14 to -6).
    hp->mobysToCheck[0] = Link<MobyLink>(&plain_->instances[1]);
    hp->trigger = Link<TriggerLink>(volumes_[5]);
    HutDoor_FindParams(hut);
    if (HutDoor_Init(hut) != 1) return false;
    Moby* end = &end_->instances[0];
    MobyTestWorld::Place(end, 0xF01, 56, 0, -11);
    auto* ep = static_cast<Lvl06EndLevelPvars*>(end->pvars);
    for (int i = 0; i < 4; ++i) ep->controllers[i] = Link<MobyLink>(&controllers_->instances[i]);
    ep->endTrigger = Link<TriggerLink>(volumes_[6]);
    ep->sideDoor = Link<MobyLink>(hut);
    if (Lvl06EndLevel_Init(end) != 1) return false;
    end->updateDistance = 0;
    // The end volume never completes the level here: the level end watches, the pass runs on.
    ep->endTrigger = volumes_[0];
    Moby* seg = &segment_->instances[0];
    MobyTestWorld::Place(seg, 0xF02);
    static_cast<SegmentTriggerPvars*>(seg->pvars)->trigger = Link<TriggerLink>(volumes_[0]);
    if (SegmentTrigger_Init(seg) != 1) return false;
    Moby* region = &region_->instances[0];
    MobyTestWorld::Place(region, 0xF03);
    static_cast<RegionPvars*>(region->pvars)->zone = Link<TriggerLink>(volumes_[4]);
    if (Region_Init(region) != 1) return false;
    Moby* group = &group_->instances[0];
    MobyTestWorld::Place(group, 0xF04);
    static_cast<MobyGroupPvars*>(group->pvars)->mobysToCheck[0] = Link<MobyLink>(&plain_->instances[2]);
    if (MobyGroup_Init(group) != 1) return false;
    Moby* death = &death_->instances[0];
    MobyTestWorld::Place(death, 0xF05);
    static_cast<DeathTriggerPvars*>(death->pvars)->minYHeight = -20;
    if (DeathTrigger_Init(death) != 1) return false;
    // The objects were placed and initialised one by one above, so the counts of each type are
    // brought up to date before the first update pass.
    for (MobyType* t : {script_, doors_, points_, plain_, controllers_, hut_, end_, segment_, region_, group_, death_})
      MOBY_RecountType(t);
    heroObject.heroMoby = &plain_->instances[1];
    return true;
  }
  // One frame with the hero at its step of the road (and the hero's moby with it).
  void Frame(uint32_t step) {
    // A walk out and back in 600 steps. Step 300 gives t = 1, the far end at x 56, z -11; step 450
    // gives (600 - 450) / 300 = 0.5, so x 28, z -5.5 on the way back; step 600 starts again at the
    // origin without a jump.
    const uint32_t leg = step % 600;
    const float t = float(leg < 300 ? leg : 600 - leg) / 300.0f;
    const float x = 56.0f * t, z = -11.0f * t;
    // The hero's position and his moby's matrix both change before the update, so every object
    // sees the same place within one frame.
    lotest::PlaceHero(x, 0, z);
    Moby* hero = &plain_->instances[1];
    hero->matrix.m[12] = x;
    hero->matrix.m[14] = z;
    MOBY_UpdateAll(1.0f / 30.0f);
  }

 private:
  // Gives a link as level data holds it: the offset of p in the world, stored in a pointer type.
  // The result must not be dereferenced; it is for pvars filled in before the object's init.
  // Fields written after init, such as endTrigger, take real pointers. p has to come from world_.
  template <class T>
  T Link(const void* p) { return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p))); }

  GameStateBlock block_;
  MobyTestWorld world_;
  MobyType *script_, *doors_, *points_, *plain_, *controllers_, *hut_, *end_, *segment_, *region_, *group_, *death_;
  TriggerVolume* volumes_[8];
  Path2* paths_[2];
};

void BM_Level6RoadObjects(benchmark::State& state) {
  static Road road;  // the game state block is large: one for the program
  // The library may call this function several times while it settles the iteration count, so
  // module state left by the previous call is cleared before the objects are created again.
  ContinuePoint_ResetCurrent();
  Lvl06Controller_ModuleReset();
  if (!road.Create()) return state.SkipWithError("a level object was refused");
  uint32_t step = 0;
  // One second of game time runs untimed, so the first updates after init stay out of the figure.
  // Timing starts at step 30, with the hero at x 5.6.
  for (int f = 0; f < 30; ++f) road.Frame(step++);
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    road.Frame(step++);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Mean seconds per frame as a percentage of 1/30 s: 0.1 s over 1,000 frames is 0.0001 s each, or
  // 0.3 percent. The test avoids a division by zero iterations.
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
}
BENCHMARK(BM_Level6RoadObjects);

}  // namespace
