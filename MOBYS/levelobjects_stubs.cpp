#include "MOBYS/levelobjects_stubs.h"

#include "CORE/stub_recorder.h"

