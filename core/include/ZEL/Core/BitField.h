// A resizable array of bits.
#pragma once

#include "ZEL/Core/Platform.h"

namespace ZEL {
namespace Core {

// Bit i lives in byte i / 8 at bit i % 8, least significant first. Indexes outside the
// allocated bytes are ignored by SetBit and read as false.
class ZELCORE_API BitField {
public:
  BitField(int bits = 8);
  BitField(const BitField& other);
  ~BitField();

  BitField& operator=(const BitField& other);

  int GetSize() const;
  // Grows the allocation when it holds fewer bits (new bytes zeroed); shrinking keeps the bytes.
  void Resize(int bits);

  void SetBit(int index, bool value);
  bool GetBit(int index) const;
  bool operator[](int index) const;

  const unsigned char* GetBitArray() const;
  unsigned char* GetBitArray();

private:
  int size;
  int byteLength;
  unsigned char* bits;
};

}
}
