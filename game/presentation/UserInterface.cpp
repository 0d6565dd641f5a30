// Console line store, chat, HUD and menu steps.
#include "presentation/UserInterface.h"

#include "gameplay/Player.h"

#include "app/Game.h"
#include "network/Network.h"
#include "presentation/RocketInterface.h"

#include <OgreLogManager.h>

#include <cctype>
#include <cstdio>

namespace
{
const char* const kConsoleLogName = "Console.log";
}

CUserInterface::CUserInterface()
{
    RegisterSingleton(this);
    if (!Ogre::LogManager::getSingletonPtr())
    {
        new Ogre::LogManager();
        ownsLogManager = true;
    }
    // The previews exist before the game's scene and the editor look them up.
    const CGame* game = CGame::getSingletonPtr();
    if (game && !game->dedicated)
        CreatePreviewScene();
    BuildConsoleCommands();
    // In memory only, no file. The client also echoes it as debugger output; the dedicated
    // server's terminal gets each line once from messageLogged instead.
    terminalOutput = game && game->dedicated;
    consoleLog = Ogre::LogManager::getSingleton().createLog(kConsoleLogName, false, !terminalOutput, true);
    consoleLog->addListener(this);
}

CUserInterface::~CUserInterface()
{
    if (showNetworkMessages)
    {
        // The network and its log may already be gone at shutdown.
        const CNetwork* network = CNetwork::getSingletonPtr();
        if (Ogre::Log* log = network ? network->GetNetworkLog() : nullptr)
            log->removeListener(this);
    }
    DeleteConsoleCommands();
    if (consoleLog)
    {
        consoleLog->removeListener(this);
        Ogre::LogManager::getSingleton().destroyLog(consoleLog);
        consoleLog = nullptr;
    }
    if (ownsLogManager)
        delete Ogre::LogManager::getSingletonPtr();
}

void CUserInterface::AppendConsole(const std::string& text, bool important)
{
    if (consoleLog)
        consoleLog->logMessage(text, important ? Ogre::LML_CRITICAL : Ogre::LML_NORMAL, false);
    if (capturing)
        capturedLines.push_back(text);
}

void CUserInterface::PrintConsoleLines(const std::vector<std::string>& lines, bool important)
{
    for (const std::string& line : lines)
        AppendConsole(line, important);
}

void CUserInterface::messageLogged(const Ogre::String& message, Ogre::LogMessageLevel lml, bool,
                                   const Ogre::String&, bool&)
{
    if (lml == Ogre::LML_TRIVIAL)
        return;
    // The dedicated server shows each line on its terminal and keeps it as well, for the
    // scripts that read the console.
    if (terminalOutput)
        WriteTerminalLine(message);
    // A critical line also shows on top of the chat; the dedicated server has no chat.
    const CGame* game = CGame::getSingletonPtr();
    if (lml == Ogre::LML_CRITICAL && !(game && game->dedicated))
    {
        CHAT_MESSAGE line;
        line.text = message;
        line.systemLine = true;
        chatMessages.push_back(line);
        LayoutChat();
    }
    consoleLines.push_back(StripColorCodes(message));
    while (static_cast<int>(consoleLines.size()) > maxConsoleLines && !consoleLines.empty())
        consoleLines.pop_front();
    if (CRocketInterface* host = CRocketInterface::getSingletonPtr())
        host->NotifyTextAdded();
}

void CUserInterface::BeginConsoleCapture()
{
    capturedLines.clear();
    capturing = true;
}

std::vector<std::string> CUserInterface::EndConsoleCapture()
{
    capturing = false;
    return capturedLines;
}

bool CUserInterface::ParseGameMode(const std::string& text, GAME_MODE& out)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "ctf")
        out = CTF;
    else if (lower == "dm")
        out = DM;
    else if (lower == "tdm")
        out = TDM;
    else
        return false;
    return true;
}

std::string CUserInterface::GetGameModeName(int mode)
{
    switch (mode)
    {
    case CTF: return "ctf";
    case DM: return "dm";
    case TDM: return "tdm";
    default: return "";
    }
}

std::string CUserInterface::GetTeamName(int team)
{
    switch (team)
    {
    case BLUE: return MakeColorCode(3) + "blue team" + MakeColorCode(0);
    case RED: return MakeColorCode(2) + "red team" + MakeColorCode(0);
    case NEUTRAL: return MakeColorCode(1) + "neutral team" + MakeColorCode(0);
    default: return MakeColorCode(1) + "default" + MakeColorCode(0);
    }
}

void CUserInterface::Update(float dt)
{
    UpdateChat(dt);
    UpdateDiagnostics();
    UpdateHudCaptions(dt);
    if (lightmapsAnswerIn > 0)
    {
        --lightmapsAnswerIn;
    }
    else if (lightmapsAnswerIn == 0)
    {
        lightmapsAnswerIn = -1;
        if (CGame* game = CGame::getSingletonPtr())
            game->CreateLightMaps(true);
    }
}

std::string MakeColorCode(int index)
{
    return std::string("^") + static_cast<char>('0' + index);
}

void WriteTerminalLine(const std::string& text)
{
    // Lines may carry peers' text (names, chat): control characters would drive the
    // operator's terminal, so they are shown as '?'.
    std::string line = StripColorCodes(text);
    for (char& c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            c = '?';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string StripColorCodes(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '8')
        {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}
