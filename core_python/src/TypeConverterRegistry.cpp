// The converter table between core-typed values and Python objects.
#include "ZEL/Core/Python/TypeConverterRegistry.h"

#include "BridgeState.h"

namespace ZEL {
namespace Core {
namespace Python {

void TypeConverterRegistry::OnLibraryStartup() {
  // A table that already exists is kept along with its registrations.
  if (!State::converters)
    State::converters = new State::ConverterTable;
}

void TypeConverterRegistry::OnLibraryShutdown() {
  delete State::converters;
  // The null pointer is what turns later registrations and lookups into harmless no-ops instead of
  // uses of a deleted table.
  State::converters = nullptr;
}

// Registering the same pair of types again replaces both directions at once. Either function may
// be null when just one direction is supported.
void TypeConverterRegistry::RegisterConverter(const TypeInfo& coreType, const TypeInfo& carrierType,
                                              ToPythonConverter toPython, FromPythonConverter fromPython) {
  if (!State::converters)
    return;
  (*State::converters)[coreType][carrierType] = Converters{toPython, fromPython};
}

// Uses find rather than the index operator, so asking for an unknown type adds no empty entry. The
// result points into the table and stays valid until shutdown deletes it.
TypeConverterRegistry::Converters* TypeConverterRegistry::GetConverters(const TypeInfo& coreType,
                                                                        const TypeInfo& carrierType) {
  if (!State::converters)
    return nullptr;
  auto core = State::converters->find(coreType);
  if (core == State::converters->end())
    return nullptr;
  auto carrier = core->second.find(carrierType);
  return carrier == core->second.end() ? nullptr : &carrier->second;
}

TypeConverterRegistry::ToPythonConverter TypeConverterRegistry::GetToPythonConverter(
    const TypeInfo& coreType, const TypeInfo& carrierType) {
  Converters* found = GetConverters(coreType, carrierType);
  // Null means either that the pair is unknown or that it was registered without this direction.
  return found ? found->toPython : nullptr;
}

TypeConverterRegistry::FromPythonConverter TypeConverterRegistry::GetFromPythonConverter(
    const TypeInfo& coreType, const TypeInfo& carrierType) {
  Converters* found = GetConverters(coreType, carrierType);
  return found ? found->fromPython : nullptr;
}

}
}
}
