#include "ENGINE/audio_stubs.h"

#include "CORE/stub_recorder.h"

void SND_Update(const MATRIX4*, const MATRIX4*) { STUB_Call("SND_Update"); }
void SND_Shutdown() { STUB_Call("SND_Shutdown"); }

void VID_Update() { STUB_Call("VID_Update"); }
void VID_Stop() { STUB_Call("VID_Stop"); }
void VID_VolMemCallback() { STUB_Call("VID_VolMemCallback"); }

void SND_SetListenerParam(float) {}
void SND_SetMusicVolume(float) {}
void SND_ResetSoundSignatureTimes(void*) {}
