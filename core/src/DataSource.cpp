// Named table providers, their registry, and listener notices.
#include "ZEL/Core/DataSource.h"

#include "ZEL/Core/Log.h"
#include "ZEL/Core/StringUtilities.h"
#include "CoreState.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>

namespace ZEL {
namespace Core {

namespace {

// Calls every listener over a copy of the list, in attachment order, so that listeners may
// attach or detach during the walk.
template <typename Call>
void NotifyEach(const std::list<DataSourceListener*>& listeners, Call call) {
  // A listener detached during the walk is still called if its turn is yet to come, so it must
  // outlive the walk; one attached during it waits for the next notice.
  const std::list<DataSourceListener*> notified(listeners);
  for (DataSourceListener* listener : notified)
    call(listener);
}

}

// An unnamed source takes its own address in hex as its name. Registering under a name already in
// use replaces the earlier entry: that source lives on, but GetDataSource no longer finds it by
// that name.
DataSource::DataSource(const String& sourceName) : name(sourceName) {
  if (name.Empty())
    name.FormatString(64, "%" PRIxPTR, (uintptr_t)this);
  State::dataSources[name] = this;
}

// The copy takes over the name and listeners but is not registered, so lookups do not lead to it.
DataSource::DataSource(const DataSource& other) : name(other.name), listeners(other.listeners) {}

// Listeners are told while the registry entry still exists, but derived parts of the object are
// already destroyed, so they cannot rely on overridden methods here.
DataSource::~DataSource() {
  NotifyEach(listeners, [this](DataSourceListener* listener) {
    listener->OnDataSourceDestroy(this);
  });
  // An assigned source may still be registered under a former name: drop every entry that
  // refers to this source, and none that refers to another.
  for (auto entry = State::dataSources.begin(); entry != State::dataSources.end();) {
    if (entry->second == this)
      entry = State::dataSources.erase(entry);
    else
      ++entry;
  }
}

// Leaves the registry untouched: an entry for this source keeps its former name.
DataSource& DataSource::operator=(const DataSource& other) {
  name = other.name;
  listeners = other.listeners;
  return *this;
}

void* DataSource::GetScriptObject() const {
  return nullptr;
}

const String& DataSource::GetDataSourceName() const {
  return name;
}

DataSource* DataSource::GetDataSource(const String& sourceName) {
  // Using find instead of [] keeps a failed lookup from adding a null entry.
  auto found = State::dataSources.find(sourceName);
  return found == State::dataSources.end() ? nullptr : found->second;
}

void DataSource::AttachListener(DataSourceListener* listener) {
  // Attaching twice has no effect, so a listener gets one call per notice.
  if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
    listeners.push_back(listener);
}

void DataSource::DetachListener(DataSourceListener* listener) {
  listeners.remove(listener);
}

void DataSource::NotifyRowAdd(const String& table, int firstRow, int count) {
  NotifyEach(listeners, [&](DataSourceListener* listener) {
    listener->OnRowAdd(this, table, firstRow, count);
  });
}

void DataSource::NotifyRowRemove(const String& table, int firstRow, int count) {
  NotifyEach(listeners, [&](DataSourceListener* listener) {
    listener->OnRowRemove(this, table, firstRow, count);
  });
}

void DataSource::NotifyRowChange(const String& table, int firstRow, int count) {
  NotifyEach(listeners, [&](DataSourceListener* listener) {
    listener->OnRowChange(this, table, firstRow, count);
  });
}

void DataSource::NotifyRowChange(const String& table) {
  NotifyEach(listeners, [&](DataSourceListener* listener) {
    listener->OnRowChange(this, table);
  });
}

// Lays the values out in column order. With columns a and b and a value only for b, the row
// becomes an empty string followed by b's value, and one warning is logged for a.
void DataSource::BuildRowEntries(std::vector<String>& row, const std::map<String, String>& values,
                                 const std::vector<String>& columns) {
  row.resize(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    auto found = values.find(columns[i]);
    if (found != values.end()) {
      row[i] = found->second;
    } else {
      row[i].Clear();
      Log::Message("zel.core", Log::LT_WARNING, "Failed to find required data source column %s",
                   columns[i].CString());
    }
  }
}

DataSourceListener::~DataSourceListener() {}

void DataSourceListener::OnDataSourceDestroy(DataSource*) {}

void DataSourceListener::OnRowAdd(DataSource*, const String&, int, int) {}

void DataSourceListener::OnRowRemove(DataSource*, const String&, int, int) {}

void DataSourceListener::OnRowChange(DataSource*, const String&) {}

// The ranged notice and the whole-table one do not forward to each other; a listener that wants
// both overrides both.
void DataSourceListener::OnRowChange(DataSource*, const String&, int, int) {}

// Splits "source.table" at the dot. Both outputs are reset first, so a failure leaves null and an
// empty table name. An empty name fails quietly; an unknown source or another number of parts logs
// a warning.
bool DataSourceListener::ParseDataSource(DataSource*& source, String& table, const String& name) {
  source = nullptr;
  table.Clear();
  if (name.Empty())
    return false;
  std::vector<String> parts;
  StringUtilities::ExpandString(parts, name, '.');
  if (parts.size() == 2) {
    if (DataSource* found = DataSource::GetDataSource(parts[0])) {
      source = found;
      table = parts[1];
      return true;
    }
  }
  Log::Message("zel.core", Log::LT_WARNING, "Bad data source name %s", name.CString());
  return false;
}

}
}
