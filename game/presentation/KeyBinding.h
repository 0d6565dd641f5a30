// The bindable actions, one action's binding record and the display names of key codes.
#pragma once

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

class CInput;

// The player actions, by index; the names are what "user.cfg", the console and scripts use.
enum ACTION
{
    ACTION_MOVE_LEFT,
    ACTION_MOVE_RIGHT,
    ACTION_MOVE_UP,
    ACTION_MOVE_DOWN,
    ACTION_JUMP,
    ACTION_FIRE,
    ACTION_ALT_FIRE,
    ACTION_RELOAD,
    ACTION_WEAPON1,
    ACTION_WEAPON2,
    ACTION_WEAPON3,
    ACTION_WEAPON4,
    ACTION_WEAPON5,
    ACTION_WEAPON6,
    ACTION_WEAPON7,
    ACTION_SAY,
    ACTION_SAY_TEAM,
    ACTION_SCOREBOARD,
    ACTION_DROP_WEAPON,
    ACTION_NEXT_WEAPON,
    ACTION_PREV_WEAPON,
    ACTION_LAST_USED_WEAPON,
    NUM_ACTIONS
};

// Key codes of the keyboard layer (the buffered device's scan codes) that the game names.
namespace KeyCodes
{
const int Escape = 1;
const int Digit1 = 2;   // the digit keys 1..9 are 2..10, 0 is 11
const int Tab = 15;
const int Q = 16;
const int W = 17;
const int R = 19;
const int Y = 21;
const int U = 22;
const int Return = 28;
const int LeftCtrl = 29;
const int A = 30;
const int S = 31;
const int D = 32;
const int Grave = 41;
const int LeftShift = 42;
const int Z = 44;
const int RightShift = 54;
const int LeftAlt = 56;
const int Space = 57;
const int Numpad7 = 71;
const int Numpad8 = 72;
const int Numpad9 = 73;
const int Numpad4 = 75;
const int Numpad5 = 76;
const int Numpad6 = 77;
const int Numpad1 = 79;
const int Numpad2 = 80;
const int Numpad3 = 81;
const int Numpad0 = 82;
const int NumpadDecimal = 83;
const int RightCtrl = 157;
const int NumpadDivide = 181;
const int SysRq = 183;
const int RightAlt = 184;
const int Up = 200;
const int Left = 203;
const int Right = 205;
const int Down = 208;
const int Delete = 211;
// Key names are searched over the codes 0..Last.
const int Last = 236;
}

// Display name of a key code as the keyboard layer reports it ("a", "space", "Return",
// "grave"); empty when the code has none. The client installs its keyboard's names, tests a
// fixed table; without a source (the dedicated server) no key has a name.
using KeyNameSource = std::function<std::string(int code)>;
void SetKeyNameSource(KeyNameSource source);
std::string GetKeyName(int code);

// The inputs bound to one action: keys, mouse buttons (0 = Mouse1, the left) and wheel
// directions (0 up, 1 down), each set ordered and without duplicates.
class KeyBinding
{
public:
    // The name of a wheel direction, "WheelUp" or "WheelDown".
    static const char* GetWheelName(int direction);

    void Clear();
    void AddKey(int code) { keys.insert(code); }
    void AddMouseButton(int button) { mouseButtons.insert(button); }
    void AddWheel(int direction) { wheelDirections.insert(direction); }
    bool RemoveKey(int code) { return keys.erase(code) > 0; }
    bool RemoveMouseButton(int button) { return mouseButtons.erase(button) > 0; }
    bool RemoveWheel(int direction) { return wheelDirections.erase(direction) > 0; }
    bool IsEmpty() const { return keys.empty() && mouseButtons.empty() && wheelDirections.empty(); }

    // Any bound key down, button held or wheel direction moved in this step.
    bool IsActive(const CInput& input) const;
    // 1 when it became active since the last poll, 2 when it became inactive, else 0.
    int PollEdge(const CInput& input);

    // Adds the input of this name: "WheelUp"/"WheelDown" and "Mouse1".."Mouse8" (any letter
    // case), else the first key code whose display name matches (wildcard "*", any case).
    // False, and nothing added, when the name resolves to nothing.
    bool Parse(const std::string& name);
    // Resolves the name the same way and removes that input; true when it was bound.
    bool Remove(const std::string& name);

    // The input names: keys by ascending code, then buttons, then WheelUp, then WheelDown.
    std::vector<std::string> GetNames() const;
    // One line "<action>=<name>" per input name.
    void Write(std::ostream& out, const std::string& actionName) const;

    bool wasActive = false;   // state seen by the last PollEdge
    std::set<int> keys;
    std::set<int> mouseButtons;
    std::set<int> wheelDirections;

private:
    enum InputKind { NONE, KEY, BUTTON, WHEEL };
    // What the name stands for; mouse numbers outside 1..8 fall through to the key names.
    static InputKind Resolve(const std::string& name, int& value);
};
