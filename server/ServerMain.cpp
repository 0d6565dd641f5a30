// Entry point of the dedicated server TarnServer.
#include "app/EntryPoint.h"
#include "app/OptionParser.h"
#include "server/DedicatedGame.h"
#include "server/ServerOptions.h"

#include <cstdio>
#include <cstring>

namespace
{
// "-help" or "/help" anywhere wins: as given, before a section label or an expression can change
// the argument, or as the parser reads it.
bool HelpAsked(int argc, char** argv, OptionParser& options)
{
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && (std::strcmp(argv[i], "-help") == 0 || std::strcmp(argv[i], "/help") == 0))
            return true;
    return options.Search({"-help", "/help"});
}
}

int main(int argc, char** argv)
{
    OptionParser options(argc, argv);
    // Answered before the folder check, so help works from anywhere and exits with 0.
    if (HelpAsked(argc, argv, options))
    {
        std::fputs(ServerHelpText(argc > 0 && argv[0] ? argv[0] : "").c_str(), stdout);
        return 0;
    }
    for (const std::string& line : UnknownOptionWarnings(options))
        std::fprintf(stderr, "%s\n", line.c_str());
    const bool forceConfigDialog = options.Search({"-config", "/config"});
    const OptionParser::Variable* portVariable = options.FindVariable("-port");
    std::string warning;
    // Without "-port" the null pointer gives 0 and no warning; "-port=70000" also gives 0 but sets
    // the warning, and the start goes on either way.
    const int port = ParseServerPort(portVariable ? &portVariable->text : nullptr, warning);
    if (!warning.empty())
        std::fprintf(stderr, "%s\n", warning.c_str());

    // Checked before the game object exists, so a wrong folder costs one line and exit status 1.
    const std::string runDirectoryProblem = RunDirectoryProblem();
    if (!runDirectoryProblem.empty())
    {
        std::fprintf(stderr, "%s\n", runDirectoryProblem.c_str());
        return 1;
    }

    // Must come before RunGameProgram, so that it is done by the time PostInitialise tests
    // closeSignal around the map load.
    InstallCloseSignals();
    return RunGameProgram(
        [port] {
            // The console is attached before the game is handed over, so the first
            // UpdateConsoleInput can already poll it.
            CDedicatedGame* game = new CDedicatedGame(port);
            game->ReadConsoleFrom(0);
            return game;
        },
        forceConfigDialog);
}
