#include "ENGINE/audio_stubs.h"

#include "CORE/stub_recorder.h"

void SND_Update(const MATRIX4*, const MATRIX4*) { STUB_Call("SND_Update"); }
void SND_Shutdown() { STUB_Call("SND_Shutdown"); }

void VID_Update() { STUB_Call("VID_Update"); }
void VID_Stop() { STUB_Call("VID_Stop"); }
void VID_VolMemCallback() { STUB_Call("VID_VolMemCallback"); }

GDE_Sound* SND_Fixup(uint32_t signature, SND_AssetFinder) {
  return reinterpret_cast<GDE_Sound*>(intptr_t(STUB_Call("SND_Fixup", int32_t(signature))));
}
void SND_FixupSoundSignatures(void* list, SND_AssetFinder) {
  STUB_Call("SND_FixupSoundSignatures", int32_t(reinterpret_cast<uintptr_t>(list)));
}
void SND_SetListenerParam(float) {}
void SND_SetMusicVolume(float) {}
void SND_ResetSoundSignatureTimes(void*) {}
