// Entry point of the client program Tarn.
#include "app/EntryPoint.h"
#include "app/Game.h"
#include "app/OptionParser.h"

#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    OptionParser options(argc, argv);
    const bool forceConfigDialog = options.Search({"-config", "/config"});
    InstallCloseSignals();
    int result = 1;
    try
    {
        std::unique_ptr<CGame> game(new CGame());
        result = RunGame(*game, forceConfigDialog);
        // Shutdown in order happens here, also after a failure.
        game.reset();
    }
    catch (const std::exception& e)
    {
        ReportFatalError(e.what());
        result = 1;
    }
    catch (...)
    {
        ReportFatalError("Unknown exception");
        result = 1;
    }
    return result;
}
