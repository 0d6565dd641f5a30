// Walks the variables a Python class declares, converting them to and from text.
#pragma once

#include "ZEL/Core/Python/Platform.h"
#include "ZEL/Core/TypeIterator.h"

#include <vector>

namespace ZEL {
namespace Core {
namespace Python {

// A Python class lists the variables to be saved in its class attribute "__zel_variables__":
// strings of a registered core type name, one blank and the variable's name, such as
// "Vector2f position". The iterator walks those variables on the Python side of a
// ScriptInterface and serialises each through the String converters of the registry. The
// declarations are read once per class (by qualified name) and kept until the library
// unloads. The current value is held with a reference until the iterator moves on or dies.
class ZELCOREPYTHON_API TypeIterator : public ZEL::Core::TypeIterator {
public:
  // instance is a ScriptInterface whose script object is the Python object to walk.
  TypeIterator(Type* type, const void* instance, bool flag);
  TypeIterator(const TypeIterator& other);
  TypeIterator& operator=(const TypeIterator& other);
  ~TypeIterator() override;

  // The current variable's name; empty when there is none.
  String GetName() override;
  bool Serialise(Stream* stream) override;
  bool DeSerialise(Stream* stream) override;
  // Variables have no members of their own here: null.
  ZEL::Core::TypeIterator* CreateChildIterator() override;
  // An empty name steps to the next declared variable; a name jumps to that variable
  // wherever it is (searching on from the current one and round); false when positioned
  // after the end or when the object lacks the attribute.
  bool Next(const String& name) override;

  struct Variable {
    String name;
    Type* type;
  };
  typedef std::vector<Variable> VariableList;

private:
  // The declared variables of the object's class, read once per class.
  static const VariableList* GetVariables(PyObject* object);
  // The value's unqualified class name, with "str" reported as "String".
  static String GetPythonType(PyObject* value);
  // Makes value (a new reference, or null) the current member's value.
  void SetCurrent(const String& name, Type* variableType, PyObject* value);
  bool CheckCurrentType(PyObject* value);

  PyObject* object;
  const VariableList* variables;
  int index;
};

}
}
}
