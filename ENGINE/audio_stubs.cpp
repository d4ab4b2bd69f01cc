#include "ENGINE/audio_stubs.h"

#include "CORE/stub_recorder.h"

void VID_Update() { STUB_Call("VID_Update"); }
void VID_Stop() { STUB_Call("VID_Stop"); }
void VID_VolMemCallback() { STUB_Call("VID_VolMemCallback"); }

void SND_StopAllStreams() { STUB_Call("SND_StopAllStreams"); }

int32_t SND_PlayAt(GDE_Sound* sound, const VEC3*, SND_Positional**, float) {
  return sound ? STUB_Call("SND_PlayAt") : 0;
}
