// The variables a Python class declares, walked and serialised through the converter table.
#include "PythonTestEnvironment.h"

#include "RecordingLog.h"
#include "ZEL/Core/Python/Text.h"
#include "ZEL/Core/Python/TypeConverterRegistry.h"
#include "ZEL/Core/Python/TypeIterator.h"
#include "ZEL/Core/StreamMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using ZEL::Core::ScriptInterface;
using ZEL::Core::StreamMemory;
using ZEL::Core::String;
using ZEL::Core::Type;
using ZEL::Core::TypeInfo;
using ZEL::Core::TypeRegistry;
using ZEL::Core::Python::Text;
using ZEL::Core::Python::TypeConverterRegistry;
using ZEL::Core::Python::TypeIterator;

namespace {

// String converters of the kind a host registers: String values as str, int values as int.
bool StringToPython(PyObject*& out, const void* in) {
  out = Text::ToPython(*static_cast<const String*>(in));
  return out != nullptr;
}
bool StringFromPython(void* out, PyObject* in) {
  return Text::FromPython(*static_cast<String*>(out), in);
}
bool IntToPython(PyObject*& out, const void* in) {
  const String& text = *static_cast<const String*>(in);
  char* end = nullptr;
  const long value = std::strtol(text.CString(), &end, 10);
  if (text.Empty() || *end)
    return false;
  out = PyLong_FromLong(value);
  return true;
}
bool IntFromPython(void* out, PyObject* in) {
  const long value = PyLong_AsLong(in);
  if (value == -1 && PyErr_Occurred())
    return false;
  *static_cast<String*>(out) = String(32, "%ld", value);
  return true;
}

void RegisterTextConverters() {
  const TypeInfo carrier(typeid(String));
  TypeConverterRegistry::RegisterConverter(TypeRegistry::GetType(String("String"))->GetTypeInfo(), carrier,
                                           &StringToPython, &StringFromPython);
  TypeConverterRegistry::RegisterConverter(TypeRegistry::GetType(String("int"))->GetTypeInfo(), carrier,
                                           &IntToPython, &IntFromPython);
}

// One object of a class of the module "saved", made by Python and held by the test.
class SavedObject {
public:
  explicit SavedObject(const std::string& className) {
    PyObject* made = EvaluatePython("sys.modules['saved']." + className + "()");
    EXPECT_TRUE(made) << className;
    script = made ? boost::python::extract<ScriptInterface*>(made)() : nullptr;
    python = made;
  }
  ~SavedObject() { Py_XDECREF(python); }
  // A new iterator over the object's declared variables.
  std::unique_ptr<TypeIterator> Iterate() const {
    return std::unique_ptr<TypeIterator>(new TypeIterator(TypeRegistry::GetType(String("ScriptInterface")), script, false));
  }
  std::string Attribute(const std::string& name) const {
    PyObject* value = PyObject_GetAttrString(python, name.c_str());
    PyObject* text = value ? PyObject_Repr(value) : nullptr;
    std::string result = text ? PyUnicode_AsUTF8(text) : "<missing>";
    Py_XDECREF(text);
    Py_XDECREF(value);
    PyErr_Clear();
    return result;
  }

  ScriptInterface* script;
  PyObject* python;
};

std::string Serialised(TypeIterator& it) {
  StreamMemory stream;
  if (!it.Serialise(&stream))
    return "<failed>";
  String text;
  stream.Seek(0, 0);
  stream.Read(text, stream.Length());
  return text.CString();
}

bool DeSerialise(TypeIterator& it, const std::string& text) {
  StreamMemory stream;
  stream.Write(text.data(), (unsigned int)text.size());
  stream.Seek(0, 0);
  return it.DeSerialise(&stream);
}

const char* const kSaved =
    "import zel_bridge_test\n"
    "class Good(zel_bridge_test.ScriptInterface):\n"
    "    __zel_variables__ = ['String name', 'int count', 'String label']\n"
    "    def __init__(self):\n"
    "        super().__init__()\n        self.name = 'caf\\u00e9'\n        self.count = 7\n        self.reads = 0\n"
    "    @property\n"
    "    def label(self):\n        self.reads += 1\n        return ''.join(['la', 'bel-', str(self.count)])\n"
    "    @label.setter\n"
    "    def label(self, value):\n        self.name = value\n"
    "class Declarations(zel_bridge_test.ScriptInterface):\n"
    "    __zel_variables__ = ['String first', 'one', 'Unknown x', 'int  two', 5, 'int last']\n"
    "    def __init__(self):\n        super().__init__()\n        self.first = 'f'\n        self.last = 2\n"
    "class NotAList(zel_bridge_test.ScriptInterface):\n"
    "    __zel_variables__ = 'String name'\n"
    "class Undeclared(zel_bridge_test.ScriptInterface):\n"
    "    pass\n"
    "class Mismatch(zel_bridge_test.ScriptInterface):\n"
    "    __zel_variables__ = ['int count', 'str name', 'Vector2f where', 'float ratio']\n"
    "    def __init__(self):\n        super().__init__()\n        self.count = 'seven'\n        self.name = 'n'\n"
    "        self.where = 'here'\n        self.ratio = 0.5\n"
    "class Deleted(zel_bridge_test.ScriptInterface):\n"
    "    __zel_variables__ = ['String gone', 'String kept']\n"
    "    def __init__(self):\n        super().__init__()\n        self.gone = 'g'\n        self.kept = 'k'\n";

class PythonTypeIterator : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTextConverters();
    DefineModule("saved", kSaved);
  }
};

}

// Catches malformed or unknown declarations taking good ones down with them, and a table that
// is not a list of strings read unchecked.
TEST_F(PythonTypeIterator, DeclarationTable) {
  RecordingLog log;
  SavedObject object("Declarations");
  auto it = object.Iterate();
  EXPECT_TRUE(it->Next(String()));
  EXPECT_STREQ(it->GetName().CString(), "first");
  EXPECT_TRUE(it->Next(String()));
  EXPECT_STREQ(it->GetName().CString(), "last");
  EXPECT_EQ(it->GetType(), TypeRegistry::GetType(String("int")));
  EXPECT_FALSE(it->Next(String()));
  EXPECT_STREQ(it->GetName().CString(), "");
  const std::vector<std::string> expected = {
      "zel.python|3|Badly formed variable definition 'one' on python object 'saved.Declarations' during serialisation.\n",
      "zel.python|3|Python variable 'x' has unknown type 'Unknown' on object saved.Declarations.\n",
      "zel.python|3|Badly formed variable definition 'int  two' on python object 'saved.Declarations' during serialisation.\n",
      "zel.python|3|Variable declaration 4 on python object 'saved.Declarations' is not a string.\n",
  };
  EXPECT_EQ(log.lines, expected);

  // Declarations are read once per class.
  log.lines.clear();
  SavedObject again("Declarations");
  auto second = again.Iterate();
  EXPECT_TRUE(second->Next(String("last")));
  EXPECT_TRUE(log.lines.empty());

  SavedObject notAList("NotAList");
  auto none = notAList.Iterate();
  EXPECT_FALSE(none->Next(String()));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "zel.python|3|Variable declarations of python object 'saved.NotAList' are not a list.\n");

  SavedObject undeclared("Undeclared");
  auto empty = undeclared.Iterate();
  EXPECT_FALSE(empty->Next(String()));
  EXPECT_FALSE(empty->Next(String("anything")));
  EXPECT_FALSE(PyErr_Occurred());
}

// Catches a named step that does not wrap round, a current name read again, and an iterator
// that moves on after the end.
TEST_F(PythonTypeIterator, NamedCyclicAndPastTheEnd) {
  SavedObject object("Good");
  auto it = object.Iterate();
  EXPECT_STREQ(it->GetName().CString(), "");
  EXPECT_EQ(it->GetType(), nullptr);
  EXPECT_EQ(it->CreateChildIterator(), nullptr);

  EXPECT_TRUE(it->Next(String("label")));
  EXPECT_EQ(object.Attribute("reads"), "1");
  EXPECT_TRUE(it->Next(String("label")));
  EXPECT_EQ(object.Attribute("reads"), "1");  // the current name is not read again
  EXPECT_TRUE(it->Next(String("name")));      // searched on from the end, round to the start
  EXPECT_STREQ(it->GetName().CString(), "name");
  EXPECT_TRUE(it->Next(String()));
  EXPECT_STREQ(it->GetName().CString(), "count");
  EXPECT_FALSE(it->Next(String("undeclared")));
  EXPECT_STREQ(it->GetName().CString(), "");
  EXPECT_FALSE(it->Next(String()));  // after the end it stays there
  EXPECT_FALSE(it->Next(String()));
  EXPECT_TRUE(it->Next(String("count")));  // a name finds its variable again
  EXPECT_STREQ(it->GetName().CString(), "count");

  // A copy walks on from the same place with its own hold on the value.
  TypeIterator copy(*it);
  it.reset();
  EXPECT_EQ(Serialised(copy), "7");
  EXPECT_TRUE(copy.Next(String()));
  EXPECT_STREQ(copy.GetName().CString(), "label");
}

// Catches values written in the wrong form, text not surviving the round trip, and a
// computed value freed before it is serialised.
TEST_F(PythonTypeIterator, SerialiseAndDeSerialiseRoundTrips) {
  SavedObject object("Good");
  auto it = object.Iterate();
  ASSERT_TRUE(it->Next(String("name")));
  EXPECT_EQ(Serialised(*it), "caf\xC3\xA9");
  EXPECT_TRUE(DeSerialise(*it, "na\xEFve"));  // not UTF-8: comes back byte for byte
  EXPECT_EQ(Serialised(*it), "na\xEFve");
  EXPECT_EQ(object.Attribute("name"), "'na\\udcefve'");

  ASSERT_TRUE(it->Next(String("count")));
  EXPECT_EQ(Serialised(*it), "7");
  EXPECT_TRUE(DeSerialise(*it, "42"));
  EXPECT_EQ(object.Attribute("count"), "42");
  EXPECT_EQ(Serialised(*it), "42");
  RecordingLog log;
  EXPECT_FALSE(DeSerialise(*it, "forty"));
  EXPECT_EQ(object.Attribute("count"), "42");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "zel.python|3|Failed to serialise variable count on object saved.Good\n");

  // The computed value exists only while the iterator holds it.
  ASSERT_TRUE(it->Next(String("label")));
  ASSERT_TRUE(RunPython("_churn = [str(i) * 3 for i in range(1000)]\ndel _churn"));
  EXPECT_EQ(Serialised(*it), "label-42");
  EXPECT_FALSE(PyErr_Occurred());
}

// Catches values of the wrong type serialised anyway, and a type without converters
// reported as written.
TEST_F(PythonTypeIterator, TypeMismatchAndMissingConverters) {
  RecordingLog log;
  SavedObject object("Mismatch");
  auto it = object.Iterate();
  ASSERT_TRUE(it->Next(String("count")));
  EXPECT_EQ(Serialised(*it), "<failed>");
  EXPECT_FALSE(DeSerialise(*it, "3"));
  EXPECT_EQ(object.Attribute("count"), "'seven'");
  ASSERT_TRUE(it->Next(String("where")));
  EXPECT_EQ(Serialised(*it), "<failed>");
  ASSERT_TRUE(it->Next(String("ratio")));
  EXPECT_EQ(Serialised(*it), "<failed>");
  EXPECT_FALSE(DeSerialise(*it, "0.25"));
  const std::vector<std::string> expected = {
      // "str" is no core type name: the declaration is refused when the class is read.
      "zel.python|3|Python variable 'name' has unknown type 'str' on object saved.Mismatch.\n",
      "zel.python|3|Type mismatch on variable 'count' of object saved.Mismatch, expected 'int', found 'String'.\n",
      "zel.python|3|Type mismatch on variable 'count' of object saved.Mismatch, expected 'int', found 'String'.\n",
      "zel.python|3|Type mismatch on variable 'where' of object saved.Mismatch, expected 'Vector2f', found 'String'.\n",
      "zel.python|3|Failed to serialise variable ratio on object saved.Mismatch\n",
      "zel.python|3|Failed to serialise variable ratio on object saved.Mismatch\n",
  };
  EXPECT_EQ(log.lines, expected);
  EXPECT_FALSE(it->Next(String("name")));
}

// Catches a deleted attribute read as a value.
TEST_F(PythonTypeIterator, DeletedAttributeFailsTheStep) {
  SavedObject object("Deleted");
  PyObject_DelAttrString(object.python, "gone");
  RecordingLog log;
  auto it = object.Iterate();
  EXPECT_FALSE(it->Next(String()));
  EXPECT_STREQ(it->GetName().CString(), "");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "zel.python|3|Failed to find variable 'gone' on python object 'saved.Deleted' during serialisation.\n");
  EXPECT_FALSE(PyErr_Occurred());
  EXPECT_TRUE(it->Next(String()));
  EXPECT_STREQ(it->GetName().CString(), "kept");
}
