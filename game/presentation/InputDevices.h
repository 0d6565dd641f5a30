// The buffered keyboard and mouse of the render window, as the input sees them.
#pragma once

// One key event: the keyboard layer's key code and the character it typed (UTF-32, 0 none).
struct InputKeyEvent
{
    int key = 0;
    unsigned int text = 0;
};

// One mouse event: relative movement since the last event (the wheel as z, 120 a notch) and
// the held-button mask (bit n = button n).
struct InputMouseEvent
{
    int x = 0;
    int y = 0;
    int z = 0;
    int buttons = 0;
};

// Receives the device events while the devices are captured (CInput).
class InputListener
{
public:
    virtual ~InputListener() = default;
    virtual bool keyPressed(const InputKeyEvent& event) = 0;
    virtual bool keyReleased(const InputKeyEvent& event) = 0;
    virtual bool mouseMoved(const InputMouseEvent& event) = 0;
    virtual bool mousePressed(const InputMouseEvent& event, int button) = 0;
    virtual bool mouseReleased(const InputMouseEvent& event, int button) = 0;
};

// The devices: the platform's layer in the client (installed by its window system), a fake
// that tests feed, none on the dedicated server. Events reach the listener only inside the
// two capture calls.
class InputDevices
{
public:
    virtual ~InputDevices() = default;
    // Delivers the buffered keyboard (mouse) events to the listener, in order.
    virtual void CaptureKeyboard() = 0;
    virtual void CaptureMouse() = 0;
    virtual bool IsKeyDown(int code) const = 0;
    // Held-button mask of the mouse.
    virtual int GetMouseButtons() const = 0;
    // The window size the mouse reports against.
    virtual void SetArea(int width, int height) = 0;
    // Keeps the pointer inside the window for mouse look (true) or frees it.
    virtual void SetGrab(bool grab) = 0;
    virtual bool IsGrabbed() const = 0;
    // Whether the window has the keyboard focus.
    virtual bool HasFocus() const = 0;
    // Destroys the platform devices (the window went away); nothing is delivered after it.
    virtual void Release() = 0;
};
