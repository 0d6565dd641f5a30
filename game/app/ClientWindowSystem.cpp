// The client's window system: the engine toolkit's configuration dialog and message pump.
#include "app/WindowSystem.h"
#include "presentation/OISInputDevices.h"

#include <Bites/OgreBitesConfigDialog.h>
#include <Bites/OgreWindowEventUtilities.h>
#include <Ogre.h>

namespace
{
class OgreBitesWindowSystem : public WindowSystem
{
public:
    bool ShowConfigDialog(Ogre::Root& root) override
    {
        return root.showConfigDialog(OgreBites::getNativeConfigDialog());
    }
    void PumpMessages() override { OgreBites::WindowEventUtilities::messagePump(); }
    std::unique_ptr<InputDevices> CreateInputDevices(Ogre::RenderWindow& window, InputListener& listener) override
    {
        return CreateOISInputDevices(window, listener);
    }
};
}

WindowSystem& ClientWindowSystem()
{
    static OgreBitesWindowSystem system;
    return system;
}
