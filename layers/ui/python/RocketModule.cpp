// The module "rocket": the UI library's contexts, documents, elements and events for the
// documents' scripts, the show flags, the key identifiers, deferred calls and grid formatters.
#include <boost/python.hpp>

#include "RocketModule.h"

#include "Proxies.h"
#include "PythonScriptHost.h"

#include "ZEL/Core/Python/TextConverters.h"
#include "ZEL/Core/String.h"

namespace ui
{
namespace python
{
namespace
{
// rocket.contexts['main']: contexts by name, looked up at every use.
struct ContextList
{
};

bp::object ContextByName(const ContextList&, bp::object key)
{
    String name;
    if (PyUnicode_Check(key.ptr()))
        name = bp::extract<String>(key)();
    if (name.Empty() || !ui::GetContext(name))
    {
        PyErr_SetObject(PyExc_KeyError, key.ptr());
        throw bp::error_already_set();
    }
    return bp::object(ContextRef{name});
}

bool HasContext(const ContextList&, const String& name)
{
    return ui::GetContext(name) != nullptr;
}

// Runs the callable once at the start of the next update; a call already waiting (equal by
// ==) is not queued again, so a storm of notifications becomes one refresh.
void CallLater(bp::object callable)
{
    if (!PyCallable_Check(callable.ptr()))
    {
        PyErr_SetString(PyExc_TypeError, "CallLater takes a callable");
        throw bp::error_already_set();
    }
    RunningHost().CallLater(callable.ptr());
}

// Grids whose column names this formatter call it with the raw fields (a list of str); it
// returns the cell's markup, which styles but never runs code.
void RegisterDataFormatter(const String& name, bp::object callable)
{
    if (!PyCallable_Check(callable.ptr()))
    {
        PyErr_SetString(PyExc_TypeError, "a data formatter is a callable");
        throw bp::error_already_set();
    }
    if (name.Empty())
    {
        PyErr_SetString(PyExc_ValueError, "a data formatter needs a name");
        throw bp::error_already_set();
    }
    RunningHost().RegisterDataFormatter(name, callable.ptr());
}

// The library's key identifiers (the numbers keydown and keyup events carry).
const struct
{
    const char* name;
    int identifier;
} KEY_IDENTIFIERS[] = {
    {"UNKNOWN", 0}, {"SPACE", 1},
    {"_0", 2}, {"_1", 3}, {"_2", 4}, {"_3", 5}, {"_4", 6}, {"_5", 7}, {"_6", 8}, {"_7", 9}, {"_8", 10}, {"_9", 11},
    {"A", 12}, {"B", 13}, {"C", 14}, {"D", 15}, {"E", 16}, {"F", 17}, {"G", 18}, {"H", 19}, {"I", 20},
    {"J", 21}, {"K", 22}, {"L", 23}, {"M", 24}, {"N", 25}, {"O", 26}, {"P", 27}, {"Q", 28}, {"R", 29},
    {"S", 30}, {"T", 31}, {"U", 32}, {"V", 33}, {"W", 34}, {"X", 35}, {"Y", 36}, {"Z", 37},
    {"OEM_1", 38}, {"OEM_PLUS", 39}, {"OEM_COMMA", 40}, {"OEM_MINUS", 41}, {"OEM_PERIOD", 42},
    {"OEM_2", 43}, {"OEM_3", 44}, {"OEM_4", 45}, {"OEM_5", 46}, {"OEM_6", 47}, {"OEM_7", 48},
    {"OEM_102", 50}, {"NUMPADENTER", 61}, {"MULTIPLY", 62}, {"ADD", 63}, {"SEPARATOR", 64},
    {"SUBTRACT", 65}, {"DECIMAL", 66}, {"DIVIDE", 67}, {"OEM_NEC_EQUAL", 68},
    {"BACK", 69}, {"TAB", 70}, {"RETURN", 72}, {"PAUSE", 73}, {"CAPITAL", 74}, {"KANA", 75}, {"KANJI", 80},
    {"ESCAPE", 81}, {"CONVERT", 82}, {"NONCONVERT", 83},
    {"PRIOR", 86}, {"NEXT", 87}, {"END", 88}, {"HOME", 89},
    {"LEFT", 90}, {"UP", 91}, {"RIGHT", 92}, {"DOWN", 93},
    {"SNAPSHOT", 97}, {"INSERT", 98}, {"DELETE", 99},
    {"LWIN", 101}, {"RWIN", 102}, {"APPS", 103}, {"POWER", 104}, {"SLEEP", 105}, {"WAKE", 106},
    {"F1", 107}, {"F2", 108}, {"F3", 109}, {"F4", 110}, {"F5", 111}, {"F6", 112}, {"F7", 113}, {"F8", 114},
    {"F9", 115}, {"F10", 116}, {"F11", 117}, {"F12", 118}, {"F13", 119}, {"F14", 120}, {"F15", 121},
    {"NUMLOCK", 131}, {"SCROLL", 132},
    {"LSHIFT", 138}, {"RSHIFT", 139}, {"LCONTROL", 140}, {"RCONTROL", 141}, {"LMENU", 142}, {"RMENU", 143},
    {"BROWSER_BACK", 144}, {"BROWSER_FORWARD", 145}, {"BROWSER_REFRESH", 146}, {"BROWSER_STOP", 147},
    {"BROWSER_SEARCH", 148}, {"BROWSER_FAVORITES", 149}, {"BROWSER_HOME", 150},
    {"VOLUME_MUTE", 151}, {"VOLUME_DOWN", 152}, {"VOLUME_UP", 153},
    {"MEDIA_NEXT_TRACK", 154}, {"MEDIA_PREV_TRACK", 155}, {"MEDIA_STOP", 156}, {"MEDIA_PLAY_PAUSE", 157},
    {"LAUNCH_MAIL", 158}, {"LAUNCH_MEDIA_SELECT", 159}, {"OEM_AX", 162},
};

void AddKeyIdentifiers()
{
    bp::dict names;
    for (const auto& key : KEY_IDENTIFIERS)
        names[key.name] = key.identifier;
    bp::object type = bp::import("builtins").attr("type");
    bp::scope().attr("key_identifier") = type("key_identifier", bp::tuple(), names);
}
}
}
}

BOOST_PYTHON_MODULE(rocket)
{
    using namespace ui::python;
    ZEL::Core::Python::TextConverters<ZEL::Core::String>::Register();
    RegisterProxyClasses();
    bp::class_<ContextList>("ContextList", bp::no_init)
        .def("__getitem__", &ContextByName)
        .def("__contains__", &HasContext);
    bp::scope().attr("contexts") = ContextList();
    bp::scope().attr("FOCUS") = (int)ui::ElementDocument::FOCUS;
    bp::scope().attr("MODAL") = (int)ui::ElementDocument::MODAL;
    AddKeyIdentifiers();
    bp::def("CallLater", &CallLater);
    bp::def("RegisterDataFormatter", &RegisterDataFormatter);
}
