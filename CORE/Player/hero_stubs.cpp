#include "CORE/Player/hero_stubs.h"


#include "CORE/stub_recorder.h"
#include "ENGINE/moby.h"









