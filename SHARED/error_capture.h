// For tests: collects every report delivered while it lives, then puts the old sink back.
//   ErrCapture reports;
//   ... code that reports ...
//   EXPECT_EQ(reports.Text(0), "Unable to ...");
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "SHARED/error.h"

class ErrCapture {
 public:
  ErrCapture() : old_(ERR_SetReportSink(Sink)) { Reports().clear(); }
  ~ErrCapture() { ERR_SetReportSink(old_); }
  ErrCapture(const ErrCapture&) = delete;
  ErrCapture& operator=(const ErrCapture&) = delete;

  // (severity, whole text) of each report, in order.
  const std::vector<std::pair<int, std::string>>& all() const { return Reports(); }
  size_t size() const { return Reports().size(); }
  bool empty() const { return Reports().empty(); }
  void clear() { Reports().clear(); }
  int Severity(size_t i) const { return i < size() ? Reports()[i].first : -1; }
  // The text of report i without its context suffix ("" when there is no such report).
  std::string Text(size_t i) const {
    return i < size() ? Reports()[i].second.substr(0, Reports()[i].second.find("  [")) : std::string();
  }

 private:
  static std::vector<std::pair<int, std::string>>& Reports() {
    static std::vector<std::pair<int, std::string>> reports;
    return reports;
  }
  static int Sink(int severity, const char* text) {
    Reports().emplace_back(severity, text);
    return 7;  // what ERR_Report gives back for a delivered report
  }
  ErrReportSink old_;
};
