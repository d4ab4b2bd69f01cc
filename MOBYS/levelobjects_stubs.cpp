#include "MOBYS/levelobjects_stubs.h"

#include "CORE/stub_recorder.h"

void RIDE_ForceKind5() { STUB_Call("RIDE_ForceKind5"); }
