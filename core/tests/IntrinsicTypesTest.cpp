// Text forms of the intrinsic types: writing, reading, round trips and failures.
#include <gtest/gtest.h>

#include <cstring>

#include "ZEL/Core/IntrinsicTypes.h"
#include "ZEL/Core/StreamMemory.h"

using namespace ZEL::Core;

namespace {

// One instance of every intrinsic type, all zero.
struct Values {
  int i = 0;
  unsigned int u = 0;
  float f = 0;
  double t = 0;
  bool b = false;
  char c = 'c';
  unsigned short us = 7;
  URL url;
  String s;
  Vector2i v2i{0, 0};
  Vector2f v2f{0, 0};
  Vector3i v3i{0, 0, 0};
  Vector3f v3f{0, 0, 0};
  Vector4i v4i{0, 0, 0, 0};
  Vector4f v4f{0, 0, 0, 0};
  Colourf cf{0, 0, 0, 0};
  Colourb cb{0, 0, 0, 0};
  Quaternion q{0, 0, 0, 0};

  void* Instance(const String& type) {
    struct Entry {
      const char* name;
      void* instance;
    };
    const Entry entries[] = {
        {"int", &i},        {"unsigned int", &u},   {"float", &f},       {"Time", &t},
        {"bool", &b},       {"char", &c},           {"unsigned short", &us},
        {"URL", &url},      {"String", &s},         {"Vector2i", &v2i},  {"Vector2f", &v2f},
        {"Vector3i", &v3i}, {"Vector3f", &v3f},     {"Vector4i", &v4i},  {"Vector4f", &v4f},
        {"Colourf", &cf},   {"Colourb", &cb},       {"Quaternion", &q},
    };
    for (const Entry& e : entries) {
      if (type == e.name)
        return e.instance;
    }
    return nullptr;
  }
};

String Contents(const StreamMemory& stream) {
  const char* data = reinterpret_cast<const char*>(stream.RawStream());
  return String(data, data + stream.Length());
}

Type* Find(const char* name) {
  Type* type = TypeRegistry::GetType(String(name));
  EXPECT_NE(type, nullptr) << name;
  return type;
}

// The text form of the instance, or "<fail>" when it cannot be written.
String Written(const char* typeName, const void* instance) {
  StreamMemory stream;
  if (!Find(typeName)->Serialise(&stream, instance)) {
    EXPECT_EQ(stream.Length(), 0u) << "a failed write left bytes behind";
    return "<fail>";
  }
  return Contents(stream);
}

// Reads the text into the instance; the stream must be left at its end either way.
bool ReadInto(const char* typeName, void* instance, const char* text) {
  StreamMemory stream;
  stream.Write(text);
  stream.Seek(0, 0);
  bool ok = Find(typeName)->DeSerialise(instance, &stream);
  EXPECT_EQ(stream.Tell(), stream.Length()) << "the read did not consume the stream";
  return ok;
}

}

// Catches wrong formats, wrong separators, wrong parsing, stores past a failure and lost
// round trips. "after" is the text of the instance after the read (starting from zero);
// "<fail>" means the type has no text form.
TEST(IntrinsicTypesTest, ReadThenWriteTable) {
  struct Case {
    const char* type;
    const char* input;
    bool ok;
    const char* after;
  };
  const Case cases[] = {
      {"int", "  42", true, "42"},
      {"int", "12abc", true, "12"},
      {"int", "-7", true, "-7"},
      {"int", "x42", false, "0"},
      {"int", "", false, "0"},
      {"int", "99999999999", false, "0"},
      {"unsigned int", "4000000000", true, "4000000000"},
      {"unsigned int", "abc", false, "0"},
      {"unsigned int", "-1", true, "4294967295"},
      {"unsigned int", "-4294967295", true, "1"},
      {"unsigned int", "4294967296", false, "0"},
      {"float", "abc", true, "0.0000"},
      {"float", "0.33333", true, "0.3333"},
      {"float", " 2.5e1xyz", true, "25.0000"},
      {"Time", "1.5", true, "1.5000"},
      {"bool", "TRUE", true, "1"},
      {"bool", "True", true, "1"},
      {"bool", "1", true, "1"},
      {"bool", "yes", false, "0"},
      {"bool", " true", false, "0"},
      {"bool", "", false, "0"},
      {"char", "a", false, "<fail>"},
      {"unsigned short", "5", false, "<fail>"},
      {"URL", "http://host:80/a/b.txt", true, "http://host:80/a/b.txt"},
      {"String", "a, b", true, "a, b"},
      {"String", "", true, ""},
      {"Vector2i", "1,2", true, "1, 2"},
      {"Vector2i", " 1 , 2 ", true, "1, 2"},
      {"Vector2i", "1", false, "0, 0"},
      {"Vector2i", "1, 2, 3", true, "1, 2"},
      {"Vector3i", "1, y, 3", false, "1, 0, 0"},
      {"Vector4i", "1,2,3,-4", true, "1, 2, 3, -4"},
      {"Vector2f", "0.5, -1", true, "0.5000, -1.0000"},
      {"Vector3f", "1, 2", false, "0.0000, 0.0000, 0.0000"},
      {"Vector3f", "1, 2, 3", true, "1.0000, 2.0000, 3.0000"},
      {"Vector4f", "1, 2, 3, 4.25", true, "1.0000, 2.0000, 3.0000, 4.2500"},
      {"Colourf", "1, 0.5, 0, 1", true, "1.0000, 0.5000, 0.0000, 1.0000"},
      {"Colourb", "255, 128, 0, 255", true, "255, 128, 0, 255"},
      {"Colourb", "256, 0, 0, 0", false, "0, 0, 0, 0"},
      {"Colourb", "-1, 0, 0, 0", true, "255, 0, 0, 0"},
      {"Colourb", "10, 20, 30", false, "0, 0, 0, 0"},
      {"Colourb", "1, 300, 3, 4", false, "1, 44, 0, 0"},
      {"Colourb", "1, 2, x, 4", false, "1, 2, 0, 0"},
      {"Quaternion", "0, 0, 0, 1", true, "0.0000, 0.0000, 0.0000, 1.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((String(c.type) + ": '" + c.input + "'").CString());
    Values values;
    void* instance = values.Instance(c.type);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ReadInto(c.type, instance, c.input), c.ok);
    const String text = Written(c.type, instance);
    EXPECT_STREQ(text.CString(), c.after);

    // Round trip: the written text reads back to the same text.
    if (c.ok) {
      Values again;
      void* second = again.Instance(c.type);
      EXPECT_TRUE(ReadInto(c.type, second, text.CString()));
      EXPECT_STREQ(Written(c.type, second).CString(), c.after);
    }
  }
}

// Catches wrong formats for values set in memory.
TEST(IntrinsicTypesTest, WriteExamples) {
  Values v;
  v.v3f = Vector3f(1, 2.5f, -3);
  v.v2i = Vector2i(4, -7);
  v.cb = Colourb(255, 128, 0, 255);
  v.f = 1.0f / 3.0f;
  v.q = Quaternion(0, 0, 0, 1);
  v.u = 4294967295u;
  v.t = -0.25;
  EXPECT_STREQ(Written("Vector3f", &v.v3f).CString(), "1.0000, 2.5000, -3.0000");
  EXPECT_STREQ(Written("Vector2i", &v.v2i).CString(), "4, -7");
  EXPECT_STREQ(Written("Colourb", &v.cb).CString(), "255, 128, 0, 255");
  EXPECT_STREQ(Written("float", &v.f).CString(), "0.3333");
  EXPECT_STREQ(Written("Quaternion", &v.q).CString(), "0.0000, 0.0000, 0.0000, 1.0000");
  EXPECT_STREQ(Written("unsigned int", &v.u).CString(), "4294967295");
  EXPECT_STREQ(Written("Time", &v.t).CString(), "-0.2500");
}

// Catches a component limit other than 32 characters, and partial writes of a value
// whose later component does not fit.
TEST(IntrinsicTypesTest, ComponentTextLimitIs32Characters) {
  float fits = 1e27f;   // 999999988484154753734934528.0000: exactly 32 characters
  float tooLong = 2e27f;
  float negative = -1e26f;
  EXPECT_EQ(Written("float", &fits).Length(), 32u);
  EXPECT_EQ(Written("float", &(fits = 1e26f)).Length(), 32u);
  EXPECT_STREQ(Written("float", &tooLong).CString(), "<fail>");
  EXPECT_STREQ(Written("float", &negative).CString(), "<fail>");
  float huge = 1e30f;
  EXPECT_STREQ(Written("float", &huge).CString(), "<fail>");

  Vector3f vector(1, 2, 1e30f);
  EXPECT_STREQ(Written("Vector3f", &vector).CString(), "<fail>");
}

// Catches bool reads that ignore the value or write through a failed read.
TEST(IntrinsicTypesTest, BoolReadsBothWaysAndLeavesValueOnFailure) {
  bool value = true;
  EXPECT_TRUE(ReadInto("bool", &value, "false"));
  EXPECT_FALSE(value);
  EXPECT_TRUE(ReadInto("bool", &value, "tRuE"));
  EXPECT_TRUE(value);
  EXPECT_TRUE(ReadInto("bool", &value, "0"));
  EXPECT_FALSE(value);
  value = true;
  EXPECT_FALSE(ReadInto("bool", &value, "no"));
  EXPECT_TRUE(value);

  // Any non-zero byte is written as "1".
  bool odd;
  const unsigned char two = 2;
  memcpy(&odd, &two, 1);
  EXPECT_STREQ(Written("bool", &odd).CString(), "1");
}

// Catches a write that ignores the stream's position, and reads that stop short of the end.
TEST(IntrinsicTypesTest, WritesAtPositionAndReadsTheRest) {
  StreamMemory stream;
  stream.Write("abc");
  int value = 42;
  ASSERT_TRUE(Find("int")->Serialise(&stream, &value));
  EXPECT_STREQ(Contents(stream).CString(), "abc42");

  stream.Seek(3, 0);
  int read = 0;
  ASSERT_TRUE(Find("int")->DeSerialise(&read, &stream));
  EXPECT_EQ(read, 42);
  EXPECT_TRUE(stream.IsEOS());
}

// Catches dereferencing a missing stream or instance.
TEST(IntrinsicTypesTest, MissingStreamOrInstanceFails) {
  int value = 1;
  StreamMemory stream;
  EXPECT_FALSE(Find("int")->Serialise(nullptr, &value));
  EXPECT_FALSE(Find("int")->DeSerialise(&value, nullptr));
  EXPECT_FALSE(Find("int")->Serialise(&stream, nullptr));
}
