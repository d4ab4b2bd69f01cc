/*
 * Gives the registry's two calls empty bodies, so callers link.
 */
#include "ENGINE/UTIL/texture_pending.h"

void TEX_Reset(void) {}
void TEX_ResetBinding(void) {}
