#include "ENGINE/audio_stubs.h"

#include "CORE/stub_recorder.h"
