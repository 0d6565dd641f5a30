// Objects made by type name through registered makers.
#pragma once

#include "ZEL/Core/String.h"

namespace ZEL {
namespace Core {

// A maker of objects, supplied from outside the library (the scripting bridge registers them).
class ZELCORE_API Instancer {
public:
  virtual ~Instancer();
  // A new object, or null.
  virtual void* InstanceObject() = 0;
  // Disposes of the maker.
  virtual void Release() = 0;
};

// Process-wide registry from type name to maker; the registry releases its makers.
class ZELCORE_API Factory {
public:
  // Stores the maker under the name, releasing a different maker registered there before.
  static void RegisterType(const String& name, Instancer* maker);
  // The registered maker's new object (exceptions pass through), or null for an unknown name.
  static void* InstanceObject(const String& name);

private:
  Factory();
};

}
}
