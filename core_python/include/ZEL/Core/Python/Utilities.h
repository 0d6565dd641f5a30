// Calling into Python, printing its errors, naming classes and converting values.
#pragma once

#include <boost/python/tuple.hpp>

#include "ZEL/Core/Python/Platform.h"
#include "ZEL/Core/String.h"
#include "ZEL/Core/Variant.h"

#include <string>

namespace ZEL {
namespace Core {
namespace Python {

// Static services for code that holds the interpreter (the main thread). Nothing here
// throws: failures are false, null or empty results; Python errors are cleared, printed and
// left pending, or left pending, as each call says.
class ZELCOREPYTHON_API Utilities {
public:
  // Whether the object's attribute (or, for a dict, its item) of that name can be called.
  // Nothing found: false with the error cleared.
  static bool IsCallable(PyObject* object, const String& name);
  // Calls the object's attribute (a dict's item) with the tuple's items as arguments; true
  // when the call returned. A failing call prints its error and leaves it pending; a missing
  // attribute leaves the attribute error pending unprinted; a missing dict key leaves none.
  static bool Call(PyObject* object, const String& name, const boost::python::tuple& arguments);
  // Prints the pending error with its traceback on sys.stderr; clear false leaves the same
  // error pending again. SystemExit is printed like any other error: it never ends the
  // program from here.
  static void PrintError(bool clear);
  // Starts the process's interpreter isolated from its environment: no PYTHON* variables,
  // no user site directory, no working directory on the path, no "site" import, UTF-8
  // whatever the locale, signals left to the program, plain malloc under the address
  // sanitizer (its leak checker cannot see into Python's own arenas). Built-in modules must
  // be appended before. False with the reason in error when it does not start.
  static bool StartIsolatedInterpreter(std::string& error);
  // float -> float, int (and bool) -> int, str -> String; anything else, and an int outside
  // the int range, gives false with out untouched and no error pending.
  static bool ConvertToVariant(Variant& out, PyObject* object);
  // The class name of an object, or of a class given itself; qualified gives
  // "module.Class" (the plain name when the class has no module). Empty when the object has
  // no class or the class no name.
  static String GetPythonClassName(PyObject* object, bool qualified);

private:
  Utilities();
  // A new reference to the call's result, or null.
  static PyObject* PythonCall(PyObject* object, const String& name, const boost::python::tuple& arguments);
};

}
}
}
