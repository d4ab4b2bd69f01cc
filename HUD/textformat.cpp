/*
 * Fills printf-style conversions in a text from typed arguments, without handing the text itself
 * to printf. HUD_FormatText walks the format once, sending plain characters and unfilled
 * conversions to Out as they stand. For a number it rebuilds a small directive from the parts it
 * has checked and gives that to snprintf; texts are padded and cut by hand. Out alone enforces the
 * buffer's size, so the walk runs to the end of the format even when the buffer is full.
 */
#include "HUD/textformat.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxField = 64;  // widths and precisions beyond this are cut to it

struct Out {
  char* to;
  uint32_t size, n;
  // Keeps one byte back for the terminator: size 8 takes 7 bytes, and the rest is dropped.
  void Put(const char* text, size_t len) {
    for (size_t i = 0; i < len && n + 1 < size; ++i) to[n++] = text[i];
  }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at p into *value (cut to kMaxField); false when there are none.
bool Number(const char*& p, int* value) {
  if (!IsDigit(*p)) return false;
  int v = 0;
  // Once v reaches 64 it stays there, so a digit string of any length is consumed without
  // overflow: "999" goes 9, 99, 64.
  for (; IsDigit(*p); ++p) v = v >= kMaxField ? kMaxField : v * 10 + (*p - '0');
  *value = v > kMaxField ? kMaxField : v;
  return true;
}

HudFormatArg::Kind KindOf(char conversion, bool* known) {
  *known = conversion != 0;
  // Zero must be caught first, because strchr finds the terminator of its own list and would call
  // it known.
  if (!*known) return HudFormatArg::kInt;
  if (std::strchr("diuxXoc", conversion)) return HudFormatArg::kInt;
  if (std::strchr("eEfFgG", conversion)) return HudFormatArg::kFloat;
  if (conversion == 's') return HudFormatArg::kText;
  *known = false;
  return HudFormatArg::kInt;
}

}  // namespace

uint32_t HUD_FormatText(char* out, uint32_t size, const char* format, const HudFormatArg* args, uint32_t count) {
  if (!out || size == 0) return 0;
  Out o{out, size, 0};
  uint32_t next = 0;
  for (const char* p = format ? format : ""; *p;) {
    if (*p != '%') {
      o.Put(p++, 1);
      continue;
    }
    if (p[1] == '%') {
      o.Put("%", 1);
      p += 2;
      continue;
    }
    // One conversion: flags, width, precision, length, conversion character.
    const char* start = p++;
    char directive[32] = "%";
    size_t s = 1;
    while (*p && std::strchr("-+ #0", *p)) {
      // At most 7 flags are kept and further ones skipped, which leaves room in directive for
      // two-digit width and precision.
      if (s < 8) directive[s++] = *p;
      ++p;
    }
    bool star = false;
    int width = -1, precision = -1;
    if (*p == '*') star = true, ++p;
    else Number(p, &width);
    if (*p == '.') {
      ++p;
      if (*p == '*') star = true, ++p;
      else if (!Number(p, &precision)) precision = 0;
    }
    while (*p && std::strchr("hlLqjzt", *p)) ++p;
    const char conversion = *p;
    // At the end of the text p stays on the terminator, so a lone '%' is copied and the loop ends.
    if (conversion) ++p;
    bool known = false;
    const HudFormatArg::Kind kind = KindOf(conversion, &known);
    const HudFormatArg* arg = known && next < count ? &args[next] : nullptr;
    // Unknown conversions such as "%n" take no argument, so "%n%d" with 4 gives "%n4".
    if (known) ++next;
    if (star || !arg || arg->kind != kind) {
      o.Put(start, size_t(p - start));
      continue;
    }
    if (kind == HudFormatArg::kText) {
      // Texts are placed here, not by snprintf, so that a long one is cut only by the buffer.
      const char* text = arg->s ? arg->s : "";
      size_t len = std::strlen(text);
      if (precision >= 0 && size_t(precision) < len) len = size_t(precision);
      const size_t pad = width > int(len) ? size_t(width) - len : 0;
      const bool left = std::memchr(directive, '-', s) != nullptr;
      for (size_t i = 0; i < pad && !left; ++i) o.Put(" ", 1);
      o.Put(text, len);
      for (size_t i = 0; i < pad && left; ++i) o.Put(" ", 1);
      continue;
    }
    if (conversion == 'c' && (arg->i & 0xFF) == 0) continue;  // no terminator inside the text
    if (width >= 0) s += size_t(std::snprintf(directive + s, sizeof directive - s, "%d", width));
    if (precision >= 0) s += size_t(std::snprintf(directive + s, sizeof directive - s, ".%d", precision));
    // Length modifiers are left out: "%ld" becomes "%d", matching the int passed below.
    directive[s++] = conversion;
    directive[s] = 0;
    char piece[2 * kMaxField + 320];  // the widest float a 64-digit precision gives
    int len = 0;
    if (kind == HudFormatArg::kFloat) {
      len = std::snprintf(piece, sizeof piece, directive, double(arg->f));
    } else if (conversion == 'd' || conversion == 'i' || conversion == 'c') {
      len = std::snprintf(piece, sizeof piece, directive, int(arg->i));
    } else {
      len = std::snprintf(piece, sizeof piece, directive, unsigned(arg->i));
    }
    // snprintf returns the length it wanted, which may exceed what piece holds.
    if (len > 0) o.Put(piece, size_t(len) < sizeof piece ? size_t(len) : sizeof piece - 1);
  }
  out[o.n] = 0;
  return o.n;
}
