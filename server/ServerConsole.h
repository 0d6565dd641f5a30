// The dedicated server's console input: lines typed on its standard input.
#pragma once

#include <string>

// Reads a descriptor without waiting (no thread) and hands every complete line, a trailing
// "\r" dropped, to CUserInterface::ParseConsoleInput. End of input or a read error stops
// the reading and nothing else. A line longer than maxLineLength is dropped up to its
// newline.
class CServerConsole
{
public:
    static const size_t maxLineLength = 64 * 1024;

    // A descriptor that is not open gives a console that reads nothing. Standard input
    // found closed is reopened on /dev/null, so that no file or socket the server opens
    // later takes its number and gets read as console input.
    explicit CServerConsole(int fd);

    // Executes the lines that have arrived since the last call.
    void Poll();
    bool IsReading() const { return fd >= 0; }

private:
    void Feed(const char* data, size_t size);
    void EndLine();

    int fd;
    std::string line;
    bool discarding = false;   // inside a line that grew too long
};
