// Calls, error printing, class names and Variant conversion, with Python 3's types.
#include "PythonTestEnvironment.h"

#include "ZEL/Core/Python/Utilities.h"

#include <gtest/gtest.h>

#include <string>

using ZEL::Core::String;
using ZEL::Core::Variant;
using ZEL::Core::Python::Utilities;

namespace {

// A borrowed-looking holder of a new reference to a Python value.
struct PyValue {
  explicit PyValue(const std::string& expression) : object(EvaluatePython(expression)) {}
  ~PyValue() { Py_XDECREF(object); }
  PyObject* object;
};

}

// Catches bool or big ints slipping through, text not in UTF-8, and types Python 3 does not
// have any more (long, unicode) being read as something.
TEST(Utilities, ConvertToVariantTable) {
  struct Case {
    const char* expression;
    bool converts;
    Variant::Type type;
  };
  const Case cases[] = {
      {"1.5", true, Variant::FLOAT},
      {"True", true, Variant::INT},
      {"7", true, Variant::INT},
      {"-2**31", true, Variant::INT},
      {"2**31", false, Variant::NONE},
      {"2**40", false, Variant::NONE},
      {"'\\u00e9'", true, Variant::STRING},
      {"'\\udce9'", true, Variant::STRING},
      {"None", false, Variant::NONE},
      {"[1, 2]", false, Variant::NONE},
      {"b'abc'", false, Variant::NONE},
      {"object()", false, Variant::NONE},
  };
  for (const Case& c : cases) {
    PyValue value(c.expression);
    ASSERT_TRUE(value.object) << c.expression;
    Variant out;
    out.Set(-99);
    EXPECT_EQ(Utilities::ConvertToVariant(out, value.object), c.converts) << c.expression;
    EXPECT_FALSE(PyErr_Occurred()) << c.expression;
    if (!c.converts) {
      int untouched = 0;
      EXPECT_TRUE(out.GetInto(untouched)) << c.expression;
      EXPECT_EQ(untouched, -99) << c.expression;
      continue;
    }
    EXPECT_EQ(out.GetType(), c.type) << c.expression;
  }

  Variant out;
  PyValue half("1.5");
  Utilities::ConvertToVariant(out, half.object);
  float f = 0;
  EXPECT_TRUE(out.GetInto(f));
  EXPECT_EQ(f, 1.5f);
  PyValue yes("True");
  Utilities::ConvertToVariant(out, yes.object);
  int i = 0;
  EXPECT_TRUE(out.GetInto(i));
  EXPECT_EQ(i, 1);
  PyValue accented("'\\u00e9'");
  Utilities::ConvertToVariant(out, accented.object);
  String s;
  EXPECT_TRUE(out.GetInto(s));
  EXPECT_STREQ(s.CString(), "\xC3\xA9");
  // A byte that is no UTF-8 comes back as that byte.
  PyValue escaped("'\\udce9'");
  Utilities::ConvertToVariant(out, escaped.object);
  EXPECT_TRUE(out.GetInto(s));
  EXPECT_STREQ(s.CString(), "\xE9");
}

// Catches a Boost.Python class or a module-less class misnamed, and a long name cut short.
TEST(Utilities, GetPythonClassNameTable) {
  const std::string longName(150, 'L');
  DefineModule("mymod",
               "class Foo:\n    pass\n"
               "class NoClass:\n"
               "    def __getattribute__(self, name):\n        raise AttributeError(name)\n"
               "_g = {}\nexec('NoModule = type(\"NoModule\", (), {})', _g)\nNoModule = _g['NoModule']\n"
               "Long = type('" + longName + "', (), {})\n"
               "import zel_bridge_test\n"
               "class Derived(zel_bridge_test.ScriptInterface):\n    pass\n");
  struct Case {
    std::string expression;
    std::string qualified;
    std::string plain;
  };
  const Case cases[] = {
      {"sys.modules['mymod'].Foo()", "mymod.Foo", "Foo"},
      {"sys.modules['mymod'].Foo", "mymod.Foo", "Foo"},
      {"zel_bridge_test.ScriptInterface", "zel_bridge_test.ScriptInterface", "ScriptInterface"},
      {"zel_bridge_test.ScriptInterface()", "zel_bridge_test.ScriptInterface", "ScriptInterface"},
      {"sys.modules['mymod'].Derived", "mymod.Derived", "Derived"},
      {"sys.modules['mymod'].NoClass()", "", ""},
      {"sys.modules['mymod'].NoModule", "NoModule", "NoModule"},
      {"sys.modules['mymod'].NoModule()", "NoModule", "NoModule"},
      {"sys.modules['mymod'].Long()", "mymod." + longName, longName},
      {"3", "builtins.int", "int"},
  };
  for (const Case& c : cases) {
    PyValue value(c.expression);
    ASSERT_TRUE(value.object) << c.expression;
    EXPECT_EQ(std::string(Utilities::GetPythonClassName(value.object, true).CString()), c.qualified) << c.expression;
    EXPECT_EQ(std::string(Utilities::GetPythonClassName(value.object, false).CString()), c.plain) << c.expression;
    EXPECT_FALSE(PyErr_Occurred()) << c.expression;
  }
}

// Catches a missing dict key leaving an error behind, a non-callable reported callable, and
// call arguments lost on the way.
TEST(Utilities, IsCallableAndCallOnObjectsAndDicts) {
  DefineModule("calls",
               "calls = []\n"
               "class Target:\n"
               "    value = 3\n"
               "    def record(self, *args):\n        calls.append(args)\n"
               "    def fail(self):\n        raise ValueError('broken call')\n"
               "target = Target()\n"
               "table = {'record': target.record, 'value': 3}\n");
  PyValue target("sys.modules['calls'].target");
  PyValue table("sys.modules['calls'].table");
  ASSERT_TRUE(target.object && table.object);

  struct Case {
    PyObject* object;
    const char* name;
    bool callable;
  };
  const Case cases[] = {
      {target.object, "record", true}, {target.object, "value", false}, {target.object, "missing", false},
      {table.object, "record", true},  {table.object, "value", false},  {table.object, "missing", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utilities::IsCallable(c.object, c.name), c.callable) << c.name;
    EXPECT_FALSE(PyErr_Occurred()) << c.name;
  }

  EXPECT_TRUE(Utilities::Call(target.object, "record", boost::python::make_tuple(1, "two")));
  EXPECT_TRUE(Utilities::Call(table.object, "record", boost::python::make_tuple()));
  PyValue calls("repr(sys.modules['calls'].calls)");
  EXPECT_STREQ(PyUnicode_AsUTF8(calls.object), "[(1, 'two'), ()]");

  // A dict without the key: false, nothing pending.
  EXPECT_FALSE(Utilities::Call(table.object, "missing", boost::python::make_tuple()));
  EXPECT_FALSE(PyErr_Occurred());
  // An object without the attribute: false, the attribute error pending and unprinted.
  CaptureStandardError();
  EXPECT_FALSE(Utilities::Call(target.object, "missing", boost::python::make_tuple()));
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_AttributeError));
  PyErr_Clear();
  // A call that raises: false, printed, still pending.
  EXPECT_FALSE(Utilities::Call(target.object, "fail", boost::python::make_tuple()));
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
  PyErr_Clear();
  const std::string printed = TakeStandardError();
  EXPECT_EQ(printed.find("AttributeError"), std::string::npos) << printed;
  EXPECT_NE(printed.find("ValueError: broken call"), std::string::npos) << printed;
}

// Catches an error consumed by the first print, and SystemExit ending the program.
TEST(Utilities, PrintErrorTwicePrintsTwiceAndClears) {
  CaptureStandardError();
  PyErr_SetString(PyExc_RuntimeError, "printed twice");
  Utilities::PrintError(false);
  ASSERT_TRUE(PyErr_Occurred());
  Utilities::PrintError(false);
  ASSERT_TRUE(PyErr_Occurred());
  Utilities::PrintError(true);
  EXPECT_FALSE(PyErr_Occurred());
  // Nothing pending: nothing printed.
  Utilities::PrintError(true);
  PyObject* code = PyLong_FromLong(3);
  PyErr_SetObject(PyExc_SystemExit, code);
  Py_DECREF(code);
  Utilities::PrintError(true);
  EXPECT_FALSE(PyErr_Occurred());
  const std::string printed = TakeStandardError();
  size_t count = 0;
  for (size_t at = printed.find("RuntimeError: printed twice"); at != std::string::npos;
       at = printed.find("RuntimeError: printed twice", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << printed;
  EXPECT_NE(printed.find("SystemExit"), std::string::npos) << printed;
}
