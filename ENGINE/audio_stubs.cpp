/*
 * Records each movie-player call by name; a level-movie request also finishes inside the call
 * itself, before control returns to the caller.
 */
#include "ENGINE/audio_stubs.h"

#include "CORE/stub_recorder.h"

void VID_Update() { STUB_Call("VID_Update"); }
void VID_Stop() { STUB_Call("VID_Stop"); }
void VID_VolMemCallback() { STUB_Call("VID_VolMemCallback"); }

void VID_RequestLevelMovie(int32_t letterIndex, bool, VID_Callback done, VID_Callback, void* data, int32_t, bool) {
  STUB_Call("VID_RequestLevelMovie", letterIndex);
  if (done) done(data);
}
