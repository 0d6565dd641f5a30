// Type identities, type descriptions and the type registry's lookups.
#include "ZEL/Core/Type.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "ZEL/Core/StringUtilities.h"
#include "CoreState.h"

namespace ZEL {
namespace Core {

namespace {

// Readable names of run-time type records. g++ gives mangled names; the demangled texts are
// kept for the life of the process (identities point at them and are never told to let go),
// keyed by the address of the record's mangled name.
const char* ReadableName(const std::type_info& info) {
  if (!State::readableTypeNames)
    State::readableTypeNames = new std::unordered_map<const char*, const char*>();
  // The map hashes the pointer, not the text. One type seen through two name addresses gets two
  // entries with equal text, which TypeInfo still treats as equal because it compares characters.
  std::unordered_map<const char*, const char*>* cache = State::readableTypeNames;
  const char* mangled = info.name();
  auto found = cache->find(mangled);
  if (found != cache->end())
    return found->second;

  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (status != 0 || !demangled) {
    // When demangling fails the mangled name itself is stored, so callers get a usable string
    // either way.
    free(demangled);
    demangled = strdup(mangled);
  }
  cache->emplace(mangled, demangled);
  return demangled;
}

// The copy comes from new[], so its owner must release it with delete[].
char* CopyText(const char* text) {
  size_t n = strlen(text) + 1;
  char* copy = new char[n];
  memcpy(copy, text, n);
  return copy;
}

}

// --- TypeInfo ---

TypeInfo::TypeInfo() : hash(0), rawName(nullptr), ownedCopy(nullptr) {
  Initialise(typeid(void));
}

TypeInfo::TypeInfo(const std::type_info& info) : hash(0), rawName(nullptr), ownedCopy(nullptr) {
  Initialise(info);
}

TypeInfo::TypeInfo(const String& name) : hash(0), rawName(nullptr), ownedCopy(nullptr) {
  Initialise(name);
}

// A name from the cache can be shared, but an owned one is duplicated and rawName pointed at the
// duplicate; otherwise both objects would delete the same text.
TypeInfo::TypeInfo(const TypeInfo& other)
    : hash(other.hash), rawName(other.rawName), ownedCopy(nullptr) {
  if (other.ownedCopy) {
    ownedCopy = CopyText(other.ownedCopy);
    rawName = ownedCopy;
  }
}

TypeInfo& TypeInfo::operator=(const TypeInfo& other) {
  if (this == &other)
    return *this;
  // The copy is made before the old text is deleted, so a failed allocation leaves this object
  // unchanged.
  char* copy = other.ownedCopy ? CopyText(other.ownedCopy) : nullptr;
  delete[] ownedCopy;
  ownedCopy = copy;
  rawName = copy ? copy : other.rawName;
  hash = other.hash;
  return *this;
}

TypeInfo::~TypeInfo() {
  delete[] ownedCopy;
}

void TypeInfo::Initialise(const std::type_info& info) {
  rawName = ReadableName(info);
  hash = StringUtilities::FNVHash(rawName, -1);
}

// Overwrites ownedCopy without freeing it, so it may only run on an object that owns no text yet,
// as in the constructor.
void TypeInfo::Initialise(const String& name) {
  ownedCopy = CopyText(name.CString());
  rawName = ownedCopy;
  hash = StringUtilities::FNVHash(rawName, -1);
}

// Keeps what follows the last space, dot or colon: "ZEL::Core::String" gives "String". "unsigned
// int" is cut to "int", and the check below puts the "unsigned" back.
String TypeInfo::GetTypeName() const {
  const char* cut = nullptr;
  for (const char* p = rawName; *p; ++p) {
    if (*p == ' ' || *p == '.' || *p == ':')
      cut = p;
  }
  String result(cut ? cut + 1 : rawName);
  if (strstr(rawName, "unsigned"))
    return "unsigned " + result;
  return result;
}

bool TypeInfo::operator==(const TypeInfo& other) const {
  // The hash rules out most mismatches cheaply; the text comparison settles collisions.
  return hash == other.hash && strcmp(rawName, other.rawName) == 0;
}

// Orders by hash and by text only on a tie, so the order is not alphabetical but agrees with
// operator==.
bool TypeInfo::operator<(const TypeInfo& other) const {
  if (hash != other.hash)
    return hash < other.hash;
  return strcmp(rawName, other.rawName) < 0;
}

// --- Type ---

Type::Type(const TypeInfo& info, unsigned int size_, const String& name_)
    : size(size_), name(name_), typeInfo(info), hash(0) {
  if (name.Empty())
    name = typeInfo.GetTypeName();
  // Name and hash must be final before RegisterType, which uses both as keys.
  hash = HashName(name);
  TypeRegistry::RegisterType(typeInfo, this);
}

// A copy is not registered: lookups keep returning the original, and destroying the copy removes
// no entry of the original.
Type::Type(const Type& other)
    : size(other.size), name(other.name), typeInfo(other.typeInfo), hash(other.hash) {}

Type& Type::operator=(const Type& other) {
  size = other.size;
  name = other.name;
  typeInfo = other.typeInfo;
  hash = other.hash;
  return *this;
}

Type::~Type() {
  TypeRegistry::UnregisterType(this);
}

String Type::GetInstanceName(const void*) const {
  return name;
}

// Null stands for no bases; TypeIterator::CreateBaseIterator checks for it.
const std::vector<Type*>* Type::GetBases() const {
  return nullptr;
}

bool Type::Serialise(Stream*, const void*) const {
  return true;
}

bool Type::DeSerialise(void*, Stream*) const {
  return true;
}

TypeIterator* Type::CreateTypeIterator(const void*, bool) const {
  return nullptr;
}

// Folds the hash to 16 bits by XORing its upper half into the lower: 0x12345678 gives 0x1234 ^
// 0x5678 = 0x444C. Different names can share a value.
unsigned short Type::HashName(const String& name) {
  unsigned int h = StringUtilities::FNVHash(name.CString(), (int)name.Length());
  return (unsigned short)((h ^ (h >> 16)) & 0xFFFF);
}

// --- TypeRegistry ---

// The registry's maps. Keys are the maps' own copies (a String key holds its own reference to
// the text); the entries of a type are removed when the type is destroyed.
struct TypeRegistry::Maps {
  std::map<TypeInfo, Type*> byInfo;
  std::map<String, Type*> byName;
  std::map<unsigned short, Type*> byHash;
};

TypeRegistry::TypeRegistry() {
  // The maps must exist before the built-in types are registered, because RegisterType does
  // nothing without them.
  maps = new Maps();
  RegisterBuiltinTypes();
}

TypeRegistry::~TypeRegistry() {
  delete maps;
  // Types destroyed after the registry still call UnregisterType, which returns early on this
  // null. The maps hold plain pointers, so deleting them destroys no Type.
  maps = nullptr;
}

namespace {
// The type registered under the key in one of the maps, or null.
template <typename Map, typename Key>
Type* Lookup(const Map& map, const Key& key) {
  auto found = map.find(key);
  return found == map.end() ? nullptr : found->second;
}
}

Type* TypeRegistry::GetType(const TypeInfo& info) {
  return maps ? Lookup(maps->byInfo, info) : nullptr;
}

Type* TypeRegistry::GetType(unsigned short hash) {
  return maps ? Lookup(maps->byHash, hash) : nullptr;
}

Type* TypeRegistry::GetType(const String& name) {
  return maps ? Lookup(maps->byName, name) : nullptr;
}

void TypeRegistry::RegisterType(const TypeInfo& info, Type* type) {
  if (!maps)
    return;
  // A later type with the same identity, name or hash replaces the earlier one in that map.
  maps->byInfo[info] = type;
  maps->byName[type->GetName()] = type;
  maps->byHash[type->GetHash()] = type;
}

namespace {
template <typename Map>
void EraseValue(Map& map, const Type* type) {
  // Searches by value, not by key, so a key since taken over by another type stays with that type.
  for (auto it = map.begin(); it != map.end();) {
    if (it->second == type)
      it = map.erase(it);
    else
      ++it;
  }
}
}

void TypeRegistry::UnregisterType(Type* type) {
  if (!maps)
    return;
  EraseValue(maps->byInfo, type);
  EraseValue(maps->byName, type);
  EraseValue(maps->byHash, type);
}

}
}
