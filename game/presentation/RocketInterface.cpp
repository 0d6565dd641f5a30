// UI library host.
#include "presentation/RocketInterface.h"

#include "app/ScriptHost.h"
#include "network/ServersDataSource.h"
#include "presentation/ScoreBoard.h"

#include <climits>
#include <cmath>
#include <cstdio>

template<> CRocketInterface* Ogre::Singleton<CRocketInterface>::msSingleton = nullptr;

CRocketInterface::CRocketInterface()
{
    // The program runs on without scripting when the interpreter or "rocket" fails.
    ScriptHost::StartScripting("./rocket:./python/lib:");
    serversDataSource.reset(new CServersDataSource());
    scoreBoard.reset(new CScoreBoard(nullptr, "rocket/scoreboard.rml"));
}

CRocketInterface::~CRocketInterface()
{
    scoreBoard.reset();
    serversDataSource.reset();
    // The interpreter stays for the process (see ScriptHost): this object holds no Python
    // object, and the module "game" reaches managers only through their singletons.
}

void CRocketInterface::ShowScoreBoard(bool show)
{
    scoreBoardShown = show;
    scoreBoard->Show(show);
}

void CRocketInterface::UpdateScoreBoard(float dt)
{
    scoreBoard->Update(dt);
}

void CRocketInterface::SetProgress(const std::string& text, float fraction)
{
    progressShown = true;
    progressText = text;
    progress = fraction;
}

void CRocketInterface::CloseProgress()
{
    progressShown = false;
}

void CRocketInterface::NotifyBotsChanged()
{
}

void CRocketInterface::NotifyBlocksChanged()
{
}

void* CRocketInterface::ShowWindow(const std::string& name, bool modal)
{
    (void)name;
    (void)modal;
    return nullptr;
}

ZEL::Core::String CRocketInterface::RemoveCode(const ZEL::Core::String& text)
{
    std::string out;
    out.reserve(text.Length());
    for (unsigned int i = 0; i < text.Length(); ++i)
    {
        const char c = text.CString()[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return ZEL::Core::String(out.data(), out.data() + out.size());
}

namespace
{
// A colour component x 255 truncated toward zero; NaN counts as 0 and values beyond the
// int range stop at its ends.
int ColourByte(float component)
{
    const double value = std::trunc(static_cast<double>(component) * 255.0);
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}
}

ZEL::Core::String CRocketInterface::SetTextColor(const ZEL::Core::String& text, float r, float g, float b, float a)
{
    char colour[64];
    std::snprintf(colour, sizeof colour, "%d, %d, %d, %d", ColourByte(r), ColourByte(g), ColourByte(b), ColourByte(a));
    std::string out = "<span style=\"color: rgba(";
    out += colour;
    out += ")\">";
    out.append(text.CString(), text.Length());
    out += "</span>";
    return ZEL::Core::String(out.data(), out.data() + out.size());
}
