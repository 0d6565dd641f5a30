// A stream on memory: a growable buffer of its own, or a window on a caller's buffer.
#pragma once

#include "ZEL/Core/Stream.h"

#include <vector>

namespace ZEL {
namespace Core {

// A memory stream owns a buffer that grows as it is written, or works on a caller's buffer
// of fixed size. A window on constant bytes is read-only; a window on writable bytes accepts
// writes within its size. Neither kind of window ever grows.
class ZELCORE_API StreamMemory : public Stream {
public:
  // An owned buffer of 256 bytes.
  StreamMemory();
  explicit StreamMemory(unsigned int capacity);
  // A read-only window on the caller's bytes.
  StreamMemory(const void* data, unsigned int size);
  // A writable window on the caller's bytes.
  StreamMemory(void* data, unsigned int size);
  // A copy owns its buffer, with the other's bytes, length and position.
  StreamMemory(const StreamMemory& other);
  ~StreamMemory() override;

  // Takes the other's bytes, length and position; the stream part stays. A window refuses
  // a longer stream, and a read-only window refuses any.
  StreamMemory& operator=(const StreamMemory& other);

  using Stream::Peek;
  using Stream::Read;
  using Stream::Write;

  void Close() override;
  bool IsEOS() const override;
  unsigned int Length() const override;
  unsigned int Tell() const override;
  bool Seek(long offset, int origin) const override;
  unsigned int Read(void* buffer, unsigned int bytes) const override;
  unsigned int Write(const void* buffer, unsigned int bytes) override;
  unsigned int Truncate(unsigned int bytes) override;
  unsigned int PushFront(const void* buffer, unsigned int bytes) override;
  // Removes bytes from the front; returns the count removed.
  unsigned int PopFront(unsigned int bytes) override;
  bool IsReadReady() override;
  bool IsWriteReady() override;
  virtual unsigned int Peek(void* buffer, unsigned int bytes);

  const unsigned char* RawStream() const;
  void SetSourceURL(const URL& url);
  // Removes up to bytes bytes at offset; the position is kept within the new length.
  void Erase(unsigned int offset, unsigned int bytes);

private:
  void Window(unsigned char* data, unsigned int size, bool writable);
  // Grows an owned buffer by extra bytes; false when not owned or out of memory.
  bool Reallocate(unsigned int extra);
  // Readies a write of bytes that will reach offset end: bytes that lie in this stream's own
  // buffer are copied aside (growing or shifting the buffer would move them), and an owned
  // buffer grows by bytes + 256 when end passes its capacity. Returns where to copy the bytes
  // from, or null when the write cannot be done.
  const void* PrepareWrite(const void* buffer, unsigned int bytes, unsigned long long end,
                           std::vector<unsigned char>& copy);
  // Whether the bytes may be changed.
  bool Writable() const;

  unsigned char* start;
  mutable unsigned char* position;
  unsigned int capacity;
  unsigned int length;
  bool ownsBuffer;
  bool readOnly;
};

}
}
