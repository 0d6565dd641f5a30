// The client's keyboard and mouse on OIS and X11 (linked into the client only).
#include "presentation/OISInputDevices.h"

#include <Bites/OgreWindowEventUtilities.h>
#include <OgreLogManager.h>
#include <OgreRenderWindow.h>
#include <OgreStringConverter.h>

#include <ois/OISException.h>
#include <ois/OISInputManager.h>
#include <ois/OISKeyboard.h>
#include <ois/OISMouse.h>

#include <X11/Xlib.h>

#include <vector>

namespace
{
// OIS on one window. The pointer is never grabbed in menus and the editor; in play the devices
// are made again with the pointer grabbed, so that OIS keeps it in the window, warps it back
// from the edges and drops the warps' own motion. The keyboard is never grabbed and X's
// auto-repeat stays as the user set it (CInput drops the repeated presses).
class OISInputDevices : public InputDevices,
                        public OIS::KeyListener,
                        public OIS::MouseListener,
                        public OgreBites::WindowEventListener
{
public:
    // The native handle and X display are fetched first because Create passes the handle to OIS.
    // The window listener is registered last, so an exception from Create leaves no registration
    // behind that points at a dead object.
    OISInputDevices(Ogre::RenderWindow& window, InputListener& listener) : window(window), listener(listener)
    {
        window.getCustomAttribute("WINDOW", &handle);
        window.getCustomAttribute("XDISPLAY", &display);
        Create(false);
        // Needs the keyboard that Create has just made, since the names are asked from the device.
        SaveKeyNames();
        OgreBites::WindowEventUtilities::_addRenderWindow(&window);
        OgreBites::WindowEventUtilities::addWindowEventListener(&window, this);
    }

    ~OISInputDevices() override
    {
        // Unregistering comes first, so no window event can reach the object while its devices are
        // being taken down.
        OgreBites::WindowEventUtilities::removeWindowEventListener(&window, this);
        OgreBites::WindowEventUtilities::_removeRenderWindow(&window);
        Destroy();
    }

    void CaptureKeyboard() override
    {
        // After Release the pointer is null and capturing becomes a no-op; the callers need not
        // know that the devices are gone.
        if (keyboard)
            keyboard->capture();
    }
    void CaptureMouse() override
    {
        if (mouse)
            mouse->capture();
    }
    bool IsKeyDown(int code) const override { return keyboard && keyboard->isKeyDown(OIS::KeyCode(code)); }
    int GetMouseButtons() const override { return mouse ? mouse->getMouseState().buttons : 0; }
    void SetArea(int width, int height) override
    {
        // The size is remembered even while there is no mouse, because SetGrab applies it to the
        // next one.
        areaWidth = width;
        areaHeight = height;
        if (mouse)
        {
            // OIS declares width and height mutable, which is why they can be set through the
            // const state.
            const OIS::MouseState& state = mouse->getMouseState();
            state.width = width;
            state.height = height;
        }
    }
    // Switches the grab by rebuilding both devices, as the grab is a creation parameter. It must
    // not run from inside a device callback, since it destroys the device that is still
    // delivering. After Release there is no manager and the call does nothing.
    void SetGrab(bool on) override
    {
        if (on == grabbed || !manager)
            return;
        Destroy();
        try
        {
            Create(on);
        }
        catch (const OIS::Exception& e)
        {
            // If the new devices cannot be opened, whatever was partly built is removed and
            // ungrabbed ones are made instead. A failure of this second attempt passes to the
            // caller.
            Ogre::LogManager::getSingleton().logMessage(std::string("Input devices: ") + e.eText);
            Destroy();
            Create(false);
        }
        // The new mouse knows nothing of the old one's area, so the remembered size is set again.
        SetArea(areaWidth, areaHeight);
    }
    bool IsGrabbed() const override { return grabbed; }
    bool HasFocus() const override
    {
        if (!display || !manager)
            return false;
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == ::Window(handle))
            return true;
        // Without a window manager the focus follows the pointer.
        if (focus != PointerRoot)
            return false;
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        // The coordinates are relative to the window: at a width of 800, x from 0 to 799 counts as
        // inside. XQueryPointer returns false when the pointer is on another screen.
        return XQueryPointer(display, ::Window(handle), &root, &child, &rootX, &rootY, &x, &y, &mask) && x >= 0 &&
               y >= 0 && x < int(window.getWidth()) && y < int(window.getHeight());
    }
    void Release() override { Destroy(); }

    // OIS events.
    bool keyPressed(const OIS::KeyEvent& e) override { return listener.keyPressed({int(e.key), e.text}); }
    bool keyReleased(const OIS::KeyEvent& e) override { return listener.keyReleased({int(e.key), e.text}); }
    bool mouseMoved(const OIS::MouseEvent& e) override { return listener.mouseMoved(Convert(e)); }
    bool mousePressed(const OIS::MouseEvent& e, OIS::MouseButtonID id) override
    {
        return listener.mousePressed(Convert(e), int(id));
    }
    bool mouseReleased(const OIS::MouseEvent& e, OIS::MouseButtonID id) override
    {
        return listener.mouseReleased(Convert(e), int(id));
    }

    // Window events.
    void windowResized(Ogre::RenderWindow* rw) override
    {
        // Window events go to the CInput singleton rather than to the listener, and are dropped
        // while no such object exists.
        if (CInput* input = CInput::getSingletonPtr())
            input->windowResized(rw);
    }
    void windowClosed(Ogre::RenderWindow* rw) override
    {
        if (CInput* input = CInput::getSingletonPtr())
            input->windowClosed(rw);
    }

private:
    static InputMouseEvent Convert(const OIS::MouseEvent& e)
    {
        return {e.state.X.rel, e.state.Y.rel, e.state.Z.rel, e.state.buttons};
    }

    void Create(bool grab)
    {
        // OIS takes its settings as strings, so the numeric window handle is passed as decimal
        // text.
        OIS::ParamList params;
        params.insert({"WINDOW", Ogre::StringConverter::toString(handle)});
        params.insert({"x11_mouse_grab", grab ? "true" : "false"});
        params.insert({"x11_mouse_hide", "true"});
        params.insert({"x11_keyboard_grab", "false"});
        params.insert({"XAutoRepeatOn", "true"});
        // The manager is stored before the devices are requested, so if one of those requests
        // throws, Destroy can still clean up.
        manager = OIS::InputManager::createInputSystem(params);
        // The second argument asks for buffered mode; without it OIS would not call the event
        // callbacks.
        mouse = static_cast<OIS::Mouse*>(manager->createInputObject(OIS::OISMouse, true));
        keyboard = static_cast<OIS::Keyboard*>(manager->createInputObject(OIS::OISKeyboard, true));
        keyboard->setTextTranslation(OIS::Keyboard::Unicode);
        mouse->setEventCallback(this);
        keyboard->setEventCallback(this);
        // Set last, so a Create that throws leaves the flag false, as Destroy had set it.
        grabbed = grab;
    }

    // The devices are returned to the manager that made them before it is destroyed. Clearing the
    // pointers makes a second call harmless, as when the destructor follows Release.
    void Destroy()
    {
        if (!manager)
            return;
        if (mouse)
            manager->destroyInputObject(mouse);
        if (keyboard)
            manager->destroyInputObject(keyboard);
        OIS::InputManager::destroyInputSystem(manager);
        manager = nullptr;
        mouse = nullptr;
        keyboard = nullptr;
        grabbed = false;
    }

    // The keyboard's display names (X keysym names), kept once: they outlive the devices.
    void SaveKeyNames()
    {
        // Static, so the lambda below can use it without a capture and remains valid after this
        // object is destroyed. The first filled table is kept for all later devices.
        static std::vector<std::string> names;
        if (!names.empty() || !keyboard)
            return;
        // Codes 0 to 236 are filled; slots 237 to 255 stay empty strings, which read as "no name".
        names.resize(256);
        for (int code = 0; code <= KeyCodes::Last; ++code)
            names[code] = keyboard->getAsString(OIS::KeyCode(code));
        SetKeyNameSource([](int code) { return code >= 0 && code < int(names.size()) ? names[code] : std::string(); });
    }

    Ogre::RenderWindow& window;
    InputListener& listener;
    size_t handle = 0;
    Display* display = nullptr;
    OIS::InputManager* manager = nullptr;
    OIS::Mouse* mouse = nullptr;
    OIS::Keyboard* keyboard = nullptr;
    bool grabbed = false;
    // The area used until the first SetArea call, should SetGrab rebuild the devices before it.
    int areaWidth = 800;
    int areaHeight = 600;
};
}

std::unique_ptr<InputDevices> CreateOISInputDevices(Ogre::RenderWindow& window, InputListener& listener)
{
    return std::make_unique<OISInputDevices>(window, listener);
}
