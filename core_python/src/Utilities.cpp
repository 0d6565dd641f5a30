// Calls into Python, error printing, class names and conversion to Variant.
#include <boost/python.hpp>

#include "ZEL/Core/Python/Utilities.h"

#include "ZEL/Core/Python/Text.h"

#include <climits>

namespace ZEL {
namespace Core {
namespace Python {

namespace {

// The named callable: a dict's item or the object's attribute, as a new reference; null when
// there is none (a missing attribute leaves its error pending, a missing key none).
PyObject* FindNamed(PyObject* object, const String& name) {
  if (!object)
    return nullptr;
  PyObject* key = Text::ToPython(name);
  if (!key)
    return nullptr;
  PyObject* found = nullptr;
  if (PyDict_Check(object)) {
    found = PyDict_GetItemWithError(object, key);
    Py_XINCREF(found);
  } else {
    found = PyObject_GetAttr(object, key);
  }
  Py_DECREF(key);
  return found;
}

// The text of an attribute that must be a str; false with the error cleared otherwise.
bool GetTextAttribute(PyObject* object, const char* attribute, String& out) {
  PyObject* value = PyObject_GetAttrString(object, attribute);
  if (!value) {
    PyErr_Clear();
    return false;
  }
  const bool ok = Text::FromPython(out, value);
  Py_DECREF(value);
  return ok;
}

}

bool Utilities::IsCallable(PyObject* object, const String& name) {
  PyObject* found = FindNamed(object, name);
  if (!found) {
    PyErr_Clear();
    return false;
  }
  const bool callable = PyCallable_Check(found) == 1;
  Py_DECREF(found);
  return callable;
}

PyObject* Utilities::PythonCall(PyObject* object, const String& name, const boost::python::tuple& arguments) {
  PyObject* callable = FindNamed(object, name);
  if (!callable)
    return nullptr;
  PyObject* result = PyObject_Call(callable, arguments.ptr(), nullptr);
  Py_DECREF(callable);
  if (!result)
    PrintError(false);
  return result;
}

bool Utilities::Call(PyObject* object, const String& name, const boost::python::tuple& arguments) {
  PyObject* result = PythonCall(object, name, arguments);
  if (!result)
    return false;
  Py_DECREF(result);
  return true;
}

void Utilities::PrintError(bool clear) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (!type)
    return;
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback && value)
    PyException_SetTraceback(value, traceback);
  // The display alone: PyErr_Print would end the process on SystemExit.
  PyErr_Display(type, value, traceback);
  if (clear) {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
  } else {
    PyErr_Restore(type, value, traceback);
  }
}

bool Utilities::StartIsolatedInterpreter(std::string& error) {
  PyPreConfig preconfig;
  PyPreConfig_InitIsolatedConfig(&preconfig);
  preconfig.utf8_mode = 1;
#if defined(__SANITIZE_ADDRESS__)
  preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
#endif
  const PyStatus preStatus = Py_PreInitialize(&preconfig);
  if (PyStatus_Exception(preStatus)) {
    error = preStatus.err_msg ? preStatus.err_msg : "?";
    return false;
  }
  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  config.install_signal_handlers = 0;
  // The interpreter's own path (standard library and its extension modules) without what
  // "site" adds: no site-packages of the machine, nothing its .pth files would import.
  config.site_import = 0;
  config.parse_argv = 0;
  config.buffered_stdio = 1;
  const PyStatus status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    error = status.err_msg ? status.err_msg : "?";
    return false;
  }
  return true;
}

bool Utilities::ConvertToVariant(Variant& out, PyObject* object) {
  if (!object)
    return false;
  if (PyFloat_Check(object)) {
    out.Set((float)PyFloat_AsDouble(object));
    return true;
  }
  if (PyLong_Check(object)) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow || (value == -1 && PyErr_Occurred()) || value < INT_MIN || value > INT_MAX) {
      PyErr_Clear();
      return false;
    }
    out.Set((int)value);
    return true;
  }
  if (PyUnicode_Check(object)) {
    String text;
    if (!Text::FromPython(text, object))
      return false;
    out.Set(text);
    return true;
  }
  return false;
}

String Utilities::GetPythonClassName(PyObject* object, bool qualified) {
  if (!object)
    return String();
  // A class (Boost.Python's metatype derives from type) names itself.
  PyObject* classObject = nullptr;
  if (PyType_Check(object)) {
    classObject = object;
    Py_INCREF(classObject);
  } else {
    classObject = PyObject_GetAttrString(object, "__class__");
    if (!classObject) {
      PyErr_Clear();
      return String();
    }
  }
  String name;
  String module;
  const bool named = GetTextAttribute(classObject, "__name__", name);
  const bool hasModule = named && qualified && GetTextAttribute(classObject, "__module__", module);
  Py_DECREF(classObject);
  if (!named)
    return String();
  if (!hasModule)
    return name;
  // Joined whole: a cut name could make two classes share one entry of the variable table.
  String result(module);
  result.Append('.');
  result.Append(name);
  return result;
}

}
}
}
