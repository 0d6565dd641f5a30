// A 64-bit FNV-1a fold of what a frame shows: equal stamps, the same picture.
#pragma once

#include <cstddef>
#include <string>

class ScreenStamp
{
public:
    void Bytes(const void* bytes, size_t size)
    {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
    template <typename T> void Value(const T& v) { Bytes(&v, sizeof v); }
    void Text(const std::string& text)
    {
        Value(text.size());
        Bytes(text.data(), text.size());
    }
    unsigned long long value = 14695981039346656037ull;
};
