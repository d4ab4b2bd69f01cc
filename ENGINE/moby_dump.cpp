/*
 * Prints the hero's position, the bolt counters and the level's mobys as text in one call, reading
 * the game state as it stands at that moment.
 */
#include "ENGINE/moby_dump.h"

#include "CORE/hero_target.h"
#include "CORE/level_backup.h"
#include "ENGINE/moby.h"
#include "SHARED/signature.h"

void MOBY_PrintDump(uint32_t frame, FILE* out) {
  if (!out) out = stdout;
  VEC4 hero;
  HERO_GetPosition(&hero);
  std::fprintf(out, "moby-dump frame %u hero %.3f %.3f %.3f bolts %u %u\n", unsigned(frame), double(hero.x),
               double(hero.y), double(hero.z), unsigned(LEVEL_GetBoltsSpawned()), unsigned(LEVEL_GetBoltsCollected()));
  const MobyLevel* level = MOBY_GetLevel();
  // Without a level the loop does not start, and the dump is the hero line alone.
  for (uint32_t i = 0; level && i < level->mobyCount; ++i) {
    const Moby& m = level->mobys[i];
    if (!m.type || !m.type->mobyClass) continue;
    std::fprintf(out, "moby %s %s state %u %u flags 0x%08X pos %.3f %.3f %.3f\n", BOG_SignatureName(m.uid),
                 m.type->mobyClass->name, unsigned(m.state), unsigned(m.unk46), unsigned(m.flags),
                 double(m.matrix.m[12]), double(m.matrix.m[13]), double(m.matrix.m[14]));
  }
  // Flushed so that the lines reach the stream's reader even while the run goes on.
  std::fflush(out);
}
