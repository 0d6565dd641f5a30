// Makes core script objects from Python classes named by module and class.
#pragma once

#include "ZEL/Core/Factory.h"
#include "ZEL/Core/Python/Platform.h"
#include "ZEL/Core/String.h"

namespace ZEL {
namespace Core {
namespace Python {

// A maker for the core factory whose objects are instances of a Python class. The class is
// given by its dotted name (module, any further attribute levels, class) or as the class
// object itself. It is resolved on first use from the modules already imported (never
// importing one), called without arguments, and the new object's ScriptInterface is handed
// back with one reference for the caller.
class ZELCOREPYTHON_API Instancer : public ZEL::Core::Instancer {
public:
  explicit Instancer(const String& dottedName);
  explicit Instancer(PyObject* classObject);
  Instancer(const Instancer& other);
  Instancer& operator=(const Instancer& other);
  ~Instancer() override;

  // A ScriptInterface* or null. A missing module or attribute gives null with nothing
  // cached (an attribute error stays pending); a result that is no ScriptInterface gives the
  // warning "Failed to instance Python object of type %s." on "zel.python". An exception in
  // the class's constructor leaves as boost::python::error_already_set, the error pending.
  void* InstanceObject() override;
  void Release() override;

private:
  bool ResolveClass();

  String name;
  PyObject* classObject;
};

}
}
}
