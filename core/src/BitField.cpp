// Resizable bit array.
#include "ZEL/Core/BitField.h"

#include <cstring>

namespace ZEL {
namespace Core {

// Rounds up to whole bytes: 8 bits take 1 byte, 9 take 2, and 0 take none.
static int BytesFor(int bits)
{
  return bits / 8 + (bits % 8 != 0);
}

BitField::BitField(int bits)
{
  if (bits < 0)
    bits = 0;
  size = bits;
  byteLength = BytesFor(bits);
  this->bits = new unsigned char[byteLength]();
}

BitField::BitField(const BitField& other)
  : size(other.size), byteLength(other.byteLength), bits(new unsigned char[other.byteLength])
{
  std::memcpy(bits, other.bits, byteLength);
}

BitField::~BitField()
{
  delete[] bits;
}

BitField& BitField::operator=(const BitField& other)
{
  if (this == &other)
    return *this;
  // The copy is allocated before the old array goes, so a throwing allocation leaves this field
  // unchanged.
  unsigned char* copy = new unsigned char[other.byteLength];
  std::memcpy(copy, other.bits, other.byteLength);
  delete[] bits;
  bits = copy;
  byteLength = other.byteLength;
  size = other.size;
  return *this;
}

int BitField::GetSize() const
{
  return size;
}

void BitField::Resize(int newBits)
{
  if (newBits < 0)
    newBits = 0;
  // Only a request beyond the allocated bytes reallocates. From 10 bits (2 bytes), 16 fits in
  // place, while 17 allocates 3 zeroed bytes and copies the old 2.
  if ((long long)byteLength * 8 < newBits)
  {
    int newLength = BytesFor(newBits);
    unsigned char* grown = new unsigned char[newLength]();
    std::memcpy(grown, bits, byteLength);
    delete[] bits;
    bits = grown;
    byteLength = newLength;
  }
  size = newBits;
}

void BitField::SetBit(int index, bool value)
{
  // The bound is the allocated bytes, not size: a 10-bit field accepts indexes 0 to 15.
  if (index < 0 || (long long)index >= (long long)byteLength * 8)
    return;
  // Bit 0 is the lowest bit of byte 0, so index 10 is byte 1 with mask 4.
  unsigned char mask = (unsigned char)(1u << (index % 8));
  if (value)
    bits[index / 8] |= mask;
  else
    bits[index / 8] &= (unsigned char)~mask;
}

bool BitField::GetBit(int index) const
{
  if (index < 0 || (long long)index >= (long long)byteLength * 8)
    return false;
  return (bits[index / 8] >> (index % 8)) & 1;
}

bool BitField::operator[](int index) const
{
  return GetBit(index);
}

const unsigned char* BitField::GetBitArray() const
{
  return bits;
}

unsigned char* BitField::GetBitArray()
{
  return bits;
}

}
}
