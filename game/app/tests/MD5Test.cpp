// MD5: RFC 1321 test suite and the lengths at the final block's edges.
#include "app/MD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// Checks MD5 digests as lowercase hex text, which Hex builds with two digits per byte so that
// small values keep their leading zero. The tests cover known digests, lengths around the 64-byte
// block and input fed in pieces. They use both the one-call MD5Digest and the MD5Init, MD5Update,
// MD5Final sequence, and the last test requires the two to agree.
std::string Hex(const std::vector<unsigned char>& bytes)
{
    std::string out;
    char b[3];
    for (unsigned char c : bytes)
    {
        std::snprintf(b, sizeof(b), "%02x", c);
        out += b;
    }
    return out;
}
}

TEST(MD5, Rfc1321TestSuite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(MD5Digest(c.first)), c.second) << '"' << c.first << '"';
}

// Padding adds one marker byte and an eight-byte length. At 55 bytes that makes exactly 64, so one
// block is enough; at 56 it spills into a second. The lengths 63, 64, 65 and 128 test the change
// from a partly filled block to a full one.
TEST(MD5, BlockEdgeLengths)
{
    // Digests of runs of 'a' computed independently (md5sum).
    const std::pair<size_t, const char*> cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},
        {56, "3b0c8ac703f828b04c6c197006d17218"},
        {57, "652b906d60af96844ebd21b674f35e93"},
        {63, "b06521f39153d618550606be297466d5"},
        {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},
        {128, "e510683b3f5ffe4093d021808bc6ff70"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(MD5Digest(std::string(c.first, 'a'))), c.second) << c.first << " bytes";
}

TEST(MD5, UnalignedAndPiecewiseInputGiveTheSameDigest)
{
    const std::string text(200, 'x');
    char storage[256];
    // The 200 characters start at offset 1 and end within the 256 bytes. copy adds no terminator,
    // and none is needed because the lengths are passed explicitly.
    text.copy(storage + 1, text.size());   // deliberately misaligned
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<unsigned char*>(storage + 1), 3);
    // A length of zero, and the negative one after it, must leave the context unchanged: the real
    // pieces are 3 and 197 bytes, together the 200 of the text.
    MD5Update(&ctx, reinterpret_cast<unsigned char*>(storage + 4), 0);
    MD5Update(&ctx, reinterpret_cast<unsigned char*>(storage + 4), -7);
    MD5Update(&ctx, reinterpret_cast<unsigned char*>(storage + 4), 197);
    unsigned char digest[16];
    MD5Final(&ctx, digest);
    // The raw 16 bytes are put in a vector so that both digests pass through Hex, and a mismatch
    // prints readable text.
    EXPECT_EQ(Hex(std::vector<unsigned char>(digest, digest + 16)), Hex(MD5Digest(text)));
}
