// MemoryStream.cpp: the growing write buffer and the read cursor.
#include "gameplay/MemoryStream.h"

#include <cstring>

MemoryWriteBuffer::~MemoryWriteBuffer()
{
    delete[] data;
}

CookingStream& MemoryWriteBuffer::storeBuffer(const void* buffer, size_t size)
{
    // Returning early means an empty write never allocates or touches the source pointer.
    if (size == 0)
        return *this;
    // The sum is made in size_t before comparing. A first write of 4 bytes allocates 4100, so the
    // next 4096 bytes fit without another copy.
    if (size_t(currentSize) + size > maxSize)
    {
        maxSize = uint32_t(currentSize + size + 4096);
        uint8_t* grown = new uint8_t[maxSize];
        if (data)
            std::memcpy(grown, data, currentSize);
        delete[] data;
        data = grown;
    }
    std::memcpy(data + currentSize, buffer, size);
    currentSize += uint32_t(size);
    return *this;
}

void MemoryReadBuffer::readBuffer(void* buffer, size_t size) const
{
    std::memcpy(buffer, readCursor, size);
    readCursor += size;
}
