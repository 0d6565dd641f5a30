// The bridge's process-wide state: built when the library loads, torn down when it unloads.
#include "BridgeState.h"

namespace ZEL {
namespace Core {
namespace Python {

const char* const LOG_CHANNEL = "zel.python";

State::ConverterTable* State::converters = nullptr;

State::VariableTable::~VariableTable() {
  Clear();
}

void State::VariableTable::Clear() {
  // The lists hold names and core types only: no Python object, so this is safe after the
  // interpreter has finalised.
  for (auto& entry : lists)
    delete entry.second;
  lists.clear();
}

// 1. The variable table (its destructor deletes the lists at unload).
State::VariableTable State::variables;

// 2. The converter table, created at load and deleted at unload.
class LibraryLifeCycle {
public:
  LibraryLifeCycle() { TypeConverterRegistry::OnLibraryStartup(); }
  ~LibraryLifeCycle() { TypeConverterRegistry::OnLibraryShutdown(); }
};
static LibraryLifeCycle lifeCycle;

}
}
}
