// Shared entry-point work of Tarn and TarnServer.
#include "app/EntryPoint.h"

#include "app/Game.h"

#include <OgreException.h>
#include <OgreLogManager.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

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
    // A hang-up (the terminal or the session went away) ends the program in the same order.
    sigaction(SIGHUP, &action, nullptr);
    // Whoever reads our output may go away: a write then fails and the program goes on.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void ReportFatalError(const char* text)
{
    std::fprintf(stderr, "%s\n%s\n", kErrorTitle, text);
    std::fflush(stderr);
    if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr())
        logs->logMessage(std::string(kErrorTitle) + " " + text, Ogre::LML_CRITICAL);
}

namespace
{
// Runs the action; an exception of any kind is reported and gives false.
bool Guarded(const std::function<void()>& action)
{
    try
    {
        action();
        return true;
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
    return false;
}
}

int RunGame(CGame& game, bool forceConfigDialog)
{
    return Guarded([&] { game.Go(forceConfigDialog); }) ? 0 : 1;
}

int RunGameProgram(const std::function<CGame*()>& makeGame, bool forceConfigDialog)
{
    std::unique_ptr<CGame> game;
    if (!Guarded([&] { game.reset(makeGame()); }))
        return 1;
    int result = RunGame(*game, forceConfigDialog);
    // Shutdown in order, after a failure too.
    if (!Guarded([&] { game.reset(); }))
        result = 1;
    return result;
}
