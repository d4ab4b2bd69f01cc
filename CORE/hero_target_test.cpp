// test-labels: moby
#include "CORE/hero_target.h"

#include <gtest/gtest.h>

#include "ENGINE/moby.h"
#include "ENGINE/trigger.h"

namespace {

// Holds the arguments of the latest hook call and a running count, so a test can also prove that
// no call was made.
struct DamageCall {
  Moby* moby;
  int32_t kind, weapon;
  VEC4 point;
  Moby* source;
  float amount;
  int calls;
} damage;

int32_t RecordDamage(Moby* moby, int32_t kind, int32_t weapon, const VEC4* point, const VEC4*, Moby* source,
                     float amount) {
  // The old count is read before the assignment replaces the whole struct.
  damage = {moby, kind, weapon, *point, source, amount, damage.calls + 1};
  // An arbitrary value other than -1, to show that HERO_ApplyDamage passes the hook's result back.
  return 3;
}

TEST(HeroTarget, ResetClearsAllButScaleAndMoby) {
  Moby decoy{};
  VEC4 p{1, 2, 3, 1};
  HERO_SetPosition(&p);
  HERO_SetTargetKind(1);
  HERO_SetTargetScale(0.5f);
  HERO_SetMoby(&decoy);
  VEC4 d{1, 0, 0, 0};
  HERO_SetVelocity(&d, 7.0f);
  // Every field was given a non-default value above, apart from the frame, so a field the reset
  // skipped would show.
  HERO_ResetTargetRecord();
  VEC4 out{9, 9, 9, 9};
  HERO_GetPosition(&out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.w, 0.0f);
  const HeroTarget* t = HERO_GetPositionPtr();
  EXPECT_EQ(t->kind, 0);
  EXPECT_EQ(t->directionValue, 0.0f);
  EXPECT_EQ(t->direction.z, 1.0f);
  EXPECT_EQ(t->frame.m[0], 1.0f);
  EXPECT_EQ(t->frame.m[1], 0.0f);
  EXPECT_EQ(t->scale, 0.5f);
  EXPECT_EQ(t->moby, &decoy);
  // The record outlives this test and must not keep the address of a local moby.
  HERO_SetMoby(nullptr);
}

TEST(HeroTarget, DamageGoesToThePublishedMobyWithTheRaisedPoint) {
  VEC4 point{3, 4, 5, 1};
  VEC4 dir{0, 0, 1, 0};
  HERO_SetMoby(nullptr);
  EXPECT_EQ(HERO_ApplyDamage(1, 1, &point, &dir, nullptr, 10, 1.5f), -1);  // nothing published

  // Value-initialised, so its damage hook is null: a moby with a type but no hook must give -1 as
  // well.
  MobyType noHook{};
  Moby plain{};
  plain.type = &noHook;
  HERO_SetMoby(&plain);
  damage = {};
  EXPECT_EQ(HERO_ApplyDamage(1, 1, &point, &dir, nullptr, 10, 1.5f), -1);
  EXPECT_EQ(damage.calls, 0);

  MobyType hooked{};
  hooked.damage = RecordDamage;
  Moby decoy{}, enemy{};
  decoy.type = &hooked;
  HERO_SetMoby(&decoy);
  EXPECT_EQ(HERO_ApplyDamage(2, 1, &point, &dir, &enemy, 10, 1.5f), 3);
  EXPECT_EQ(damage.calls, 1);
  EXPECT_EQ(damage.moby, &decoy);
  EXPECT_EQ(damage.kind, 2);
  EXPECT_EQ(damage.source, &enemy);
  // 4 plus the height of 1.5; x is not changed.
  EXPECT_EQ(damage.point.y, 5.5f);
  EXPECT_EQ(damage.point.x, 3.0f);
  EXPECT_EQ(point.y, 4.0f);  // the caller's point is left alone
  HERO_SetMoby(nullptr);
}

TEST(HeroTarget, InsideTriggerTestsThePublishedPosition) {
  TriggerVolume box{};
  // Elements 0, 5, 10 and 15 are the diagonal, which makes both matrices the identity.
  for (int i = 0; i < 4; ++i) box.world.m[i * 5] = box.toUnit.m[i * 5] = 1.0f;
  // With identity matrices, 0.5 lies within the volume and 2 on x lies outside.
  VEC4 in{0.5f, 0, 0.5f, 1}, out{2, 0, 0, 1};
  HERO_SetPosition(&in);
  EXPECT_EQ(HERO_IsInsideTrigger(&box), 1);
  HERO_SetPosition(&out);
  EXPECT_EQ(HERO_IsInsideTrigger(&box), 0);
}

TEST(HeroTarget, LeanSpringsFollowTheMovementAndStoreIt) {
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  HeroLeanSprings lean;
  HERO_InitLeanSprings(&lean, &m);
  EXPECT_EQ(lean.x, 0.0f);
  EXPECT_FLOAT_EQ(lean.heading, MATH_HALF_PI);  // atan2(row 2 z, row 2 x) of the z axis
  for (float f : lean.springs) EXPECT_EQ(f, 0.0f);
  for (int frame = 1; frame <= 60; ++frame) {
    // 0.2 stays below the limit of 1 unit per frame, so the spring's target is 0.2 itself.
    m.m[14] = 0.2f * frame;  // forward along z at 0.2 a frame
    HERO_UpdateLeanSprings(&lean, &m);
  }
  // 60 frames of 0.2 make 12, the position stored by the last update.
  EXPECT_FLOAT_EQ(lean.z, 12.0f);
  // Each frame shrinks the spring's decay factor to about 0.67 of its value, so after 60 frames
  // the remaining error is far below the tolerance.
  EXPECT_NEAR(lean.springs[0], 0.2f, 1e-3f);  // settled on the forward speed
  EXPECT_NEAR(lean.springs[2], 0.0f, 1e-6f);
}

}  // namespace
