// Opening streams by URL through registered protocols.
#pragma once

#include "ZEL/Core/Platform.h"
#include "ZEL/Core/Stream.h"
#include "ZEL/Core/String.h"
#include "ZEL/Core/URL.h"

namespace ZEL {
namespace Core {

// Opens streams for the URLs of one protocol, such as "file". Hosts derive and register them.
class ZELCORE_API StreamProtocol {
public:
  virtual ~StreamProtocol();
  // The protocol served, compared with a URL's protocol.
  virtual String GetProtocol() const = 0;
  // A new stream (count 1), or null.
  virtual Stream* OpenStream(const URL& url, Stream::StreamMode mode, StreamListener* listener) = 0;
};

// The process-wide list of protocols, in descending priority. The library registers none.
class ZELCORE_API StreamLocator {
public:
  // Takes ownership of the protocol and places it before the first entry of equal or lower
  // priority. A protocol object already registered is not added again.
  static void AddProtocol(const String& name, int priority, StreamProtocol* protocol);
  // Removes and deletes every entry registered under the name.
  static void RemoveProtocol(const String& name);
  // The first stream opened by a protocol serving the URL's protocol, in list order, or null.
  static Stream* OpenStream(const URL& url, Stream::StreamMode mode, StreamListener* listener);

private:
  friend class LibraryLifeCycle;
  struct ProtocolList;

  static void OnLibraryStartup();
  static void OnLibraryShutdown();

  // Defined with the rest of the library's process-wide state.
  static ProtocolList* protocols;

  StreamLocator();
};

}
}
