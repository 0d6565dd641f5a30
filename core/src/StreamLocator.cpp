// The process-wide list of stream protocols.
#include "ZEL/Core/StreamLocator.h"

#include <algorithm>
#include <vector>

namespace ZEL {
namespace Core {

// Keeps the registered protocols in descending priority and opens a URL by asking those whose own
// protocol name matches, in turn, until one returns a stream. The list is created on startup or by
// the first registration. It owns its protocols: removal by name and shutdown delete them.
struct StreamLocator::ProtocolList {
  struct Entry {
    String name;
    int priority;
    StreamProtocol* protocol;
  };
  std::vector<Entry> entries;
};

StreamProtocol::~StreamProtocol()
{
}

void StreamLocator::AddProtocol(const String& name, int priority, StreamProtocol* protocol)
{
  if (!protocol)
    return;
  if (!protocols)
    protocols = new ProtocolList;
  std::vector<ProtocolList::Entry>& entries = protocols->entries;
  // The same object is registered once only, even under another name or priority, since a second
  // entry would lead to a double delete.
  for (const auto& entry : entries)
    if (entry.protocol == protocol)
      return;
  // The newcomer goes before entries of equal priority: adding 3 to 5, 3, 1 puts it at index 1,
  // ahead of the older 3.
  auto place = std::find_if(entries.begin(), entries.end(),
                            [priority](const ProtocolList::Entry& e) { return e.priority <= priority; });
  entries.insert(place, ProtocolList::Entry{name, priority, protocol});
}

void StreamLocator::RemoveProtocol(const String& name)
{
  if (!protocols)
    return;
  std::vector<ProtocolList::Entry>& entries = protocols->entries;
  std::vector<StreamProtocol*> removed;
  auto kept = std::remove_if(entries.begin(), entries.end(), [&](const ProtocolList::Entry& e) {
    if (!(e.name == name))
      return false;
    removed.push_back(e.protocol);
    return true;
  });
  entries.erase(kept, entries.end());
  // Deleted only after the erase, so the list no longer holds these pointers when the destructors
  // run.
  for (StreamProtocol* protocol : removed)
    delete protocol;
}

Stream* StreamLocator::OpenStream(const URL& url, Stream::StreamMode mode, StreamListener* listener)
{
  // Indexed, since a protocol may change the list while it opens.
  for (size_t i = 0; protocols && i < protocols->entries.size(); ++i)
  {
    StreamProtocol* protocol = protocols->entries[i].protocol;
    if (!(protocol->GetProtocol() == url.GetProtocol()))
      continue;
    if (Stream* stream = protocol->OpenStream(url, mode, listener))
      return stream;
  }
  return nullptr;
}

void StreamLocator::OnLibraryStartup()
{
  if (!protocols)
    protocols = new ProtocolList;
}

void StreamLocator::OnLibraryShutdown()
{
  if (!protocols)
    return;
  for (const auto& entry : protocols->entries)
    delete entry.protocol;
  delete protocols;
  protocols = nullptr;
}

}
}
