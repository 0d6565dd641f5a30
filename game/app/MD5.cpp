// MD5 message digests (RFC 1321).
#include "app/MD5.h"

#include <algorithm>

std::vector<unsigned char> MD5Digest(std::string text)
{
    MD5_CTX context;
    MD5Init(&context);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // MD5Update takes an int count: feed very long texts in pieces.
    const size_t chunk = size_t(1) << 30;
    for (size_t done = 0; done < text.size(); done += chunk)
        MD5Update(&context, bytes + done, static_cast<int>(std::min(chunk, text.size() - done)));
    unsigned char digest[16];
    MD5Final(&context, digest);
    return std::vector<unsigned char>(digest, digest + 16);
}
