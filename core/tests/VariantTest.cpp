// Variant: copy-on-write blocks, value types, and releasing held strings.
#include "ZEL/Core/Variant.h"

#include "ZEL/Core/ScriptInterface.h"

#include <gtest/gtest.h>

using namespace ZEL::Core;

namespace {

StringNode* NodeOf(const String& s) {
  return static_cast<StringNode*>(s.GetNode());
}

}

TEST(VariantTest, DefaultIsEmpty) {
  Variant v;
  EXPECT_EQ(v.GetType(), Variant::NONE);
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

TEST(VariantTest, EveryValueTypeRoundTrips) {
  Variant v;
  v.Set((unsigned char)200);
  unsigned char byte = 0;
  EXPECT_EQ(v.GetType(), Variant::BYTE);
  EXPECT_TRUE(v.GetInto(byte));
  EXPECT_EQ(byte, 200);

  v.Set('q');
  char c = 0;
  EXPECT_TRUE(v.GetInto(c));
  EXPECT_EQ(c, 'q');

  v.Set(-12);
  int i = 0;
  EXPECT_EQ(v.GetType(), Variant::INT);
  EXPECT_TRUE(v.GetInto(i));
  EXPECT_EQ(i, -12);
  float f;
  EXPECT_FALSE(v.GetInto(f));

  v.Set((unsigned short)65000);
  unsigned short w = 0;
  EXPECT_TRUE(v.GetInto(w));
  EXPECT_EQ(w, 65000);

  v.Set(Vector2f(1, 2));
  Vector2f v2(0, 0);
  EXPECT_TRUE(v.GetInto(v2));
  EXPECT_EQ(v2.y, 2.0f);

  v.Set(Vector3f(1, 2, 3));
  Vector3f v3(0, 0, 0);
  EXPECT_TRUE(v.GetInto(v3));
  EXPECT_EQ(v3.z, 3.0f);

  v.Set(Quaternion(1, 2, 3, 4));
  Quaternion q(0, 0, 0, 0);
  EXPECT_EQ(v.GetType(), Variant::QUATERNION);
  EXPECT_TRUE(v.GetInto(q));
  EXPECT_EQ(q.w, 4.0f);

  Colourf cf;
  cf.red = 0.1f; cf.green = 0.2f; cf.blue = 0.3f; cf.alpha = 0.4f;
  v.Set(cf);
  Colourf cf2;
  EXPECT_TRUE(v.GetInto(cf2));
  EXPECT_EQ(cf2.alpha, 0.4f);

  Colourb cb;
  cb.red = 1; cb.green = 2; cb.blue = 3; cb.alpha = 255;
  v.Set(cb);
  Colourb cb2;
  EXPECT_EQ(v.GetType(), Variant::COLOURB);
  EXPECT_TRUE(v.GetInto(cb2));
  EXPECT_EQ(cb2.alpha, 255);

  v.Set("text");
  String s;
  EXPECT_EQ(v.GetType(), Variant::STRING);
  EXPECT_TRUE(v.GetInto(s));
  EXPECT_STREQ(s.CString(), "text");

  int target = 5;
  v.Set(static_cast<void*>(&target));
  void* p = nullptr;
  EXPECT_EQ(v.GetType(), Variant::VOIDPTR);
  EXPECT_TRUE(v.GetInto(p));
  EXPECT_EQ(p, &target);
  EXPECT_EQ(v.GetData(), &target);

  ScriptInterface object;
  v.Set(&object);
  ScriptInterface* so = nullptr;
  EXPECT_EQ(v.GetType(), Variant::SCRIPTINTERFACE);
  EXPECT_TRUE(v.GetInto(so));
  EXPECT_EQ(so, &object);
  EXPECT_EQ(object.GetReferenceCount(), 1);  // no reference taken
}

TEST(VariantTest, SettingAnIntReleasesAHeldStringAndReusesTheBlock) {
  String text("variant-held-text");
  String keeper(text);
  StringNode* node = NodeOf(text);
  Variant v;
  v.Set(text);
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
