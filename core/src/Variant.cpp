// Tagged values in shared, copy-on-write data blocks.
#include "ZEL/Core/Variant.h"

#include "ZEL/Core/ScriptInterface.h"

#include <cstddef>
#include <new>
#include <type_traits>

namespace ZEL {
namespace Core {

namespace {
// A String does not fit 16 bytes on 64-bit platforms: the storage grows to hold one.
constexpr size_t STORAGE_SIZE = sizeof(String) > 16 ? sizeof(String) : 16;
}

// The value of a variant, shared by its copies. data points at storage, except for the two
// pointer types, where it is the pointer value itself.
struct Variant::DataBlock {
  int type;
  alignas(std::max_align_t) unsigned char storage[STORAGE_SIZE];
  void* data;
  int count;

  String* StringValue() { return reinterpret_cast<String*>(storage); }
};

Variant::Variant() : data(nullptr) {}

Variant::Variant(const Variant& other) : data(other.data) {
  if (data)
    ++data->count;
}

Variant::~Variant() {
  ReleaseDataBlock();
}

Variant& Variant::operator=(const Variant& other) {
  Set(other);
  return *this;
}

void Variant::Set(const Variant& other) {
  // The reference is taken before the release, so assigning a variant to itself is safe.
  DataBlock* shared = other.data;
  if (shared)
    ++shared->count;
  ReleaseDataBlock();
  data = shared;
}

void Variant::Clear() {
  ReleaseDataBlock();
}

Variant::Type Variant::GetType() const {
  return data ? static_cast<Type>(data->type) : NONE;
}

void* Variant::GetData() const {
  return data ? data->data : nullptr;
}

void Variant::ReleaseDataBlock() {
  if (!data)
    return;
  if (--data->count == 0) {
    if (data->type == STRING)
      data->StringValue()->~String();
    delete data;
  }
  data = nullptr;
}

void Variant::NewDataBlock(Type type) {
  if (data && data->count == 1) {
    if (data->type == STRING)
      data->StringValue()->~String();
    data->data = data->storage;
  } else {
    if (data) {
      --data->count;
      data = nullptr;
    }
    data = new DataBlock;
    data->type = NONE;
    data->data = data->storage;
    data->count = 1;
  }
  if (type == STRING)
    new (data->storage) String();
  data->type = type;
}

namespace {

template <typename T>
void Store(Variant::DataBlock* block, const T& value) {
  static_assert(sizeof(T) <= STORAGE_SIZE, "value does not fit the variant's storage");
  new (block->storage) T(value);
}

template <typename T>
bool Load(Variant::DataBlock* block, Variant::Type expected, T& value) {
  if (!block || block->type != expected)
    return false;
  value = *reinterpret_cast<const T*>(block->storage);
  return true;
}

}

// Every value is copied before the block is prepared: it may live in this very block.
#define ZEL_VARIANT_SET_VALUE(ValueType, code)      \
  void Variant::Set(ValueType value) {              \
    const std::decay<ValueType>::type copy = value; \
    NewDataBlock(code);                             \
    Store(data, copy);                              \
  }

ZEL_VARIANT_SET_VALUE(unsigned char, BYTE)
ZEL_VARIANT_SET_VALUE(char, CHAR)
ZEL_VARIANT_SET_VALUE(float, FLOAT)
ZEL_VARIANT_SET_VALUE(int, INT)
ZEL_VARIANT_SET_VALUE(unsigned short, WORD)
ZEL_VARIANT_SET_VALUE(const Vector2f&, VECTOR2)
ZEL_VARIANT_SET_VALUE(const Vector3f&, VECTOR3)
ZEL_VARIANT_SET_VALUE(const Quaternion&, QUATERNION)
ZEL_VARIANT_SET_VALUE(const Colourf&, COLOURF)
ZEL_VARIANT_SET_VALUE(const Colourb&, COLOURB)

#undef ZEL_VARIANT_SET_VALUE

void Variant::Set(const String& value) {
  // Holding a reference first keeps a string that lives in this block alive.
  const String keep(value);
  NewDataBlock(STRING);
  *data->StringValue() = keep;
}

void Variant::Set(const char* value) {
  String text(value);
  NewDataBlock(STRING);
  *data->StringValue() = text;
}

void Variant::Set(ScriptInterface* value) {
  NewDataBlock(SCRIPTINTERFACE);
  data->data = value;
}

void Variant::Set(void* value) {
  NewDataBlock(VOIDPTR);
  data->data = value;
}

bool Variant::GetInto(unsigned char& value) const { return Load(data, BYTE, value); }
bool Variant::GetInto(char& value) const { return Load(data, CHAR, value); }
bool Variant::GetInto(float& value) const { return Load(data, FLOAT, value); }
bool Variant::GetInto(int& value) const { return Load(data, INT, value); }
bool Variant::GetInto(unsigned short& value) const { return Load(data, WORD, value); }
bool Variant::GetInto(String& value) const { return Load(data, STRING, value); }
bool Variant::GetInto(Vector2f& value) const { return Load(data, VECTOR2, value); }
bool Variant::GetInto(Vector3f& value) const { return Load(data, VECTOR3, value); }
bool Variant::GetInto(Quaternion& value) const { return Load(data, QUATERNION, value); }
bool Variant::GetInto(Colourf& value) const { return Load(data, COLOURF, value); }
bool Variant::GetInto(Colourb& value) const { return Load(data, COLOURB, value); }

bool Variant::GetInto(ScriptInterface*& value) const {
  if (!data || data->type != SCRIPTINTERFACE)
    return false;
  value = static_cast<ScriptInterface*>(data->data);
  return true;
}

bool Variant::GetInto(void*& value) const {
  if (!data || data->type != VOIDPTR)
    return false;
  value = data->data;
  return true;
}

}
}
