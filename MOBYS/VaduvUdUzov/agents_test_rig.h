// For the agents weapon's tests: the weapon rig with the controller, the drones, their three
// shots and their debris as level types, particle memory for the lasers, enemies the drones'
// searches find, the weapon's level and mods, and drones spawned and activated where a test wants
// them, facing +z.
#pragma once
#include <cstring>

#include "ENGINE/par.h"
#include "MOBYS/AgentController/AgentController.h"
#include "MOBYS/AgentsGrenade/AgentsGrenade.h"
#include "MOBYS/AgentsLaser/AgentsLaser.h"
#include "MOBYS/AgentsRocket/AgentsRocket.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/VaduvUdUzov/agent_shots.h"
#include "ENGINE/shrapnel.h"
#include "MOBYS/weapon_test_rig.h"

namespace agentsrig {

class Rig : public weaponrig::Rig {
 protected:
  void SetUp() override {
    weaponrig::Rig::SetUp();
    AgentController_Reset();
    defaultGridFlags_ = 0x101;
    droneReserve_ = 4;
  }
  void TearDown() override {
    PAR_Shutdown();
    weaponrig::Rig::TearDown();
  }
  // The weapon's level and mods, then the types; particles unless a test wants none.
  void Ready(int32_t level, std::initializer_list<int32_t> mods = {}, bool particles = true, uint32_t shots = 8) {
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    if (particles) {
      PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
      PAR_AllocateMemory();
    }
    WeaponInfo* info = WEAPON_GetInfo(AGENTS_WEAPON, -1);
    info->level = level;
    std::memset(info->modInstalled, 0, sizeof info->modInstalled);
    for (int32_t m : mods) WEAPON_InstallMod(AGENTS_WEAPON, m, -1);
    controllerType_ = AddWeaponType(AgentController_Class, 1, AGENT_CONTROLLER_SIG);
    droneType_ = AddWeaponType(VaduvUdUzov_Class, droneReserve_, VADUV_SIG);
    if (shots) {
      grenadeType_ = AddWeaponType(AgentsGrenade_Class, shots, AGENTS_GRENADE_SIG);
      laserType_ = AddWeaponType(AgentsLaser_Class, shots, 0);
      rocketType_ = AddWeaponType(AgentsRocket_Class, shots, AGENTS_ROCKET_SIG);
    }
    debrisType_ = AddWeaponType(VaduvUdUzovShrapnel_Class, 3, 0xAC82B193);
    debrisType_->formCount = 3;
    debrisType_->forms[1] = debrisType_->forms[2] = debrisType_->forms[0];
    debrisType_->forms[1].name = 0x358BE029;
    debrisType_->forms[2].name = 0x428CD0BF;
    Build();
  }
  // A walking (or escort) drone at the point, facing +z, activated as the bomb does.
  Moby* Drone(VEC3 at, bool escort = false, int32_t index = 0, bool activate = true) {
    MATRIX4 frame{};
    frame.m[0] = frame.m[5] = frame.m[10] = frame.m[15] = 1.0f;
    Moby* d = VaduvUdUzov_Spawn(&frame, 0, escort, index);
    if (!d) return nullptr;
    d->matrix = frame;
    d->matrix.m[12] = at.x;
    d->matrix.m[13] = at.y;
    d->matrix.m[14] = at.z;
    VaduvUdUzov_State(d)->move.frame = MATRIX3{};
    VaduvUdUzov_State(d)->move.frame.m[0] = VaduvUdUzov_State(d)->move.frame.m[4] =
        VaduvUdUzov_State(d)->move.frame.m[8] = 1.0f;
    VaduvUdUzov_State(d)->move.heading = VEC2{0.0f, 1.0f};
    if (activate) VaduvUdUzov_Activate(d, nullptr);
    VaduvUdUzov_UpdateSearchRadii(d);
    return d;
  }
  // One drone frame as the controller runs it (its target given), then its post-pose callback.
  void Run(Moby* d, Moby* target, int frames = 1, bool posed = true) {
    for (int i = 0; i < frames && (d->flags & MOBY_FLAG_ACTIVE); ++i) {
      VaduvUdUzov_SetTarget(d, target);
      VaduvUdUzov_Update(d, kDt);
      if (posed && (d->flags & MOBY_FLAG_ACTIVE)) VaduvUdUzov_PostPose(d);
    }
  }
  static VEC3 At(const Moby* m) { return V3(m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]); }
  void HeroIsGadwick() { hero().heroMoby->type->name = AGENT_HERO_SIG; }
  uint32_t droneReserve_ = 4;
  MobyType* controllerType_ = nullptr;
  MobyType* droneType_ = nullptr;
  MobyType* grenadeType_ = nullptr;
  MobyType* laserType_ = nullptr;
  MobyType* rocketType_ = nullptr;
  MobyType* debrisType_ = nullptr;
};

}  // namespace agentsrig
