// The desktop services only a program with a window needs.
#pragma once

#include <memory>

namespace Ogre
{
class RenderWindow;
class Root;
}

class InputDevices;
class InputListener;

// The renderer configuration dialog and the window message pump. They come from the
// desktop toolkit, which the dedicated server must not load, so CGame reaches them only
// through this interface: the client installs ClientWindowSystem, a game without one has
// no dialog and no messages to pump.
class WindowSystem
{
public:
    virtual ~WindowSystem() = default;
    // Shows the renderer dialog; false when the user cancels it.
    virtual bool ShowConfigDialog(Ogre::Root& root) = 0;
    // Handles the window messages waiting.
    virtual void PumpMessages() = 0;
    // Frames per second the window's display shows; 0 when unknown.
    virtual float GetRefreshRate(Ogre::RenderWindow& window) { (void)window; return 0.0f; }
    // The window's keyboard and mouse, delivering to the listener; none by default.
    virtual std::unique_ptr<InputDevices> CreateInputDevices(Ogre::RenderWindow& window, InputListener& listener);
    // The lock keys the window's display shows on, as the UI library's modifier bits: Caps Lock
    // 16, Num Lock 32, Scroll Lock 64.
    virtual int GetLockKeyModifiers(Ogre::RenderWindow* window) { (void)window; return 0; }
};

// The client's window system on the engine's desktop toolkit (linked into the client only).
WindowSystem& ClientWindowSystem();
