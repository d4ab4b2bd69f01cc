// Calls into the texture registry made before it is built. Each is an empty function here until
// the registry's own code replaces this file.
#pragma once
#include <cstdint>

// Empties the registry and registers the built-in picture (level boot).
void TEX_Reset(void);
// Forgets the bound texture, so that the next bind is written.
void TEX_ResetBinding(void);
// The texture slot of a texture asset (its GIM data follows the asset record); a null asset gives
// the slot of no texture. Reports to the stub recorder, which answers the slot (0 without one).
int32_t TEX_RegisterAsset(void* asset);
