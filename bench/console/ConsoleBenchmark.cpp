// ConsoleBenchmark.cpp: the cost of one console line on a headless server (the path the
// server's terminal and the remote console feed), with its line written to the terminal.
#include "HeadlessGame.h"

#include "presentation/UserInterface.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace
{
// Microseconds per call of the action, over the given number of calls.
double MicrosecondsPerCall(int calls, const std::function<void(int)>& action)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        action(i);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls;
}
}

int main()
{
    TestRunDirectory dir;
    HeadlessGame game;
    if (!game.Setup(false))
        return 1;
    CUserInterface& ui = *game.userInterface;

    // The server writes every console line to its terminal: here /dev/null.
    std::fflush(stdout);
    const int terminal = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const int calls = 20000;
    const double shown = MicrosecondsPerCall(calls, [&](int) { ui.ParseConsoleInput("frag_limit"); });
    const double changed = MicrosecondsPerCall(calls, [&](int i) {
        ui.ParseConsoleInput(i % 2 ? "frag_limit 25" : "frag_limit 30");
    });
    const double unknown = MicrosecondsPerCall(calls, [&](int) { ui.ParseConsoleInput("xyz 1 2 3"); });
    const double completed = MicrosecondsPerCall(calls, [&](int) { ui.AutoCompleteConsoleInput("nx_visu"); });
    std::fflush(stdout);
    dup2(terminal, 1);
    close(terminal);
    close(null);

    std::printf("console line, parameter shown:   %7.2f us (goal: at most 5 us)\n", shown);
    std::printf("console line, parameter changed: %7.2f us (goal: at most 5 us)\n", changed);
    std::printf("console line, unknown command:   %7.2f us\n", unknown);
    std::printf("completion of \"nx_visu\":         %7.2f us\n", completed);
    return 0;
}
