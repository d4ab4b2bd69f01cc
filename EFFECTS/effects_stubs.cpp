#include "EFFECTS/effects_stubs.h"

#include "CORE/stub_recorder.h"

