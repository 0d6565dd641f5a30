// A log sink for tests: installed while it lives, it keeps every line as "channel|type|text".
#pragma once

#include "ZEL/Core/Log.h"

#include <string>
#include <vector>

class RecordingLog : public ZEL::Core::LogInterface {
public:
  RecordingLog() { ZEL::Core::Log::SetLogInterface(this); }
  ~RecordingLog() { ZEL::Core::Log::SetLogInterface(nullptr); }

  bool LogMessage(const char* channel, ZEL::Core::Log::Type type, const char* text) override {
    lines.push_back(std::string(channel) + "|" + std::to_string((int)type) + "|" + text);
    return result;
  }

  bool result = true;
  std::vector<std::string> lines;
};
