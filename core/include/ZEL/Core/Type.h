// Run-time reflection: type identities, type descriptions and the process-wide type registry.
#pragma once

#include <typeinfo>
#include <vector>

#include "ZEL/Core/Platform.h"
#include "ZEL/Core/String.h"

namespace ZEL {
namespace Core {

class Stream;
class Type;
class TypeIterator;

// The identity of a type: its readable name (from the run-time type record, demangled, or from
// a text) and the hash of that name. Two identities of one type compare equal wherever they were
// made, since comparison goes by the name text.
class ZELCORE_API TypeInfo {
public:
  // The identity of void.
  TypeInfo();
  TypeInfo(const std::type_info& info);
  TypeInfo(const String& name);
  TypeInfo(const TypeInfo& other);
  TypeInfo& operator=(const TypeInfo& other);
  virtual ~TypeInfo();

  unsigned int GetHash() const { return hash; }
  const char* GetName() const { return rawName; }
  // The short readable name: the text after the last space, '.' or ':', with "unsigned " put
  // back in front when the raw name holds it ("class ZEL::Core::URL" gives "URL").
  String GetTypeName() const;

  bool operator==(const TypeInfo& other) const;
  bool operator!=(const TypeInfo& other) const { return !(*this == other); }
  // The hash decides; equal hashes fall back to the raw names' byte order.
  bool operator<(const TypeInfo& other) const;

private:
  void Initialise(const std::type_info& info);
  void Initialise(const String& name);

  unsigned int hash;
  const char* rawName;
  // Heap copy of the raw name when this object owns it; null when the name lives elsewhere.
  char* ownedCopy;
};

// The description of one type: registered name, instance size, identity and 16-bit name hash,
// with text serialisation and member iteration as virtual operations. A Type registers itself
// when constructed and removes its own registry entries when destroyed.
class ZELCORE_API Type {
public:
  // An empty name registers the type under TypeInfo::GetTypeName of its identity.
  Type(const TypeInfo& info, unsigned int size, const String& name);
  // Copies are not registered.
  Type(const Type& other);
  Type& operator=(const Type& other);
  virtual ~Type();

  // The type's name; the instance is not looked at.
  virtual String GetInstanceName(const void* instance) const;
  // The reflected base types, or null when there are none.
  virtual const std::vector<Type*>* GetBases() const;
  // Writes the instance's text form to the stream; the base type writes nothing.
  virtual bool Serialise(Stream* stream, const void* instance) const;
  // Reads the instance from the stream's text; the base type reads nothing.
  virtual bool DeSerialise(void* instance, Stream* stream) const;
  // A new iterator over the instance's members, or null when the type has none.
  virtual TypeIterator* CreateTypeIterator(const void* instance, bool flag) const;

  const String& GetName() const { return name; }
  unsigned short GetHash() const { return hash; }
  unsigned int GetSize() const { return size; }
  const TypeInfo& GetTypeInfo() const { return typeInfo; }

  // The 16-bit registry hash of a name: the 32-bit FNV hash folded onto itself.
  static unsigned short HashName(const String& name);

private:
  unsigned int size;
  String name;
  TypeInfo typeInfo;
  unsigned short hash;
};

// The process-wide registry of types by identity, by name and by 16-bit name hash. Its one
// instance is built when the library loads and registers the built-in types.
class ZELCORE_API TypeRegistry {
public:
  ~TypeRegistry();

  static Type* GetType(const TypeInfo& info);
  static Type* GetType(unsigned short hash);
  static Type* GetType(const String& name);

private:
  friend class Type;
  struct Maps;

  TypeRegistry();
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;

  static void RegisterType(const TypeInfo& info, Type* type);
  static void UnregisterType(Type* type);
  static void RegisterBuiltinTypes();

  static Maps* maps;
  static TypeRegistry instance;
};

}
}
