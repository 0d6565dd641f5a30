// Member iteration over class types: stepping, named search, arrays, children, bases and
// calls made without a current member.
#include <gtest/gtest.h>

#include "ZEL/Core/IntrinsicTypes.h"
#include "ZEL/Core/ScriptInterface.h"
#include "ZEL/Core/StreamMemory.h"
#include "ZEL/Core/TypeIterator.h"

using namespace ZEL::Core;

namespace {

struct Inner {
  int depth;
  float weight;
};

struct Sample {
  int a;
  float b;
  int c;
  int values[3];
  Inner inner;
};

struct Derived : Sample {
  int extra;
};

struct Twice {
  int v1;
  int between;
  int v2;
};

Type* IntType() {
  return TypeRegistry::GetType(String("int"));
}
Type* FloatType() {
  return TypeRegistry::GetType(String("float"));
}

// Class types of the fixtures, registered for the life of the test program.
TypeClass<Inner, TypeBasesNone>& InnerType() {
  static TypeClass<Inner, TypeBasesNone> type{String()};
  static bool filled = false;
  if (!filled) {
    type.AddVariable("depth", offsetof(Inner, depth), IntType());
    type.AddVariable("weight", offsetof(Inner, weight), FloatType());
    filled = true;
  }
  return type;
}

TypeClass<Sample, TypeBasesNone>& SampleType() {
  static TypeClass<Sample, TypeBasesNone> type{String()};
  static bool filled = false;
  if (!filled) {
    type.AddVariable("a", offsetof(Sample, a), IntType());
    type.AddVariable("b", offsetof(Sample, b), FloatType());
    type.AddVariable("c", offsetof(Sample, c), IntType());
    type.AddVariable("values", offsetof(Sample, values), IntType(), 3);
    type.AddVariable("inner", offsetof(Sample, inner), &InnerType());
    filled = true;
  }
  return type;
}

TypeClass<Derived, Sample>& DerivedType() {
  SampleType();
  static TypeClass<Derived, Sample> type{String()};
  static bool filled = false;
  if (!filled) {
    // Derived is not standard-layout, so its member offset is measured on an instance.
    Derived probe;
    type.AddVariable("extra", (int)(reinterpret_cast<char*>(&probe.extra) - reinterpret_cast<char*>(&probe)),
                     IntType());
    filled = true;
  }
  return type;
}

TypeClass<Twice, TypeBasesNone>& TwiceType() {
  static TypeClass<Twice, TypeBasesNone> type{"Twice"};
  static bool filled = false;
  if (!filled) {
    type.AddVariable("v", offsetof(Twice, v1), IntType());
    type.AddVariable("between", offsetof(Twice, between), IntType());
    type.AddVariable("v", offsetof(Twice, v2), IntType());
    filled = true;
  }
  return type;
}

// Releases an iterator at the end of a scope.
struct Held {
  explicit Held(TypeIterator* i) : it(i) {}
  ~Held() {
    if (it)
      it->Release();
  }
  TypeIterator* operator->() const { return it; }
  TypeIterator* it;
};

String Serialised(TypeIterator* it) {
  StreamMemory stream;
  if (!it->Serialise(&stream))
    return "<fail>";
  const char* data = reinterpret_cast<const char*>(stream.RawStream());
  return String(data, data + stream.Length());
}

// Records the flag it is asked to create iterators with.
struct FlagProbeType : Type {
  FlagProbeType() : Type(TypeInfo(String("FlagProbe")), 4, "FlagProbe") {}
  TypeIterator* CreateTypeIterator(const void*, bool flag) const override {
    lastFlag = flag;
    ++calls;
    return nullptr;
  }
  mutable bool lastFlag = false;
  mutable int calls = 0;
};

// Exposes SetIterationState to set an unnamed member.
struct ManualIterator : TypeIterator {
  ManualIterator(Type* type, const void* instance) : TypeIterator(type, instance, false) {}
  void Set(const String& name, Type* type, void* member) { SetIterationState(name, type, member); }
};

}

// Catches wrong member order, wrong addresses and a walk that does not end cleanly.
TEST(TypeIteratorTest, StepsThroughMembersInOrderThenEnds) {
  Sample sample{1, 2.5f, 3, {4, 5, 6}, {7, 8.0f}};
  Held it(SampleType().CreateTypeIterator(&sample, false));
  struct Step {
    const char* name;
    Type* type;
    const char* text;
  };
  const Step steps[] = {
      {"a", IntType(), "1"},
      {"b", FloatType(), "2.5000"},
      {"c", IntType(), "3"},
      {"values", IntType(), "4"},
      {"inner", &InnerType(), ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(it->Next(String()));
    EXPECT_TRUE(it->GetName() == step.name);
    EXPECT_EQ(it->GetType(), step.type);
    EXPECT_STREQ(Serialised(it.it).CString(), step.text);
  }
  EXPECT_FALSE(it->Next(String()));
  EXPECT_TRUE(it->GetName().Empty());
  EXPECT_EQ(it->GetType(), nullptr);
  EXPECT_FALSE(it->Next(String()));
}

// Catches members written or read at the wrong address or through the wrong type.
TEST(TypeIteratorTest, SerialisesAndDeSerialisesTheCurrentMember) {
  Sample sample{1, 2.5f, 3, {4, 5, 6}, {7, 8.0f}};
  Held it(SampleType().CreateTypeIterator(&sample, false));
  ASSERT_TRUE(it->Next("b"));
  EXPECT_STREQ(Serialised(it.it).CString(), "2.5000");
  ASSERT_TRUE(it->Next("c"));
  EXPECT_STREQ(Serialised(it.it).CString(), "3");

  StreamMemory input;
  input.Write("-12");
  input.Seek(0, 0);
  EXPECT_TRUE(it->DeSerialise(&input));
  EXPECT_EQ(sample.c, -12);
  EXPECT_EQ(sample.a, 1);
}

// Catches a named search that does not start after the current member or does not wrap.
TEST(TypeIteratorTest, NamedSearchStaysWrapsAndEnds) {
  Sample sample{};
  Held it(SampleType().CreateTypeIterator(&sample, false));
  ASSERT_TRUE(it->Next("b"));
  EXPECT_TRUE(it->GetName() == "b");
  EXPECT_TRUE(it->Next("b"));
  EXPECT_TRUE(it->GetName() == "b");
  EXPECT_TRUE(it->Next("a"));
  EXPECT_TRUE(it->GetName() == "a");
  EXPECT_FALSE(it->Next("x"));
  EXPECT_TRUE(it->GetName().Empty());
  EXPECT_EQ(it->GetType(), nullptr);
  // After the end a named search starts again from the first member.
  EXPECT_TRUE(it->Next("c"));
  EXPECT_TRUE(it->GetName() == "c");
}

// Catches a search that restarts from the first member instead of the current one.
TEST(TypeIteratorTest, RepeatedNamesAreFoundInCyclicOrder) {
  Twice twice{1, 2, 3};
  Held it(TwiceType().CreateTypeIterator(&twice, false));
  ASSERT_TRUE(it->Next("v"));
  EXPECT_STREQ(Serialised(it.it).CString(), "1");
  ASSERT_TRUE(it->Next("v"));
  EXPECT_STREQ(Serialised(it.it).CString(), "1");

  ASSERT_TRUE(it->Next("between"));
  ASSERT_TRUE(it->Next("v"));
  EXPECT_STREQ(Serialised(it.it).CString(), "3");
}

// Catches an array child iterator with wrong element names, strides or count.
TEST(TypeIteratorTest, ArrayMemberYieldsItsElements) {
  Sample sample{1, 2.5f, 3, {4, 5, 6}, {7, 8.0f}};
  Held it(SampleType().CreateTypeIterator(&sample, false));
  ASSERT_TRUE(it->Next("values"));
  Held elements(it->CreateChildIterator());
  ASSERT_NE(elements.it, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(elements->Next(String()));
    EXPECT_TRUE(elements->GetName() == "int");
    EXPECT_EQ(elements->GetType(), IntType());
    EXPECT_STREQ(Serialised(elements.it).CString(), String(16, "%d", 4 + i).CString());
  }
  EXPECT_FALSE(elements->Next(String()));
  EXPECT_FALSE(elements->Next(String()));
  EXPECT_EQ(elements->CreateChildIterator(), nullptr);
}

// Catches a child iterator over the wrong address or type.
TEST(TypeIteratorTest, ClassMemberYieldsItsOwnMembers) {
  Sample sample{1, 2.5f, 3, {4, 5, 6}, {7, 8.0f}};
  Held it(SampleType().CreateTypeIterator(&sample, false));
  ASSERT_TRUE(it->Next("inner"));
  Held inner(it->CreateChildIterator());
  ASSERT_NE(inner.it, nullptr);
  ASSERT_TRUE(inner->Next(String()));
  EXPECT_TRUE(inner->GetName() == "depth");
  EXPECT_STREQ(Serialised(inner.it).CString(), "7");
  ASSERT_TRUE(inner->Next(String()));
  EXPECT_STREQ(Serialised(inner.it).CString(), "8.0000");

  // A member without members of its own has no child iterator.
  ASSERT_TRUE(it->Next("a"));
  EXPECT_EQ(it->CreateChildIterator(), nullptr);
}

// Catches calls that dereference a missing current member (before the first, after the
// end) instead of answering empty, false or null.
TEST(TypeIteratorTest, CallsWithoutCurrentMemberAreEmpty) {
  Sample sample{};
  StreamMemory stream;
  Held it(SampleType().CreateTypeIterator(&sample, false));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "before the first member" : "after the end");
    EXPECT_TRUE(it->GetName().Empty());
    EXPECT_EQ(it->GetType(), nullptr);
    EXPECT_FALSE(it->Serialise(&stream));
    EXPECT_FALSE(it->DeSerialise(&stream));
    EXPECT_EQ(it->CreateChildIterator(), nullptr);
    while (it->Next(String())) {
    }
  }
  EXPECT_EQ(stream.Length(), 0u);
}

// Catches a base iterator that ignores the index bound or walks the wrong type.
TEST(TypeIteratorTest, BaseIterators) {
  Derived derived;
  derived.a = 11;
  derived.extra = 12;
  Held it(DerivedType().CreateTypeIterator(&derived, false));
  ASSERT_TRUE(it->Next(String()));
  EXPECT_TRUE(it->GetName() == "extra");

  Held base(it->CreateBaseIterator(0));
  ASSERT_NE(base.it, nullptr);
  ASSERT_TRUE(base->Next(String()));
  EXPECT_TRUE(base->GetName() == "a");
  EXPECT_STREQ(Serialised(base.it).CString(), "11");
  EXPECT_EQ(it->CreateBaseIterator(1), nullptr);

  Sample sample{};
  Held plain(SampleType().CreateTypeIterator(&sample, false));
  EXPECT_EQ(plain->CreateBaseIterator(0), nullptr);

  // A type without a base list at all.
  int value = 0;
  ManualIterator onInt(IntType(), &value);
  EXPECT_EQ(onInt.CreateBaseIterator(0), nullptr);
}

// Catches a flag that is not handed on to the iterators an iterator creates.
TEST(TypeIteratorTest, FlagIsPassedToChildIterators) {
  FlagProbeType probe;
  int storage = 0;
  ManualIterator it(&probe, &storage);
  it.Set("member", &probe, &storage);
  EXPECT_EQ(it.CreateChildIterator(), nullptr);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_FALSE(probe.lastFlag);

  TypeClass<Inner, TypeBasesNone> flagged{"FlaggedInner"};
  flagged.AddVariable("p", 0, &probe);
  Inner inner{};
  Held walk(flagged.CreateTypeIterator(&inner, true));
  ASSERT_TRUE(walk->Next(String()));
  EXPECT_EQ(walk->CreateChildIterator(), nullptr);
  EXPECT_EQ(probe.calls, 2);
  EXPECT_TRUE(probe.lastFlag);
}

// Catches a missing fallback to the type's instance name.
TEST(TypeIteratorTest, UnnamedMemberIsNamedByItsType) {
  int value = 5;
  ManualIterator it(IntType(), &value);
  it.Set(String(), IntType(), &value);
  EXPECT_TRUE(it.GetName() == "int");
  it.Set("named", IntType(), &value);
  EXPECT_TRUE(it.GetName() == "named");
}

// Catches a class without members that yields something, and a broken void type.
TEST(TypeIteratorTest, LibraryClassTypes) {
  Type* scriptType = TypeRegistry::GetType(String("ScriptInterface"));
  ASSERT_NE(scriptType, nullptr);
  ScriptInterface object;
  Held it(scriptType->CreateTypeIterator(&object, false));
  ASSERT_NE(it.it, nullptr);
  EXPECT_FALSE(it->Next(String()));
  EXPECT_FALSE(it->Next("anything"));
  EXPECT_EQ(it->CreateBaseIterator(0), nullptr);
  ASSERT_NE(scriptType->GetBases(), nullptr);
  EXPECT_TRUE(scriptType->GetBases()->empty());

  auto* voidType = dynamic_cast<TypeClass<void, void>*>(TypeRegistry::GetType(String("void")));
  ASSERT_NE(voidType, nullptr);
  EXPECT_EQ(voidType->GetSize(), 0u);
  EXPECT_EQ(voidType->GetBases(), nullptr);
  EXPECT_EQ(voidType->CreateTypeIterator(nullptr, false), nullptr);
  EXPECT_EQ(voidType->CreateInstance(), nullptr);
  EXPECT_TRUE(voidType->Serialise(nullptr, nullptr));
}
