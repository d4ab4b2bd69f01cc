// Error reporting: the one channel for warnings and fatal errors. A report site sets the context
// and reports at once:
//   ERR_SetContext(ERR_WARNING, "LoadThing", "SHARED/thing", __LINE__, "");
//   ERR_Report("Unable to load \"%s\".", name);
// The text, with "  [function - path:line - owner]" appended, goes to the registered sink.
// Reporting never stops the program.
//
// Reports may come from any thread: each thread has its own pending context, and the sink is
// called on the reporting thread, one report at a time.
#pragma once

enum {
  ERR_NONE = 0,
  ERR_WARNING = 1,
  ERR_FATAL = 2,
};

enum { ERR_MAX_TEXT = 1023 };  // longest text handed to the sink, suffix included

// Receives each delivered report; its result is what ERR_Report returns. It must not report.
typedef int (*ErrReportSink)(int severity, const char* text);

// Registers the sink (null: reports are dropped before they are formatted). Gives the old one.
ErrReportSink ERR_SetReportSink(ErrReportSink sink);

void ERR_SetContext(int severity, const char* function, const char* path, int line, const char* owner);

// Formats and delivers a report; gives the sink's result, 0 when nothing was delivered, or the
// negative result of a formatting error.
int ERR_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
