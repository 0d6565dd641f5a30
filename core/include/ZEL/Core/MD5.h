// MD5 message digests (RFC 1321): the context and its four steps.
#pragma once

#include "ZEL/Core/Platform.h"

#include <cstdint>

namespace ZEL {
namespace Core {

struct MD5_CTX {
  uint32_t count[2];  // message length in bits, low word first
  uint32_t state[4];  // chaining words A, B, C, D
  unsigned char buffer[64];
};

// Length 0 and the initial chaining words.
ZELCORE_API void MD5Init(MD5_CTX* context);
// Appends count bytes; a count of 0 or less does nothing.
ZELCORE_API void MD5Update(MD5_CTX* context, const unsigned char* input, int count);
// Pads, appends the bit length and writes A, B, C, D least significant byte first.
ZELCORE_API void MD5Final(MD5_CTX* context, unsigned char digest[16]);
// The compression function over one 64-byte block of any alignment.
ZELCORE_API void MD5Transform(MD5_CTX* context, const unsigned char block[64]);

}  // namespace Core
}  // namespace ZEL
