#include "ENGINE/audio_stubs.h"

#include "CORE/stub_recorder.h"

void SND_Update(const MATRIX4*, const MATRIX4*) { STUB_Call("SND_Update"); }
void SND_Shutdown() { STUB_Call("SND_Shutdown"); }
void SND_Init() { STUB_Call("SND_Init"); }

void VID_Update() { STUB_Call("VID_Update"); }
void VID_Stop() { STUB_Call("VID_Stop"); }
void VID_VolMemCallback() { STUB_Call("VID_VolMemCallback"); }

// Positional sounds: the recorder's answer stands for the pool's (a record's address, a count).
void SND_LockPositionals() { STUB_Call("SND_LockPositionals"); }
void SND_UnlockPositionals() { STUB_Call("SND_UnlockPositionals"); }
uint32_t SND_GetPositionalCount() { return uint32_t(STUB_Call("SND_GetPositionalCount")); }
SND_Positional* SND_GetPositional(uint32_t index) {
  return reinterpret_cast<SND_Positional*>(intptr_t(STUB_Call("SND_GetPositional", int32_t(index))));
}
int32_t SND_IsLooping(const GDE_Sound* sound) {
  return STUB_Call("SND_IsLooping", int32_t(reinterpret_cast<intptr_t>(sound)));
}
int32_t SND_PositionalIsLooping(const SND_Positional* record) {
  return STUB_Call("SND_PositionalIsLooping", int32_t(reinterpret_cast<intptr_t>(record)));
}
void SND_Stop(SND_Positional* sound, uint8_t flag) {
  STUB_Call("SND_Stop", int32_t(reinterpret_cast<intptr_t>(sound)), flag);
}
SND_Positional* SND_AllocPositional(SND_Positional** handleSlot) {
  SND_Positional* record = reinterpret_cast<SND_Positional*>(intptr_t(STUB_Call("SND_AllocPositional")));
  if (handleSlot) *handleSlot = record;
  return record;
}
void SND_SetupPositional(SND_Positional*, GDE_Sound* sound, SND_Positional**, const VEC3*, uint8_t, uint8_t, uint8_t,
                         float, float, float, float, float, float) {
  STUB_Call("SND_SetupPositional", int32_t(reinterpret_cast<intptr_t>(sound)));
}
int32_t SND_Start(SND_Positional* record) {
  return STUB_Call("SND_Start", int32_t(reinterpret_cast<intptr_t>(record)));
}
void SND_SetScriptVariable(int32_t number, int8_t value) { STUB_Call("SND_SetScriptVariable", number, value); }
GDE_Sound* SND_Fixup(uint32_t signature, SND_AssetFinder) {
  return reinterpret_cast<GDE_Sound*>(intptr_t(STUB_Call("SND_Fixup", int32_t(signature))));
}
void SND_FixupSoundSignatures(void* list, SND_AssetFinder) {
  STUB_Call("SND_FixupSoundSignatures", int32_t(reinterpret_cast<uintptr_t>(list)));
}
void SND_SetListenerParam(float) {}
void SND_SetMusicVolume(float) {}
void SND_ResetSoundSignatureTimes(void*) {}

void SND_StopAll(int32_t flag) { STUB_Call("SND_StopAll", flag); }
void SND_StopAllStreams() { STUB_Call("SND_StopAllStreams"); }

int32_t SND_PlayAt(GDE_Sound* sound, const VEC3*, SND_Positional**, float) {
  return sound ? STUB_Call("SND_PlayAt") : 0;
}
