// Shared entry-point work of Tarn and TarnServer.
#include "app/EntryPoint.h"

#include "app/Game.h"

#include <OgreException.h>
#include <OgreLogManager.h>

#include <csignal>
#include <cstdio>
#include <exception>

namespace
{
extern "C" void OnCloseSignal(int)
{
    CGame::closeSignal = 1;
}

const char* const kErrorTitle = "An exception has occured!";
}

void InstallCloseSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void ReportFatalError(const char* text)
{
    std::fprintf(stderr, "%s\n%s\n", kErrorTitle, text);
    std::fflush(stderr);
    if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr())
        logs->logMessage(std::string(kErrorTitle) + " " + text, Ogre::LML_CRITICAL);
}

int RunGame(CGame& game, bool forceConfigDialog)
{
    try
    {
        game.Go(forceConfigDialog);
        return 0;
    }
    catch (const Ogre::Exception& e)
    {
        ReportFatalError(e.getFullDescription().c_str());
    }
    catch (const std::exception& e)
    {
        ReportFatalError(e.what());
    }
    catch (...)
    {
        ReportFatalError("Unknown exception");
    }
    return 1;
}
