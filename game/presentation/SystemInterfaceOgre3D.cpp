// The UI library's clock and log on the engine.
#include "presentation/SystemInterfaceOgre3D.h"

#include <OgreLogManager.h>

float SystemInterfaceOgre3D::GetElapsedTime()
{
    return float(timer.getMilliseconds()) * 0.001f;
}

bool SystemInterfaceOgre3D::LogMessage(ui::LogType type, const ui::String& message)
{
    if (message.Empty())
        return false;
    std::string text(message.CString(), message.Length());
    // The library ends every message in one line feed; nothing else is cut.
    if (text.back() == '\n')
        text.pop_back();
    Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr();
    if (!logs)
        return false;
    const Ogre::LogMessageLevel level = type >= 0 && type <= 3 ? Ogre::LML_CRITICAL : Ogre::LML_NORMAL;
    logs->logMessage("libRocket: " + text, level, false);
    return false;
}
