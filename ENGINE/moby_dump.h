// A text dump of the level's mobys for headless runs: one line for the hero target, then one per
// placed moby whose type has a registered class, in moby order. Later fields may be appended to
// the lines; the leading ones stay.
#pragma once
#include <cstdint>
#include <cstdio>

// Writes the dump of the current frame to out (stdout when null).
void MOBY_PrintDump(uint32_t frame, FILE* out = nullptr);
