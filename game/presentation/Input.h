// Keyboard and mouse input with the bindable actions and per-step player control.
#pragma once

#include "presentation/InputDevices.h"
#include "presentation/KeyBinding.h"

#include "app/ManagerSingleton.h"

#include <OgreRay.h>

#include <bitset>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CustomConfigFile;
class CSquare;

namespace Ogre
{
class RenderWindow;
}

// The client's keyboard and mouse, created by CGame at start-up. Every device event goes to the
// chat and the binding capture first, then to the UI library, then to the game's fixed keys;
// once per physics step the held and pressed actions become the local player's input, the free
// camera's movement or the editor's painting. The dedicated server has no devices: nothing
// happens there, nor after the window closed.
class CInput : public InputListener, public ManagerSingleton<CInput>
{
public:
    // Key repeat: first repeat after this many seconds, then this many per second.
    static constexpr float defaultRepeatDelay = 0.4f;
    static constexpr float defaultRepeatRate = 20.0f;

    CInput();
    ~CInput() override;

    // Creates the render window's devices through the client's window system; nothing on the
    // dedicated server or without a window system.
    void CreateInputDevices();
    // Takes over the devices (the client's layer or a test's fake) and sizes the mouse area.
    void SetDevices(std::unique_ptr<InputDevices> newDevices);
    bool HasDevices() const { return devices != nullptr; }

    // Per-step input handling; also runs during the end-of-game pause.
    void Update(float dt);
    // Puts the normalised pointer at the centre, and the interface's cursor with it.
    void CenterMouse();
    // Ray from the camera through the normalised pointer position.
    Ogre::Ray GetMouseRay() const;

    bool IsCtrlDown() const;
    bool IsShiftDown() const;
    bool IsAltDown() const;
    bool IsKeyDown(int code) const;
    bool IsMouseButtonDown(int button) const;
    // Direction 0: the wheel moved up in this step; 1: down.
    bool IsWheelActive(int direction) const;
    // Whether the window has the keyboard focus (false without devices).
    bool HasFocus() const;
    bool IsPointerGrabbed() const;
    // Numpad digits, decimal point and divide as their characters, other keys their own.
    static unsigned int TranslateNumpadKey(const InputKeyEvent& event);

    // Device events (delivered inside Update's capture).
    bool keyPressed(const InputKeyEvent& event) override;
    bool keyReleased(const InputKeyEvent& event) override;
    bool mouseMoved(const InputMouseEvent& event) override;
    bool mousePressed(const InputMouseEvent& event, int button) override;
    bool mouseReleased(const InputMouseEvent& event, int button) override;
    // Window events: the mouse area follows the window; a closed window ends the devices.
    void windowResized(Ogre::RenderWindow* window);
    void windowClosed(Ogre::RenderWindow* window);
    void SetWindowSize(int width, int height);

    // The binding tables.
    std::string GetActionName(int action) const;
    // First action whose name equals this ignoring case, else -1.
    static int FindAction(const std::string& name);
    void SetDefaultKeys();
    // Section [Keys]: each action's values in file order. A file without the section gives the
    // defaults; a present but empty section leaves every action unbound.
    void LoadKeys(const CustomConfigFile& file);
    // Writes "[Keys]" and one line per bound input.
    void SaveKeys(std::ostream& out) const;
    // Moves the input to the action (names ignore case); false for an unknown action or input.
    bool Bind(const std::string& inputName, const std::string& actionName);
    // Removes the input from every action; true when a binding was removed.
    bool UnbindInput(const std::string& inputName);
    bool UnbindKey(int code);
    bool UnbindMouseButton(int button);
    bool UnbindWheel(int direction);
    // Move one input to the action (the binding capture's operations).
    void BindKey(int code, int action);
    void BindMouseButton(int button, int action);
    void BindWheel(int direction, int action);
    void UnBindAction(int action);
    void UnBindAll();
    void BackupKeys();
    void RestoreKeys();
    // The action's input names; empty for an index outside the table.
    std::vector<std::string> GetKeyBindings(int action) const;
    const KeyBinding& GetBinding(int action) const { return bindings[action]; }

    // Writes the window's picture to the file; replaceable for tests. False on failure.
    std::function<bool(const std::string& path)> screenshotWriter;

    float mouseSensitivity = 1.0f;   // pointer speed factor ("sensitivity", user.cfg MouseSensitivity)
    float inEyesSensitivity = 0.2f;  // first-person and free-camera look, degrees per mouse unit
    bool invertMouse = false;        // flips the free camera's pitch
    float pointerX = 0.5f;           // normalised pointer position over the window, 0..1
    float pointerY = 0.5f;
    float editorZoom = 0.5f;         // editor camera zoom, 0..1
    float keyRepeatDelay = defaultRepeatDelay;
    float keyRepeatRate = defaultRepeatRate;

private:
    void UpdateKeyRepeat(float dt);
    // Ctrl+Z undoes, Shift+Z and Ctrl+Y redo, Ctrl+Shift+Z redoes only (editor, no window open).
    void HandleEditorShortcut(int key);
    void HandleFixedKey(int key);
    void TakeScreenshot();
    void UpdatePlay(Ogre::Vector3& move, float dt);
    void UpdateEditor(Ogre::Vector3& move);
    // Grabs the pointer in play with no window open while the window has the focus.
    void UpdateGrab();
    void ReleaseKeyState();

    KeyBinding bindings[NUM_ACTIONS];
    KeyBinding backupBindings[NUM_ACTIONS];
    std::unique_ptr<InputDevices> devices;
    std::unique_ptr<InputDevices> closedDevices;   // released; deleted once the window events are done
    int windowWidth = 800;
    int windowHeight = 600;
    float keyHeldTime = 0.0f;
    int keyRepeatCount = 0;
    int repeatKey = 0;
    unsigned int repeatText = 0;
    int wheelDelta = 0;                 // wheel movement summed since the last step
    int stepMouseX = 0;                 // mouse movement summed since the last step
    int stepMouseY = 0;
    std::bitset<256> keysDown;          // pressed and not yet released: a second press is X's repeat
    CSquare* lastEditedSquare = nullptr;
    int screenshotCounter = 0;
};
