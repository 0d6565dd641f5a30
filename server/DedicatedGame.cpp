// The dedicated server's application object.
#include "server/DedicatedGame.h"

#include "network/Network.h"
#include "world/World.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

CDedicatedGame::CDedicatedGame(int port) : port(port)
{
    dedicated = true;
    SetPlayerName("Server", false);
}

void CDedicatedGame::RenderFrame()
{
    // Nothing is drawn. Give the processor back for a moment so that a server waiting for
    // its next physics step does not spin a core at full load.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    // A server that cannot serve must not sit idle: no loadable map or no port is fatal.
    if (!world->LoadNextMapInCycle())
        throw std::runtime_error("No map of the map cycle could be loaded.");
    network->SetServerPort(port);
    if (!network->StartServer())
    {
        const int listenPort = port < 1 ? CNetwork::defaultPort : port;
        throw std::runtime_error("Cannot host a game on UDP port " + std::to_string(listenPort) + ".");
    }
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
