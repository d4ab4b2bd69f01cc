/*
 * Defines the one recorder pointer that every STUB_Call reads.
 */
#include "CORE/stub_recorder.h"

StubRecorder STUB_Recorder = nullptr;
