// Python classes made into core script objects by dotted name or class object.
#include "PythonTestEnvironment.h"

#include "RecordingLog.h"
#include "ZEL/Core/Factory.h"
#include "ZEL/Core/Python/Instancer.h"
#include "ZEL/Core/Python/Utilities.h"

#include <gtest/gtest.h>

using ZEL::Core::ScriptInterface;
using ZEL::Core::String;
using ZEL::Core::Python::Instancer;
using ZEL::Core::Python::Utilities;

namespace {

const char* const kWidgets =
    "import zel_bridge_test\n"
    "made = []\n"
    "class Widget(zel_bridge_test.ScriptInterface):\n"
    "    def __init__(self):\n        super().__init__()\n        made.append('Widget')\n"
    "class Other(zel_bridge_test.ScriptInterface):\n"
    "    pass\n"
    "class Panels:\n"
    "    class Inner(zel_bridge_test.ScriptInterface):\n        pass\n"
    "class Plain:\n    pass\n"
    "class Nothing:\n    def __new__(cls):\n        return None\n"
    "class Broken(zel_bridge_test.ScriptInterface):\n"
    "    def __init__(self):\n        raise ValueError('no widget today')\n";

// The class name of a made object's Python side.
std::string ClassOf(void* made) {
  PyObject* self = static_cast<PyObject*>(static_cast<ScriptInterface*>(made)->GetScriptObject());
  return Utilities::GetPythonClassName(self, true).CString();
}

// Gives back the caller's reference, which frees the object.
void Drop(void* made) {
  static_cast<ScriptInterface*>(made)->RemoveReference();
}

}

// Catches dotted names resolved wrongly, a reference missing (the object would die with
// its Python result) or left over (it would never die).
TEST(Instancer, MakesObjectsByDottedNameAndByClass) {
  DefineModule("widgets", kWidgets);
  const int before = TestScriptObject::alive;
  struct Case {
    const char* name;
    const char* made;
  };
  const Case cases[] = {{"widgets.Widget", "widgets.Widget"}, {"widgets.Panels.Inner", "widgets.Inner"}};
  for (const Case& c : cases) {
    Instancer instancer{String(c.name)};
    void* made = instancer.InstanceObject();
    ASSERT_TRUE(made) << c.name;
    EXPECT_EQ(ClassOf(made), c.made);
    EXPECT_EQ(static_cast<ScriptInterface*>(made)->GetReferenceCount(), 2);
    EXPECT_EQ(TestScriptObject::alive, before + 1);
    Drop(made);
    EXPECT_EQ(TestScriptObject::alive, before) << c.name;
  }

  PyObject* other = EvaluatePython("sys.modules['widgets'].Other");
  Instancer byClass(other);
  Py_DECREF(other);
  Instancer copy(byClass);
  void* made = copy.InstanceObject();
  ASSERT_TRUE(made);
  EXPECT_EQ(ClassOf(made), "widgets.Other");
  Drop(made);
}

// Catches the maker importing modules itself, caching a failed lookup, or looking the class
// up again after the module changed.
TEST(Instancer, ResolvesOnceFromImportedModulesOnly) {
  RecordingLog log;
  Instancer notYet{String("later.Widget")};
  EXPECT_EQ(notYet.InstanceObject(), nullptr);
  EXPECT_FALSE(PyErr_Occurred());
  DefineModule("later", kWidgets);
  void* made = notYet.InstanceObject();
  ASSERT_TRUE(made);
  EXPECT_EQ(ClassOf(made), "later.Widget");
  Drop(made);

  // The module's attribute replaced: the cached class is still used.
  ASSERT_TRUE(RunPython("sys.modules['later'].Widget = sys.modules['later'].Other"));
  made = notYet.InstanceObject();
  ASSERT_TRUE(made);
  EXPECT_EQ(ClassOf(made), "later.Widget");
  Drop(made);

  // A missing attribute: null, the attribute error pending and nothing printed or logged.
  Instancer missing{String("later.Missing")};
  EXPECT_EQ(missing.InstanceObject(), nullptr);
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_AttributeError));
  PyErr_Clear();
  EXPECT_TRUE(log.lines.empty());
}

// Catches a wrong result passed off as an object, and a constructor's exception swallowed.
TEST(Instancer, WrongResultsAndConstructorErrors) {
  DefineModule("faulty", kWidgets);
  RecordingLog log;
  CaptureStandardError();
  Instancer plain{String("faulty.Plain")};
  EXPECT_EQ(plain.InstanceObject(), nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "zel.python|1|Failed to instance Python object of type faulty.Plain.\n");

  Instancer none{String("faulty.Nothing")};
  EXPECT_EQ(none.InstanceObject(), nullptr);
  EXPECT_EQ(log.lines.size(), 1u);

  Instancer broken{String("faulty.Broken")};
  EXPECT_THROW(broken.InstanceObject(), boost::python::error_already_set);
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
  PyErr_Clear();

  // A name without a dot names the module itself, which cannot be called.
  Instancer module{String("faulty")};
  EXPECT_THROW(module.InstanceObject(), boost::python::error_already_set);
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError));
  PyErr_Clear();
  TakeStandardError();
}

// Catches the maker not reachable through the core factory, and a replaced maker kept alive.
TEST(Instancer, ServesTheCoreFactory) {
  DefineModule("factory_widgets", kWidgets);
  const String type("bridge.test.widget");
  ZEL::Core::Factory::RegisterType(type, new Instancer(String("factory_widgets.Widget")));
  void* made = ZEL::Core::Factory::InstanceObject(type);
  ASSERT_TRUE(made);
  EXPECT_EQ(ClassOf(made), "factory_widgets.Widget");
  Drop(made);
  // Replacing the maker releases the old one; the new one answers.
  ZEL::Core::Factory::RegisterType(type, new Instancer(String("factory_widgets.Other")));
  made = ZEL::Core::Factory::InstanceObject(type);
  ASSERT_TRUE(made);
  EXPECT_EQ(ClassOf(made), "factory_widgets.Other");
  Drop(made);
  ZEL::Core::Factory::RegisterType(type, nullptr);
}
