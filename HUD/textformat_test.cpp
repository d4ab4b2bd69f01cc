// test-labels: hudtext
// Database texts with printf conversions filled from typed arguments: only conversions matching
// their argument are filled, everything else is text, and the buffer bounds the result.
#include "HUD/textformat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using A = HudFormatArg;

TEST(TextFormat, ConversionsAreFilledOnlyFromArgumentsOfTheirType) {
  struct Case {
    const char* format;
    std::vector<A> args;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"Error %d: %s", {A::Int(998), A::Text("no space")}, "Error 998: no space"},
      {"%x %X %08x %u %o %c", {A::Int(255), A::Int(255), A::Int(0xBEEF), A::Int(-1), A::Int(8), A::Int('Q')},
       "ff FF 0000beef 4294967295 10 Q"},
      {"%5.2f|%-4d|%+i|%ld", {A::Float(3.14159f), A::Int(7), A::Int(3), A::Int(12)}, " 3.14|7   |+3|12"},
      {"[%6s][%-6s][%.2s]", {A::Text("ab"), A::Text("ab"), A::Text("abc")}, "[    ab][ab    ][ab]"},
      {"100%% done", {}, "100% done"},
      // Not filled: a text conversion given an int, an int one given a text, no argument left.
      {"%s wins", {A::Int(5)}, "%s wins"},
      {"%d wins", {A::Text("x")}, "%d wins"},
      {"%d and %d", {A::Int(3)}, "3 and %d"},
      // An unfilled conversion still uses its argument up: the next one keeps its place.
      {"%s=%d", {A::Int(1), A::Int(2)}, "%s=2"},
      // Never filled: %n, widths from the arguments, unknown conversions, a lone '%' at the end.
      {"%n%d", {A::Int(4)}, "%n4"},
      {"%*d|%.*f", {A::Int(4), A::Float(1.0f)}, "%*d|%.*f"},
      {"%p %q 50%", {A::Int(1)}, "%p %q 50%"},
      {"%s", {A::Text(nullptr)}, ""},
  };
  for (const Case& c : cases) {
    char out[128];
    const uint32_t n = HUD_FormatText(out, sizeof out, c.format, c.args.data(), uint32_t(c.args.size()));
    EXPECT_STREQ(out, c.want) << c.format;
    EXPECT_EQ(n, std::strlen(c.want)) << c.format;
  }
}

TEST(TextFormat, TheBufferBoundsTheResult) {
  const std::string longText(5000, 'z');
  const A args[] = {A::Text(longText.c_str()), A::Float(3.0e38f), A::Int(123456)};
  struct Case {
    const char* format;
    uint32_t size;
    const char* want;
  };
  for (const Case& c : {Case{"ab%s", 8, "abzzzzz"}, Case{"%d", 4, "123"}, Case{"%%%%", 2, "%"}, Case{"x", 1, ""}}) {
    char out[16];
    std::memset(out, '#', sizeof out);
    const A* a = std::strcmp(c.format, "%d") == 0 ? &args[2] : args;
    EXPECT_EQ(HUD_FormatText(out, c.size, c.format, a, 1), c.size - 1) << c.format;
    EXPECT_STREQ(out, c.want) << c.format;
    EXPECT_EQ(out[c.size], '#') << "nothing past the buffer";
  }
  // The widest fields: cut to 64, then to the buffer.
  std::vector<char> big(1024, '#');
  const uint32_t n = HUD_FormatText(big.data(), uint32_t(big.size()), "%999.999f", &args[1], 1);
  EXPECT_EQ(n, std::strlen(big.data()));
  EXPECT_LT(std::strlen(big.data()), 200u);
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(HUD_FormatText(out, 0, "abc", nullptr, 0), 0u);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(HUD_FormatText(nullptr, 8, "abc", nullptr, 0), 0u);
  EXPECT_EQ(HUD_FormatText(out, sizeof out, nullptr, nullptr, 0), 0u);
  EXPECT_STREQ(out, "");
}

}  // namespace
