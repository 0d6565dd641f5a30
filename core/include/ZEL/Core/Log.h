// Log lines and assertion reports, handed to one process-wide sink.
#pragma once

#include "ZEL/Core/Platform.h"

namespace ZEL {
namespace Core {

class LogInterface;

// Formats log lines and hands them to the installed sink, or to standard error without one.
class ZELCORE_API Log {
public:
  // Severity of a line.
  enum Type {
    LT_INTERNAL = 0,  // an internal failure
    LT_WARNING = 1,   // bad input: malformed names and URLs, missing columns
    LT_ASSERT = 2,    // assertion reports
    LT_ERROR = 3
  };

  // Size of the line buffer: at most MAX_LINE_SIZE - 2 characters, a newline and a zero.
  static constexpr int MAX_LINE_SIZE = 2048;

  // Installs the sink (null removes it); the caller keeps it alive while installed.
  static void SetLogInterface(LogInterface* sink);
  static LogInterface* GetLogInterface();

  // Formats one line, cut to 2046 characters, adds a newline and hands it on. Returns the
  // sink's result, or true without a sink.
  static bool Message(const char* channel, Type type, const char* format, ...) ZEL_PRINTF(3, 4);

private:
  Log();
};

// The host's receiver of log lines and assertion reports.
class ZELCORE_API LogInterface {
public:
  virtual bool LogMessage(const char* channel, Log::Type type, const char* text) = 0;
};

// Sends an assertion report on "zel.assert" straight to the sink (not through Log::Message),
// or to standard error without one. Returns the sink's result, or true.
ZELCORE_API bool Assert(const char* message, const char* file, int line);

}
}
