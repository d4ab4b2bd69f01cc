// For the VeruvEvizez tests: the weapon rig with the VeruvEvizez type, the hero in a stance that
// keeps the weapon out (35), its moby out of the beam's way, and one frame that runs the play
// update and the weapon's draw hook (the visibility pass runs it on an animated weapon moby).
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/actor.h"
#include "ENGINE/anim_types.h"
#include "MOBYS/VeruvEvizez/VeruvEvizez.h"
#include "MOBYS/weapon_test_rig.h"

namespace veruvtest {

constexpr uint32_t kFire = 0x2000;
constexpr float kDeg = 3.14159265f / 180.0f;

class VeruvRig : public weaponrig::Rig {
 protected:
  // The beam's actor classes live in its moby's private block: the pool's list of classes is
  // emptied with each test's world, or it would still link the last test's blocks.
  void SetUp() override {
    weaponrig::Rig::SetUp();
    ACTOR_Reset();
  }
  void TearDown() override {
    ACTOR_Reset();
    weaponrig::Rig::TearDown();
  }
  void Ready(int32_t level = 0, bool pierce = false, bool ricochet = false) {
    WEAPON_SetLevel(VERUV_WEAPON, uint32_t(level), -1);
    W().ammo = 200;
    W().modInstalled[0] = pierce;
    W().modInstalled[1] = ricochet;
    type_ = AddWeaponType(VeruvEvizez_Class, 1, VERUV_SIG);
    // Active, both primitive sets, an enemy: what the aim search, the sphere and the side rays ask.
    defaultGridFlags_ = heroGridFlags_ = 0x981;
  }
  Moby* Take() {
    Build();
    // The hero moby stays in the grid but out of the beam's path.
    hero().heroMoby->matrix.m[13] = -50.0f;
    hero().state = 35;
    hero().flags |= PF_UPDATE_ENABLED;
    m_ = Hold(VERUV_WEAPON);
    EXPECT_NE(m_, nullptr);
    return m_;
  }
  // One frame with these buttons held.
  void Frame(uint32_t pad) {
    hero().padHeld = pad;
    Step(1);
    if (!m_->mixer || m_->mixer->postPoseHook != VeruvEvizez_DrawHook) VeruvEvizez_DrawHook(m_);
  }
  // Holds fire until the beam is up (five updates from idle).
  void Fire(uint32_t frames = 5) {
    for (uint32_t i = 0; i < frames; ++i) Frame(kFire);
  }
  // Frames of fire until the beam has stopped growing.
  void Grow(uint32_t frames = 16) { Fire(frames); }
  static WeaponInfo& W() { return *WEAPON_GetInfo(VERUV_WEAPON, -1); }
  VeruvEvizezPrivate* V() { return static_cast<VeruvEvizezPrivate*>(m_->privateData); }
  LaserBeam& B() { return V()->beam; }
  uint8_t Sub() const { return m_->unk46; }
  // The hits of one victim.
  std::vector<weaponrig::Hit> HitsOf(const Moby* m) const {
    std::vector<weaponrig::Hit> out;
    for (const weaponrig::Hit& h : hits_)
      if (h.victim == m) out.push_back(h);
    return out;
  }
  MobyType* type_ = nullptr;
  Moby* m_ = nullptr;
};

// The muzzle in the rig: the weapon moby at the hero's eyes, the beam along +z.
constexpr float kBeamX = 0.22f, kBeamY = 1.5f;

}  // namespace veruvtest
