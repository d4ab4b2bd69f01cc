// For tests of level objects: an in-memory moby level (MobyTestWorld) with room for trigger
// volumes, box volumes made in it, the hero placed both as the hero object and as the hero
// target, and a stub recorder whose answers a test sets by function name.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/hero_target.h"
#include "tests/call_recorder.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "SHARED/error_capture.h"

namespace lotest {

// A box volume of the given half extents round the centre.
inline void MakeBox(TriggerVolume* v, VEC3 centre, VEC3 half) {
  std::memset(v, 0, sizeof *v);
  v->kind = TRIGGER_BOX;
  v->world.m[0] = half.x;
  v->world.m[5] = half.y;
  v->world.m[10] = half.z;
  v->world.m[12] = centre.x;
  v->world.m[13] = centre.y;
  v->world.m[14] = centre.z;
  v->world.m[15] = 1.0f;
  v->toUnit.m[0] = 1.0f / half.x;
  v->toUnit.m[5] = 1.0f / half.y;
  v->toUnit.m[10] = 1.0f / half.z;
  v->toUnit.m[12] = -centre.x / half.x;
  v->toUnit.m[13] = -centre.y / half.y;
  v->toUnit.m[14] = -centre.z / half.z;
  v->toUnit.m[15] = 1.0f;
}

inline void PlaceHero(float x, float y, float z) {
  heroObject.matrix = MATRIX4{};
  heroObject.matrix.m[0] = heroObject.matrix.m[5] = heroObject.matrix.m[10] = heroObject.matrix.m[15] = 1.0f;
  heroObject.matrix.m[12] = x;
  heroObject.matrix.m[13] = y;
  heroObject.matrix.m[14] = z;
  const VEC4 p{x, y, z, 1.0f};
  HERO_SetPosition(&p);
}

// Places an enemy controller as the level file does and creates it (its reports unheard).
inline void CreateController(Moby* controller, Signature uid) {
  MobyTestWorld::Place(controller, uid);
  EnemyController_FixLinks(controller);
  ErrCapture quiet;
  EnemyController_Init(controller);
}

// Answers of the empty functions by name (0 for any other); counts every call.
class StubAnswers {
 public:
  StubAnswers() {
    Self() = this;
    CALL_Recorder = Record;
  }
  ~StubAnswers() {
    CALL_Recorder = nullptr;
    Self() = nullptr;
  }
  void Set(const std::string& name, int32_t answer) { answers_[name] = answer; }
  int32_t Calls(const std::string& name) const {
    auto it = calls_.find(name);
    return it == calls_.end() ? 0 : it->second;
  }
  int32_t LastArg(const std::string& name) const {
    auto it = lastArg_.find(name);
    return it == lastArg_.end() ? 0 : it->second;
  }

 private:
  static StubAnswers*& Self() {
    static StubAnswers* self = nullptr;
    return self;
  }
  static int32_t Record(const char* name, int32_t count, int32_t a, int32_t) {
    StubAnswers* s = Self();
    s->calls_[name]++;
    if (count > 0) s->lastArg_[name] = a;
    auto it = s->answers_.find(name);
    return it == s->answers_.end() ? 0 : it->second;
  }
  std::map<std::string, int32_t> answers_, calls_, lastArg_;
};

}  // namespace lotest
