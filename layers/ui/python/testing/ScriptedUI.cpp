// Headless documents with their Python.
#include <Python.h>

#include "ScriptedUI.h"

#include "RocketModule.h"

#include "ZEL/Core/Python/Utilities.h"

#include <fstream>
#include <sstream>

namespace ui
{
namespace python
{
namespace test
{
namespace
{
// The error's "Type: message", cleared.
std::string TakeErrorText()
{
    // Takes over the pending exception, which leaves the error indicator clear. Normalizing turns
    // the value into an instance of its type, so that its str() is the message that follows the
    // colon.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string text = "error";
    if (type)
        text = ((PyTypeObject*)type)->tp_name;
    if (PyObject* message = value ? PyObject_Str(value) : nullptr)
    {
        // A message that has no UTF-8 form, such as one with a lone surrogate, sets a second
        // exception. It is cleared here and the text stays the bare type name.
        if (const char* utf8 = PyUnicode_AsUTF8(message))
            text += std::string(": ") + utf8;
        else
            PyErr_Clear();
        Py_DECREF(message);
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return text;
}

// Returns a new reference that the caller releases. The builtins are put in because the tests'
// expressions reach everything through __import__.
PyObject* FreshNamespace()
{
    PyObject* space = PyDict_New();
    PyDict_SetItemString(space, "__builtins__", PyEval_GetBuiltins());
    return space;
}
}

bool StartInterpreter(const std::vector<std::string>& searchPath)
{
    static bool tried = false, started = false;
    if (tried)
        return started;
    // Set before the work, so a failed start is not tried again: later calls return false.
    tried = true;
    // Python reads the table of built-in modules when it initializes, so this has to come before
    // the start below.
    PyImport_AppendInittab("rocket", &PyInit_rocket);
    // As the game starts it.
    std::string error;
    if (!ZEL::Core::Python::Utilities::StartIsolatedInterpreter(error))
        return false;
    // Assigning to the empty slice at 0 inserts in front of the default path. With {"a"} the list
    // is the fake game's folder, then a. The raw literals keep backslashes, but an entry must not
    // hold a single quote.
    std::string path = "import sys\nsys.path[:0] = [" + std::string("r'") + TARN_FAKE_GAME_DIR + "'";
    for (const std::string& entry : searchPath)
        path += ", r'" + entry + "'";
    path += "]\n";
    started = RunPython(path).empty() && RunPython("import rocket, game").empty();
    return started;
}

bool AddSearchPath(const std::string& folder)
{
    PyObject* path = PySys_GetObject("path");   // borrowed
    PyObject* entry = PyUnicode_DecodeFSDefault(folder.c_str());
    // The list takes its own reference to the entry, so ours is released on success and failure
    // alike.
    const bool ok = path && entry && PyList_Insert(path, 0, entry) == 0;
    Py_XDECREF(entry);
    if (!ok)
        PyErr_Clear();
    return ok;
}

std::string RunPython(const std::string& source)
{
    PyObject* space = FreshNamespace();
    // One dictionary serves as globals and locals, so lambdas and functions in the source find the
    // names it assigned. It goes away after the run; tests that need a value later store it on
    // __main__.
    PyObject* result = PyRun_String(source.c_str(), Py_file_input, space, space);
    std::string error;
    if (!result)
        error = TakeErrorText();
    Py_XDECREF(result);
    Py_DECREF(space);
    return error;
}

std::string EvalPython(const std::string& expression)
{
    PyObject* space = FreshNamespace();
    PyObject* result = PyRun_String(expression.c_str(), Py_eval_input, space, space);
    std::string text;
    if (!result)
        text = "error: " + TakeErrorText();
    else if (PyObject* str = PyObject_Str(result))
    {
        // The size is taken so that a null character inside the text does not cut it short.
        Py_ssize_t size = 0;
        if (const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size))
            text.assign(utf8, (size_t)size);
        else
            text = "error: " + TakeErrorText();
        Py_DECREF(str);
    }
    Py_XDECREF(result);
    Py_DECREF(space);
    return text;
}

void ScriptedUIFixture::SetUp()
{
    ASSERT_TRUE(StartInterpreter());
    StartScripted(800, 600);
}

void ScriptedUIFixture::TearDown()
{
    StopScripted();
}

void ScriptedUIFixture::StartScripted(int width, int height)
{
    Start(width, height, false);
    host = std::make_unique<PythonScriptHost>();
    // Swaps in a buffer that TakeErrors can read. A failed assertion returns from this method
    // only; the caller goes on.
    ASSERT_EQ(RunPython("import sys, io, game\nsys.stderr = io.StringIO()\ngame.fake.reset()\n"), "");
}

void ScriptedUIFixture::StopScripted()
{
    // Each pointer is nulled after its release, because a test may stop the library itself before
    // TearDown does it again.
    if (last)
        last->RemoveReference();
    last = nullptr;
    if (context)
        context->RemoveReference();
    context = nullptr;
    host.reset();
    Stop();
}

ElementDocument* ScriptedUIFixture::LoadFile(const std::string& path, int flags)
{
    ElementDocument* document = context->LoadDocument(path.c_str());
    if (!document)
        return nullptr;
    document->Show(flags);
    // The fixture keeps the load's reference as its last document (ById and ClickAt use it).
    if (last)
        last->RemoveReference();
    // The earlier document loses only the fixture's reference. It was not closed, so scripts still
    // find it in the context by its id.
    last = document;
    context->Update();
    return document;
}

ElementDocument* ScriptedUIFixture::LoadText(const std::string& rml, const std::string& name)
{
    return LoadFile(WriteFile(name, rml));
}

std::string ScriptedUIFixture::TakeErrors()
{
    std::string text = EvalPython("__import__('sys').stderr.getvalue()");
    // truncate() cuts at the current position, so the buffer is rewound first; otherwise nothing
    // would be removed.
    RunPython("import sys\nsys.stderr.seek(0)\nsys.stderr.truncate()\n");
    return text;
}

std::vector<std::string> ScriptedUIFixture::TakeCalls()
{
    std::vector<std::string> calls;
    // The list comes over as one string, a call per line. An empty list gives an empty string and
    // so no entries.
    std::istringstream lines(EvalPython("'\\n'.join(__import__('game').fake.take_calls())"));
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line);
    return calls;
}

void ScriptedUIFixture::Frame(float seconds)
{
    system->time += seconds;
    context->Update();
    context->Render();
}
}
}
}
