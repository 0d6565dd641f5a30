// MD5 message digests for password digests and map signatures; the MD5 core is the
// core library's.
#pragma once

#include "ZEL/Core/MD5.h"

#include <string>
#include <vector>

using ZEL::Core::MD5_CTX;
using ZEL::Core::MD5Final;
using ZEL::Core::MD5Init;
using ZEL::Core::MD5Transform;
using ZEL::Core::MD5Update;

// The 16-byte digest of every byte of the text.
std::vector<unsigned char> MD5Digest(std::string text);
