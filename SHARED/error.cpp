#include "SHARED/error.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

struct ErrContext {
  int severity;
  const char* function;
  const char* path;
  int line;
  const char* owner;
};

// The sound, loader and movie threads report too: each thread pairs its own context with its own
// report, so one thread's report never carries another's context.
thread_local ErrContext errContext;

std::atomic<ErrReportSink> errSink{nullptr};
std::mutex errDeliver;  // one report reaches the sink at a time

const char* Text(const char* s) { return s ? s : ""; }

}  // namespace

ErrReportSink ERR_SetReportSink(ErrReportSink sink) { return errSink.exchange(sink); }

void ERR_SetContext(int severity, const char* function, const char* path, int line, const char* owner) {
  errContext = ErrContext{severity, function, path, line, owner};
}

int ERR_Report(const char* format, ...) {
  ErrReportSink sink = errSink.load();
  if (!sink) return 0;
  // A null message is an empty one: its context is still worth delivering.
  if (!format) format = "";

  char text[ERR_MAX_TEXT + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return n;
  int used = n < ERR_MAX_TEXT ? n : ERR_MAX_TEXT;

  ErrContext& c = errContext;
  if (c.severity != ERR_NONE && used < ERR_MAX_TEXT)
    std::snprintf(text + used, sizeof text - used, "  [%s - %s:%d - %s]", Text(c.function), Text(c.path), c.line,
                  Text(c.owner));
  else if (c.severity == ERR_NONE && used == 0)
    return 0;
  text[ERR_MAX_TEXT] = '\0';

  int severity = c.severity;
  c.severity = ERR_NONE;
  std::lock_guard<std::mutex> lock(errDeliver);
  return sink(severity, text);
}
