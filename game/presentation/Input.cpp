// Keyboard and mouse input: device events, fixed keys, key repeat and the per-step actions.
#include "presentation/Input.h"

#include "app/CustomConfigFile.h"
#include "app/Game.h"
#include "app/WindowSystem.h"
#include "gameplay/Player.h"
#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"
#include "world/MapEditor.h"
#include "world/World.h"

#include <OgreCamera.h>
#include <OgreException.h>
#include <OgreRenderWindow.h>
#include <OgreSceneNode.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace
{
// Editor actions handed to CGame: move the preview only, place, remove.
const int kEditorMove = 0;
const int kEditorPlace = 1;
const int kEditorRemove = 2;
// Editor zoom per wheel unit (120 a notch).
const float kEditorZoomPerWheelUnit = 0.0005f;
// Mouse buttons the binding mask can hold.
const int kMouseButtonCount = 8;

// The singletons are looked up anew on every call, and the helpers below treat a missing one as
// "no": queries answer false and commands do nothing. Input code can therefore run without an
// interface, as long as it goes through these helpers rather than keeping pointers.
CGame* Game()
{
    return CGame::getSingletonPtr();
}

CRocketInterface* Host()
{
    return CRocketInterface::getSingletonPtr();
}

bool IsWindowOpen()
{
    CRocketInterface* host = Host();
    return host && host->IsWindowOpen();
}

// Without an interface this is false, which also switches off the editor's painting, placing and
// wheel zoom, since they all ask it first.
bool IsMouseOverMap()
{
    CRocketInterface* host = Host();
    return host && host->mouseOverMap;
}

// The interface's own handling of input, in the order the game gives it: the chat and the
// binding capture first, then the UI library.
CUserInterface* Interface()
{
    return CUserInterface::getSingletonPtr();
}

// True means the key is used up: keyPressed then skips the UI library and the game's own keys, and
// UpdateKeyRepeat skips the editor shortcut.
bool InterfaceTakesKey(int key, unsigned int text)
{
    CUserInterface* ui = Interface();
    return ui && ui->OnKeyPressed(key, text);
}

bool InterfaceTakesMouseButton(int button)
{
    CUserInterface* ui = Interface();
    return ui && ui->OnMouseButtonPressed(button);
}

bool InterfaceTakesWheel(int direction)
{
    CUserInterface* ui = Interface();
    return ui && ui->OnMouseWheel(direction);
}

// Update treats an open chat line like an open window, so typed letters do not also move the
// player.
bool IsChatOpen()
{
    CUserInterface* ui = Interface();
    return ui && (ui->GetChatState() == CUserInterface::SAY || ui->GetChatState() == CUserInterface::SAY_TEAM);
}

void StartChat(bool teamOnly)
{
    if (CUserInterface* ui = Interface())
        ui->StartChat(teamOnly);
}

bool IsConsoleOpen()
{
    CUserInterface* ui = Interface();
    return ui && ui->IsConsoleShown();
}

void ShowConsole(bool show)
{
    if (CUserInterface* ui = Interface())
        ui->ShowConsole(show);
}

bool IsMainMenuOpen()
{
    CRocketInterface* host = Host();
    return host && host->IsMainMenuOpen();
}

void ShowMainMenu()
{
    if (CRocketInterface* host = Host())
        host->ShowMainMenu();
}

void HideMainMenu()
{
    if (CRocketInterface* host = Host())
        host->HideMainMenu();
}

// The UI library's share of the device events.
void UiKeyDown(int key, unsigned int character)
{
    if (CRocketInterface* host = Host())
        host->InjectKeyDown(key, character);
}

void UiKeyUp(const InputKeyEvent& event)
{
    if (CRocketInterface* host = Host())
        host->InjectKeyUp(event);
}

void UiMouseMove(const InputMouseEvent& event)
{
    if (CRocketInterface* host = Host())
        host->InjectMouseMove(event);
}

void UiMouseButtonDown(const InputMouseEvent& event, int button)
{
    if (CRocketInterface* host = Host())
        host->InjectMouseButtonDown(event, button);
}

void UiMouseButtonUp(const InputMouseEvent& event, int button)
{
    if (CRocketInterface* host = Host())
        host->InjectMouseButtonUp(event, button);
}

void UiCenterCursor()
{
    if (CRocketInterface* host = Host())
        host->CenterCursor();
}

// The default bindings by key code and input name.
struct DefaultBinding
{
    ACTION action;
    // 0 means no default key; SetDefaultKeys skips it and uses only the input name.
    int key;
    const char* other;   // a mouse or wheel input name, or null
};

// An action may appear more than once, as ACTION_SAY does with Y and Return: each row adds an
// input to the binding instead of replacing it. The weapon rows rely on the digit key codes being
// consecutive. ACTION_LAST_USED_WEAPON has no row, so it is unbound after SetDefaultKeys.
const DefaultBinding kDefaultBindings[] = {
    {ACTION_MOVE_LEFT, KeyCodes::A, nullptr},
    {ACTION_MOVE_RIGHT, KeyCodes::D, nullptr},
    {ACTION_MOVE_UP, KeyCodes::W, nullptr},
    {ACTION_MOVE_DOWN, KeyCodes::S, nullptr},
    {ACTION_JUMP, KeyCodes::Space, "Mouse2"},
    {ACTION_FIRE, 0, "Mouse1"},
    {ACTION_ALT_FIRE, 0, "Mouse3"},
    {ACTION_RELOAD, KeyCodes::R, nullptr},
    {ACTION_WEAPON1, KeyCodes::Digit1, nullptr},
    {ACTION_WEAPON2, KeyCodes::Digit1 + 1, nullptr},
    {ACTION_WEAPON3, KeyCodes::Digit1 + 2, nullptr},
    {ACTION_WEAPON4, KeyCodes::Digit1 + 3, nullptr},
    {ACTION_WEAPON5, KeyCodes::Digit1 + 4, nullptr},
    {ACTION_WEAPON6, KeyCodes::Digit1 + 5, nullptr},
    {ACTION_WEAPON7, KeyCodes::Digit1 + 6, nullptr},
    {ACTION_SAY, KeyCodes::Y, nullptr},
    {ACTION_SAY, KeyCodes::Return, nullptr},
    {ACTION_SAY_TEAM, KeyCodes::U, nullptr},
    {ACTION_SCOREBOARD, KeyCodes::Tab, nullptr},
    {ACTION_DROP_WEAPON, KeyCodes::Q, nullptr},
    {ACTION_NEXT_WEAPON, 0, "WheelDown"},
    {ACTION_PREV_WEAPON, 0, "WheelUp"},
};

// Indexed by ACTION, so the order must follow that enum. The array has a fixed size: a surplus
// name fails to compile, but a forgotten one leaves a null pointer that FindAction would turn into
// a string. The names are also the setting names in the [Keys] section, so renaming one orphans
// the bindings users have saved under it.
const char* const kActionNames[NUM_ACTIONS] = {
    "MoveLeft", "MoveRight", "MoveUp",  "MoveDown", "Jump",    "Fire",    "AltFire",    "Reload",
    "Weapon1",  "Weapon2",   "Weapon3", "Weapon4",  "Weapon5", "Weapon6", "Weapon7",    "Say",
    "SayTeam",  "Scoreboard", "DropWeapon", "NextWeapon", "PrevWeapon", "LastUsedWeapon"};

bool ValidAction(int action)
{
    return action >= 0 && action < NUM_ACTIONS;
}
}

// A null result is a valid answer: CInput then holds no devices, its state queries return false
// and Update returns at once.
std::unique_ptr<InputDevices> WindowSystem::CreateInputDevices(Ogre::RenderWindow&, InputListener&)
{
    return nullptr;
}

CInput::CInput()
{
    RegisterSingleton(this);
    CreateInputDevices();
}

CInput::~CInput()
{
    // Passing the game's own render window gets past the window check in windowClosed, so the
    // devices are released before they are deleted. They move to closedDevices on the way, which
    // is why both pointers are reset afterwards.
    CGame* game = Game();
    windowClosed(game ? game->renderWindow : nullptr);
    devices.reset();
    closedDevices.reset();
}

void CInput::CreateInputDevices()
{
    CGame* game = Game();
    if (!game || game->dedicated || !game->renderWindow || !game->windowSystem)
        return;
    SetDevices(game->windowSystem->CreateInputDevices(*game->renderWindow, *this));
}

// Key state gathered from the previous devices is dropped, because their releases will not arrive
// through the new ones. The new devices then get their mouse area from the render window or,
// without one, from the last known size, 800 by 600 at the start.
void CInput::SetDevices(std::unique_ptr<InputDevices> newDevices)
{
    devices = std::move(newDevices);
    ReleaseKeyState();
    CGame* game = Game();
    if (game && game->renderWindow)
        windowResized(game->renderWindow);
    else if (devices)
        devices->SetArea(windowWidth, windowHeight);
}

void CInput::windowResized(Ogre::RenderWindow* window)
{
    if (window)
        SetWindowSize(int(window->getWidth()), int(window->getHeight()));
}

void CInput::SetWindowSize(int width, int height)
{
    // At least 1 in each direction, because mouseMoved divides by both; a minimised window may
    // report 0.
    windowWidth = std::max(width, 1);
    windowHeight = std::max(height, 1);
    if (devices)
        devices->SetArea(windowWidth, windowHeight);
}

void CInput::windowClosed(Ogre::RenderWindow* window)
{
    // Closing some other window leaves the input alone. A second call for the same window finds no
    // devices and returns, so Release runs once per set of devices.
    CGame* game = Game();
    if (!devices || (game && game->renderWindow && window != game->renderWindow))
        return;
    // The window's event dispatch may still be running in the devices: they are deleted later.
    devices->Release();
    // From here on devices is null, possibly in the middle of a capture or a key handler. Code
    // that calls out to listeners must test devices again before using it.
    closedDevices = std::move(devices);
    ReleaseKeyState();
}

// Forgets what the events have built up, without touching the devices themselves. With repeatKey
// and repeatText both zero, UpdateKeyRepeat has nothing to repeat until the next press.
void CInput::ReleaseKeyState()
{
    keysDown.reset();
    keyHeldTime = 0.0f;
    keyRepeatCount = 0;
    repeatKey = 0;
    repeatText = 0;
    wheelDelta = 0;
}

bool CInput::IsKeyDown(int code) const
{
    return devices && devices->IsKeyDown(code);
}

bool CInput::IsMouseButtonDown(int button) const
{
    // The range test comes before the shift, since shifting by a negative count is undefined.
    // Button 2, for example, is bit 2 of the mask, so a mask of 5 means buttons 0 and 2 are held.
    return devices && button >= 0 && button < kMouseButtonCount && (devices->GetMouseButtons() >> button) & 1;
}

bool CInput::IsCtrlDown() const
{
    return IsKeyDown(KeyCodes::LeftCtrl) || IsKeyDown(KeyCodes::RightCtrl);
}

bool CInput::IsShiftDown() const
{
    return IsKeyDown(KeyCodes::LeftShift) || IsKeyDown(KeyCodes::RightShift);
}

bool CInput::IsAltDown() const
{
    return IsKeyDown(KeyCodes::LeftAlt) || IsKeyDown(KeyCodes::RightAlt);
}

// Works on the sum for the step, so opposite turns cancel: one notch up and one down (120 - 120 =
// 0) count as neither direction.
bool CInput::IsWheelActive(int direction) const
{
    if (direction == 0)
        return wheelDelta > 0;
    if (direction == 1)
        return wheelDelta < 0;
    return false;
}

bool CInput::HasFocus() const
{
    return devices && devices->HasFocus();
}

bool CInput::IsPointerGrabbed() const
{
    return devices && devices->IsGrabbed();
}

// The result is the text sent with the key, both on the press and on its repeats, so numpad 7
// types "7" whatever text the event carries.
unsigned int CInput::TranslateNumpadKey(const InputKeyEvent& event)
{
    switch (event.key)
    {
    case KeyCodes::Numpad0: return '0';
    case KeyCodes::Numpad1: return '1';
    case KeyCodes::Numpad2: return '2';
    case KeyCodes::Numpad3: return '3';
    case KeyCodes::Numpad4: return '4';
    case KeyCodes::Numpad5: return '5';
    case KeyCodes::Numpad6: return '6';
    case KeyCodes::Numpad7: return '7';
    case KeyCodes::Numpad8: return '8';
    case KeyCodes::Numpad9: return '9';
    case KeyCodes::NumpadDecimal: return '.';
    case KeyCodes::NumpadDivide: return '/';
    default: return event.text;
    }
}

// The pointer used for aiming and the interface's cursor are separate positions; both are set here
// so that they do not drift apart.
void CInput::CenterMouse()
{
    pointerX = 0.5f;
    pointerY = 0.5f;
    UiCenterCursor();
}

Ogre::Ray CInput::GetMouseRay() const
{
    CGame* game = Game();
    // Without a camera the caller gets Ogre's default ray, not an error, so a caller cannot tell
    // from the result that there was no camera.
    if (!game || !game->camera)
        return Ogre::Ray();
    return game->camera->getCameraToViewportRay(pointerX, pointerY);
}

// The order matters: repeats first, then the grab, then the captures that deliver this step's
// events, and last the actions that read the result. wheelDelta is cleared only at the end, after
// the bindings have had their chance to see it.
void CInput::Update(float dt)
{
    CGame* game = Game();
    if (!devices || !game || game->dedicated)
        return;
    UpdateKeyRepeat(dt);
    // A repeated key can close the window, and UpdateGrab uses devices without testing it.
    if (!devices)
        return;
    UpdateGrab();
    // Cleared just before the captures, because mouseMoved adds to these sums while they run;
    // UpdatePlay then sees only this step's movement.
    stepMouseX = 0;
    stepMouseY = 0;
    // Listeners may close the window: the devices are looked at again after each capture.
    devices->CaptureKeyboard();
    if (devices)
        devices->CaptureMouse();
    if (!devices)
        return;

    Ogre::Vector3 move = Ogre::Vector3::ZERO;
    if (IsWindowOpen() || IsChatOpen())
    {
        // Nothing is held behind a window: the player stops instead of running on.
        if (game->gameState == PLAY)
            if (const boost::shared_ptr<CPlayer> player = game->GetLocalPlayer().lock())
                player->ClearInput();
        // Wheel movement made behind a window is discarded, so it cannot switch weapons once the
        // window closes.
        wheelDelta = 0;
        return;
    }
    if (game->gameState == PLAY)
        UpdatePlay(move, dt);
    else if (game->gameState == EDIT)
        UpdateEditor(move);
    // Overwritten on each step that gets this far. In play it stays zero while a player is being
    // viewed, so the free camera does not move along.
    game->freeCameraMove = move;
    wheelDelta = 0;
}

// Held actions use IsActive and act on every step, while one-shot actions use PollEdge and act
// only when it returns 1. After the end of the game the player, camera and scoreboard parts are
// skipped, but the chat actions at the bottom still work.
void CInput::UpdatePlay(Ogre::Vector3& move, float)
{
    CGame& game = *Game();
    if (!game.endOfGame)
    {
        if (const boost::shared_ptr<CPlayer> player = game.GetLocalPlayer().lock())
        {
            // The player's input is rebuilt from nothing each step; without this, a direction
            // pressed once would stay pressed after its key was released.
            player->ClearInput();
            player->UpdateAim(GetMouseRay(), float(stepMouseX) * inEyesSensitivity,
                              float(stepMouseY) * inEyesSensitivity);
            const KeyBinding* b = bindings;
            if (b[ACTION_MOVE_LEFT].IsActive(*this))
                player->PressMoveLeft();
            if (b[ACTION_MOVE_RIGHT].IsActive(*this))
                player->PressMoveRight();
            if (b[ACTION_MOVE_UP].IsActive(*this))
                player->PressMoveUp();
            if (b[ACTION_MOVE_DOWN].IsActive(*this))
                player->PressMoveDown();
            if (b[ACTION_FIRE].IsActive(*this))
                player->PressFire();
            if (b[ACTION_ALT_FIRE].IsActive(*this))
                player->PressAltFire();
            if (bindings[ACTION_JUMP].PollEdge(*this) == 1)
                player->Jump();
            if (bindings[ACTION_RELOAD].PollEdge(*this) == 1)
                player->Reload(true);
            // Slots count from 1 and the weapon actions are consecutive, so slot 3 reads
            // ACTION_WEAPON1 + 2, which is ACTION_WEAPON3.
            for (int slot = 1; slot <= 7; ++slot)
                if (bindings[ACTION_WEAPON1 + slot - 1].PollEdge(*this) == 1)
                    player->SelectWeapon(slot, true);
            if (bindings[ACTION_DROP_WEAPON].PollEdge(*this) == 1)
                player->DropWeapon(false);
            if (bindings[ACTION_NEXT_WEAPON].PollEdge(*this) == 1)
                player->SelectNextWeapon(true);
            if (bindings[ACTION_PREV_WEAPON].PollEdge(*this) == 1)
                player->SelectPreviousWeapon(true);
            if (bindings[ACTION_LAST_USED_WEAPON].PollEdge(*this) == 1)
                player->SelectLastUsedWeapon(true);
        }
        // Only while nobody is being viewed. An arrow and a movement action held together still
        // count once, and opposite directions add up to zero.
        if (game.GetViewedPlayer().expired())
        {
            // The free camera: arrows or the movement actions move, the mouse turns.
            if (IsKeyDown(KeyCodes::Left) || bindings[ACTION_MOVE_LEFT].IsActive(*this))
                move.x -= 1;
            if (IsKeyDown(KeyCodes::Right) || bindings[ACTION_MOVE_RIGHT].IsActive(*this))
                move.x += 1;
            if (IsKeyDown(KeyCodes::Up) || bindings[ACTION_MOVE_UP].IsActive(*this))
                move.z -= 1;
            if (IsKeyDown(KeyCodes::Down) || bindings[ACTION_MOVE_DOWN].IsActive(*this))
                move.z += 1;
            if (game.camera && game.camera->getParentSceneNode())
            {
                Ogre::SceneNode* node = game.camera->getParentSceneNode();
                // Mouse units become degrees: at the default sensitivity of 0.2, a movement of 10
                // units to the right gives a yaw of -2 degrees, which is a turn to the right in
                // Ogre's right-handed axes.
                const float yaw = -float(stepMouseX) * inEyesSensitivity;
                float pitch = -float(stepMouseY) * inEyesSensitivity;
                if (invertMouse)
                    pitch = -pitch;
                // Yaw turns about the world's vertical axis and pitch about the camera's own
                // sideways axis. Yawing about the local axis of a pitched camera would tilt the
                // horizon.
                node->yaw(Ogre::Degree(yaw), Ogre::Node::TS_WORLD);
                node->pitch(Ogre::Degree(pitch), Ogre::Node::TS_LOCAL);
            }
        }
        // Here both edges matter: 1 shows the board and 2 hides it, so it is visible while the
        // input is held.
        const int scoreboard = bindings[ACTION_SCOREBOARD].PollEdge(*this);
        if (CRocketInterface* host = Host())
        {
            if (scoreboard == 1)
                host->ShowScoreBoard(true);
            else if (scoreboard == 2)
                host->ShowScoreBoard(false);
        }
    }
    if (bindings[ACTION_SAY].PollEdge(*this) == 1)
        StartChat(false);
    if (bindings[ACTION_SAY_TEAM].PollEdge(*this) == 1)
        StartChat(true);
}

void CInput::UpdateEditor(Ogre::Vector3& move)
{
    CGame& game = *Game();
    CWorld* world = CWorld::getSingletonPtr();
    CSquare* square = world ? world->GetSquareFromRay(GetMouseRay()) : nullptr;
    // Acts only when the pointer enters a different square, so dragging with the button or Delete
    // held paints or erases each square once on entry instead of on every step. A press while
    // resting on the same square is handled by mousePressed and keyPressed instead.
    if (square && IsMouseOverMap() && square != lastEditedSquare)
    {
        // Delete wins over the left button when both are held; with neither, only the preview
        // follows the pointer.
        const int action = IsKeyDown(KeyCodes::Delete) ? kEditorRemove
                           : IsMouseButtonDown(0)     ? kEditorPlace
                                                      : kEditorMove;
        if (game.mapEditor)
            game.mapEditor->ApplyEditorAction(square, action);
        // Kept only for comparison with the next square and not dereferenced, so an old pointer
        // does no more than decide whether the square counts as new.
        lastEditedSquare = square;
    }
    // A pointer resting on an edge keeps scrolling that way.
    if (IsKeyDown(KeyCodes::Left) || bindings[ACTION_MOVE_LEFT].IsActive(*this) || pointerX <= 0.0f)
        move.x -= 1;
    if (IsKeyDown(KeyCodes::Right) || bindings[ACTION_MOVE_RIGHT].IsActive(*this) || pointerX >= 1.0f)
        move.x += 1;
    if (IsKeyDown(KeyCodes::Up) || bindings[ACTION_MOVE_UP].IsActive(*this) || pointerY <= 0.0f)
        move.z -= 1;
    if (IsKeyDown(KeyCodes::Down) || bindings[ACTION_MOVE_DOWN].IsActive(*this) || pointerY >= 1.0f)
        move.z += 1;
}

// Repeats the last pressed key for the UI, the interface and the editor shortcuts, so a held
// Ctrl+Z keeps undoing. HandleFixedKey is left out on purpose of the loop below, otherwise a held
// Grave would flicker the console.
void CInput::UpdateKeyRepeat(float dt)
{
    if (repeatKey == 0 && repeatText == 0)
        return;
    keyHeldTime += dt;
    // The number of repeats due since the press, not since the last step, so a long step catches
    // up in the loop. With a delay of 0.4 and a rate of 20, a key held for 0.53 s gives 0.13 * 20
    // = 2.6, so 2 repeats are due in all. Before the delay has passed the result is zero or
    // negative and the loop does not run.
    const int target = int((keyHeldTime - keyRepeatDelay) * keyRepeatRate);
    while (keyRepeatCount < target)
    {
        ++keyRepeatCount;
        UiKeyDown(repeatKey, repeatText);
        if (!InterfaceTakesKey(repeatKey, repeatText))
            HandleEditorShortcut(repeatKey);
        // A repeat may have closed the window (and the devices with it).
        if (!devices)
            return;
    }
}

void CInput::UpdateGrab()
{
    CGame& game = *Game();
    const bool grab = game.gameState == PLAY && !IsWindowOpen() && devices->HasFocus();
    // Only a change goes through. Calling ReleaseKeyState on every step would wipe the repeat
    // timer and the held keys each time.
    if (grab != devices->IsGrabbed())
    {
        devices->SetGrab(grab);
        // The platform may make its devices again for the grab, losing the releases on their
        // way: no key counts as held after it (else its next press would pass for X's repeat).
        ReleaseKeyState();
    }
}

bool CInput::keyPressed(const InputKeyEvent& event)
{
    // Codes outside 1 to 255 do not fit the bitset and are handled as a new press each time.
    if (event.key > 0 && event.key < int(keysDown.size()))
    {
        // The platform's own auto-repeat: a second press without a release is not a press.
        if (keysDown.test(size_t(event.key)))
            return true;
        keysDown.set(size_t(event.key));
    }
    const unsigned int character = TranslateNumpadKey(event);
    // Set before any handler runs: if one of them closes the window, ReleaseKeyState clears the
    // repeat, and setting it afterwards would bring it back. It also means that a key taken by the
    // interface, such as one typed into the chat, still repeats.
    repeatKey = event.key;
    repeatText = character;
    keyHeldTime = 0.0f;
    keyRepeatCount = 0;
    if (InterfaceTakesKey(event.key, character))
        return true;
    UiKeyDown(event.key, character);
    HandleEditorShortcut(event.key);
    HandleFixedKey(event.key);

    CGame* game = Game();
    // UpdateEditor acts only on entering a new square, so the press itself must remove the block
    // under a resting pointer.
    if (game && game->gameState == EDIT && event.key == KeyCodes::Delete && !IsWindowOpen() && IsMouseOverMap())
    {
        CWorld* world = CWorld::getSingletonPtr();
        if (CSquare* square = world ? world->GetSquareFromRay(GetMouseRay()) : nullptr)
            if (game->mapEditor)
                game->mapEditor->ApplyEditorAction(square, kEditorRemove);
    }
    return true;
}

void CInput::HandleEditorShortcut(int key)
{
    CGame* game = Game();
    if (!game || game->gameState != EDIT || IsWindowOpen() || !game->mapEditor)
        return;
    const bool ctrl = IsCtrlDown();
    const bool shift = IsShiftDown();
    // Ctrl+Shift+Z stands for redo alone.
    if (key == KeyCodes::Z && ctrl && !shift)
        game->mapEditor->UndoBlockOperation();
    else if ((key == KeyCodes::Z && shift) || (key == KeyCodes::Y && ctrl))
        game->mapEditor->RedoBlockOperation();
}

void CInput::HandleFixedKey(int key)
{
    CGame* game = Game();
    // Shift+Grave belongs to the interface's inspector alone.
    if (key == KeyCodes::Grave && !IsShiftDown())
    {
        // With a window open, Grave can only close the console; it opens the console only when no
        // window is in the way.
        if (IsWindowOpen())
        {
            if (IsConsoleOpen())
                ShowConsole(false);
        }
        else
            ShowConsole(!IsConsoleOpen());
    }
    else if (key == KeyCodes::Escape)
    {
        // Escape closes one thing at a time: the console if it is shown, otherwise the main menu
        // if that is open. With some other window open it does nothing here, and the main menu is
        // brought up only from a running game or the editor.
        if (IsWindowOpen() && !IsMainMenuOpen())
        {
            if (IsConsoleOpen())
                ShowConsole(false);
        }
        else if (IsMainMenuOpen())
            HideMainMenu();
        else if (game && game->gameState != MAIN_MENU)
            ShowMainMenu();
    }
    else if (key == KeyCodes::SysRq)
        TakeScreenshot();
}

void CInput::TakeScreenshot()
{
    // The next number whose file does not exist yet: earlier runs' pictures stay.
    std::string name;
    std::error_code error;
    // The counter is raised before use, so the first name is screenshot_1.png; if 1 and 2 exist,
    // the picture becomes screenshot_3.png and the next search starts at 4. symlink_status does
    // not follow links, so even a link to nowhere counts as a name in use.
    do
        name = "screenshot_" + std::to_string(++screenshotCounter) + ".png";
    while (std::filesystem::symlink_status(name, error).type() != std::filesystem::file_type::not_found);

    bool saved = false;
    if (screenshotWriter)
        saved = screenshotWriter(name);
    else if (CGame* game = Game(); game && game->renderWindow)
    {
        try
        {
            game->renderWindow->writeContentsToFile(name);
            // Success is judged by the file being there afterwards, not merely by Ogre having
            // thrown nothing.
            saved = std::filesystem::is_regular_file(name, error);
        }
        catch (const Ogre::Exception&)
        {
            saved = false;
        }
    }
    if (CUserInterface* ui = CUserInterface::getSingletonPtr())
        ui->AppendConsole(saved ? "Saved screenshot to " + name : "Could not save screenshot to " + name);
}

bool CInput::keyReleased(const InputKeyEvent& event)
{
    // Clearing the bit is what lets the next press of this key through keyPressed.
    if (event.key > 0 && event.key < int(keysDown.size()))
        keysDown.reset(size_t(event.key));
    UiKeyUp(event);
    // Any release ends the repeat.
    keyHeldTime = 0.0f;
    keyRepeatCount = 0;
    repeatKey = 0;
    repeatText = 0;
    return true;
}

bool CInput::mouseMoved(const InputMouseEvent& event)
{
    // Summed before the early return below, because first-person aiming and the free camera need
    // the raw movement even though the pointer does not move.
    stepMouseX += event.x;
    stepMouseY += event.y;
    CGame* game = Game();
    const bool windowOpen = IsWindowOpen();
    if (game && game->gameState == PLAY && !windowOpen)
    {
        // In first person (or with nobody to follow) the pointer stays centred.
        const boost::shared_ptr<CPlayer> viewed = game->GetViewedPlayer().lock();
        if (!viewed || viewed->inEyes)
            return true;
    }
    // A share of the window's width: at sensitivity 1, moving 8 units in a window 800 wide adds
    // 0.01.
    pointerX += float(event.x) * mouseSensitivity / float(windowWidth);
    pointerY += float(event.y) * (float(windowWidth) / float(windowHeight)) * mouseSensitivity / float(windowHeight);
    // One notch of 120 units changes the zoom by 0.06, so going from the middle, 0.5, to either
    // end takes nine notches.
    if (IsMouseOverMap() && !windowOpen)
        editorZoom += float(event.z) * kEditorZoomPerWheelUnit;
    // A non-finite sensitivity must not leave the pointer undefined.
    if (!std::isfinite(pointerX))
        pointerX = 0.5f;
    if (!std::isfinite(pointerY))
        pointerY = 0.5f;
    if (!std::isfinite(editorZoom))
        editorZoom = 0.5f;
    // Comes after the finite checks, since std::clamp hands a NaN through unchanged. The limits
    // are reached exactly, which the edge scrolling in UpdateEditor depends on.
    pointerX = std::clamp(pointerX, 0.0f, 1.0f);
    pointerY = std::clamp(pointerY, 0.0f, 1.0f);
    editorZoom = std::clamp(editorZoom, 0.0f, 1.0f);
    UiMouseMove(event);
    if (event.z != 0)
    {
        // Direction 0 is up and 1 is down, as in IsWheelActive. Movement the interface takes is
        // not added to wheelDelta, so it cannot trigger a wheel binding as well.
        if (InterfaceTakesWheel(event.z > 0 ? 0 : 1))
            return true;
        wheelDelta += event.z;
    }
    return true;
}

bool CInput::mousePressed(const InputMouseEvent& event, int button)
{
    if (InterfaceTakesMouseButton(button))
        return true;
    UiMouseButtonDown(event, button);
    // Asked after the UI library has had the click, so a click that has just opened a window does
    // not also act on the game.
    if (IsWindowOpen())
        return true;
    CGame* game = Game();
    if (!game)
        return true;
    // Without a local player the buttons steer the spectator's view: left goes to the next player,
    // right lets go and leaves the free camera.
    if (game->gameState == PLAY && game->GetLocalPlayer().expired())
    {
        if (button == 0)
            game->ViewNextPlayer();
        else if (button == 1)
            game->ClearViewedPlayer();
    }
    else if (game->gameState == EDIT && IsMouseOverMap() && game->mapEditor)
    {
        if (button == 1)
            game->mapEditor->RotateEditorBlock();
        else if (button == 0)
            game->mapEditor->PlaceBlockUnderMouse();
    }
    return true;
}

bool CInput::mouseReleased(const InputMouseEvent& event, int button)
{
    UiMouseButtonUp(event, button);
    return true;
}

std::string CInput::GetActionName(int action) const
{
    // An index outside the table comes back as its number in text, for example "-1", so the result
    // is not proof of a valid action.
    return ValidAction(action) ? kActionNames[action] : std::to_string(action);
}

int CInput::FindAction(const std::string& name)
{
    std::string lower = name;
    Ogre::StringUtil::toLowerCase(lower);
    for (int action = 0; action < NUM_ACTIONS; ++action)
    {
        std::string actionName = kActionNames[action];
        Ogre::StringUtil::toLowerCase(actionName);
        if (actionName == lower)
            return action;
    }
    return -1;
}

void CInput::SetDefaultKeys()
{
    UnBindAll();
    for (const DefaultBinding& entry : kDefaultBindings)
    {
        // A row may give both a key and an input name; the jump action ends up with Space and
        // Mouse2.
        if (entry.key)
            bindings[entry.action].AddKey(entry.key);
        if (entry.other)
            bindings[entry.action].Parse(entry.other);
    }
}

void CInput::LoadKeys(const CustomConfigFile& file)
{
    const Ogre::ConfigFile::SettingsBySection_& sections = file.getSettingsBySection();
    if (sections.find("Keys") == sections.end())
    {
        SetDefaultKeys();
        return;
    }
    for (int action = 0; action < NUM_ACTIONS; ++action)
    {
        // Cleared even when the section has no value for this action, so bindings from before the
        // load do not survive.
        bindings[action].Clear();
        for (const std::string& value : file.getMultiSetting(kActionNames[action], "Keys"))
            bindings[action].Parse(value);
    }
}

void CInput::SaveKeys(std::ostream& out) const
{
    out << "[Keys]\n";
    for (int action = 0; action < NUM_ACTIONS; ++action)
        bindings[action].Write(out, kActionNames[action]);
}

// An input belongs to one action at a time: binding Mouse1 to "reload" takes it away from Fire.
// Both names are checked before anything changes, so a failed call leaves the bindings as they
// were.
bool CInput::Bind(const std::string& inputName, const std::string& actionName)
{
    const int action = FindAction(actionName);
    if (action < 0)
        return false;
    // An input that names nothing unbinds nothing either.
    KeyBinding probe;
    if (!probe.Parse(inputName))
        return false;
    // Must come before the final Parse; the other way round it would remove the new binding too.
    UnbindInput(inputName);
    return bindings[action].Parse(inputName);
}

bool CInput::UnbindInput(const std::string& inputName)
{
    bool removed = false;
    for (KeyBinding& binding : bindings)
        removed = binding.Remove(inputName) || removed;
    return removed;
}

bool CInput::UnbindKey(int code)
{
    bool removed = false;
    for (KeyBinding& binding : bindings)
        removed = binding.RemoveKey(code) || removed;
    return removed;
}

bool CInput::UnbindMouseButton(int button)
{
    bool removed = false;
    for (KeyBinding& binding : bindings)
        removed = binding.RemoveMouseButton(button) || removed;
    return removed;
}

bool CInput::UnbindWheel(int direction)
{
    bool removed = false;
    for (KeyBinding& binding : bindings)
        removed = binding.RemoveWheel(direction) || removed;
    return removed;
}

void CInput::BindKey(int code, int action)
{
    // The key is freed before the action is checked, so an invalid action such as -1 simply
    // unbinds it. The mouse and wheel versions behave the same way.
    UnbindKey(code);
    if (ValidAction(action))
        bindings[action].AddKey(code);
}

void CInput::BindMouseButton(int button, int action)
{
    UnbindMouseButton(button);
    if (ValidAction(action))
        bindings[action].AddMouseButton(button);
}

void CInput::BindWheel(int direction, int action)
{
    UnbindWheel(direction);
    if (ValidAction(action))
        bindings[action].AddWheel(direction);
}

void CInput::UnBindAction(int action)
{
    if (ValidAction(action))
        bindings[action].Clear();
}

void CInput::UnBindAll()
{
    for (KeyBinding& binding : bindings)
        binding.Clear();
}

void CInput::BackupKeys()
{
    std::copy(std::begin(bindings), std::end(bindings), std::begin(backupBindings));
}

// Takes back the whole table, dropping every change since BackupKeys. Without an earlier backup it
// copies the freshly constructed bindings, so BackupKeys has to be called first.
void CInput::RestoreKeys()
{
    std::copy(std::begin(backupBindings), std::end(backupBindings), std::begin(bindings));
}

std::vector<std::string> CInput::GetKeyBindings(int action) const
{
    return ValidAction(action) ? bindings[action].GetNames() : std::vector<std::string>();
}
