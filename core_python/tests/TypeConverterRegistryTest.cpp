// The converter table: lookups by core type and carrier type, replacement and second carriers.
#include "PythonTestEnvironment.h"

#include "ZEL/Core/Python/TypeConverterRegistry.h"
#include "ZEL/Core/Math.h"

#include <gtest/gtest.h>

using ZEL::Core::TypeInfo;
using ZEL::Core::Python::TypeConverterRegistry;

namespace {
bool ToPythonA(PyObject*&, const void*) { return true; }
bool ToPythonB(PyObject*&, const void*) { return true; }
bool FromPythonA(void*, PyObject*) { return true; }
bool FromPythonB(void*, PyObject*) { return true; }
struct CarrierOne {};
struct CarrierTwo {};
struct NeverRegistered {};
}

// Catches a second pair added beside the first instead of replacing it, and a second carrier
// type that overwrites the first carrier's pair.
TEST(TypeConverterRegistry, ReplacesThePairAndKeepsCarriersApart) {
  const TypeInfo core(typeid(ZEL::Core::Vector2f));
  const TypeInfo one(typeid(CarrierOne));
  const TypeInfo two(typeid(CarrierTwo));

  TypeConverterRegistry::RegisterConverter(core, one, &ToPythonA, &FromPythonA);
  EXPECT_EQ(TypeConverterRegistry::GetToPythonConverter(core, one), &ToPythonA);
  EXPECT_EQ(TypeConverterRegistry::GetFromPythonConverter(core, one), &FromPythonA);

  TypeConverterRegistry::RegisterConverter(core, one, &ToPythonB, &FromPythonB);
  EXPECT_EQ(TypeConverterRegistry::GetToPythonConverter(core, one), &ToPythonB);
  EXPECT_EQ(TypeConverterRegistry::GetFromPythonConverter(core, one), &FromPythonB);

  TypeConverterRegistry::RegisterConverter(core, two, &ToPythonA, nullptr);
  EXPECT_EQ(TypeConverterRegistry::GetToPythonConverter(core, two), &ToPythonA);
  EXPECT_EQ(TypeConverterRegistry::GetFromPythonConverter(core, two), nullptr);
  EXPECT_EQ(TypeConverterRegistry::GetToPythonConverter(core, one), &ToPythonB);

  const TypeInfo absent(typeid(NeverRegistered));
  EXPECT_EQ(TypeConverterRegistry::GetToPythonConverter(absent, one), nullptr);
  EXPECT_EQ(TypeConverterRegistry::GetFromPythonConverter(core, absent), nullptr);
}
