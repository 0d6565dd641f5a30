// Entry point of the client program Tarn.
#include "app/EntryPoint.h"
#include "app/Game.h"
#include "app/OptionParser.h"
#include "app/WindowSystem.h"

int main(int argc, char** argv)
{
    OptionParser options(argc, argv);
    const bool forceConfigDialog = options.Search({"-config", "/config"});
    InstallCloseSignals();
    return RunGameProgram(
        []
        {
            // Created inside the callback, so RunGameProgram decides when the game is constructed.
            CGame* game = new CGame();
            // RunBatchLightMaps pumps window messages only if this pointer is set.
            game->windowSystem = &ClientWindowSystem();
            return game;
        },
        forceConfigDialog);
}
