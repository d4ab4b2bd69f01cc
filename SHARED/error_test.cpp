// test-labels: shell faults
#include "SHARED/error.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SHARED/error_capture.h"

namespace {

// Checks the error reporter from outside: ERR_SetContext sets a context, ERR_Report sends a text,
// and the tests read what reached the sink as pairs of severity and text. The order of calls
// matters, since a delivered report uses up the context while one made without a sink keeps it.
// The cases also cover cut texts, a failing format and two threads reporting at once.
class ErrorReport : public testing::Test {
 protected:
  ErrCapture capture;
  // A reference, so it follows later reports and clear() without being fetched again; it is
  // initialised from capture, which therefore has to be declared first.
  const std::vector<std::pair<int, std::string>>& delivered = capture.all();
};

TEST_F(ErrorReport, DeliversTextWithItsContext) {
  struct Case { int severity; const char* message; bool delivered; const char* text; };
  const Case cases[] = {
      {ERR_NONE, "", false, ""},
      {ERR_NONE, "plain", true, "plain"},
      {ERR_WARNING, "", true, "  [Fn - SHARED/x:12 - own]"},
      {ERR_FATAL, "Game expects BOG file version 5", true, "Game expects BOG file version 5  [Fn - SHARED/x:12 - own]"},
  };
  for (const Case& c : cases) {
    capture.clear();
    ERR_SetContext(c.severity, "Fn", "SHARED/x", 12, "own");
    int result = ERR_Report("%s", c.message);
    EXPECT_EQ(result, c.delivered ? 7 : 0) << c.message;
    // Stops the test on a wrong count, because delivered[0] below would read an empty list.
    ASSERT_EQ(delivered.size(), c.delivered ? 1u : 0u) << c.message;
    if (c.delivered) {
      EXPECT_EQ(delivered[0].first, c.severity);
      EXPECT_EQ(delivered[0].second, c.text);
    }
  }
}

TEST_F(ErrorReport, ANullMessageIsReportedAsAnEmptyOne) {
  // Through a plain pointer: a null literal would be caught at compile time.
  int (*report)(const char*, ...) = ERR_Report;
  ERR_SetContext(ERR_WARNING, "Fn", "SHARED/x", 12, "own");
  EXPECT_EQ(report(nullptr), 7);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].second, "  [Fn - SHARED/x:12 - own]");
  capture.clear();
  // The first report used up the context, so the same null message now has neither text nor
  // context and is dropped.
  EXPECT_EQ(report(nullptr), 0);
  EXPECT_TRUE(delivered.empty()) << "nothing to say without a context";
}

TEST_F(ErrorReport, DeliveryClearsTheContext) {
  ERR_SetContext(ERR_WARNING, "Fn", "CORE/level", 3, "");
  ERR_Report("Unable to allocate %d bytes.", 64);
  ERR_Report("again");
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].second, "Unable to allocate 64 bytes.  [Fn - CORE/level:3 - ]");
  EXPECT_EQ(delivered[1].first, ERR_NONE);
  EXPECT_EQ(delivered[1].second, "again");
}

TEST_F(ErrorReport, WithoutSinkNothingIsFormattedAndTheContextStays) {
  ErrReportSink sink = ERR_SetReportSink(nullptr);
  ERR_SetContext(ERR_WARNING, "Fn", "ENGINE/moby", 9, "o");
  EXPECT_EQ(ERR_Report("dropped %s", "x"), 0);
  // Without putting the capturing sink back, the next report would not reach delivered.
  ERR_SetReportSink(sink);
  ERR_Report("kept");
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].second, "kept  [Fn - ENGINE/moby:9 - o]");
}

TEST_F(ErrorReport, LongTextsStopAt1023Characters) {
  // The suffix here is 16 characters: 1000 + 16 = 1016 fits whole, while 1500 is cut at 1023
  // before any suffix.
  const std::string full(1500, 'a'), roomy(1000, 'b');
  ERR_SetContext(ERR_WARNING, "Fn", "P", 1, "o");
  ERR_Report("%s", full.c_str());
  ERR_SetContext(ERR_WARNING, "Fn", "P", 1, "o");
  ERR_Report("%s", roomy.c_str());
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].second, full.substr(0, 1023));  // a full buffer gets no suffix
  EXPECT_EQ(delivered[1].second, (roomy + "  [Fn - P:1 - o]").substr(0, 1023));
}

TEST_F(ErrorReport, FormattingErrorIsReturned) {
  ERR_SetContext(ERR_WARNING, "Fn", "P", 1, "o");
  // A wide character the C locale cannot convert makes the formatting fail.
  EXPECT_LT(ERR_Report("%lc", wint_t(0x263A)), 0);
  EXPECT_TRUE(delivered.empty());
}

TEST_F(ErrorReport, EachThreadReportsWithItsOwnContext) {
  // Name and counter go into both the message and the context, so a context shared between the
  // threads would show up as a text whose two halves disagree.
  auto worker = [](const char* function) {
    for (int i = 0; i < 2000; ++i) {
      ERR_SetContext(ERR_WARNING, function, "ENGINE/sound", i, "");
      ERR_Report("%s %d", function, i);
    }
  };
  std::thread a(worker, "A"), b(worker, "B");
  a.join();
  b.join();
  ASSERT_EQ(delivered.size(), 4000u);
  for (const auto& [severity, text] : delivered) {
    char f = text[0];
    // The number starts after the one-letter name and a blank, and stoi stops at the blanks before
    // the suffix.
    int i = std::stoi(text.substr(2));
    EXPECT_EQ(severity, ERR_WARNING);
    ASSERT_EQ(text, std::string(1, f) + " " + std::to_string(i) + "  [" + f + " - ENGINE/sound:" + std::to_string(i) + " - ]");
  }
}

}  // namespace
