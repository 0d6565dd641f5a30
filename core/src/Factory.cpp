// Objects made by type name through registered makers.
#include "ZEL/Core/Factory.h"

#include "CoreState.h"

namespace ZEL {
namespace Core {

Instancer::~Instancer() {}

void Factory::RegisterType(const String& name, Instancer* maker) {
  Instancer*& slot = State::factory.makers[name];
  // Registering the maker already stored there changes nothing (releasing it would leave
  // the registry holding a disposed maker).
  if (slot == maker)
    return;
  if (slot)
    slot->Release();
  slot = maker;
}

void* Factory::InstanceObject(const String& name) {
  auto found = State::factory.makers.find(name);
  if (found == State::factory.makers.end() || !found->second)
    return nullptr;
  return found->second->InstanceObject();
}

namespace State {

FactoryRegistry::~FactoryRegistry() {
  for (auto& entry : makers) {
    if (entry.second)
      entry.second->Release();
  }
  makers.clear();
}

}

}
}
