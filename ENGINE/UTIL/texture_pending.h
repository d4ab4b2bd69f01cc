// Calls into the texture registry made before it is built. Each is an empty function here until
// the registry's own code replaces this file.
#pragma once

// Empties the registry and registers the built-in picture (level boot).
void TEX_Reset(void);
// Forgets the bound texture, so that the next bind is written.
void TEX_ResetBinding(void);
