// Tagged values with copy-on-write sharing of their data.
#pragma once

#include "ZEL/Core/Math.h"
#include "ZEL/Core/String.h"

namespace ZEL {
namespace Core {

class ScriptInterface;

// A value of one of a dozen types, identified by a character code. Copies share one
// reference-counted data block until one of them is set.
class ZELCORE_API Variant {
public:
  enum Type {
    NONE = '-',
    BYTE = 'b',
    CHAR = 'c',
    FLOAT = 'f',
    INT = 'i',
    WORD = 'w',
    STRING = 's',
    VECTOR2 = '2',
    VECTOR3 = '3',
    QUATERNION = 'q',
    COLOURF = 'g',
    COLOURB = 'h',
    SCRIPTINTERFACE = 'p',
    VOIDPTR = '*'
  };

  Variant();
  Variant(const Variant& other);
  ~Variant();
  Variant& operator=(const Variant& other);

  // Shares the other variant's block, or becomes empty when the other is.
  void Set(const Variant& other);
  void Set(unsigned char value);
  void Set(char value);
  void Set(float value);
  void Set(int value);
  void Set(unsigned short value);
  void Set(const String& value);
  void Set(const char* value);
  void Set(const Vector2f& value);
  void Set(const Vector3f& value);
  void Set(const Quaternion& value);
  void Set(const Colourf& value);
  void Set(const Colourb& value);
  // The object is not kept alive: the caller does that while the variant holds it.
  void Set(ScriptInterface* value);
  void Set(void* value);

  void Clear();
  Type GetType() const;

  // The value's address (the pointer itself for the two pointer types); null when empty.
  void* GetData() const;

  // Typed reads: true and the value when the variant holds exactly that type, else false and
  // the out parameter untouched.
  bool GetInto(unsigned char& value) const;
  bool GetInto(char& value) const;
  bool GetInto(float& value) const;
  bool GetInto(int& value) const;
  bool GetInto(unsigned short& value) const;
  bool GetInto(String& value) const;
  bool GetInto(Vector2f& value) const;
  bool GetInto(Vector3f& value) const;
  bool GetInto(Quaternion& value) const;
  bool GetInto(Colourf& value) const;
  bool GetInto(Colourb& value) const;
  bool GetInto(ScriptInterface*& value) const;
  bool GetInto(void*& value) const;

  struct DataBlock;

private:
  void ReleaseDataBlock();
  void NewDataBlock(Type type);

  DataBlock* data;
};

}
}
