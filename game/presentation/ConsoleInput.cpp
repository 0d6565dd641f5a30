// The console's input side: executing a typed line, the history and completion.
#include "presentation/UserInterface.h"

#include "presentation/RocketInterface.h"

#include "ui/Core.h"

#include <cctype>

namespace
{
// The trailing space matters: it keeps "rcon_password" from being taken for a remote command
// during completion.
const char* const kRconPrefix = "rcon ";

std::string Lower(std::string text)
{
    // The cast to unsigned char is required: tolower has undefined behaviour for negative values,
    // which a plain char may hold for bytes beyond ASCII.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The words of a line, split at tabs, newlines and spaces; runs of them separate once.
std::vector<std::string> SplitConsoleLine(const std::string& line)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < line.size())
    {
        // For "say  hi" the first pass takes "say", the second finds a separator right at its
        // start and adds nothing, and the third takes "hi" up to the end of the line.
        const size_t end = line.find_first_of("\t\n ", start);
        const size_t stop = end == std::string::npos ? line.size() : end;
        if (stop > start)
            words.push_back(line.substr(start, stop - start));
        start = stop + 1;
    }
    return words;
}

bool StartsWith(const std::string& text, const std::string& head)
{
    // compare clamps the length to the text, so a text shorter than the head is simply unequal. An
    // empty head matches every text.
    return text.compare(0, head.size(), head) == 0;
}
}

void CUserInterface::ShowConsole(bool show)
{
    consoleShown = show;
    if (CRocketInterface* host = CRocketInterface::getSingletonPtr())
        host->ShowConsole(show);
}

bool CUserInterface::IsConsoleShown() const
{
    // Where documents run, the open document answers: a state change may have closed it.
    const CRocketInterface* host = CRocketInterface::getSingletonPtr();
    if (host && host->GetContext())
        return host->GetContext()->GetDocument("console") != nullptr;
    return consoleShown;
}

void CUserInterface::ParseConsoleInput(const std::string& line)
{
    // Every line is recorded, newest first, before it is looked at, so blank lines and unknown
    // commands enter the history too.
    consoleHistory.push_front(line);
    // The cast keeps the comparison signed. With a negative limit the size test alone would never
    // end the loop; the empty test does.
    while (static_cast<int>(consoleHistory.size()) > maxConsoleHistory && !consoleHistory.empty())
        consoleHistory.pop_back();

    std::vector<std::string> args = SplitConsoleLine(line);
    if (args.empty())
        return;
    // Table names are lower case and the lookup is exact, so the name is lowered; the arguments
    // keep their case for chat, names and passwords.
    args[0] = Lower(args[0]);
    // A word wrapped in double quotes loses them; quotes do not group words.
    for (std::string& word : args)
        if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
            word = word.substr(1, word.size() - 2);

    if (CConsoleCommand* entry = FindConsoleCommand(args[0]))
        entry->Execute(args);
    else
        AppendConsole("Unknown command: " + args[0], false);
}

std::string CUserInterface::AutoCompleteConsoleInput(const std::string& text)
{
    std::string rest = Lower(text);
    const bool remote = StartsWith(rest, kRconPrefix);
    if (remote)
        rest.erase(0, std::char_traits<char>::length(kRconPrefix));

    std::vector<std::string> candidates;
    for (const CConsoleCommand* entry : consoleCommands)
    {
        const std::string name = entry->GetName();
        if (StartsWith(name, rest))
            candidates.push_back(name);
    }

    std::string result;
    if (candidates.size() == 1)
    {
        result = candidates.front() + " ";
    }
    else
    {
        std::string prefix = candidates.empty() ? std::string() : candidates.front();
        // The first candidate is cut from its end until all the others start with it. For
        // "show_ne" the three matching entries leave "show_net", which is returned; asking again
        // with "show_net" makes no progress and lists them.
        for (const std::string& candidate : candidates)
            while (!prefix.empty() && !StartsWith(candidate, prefix))
                prefix.pop_back();
        if (prefix == rest)
        {
            // No progress: show what the text could become.
            if (!candidates.empty())
            {
                AppendConsole("Options:", false);
                PrintConsoleLines(candidates, false);
            }
        }
        else
        {
            result = prefix;
        }
    }
    // The prefix removed above is put back, so "rcon he" becomes "rcon help ". An empty result
    // stays empty, which tells the caller there is nothing to insert.
    if (!result.empty() && remote)
        result = kRconPrefix + result;
    return result;
}
