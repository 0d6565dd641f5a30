// Loaded by the bridge's life-cycle helper: runs the interpreter with the bridge, finalises
// it, and lets bridge objects go only afterwards, as a host shutting down does.
#include <Python.h>

#include "ZEL/Core/Python/Instancer.h"
#include "ZEL/Core/Python/TypeConverterRegistry.h"
#include "ZEL/Core/Python/TypeIterator.h"
#include "ZEL/Core/ScriptInterface.h"

#include <cstdio>

using namespace ZEL::Core;

namespace {

struct Marker {};

bool ToPython(PyObject*& out, const void*) {
  out = nullptr;
  return false;
}

// A script object whose Python side is a plain Python object.
class PlainScriptObject : public ScriptInterface {
public:
  explicit PlainScriptObject(PyObject* object_) : object(object_) {}
  void* GetScriptObject() const override { return object; }
  PyObject* object;
};

}

// 0 when the converter table is empty, as right after load.
extern "C" __attribute__((visibility("default"))) int ProbeFreshTable() {
  const TypeInfo marker(typeid(Marker));
  return Python::TypeConverterRegistry::GetToPythonConverter(marker, marker) == nullptr ? 0 : 1;
}

// Runs the bridge on a live interpreter, finalises it, then destroys a maker and an iterator
// that still refer to Python objects. 0 on success, else a bit per failed step.
extern "C" __attribute__((visibility("default"))) int ProbeRunAndFinalise() {
  int failures = 0;
  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  config.install_signal_handlers = 0;
  const PyStatus status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status))
    return 1;

  const TypeInfo marker(typeid(Marker));
  Python::TypeConverterRegistry::RegisterConverter(marker, marker, &ToPython, nullptr);
  if (Python::TypeConverterRegistry::GetToPythonConverter(marker, marker) != &ToPython)
    failures |= 2;

  PyRun_SimpleString("class Saved:\n    __zel_variables__ = ['int count']\n    count = 3\nsaved = Saved()\n");
  PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject* saved = PyDict_GetItemString(main, "saved");
  PyObject* savedClass = PyDict_GetItemString(main, "Saved");
  if (!saved || !savedClass)
    return failures | 4;
  PlainScriptObject script(saved);
  Python::TypeIterator* iterator =
      new Python::TypeIterator(TypeRegistry::GetType(String("ScriptInterface")), &script, false);
  if (!iterator->Next(String("count")))
    failures |= 8;
  Python::Instancer* maker = new Python::Instancer(savedClass);

  if (Py_FinalizeEx() != 0)
    failures |= 16;
  // Both still refer to Python objects; neither may touch the finalised interpreter.
  iterator->Release();
  maker->Release();
  return failures;
}
