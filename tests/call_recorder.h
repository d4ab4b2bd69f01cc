// A recorder of calls for the tests: test doubles of hooks and callbacks report their name and up
// to two of their arguments to it, so that a test sees which of them ran and in which order; the
// recorder's answer becomes the double's result. With no recorder every call answers 0.
#pragma once
#include <cstdint>
#include <cstring>

using CallRecorder = int32_t (*)(const char* name, int32_t argCount, int32_t a, int32_t b);

// Null by default; set only by tests.
inline CallRecorder CALL_Recorder = nullptr;

inline int32_t CALL_Record(const char* name) {
  return CALL_Recorder ? CALL_Recorder(name, 0, 0, 0) : 0;
}
inline int32_t CALL_Record(const char* name, int32_t a) {
  return CALL_Recorder ? CALL_Recorder(name, 1, a, 0) : 0;
}
inline int32_t CALL_Record(const char* name, int32_t a, int32_t b) {
  return CALL_Recorder ? CALL_Recorder(name, 2, a, b) : 0;
}
// A float argument is reported by its bits, so that a test can check the exact value passed.
inline int32_t CALL_FloatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
