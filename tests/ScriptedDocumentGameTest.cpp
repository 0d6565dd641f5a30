// The module "rocket" beside the real module "game" in a headless game object: the fake
// "game" of the document tests keeps the real one's names, console bytes reach a document
// unchanged, and the interface's shutdown order holds under the game's interpreter.
#include <Python.h>

#include "HeadlessGame.h"

#include "PythonScriptHost.h"
#include "UITestSupport.h"

#include "app/ScriptHost.h"
#include "presentation/UserInterface.h"

#include <fstream>

#ifndef TARN_FAKE_GAME_CONTRACT
#error "TARN_FAKE_GAME_CONTRACT must name the contract script"
#endif

namespace
{
// Runs Python source in __main__: true when it set `ok` true; `report` is its `report` or
// the error's text.
bool RunPython(const std::string& source, std::string& report)
{
    // Both calls return borrowed references, so nothing here is released. The dictionary belongs
    // to __main__ and outlives the call.
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    // Reset first, so a script that never sets `ok` reads as failed and does not inherit the value
    // of an earlier run.
    PyDict_SetItemString(globals, "ok", Py_False);
    PyObject* result = PyRun_String(source.c_str(), Py_file_input, globals, globals);
    if (!result)
    {
        PyObject *type, *value, *traceback;
        // Fetching clears Python's error state and hands over three owned references, some of
        // which may be null; hence the Py_XDECREF calls below.
        PyErr_Fetch(&type, &value, &traceback);
        PyObject* text = value ? PyObject_Str(value) : nullptr;
        // The UTF-8 buffer belongs to `text`, so it is copied into `report` before `text` is
        // released.
        report = text && PyUnicode_AsUTF8(text) ? PyUnicode_AsUTF8(text) : "error";
        // Turning the error into text can itself raise, for instance on a lone surrogate. That
        // second error must not leak into the next Python call.
        PyErr_Clear();
        Py_XDECREF(text);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return false;
    }
    Py_DECREF(result);
    // Borrowed references again, null when the name is missing; a missing `ok` counts as false.
    PyObject* okObject = PyDict_GetItemString(globals, "ok");
    PyObject* reportObject = PyDict_GetItemString(globals, "report");
    report = reportObject && PyUnicode_Check(reportObject) ? PyUnicode_AsUTF8(reportObject) : "";
    return okObject && PyObject_IsTrue(okObject);
}

// A headless game with the UI library beside it, stopped in the interface's order.
class ScriptedDocumentGameTest : public GameTest
{
protected:
    void SetUp() override
    {
        // The game comes first because it brings up the interpreter, which the script host created
        // last depends on.
        GameTest::SetUp();
        ASSERT_TRUE(ScriptHost::IsReady());
        ui.Begin();
        host = std::make_unique<ui::python::PythonScriptHost>();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the UI side ends while the game is still there.
        ui.End(host);
        GameTest::TearDown();
    }

    // The library fixture's start and stop without its test case.
    struct Library : ui::test::UIFixture
    {
        using UIFixture::context;
        using UIFixture::WriteFile;
        // The fixture is a test case class with a pure virtual body. The empty override lets it be
        // an ordinary member, started and stopped by hand.
        void TestBody() override {}
        void Begin() { Start(800, 600, false); }
        // The host is passed by reference so that it can be destroyed in the middle: after the
        // context has let go of its documents, whose scripts may still need it, and before the
        // library stops.
        void End(std::unique_ptr<ui::python::PythonScriptHost>& scripts)
        {
            // TearDown also runs when SetUp gave up early, and then there is no context to
            // release.
            if (context)
                context->RemoveReference();
            context = nullptr;
            scripts.reset();
            Stop();
        }
    } ui;
    std::unique_ptr<ui::python::PythonScriptHost> host;
};
}

TEST_F(ScriptedDocumentGameTest, FakeGameKeepsTheRealModulesNames)
{
    std::string report;
    // run_path returns the script's globals, from which the Contract class is taken. The runner
    // writes to a string, so a failure shows the whole test log. An empty suite would also count
    // as successful, so the number of tests run is checked too; a test added to the contract needs
    // this 3 changed.
    const bool ok = RunPython("import io, runpy, unittest\n"
                              "stream = io.StringIO()\n"
                              "cases = runpy.run_path('" TARN_FAKE_GAME_CONTRACT "')\n"
                              "suite = unittest.defaultTestLoader.loadTestsFromTestCase(cases['Contract'])\n"
                              "result = unittest.TextTestRunner(stream=stream, verbosity=2).run(suite)\n"
                              "ok = result.wasSuccessful() and result.testsRun == 3\n"
                              "report = stream.getvalue()\n",
                              report);
    EXPECT_TRUE(ok) << report;
}

TEST_F(ScriptedDocumentGameTest, Latin1ConsoleBytesReachTheDocument)
{
    // Appended before the document loads, because its script reads the last console line,
    // lines[-1]. The single byte 0xE9 is not valid UTF-8, which makes this the hard case.
    game->userInterface->AppendConsole("caf\xe9 <b>&");
    const std::string path = ui.WriteFile("console_bytes.rml",
                                          "<rml><head><script>\n"
                                          "import game\n"
                                          "def show():\n"
                                          "    host = game.CRocketInterface.getSingleton()\n"
                                          "    lines = game.CUserInterface.getSingleton().GetConsoleText()\n"
                                          "    document.GetElementById('out').inner_rml = host.RemoveCode(lines[-1])\n"
                                          "</script></head>\n"
                                          "<body onload='show()'><p id='out'/></body></rml>");
    ui::ElementDocument* document = ui.context->LoadDocument(path.c_str());
    ASSERT_NE(document, nullptr);
    document->Show();
    ui.context->Update();
    ui::Element* out = document->GetElementById("out");
    ASSERT_NE(out, nullptr);
    // The byte 0xE9 went to Python as a lone surrogate and came back as the same byte, which
    // the library reads as Latin-1; the markup characters stayed text.
    EXPECT_EQ(std::string(out->GetInnerText().CString()), "caf\xc3\xa9 <b>&");
    // The caller holds a reference from LoadDocument and gives it back before TearDown releases
    // the context.
    document->RemoveReference();
}

TEST_F(ScriptedDocumentGameTest, ARaisingHandlerPrintsItsTracebackToTheConsoleOnce)
{
    // The button has two click listeners: the inline one raises, and `after` is added by the
    // script. The doubled backslash leaves the escape to Python, so the message holds the
    // character U+00E9, not a raw byte as in the test above.
    const std::string path = ui.WriteFile("raising.rml",
                                          "<rml><head><script>\n"
                                          "import game\n"
                                          "def after(event):\n"
                                          "    game.CUserInterface.getSingleton().AppendConsole('after ran')\n"
                                          "document.GetElementById('b').AddEventListener('click', after)\n"
                                          "</script></head>\n"
                                          "<body><button id='b' onclick=\"raise ValueError('caf\\xe9')\">B</button>"
                                          "</body></rml>");
    ui::ElementDocument* document = ui.context->LoadDocument(path.c_str());
    ASSERT_NE(document, nullptr);
    document->Show();
    ui.context->Update();
    // Loading may write to the console as well, so only lines past this count are examined.
    const size_t before = game->userInterface->GetConsoleText().size();
    // The handlers run inside this call; the console is read straight afterwards without another
    // Update.
    document->GetElementById("b")->Click();
    const std::deque<std::string>& text = game->userInterface->GetConsoleText();
    std::vector<std::string> added(text.begin() + long(before), text.end());
    int tracebacks = 0, errors = 0;
    for (const std::string& line : added)
    {
        tracebacks += line.find("Traceback") == 0;
        // The whole line must match, with U+00E9 as the two UTF-8 bytes C3 A9.
        errors += line == "ValueError: caf\xc3\xa9";
    }
    EXPECT_EQ(tracebacks, 1);
    EXPECT_EQ(errors, 1);
    // back() on an empty vector is undefined, so the test stops here if the click printed nothing.
    ASSERT_FALSE(added.empty());
    // The second listener still ran after the first had raised, and its line follows the complete
    // traceback.
    EXPECT_EQ(added.back(), "after ran");
    document->RemoveReference();
}
