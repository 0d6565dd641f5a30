// The embedded interpreter of the bridge tests: started once before the first test.
#include "PythonTestEnvironment.h"

#include <gtest/gtest.h>

int TestScriptObject::alive = 0;

TestScriptObject::TestScriptObject(PyObject* self_) : self(self_) {
  ++alive;
}

TestScriptObject::~TestScriptObject() {
  --alive;
}

void TestScriptObject::AddReference() {
  Py_INCREF(self);
  ScriptInterface::AddReference();
}

void TestScriptObject::RemoveReference() {
  // The last Python reference destroys this object: nothing of it is read afterwards.
  PyObject* object = self;
  ScriptInterface::RemoveReference();
  Py_DECREF(object);
}

BOOST_PYTHON_MODULE(zel_bridge_test) {
  boost::python::class_<ZEL::Core::ScriptInterface, TestScriptObject, boost::noncopyable>("ScriptInterface");
}

namespace {

PyObject* MainDictionary() {
  return PyModule_GetDict(PyImport_AddModule("__main__"));
}

// Starts the interpreter as the programs do: no signal handlers of its own, PYTHON*
// variables ignored. It is not finalised here: the load-and-unload test does that in a
// child process.
class PythonEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    PyImport_AppendInittab("zel_bridge_test", &PyInit_zel_bridge_test);
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;
    const PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    ASSERT_FALSE(PyStatus_Exception(status)) << (status.err_msg ? status.err_msg : "");
    ASSERT_TRUE(RunPython("import sys, io, types, zel_bridge_test"));
  }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new PythonEnvironment);

}

bool RunPython(const std::string& source) {
  PyObject* globals = MainDictionary();
  PyObject* result = PyRun_String(source.c_str(), Py_file_input, globals, globals);
  if (!result) {
    PyErr_Print();
    return false;
  }
  Py_DECREF(result);
  return true;
}

PyObject* EvaluatePython(const std::string& expression) {
  PyObject* globals = MainDictionary();
  return PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
}

void DefineModule(const std::string& name, const std::string& source) {
  PyObject* globals = MainDictionary();
  PyObject* text = PyUnicode_FromString(source.c_str());
  PyDict_SetItemString(globals, "_module_source", text);
  Py_DECREF(text);
  RunPython("_m = types.ModuleType('" + name + "')\nsys.modules['" + name + "'] = _m\n" +
            "exec(_module_source, _m.__dict__)\ndel _m, _module_source\n");
}

void CaptureStandardError() {
  RunPython("sys.stderr = io.StringIO()");
}

std::string TakeStandardError() {
  PyObject* text = EvaluatePython("sys.stderr.getvalue()");
  std::string result = text && PyUnicode_Check(text) ? PyUnicode_AsUTF8(text) : "";
  Py_XDECREF(text);
  RunPython("sys.stderr = sys.__stderr__");
  return result;
}
