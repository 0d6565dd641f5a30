// MemoryStream.h: in-memory byte streams for cooked physics data - one that writes into a growing
// heap block and one that reads from memory it does not own.
#pragma once

#include <cstddef>
#include <cstdint>

// The stream interface of cooked data; values travel in the machine's byte order.
class CookingStream
{
public:
    virtual ~CookingStream() = default;
    virtual uint8_t readByte() const = 0;
    virtual uint16_t readWord() const = 0;
    virtual uint32_t readDword() const = 0;
    virtual float readFloat() const = 0;
    virtual double readDouble() const = 0;
    virtual void readBuffer(void* buffer, size_t size) const = 0;
    virtual CookingStream& storeByte(uint8_t b) = 0;
    virtual CookingStream& storeWord(uint16_t w) = 0;
    virtual CookingStream& storeDword(uint32_t d) = 0;
    virtual CookingStream& storeFloat(float f) = 0;
    virtual CookingStream& storeDouble(double f) = 0;
    virtual CookingStream& storeBuffer(const void* buffer, size_t size) = 0;
};

// Writes into a heap block that grows by the need plus 4096 bytes; reads nothing.
class MemoryWriteBuffer : public CookingStream
{
public:
    MemoryWriteBuffer() = default;
    ~MemoryWriteBuffer() override;
    MemoryWriteBuffer(const MemoryWriteBuffer&) = delete;
    MemoryWriteBuffer& operator=(const MemoryWriteBuffer&) = delete;

    uint8_t readByte() const override { return 0; }
    uint16_t readWord() const override { return 0; }
    uint32_t readDword() const override { return 0; }
    float readFloat() const override { return 0.0f; }
    double readDouble() const override { return 0.0; }
    void readBuffer(void*, size_t) const override {}
    CookingStream& storeByte(uint8_t b) override { return storeBuffer(&b, sizeof(b)); }
    CookingStream& storeWord(uint16_t w) override { return storeBuffer(&w, sizeof(w)); }
    CookingStream& storeDword(uint32_t d) override { return storeBuffer(&d, sizeof(d)); }
    CookingStream& storeFloat(float f) override { return storeBuffer(&f, sizeof(f)); }
    CookingStream& storeDouble(double f) override { return storeBuffer(&f, sizeof(f)); }
    CookingStream& storeBuffer(const void* buffer, size_t size) override;

    uint32_t currentSize = 0;   // bytes written
    uint32_t maxSize = 0;       // capacity
    uint8_t* data = nullptr;    // null until the first write
};

// Reads from memory at a cursor; stores nothing. The caller keeps the memory alive and reads no
// more than it holds.
class MemoryReadBuffer : public CookingStream
{
public:
    explicit MemoryReadBuffer(const uint8_t* data) : readCursor(data) {}

    uint8_t readByte() const override { return Read<uint8_t>(); }
    uint16_t readWord() const override { return Read<uint16_t>(); }
    uint32_t readDword() const override { return Read<uint32_t>(); }
    float readFloat() const override { return Read<float>(); }
    double readDouble() const override { return Read<double>(); }
    void readBuffer(void* buffer, size_t size) const override;
    CookingStream& storeByte(uint8_t) override { return *this; }
    CookingStream& storeWord(uint16_t) override { return *this; }
    CookingStream& storeDword(uint32_t) override { return *this; }
    CookingStream& storeFloat(float) override { return *this; }
    CookingStream& storeDouble(double) override { return *this; }
    CookingStream& storeBuffer(const void*, size_t) override { return *this; }

    mutable const uint8_t* readCursor;

private:
    template <class T> T Read() const
    {
        T value;
        readBuffer(&value, sizeof(value));
        return value;
    }
};
