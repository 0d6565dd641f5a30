// Process-wide state of the string, log, object, dictionary and data-source families and the
// readable type names. Every item is defined in Library.cpp, in the library's load order.
#pragma once

#include "ZEL/Core/DataSource.h"
#include "ZEL/Core/Factory.h"
#include "ZEL/Core/Log.h"
#include "ZEL/Core/String.h"

#include <map>
#include <unordered_map>

namespace ZEL {
namespace Core {

struct StringStore;

namespace State {

// Constant-initialised items (ready before any construction runs).
extern StringStore* stringStore;        // created on first need
extern char formatBuffer[1024];         // shared formatting buffer of ZELStringFormatString
extern LogInterface* logSink;
extern int liveObjects;                 // live ReferenceCountable objects
// Demangled names of run-time type records, keyed by the record's mangled name. Made on first
// need and never freed: type identities keep pointers into it.
extern std::unordered_map<const char*, const char*>* readableTypeNames;

// Constructed at load in this order.
typedef std::map<String, DataSource*> DataSourceRegistry;
extern DataSourceRegistry dataSources;
extern const String dictionaryDeletedKey;

// The factory's makers; each receives Release at unload.
class FactoryRegistry {
public:
  ~FactoryRegistry();
  std::map<String, Instancer*> makers;
};
extern FactoryRegistry factory;

}

// printf formatting with the bounded semantics the library relies on: at most n characters
// are written, then a zero (the buffer must hold n + 1 bytes). Returns the count, or -1 when
// the output was cut.
int BoundedFormat(char* buffer, int n, const char* format, va_list args) ZEL_PRINTF(3, 0);

// Where lines go without a sink: standard error.
void DebugOutput(const char* text);

}
}
