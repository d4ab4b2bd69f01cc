/*
 * Frees room for a pickup when a plain spawn fails, and ages pickups while they fall. The retry
 * follows the destroy in the same call and again uses the source's matrix.
 */
#include "MOBYS/PowerupAmmo/Pickup.h"

#include "CORE/Player/player.h"
#include "CORE/frame_timing.h"
#include "ENGINE/moby.h"

Moby* MOBY_SpawnRecycling(MobyType* type, Signature form, Moby* source) {
  if (!type) return nullptr;
  if (Moby* m = MOBY_SpawnMoby(type, form, &source->matrix, 255)) return m;
  const float hx = heroObject.matrix.m[12], hy = heroObject.matrix.m[13], hz = heroObject.matrix.m[14];
  Moby* chosen = nullptr;
  float farthest = -1.0f;
  for (uint32_t i = 0; i < type->instanceCount; ++i) {
    Moby* m = &type->instances[i];
    if (m->state == 3 || m->state == 4 || m->state == 5) continue;  // flying to the hero, collected, dying
    const float dx = m->matrix.m[12] - hx, dy = m->matrix.m[13] - hy, dz = m->matrix.m[14] - hz;
    const float sq = dx * dx + dy * dy + dz * dz;
    // Strictly greater, so of equally far instances the lowest index wins. The start value of -1
    // lets one at distance zero qualify.
    if (sq > farthest) {
      farthest = sq;
      chosen = m;
    }
  }
  if (!chosen) return nullptr;
  MOBY_DestroyMoby(chosen, 1);
  // The destroy can leave the instance flagged as dying, so that state is cleared before the
  // retry.
  if (chosen->flags & MOBY_FLAG_DYING) MOBY_ClearDeathState(chosen);
  return MOBY_SpawnMoby(type, form, &source->matrix, 255);
}

Moby* MOBY_SpawnByClassRecycling(Signature typeSignature, Signature form, Moby* source) {
  const MobyLevel* level = MOBY_GetLevel();
  for (uint32_t t = 0; level && t < level->typeCount; ++t)
    if (level->types[t].name == typeSignature) return MOBY_SpawnRecycling(&level->types[t], form, source);
  return nullptr;
}

int32_t Pickup_Expire(Moby* moby) {
  moby->unk70 += TIMER_GetFrameSeconds();
  // Exactly 5.0 still lives. After a result of 1 the caller must leave the moby alone.
  if (moby->unk70 <= 5.0f) return 0;
  MOBY_DestroyMoby(moby, 1);
  return 1;
}
