// The abstract stream's shared operations and the stream listener base.
#include "ZEL/Core/Stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ZEL {
namespace Core {

// Builds shared stream operations on the primitives Read, Write, Seek, Tell, Length and Truncate
// that concrete streams supply. Copies between streams and strings, peeking and pushing at the end
// are sequences of those calls, so they move the same position. Listeners are held as plain
// pointers and told of opens and errors. A stream starts with one reference and destroys itself
// when the last is dropped, so it must live on the heap.
Stream::Stream() : ReferenceCountable(1), mode(MODE_CLOSED)
{
}

Stream::Stream(const Stream& other)
  : ReferenceCountable(other), sourceURL(other.sourceURL), mode(other.mode),
    listeners(other.listeners)
{
}

Stream::~Stream()
{
}

int Stream::GetStreamMode() const
{
  return mode;
}

const URL& Stream::GetSourceURL() const
{
  return sourceURL;
}

void Stream::AttachListener(StreamListener* listener)
{
  // Duplicates are kept: a listener attached twice is notified twice and needs two detaches.
  listeners.push_back(listener);
}

void Stream::DetachListener(StreamListener* listener)
{
  auto found = std::find(listeners.begin(), listeners.end(), listener);
  if (found != listeners.end())
    listeners.erase(found);
}

void Stream::Close()
{
  mode = MODE_CLOSED;
}

bool Stream::IsEOS() const
{
  return Tell() >= Length();
}

unsigned int Stream::Read(String& buffer, unsigned int bytes) const
{
  unsigned int existing = buffer.Length();
  // Room for the bytes and a closing zero must not wrap around.
  if (bytes > UINT_MAX - existing - 1)
    bytes = UINT_MAX - existing - 1;
  // With 5 characters present and 10 requested, this makes room for 16. If 7 arrive, the zero goes
  // at index 12 and the final length becomes 12.
  buffer.Resize(existing + bytes + 1);
  char* text = const_cast<char*>(buffer.CString());
  unsigned int count = Read(text + existing, bytes);
  text[existing + count] = 0;
  buffer.Resize(existing + count);
  return count;
}

unsigned int Stream::Read(Stream* target, unsigned int bytes) const
{
  if (!target)
    return 0;
  char chunk[1024];
  unsigned int copied = 0;
  while (copied < bytes)
  {
    // A request for 2500 bytes is read as 1024, 1024 and 452; a read of 0 ends the copy early.
    unsigned int count = Read(chunk, std::min(bytes - copied, (unsigned int)sizeof(chunk)));
    if (count == 0)
      break;
    target->Write(static_cast<const void*>(chunk), count);
    copied += count;
  }
  return copied;
}

unsigned int Stream::Peek(void* buffer, unsigned int bytes) const
{
  unsigned int position = Tell();
  unsigned int count = Read(buffer, bytes);
  Seek(long(position), 0);
  return count;
}

unsigned int Stream::Write(const String& text)
{
  return Write(static_cast<const void*>(text.CString()), text.Length());
}

unsigned int Stream::Write(const char* text)
{
  if (!text)
    return 0;
  return Write(static_cast<const void*>(text), (unsigned int)strlen(text));
}

unsigned int Stream::Write(const Stream* source, unsigned int bytes)
{
  if (!source)
    return 0;
  return source->Read(this, bytes);
}

unsigned int Stream::PushFront(const void*, unsigned int)
{
  // The base refuses and reports 0 bytes; streams that can insert at the front override this.
  return 0;
}

unsigned int Stream::PushBack(const void* buffer, unsigned int bytes)
{
  unsigned int position = Tell();
  Seek(0, 2);
  unsigned int count = Write(buffer, bytes);
  Seek(long(position), 0);
  return count;
}

unsigned int Stream::PopFront(unsigned int)
{
  return 0;
}

unsigned int Stream::PopBack(unsigned int bytes)
{
  unsigned int length = Length();
  if (bytes > length)
    return 0;
  return Truncate(length - bytes);
}

void Stream::OnReferenceDeactivate()
{
  // Close must run before the delete, while the derived object is still whole, so that its own
  // override is reached.
  Close();
  delete this;
}

void Stream::NotifyOpen()
{
  // Iterating over a copy lets a listener attach or detach during the callback without
  // invalidating the loop.
  std::vector<StreamListener*> current = listeners;
  for (StreamListener* listener : current)
    listener->OnStreamOpen(this);
}

void Stream::NotifyError(StreamError error)
{
  std::vector<StreamListener*> current = listeners;
  for (StreamListener* listener : current)
    listener->OnStreamError(this, error);
}

void Stream::SetStreamDetails(const URL& url, int newMode)
{
  sourceURL = url;
  mode = newMode;
}

StreamListener::~StreamListener()
{
}

void StreamListener::OnStreamOpen(Stream*)
{
}

void StreamListener::OnStreamError(Stream*, Stream::StreamError)
{
}

}
}
