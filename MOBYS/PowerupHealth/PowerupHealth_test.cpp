// test-labels: crates
// The health orb on level data: healing, a hero at full health, a health crate broken beside a
// hurt hero, the sparks' flight and fade, and freeing only the sprites that were made.
#include "MOBYS/PowerupHealth/PowerupHealth.h"

#include <gtest/gtest.h>

#include "CORE/Player/player.h"
#include "EFFECTS/fx_test_support.h"
#include "MOBYS/Crate/crate_test_level.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

using cratetest::Place;

// Each test starts with a hero at full health, 10 of 10, standing one unit from the spot where
// GroundOrb puts the orb, so a test only has to lower his health to make the orb collectable.
class HealthOrb : public cratetest::CrateLevel {
 protected:
  void SetUp() override {
    CrateLevel::SetUp();
    heroObject.initStamp = 1;
    heroObject.maxHealth = 10.0f;
    heroObject.health = 10.0f;
    PlaceHero(5, 0, 6);
  }
  void TearDown() override {
    heroObject.initStamp = 0;
    CrateLevel::TearDown();
  }
  void Load(const std::string& scene) {
    ErrCapture quiet;
    LoadCrates(scene);
  }
  // Sets the state by hand, which skips the parked and falling stages; the next Play is the first
  // frame in which the orb can be collected.
  Moby* GroundOrb() {
    Load(Place("orb", "PowerupHealth", 5, 0, 5));
    Moby* orb = MobyNamed("orb");
    orb->state = HEALTH_GROUND;
    return orb;
  }
};

// A fifth of 10 is 2: from 5 the hero reaches 7, from 9.5 the sum 11.5 is cut to 10, and at 10 the
// orb stays on the ground.
TEST_F(HealthOrb, HealsAFifthOfTheMaximumNeverPastItAndIsIgnoredAtFullHealth) {
  struct Case {
    float health, after;
    uint8_t state;
  };
  for (const Case& c : {Case{5.0f, 7.0f, HEALTH_FLYING}, Case{9.5f, 10.0f, HEALTH_FLYING},
                        Case{10.0f, 10.0f, HEALTH_GROUND}}) {
    SCOPED_TRACE(c.health);
    Moby* orb = GroundOrb();
    heroObject.health = c.health;
    Play(1);
    EXPECT_FLOAT_EQ(heroObject.health, c.after);
    EXPECT_EQ(orb->state, c.state);
    // Rebuilds the level by hand for the next case; the SetUp of the last round is matched by the
    // fixture's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(HealthOrb, AFullHealthHeroLeavesItAndOnceHurtItFlies) {
  Moby* orb = GroundOrb();
  Play(30);
  EXPECT_EQ(orb->state, HEALTH_GROUND);
  heroObject.health = 4.0f;
  Play(1);
  EXPECT_EQ(orb->state, HEALTH_FLYING);
  EXPECT_EQ(PowerupHealth_Owner(orb), &heroObject);
}

TEST_F(HealthOrb, AHealthCrateBrokenBesideAHurtHeroHealsInThatFrame) {
  Load(Place("health", "CrateHealth", 5, 0, 5));
  Play(2);
  auto* p = static_cast<CrateHealthPvars*>(MobyNamed("health")->pvars);
  ASSERT_NE(p->pPowerup, nullptr);
  // Kept before the hit, because the crate clears its own pointer when it lets the orb go.
  Moby* orb = p->pPowerup;
  heroObject.health = 5.0f;
  Hit(MobyNamed("health"));
  // No Play stands between Hit and these checks, so the heal must be done by the time Hit returns.
  EXPECT_FLOAT_EQ(heroObject.health, 7.0f);
  EXPECT_EQ(orb->state, HEALTH_FLYING);
  EXPECT_EQ(p->pPowerup, nullptr);
}

TEST_F(HealthOrb, AHealthCrateBrokenAwayFromTheHeroThrowsItsOrb) {
  Load(Place("health", "CrateHealth", 5, 0, 5));
  // The hero is hurt here too, so distance alone keeps the orb from flying to him.
  PlaceHero(30, 0, 30);
  heroObject.health = 5.0f;
  Play(2);
  Moby* orb = static_cast<CrateHealthPvars*>(MobyNamed("health")->pvars)->pPowerup;
  ASSERT_NE(orb, nullptr);
  Hit(MobyNamed("health"));
  EXPECT_EQ(orb->state, HEALTH_FALLING);
  EXPECT_EQ(static_cast<PowerupHealthPvars*>(orb->pvars)->pParent, nullptr);
  // The limit of 90 frames makes an orb that never lands fail the test instead of hanging it.
  for (int i = 0; i < 90 && orb->state == HEALTH_FALLING; ++i) Play(1);
  EXPECT_EQ(orb->state, HEALTH_GROUND);
  EXPECT_FLOAT_EQ(heroObject.health, 5.0f);
}

TEST_F(HealthOrb, TheSparksFlyFor45FramesAndFadeFor36) {
  Moby* orb = GroundOrb();
  heroObject.health = 5.0f;
  Play(1);
  ASSERT_EQ(orb->state, HEALTH_FLYING);
  // The frame that collects the orb is not counted. After 45 steps of one frame 0.0009 is still
  // left, hence 46.
  int flight = 0;
  while (orb->state == HEALTH_FLYING && flight < 100) {
    Play(1);
    ++flight;
  }
  EXPECT_EQ(flight, 46) << "45.0009 frames: the 46th takes the timer to 0 or below";
  EXPECT_EQ(orb->state, HEALTH_FADING);
  int fade = 0;
  while ((orb->flags & MOBY_FLAG_ACTIVE) && fade < 100) {
    Play(1);
    ++fade;
  }
  EXPECT_EQ(fade, 37) << "36.0007 frames";
}

TEST_F(HealthOrb, DestroyFreesOnlyTheSpritesThatWereMade) {
  {
    Moby* orb = GroundOrb();
    MOBY_DestroyMoby(orb, 0);  // no sprite was made: nothing to free
    EXPECT_FALSE(orb->flags & MOBY_FLAG_ACTIVE);
  }
  TearDown();
  SetUp();
  fxtest::ParticleMemory();
  Moby* orb = GroundOrb();
  Play(1);
  auto* p = static_cast<PowerupHealthPvars*>(orb->pvars);
  ASSERT_NE(p->pSphereParticle, nullptr) << "the orb's sprites are made on first need";
  ASSERT_NE(p->pGlowParticle2, nullptr);
  MOBY_DestroyMoby(orb, 0);
  // The pointers are read after the destroy, so this relies on the pvars block outliving the
  // active orb.
  EXPECT_EQ(p->pSphereParticle, nullptr);
  EXPECT_EQ(p->pSphereParticle2, nullptr);
  EXPECT_EQ(p->pGlowParticle, nullptr);
  EXPECT_EQ(p->pGlowParticle2, nullptr);
  for (FX_QuadPrimitive* s : p->pTrail) EXPECT_EQ(s, nullptr);
  PAR_Shutdown();
}

}  // namespace
