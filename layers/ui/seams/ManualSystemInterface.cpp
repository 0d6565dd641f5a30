// The settable clock and in-memory log.
#include "ManualSystemInterface.h"

#include <cstdio>

namespace ui
{
// Appends each logged message to a list in memory, echoing it to stderr on request, and counts the
// entries containing a text, once per entry.
bool ManualSystemInterface::LogMessage(LogType, const String& message)
{
    messages.push_back(message.CString());
    if (echo)
        fputs(message.CString(), stderr);
    return true;
}

int ManualSystemInterface::CountMessages(const std::string& text) const
{
    int count = 0;
    for (const std::string& m : messages)
        if (m.find(text) != std::string::npos)
            ++count;
    return count;
}
}
