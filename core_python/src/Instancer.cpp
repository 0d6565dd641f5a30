// The factory's maker for objects implemented as Python classes.
#include <boost/python.hpp>

#include "ZEL/Core/Python/Instancer.h"

#include "BridgeState.h"
#include "ZEL/Core/Log.h"
#include "ZEL/Core/Python/Text.h"
#include "ZEL/Core/Python/Utilities.h"
#include "ZEL/Core/ScriptInterface.h"
#include "ZEL/Core/StringUtilities.h"

#include <vector>

namespace ZEL {
namespace Core {
namespace Python {

namespace {
// Drops a reference unless the interpreter has already finalised (a maker can outlive it
// inside the core factory).
void ReleaseObject(PyObject* object) {
  // A reference still held after finalisation is left alone, because decrementing it would touch
  // memory the interpreter has already given up.
  if (object && Py_IsInitialized())
    Py_DECREF(object);
}
}

Instancer::Instancer(const String& dottedName) : name(dottedName), classObject(nullptr) {}

Instancer::Instancer(PyObject* classObject_) : classObject(classObject_) {
  Py_XINCREF(classObject);
}

Instancer::Instancer(const Instancer& other)
    : ZEL::Core::Instancer(other), name(other.name), classObject(other.classObject) {
  Py_XINCREF(classObject);
}

Instancer& Instancer::operator=(const Instancer& other) {
  if (this == &other)
    return *this;
  // The new reference is taken before the old one goes: both makers may hold the same class, and
  // releasing first could free it.
  Py_XINCREF(other.classObject);
  ReleaseObject(classObject);
  name = other.name;
  classObject = other.classObject;
  return *this;
}

Instancer::~Instancer() {
  ReleaseObject(classObject);
}

void Instancer::Release() {
  delete this;
}

// Walks the dotted name: for "widgets.Panels.Inner" it finds "widgets" in sys.modules, then reads
// the attributes Panels and Inner. On failure classObject stays null, so the next InstanceObject
// call tries again.
bool Instancer::ResolveClass() {
  std::vector<String> parts;
  StringUtilities::ExpandString(parts, name, '.');
  if (parts.empty())
    return false;
  // Only modules already imported: resolving never runs a module's code.
  PyObject* key = Text::ToPython(parts[0]);
  if (!key)
    return false;
  PyObject* held = PyDict_GetItemWithError(PyImport_GetModuleDict(), key);
  Py_DECREF(key);
  if (!held)
    return false;
  // The dict lookup gives a borrowed reference, while the loop releases held at each step, so it
  // has to be owned first.
  Py_INCREF(held);
  for (size_t i = 1; i < parts.size(); ++i) {
    PyObject* attribute = Text::ToPython(parts[i]);
    PyObject* next = attribute ? PyObject_GetAttr(held, attribute) : nullptr;
    Py_XDECREF(attribute);
    Py_DECREF(held);
    if (!next)
      return false;
    held = next;
  }
  // The last reference passes to the maker; from here on the name is not looked up again.
  classObject = held;
  return true;
}

void* Instancer::InstanceObject() {
  if (!classObject && !ResolveClass())
    return nullptr;
  PyObject* result = PyObject_CallNoArgs(classObject);
  // The constructor's Python error stays pending while the C++ exception travels, so the caller
  // has to clear or report it.
  if (!result)
    boost::python::throw_error_already_set();
  // A None result counts as a refusal: null without a log line.
  if (result == Py_None) {
    Py_DECREF(result);
    return nullptr;
  }
  boost::python::extract<ScriptInterface*> extracted(result);
  ScriptInterface* object = extracted.check() ? extracted() : nullptr;
  if (!object) {
    Log::Message(LOG_CHANNEL, Log::LT_WARNING, "Failed to instance Python object of type %s.", name.CString());
    Utilities::PrintError(false);
    Py_DECREF(result);
    return nullptr;
  }
  // The caller's reference comes before the result is released, since that result may be all that
  // keeps the object alive.
  object->AddReference();
  Py_DECREF(result);
  return object;
}

}
}
}
