// Filling a database text that holds printf conversions (a message with its error number, a help
// topic with a name) from typed arguments. The text comes from a file, so it is never handed to
// printf: each conversion is read here and filled only when the argument in its place has the
// type it asks for (d i u x X o c take an int; e E f F g G a float; s a text); any other
// conversion, one with no argument left, one whose argument has another type, "%n" and a width or
// precision given as '*' are copied as they stand. A conversion that is not filled still uses up
// its argument, so the later ones keep their places. "%%" gives '%'. Length modifiers (h, l, ll...)
// are read and ignored: every argument is 32 bits. Widths and precisions above 64 are cut to 64.
// The result is cut to the buffer and always terminated.
#pragma once
#include <cstdint>

struct HudFormatArg {
  enum Kind : uint8_t { kInt, kFloat, kText };
  Kind kind;
  int32_t i;
  float f;
  const char* s;

  static HudFormatArg Int(int32_t v) { return {kInt, v, 0.0f, nullptr}; }
  static HudFormatArg Float(float v) { return {kFloat, 0, v, nullptr}; }
  static HudFormatArg Text(const char* v) { return {kText, 0, 0.0f, v}; }
};

// Writes at most size - 1 bytes and a terminator (nothing for a null buffer or size 0); gives the
// number of bytes written before the terminator.
uint32_t HUD_FormatText(char* out, uint32_t size, const char* format, const HudFormatArg* args, uint32_t count);
