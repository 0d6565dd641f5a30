// A system interface with a clock the caller sets and a log kept in memory.
#pragma once

#include "ui/Core.h"

#include <string>
#include <vector>

namespace ui
{
class ManualSystemInterface : public SystemInterface
{
public:
    float GetElapsedTime() override { return time; }
    bool LogMessage(LogType type, const String& message) override;
    // Messages containing the text.
    int CountMessages(const std::string& text) const;

    float time = 0;
    std::vector<std::string> messages;
    bool echo = false;   // also print to stderr
};
}
