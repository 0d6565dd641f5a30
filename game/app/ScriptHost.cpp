// The embedded Python interpreter.
#include <Python.h>

#include "app/ScriptHost.h"

#include "RocketModule.h"

#include "ZEL/Core/Python/Utilities.h"

#include <OgreLogManager.h>

bool ScriptHost::ready = false;
bool ScriptHost::rocketIncluded = true;

namespace
{
bool started = false;

// The pending error's traceback on sys.stderr, then cleared. A script's SystemExit is
// shown like any other error and does not end the program.
void PrintError()
{
    ZEL::Core::Python::Utilities::PrintError(true);
}

void LogScriptHost(const std::string& text)
{
    if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr())
        logs->logMessage("Script host: " + text);
}

// Starts the interpreter isolated from the environment (see the bridge's utilities): no
// PYTHON* variables, no user site directory, no working directory on the path, and
// SIGINT/SIGTERM left to the program.
bool StartInterpreter()
{
    std::string error;
    if (ZEL::Core::Python::Utilities::StartIsolatedInterpreter(error))
        return true;
    LogScriptHost("the interpreter did not start: " + error);
    return false;
}

// sys.path = the prefix's non-empty entries, then the interpreter's default path; nothing
// is cut. An empty entry would mean the working directory: it is left out.
bool PrefixSearchPath(const char* prefix)
{
    PyObject* defaultPath = PySys_GetObject("path");   // borrowed
    PyObject* path = PyList_New(0);
    if (!path)
        return false;
    const std::string text = prefix ? prefix : "";
    size_t begin = 0;
    bool ok = true;
    while (ok && begin <= text.size())
    {
        size_t end = text.find(':', begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin)
        {
            PyObject* entry = PyUnicode_DecodeFSDefaultAndSize(text.data() + begin, Py_ssize_t(end - begin));
            ok = entry && PyList_Append(path, entry) == 0;
            Py_XDECREF(entry);
        }
        begin = end + 1;
    }
    if (ok && defaultPath && PyList_Check(defaultPath))
        for (Py_ssize_t i = 0; ok && i < PyList_GET_SIZE(defaultPath); ++i)
            ok = PyList_Append(path, PyList_GET_ITEM(defaultPath, i)) == 0;
    ok = ok && PySys_SetObject("path", path) == 0;
    Py_DECREF(path);
    if (!ok)
        PrintError();
    return ok;
}

// Makes the module "game" and puts it where an import finds it.
bool RegisterGameModule()
{
    PyObject* module = PyInit_game();
    if (!module)
    {
        PrintError();
        return false;
    }
    PyObject* modules = PyImport_GetModuleDict();   // borrowed
    const bool ok = PyDict_SetItemString(modules, "game", module) == 0;
    Py_DECREF(module);
    if (!ok)
        PrintError();
    return ok;
}
}

bool ScriptHost::StartScripting(const char* prefix)
{
    if (ready)
        return true;
    if (started)
        return false;   // "rocket" did not import in this process: nothing has changed since
    started = true;
    if (rocketIncluded && PyImport_AppendInittab("rocket", &PyInit_rocket) != 0)
        LogScriptHost("the module \"rocket\" could not be built in");
    if (!StartInterpreter())
        return false;
    if (!PrefixSearchPath(prefix))
        return false;
    if (!ImportPythonModule("rocket"))
        return false;
    if (!RegisterGameModule())
        return false;
    ready = true;
    ImportPythonModule("capture_output");
    return true;
}

bool ScriptHost::ImportPythonModule(const std::string& name)
{
    if (!Py_IsInitialized())
        return false;
    PyObject* module = PyImport_ImportModule(name.c_str());
    if (!module)
    {
        PrintError();
        return false;
    }
    Py_DECREF(module);
    return true;
}
