// Entry point of the dedicated server TarnServer.
#include "app/EntryPoint.h"
#include "app/OptionParser.h"
#include "server/DedicatedGame.h"
#include "server/ServerOptions.h"

#include <cstdio>

int main(int argc, char** argv)
{
    OptionParser options(argc, argv);
    if (options.Search({"-help", "/help"}))
    {
        std::fputs(ServerHelpText(argc > 0 && argv[0] ? argv[0] : "").c_str(), stdout);
        return 0;
    }
    for (const std::string& line : UnknownOptionWarnings(options))
        std::fprintf(stderr, "%s\n", line.c_str());
    const bool forceConfigDialog = options.Search({"-config", "/config"});
    const OptionParser::Variable* portVariable = options.FindVariable("-port");
    std::string warning;
    const int port = ParseServerPort(portVariable ? &portVariable->text : nullptr, warning);
    if (!warning.empty())
        std::fprintf(stderr, "%s\n", warning.c_str());

    const std::string runDirectoryProblem = RunDirectoryProblem();
    if (!runDirectoryProblem.empty())
    {
        std::fprintf(stderr, "%s\n", runDirectoryProblem.c_str());
        return 1;
    }

    InstallCloseSignals();
    return RunGameProgram(
        [port] {
            CDedicatedGame* game = new CDedicatedGame(port);
            game->ReadConsoleFrom(0);
            return game;
        },
        forceConfigDialog);
}
