// Reference-counted byte streams with a source URL, and the listeners that hear about them.
#pragma once

#include "ZEL/Core/Platform.h"
#include "ZEL/Core/ReferenceCountable.h"
#include "ZEL/Core/String.h"
#include "ZEL/Core/URL.h"

#include <vector>

namespace ZEL {
namespace Core {

class StreamListener;

// An abstract byte stream. A holder's last RemoveReference closes and deletes it. Reading and
// seeking are const: they move only the position.
class ZELCORE_API Stream : public ReferenceCountable {
public:
  // How a stream was opened; the opener chooses. Memory streams report the two values below.
  enum StreamMode : int {
    MODE_CLOSED = 0,
    MODE_MEMORY_WINDOW = 4,  // works on a caller's buffer
    MODE_MEMORY_OWNED = 5,   // owns its buffer
  };
  // Codes passed to StreamListener::OnStreamError; their meaning belongs to the protocols.
  enum StreamError : int {};

  Stream();
  Stream(const Stream& other);
  virtual ~Stream();

  int GetStreamMode() const;
  const URL& GetSourceURL() const;

  // Appends the listener, also when it is attached already.
  void AttachListener(StreamListener* listener);
  // Removes the first attachment of the listener.
  void DetachListener(StreamListener* listener);

  // Sets the mode to closed.
  virtual void Close();
  virtual bool IsEOS() const;
  virtual unsigned int Length() const = 0;
  virtual unsigned int Tell() const = 0;
  // Origin 0 from the start, 1 from the position, 2 back from the end.
  virtual bool Seek(long offset, int origin) const = 0;
  // Appends up to bytes bytes to the string; returns the count read.
  virtual unsigned int Read(String& buffer, unsigned int bytes) const;
  // Copies up to bytes bytes into the target; returns the count read from this stream.
  virtual unsigned int Read(Stream* target, unsigned int bytes) const;
  virtual unsigned int Read(void* buffer, unsigned int bytes) const = 0;
  // Reads without moving the position.
  virtual unsigned int Peek(void* buffer, unsigned int bytes) const;
  virtual unsigned int Write(const String& text);
  virtual unsigned int Write(const char* text);
  virtual unsigned int Write(const Stream* source, unsigned int bytes);
  virtual unsigned int Write(const void* buffer, unsigned int bytes) = 0;
  // Cuts the stream to bytes bytes; returns the count removed.
  virtual unsigned int Truncate(unsigned int bytes) = 0;
  virtual unsigned int PushFront(const void* buffer, unsigned int bytes);
  // Writes at the end, keeping the position.
  virtual unsigned int PushBack(const void* buffer, unsigned int bytes);
  virtual unsigned int PopFront(unsigned int bytes);
  // Removes bytes from the end; nothing when the stream is shorter.
  virtual unsigned int PopBack(unsigned int bytes);
  virtual bool IsReadReady() = 0;
  virtual bool IsWriteReady() = 0;

protected:
  // The last reference went: close and delete.
  void OnReferenceDeactivate() override;

  void NotifyOpen();
  void NotifyError(StreamError error);
  void SetStreamDetails(const URL& url, int mode);

private:
  URL sourceURL;
  int mode;
  std::vector<StreamListener*> listeners;
};

// A party that wants to hear that a stream opened or failed.
class ZELCORE_API StreamListener {
public:
  virtual ~StreamListener();
  virtual void OnStreamOpen(Stream* stream);
  virtual void OnStreamError(Stream* stream, Stream::StreamError error);
};

}
}
