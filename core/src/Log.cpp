// Log lines and assertion reports.
#include "ZEL/Core/Log.h"

#include "ZEL/Core/String.h"
#include "CoreState.h"

#include <cstdio>

namespace ZEL {
namespace Core {

void DebugOutput(const char* text) {
  fputs(text, stderr);
  // Flushing at once gets the text out even if the program stops right after this call.
  fflush(stderr);
}

void Log::SetLogInterface(LogInterface* sink) {
  // Just the pointer is stored: an earlier sink is not released here, and null sends later lines
  // back to stderr.
  State::logSink = sink;
}

LogInterface* Log::GetLogInterface() {
  return State::logSink;
}

bool Log::Message(const char* channel, Type type, const char* format, ...) {
  // At most MAX_LINE_SIZE - 2 characters of text, then a newline and a zero.
  const int maxText = MAX_LINE_SIZE - 2;
  char line[MAX_LINE_SIZE];
  va_list args;
  va_start(args, format);
  int end = BoundedFormat(line, maxText, format, args);
  va_end(args);
  // Results outside 0 to maxText become maxText, so the newline and the zero land at MAX_LINE_SIZE
  // - 2 and MAX_LINE_SIZE - 1 at worst, still inside the buffer.
  if (end < 0 || end > maxText)
    end = maxText;
  line[end] = '\n';
  line[end + 1] = 0;

  if (State::logSink)
    return State::logSink->LogMessage(channel, type, line);
  DebugOutput(line);
  DebugOutput("\n");
  return true;
}

bool Assert(const char* message, const char* file, int line) {
  const String report(1024, "Assertion failed: %s:%d\n\n%s", file, line, message);
  if (State::logSink)
    return State::logSink->LogMessage("zel.assert", Log::LT_ASSERT, report.CString());
  DebugOutput(report.CString());
  DebugOutput("\n");
  return true;
}

}
}
