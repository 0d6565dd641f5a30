// Loaded by the life-cycle helper together with the core library: looks at the library's
// process-wide state right after load and registers a maker that reports its release.
#include "ZEL/Core/DataSource.h"
#include "ZEL/Core/Factory.h"
#include "ZEL/Core/StreamLocator.h"
#include "ZEL/Core/Type.h"
#include "ZEL/Core/URL.h"

using namespace ZEL::Core;

namespace {

const char* const MAKER_NAME = "lifecycle.probe";

// Reports its release to the helper, which outlives the library.
class ReportingMaker : public Instancer {
public:
  explicit ReportingMaker(void (*onRelease)()) : report(onRelease) {}
  void* InstanceObject() override { return nullptr; }
  void Release() override {
    report();
    delete this;
  }

private:
  void (*report)();
};

// A built-in type must answer the same under its name, its identity and its hash.
bool Registered(const char* name) {
  Type* type = TypeRegistry::GetType(String(name));
  return type && TypeRegistry::GetType(type->GetTypeInfo()) == type &&
         TypeRegistry::GetType(type->GetHash()) == type;
}

}

// Zero when the state is as it must be right after load; otherwise a bit per failed check.
extern "C" __attribute__((visibility("default"))) int ProbeFreshState() {
  int failures = 0;
  if (DataSource::GetDataSource("scoreboard") || DataSource::GetDataSource(String()))
    failures |= 1;
  const char* urls[] = {"file:///data/a.txt", "http://host/x", "plain.txt"};
  for (const char* url : urls) {
    if (StreamLocator::OpenStream(URL(url), Stream::MODE_MEMORY_OWNED, nullptr))
      failures |= 2;
  }
  const char* names[] = {"int", "unsigned int", "float", "bool", "char", "unsigned short",
                         "URL", "Vector2i", "Vector2f", "Vector3i", "Vector3f", "Vector4i",
                         "Vector4f", "Colourf", "Colourb", "Quaternion", "String", "Time",
                         "ScriptInterface", "void"};
  for (const char* name : names) {
    if (!Registered(name))
      failures |= 4;
  }
  if (Factory::InstanceObject(MAKER_NAME))
    failures |= 8;
  return failures;
}

extern "C" __attribute__((visibility("default"))) void ProbeRegisterMaker(void (*onRelease)()) {
  Factory::RegisterType(MAKER_NAME, new ReportingMaker(onRelease));
}
