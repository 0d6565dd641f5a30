// Memory streams: an owned growable buffer or a window on a caller's buffer.
#include "ZEL/Core/StreamMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ZEL {
namespace Core {

// Growth step of owned buffers.
static const unsigned int GROWTH = 256;

// Capacity of a fresh buffer for a copy of length bytes.
static unsigned int CopyCapacity(unsigned int length)
{
  // Rounds up to a multiple of 256 with at least one byte spare: 0 and 255 give 256, 256 gives
  // 512.
  return GROWTH * (length / GROWTH + 1);
}

StreamMemory::StreamMemory() : StreamMemory(GROWTH)
{
}

StreamMemory::StreamMemory(unsigned int size)
  : start(static_cast<unsigned char*>(malloc(size ? size : 1))), capacity(size), length(0),
    ownsBuffer(true), readOnly(false)
{
  // With capacity 0 the first write goes through Reallocate, where realloc on a null pointer
  // allocates afresh.
  if (!start)
    capacity = 0;
  position = start;
  SetStreamDetails(GetSourceURL(), MODE_MEMORY_OWNED);
}

StreamMemory::StreamMemory(const void* data, unsigned int size)
{
  // The cast is only for the shared member type; passing false makes the window read-only, so
  // writes are refused. The caller's buffer must outlive the stream.
  Window(static_cast<unsigned char*>(const_cast<void*>(data)), size, false);
}

StreamMemory::StreamMemory(void* data, unsigned int size)
{
  Window(static_cast<unsigned char*>(data), size, true);
}

void StreamMemory::Window(unsigned char* data, unsigned int size, bool writable)
{
  start = position = data;
  // A window starts full: its length equals its capacity, and it can never grow beyond that.
  capacity = length = data ? size : 0;
  ownsBuffer = false;
  readOnly = !writable;
  SetStreamDetails(GetSourceURL(), MODE_MEMORY_WINDOW);
}

// The copy owns its buffer and is writable even when the source is a read-only window, so it does
// not depend on the caller's memory.
StreamMemory::StreamMemory(const StreamMemory& other)
  : Stream(other), capacity(CopyCapacity(other.length)), length(other.length), ownsBuffer(true),
    readOnly(false)
{
  start = static_cast<unsigned char*>(malloc(capacity));
  if (!start)
  {
    capacity = length = 0;
    position = start;
    return;
  }
  if (length)
    memcpy(start, other.start, length);
  position = start + std::min(other.Tell(), length);
}

StreamMemory::~StreamMemory()
{
  if (ownsBuffer)
    free(start);
}

// Assignment replaces the contents but keeps the target's kind of buffer. A read-only target, or a
// window too small for the data, is left unchanged.
StreamMemory& StreamMemory::operator=(const StreamMemory& other)
{
  if (this == &other || !Writable())
    return *this;
  if (capacity < other.length)
  {
    // A window cannot hold more than its size.
    if (!ownsBuffer || !Reallocate(CopyCapacity(other.length)))
      return *this;
  }
  if (other.length)
    memcpy(start, other.start, other.length);
  length = other.length;
  position = start + std::min(other.Tell(), length);
  return *this;
}

void StreamMemory::Close()
{
  Stream::Close();
}

bool StreamMemory::IsEOS() const
{
  return position >= start + length;
}

unsigned int StreamMemory::Length() const
{
  return length;
}

unsigned int StreamMemory::Tell() const
{
  return (unsigned int)(position - start);
}

bool StreamMemory::Seek(long offset, int origin) const
{
  // Computed in a wider type so that adding or subtracting the offset cannot wrap before the range
  // check.
  long long target;
  switch (origin)
  {
  case 0:
    target = offset;
    break;
  case 1:
    target = (long long)Tell() + offset;
    break;
  case 2:
    // From the end, a positive offset counts backwards: length 10 and offset 3 give position 7.
    target = (long long)length - offset;
    break;
  default:
    return false;
  }
  // The end itself is a valid position, for appending; a refused seek leaves the position where it
  // was.
  if (target < 0 || target > (long long)length)
    return false;
  position = start + target;
  return true;
}

unsigned int StreamMemory::Read(void* buffer, unsigned int bytes) const
{
  unsigned int count = const_cast<StreamMemory*>(this)->Peek(buffer, bytes);
  position += count;
  return count;
}

unsigned int StreamMemory::Peek(void* buffer, unsigned int bytes)
{
  unsigned int offset = Tell();
  unsigned int count = offset < length ? std::min(bytes, length - offset) : 0;
  if (count)
    memcpy(buffer, position, count);
  return count;
}

unsigned int StreamMemory::Write(const void* buffer, unsigned int bytes)
{
  std::vector<unsigned char> copy;
  unsigned int offset = Tell();
  buffer = PrepareWrite(buffer, bytes, (unsigned long long)offset + bytes, copy);
  if (!buffer)
    return 0;
  memcpy(position, buffer, bytes);
  position += bytes;
  // Overwriting inside the contents keeps the length; only writing past the end extends it. At
  // offset 4 of 10, writing 3 bytes leaves 10, writing 8 gives 12.
  length = std::max(length, offset + bytes);
  return bytes;
}

unsigned int StreamMemory::Truncate(unsigned int bytes)
{
  if (bytes > length)
    return 0;
  unsigned int removed = length - bytes;
  length = bytes;
  position = start + bytes;
  return removed;
}

unsigned int StreamMemory::PushFront(const void* buffer, unsigned int bytes)
{
  std::vector<unsigned char> copy;
  buffer = PrepareWrite(buffer, bytes, (unsigned long long)length + bytes, copy);
  if (!buffer)
    return 0;
  // The contents must move before the new bytes are copied in, and the ranges may overlap, hence
  // memmove.
  memmove(start + bytes, start, length);
  memcpy(start, buffer, bytes);
  length += bytes;
  // Shifted along with the contents, so the next read still returns the same byte as before.
  position += bytes;
  return bytes;
}

unsigned int StreamMemory::PopFront(unsigned int bytes)
{
  if (!Writable())
    return 0;
  unsigned int removed = std::min(bytes, length);
  if (removed == 0)
    return 0;
  memmove(start, start + removed, length - removed);
  length -= removed;
  // The position follows its byte, stopping at the start: removing 4 turns offset 10 into 6 and
  // offset 2 into 0.
  position -= std::min(removed, Tell());
  return removed;
}

bool StreamMemory::IsReadReady()
{
  return !IsEOS();
}

bool StreamMemory::IsWriteReady()
{
  return Writable();
}

const unsigned char* StreamMemory::RawStream() const
{
  return start;
}

void StreamMemory::SetSourceURL(const URL& url)
{
  SetStreamDetails(url, ownsBuffer ? MODE_MEMORY_OWNED : MODE_MEMORY_WINDOW);
}

void StreamMemory::Erase(unsigned int offset, unsigned int bytes)
{
  if (!Writable() || offset >= length)
    return;
  unsigned int removed = std::min(bytes, length - offset);
  memmove(start + offset, start + offset + removed, length - offset - removed);
  length -= removed;
  // The position keeps its offset unless the contents now end before it.
  if (position > start + length)
    position = start + length;
}

// Takes the number of bytes to add, not the new total. On failure the old buffer and all fields
// stay valid.
bool StreamMemory::Reallocate(unsigned int extra)
{
  if (!ownsBuffer || extra > ~0u - capacity)
    return false;
  // Taken before realloc, which may move the block and leave the old position pointer dangling.
  unsigned int offset = Tell();
  unsigned char* grown = static_cast<unsigned char*>(realloc(start, capacity + extra));
  if (!grown)
    return false;
  start = grown;
  position = start + offset;
  capacity += extra;
  return true;
}

// Common gate of the writing methods: returns the source to copy from, or null when nothing may be
// written. It may move the buffer, so callers use start and position only afterwards.
const void* StreamMemory::PrepareWrite(const void* buffer, unsigned int bytes, unsigned long long end,
                                       std::vector<unsigned char>& copy)
{
  if (!Writable() || !buffer || bytes == 0)
    return nullptr;
  const unsigned char* bytesIn = static_cast<const unsigned char*>(buffer);
  // A source inside this stream's own buffer is copied aside first, because growing could free it
  // and PushFront's shift would overwrite it.
  if (bytesIn + bytes > start && bytesIn < start + capacity)
  {
    copy.assign(bytesIn, bytesIn + bytes);
    buffer = copy.data();
  }
  // Growth is by the write plus 256: with capacity 256, writing 10 bytes at offset 250 ends at 260
  // and raises the capacity to 522.
  if (end > capacity && (bytes > ~0u - GROWTH || !Reallocate(bytes + GROWTH)))
    return nullptr;
  return buffer;
}

bool StreamMemory::Writable() const
{
  return !readOnly;
}

}
}
