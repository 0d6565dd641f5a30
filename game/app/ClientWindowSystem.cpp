// The client's window system: the engine toolkit's configuration dialog and message pump.
#include "app/WindowSystem.h"
#include "presentation/OISInputDevices.h"

#include <Bites/OgreBitesConfigDialog.h>
#include <Bites/OgreWindowEventUtilities.h>
#include <Ogre.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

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
    float GetRefreshRate(Ogre::RenderWindow& window) override
    {
        Display* display = nullptr;
        window.getCustomAttribute("XDISPLAY", &display);
        if (!display)
            return 0.0f;
        XRRScreenConfiguration* config = XRRGetScreenInfo(display, DefaultRootWindow(display));
        if (!config)
            return 0.0f;
        const short rate = XRRConfigCurrentRate(config);
        XRRFreeScreenConfigInfo(config);
        return rate;
    }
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
