// Variant: copy-on-write blocks, value types, and releasing held strings.
#include "ZEL/Core/Variant.h"

#include "ZEL/Core/ScriptInterface.h"

#include <gtest/gtest.h>

using namespace ZEL::Core;

namespace {

// Checks how a Variant stores, shares and gives up its value, by looking at the address from
// GetData and the reference count of a string's node. Equal addresses show that copies share one
// block, and differing ones that a Set moved its variant to other storage. Typed reads through
// GetInto then confirm the values themselves.
StringNode* NodeOf(const String& s) {
  return static_cast<StringNode*>(s.GetNode());
}

// Sets the value and reads it back through the typed read of its type.
template <typename T>
void ExpectHolds(Variant& v, const T& value, Variant::Type type, char code) {
  SCOPED_TRACE(code);
  EXPECT_EQ((int)type, code);
  v.Set(value);
  EXPECT_EQ(v.GetType(), type);
  T read = T();
  EXPECT_TRUE(v.GetInto(read));
  EXPECT_TRUE(read == value);
}

}

TEST(VariantTest, DefaultIsEmpty) {
  Variant v;
  EXPECT_EQ(v.GetType(), Variant::NONE);
  // 45 is the character '-', so the empty type has a printable code like the others.
  EXPECT_EQ((int)v.GetType(), 45);
  EXPECT_EQ(v.GetData(), nullptr);
  int i = 7;
  EXPECT_FALSE(v.GetInto(i));
  EXPECT_EQ(i, 7);
}

TEST(VariantTest, SettingACopyLeavesTheOriginal) {
  Variant a;
  a.Set(1.5f);
  Variant b(a);
  EXPECT_EQ(a.GetData(), b.GetData());
  b.Set(2.0f);
  float x = 0, y = 0;
  ASSERT_TRUE(a.GetInto(x));
  ASSERT_TRUE(b.GetInto(y));
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, 2.0f);
  EXPECT_NE(a.GetData(), b.GetData());
}

// Catches a wrong type code, a value stored or read at the wrong size, and a read that ignores
// the type.
TEST(VariantTest, EveryValueTypeRoundTrips) {
  Variant v;
  ExpectHolds(v, (unsigned char)200, Variant::BYTE, 'b');
  ExpectHolds(v, 'q', Variant::CHAR, 'c');
  ExpectHolds(v, 1.5f, Variant::FLOAT, 'f');
  ExpectHolds(v, -12, Variant::INT, 'i');
  // v holds the int -12 here, and asking for a float must fail rather than convert it.
  float f = 0;
  EXPECT_FALSE(v.GetInto(f));
  ExpectHolds(v, (unsigned short)65000, Variant::WORD, 'w');
  ExpectHolds(v, Vector2f(1, 2), Variant::VECTOR2, '2');
  ExpectHolds(v, Vector3f(1, 2, 3), Variant::VECTOR3, '3');
  ExpectHolds(v, Quaternion(1, 2, 3, 4), Variant::QUATERNION, 'q');
  ExpectHolds(v, Colourf(0.1f, 0.2f, 0.3f, 0.4f), Variant::COLOURF, 'g');
  ExpectHolds(v, Colourb(1, 2, 3, 255), Variant::COLOURB, 'h');
  ExpectHolds(v, String("text"), Variant::STRING, 's');

  v.Set("c text");
  String s;
  EXPECT_EQ(v.GetType(), Variant::STRING);
  EXPECT_TRUE(v.GetInto(s));
  EXPECT_STREQ(s.CString(), "c text");

  int target = 5;
  ExpectHolds(v, static_cast<void*>(&target), Variant::VOIDPTR, '*');
  // The pointer itself serves as the data pointer, so GetData gives the address of target, not of
  // a block holding it.
  EXPECT_EQ(v.GetData(), &target);

  ScriptInterface object;
  ExpectHolds(v, &object, Variant::SCRIPTINTERFACE, 'p');
  EXPECT_EQ(object.GetReferenceCount(), 1);  // no reference taken
}

TEST(VariantTest, SettingAnIntReleasesAHeldStringAndReusesTheBlock) {
  String text("variant-held-text");
  String keeper(text);
  StringNode* node = NodeOf(text);
  Variant v;
  v.Set(text);
  // Three holders share the node: text, keeper and the copy inside v. Setting the int drops only
  // the last, leaving 2.
  EXPECT_EQ(node->count, 3);
  void* block = v.GetData();
  v.Set(5);
  EXPECT_EQ(node->count, 2);
  EXPECT_EQ(v.GetData(), block);
}

TEST(VariantTest, SettingAStringAfterAPointer) {
  Variant v;
  int target = 0;
  v.Set(static_cast<void*>(&target));
  // GetData was the address of target until now, so the string needs a block of its own; building
  // it in place would overwrite target.
  v.Set(String("after-pointer"));
  String s;
  ASSERT_TRUE(v.GetInto(s));
  EXPECT_STREQ(s.CString(), "after-pointer");
  EXPECT_NE(v.GetData(), static_cast<void*>(&target));
  EXPECT_EQ(target, 0);
}

TEST(VariantTest, AssigningAnEmptyVariantEmptiesIt) {
  Variant v;
  v.Set("soon-gone");
  Variant empty;
  v = empty;
  EXPECT_EQ(v.GetType(), Variant::NONE);
  EXPECT_EQ(empty.GetType(), Variant::NONE);
}

TEST(VariantTest, SelfAssignmentAndSettingFromItsOwnString) {
  Variant v;
  v.Set("only-holder");
  const Variant& same = v;
  v = same;  // count 1: the block must survive
  String s;
  ASSERT_TRUE(v.GetInto(s));
  EXPECT_STREQ(s.CString(), "only-holder");

  Variant w;
  w.Set(String(64, "%s-%d", "own", 1));
  // This points into w's own storage, so Set must secure the new value before releasing the old
  // one. The char pointer taken below carries the same hazard.
  const String* inside = static_cast<const String*>(w.GetData());
  w.Set(*inside);
  ASSERT_TRUE(w.GetInto(s));
  EXPECT_STREQ(s.CString(), "own-1");
  w.Set(static_cast<const String*>(w.GetData())->CString());
  ASSERT_TRUE(w.GetInto(s));
  EXPECT_STREQ(s.CString(), "own-1");
}

TEST(VariantTest, SetOnASharedBlockLeavesTheOtherSharers) {
  Variant a;
  a.Set("shared-block");
  Variant b(a), c(a);
  // Three variants share the block, so b must detach before storing the int; replacing the string
  // in place would destroy it for a and c.
  b.Set(3);
  String s;
  ASSERT_TRUE(a.GetInto(s));
  EXPECT_STREQ(s.CString(), "shared-block");
  EXPECT_EQ(a.GetData(), c.GetData());
  c.Clear();
  EXPECT_EQ(c.GetType(), Variant::NONE);
  ASSERT_TRUE(a.GetInto(s));
  EXPECT_STREQ(s.CString(), "shared-block");
}
