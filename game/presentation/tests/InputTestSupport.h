// A fixed table of key display names (the X keysym names the client's keyboard reports) and a
// fake keyboard and mouse that tests feed; installed in place of the client's devices.
#pragma once

#include "presentation/Input.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <variant>

// The names of the keys tests use, by key code.
inline const std::map<int, std::string>& TestKeyNames()
{
    static const std::map<int, std::string> names = {
        {1, "Escape"},     {2, "1"},           {3, "2"},         {4, "3"},          {5, "4"},
        {6, "5"},          {7, "6"},           {8, "7"},         {9, "8"},          {10, "9"},
        {11, "0"},         {12, "minus"},      {13, "equal"},    {14, "BackSpace"}, {15, "Tab"},
        {16, "q"},         {17, "w"},          {18, "e"},        {19, "r"},         {20, "t"},
        {21, "y"},         {22, "u"},          {23, "i"},        {24, "o"},         {25, "p"},
        {28, "Return"},    {29, "Control_L"},  {30, "a"},        {31, "s"},         {32, "d"},
        {33, "f"},         {34, "g"},          {35, "h"},        {36, "j"},         {37, "k"},
        {38, "l"},         {41, "grave"},      {42, "Shift_L"},  {44, "z"},         {45, "x"},
        {46, "c"},         {47, "v"},          {48, "b"},        {49, "n"},         {50, "m"},
        {54, "Shift_R"},   {56, "Alt_L"},      {57, "space"},    {59, "F1"},        {60, "F2"},
        {157, "Control_R"}, {183, "Print"},    {184, "Alt_R"},   {200, "Up"},       {203, "Left"},
        {205, "Right"},    {208, "Down"},      {211, "Delete"},  {0, "Unknown"},    {99, "Unknown"}};
    return names;
}

// Installs the table for the life of the object; no names after it.
struct TestKeyNameTable
{
    TestKeyNameTable()
    {
        SetKeyNameSource([](int code) {
            const auto it = TestKeyNames().find(code);
            return it == TestKeyNames().end() ? std::string() : it->second;
        });
    }
    ~TestKeyNameTable() { SetKeyNameSource(nullptr); }
};

// Devices whose events the test queues; each capture delivers the queued events of its device
// in order, updating the held keys and buttons as it goes (as the platform layer does).
class FakeInputDevices : public InputDevices
{
public:
    explicit FakeInputDevices(InputListener& listener) : listener(listener) {}

    // Queues events for the next capture.
    void PressKey(int key, unsigned int text = 0) { keyEvents.push_back({true, {key, text}}); }
    void ReleaseKey(int key) { keyEvents.push_back({false, {key, 0}}); }
    void Move(int x, int y, int z = 0) { mouseEvents.push_back({MOVE, 0, x, y, z}); }
    void PressButton(int button) { mouseEvents.push_back({PRESS, button}); }
    void ReleaseButton(int button) { mouseEvents.push_back({RELEASE, button}); }

    void CaptureKeyboard() override
    {
        ++keyboardCaptures;
        while (!keyEvents.empty())
        {
            const KeyEvent e = keyEvents.front();
            keyEvents.pop_front();
            if (e.press)
            {
                down.insert(e.event.key);
                listener.keyPressed(e.event);
            }
            else
            {
                down.erase(e.event.key);
                listener.keyReleased(e.event);
            }
        }
    }
    void CaptureMouse() override
    {
        while (!mouseEvents.empty())
        {
            const MouseEvent e = mouseEvents.front();
            mouseEvents.pop_front();
            InputMouseEvent event;
            if (e.kind == PRESS)
                buttons |= 1 << e.button;
            else if (e.kind == RELEASE)
                buttons &= ~(1 << e.button);
            else
                event = {e.x, e.y, e.z, 0};
            event.buttons = buttons;
            if (e.kind == PRESS)
                listener.mousePressed(event, e.button);
            else if (e.kind == RELEASE)
                listener.mouseReleased(event, e.button);
            else
                listener.mouseMoved(event);
        }
    }
    bool IsKeyDown(int code) const override { return down.count(code) > 0; }
    int GetMouseButtons() const override { return buttons; }
    void SetArea(int width, int height) override
    {
        areaWidth = width;
        areaHeight = height;
    }
    void SetGrab(bool on) override
    {
        grabbed = on;
        ++grabChanges;
        // The client's layer makes its devices again: what was on its way is lost.
        if (remakeOnGrab)
        {
            keyEvents.clear();
            mouseEvents.clear();
            down.clear();
        }
    }
    bool IsGrabbed() const override { return grabbed; }
    bool HasFocus() const override { return focus; }
    void Release() override { released = true; }

    bool focus = true;
    bool remakeOnGrab = false;
    bool released = false;
    bool grabbed = false;
    int grabChanges = 0;
    int keyboardCaptures = 0;
    int areaWidth = 0;
    int areaHeight = 0;

private:
    enum MouseKind { MOVE, PRESS, RELEASE };
    struct KeyEvent { bool press; InputKeyEvent event; };
    struct MouseEvent { MouseKind kind; int button = 0; int x = 0; int y = 0; int z = 0; };

    InputListener& listener;
    std::deque<KeyEvent> keyEvents;
    std::deque<MouseEvent> mouseEvents;
    std::set<int> down;
    int buttons = 0;
};
