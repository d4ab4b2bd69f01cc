#include "ENGINE/audio_stubs.h"

#include "CORE/stub_recorder.h"

void VID_Update() { STUB_Call("VID_Update"); }
void VID_Stop() { STUB_Call("VID_Stop"); }
void VID_VolMemCallback() { STUB_Call("VID_VolMemCallback"); }

