/*
 * Gives callers a definition to link against; the argument is ignored.
 */
#include "ENGINE/sound_pending.h"

void SND_ResetSoundSignatureTimes(void*) {}
