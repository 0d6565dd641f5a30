// MD5 message digests (RFC 1321) for password digests and map signatures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MD5_CTX
{
    uint32_t count[2];   // message length in bits, low word first
    uint32_t state[4];   // chaining words A, B, C, D
    unsigned char buffer[64];
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const unsigned char* input, int count);
void MD5Final(MD5_CTX* context, unsigned char digest[16]);
void MD5Transform(MD5_CTX* context, const unsigned char block[64]);

// The 16-byte digest of every byte of the text.
std::vector<unsigned char> MD5Digest(std::string text);
