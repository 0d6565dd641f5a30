// Entry point of the client program Tarn.
#include "app/EntryPoint.h"
#include "app/Game.h"
#include "app/OptionParser.h"

int main(int argc, char** argv)
{
    OptionParser options(argc, argv);
    const bool forceConfigDialog = options.Search({"-config", "/config"});
    InstallCloseSignals();
    return RunGameProgram([] { return new CGame(); }, forceConfigDialog);
}
