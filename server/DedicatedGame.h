// The dedicated server's application object: hosts the map cycle and shows nothing.
#pragma once

#include "app/Game.h"
#include "server/ServerConsole.h"

#include <memory>

// CGame with the dedicated flag: no window, no viewport, no rendering, no sound device.
// As soon as start-up ends it loads the next map of the cycle and starts hosting.
class CDedicatedGame : public CGame
{
public:
    // port 0: the configured default.
    explicit CDedicatedGame(int port);

    void RenderFrame() override;
    void CreateRenderWindow() override;
    void CreateViewports() override;
    void PostInitialise() override;
    // Sleeps until the next physics step is due or a packet arrives.
    void WaitForNextFrame() override;
    // How long the main loop may sleep now, in milliseconds.
    int MillisecondsToNextStep() const;
    void UpdateConsoleInput() override;

    // Reads console lines from the descriptor (standard input in TarnServer) every frame.
    void ReadConsoleFrom(int fd) { console.reset(new CServerConsole(fd)); }

    int port;

private:
    std::unique_ptr<CServerConsole> console;
};

// The listening port of a "-port=" value: 1..65535, else 0 (the default) and a warning
// in `warning`. A missing value gives 0 without warning.
int ParseServerPort(const std::string* text, std::string& warning);
