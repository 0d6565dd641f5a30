// One action's binding record and the display names of key codes.
#include "presentation/KeyBinding.h"

#include "presentation/Input.h"

#include <OgreStringConverter.h>
#include <OgreStringVector.h>

namespace
{
// Being a function-local static, the source is constructed on first use, so code running during
// another file's static initialisation can already install or query it.
KeyNameSource& NameSource()
{
    static KeyNameSource source;
    return source;
}

// Mouse buttons the device layer reports: Mouse1..Mouse8.
const int kMouseButtons = 8;

// The third argument makes Ogre lower-case the start of the text before comparing, so the prefix
// has to be passed in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    return Ogre::StringUtil::startsWith(text, prefix, true);
}
}

void SetKeyNameSource(KeyNameSource source)
{
    NameSource() = std::move(source);
}

std::string GetKeyName(int code)
{
    const KeyNameSource& source = NameSource();
    // Calling an empty std::function throws, so the test turns "no source installed" into "no
    // name".
    return source ? source(code) : std::string();
}

const char* KeyBinding::GetWheelName(int direction)
{
    return direction == 0 ? "WheelUp" : "WheelDown";
}

void KeyBinding::Clear()
{
    keys.clear();
    mouseButtons.clear();
    wheelDirections.clear();
}

bool KeyBinding::IsActive(const CInput& input) const
{
    for (int key : keys)
        if (input.IsKeyDown(key))
            return true;
    for (int button : mouseButtons)
        if (input.IsMouseButtonDown(button))
            return true;
    for (int direction : wheelDirections)
        if (input.IsWheelActive(direction))
            return true;
    return false;
}

int KeyBinding::PollEdge(const CInput& input)
{
    // The edge comes from comparing with the previous poll: inactive, active, active, inactive
    // yields 0, 1, 0, 2. Moving from one bound input to another while either is held gives no
    // edge, because the binding as a whole stays active.
    const bool active = IsActive(input);
    const int edge = active && !wasActive ? 1 : !active && wasActive ? 2 : 0;
    wasActive = active;
    return edge;
}

// Tries wheel names, then mouse buttons, then key names. The value is written only when the result
// is not NONE, so Parse and Remove read it only in the other cases.
KeyBinding::InputKind KeyBinding::Resolve(const std::string& name, int& value)
{
    if (StartsWithNoCase(name, "wheelup"))
    {
        value = 0;
        return WHEEL;
    }
    if (StartsWithNoCase(name, "wheeldown"))
    {
        value = 1;
        return WHEEL;
    }
    // "Mouse" and the whole button number; "Mouse10" or "mouseX" are no button.
    if (StartsWithNoCase(name, "mouse") && name.size() == 6 && name[5] >= '1' && name[5] < '1' + kMouseButtons)
    {
        // Turns the one-based digit into the zero-based button: "Mouse3" gives '3' - '1' = 2.
        // GetNames adds the 1 back.
        value = name[5] - '1';
        return BUTTON;
    }
    // "Unknown" is the layer's name for a code without a name; neither it nor an empty name
    // stands for a key.
    if (name.empty() || Ogre::StringUtil::match("Unknown", name, false))
        return NONE;
    // The search returns at the first hit, so when several codes match, the lowest one is bound.
    for (int code = 0; code <= KeyCodes::Last; ++code)
    {
        const std::string keyName = GetKeyName(code);
        if (keyName.empty() || keyName == "Unknown")
            continue;
        // The user's text is the pattern and the display name the subject, so a "*" in the text is
        // the wildcard.
        if (Ogre::StringUtil::match(keyName, name, false))
        {
            value = code;
            return KEY;
        }
    }
    return NONE;
}

bool KeyBinding::Parse(const std::string& name)
{
    int value = 0;
    switch (Resolve(name, value))
    {
    case WHEEL: AddWheel(value); return true;
    case BUTTON: AddMouseButton(value); return true;
    case KEY: AddKey(value); return true;
    case NONE: break;
    }
    return false;
}

bool KeyBinding::Remove(const std::string& name)
{
    int value = 0;
    switch (Resolve(name, value))
    {
    case WHEEL: return RemoveWheel(value);
    case BUTTON: return RemoveMouseButton(value);
    case KEY: return RemoveKey(value);
    case NONE: break;
    }
    return false;
}

std::vector<std::string> KeyBinding::GetNames() const
{
    std::vector<std::string> names;
    for (int key : keys)
    {
        // A code without a name (no keyboard layer) cannot be written so that it reads back.
        const std::string name = GetKeyName(key);
        if (!name.empty())
            names.push_back(name);
    }
    for (int button : mouseButtons)
        names.push_back("Mouse" + std::to_string(button + 1));
    for (int direction : wheelDirections)
        names.push_back(GetWheelName(direction));
    return names;
}

void KeyBinding::Write(std::ostream& out, const std::string& actionName) const
{
    for (const std::string& name : GetNames())
        out << actionName << "=" << name << "\n";
}
