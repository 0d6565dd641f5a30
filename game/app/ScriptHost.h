// The embedded Python interpreter: start-up with the module "game", imports by name.
#pragma once

#include <string>

// One interpreter per process, started by the first CRocketInterface and kept for the
// process: Boost.Python keeps class objects and converters of the module "game" in
// static storage, so the interpreter can neither be finalised safely under it nor started
// a second time. A later game object of the same process finds "game" ready again: the
// module reaches the managers through their singletons at call time.
class ScriptHost
{
public:
    // Starts the interpreter (no signal handlers of its own, PYTHON* variables ignored),
    // puts the ":"-separated entries of the prefix before the default search path, imports
    // "rocket", registers "game" and imports "capture_output". False when the interpreter
    // cannot start or "rocket" does not import; "game" then does not exist.
    static bool StartScripting(const char* prefix);
    // Imports a module by name; a failure prints the traceback (where the scripts pointed
    // sys.stderr) and gives false.
    static bool ImportPythonModule(const std::string& name);
    // True once "rocket" imported and "game" was registered.
    static bool IsReady() { return ready; }

    // Test option, read by the first start: without the built-in "rocket" module the
    // start-up takes its failure path.
    static void SetRocketModuleIncluded(bool included) { rocketIncluded = included; }

private:
    static bool ready;
    static bool rocketIncluded;
};

extern "C" struct _object* PyInit_game();
