// test-labels: weapons gloves
#include "MOBYS/SwarmManager/SwarmManager.h"

#include <gtest/gtest.h>

#include "MOBYS/ExplosiveBee/ExplosiveBee.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

class SwarmManagerTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = 0x101;
    swarmType_ = AddWeaponType(SwarmManager_Class, 3, SWARM_MANAGER_SIG);
    beeType_ = AddWeaponType(ExplosiveBee_Class, 10, EXPLOSIVE_BEE_SIG);
  }
  void Build() {
    Rig::Build();
    SwarmManager_PreInit(swarmType_);
  }
  static SwarmManagerPrivate* S(Moby* m) { return static_cast<SwarmManagerPrivate*>(m->privateData); }
  // A swarm at the point with five idle (hovering) bees, activated.
  Moby* Swarm(VEC3 at, bool activate = true) {
    Moby* s = SwarmManager_Spawn(nullptr, &hero());
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    const VEC3 below{at.x, at.y - 1.0f, at.z}, dir{0, 0, 1};
    SwarmManager_SetGoal(s, &below);
    for (int32_t i = 0; i < SWARM_MEMBERS; ++i) {
      Moby* bee = ExplosiveBee_Spawn(nullptr, s, &at, &dir, i, 0);
      EXPECT_NE(bee, nullptr);
      bee->state = BEE_HOVER;
      bee->flags |= MOBY_FLAG_OWNER_UPDATES;  // the bees stay put: only the manager's choices count
      SwarmManager_SetSlot(s, bee, i);
    }
    if (activate) SwarmManager_Activate(s);
    return s;
  }
  void Frame(Moby* s) { SwarmManager_Update(s, kDt); }
  MobyType* swarmType_ = nullptr;
  MobyType* beeType_ = nullptr;
};

TEST_F(SwarmManagerTest, RecordAndCounts) {
  EXPECT_EQ(SWARM_MANAGER_SIG, SIG_CalcCaseInsensitiveSignature("SwarmManager"));
  EXPECT_EQ(MOBY_FindClass(SWARM_MANAGER_SIG), &SwarmManager_Class);
  Build();
  Moby* a = SwarmManager_Spawn(nullptr, &hero());
  Moby* b = SwarmManager_Spawn(nullptr, &hero());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SwarmManager_GetCount(&hero()), 2);
  EXPECT_EQ(SwarmManager_Spawn(nullptr, &hero()), nullptr);  // at most two per slot
  MOBY_DestroyMoby(a, 1);
  EXPECT_EQ(SwarmManager_GetCount(&hero()), 1);
  EXPECT_NE(SwarmManager_Spawn(nullptr, &hero()), nullptr);
  SwarmManager_ResetCount(&hero());
  EXPECT_EQ(SwarmManager_GetCount(&hero()), 0);
}

// Wakes for an enemy within 6 of the goal; once engaged fights within 15; back to searching
// with nothing within 15.
TEST_F(SwarmManagerTest, WakesWithinSixFightsWithinFifteen) {
  AddTarget({0.0f, 1.0f, 7.2f});
  Build();
  Moby* beyond = Swarm({0.0f, 2.0f, 0.0f});  // its edge 6.8 from the goal
  Moby* near = Swarm({0.0f, 2.0f, 2.5f});
  Frame(beyond);
  Frame(near);
  EXPECT_EQ(beyond->state, SWARM_SEARCHING);
  EXPECT_EQ(near->state, SWARM_ENGAGED);
  // Engaged, the same enemy within 15 keeps it fighting.
  beyond->state = SWARM_ENGAGED;
  Frame(beyond);
  EXPECT_EQ(beyond->state, SWARM_ENGAGED);
  // Nothing within 15: back to searching, its slots cleared.
  const VEC3 away{0.0f, 1.0f, -30.0f};
  SwarmManager_SetGoal(beyond, &away);
  Frame(beyond);
  EXPECT_EQ(beyond->state, SWARM_SEARCHING);
  EXPECT_EQ(S(beyond)->slots[0].kind, SWARM_TARGET_NONE);
}

// The first member goes at once, then one every 13 frames; three enemies give members 0 to 4 the
// enemies 0, 1, 2, 0, 1 of the gathered list; the hero moby is never one.
TEST_F(SwarmManagerTest, ReleasesOneEveryThirteenAndSharesEnemiesInTurn) {
  Moby* e[3] = {AddTarget({2.0f, 1.0f, 2.0f}), AddTarget({-2.0f, 1.0f, 2.0f}), AddTarget({0.0f, 1.0f, 3.0f})};
  AddHeroMoby({1.0f, 0.0f, 0.0f});
  Build();
  hero().heroMoby->type->kind = 1;  // an enemy's kind: still never a target
  Moby* s = Swarm({0.0f, 2.0f, 0.0f});
  std::vector<uint32_t> released;
  for (int f = 1; f <= 60; ++f) {
    const uint32_t before = S(s)->released;
    Frame(s);
    if (S(s)->released > before) released.push_back(uint32_t(f));
  }
  EXPECT_EQ(released, (std::vector<uint32_t>{1, 14, 27, 40, 53}));
  const SwarmManagerPrivate* p = S(s);
  for (int i = 0; i < SWARM_MEMBERS; ++i) {
    EXPECT_EQ(p->slots[i].kind, SWARM_TARGET_MOBY);
    EXPECT_NE(p->slots[i].moby, hero().heroMoby);
  }
  EXPECT_EQ(p->slots[3].moby, p->slots[0].moby);
  EXPECT_EQ(p->slots[4].moby, p->slots[1].moby);
  EXPECT_NE(p->slots[0].moby, p->slots[1].moby);
  EXPECT_NE(p->slots[1].moby, p->slots[2].moby);
  EXPECT_NE(p->slots[0].moby, p->slots[2].moby);
  for (Moby* m : e) EXPECT_TRUE(m == p->slots[0].moby || m == p->slots[1].moby || m == p->slots[2].moby);
  // The released idle bees took their slot's enemy to attack.
  const auto* bee = static_cast<ExplosiveBeePrivate*>(p->bees[0]->privateData);
  EXPECT_EQ(bee->target.moby, p->slots[0].moby);
  EXPECT_EQ(bee->mode, SWARM_MODE_ATTACK);
}

// With the fetch mod and no enemy near: health first, then ammunition, each find to one member.
TEST_F(SwarmManagerTest, FetchModFindsHealthThenAmmunition) {
  Moby* ammo = AddTarget({3.0f, 0.5f, 0.0f}, 0);
  Moby* health = AddTarget({-3.0f, 0.5f, 0.0f}, 0);
  Moby* far = AddTarget({0.0f, 0.5f, 20.0f}, 0);
  Build();
  ammo->type->name = 0x23823240;    // PowerupAmmo
  health->type->name = 0x804865E2;  // PowerupHealth
  far->type->name = 0x804865E2;
  WEAPON_InstallMod(HIVE_MINE_WEAPON, 13, -1);
  Moby* s = Swarm({0.0f, 2.0f, 0.0f});
  Frame(s);  // searching: nothing to fight, so it collects
  ASSERT_EQ(s->state, SWARM_COLLECTING);
  const SwarmManagerPrivate* p = S(s);
  EXPECT_EQ(p->slots[0].moby, health);
  EXPECT_EQ(p->slots[1].moby, ammo);
  for (int i = 2; i < SWARM_MEMBERS; ++i) EXPECT_EQ(p->slots[i].kind, SWARM_TARGET_NONE) << i;
  EXPECT_EQ(static_cast<ExplosiveBeePrivate*>(p->bees[0]->privateData)->mode, SWARM_MODE_FETCH);
  // Everything in reach already held: back to searching with the slots cleared for a frame.
  Frame(s);
  EXPECT_EQ(s->state, SWARM_SEARCHING);
  EXPECT_EQ(S(s)->slots[0].kind, SWARM_TARGET_NONE);
}

// The last member's end destroys the swarm and lowers the count; dismissal sets the bees to 12.
TEST_F(SwarmManagerTest, EndsWhenAllMembersAreGone) {
  Build();
  Moby* s = Swarm({0.0f, 2.0f, 0.0f});
  Moby* bee0 = S(s)->bees[0];
  for (int i = 0; i < 4; ++i) SwarmManager_KillMember(s, i);
  EXPECT_TRUE(s->flags & MOBY_FLAG_ACTIVE);
  SwarmManager_DismissBees(s);
  EXPECT_EQ(S(s)->bees[4]->state, BEE_DISMISSED);
  EXPECT_NE(bee0->state, BEE_DISMISSED);  // already gone: not dismissed again
  SwarmManager_KillMember(s, 4);
  EXPECT_EQ(SwarmManager_GetCount(&hero()), 0);
  EXPECT_TRUE(!(s->flags & MOBY_FLAG_ACTIVE) || (s->flags & MOBY_FLAG_DYING));
}

}  // namespace
