// Calls into the audio subsystem made before it is built. Each is an empty function here until
// the audio code replaces this file with its own.
#pragma once

// Clears the last-played time of every sound of a sound signature table (the table's data).
void SND_ResetSoundSignatureTimes(void* table);
