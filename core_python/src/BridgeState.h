// Process-wide state of the bridge, defined in Library.cpp in its load order.
#pragma once

#include "ZEL/Core/Python/TypeConverterRegistry.h"
#include "ZEL/Core/Python/TypeIterator.h"

#include <map>

namespace ZEL {
namespace Core {
namespace Python {
namespace State {

// Core type -> carrier type -> converter pair; null outside the library's lifetime.
typedef std::map<TypeInfo, std::map<TypeInfo, TypeConverterRegistry::Converters>> ConverterTable;
extern ConverterTable* converters;

// Qualified Python class name -> its declared variables, owned by the map.
class VariableTable {
public:
  ~VariableTable();
  void Clear();
  std::map<String, TypeIterator::VariableList*> lists;
};
extern VariableTable variables;

}

// The log channel of the bridge.
extern const char* const LOG_CHANNEL;

}
}
}
