// The configuration files: resource locations, user settings and server settings.
#include "app/Game.h"

#include "app/CustomConfigFile.h"
#include "app/FileAccess.h"
#include "gameplay/GameMode.h"
#include "network/Network.h"
#include "presentation/CompositorEffects.h"
#include "presentation/Input.h"
#include "presentation/Sound.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>

#include <sstream>

namespace
{
// Writes a configuration file, logging a failure instead of losing it silently.
void WriteConfig(const std::string& path, const std::string& text)
{
    // A failed write is only logged and nothing is returned, so the save methods carry on as if it
    // had succeeded.
    if (!WriteFileAtomically(path, text))
        Ogre::LogManager::getSingleton().logMessage("Could not write " + path, Ogre::LML_CRITICAL);
}

const char* Flag(bool value)
{
    return value ? "1" : "0";
}
}

const std::vector<std::string>& CGame::GetDefaultMapCycle()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> cycle = {
        "ctf-ruins.map", "ctf-mirror",     "ctf-blender",      "dm-tikra",          "ctf-doom",
        "fun-tetris-solo", "ctf-rooms",    "dm-positive",      "dm-campgrounds",    "fun-tetris-duel",
        "dm-maze-beginner", "dm-cornered", "dm-firstblood",    "ctf-classic",       "dm-ship",
        "dm-maze-intermediate", "ctf-rumble", "fun-banana",    "ctf-monkeyday"};
    return cycle;
}

// The world, the sound manager and the engine's resource group manager must exist before this
// runs, because matching lines are passed to them while the file is walked. Each section name
// becomes a resource group.
void CGame::LoadResourceLocations()
{
    CustomConfigFile cfg;
    // Unlike the user and server settings, this file has no built-in fallback: start-up cannot go
    // on without it, so the failure is thrown.
    if (!cfg.Load("resources.cfg"))
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "'resources.cfg' cannot be read", "CGame::LoadResourceLocations");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& section : cfg.getSettingsBySection())
    {
        const std::string& group = section.first;
        for (const auto& setting : section.second)
        {
            const std::string& type = setting.first;
            const std::string& location = setting.second;
            const bool fileSystem = type == "FileSystem";
            // A "FileSystem" line in section "Maps" sets the maps directory and is still
            // registered below as a resource location. An archive of another type in that section
            // is only registered.
            if (fileSystem && group == "Maps")
                world->SetMapsDirectory(location);
            if (fileSystem && group == "MapsCache")
                world->SetMapsCacheDirectory(location);
            if (fileSystem && group == "Sounds")
                sound->SetSoundDirectory(location);
            // The last argument makes the search recursive, so only "Blocks" folders have their
            // subfolders indexed.
            groups.addResourceLocation(location, type, group, fileSystem && group == "Blocks");
        }
    }
}

// Covers only what needs a call; other settings, such as maxDecals at 100, keep their initial
// member values. Nothing is written to disk here.
void CGame::SetDefaultUserConfig()
{
    input->SetDefaultKeys();
    SetPlayerName("Player", false);
    // The frame rate's overlay shows as its script declares it until told otherwise.
    SetShowFPS(false);
}

void CGame::LoadUserConfig()
{
    if (dedicated)
        return;
    RemoveInterruptedWrites(userConfigPath);
    CustomConfigFile cfg;
    if (!cfg.Load(userConfigPath))
    {
        SetDefaultUserConfig();
    }
    else
    {
        const std::string g = "General";
        SetPlayerName(cfg.GetString("Name", g, ""), false);
        SetPlayerColor(cfg.GetInt("Color", g, 0));
        // From here on most settings pass their current value as the default, so a key absent from
        // the file changes nothing. Color and ShowFPS instead fall back to 0 and false.
        input->mouseSensitivity = cfg.GetFloat("MouseSensitivity", g, input->mouseSensitivity);
        input->inEyesSensitivity = cfg.GetFloat("LookSensitivity", g, input->inEyesSensitivity);
        input->invertMouse = cfg.GetBool("InvertMouse", g, input->invertMouse);
        SetShowFPS(cfg.GetBool("ShowFPS", g, false));
        SetShadowType(cfg.GetInt("ShadowType", g, shadowType));
        noBlood = cfg.GetBool("BloodFree", g, noBlood);
        autoSwitch = cfg.GetBool("AutoSwitch", g, autoSwitch);
        showNames = cfg.GetBool("ShowNames", g, showNames);
        compositorEffects->SetBasicFlash(cfg.GetBool("BasicFlash", g, compositorEffects->GetBasicFlash()));
        maxDecals = cfg.GetInt("MaxDecals", g, maxDecals);
        input->LoadKeys(cfg);
    }
    // Reached with or without a settings file, but not on the dedicated server, which has returned
    // by now.
    world->CreateGrid(10, 10);
}

// Rewrites the whole file from the current state, so a new setting needs the same key here and in
// LoadUserConfig or it is lost at the next save. It saves configuredName rather than playerName,
// which may have been altered to be unique among the players.
void CGame::SaveUserConfig()
{
    if (dedicated)
        return;
    std::ostringstream out;
    out << "[General]\n"
        << "Name=" << configuredName << "\n"
        << "Color=" << playerColor << "\n"
        << "MouseSensitivity=" << input->mouseSensitivity << "\n"
        << "LookSensitivity=" << input->inEyesSensitivity << "\n"
        << "InvertMouse=" << Flag(input->invertMouse) << "\n"
        << "ShowFPS=" << Flag(GetShowFPS()) << "\n"
        << "ShadowType=" << int(shadowType) << "\n"
        << "BloodFree=" << Flag(noBlood) << "\n"
        << "AutoSwitch=" << Flag(autoSwitch) << "\n"
        << "ShowNames=" << Flag(showNames) << "\n"
        << "BasicFlash=" << Flag(compositorEffects->GetBasicFlash()) << "\n"
        << "MaxDecals=" << maxDecals << "\n";
    input->SaveKeys(out);
    WriteConfig(userConfigPath, out.str());
}

void CGame::SetDefaultMapCycle()
{
    world->AddToMapCycle(GetDefaultMapCycle());
}

// Needs the world, the network and the game mode to exist already, since the values go straight to
// them or are read back for saving.
void CGame::LoadServerConfig()
{
    RemoveInterruptedWrites(serverConfigPath);
    CustomConfigFile cfg;
    if (!cfg.Load(serverConfigPath))
    {
        // The cycle is filled before saving so that the new file lists the default maps. The other
        // values written are those currently in force.
        SetDefaultMapCycle();
        SaveServerConfig();
        return;
    }
    // The key "Map" repeats, one line per map. A file without such lines gets the default cycle,
    // so an empty cycle does not survive a save and reload.
    const std::vector<std::string> maps = cfg.getMultiSetting("Map", "MapCycle");
    if (!maps.empty())
        world->AddToMapCycle(maps);
    else
        SetDefaultMapCycle();

    // Has no value until ParseGameMode succeeds, so it is used only then; an unrecognised name
    // keeps the current mode, while a missing key means "dm".
    GAME_MODE mode;
    if (CUserInterface::ParseGameMode(cfg.GetString("GameMode", "Gameplay", "dm"), mode))
        SetGameMode(mode);
    timeLimit = cfg.GetInt("TimeLimit", "Gameplay", timeLimit);
    friendlyFire = cfg.GetBool("FriendlyFire", "Gameplay", friendlyFire);
    // "FragLimit" occurs in two sections, and the section name alone tells the deathmatch limit
    // from the team one.
    dmFragLimit = cfg.GetInt("FragLimit", "DM", dmFragLimit);
    tdmFragLimit = cfg.GetInt("FragLimit", "TDM", tdmFragLimit);
    captureLimit = cfg.GetInt("CaptureLimit", "CTF", captureLimit);

    const std::string serverName = cfg.GetString("ServerName", "General", "");
    const std::string password = cfg.GetString("Password", "General", "");
    const std::string rconPassword = cfg.GetString("RconPassword", "General", "");
    const int maxPlayers = cfg.GetInt("MaxPlayers", "General", network->GetMaxPlayers());
    // A missing theme selects the default one, not the theme currently selected.
    world->SetTheme(cfg.GetString("Theme", "World", CWorld::GetDefaultThemeName()));
    network->SetServerName(serverName);
    network->SetPassword(password);
    network->SetRconPassword(rconPassword);
    // Zero or a negative count is ignored: MaxPlayers=0 leaves the network's present limit, while
    // MaxPlayers=16 is passed on.
    if (maxPlayers > 0)
        network->SetMaxPlayers(maxPlayers);
}

// Section and key names must match those LoadServerConfig asks for, or a saved value is replaced
// by its default on the next load.
void CGame::SaveServerConfig()
{
    std::ostringstream out;
    out << "[General]\n"
        << "ServerName=" << network->GetServerName() << "\n"
        << "MaxPlayers=" << network->GetMaxPlayers() << "\n"
        << "Password=" << network->GetPassword() << "\n"
        << "RconPassword=" << network->GetRconPassword() << "\n"
        << "[World]\n"
        << "Theme=" << world->GetSelectedThemeName() << "\n"
        << "[Gameplay]\n"
        << "GameMode=" << CUserInterface::GetGameModeName(gameMode->GetGameModeType()) << "\n"
        << "TimeLimit=" << timeLimit << "\n"
        << "FriendlyFire=" << Flag(friendlyFire) << "\n"
        << "[DM]\n"
        << "FragLimit=" << dmFragLimit << "\n"
        << "[TDM]\n"
        << "FragLimit=" << tdmFragLimit << "\n"
        << "[CTF]\n"
        << "CaptureLimit=" << captureLimit << "\n"
        << "[MapCycle]\n";
    for (const std::string& map : world->GetMapCycle())
        out << "Map=" << map << "\n";
    WriteConfig(serverConfigPath, out.str());
}
