// The process-wide table of value converters between core-typed values and Python objects.
#pragma once

#include "ZEL/Core/Python/Platform.h"
#include "ZEL/Core/Type.h"

namespace ZEL {
namespace Core {
namespace Python {

// Converters are filed under the core type of a value (say the type registered as
// "Vector2f") and the carrier type, the native type the functions read and write. The type
// iterator always asks for the String carrier: its converters turn a value into text and
// back. The table lives from library load to unload; nothing is registered by the library.
class ZELCOREPYTHON_API TypeConverterRegistry {
public:
  // Makes a new Python object from a value of the carrier type.
  typedef bool (*ToPythonConverter)(PyObject*& out, const void* in);
  // Writes a Python object's value into a value of the carrier type.
  typedef bool (*FromPythonConverter)(void* out, PyObject* in);

  struct Converters {
    ToPythonConverter toPython;
    FromPythonConverter fromPython;
  };

  // Stores the pair, replacing one registered before for the same two types.
  static void RegisterConverter(const TypeInfo& coreType, const TypeInfo& carrierType,
                                ToPythonConverter toPython, FromPythonConverter fromPython);
  // The registered function, or null when either key is absent.
  static ToPythonConverter GetToPythonConverter(const TypeInfo& coreType, const TypeInfo& carrierType);
  static FromPythonConverter GetFromPythonConverter(const TypeInfo& coreType, const TypeInfo& carrierType);

private:
  friend class LibraryLifeCycle;

  TypeConverterRegistry();
  ~TypeConverterRegistry();
  TypeConverterRegistry(const TypeConverterRegistry&) = delete;
  TypeConverterRegistry& operator=(const TypeConverterRegistry&) = delete;

  static Converters* GetConverters(const TypeInfo& coreType, const TypeInfo& carrierType);
  static void OnLibraryStartup();
  // Empties and deletes the table; the registered functions are not called.
  static void OnLibraryShutdown();
};

}
}
}
