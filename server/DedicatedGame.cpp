// The dedicated server's application object.
#include "server/DedicatedGame.h"

#include "network/Network.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

CDedicatedGame::CDedicatedGame(int port) : port(port)
{
    dedicated = true;
    SetPlayerName("Server", false);
}

void CDedicatedGame::RenderFrame()
{
}

int CDedicatedGame::MillisecondsToNextStep() const
{
    // Work waiting for the next frame: no sleep.
    if (!loadSteps.empty() || returnToMenu || quitRequested)
        return 0;
    // frameAccumulator is the time already stepped ahead of the clock; the next step runs
    // in the first frame whose millisecond clock has moved past it. One millisecond more:
    // the network's clock and the frame's round apart, and waking a hair early would cost
    // a second wake-up for every step (the late millisecond is made up by the next step).
    const float ahead = std::max(0.0f, std::min(frameAccumulator, GetStep()));
    return static_cast<int>(std::floor(ahead * 1000.0f)) + 2;
}

void CDedicatedGame::WaitForNextFrame()
{
    const int wait = MillisecondsToNextStep();
    if (wait > 0 && network)
        network->WaitForEvent(wait);
}

void CDedicatedGame::CreateRenderWindow()
{
    // Headless: the engine root runs without a render system and needs no window.
}

void CDedicatedGame::CreateViewports()
{
}

void CDedicatedGame::PostInitialise()
{
    // A server that cannot serve must not sit idle: no loadable map or no port is fatal. A load cut
    // short by a signal is an orderly end instead: the main loop sees the signal and quits.
    if (!world->LoadNextMapInCycle())
    {
        if (closeSignal)
            return;
        throw std::runtime_error("No map of the map cycle could be loaded.");
    }
    if (closeSignal)
        return;   // asked to end while the map was built: no hosting to start
    network->SetServerPort(port);
    if (!network->StartServer())
    {
        const int listenPort = port < 1 ? CNetwork::defaultPort : port;
        throw std::runtime_error("Cannot host a game on UDP port " + std::to_string(listenPort) + ".");
    }
}

void CDedicatedGame::UpdateConsoleInput()
{
    if (console)
        console->Poll();
}

int ParseServerPort(const std::string* text, std::string& warning)
{
    warning.clear();
    if (!text)
        return 0;
    double value = 0.0;
    if (std::sscanf(text->c_str(), "%lf", &value) != 1 || !std::isfinite(value))
        value = 0.0;
    value = std::trunc(value);
    if (value < 1.0 || value > 65535.0)
    {
        warning = "Invalid port \"" + *text + "\": using the default port " + std::to_string(CNetwork::defaultPort) + ".";
        return 0;
    }
    return static_cast<int>(value);
}
