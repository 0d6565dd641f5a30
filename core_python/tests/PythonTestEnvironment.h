// The embedded interpreter of the bridge tests, with a small extension module that wraps
// ScriptInterface the way the UI library's Python layer does.
#pragma once

#include <boost/python.hpp>

#include "ZEL/Core/ScriptInterface.h"

#include <string>

// The C++ side of a Python object made from the test module's ScriptInterface class. Its
// core references keep the Python object alive: each AddReference holds the Python object
// once more, each RemoveReference lets go of it.
class TestScriptObject : public ZEL::Core::ScriptInterface {
public:
  explicit TestScriptObject(PyObject* self);
  ~TestScriptObject() override;
  void* GetScriptObject() const override { return self; }
  void AddReference() override;
  void RemoveReference() override;

  static int alive;

private:
  PyObject* self;
};

// Runs Python source in __main__; false (the error printed) when it raised.
bool RunPython(const std::string& source);
// The value of a Python expression evaluated in __main__, as a new reference, or null.
PyObject* EvaluatePython(const std::string& expression);
// Defines (or replaces) an importable module from source, registered in sys.modules.
void DefineModule(const std::string& name, const std::string& source);
// Sends sys.stderr to a buffer until TakeStandardError returns what was written.
void CaptureStandardError();
std::string TakeStandardError();
