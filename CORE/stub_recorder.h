// Calls into subsystems that are not built yet land in empty functions, one file per subsystem
// (the *_stubs files), which that subsystem's own work replaces. Each empty function reports
// its name, and up to two of its arguments, to an optional recorder. Tests set the recorder to
// see which of them ran and in which order, and the recorder's answer becomes the empty
// function's result; with no recorder every empty function answers 0 (null, 0.0, false).
#pragma once
#include <cstdint>
#include <cstring>

using StubRecorder = int32_t (*)(const char* name, int32_t argCount, int32_t a, int32_t b);

// Null by default; set only by tests.
extern StubRecorder STUB_Recorder;

inline int32_t STUB_Call(const char* name) {
  return STUB_Recorder ? STUB_Recorder(name, 0, 0, 0) : 0;
}
inline int32_t STUB_Call(const char* name, int32_t a) {
  return STUB_Recorder ? STUB_Recorder(name, 1, a, 0) : 0;
}
inline int32_t STUB_Call(const char* name, int32_t a, int32_t b) {
  return STUB_Recorder ? STUB_Recorder(name, 2, a, b) : 0;
}
// A float argument is reported by its bits, so that a test can check the exact value passed.
inline int32_t STUB_FloatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
