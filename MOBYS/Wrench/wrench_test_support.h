// For the wrench tests: the shared wrench routines replaced by fakes that report to the stub
// recorder.
#pragma once
#include <cstring>

#include "tests/call_recorder.h"
#include "MOBYS/Wrench/Wrench.h"

// The shared wrench routines replaced by fakes that report to the stub recorder, so that these
// tests see the wrench's own decisions: the throw flight answers "back in the hand" with the
// recorder's answer, and the swing segment is four points at the wrench.
inline const WrenchSharedOps kRecordedRoutines = {
    [](WrenchShared* w) {
      CALL_Record("WrenchShared_Init");
      std::memset(w, 0, sizeof *w);
      w->trailHold = -1;
    },
    [](WrenchShared*, Moby*, Moby*, const VEC3*, uint32_t count, const WrenchCallbacks*, float) {
      return CALL_Record("WrenchShared_SwingStrikes", int32_t(count));
    },
    [](WrenchShared*, Moby*, const MATRIX4*, const VEC3*) { CALL_Record("WrenchShared_StartThrow"); },
    [](WrenchShared*, Moby*, const MATRIX4*, const WrenchThrowParams*) {
      return CALL_Record("WrenchShared_UpdateThrow") != 0;
    },
    [](WrenchShared* w) {
      CALL_Record("WrenchShared_StopThrowSound");
      w->throwSound = nullptr;
    },
    [](WrenchShared*, VEC3* out, Moby* wrench) {
      CALL_Record("WrenchShared_BuildSwingSegment");
      const VEC3 at{wrench->matrix.m[12], wrench->matrix.m[13], wrench->matrix.m[14]};
      for (int i = 0; i < 4; ++i) out[i] = at;
      return 0.25f;
    },
    [](int16_t*, Moby*, Moby*, int32_t trail, int32_t style) {
      return CALL_Record("WrenchShared_DrawSwingTrail", trail, style);
    },
};

