// UI library host: the key map and device input turned into library input.
#include "presentation/RocketInterface.h"

#include "app/Game.h"
#include "app/WindowSystem.h"
#include "presentation/Input.h"
#include "presentation/InputDevices.h"

#include "ui/Core.h"
#include "ui/Debugger.h"

#include <algorithm>
#include <cmath>

namespace
{
// The keyboard layer's key code (OIS's) -> library key identifier. A key maps to the identifier
// of the same key, except
// that the main minus key gives the keypad's subtract and the keypad digits give the main
// row's; codes with no key of the library give 0, as does every code not listed.
const int kKeyMap[][2] = {
    {0, 0}, {1, 81}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10},
    {10, 11}, {11, 2}, {12, 65}, {13, 39}, {14, 69}, {15, 70}, {16, 28}, {17, 34}, {18, 16}, {19, 29},
    {20, 31}, {21, 36}, {22, 32}, {23, 20}, {24, 26}, {25, 27}, {26, 45}, {27, 47}, {28, 72}, {29, 140},
    {30, 12}, {31, 30}, {32, 15}, {33, 17}, {34, 18}, {35, 19}, {36, 21}, {37, 22}, {38, 23}, {39, 38},
    {40, 48}, {41, 44}, {42, 138}, {43, 46}, {44, 37}, {45, 35}, {46, 14}, {47, 33}, {48, 13}, {49, 25},
    {50, 24}, {51, 40}, {52, 42}, {53, 43}, {54, 139}, {55, 62}, {56, 142}, {57, 1}, {58, 74}, {59, 107},
    {60, 108}, {61, 109}, {62, 110}, {63, 111}, {64, 112}, {65, 113}, {66, 114}, {67, 115}, {68, 116}, {69, 131},
    {70, 132}, {71, 9}, {72, 10}, {73, 11}, {74, 65}, {75, 6}, {76, 7}, {77, 8}, {78, 63}, {79, 3},
    {80, 4}, {81, 5}, {82, 2}, {83, 66}, {86, 50}, {87, 117}, {88, 118}, {100, 119}, {101, 120}, {102, 121},
    {112, 75}, {115, 0}, {121, 82}, {123, 83}, {125, 0}, {126, 0}, {141, 68}, {144, 155}, {145, 0}, {146, 38},
    {147, 41}, {148, 80}, {149, 0}, {150, 162}, {151, 0}, {153, 154}, {156, 61}, {157, 141}, {160, 151}, {161, 0},
    {162, 157}, {164, 156}, {174, 152}, {176, 153}, {178, 150}, {179, 64}, {181, 67}, {183, 97}, {184, 143}, {197, 73},
    {199, 89}, {200, 91}, {201, 86}, {203, 90}, {205, 92}, {207, 88}, {208, 93}, {209, 87}, {210, 98}, {211, 99},
    {219, 101}, {220, 102}, {221, 103}, {222, 104}, {223, 105}, {227, 106}, {229, 148}, {230, 149}, {231, 146}, {232, 147},
    {233, 145}, {234, 144}, {235, 0}, {236, 158}, {237, 159},
};

// Modifier bits the display's lock keys give.
const int kLockModifiers = ui::KM_CAPSLOCK | ui::KM_NUMLOCK | ui::KM_SCROLLLOCK;

// The pixel of a normalised pointer coordinate: truncated, then kept inside the window (a
// pointer at 1.0 is on the last column).
int PointerPixel(double fraction, int size)
{
    const double pixel = std::trunc(fraction * size);
    if (!(pixel > 0))
        return 0;
    return int(std::min(pixel, double(std::max(size - 1, 0))));
}
}

void CRocketInterface::BuildKeyMap()
{
    keyMap.clear();
    for (const auto& entry : kKeyMap)
        keyMap[entry[0]] = entry[1];
}

int CRocketInterface::GetKeyIdentifier(int key) const
{
    const auto found = keyMap.find(key);
    return found == keyMap.end() ? ui::KI_UNKNOWN : found->second;
}

int CRocketInterface::GetUiModifiers() const
{
    int modifiers = 0;
    if (const CInput* input = CInput::getSingletonPtr())
        modifiers = (input->IsCtrlDown() ? ui::KM_CTRL : 0) | (input->IsShiftDown() ? ui::KM_SHIFT : 0) |
                    (input->IsAltDown() ? ui::KM_ALT : 0);
    const CGame* game = CGame::getSingletonPtr();
    if (game && game->windowSystem && game->renderWindow)
        modifiers |= game->windowSystem->GetLockKeyModifiers(game->renderWindow) & kLockModifiers;
    return modifiers;
}

bool CRocketInterface::InjectKeyDown(int key, unsigned int character)
{
    if (!context)
        return true;
    const int identifier = GetKeyIdentifier(key);
    const int modifiers = GetUiModifiers();
    // Shift and the grave key belong to the box inspector alone.
    if (identifier == ui::KI_OEM_3 && (modifiers & ui::KM_SHIFT))
    {
        ui::debugger::SetVisible(!ui::debugger::IsVisible());
        return true;
    }
    if (identifier != ui::KI_UNKNOWN)
        context->ProcessKeyDown(ui::KeyIdentifier(identifier), modifiers);
    // The key's handler may have ended the interface's documents, never the context.
    if (character > 31)
        context->ProcessTextInput(character);
    return true;
}

bool CRocketInterface::InjectKeyUp(const InputKeyEvent& event)
{
    if (!context)
        return true;
    const int identifier = GetKeyIdentifier(event.key);
    if (identifier != ui::KI_UNKNOWN)
        context->ProcessKeyUp(ui::KeyIdentifier(identifier), GetUiModifiers());
    return true;
}

bool CRocketInterface::InjectMouseMove(const InputMouseEvent& event)
{
    if (!context)
        return true;
    const CInput* input = CInput::getSingletonPtr();
    const double pointerX = input ? input->pointerX : 0.0;
    const double pointerY = input ? input->pointerY : 0.0;
    const int x = PointerPixel(pointerX, width);
    const int y = PointerPixel(pointerY, height);
    const int modifiers = GetUiModifiers();
    context->ProcessMouseMove(x, y, modifiers);
    // A wheel notch of 120 scrolls two lines; down is positive for the library.
    if (event.z != 0)
        context->ProcessMouseWheel(int(std::trunc(-double(event.z) * 0.02)), modifiers);
    return true;
}

bool CRocketInterface::InjectMouseButtonDown(const InputMouseEvent&, int button)
{
    if (context)
        context->ProcessMouseButtonDown(button, GetUiModifiers());
    return true;
}

bool CRocketInterface::InjectMouseButtonUp(const InputMouseEvent&, int button)
{
    if (context)
        context->ProcessMouseButtonUp(button, GetUiModifiers());
    return true;
}

void CRocketInterface::CenterCursor()
{
    if (context)
        context->ProcessMouseMove(int(std::trunc(width * 0.5)), int(std::trunc(height * 0.5)), GetUiModifiers());
}
