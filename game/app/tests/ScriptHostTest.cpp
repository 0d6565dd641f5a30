// The script host's start-up and imports. The interpreter starts once per process, so every
// case runs in a process of its own (a death-test child).
#include <Python.h>

#include "HeadlessGame.h"

#include "app/ScriptHost.h"
#include "presentation/UserInterface.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
// Everything written to the process's standard error while `body` runs.
std::string CaptureStandardError(const std::function<void()>& body)
{
    // mkstemp writes the real name over the X's, so this must be a writable array; the same name
    // later serves to reopen and remove the file.
    char path[] = "/tmp/tarn-stderr-XXXXXX";
    const int file = mkstemp(path);
    // Text still buffered goes to the real standard error first; after the swap it would land in
    // the capture.
    fflush(stderr);
    // The swap is made on descriptor 2 itself, so output of the interpreter, of C stdio and of C++
    // streams is caught alike. The duplicate is the way back to the original.
    const int saved = dup(2);
    dup2(file, 2);
    body();
    // Flushed again while descriptor 2 still points at the file, otherwise late text would escape
    // the capture.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    // A fresh stream opened by name reads from the start; the closed descriptor stood at the end
    // of what was written.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    return text.str();
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes after the whole match, so overlapping hits count once: "aa" in "aaaa"
    // gives 2. `part` must not be empty, since the step would then be 0 and the loop would not
    // end.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A Python expression's value as text ("<error>" when it raised).
std::string Evaluate(const std::string& expression)
{
    // Both calls return borrowed references, so nothing is released here. The interpreter must
    // already be running.
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    // Py_eval_input takes one expression and no statements, which is why the cases write
    // __import__('sys') instead of an import line.
    PyObject* value = PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
    if (!value)
    {
        // A pending error left set would disturb the next call into the interpreter.
        PyErr_Clear();
        return "<error>";
    }
    PyObject* text = PyObject_Str(value);
    // The UTF-8 buffer belongs to `text`, so it is copied into the string before the reference is
    // dropped.
    std::string result = text ? PyUnicode_AsUTF8(text) : "<error>";
    Py_XDECREF(text);
    Py_DECREF(value);
    return result;
}

void WriteScript(const TestRunDirectory& dir, const std::string& name, const std::string& source)
{
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before an interpreter looks for it. An existing script of that name is replaced.
    std::ofstream(dir.File("python/lib/" + name + ".py")) << source;
}

// The client's last start-up step (main menu, then "autoexec") on the headless game object.
class HeadlessClientStart : public HeadlessGame
{
public:
    // The qualified calls bypass virtual dispatch; an unqualified PostInitialise() would call this
    // override again without end.
    void PostInitialise() override
    {
        HeadlessGame::PostInitialise();
        CGame::PostInitialise();
    }
};

// Runs the case in a child process of its own; the child's gtest failures make it exit 1.
#define IN_OWN_PROCESS(body)                                                                   \
    EXPECT_EXIT(                                                                               \
        {                                                                                      \
            body();                                                                            \
            std::exit(::testing::Test::HasFailure() ? 1 : 0);                                  \
        },                                                                                     \
        ::testing::ExitedWithCode(0), "")

class ScriptHostTest : public ::testing::Test
{
protected:
    // In this style the child runs the test binary afresh instead of carrying on from a fork of
    // the parent, so it inherits no interpreter state.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
}

TEST_F(ScriptHostTest, WithoutRocketOneTracebackNoGameAndStartUpContinues)
{
    IN_OWN_PROCESS([] {
        TestRunDirectory dir;
        // Has to precede Setup, because the imports it affects run in there.
        ScriptHost::SetRocketModuleIncluded(false);
        HeadlessGame game;
        bool setUp = false;
        const std::string errors = CaptureStandardError([&] { setUp = game.Setup(false); });
        EXPECT_TRUE(setUp);
        EXPECT_FALSE(ScriptHost::IsReady());
        EXPECT_EQ(Count(errors, "ModuleNotFoundError: No module named 'rocket'"), 1u) << errors;
        EXPECT_EQ(Count(errors, "Traceback"), 1u) << errors;
        // Evaluate still works although IsReady is false: the interpreter runs, and only the
        // imports stopped at the first failure. That is why neither later module is loaded and a
        // single traceback appears.
        EXPECT_EQ(Evaluate("'game' in __import__('sys').modules"), "False");
        EXPECT_EQ(Evaluate("'capture_output' in __import__('sys').modules"), "False");
        EXPECT_TRUE(game.world && game.userInterface && game.miniMap);
    });
}

TEST_F(ScriptHostTest, WithoutCaptureOutputTheGameModuleExists)
{
    IN_OWN_PROCESS([] {
        TestRunDirectory dir;
        std::filesystem::remove(dir.File("python/lib/capture_output.py"));
        bool started = false;
        // Started without any game object, so readiness here depends on the interpreter and the
        // "game" module alone.
        const std::string errors = CaptureStandardError([&] { started = ScriptHost::StartScripting("./rocket:./python/lib:"); });
        EXPECT_TRUE(started);
        EXPECT_TRUE(ScriptHost::IsReady());
        EXPECT_EQ(Count(errors, "No module named 'capture_output'"), 1u) << errors;
        // `.real` gives the enum value as a plain integer, whose text is the number.
        EXPECT_EQ(Evaluate("__import__('game').TEAM.RED.real"), "2");
    });
}

TEST_F(ScriptHostTest, SearchPathHasThePrefixThenTheDefaultPathUncut)
{
    IN_OWN_PROCESS([] {
        TestRunDirectory dir;
        // Both variables are set before the start, since Python reads them while initialising, if
        // it reads them at all.
        setenv("PYTHONPATH", "/tmp/tarn-not-ours", 1);
        setenv("PYTHONHOME", "/tmp/tarn-not-ours", 1);
        const std::string longEntry = "./" + std::string(3000, 'x');
        // A failed ASSERT leaves only the lambda; the macro then still reaches std::exit and
        // reports the failure as exit code 1.
        ASSERT_TRUE(ScriptHost::StartScripting((longEntry + ":./python/lib:").c_str()));
        // The entry is 3002 characters long, "./" plus 3000; any fixed buffer that cut it would
        // show in the length.
        EXPECT_EQ(Evaluate("len(__import__('sys').path[0])"), std::to_string(longEntry.size()));
        EXPECT_EQ(Evaluate("__import__('sys').path[1]"), "./python/lib");
        // The prefix ends in a colon. The empty piece behind it must not become a path entry,
        // because Python takes '' as the current directory.
        EXPECT_EQ(Evaluate("'' in __import__('sys').path or __import__('os').getcwd() in __import__('sys').path"), "False");
        EXPECT_EQ(Evaluate("any('tarn-not-ours' in p for p in __import__('sys').path)"), "False");
        EXPECT_EQ(Evaluate("__import__('sys').getfilesystemencoding()"), "utf-8");
        EXPECT_EQ(Evaluate("[p for p in __import__('sys').path if 'packages' in p]"), "[]");
        // The standard library stays importable behind the long entry.
        EXPECT_TRUE(ScriptHost::ImportPythonModule("json"));
        EXPECT_EQ(Evaluate("__import__('json').dumps([1])"), "[1]");
        EXPECT_TRUE(ScriptHost::IsReady());
    });
}

TEST_F(ScriptHostTest, MinimapAndCompositorsRaiseWhileTheFirstImportsRun)
{
    IN_OWN_PROCESS([] {
        TestRunDirectory dir;
        // Replaces the capture_output script that start-up imports, so the probe runs at exactly
        // that moment. It also touches an attribute, so an error from the lookup or from using its
        // result is recorded.
        WriteScript(dir, "capture_output",
                    "import game\n"
                    "outcomes = []\n"
                    "for manager in (game.CMiniMap, game.CCompositorEffects):\n"
                    "    try:\n"
                    "        manager.getSingleton().__class__\n"
                    "        outcomes.append('reached')\n"
                    "    except RuntimeError as error:\n"
                    "        outcomes.append(str(error))\n");
        HeadlessGame game;
        ASSERT_TRUE(game.Setup(false));
        // The module is already in sys.modules, so this reads the outcomes stored during start-up
        // and does not run the probe again.
        EXPECT_EQ(Evaluate("__import__('capture_output').outcomes"),
                  "['CMiniMap does not exist', 'CCompositorEffects does not exist']");
        // Once start-up is over both exist.
        EXPECT_EQ(Evaluate("__import__('game').CMiniMap.getSingleton().__class__.__name__"), "CMiniMap");
    });
}

// A failing "autoexec" prints its traceback into the console and the client stays in its
// main menu; a script's SystemExit does not end the program either.
TEST_F(ScriptHostTest, FailingAutoexecPrintsItsTracebackAndTheMenuStays)
{
    const struct
    {
        const char* source;
        const char* lastLine;
    } cases[] = {
        {"x = 1\nraise ValueError('autoexec failed')\n", "ValueError: autoexec failed"},
        {"import sys\nsys.exit(3)\n", "SystemExit: 3"},
        {"def broken(:\n", "SyntaxError: invalid syntax"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        IN_OWN_PROCESS([&] {
            TestRunDirectory dir;
            WriteScript(dir, "autoexec", c.source);
            // A plain HeadlessGame would not do here: this class adds the step that runs
            // "autoexec".
            HeadlessClientStart game;
            ASSERT_TRUE(game.Setup(false));
            EXPECT_EQ(game.GetGameState(), MAIN_MENU);
            const std::deque<std::string>& text = game.userInterface->GetConsoleText();
            ASSERT_FALSE(text.empty());
            // The exception line ends a traceback, so finding it last also shows that nothing was
            // printed after it.
            EXPECT_EQ(text.back(), c.lastLine);
            // rfind from position 0 tests for a prefix. Source that does not compile never runs a
            // frame, so the traceback header is not demanded for it.
            if (std::string(c.lastLine).rfind("SyntaxError", 0) != 0)
            {
                EXPECT_NE(std::find(text.begin(), text.end(), "Traceback (most recent call last):"), text.end());
            }
        });
    }
}

TEST_F(ScriptHostTest, AutoexecDrivesTheGameThroughTheModule)
{
    IN_OWN_PROCESS([] {
        TestRunDirectory dir;
        WriteScript(dir, "autoexec",
                    "import game\n"
                    "game.CUserInterface.getSingleton().ParseConsoleInput('time_limit 12')\n"
                    "game.CGame.getSingleton().Quit()\n");
        HeadlessClientStart game;
        ASSERT_TRUE(game.Setup(false));
        EXPECT_EQ(game.timeLimit, 12);
        // Quit only leaves a request behind; Setup still returns and the game can be inspected
        // afterwards.
        EXPECT_TRUE(game.IsQuitRequested());
        // The message being last also shows that the script ended without a traceback. The 30 is
        // the limit in force before the command.
        EXPECT_EQ(game.userInterface->GetConsoleText().back(), "time_limit changed from \"30\" to \"12\"");
    });
}
