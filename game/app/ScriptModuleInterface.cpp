// The module "game": the interface host, the console owner, the minimap and the compositors.
#include "app/ScriptModule.h"

#include "presentation/CompositorEffects.h"
#include "presentation/MiniMap.h"
#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"

#include "Proxies.h"

#include <OgreColourValue.h>

namespace script
{
namespace
{
// Gives scripts the windows, the console, the minimap and the screen flash. As with the game
// object, the manager argument only makes a function bindable as a method, and calls go to the
// instance, except for the two text helpers, which are static. Results that Python cannot take as
// they are get converted on the way out: documents through ui::python::Wrap, console lines into a
// StringVector. The two Register functions publish the classes under their C++ names.
typedef Manager<CRocketInterface> Rocket;
typedef Manager<CUserInterface> Interface;
using ZEL::Core::String;

// The document's face, or None when it could not be shown (always on the dedicated server,
// which loads no document).
bp::object ShowWindow(Rocket&, const Text& name, bool modal)
{
    // Wrap turns the document pointer into the Python object that the interface's own scripts use,
    // so both sides handle the same kind of object.
    return ui::python::Wrap(Instance<CRocketInterface>().ShowWindow(name, modal));
}
// The form without a modal flag: ShowWindow("x") in a script arrives here and goes on as
// ShowWindow("x", false).
bp::object ShowModelessWindow(Rocket& rocket, const Text& name) { return ShowWindow(rocket, name, false); }
// A static call, so it needs no CRocketInterface instance; the unused first argument only lets
// scripts call it as a method.
String RemoveCode(Rocket&, const String& text) { return CRocketInterface::RemoveCode(text); }
String SetTextColor(Rocket&, const String& text, const Ogre::ColourValue& colour)
{
    // The colour is one object for the script but four separate numbers for the interface, passed
    // in the order red, green, blue, alpha.
    return CRocketInterface::SetTextColor(text, colour.r, colour.g, colour.b, colour.a);
}

// The console's own container is not the type registered for scripts, so its lines are converted
// into a new StringVector. A script that changes the result does not change the console.
StringVector GetConsoleText(Interface&) { return Converter<StringVector>::Do(Instance<CUserInterface>().GetConsoleText()); }
StringVector GetConsoleHistory(Interface&)
{
    return Converter<StringVector>::Do(Instance<CUserInterface>().GetConsoleHistory());
}
void AppendConsole(Interface&, const Text& text) { Instance<CUserInterface>().AppendConsole(text); }
}

void RegisterInterfaceClasses()
{
    // Both ShowWindow rows share a name and are told apart by argument count, so a further
    // overload needs a different count or types that do not convert into each other.
    ManagerClass<CRocketInterface>("CRocketInterface")
        .def("DecrementNumWindows", &On<&CRocketInterface::DecrementNumWindows>::Call)
        .def("IncrementNumWindows", &On<&CRocketInterface::IncrementNumWindows>::Call)
        .def("ShowWindow", &ShowModelessWindow)
        .def("ShowWindow", &ShowWindow)
        .add_property("mouseOverMap", &Field<&CRocketInterface::mouseOverMap>::Get,
                      &Field<&CRocketInterface::mouseOverMap>::Set)
        .def("RemoveCode", &RemoveCode)
        .def("SetTextColor", &SetTextColor);

    ManagerClass<CUserInterface>("CUserInterface")
        .def("ShowNextMenu", &On<&CUserInterface::ShowNextMenu>::Call)
        .def("SetPlayerColor", &On<&CUserInterface::SetPlayerColor>::Call)
        .def("SinglePlayer", &On<&CUserInterface::SinglePlayer>::Call)
        .def("ShowStartServer", &On<&CUserInterface::ShowStartServer>::Call)
        .def("ShowGameMode", &On<&CUserInterface::ShowGameMode>::Call)
        .def("ShowLoadMap", &On<&CUserInterface::ShowLoadMap>::Call)
        .def("ParseConsoleInput", &On<&CUserInterface::ParseConsoleInput>::Call)
        .def("GetConsoleText", &GetConsoleText)
        .def("GetConsoleHistory", &GetConsoleHistory)
        .def("AutoCompleteConsoleInput", &On<&CUserInterface::AutoCompleteConsoleInput>::Call)
        .add_property("waitForKeyPress", &Field<&CUserInterface::waitForKeyPress>::Get,
                      &Field<&CUserInterface::waitForKeyPress>::Set)
        .def("EnterMapEditor", &On<&CUserInterface::EnterMapEditor>::Call)
        .def("AppendConsole", &AppendConsole);
}

void RegisterOverlayClasses()
{
    // Scripts can only ask for a minimap update here; basicFlash, below, goes through a getter and
    // a setter method rather than a field.
    ManagerClass<CMiniMap>("CMiniMap").def("UpdateMiniMap", &On<&CMiniMap::UpdateMiniMap>::Call);
    ManagerClass<CCompositorEffects>("CCompositorEffects")
        .add_property("basicFlash", &On<&CCompositorEffects::GetBasicFlash>::Call,
                      &On<&CCompositorEffects::SetBasicFlash>::Call);
}
}
