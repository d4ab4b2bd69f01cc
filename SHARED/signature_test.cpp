// test-labels: shell
#include "SHARED/signature.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SHARED/error_capture.h"

namespace {

// Bit-at-a-time CRC-32, the definition the table forms must agree with.
uint32_t ReferenceCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  while (n--) {
    // The byte enters at the low end because the polynomial is reflected; eight right shifts then
    // use it up, xoring in the polynomial whenever a 1 falls out.
    crc ^= *p++;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  // With n = 0 the loop is skipped and the complement of all ones gives 0, the value the "no
  // bytes" case expects.
  return ~crc;
}

TEST(Signature, KnownValues) {
  struct Case { const char* what; Signature got, want; };
  const Case cases[] = {
      {"abc", SIG_CalcSignature("abc", 3), 0x352441C2u},
      {"123456789", SIG_CalcSignature("123456789", 9), 0xCBF43926u},
      {"no bytes", SIG_CalcSignature("x", 0), 0u},
      {"sensitive abc", SIG_CalcCaseSensitiveSignature("abc"), 0x352441C2u},
      {"insensitive abc", SIG_CalcCaseInsensitiveSignature("abc"), 0xA3830348u},
      {"ABC", SIG_CalcSignature("ABC", 3), 0xA3830348u},
      {"Hookshot", SIG_CalcCaseInsensitiveSignature("Hookshot"), 0x40E26853u},
      {"empty name", SIG_CalcCaseInsensitiveSignature(""), 0u},
      {"slash as backslash", SIG_CalcCaseSensitiveSignature("ART/Levels"), SIG_CalcSignature("ART\\Levels", 10)},
      {"upper-cased path", SIG_CalcCaseInsensitiveSignature("art/levels"), SIG_CalcSignature("ART\\LEVELS", 10)},
      {"high bytes kept", SIG_CalcCaseInsensitiveSignature("\xe9z\xff"), SIG_CalcSignature("\xe9Z\xff", 3)},
      {"only a-z change", SIG_CalcCaseInsensitiveSignature("`{@["), SIG_CalcSignature("`{@[", 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // A doubled separator is hashed byte by byte, so it names something else.
  EXPECT_NE(SIG_CalcCaseInsensitiveSignature("a//b"), SIG_CalcCaseInsensitiveSignature("a/b"));
  EXPECT_NE(SIG_CalcCaseSensitiveSignature("abc"), SIG_CalcCaseSensitiveSignature("ABC"));
}

TEST(Signature, FastCrcEqualsTheDefinitionOnEveryBuffer) {
  // The 16 spare bytes keep shifted starts in bounds: the furthest read ends at 3 + 4096 = 4099 of
  // 4112.
  std::vector<uint8_t> data(4096 + 16);
  uint32_t x = 12345;
  // The fixed seed makes each run hash the same bytes. Bits 16 to 23 are taken because the low
  // bits of such a generator repeat after short periods.
  for (uint8_t& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  // Every length over a few 64-byte folds at every start alignment, then a large buffer.
  for (size_t offset = 0; offset < 8; ++offset)
    for (size_t n = 0; n <= 200; ++n)
      ASSERT_EQ(SIG_CalcSignature(&data[offset], uint32_t(n)), ReferenceCrc(&data[offset], n)) << offset << " " << n;
  EXPECT_EQ(SIG_CalcSignature(&data[3], 4096), ReferenceCrc(&data[3], 4096));
  // Running form: any split continues to the same result.
  for (uint32_t split : {0u, 1u, 7u, 8u, 13u, 100u}) {
    // Split 0 hands 0 back as the start value. With split 13, the second call gets 87 bytes: where
    // the CPU has carry-less multiplication, 80 are folded and 7 go through the tables.
    uint32_t crc = SIG_UpdateCrc32(0, data.data(), split);
    EXPECT_EQ(SIG_UpdateCrc32(crc, data.data() + split, 100 - split), ReferenceCrc(data.data(), 100)) << split;
  }
}

TEST(Signature, NullInputReportsAndGivesZero) {
  ErrCapture reports;
  EXPECT_EQ(SIG_CalcSignature(nullptr, 4), 0u);
  EXPECT_EQ(SIG_CalcCaseSensitiveSignature(nullptr), 0u);
  EXPECT_EQ(SIG_CalcCaseInsensitiveSignature(nullptr), 0u);
  // Stops the test here on a wrong count, since the loop below indexes three reports.
  ASSERT_EQ(reports.size(), 3u);
  const char* functions[] = {"SIG_CalcSignature", "SIG_CalcCaseSensitiveSignature", "SIG_CalcCaseInsensitiveSignature"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reports.Severity(i), ERR_WARNING);
    EXPECT_EQ(reports.Text(i), i == 0 ? "Attempting to calculate a signature for NULL data."
                                      : "Attempting to calculate a signature for a NULL string.");
    // Finding the context at exactly the text's length proves it follows the message directly. The
    // match ends at the colon, so the line number that follows is free to change.
    EXPECT_EQ(reports.all()[i].second.find(std::string("  [") + functions[i] + " - SHARED/signature:"), reports.Text(i).size());
  }
}

TEST(Signature, DisplayNamesRotateThroughEightBuffers) {
  const char* first = BOG_SignatureName(0x8D506644u);
  EXPECT_STREQ(first, "<0x8D506644>");
  const char* names[7];
  // These calls take the other seven buffers, whichever one the thread's counter started at.
  for (int i = 0; i < 7; ++i) names[i] = BOG_SignatureName(uint32_t(i));
  EXPECT_STREQ(first, "<0x8D506644>");  // still valid through the next seven calls
  for (int i = 0; i < 7; ++i) EXPECT_NE(names[i], first);
  const char* ninth = BOG_SignatureName(0xABCu);
  // The index wraps modulo 8: if first was buffer 3, the seven names took 4 to 7 and 0 to 2, and
  // this call overwrites 3.
  EXPECT_EQ(ninth, first);
  EXPECT_STREQ(first, "<0x00000ABC>");
}

}  // namespace
