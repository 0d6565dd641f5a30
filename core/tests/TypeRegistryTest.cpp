// Type identities, type descriptions and the registry's lookups by identity, name and hash.
#include <gtest/gtest.h>

#include <typeinfo>

#include "ZEL/Core/IntrinsicTypes.h"
#include "ZEL/Core/ScriptInterface.h"
#include "ZEL/Core/StringUtilities.h"
#include "ZEL/Core/Type.h"

using namespace ZEL::Core;

namespace {

struct BuiltIn {
  const char* name;
  const std::type_info& info;
  unsigned int size;
};

const BuiltIn BUILT_IN[] = {
    {"int", typeid(int), 4},
    {"unsigned int", typeid(unsigned int), 4},
    {"float", typeid(float), 4},
    {"bool", typeid(bool), 1},
    {"char", typeid(char), 1},
    {"unsigned short", typeid(unsigned short), 2},
    {"URL", typeid(URL), sizeof(URL)},
    {"Vector2i", typeid(Vector2i), 8},
    {"Vector2f", typeid(Vector2f), 8},
    {"Vector3i", typeid(Vector3i), 12},
    {"Vector3f", typeid(Vector3f), 12},
    {"Vector4i", typeid(Vector4i), 16},
    {"Vector4f", typeid(Vector4f), 16},
    {"Colourf", typeid(Colourf), 16},
    {"Colourb", typeid(Colourb), 4},
    {"Quaternion", typeid(Quaternion), 16},
    {"String", typeid(String), sizeof(String)},
    {"Time", typeid(double), 8},
    {"ScriptInterface", typeid(ScriptInterface), sizeof(ScriptInterface)},
    {"void", typeid(void), 0},
};

struct Probe {
  int value;
};
struct Other {
  int value;
};

}

// Catches a built-in type missing, registered under a wrong name, identity, hash or size.
TEST(TypeRegistryTest, EveryBuiltInTypeFoundByNameIdentityAndHash) {
  for (const BuiltIn& b : BUILT_IN) {
    SCOPED_TRACE(b.name);
    Type* byName = TypeRegistry::GetType(String(b.name));
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->GetName() == b.name);
    EXPECT_EQ(byName->GetSize(), b.size);
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(b.info)), byName);
    EXPECT_EQ(TypeRegistry::GetType(Type::HashName(String(b.name))), byName);
    EXPECT_EQ(byName->GetHash(), Type::HashName(String(b.name)));
    EXPECT_TRUE(byName->GetTypeInfo() == TypeInfo(b.info));
  }
}

// Catches a wrong fold of the 32-bit hash into 16 bits.
TEST(TypeRegistryTest, NameHashOfIntIs0x8848) {
  EXPECT_EQ(StringUtilities::FNVHash("int", -1), 0x7103F94Bu);
  EXPECT_EQ(Type::HashName("int"), 0x8848);
  Type* intType = TypeRegistry::GetType((unsigned short)0x8848);
  ASSERT_NE(intType, nullptr);
  EXPECT_TRUE(intType->GetName() == "int");
}

// Catches identities compared by pointer instead of by text, and case-insensitive names.
TEST(TypeRegistryTest, LookupsByTextIdentityAndExactName) {
  TypeInfo fromText(String("int"));
  TypeInfo fromRecord(typeid(int));
  EXPECT_TRUE(fromText == fromRecord);
  EXPECT_FALSE(fromText != fromRecord);
  EXPECT_EQ(fromText.GetHash(), fromRecord.GetHash());
  EXPECT_EQ(TypeRegistry::GetType(fromText), TypeRegistry::GetType(fromRecord));
  ASSERT_NE(TypeRegistry::GetType(fromText), nullptr);

  Type* time = TypeRegistry::GetType(TypeInfo(typeid(double)));
  ASSERT_NE(time, nullptr);
  EXPECT_TRUE(time->GetName() == "Time");
  EXPECT_EQ(TypeRegistry::GetType(String("double")), nullptr);
  EXPECT_EQ(TypeRegistry::GetType(String("Int")), nullptr);
  EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Probe))), nullptr);
}

// Catches wrong cuts of readable names and a lost "unsigned " prefix.
TEST(TypeRegistryTest, ShortNamesFromRawNames) {
  struct Case {
    const char* raw;
    const char* shortName;
  };
  const Case cases[] = {
      {"int", "int"},
      {"unsigned int", "unsigned int"},
      {"unsigned short", "unsigned short"},
      {"class ZEL::Core::URL", "URL"},
      {"ZEL::Core::Quaternion", "Quaternion"},
      {"void", "void"},
      {"module.Class", "Class"},
      {"Plain", "Plain"},
      {"ZEL::Core::Vector2<unsigned int>", "unsigned int>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_TRUE(TypeInfo(String(c.raw)).GetTypeName() == c.shortName);
  }
  EXPECT_TRUE(TypeInfo().GetTypeName() == "void");
  EXPECT_TRUE(TypeInfo(typeid(URL)).GetTypeName() == "URL");
}

// Catches a copy that shares the owned text of its source (use after free under ASan).
TEST(TypeRegistryTest, CopiedIdentityOutlivesItsSource) {
  TypeInfo* source = new TypeInfo(String("ZEL::Core::Owned"));
  TypeInfo copy(*source);
  TypeInfo assigned;
  assigned = *source;
  EXPECT_NE(copy.GetName(), source->GetName());
  delete source;
  EXPECT_STREQ(copy.GetName(), "ZEL::Core::Owned");
  EXPECT_STREQ(assigned.GetName(), "ZEL::Core::Owned");
  EXPECT_TRUE(copy == assigned);

  TypeInfo& self = assigned;
  assigned = self;
  EXPECT_STREQ(assigned.GetName(), "ZEL::Core::Owned");

  // A record's identity shares the record's name text.
  TypeInfo record(typeid(float));
  TypeInfo recordCopy(record);
  EXPECT_EQ(record.GetName(), recordCopy.GetName());
}

// Catches an ordering that is not the hash first, then the bytes of the names.
TEST(TypeRegistryTest, IdentityOrderIsHashThenName) {
  TypeInfo a(String("alpha"));
  TypeInfo b(String("beta"));
  EXPECT_EQ(a < b, a.GetHash() < b.GetHash());
  EXPECT_NE(a < b, b < a);
  EXPECT_FALSE(a < a);
}

// Catches a derived name not registered under its hash, and types that stay registered
// after they are destroyed (dangling entries).
TEST(TypeRegistryTest, TypeRegistersUnderDerivedNameAndUnregistersWhenDestroyed) {
  {
    Type probe(TypeInfo(typeid(Probe)), sizeof(Probe), String());
    EXPECT_TRUE(probe.GetName() == "Probe");
    EXPECT_EQ(TypeRegistry::GetType(String("Probe")), &probe);
    EXPECT_EQ(TypeRegistry::GetType(Type::HashName("Probe")), &probe);
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Probe))), &probe);
  }
  EXPECT_EQ(TypeRegistry::GetType(String("Probe")), nullptr);
  EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Probe))), nullptr);
  EXPECT_EQ(TypeRegistry::GetType(Type::HashName("Probe")), nullptr);
}

// Catches a later registration that replaces more than the clashing key, or a destroyed
// type that takes another type's entries with it.
TEST(TypeRegistryTest, ClashingRegistrationReplacesOnlyThatKey) {
  Type first(TypeInfo(typeid(Probe)), 4, "Shared");
  {
    Type second(TypeInfo(typeid(Other)), 4, "Shared");
    EXPECT_EQ(TypeRegistry::GetType(String("Shared")), &second);
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Probe))), &first);
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Other))), &second);
    {
      // A copy is not registered; destroying it leaves the original's entries alone.
      Type copy(second);
      EXPECT_TRUE(copy.GetName() == "Shared");
    }
    EXPECT_EQ(TypeRegistry::GetType(String("Shared")), &second);
  }
  EXPECT_EQ(TypeRegistry::GetType(String("Shared")), nullptr);
  EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Probe))), &first);
}

// Catches base operations that touch the instance or report failure.
TEST(TypeRegistryTest, BaseTypeOperationsDoNothing) {
  Type plain(TypeInfo(typeid(Probe)), sizeof(Probe), "Plain");
  Probe probe{7};
  EXPECT_TRUE(plain.Serialise(nullptr, &probe));
  EXPECT_TRUE(plain.DeSerialise(&probe, nullptr));
  EXPECT_EQ(probe.value, 7);
  EXPECT_EQ(plain.CreateTypeIterator(&probe, false), nullptr);
  EXPECT_EQ(plain.GetBases(), nullptr);
  EXPECT_TRUE(plain.GetInstanceName(&probe) == "Plain");
}
