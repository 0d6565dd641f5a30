// Entry point of the dedicated server TarnServer.
#include "app/EntryPoint.h"
#include "app/OptionParser.h"
#include "server/DedicatedGame.h"

#include <cstdio>

int main(int argc, char** argv)
{
    OptionParser options(argc, argv);
    if (options.Search({"-help", "/help"}))
    {
        std::printf("Usage: %s [-port=...] [-config]\n", argc > 0 && argv[0] ? argv[0] : "");
        return 0;
    }
    const bool forceConfigDialog = options.Search({"-config", "/config"});
    const OptionParser::Variable* portVariable = options.FindVariable("-port");
    std::string warning;
    const int port = ParseServerPort(portVariable ? &portVariable->text : nullptr, warning);
    if (!warning.empty())
        std::fprintf(stderr, "%s\n", warning.c_str());

    InstallCloseSignals();
    return RunGameProgram([port] { return new CDedicatedGame(port); }, forceConfigDialog);
}
