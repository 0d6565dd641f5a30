// The type iterator over the variables a Python class declares, and the cache of declarations.
#include <Python.h>

#include "ZEL/Core/Python/TypeIterator.h"

#include "BridgeState.h"
#include "ZEL/Core/Log.h"
#include "ZEL/Core/Python/Text.h"
#include "ZEL/Core/Python/TypeConverterRegistry.h"
#include "ZEL/Core/Python/Utilities.h"
#include "ZEL/Core/ScriptInterface.h"
#include "ZEL/Core/Stream.h"
#include "ZEL/Core/StringUtilities.h"

namespace ZEL {
namespace Core {
namespace Python {

namespace {

const char* const VARIABLES_ATTRIBUTE = "__zel_variables__";

// The cast from void does not adjust the pointer, so instance must be the address of the
// ScriptInterface part itself. No reference to the Python object is taken here.
PyObject* ScriptObjectOf(const void* instance) {
  const ScriptInterface* script = static_cast<const ScriptInterface*>(instance);
  return script ? static_cast<PyObject*>(script->GetScriptObject()) : nullptr;
}

// Reads one declaration, "<type> <name>", into the list.
void ReadDeclaration(TypeIterator::VariableList& list, const String& text, const String& className) {
  std::vector<String> parts;
  StringUtilities::ExpandString(parts, text, ' ');
  // "int count" gives the type "int" and the name "count". Anything that does not split into two
  // parts is logged and skipped, and the remaining declarations are still read.
  if (parts.size() != 2) {
    Log::Message(LOG_CHANNEL, Log::LT_ERROR,
                 "Badly formed variable definition '%s' on python object '%s' during serialisation.",
                 text.CString(), className.CString());
    return;
  }
  Type* type = TypeRegistry::GetType(parts[0]);
  if (!type) {
    Log::Message(LOG_CHANNEL, Log::LT_ERROR, "Python variable '%s' has unknown type '%s' on object %s.",
                 parts[1].CString(), parts[0].CString(), className.CString());
    return;
  }
  list.push_back(TypeIterator::Variable{parts[1], type});
}

}

// Returns the cached list for the object's class, reading the declarations the first time the
// qualified class name is seen. Later changes to the class attribute go unnoticed while the entry
// exists. The table owns the list; iterators just point to it, so clearing the table invalidates
// them.
const TypeIterator::VariableList* TypeIterator::GetVariables(PyObject* object) {
  if (!object)
    return nullptr;
  const String className = Utilities::GetPythonClassName(object, true);
  auto cached = State::variables.lists.find(className);
  if (cached != State::variables.lists.end())
    return cached->second;

  VariableList* list = new VariableList;
  // Stored before anything is read, so a class with missing or malformed declarations is cached
  // too, and its errors are logged once rather than for every object.
  State::variables.lists[className] = list;
  PyObject* declarations = PyObject_GetAttrString(object, VARIABLES_ATTRIBUTE);
  if (!declarations) {
    PyErr_Clear();
    return list;
  }
  if (!PyList_Check(declarations)) {
    Log::Message(LOG_CHANNEL, Log::LT_ERROR, "Variable declarations of python object '%s' are not a list.",
                 className.CString());
  } else {
    const Py_ssize_t count = PyList_Size(declarations);
    for (Py_ssize_t i = 0; i < count; ++i) {
      String text;
      // PyList_GetItem lends its reference, so there is nothing to release for the item.
      if (!Text::FromPython(text, PyList_GetItem(declarations, i))) {
        Log::Message(LOG_CHANNEL, Log::LT_ERROR,
                     "Variable declaration %d on python object '%s' is not a string.", (int)i, className.CString());
        continue;
      }
      ReadDeclaration(*list, text, className);
    }
  }
  Py_DECREF(declarations);
  return list;
}

// The variables are looked up through object, so object must be declared before variables in the
// class. Index -1 stands before the first variable, and the first unnamed Next moves to 0.
TypeIterator::TypeIterator(Type* type, const void* instance, bool flag)
    : ZEL::Core::TypeIterator(type, instance, flag),
      object(ScriptObjectOf(instance)),
      variables(GetVariables(object)),
      index(-1) {}

TypeIterator::TypeIterator(const TypeIterator& other)
    : ZEL::Core::TypeIterator(other), object(other.object), variables(other.variables), index(other.index) {
  // Each iterator owns one reference to its current value, so a copy has to add its own.
  Py_XINCREF(static_cast<PyObject*>(currentMember));
}

TypeIterator& TypeIterator::operator=(const TypeIterator& other) {
  if (this == &other)
    return *this;
  // Remembered before the base assignment overwrites currentMember. It is released after the new
  // value is retained, because both iterators may hold the same object.
  PyObject* previous = static_cast<PyObject*>(currentMember);
  ZEL::Core::TypeIterator::operator=(other);
  Py_XINCREF(static_cast<PyObject*>(currentMember));
  Py_XDECREF(previous);
  object = other.object;
  variables = other.variables;
  index = other.index;
  return *this;
}

TypeIterator::~TypeIterator() {
  // An iterator may be released after the interpreter has finalised; its reference is then
  // abandoned.
  if (Py_IsInitialized())
    Py_XDECREF(static_cast<PyObject*>(currentMember));
}

// Takes over the caller's reference to value, which may be null to clear the current variable. The
// old value is released last, since dropping it can run Python code that should find the new state
// in place.
void TypeIterator::SetCurrent(const String& name, Type* variableType, PyObject* value) {
  PyObject* previous = static_cast<PyObject*>(currentMember);
  SetIterationState(name, variableType, value);
  Py_XDECREF(previous);
}

String TypeIterator::GetName() {
  return currentName;
}

ZEL::Core::TypeIterator* TypeIterator::CreateChildIterator() {
  return nullptr;
}

// An empty name steps to the following variable; a given name is searched for from the position
// after the current one, wrapping round. With a, b, c and the iterator on a, asking for "c" tries
// b, then c; asking for "a" next starts again at 0.
bool TypeIterator::Next(const String& name) {
  if (variables && !name.Empty()) {
    const int count = (int)variables->size();
    // Asking for the current variable again keeps the position and the value already held, without
    // reading the attribute anew.
    if (name == currentName)
      return true;
    if (count == 0) {
      index = 0;
    } else {
      const int start = index + 1 < count ? index + 1 : 0;
      // Count means not found: the range check below then fails and clears the current variable.
      // Unnamed steps stay at this end, while another named search starts from 0.
      index = count;
      for (int step = 0; step < count; ++step) {
        const int i = (start + step) % count;
        if ((*variables)[i].name == name) {
          index = i;
          break;
        }
      }
    }
  } else if (!variables || index < (int)variables->size()) {
    ++index;
  }

  if (variables && object && index >= 0 && index < (int)variables->size()) {
    const Variable& variable = (*variables)[index];
    PyObject* attribute = Text::ToPython(variable.name);
    // Normal attribute lookup, so a default set on the class serves an object that has no value of
    // its own. The new reference passes to SetCurrent.
    PyObject* value = attribute ? PyObject_GetAttr(object, attribute) : nullptr;
    Py_XDECREF(attribute);
    if (value) {
      SetCurrent(variable.name, variable.type, value);
      return true;
    }
    // The index stays on the variable that could not be read, so another unnamed Next goes on to
    // the one after it.
    PyErr_Clear();
    Log::Message(LOG_CHANNEL, Log::LT_ERROR, "Failed to find variable '%s' on python object '%s' during serialisation.",
                 variable.name.CString(), Utilities::GetPythonClassName(object, true).CString());
  }
  SetCurrent(String(), nullptr, nullptr);
  return false;
}

String TypeIterator::GetPythonType(PyObject* value) {
  String found = Utilities::GetPythonClassName(value, false);
  // The remaining names are compared as Python spells them, without the module, so an int matches
  // a core type named "int" but a bool does not.
  return found == "str" ? String("String") : found;
}

bool TypeIterator::CheckCurrentType(PyObject* value) {
  const String found = GetPythonType(value);
  if (currentType && found == currentType->GetName().CString())
    return true;
  Log::Message(LOG_CHANNEL, Log::LT_ERROR, "Type mismatch on variable '%s' of object %s, expected '%s', found '%s'.",
               currentName.CString(), Utilities::GetPythonClassName(object, true).CString(),
               currentType ? currentType->GetName().CString() : "", found.CString());
  return false;
}

bool TypeIterator::Serialise(Stream* stream) {
  PyObject* value = static_cast<PyObject*>(currentMember);
  if (!value || !stream || !CheckCurrentType(value))
    return false;
  // The converter is chosen by the declared type with String as carrier. currentType cannot be
  // null here, because CheckCurrentType fails without it.
  TypeConverterRegistry::FromPythonConverter convert =
      TypeConverterRegistry::GetFromPythonConverter(currentType->GetTypeInfo(), TypeInfo(typeid(String)));
  String text;
  if (convert && convert(&text, value)) {
    stream->Write(text.CString(), text.Length());
    return true;
  }
  // A converter may fail with a Python error pending; it is cleared so that it does not surface in
  // some later, unrelated call.
  PyErr_Clear();
  Log::Message(LOG_CHANNEL, Log::LT_ERROR, "Failed to serialise variable %s on object %s", currentName.CString(),
               Utilities::GetPythonClassName(object, true).CString());
  return false;
}

bool TypeIterator::DeSerialise(Stream* stream) {
  PyObject* value = static_cast<PyObject*>(currentMember);
  // The value held now must already have the declared type, even though it is about to be
  // replaced.
  if (!value || !stream || !CheckCurrentType(value))
    return false;
  TypeConverterRegistry::ToPythonConverter convert =
      TypeConverterRegistry::GetToPythonConverter(currentType->GetTypeInfo(), TypeInfo(typeid(String)));
  String text;
  stream->Read(text, stream->Length());
  PyObject* fresh = nullptr;
  if (convert && convert(fresh, &text) && fresh) {
    PyObject* attribute = Text::ToPython(currentName);
    // Setting the attribute leaves our own reference to fresh in place. It passes to SetCurrent on
    // success and is dropped below on failure, in which case the iterator keeps its former value.
    const bool stored = attribute && PyObject_SetAttr(object, attribute, fresh) == 0;
    Py_XDECREF(attribute);
    if (stored) {
      // The current value is now the one just read.
      SetCurrent(currentName, currentType, fresh);
      return true;
    }
    Py_DECREF(fresh);
  }
  PyErr_Clear();
  Log::Message(LOG_CHANNEL, Log::LT_ERROR, "Failed to serialise variable %s on object %s", currentName.CString(),
               Utilities::GetPythonClassName(object, true).CString());
  return false;
}

}
}
}
