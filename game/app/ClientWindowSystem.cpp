// The client's window system: the engine toolkit's configuration dialog and message pump, the
// display's refresh rate, the input devices and the lock keys of the X display.
#include "app/WindowSystem.h"
#include "presentation/OISInputDevices.h"

#include <Bites/OgreBitesConfigDialog.h>
#include <Bites/OgreWindowEventUtilities.h>
#include <Ogre.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace
{
// The modifier bits of the lock keys and the names of their indicators.
const struct
{
    int bit;
    const char* indicator;
} kLockKeys[] = {{16, "Caps Lock"}, {32, "Num Lock"}, {64, "Scroll Lock"}};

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

    // The toggled state of each lock key, from the indicators of the display's keyboard.
    int GetLockKeyModifiers(Ogre::RenderWindow* window) override
    {
        Display* display = nullptr;
        if (window)
            window->getCustomAttribute("XDISPLAY", &display);
        if (!display)
            return 0;
        if (display != atomsOf)
        {
            for (int i = 0; i < 3; ++i)
                atoms[i] = XInternAtom(display, kLockKeys[i].indicator, False);
            atomsOf = display;
        }
        int modifiers = 0;
        for (int i = 0; i < 3; ++i)
        {
            Bool on = False;
            if (atoms[i] != None && XkbGetNamedIndicator(display, atoms[i], nullptr, &on, nullptr, nullptr) && on)
                modifiers |= kLockKeys[i].bit;
        }
        return modifiers;
    }

private:
    Display* atomsOf = nullptr;
    Atom atoms[3] = {None, None, None};
};
}

WindowSystem& ClientWindowSystem()
{
    static OgreBitesWindowSystem system;
    return system;
}
