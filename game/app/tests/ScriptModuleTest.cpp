// The module "game" inside a headless game object: the contract script, run by the real
// interpreter the game object started, and what the script leaves in the game.
#include <Python.h>

#include "HeadlessGame.h"

#include "app/ScriptHost.h"
#include "app/ScriptModule.h"
#include "gameplay/Player.h"
#include "presentation/UserInterface.h"

#include <filesystem>

#ifndef TARN_SCRIPT_CONTRACT
#error "TARN_SCRIPT_CONTRACT must name the contract script"
#endif

namespace
{
// Runs Python source in __main__: true when it set `ok` true; `report` is its `report` or
// the text of the error it raised.
bool RunPython(const std::string& source, std::string& report)
{
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyDict_DelItemString(globals, "ok") == 0 || (PyErr_Clear(), true);
    PyObject* result = PyRun_String(source.c_str(), Py_file_input, globals, globals);
    bool ok = false;
    if (!result)
    {
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        PyObject* text = value ? PyObject_Str(value) : nullptr;
        report = text ? PyUnicode_AsUTF8(text) : "error";
        Py_XDECREF(text);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
    }
    else
    {
        Py_DECREF(result);
        PyObject* okObject = PyDict_GetItemString(globals, "ok");
        PyObject* reportObject = PyDict_GetItemString(globals, "report");
        ok = okObject && PyObject_IsTrue(okObject);
        report = reportObject && PyUnicode_Check(reportObject) ? PyUnicode_AsUTF8(reportObject) : "";
    }
    return ok;
}

class ScriptModuleTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(ScriptHost::IsReady());
        std::filesystem::create_directories(dir.File("maps"));
        game->world->SetMapsDirectory(dir.File("maps"));
    }
};
}

TEST_F(ScriptModuleTest, ContractScript)
{
    game->SetPlayerName("Jos\xe9", false);
    game->userInterface->AppendConsole("seen by Jos\xe9");
    std::string report;
    const bool ok = RunPython("import io, runpy, unittest\n"
                              "stream = io.StringIO()\n"
                              "cases = runpy.run_path('" TARN_SCRIPT_CONTRACT "')\n"
                              "suite = unittest.TestSuite()\n"
                              "for value in list(cases.values()):\n"
                              "    if isinstance(value, type) and issubclass(value, unittest.TestCase):\n"
                              "        suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(value))\n"
                              "result = unittest.TextTestRunner(stream=stream, verbosity=2).run(suite)\n"
                              "ok = result.wasSuccessful() and result.testsRun > 0\n"
                              "report = stream.getvalue()\n",
                              report);
    EXPECT_TRUE(ok) << report;
    // The name went out and came back byte for byte.
    EXPECT_EQ(game->GetPlayerName(), "Jos\xe9");
    EXPECT_TRUE(std::filesystem::exists(dir.File("maps/saved.map")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("maps/kept.map")));
}

TEST_F(ScriptModuleTest, PrintedTextAndTracebacksReachTheConsole)
{
    std::string report;
    RunPython("print('from a script')\nimport sys\nsys.stderr.write('one\\ntwo')\nsys.stderr.write('\\n')\n", report);
    RunPython("raise ValueError('bad value')", report);
    const std::deque<std::string>& text = game->userInterface->GetConsoleText();
    ASSERT_GE(text.size(), 3u);
    const std::vector<std::string> lines(text.end() - 3, text.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"from a script", "one", "two"}));
    EXPECT_EQ(report, "bad value");
}

TEST_F(ScriptModuleTest, ManagersGoneRaiseInsteadOfReachingFreedObjects)
{
    std::string report;
    ASSERT_TRUE(RunPython("import game\n"
                          "kept = game.CGame.getSingleton()\n"
                          "mode = kept.GetGameMode()\n"
                          "ok = kept.timeLimit == 30\n"
                          "report = ''\n",
                          report));
    game.reset();
    EXPECT_TRUE(RunPython("import game\n"
                          "results = []\n"
                          "for call in (lambda: kept.timeLimit, lambda: game.CGame.getSingleton(),\n"
                          "             lambda: game.CUserInterface.getSingleton().GetConsoleText()):\n"
                          "    try:\n"
                          "        call()\n"
                          "        results.append('reached')\n"
                          "    except RuntimeError as error:\n"
                          "        results.append(str(error))\n"
                          "ok = results == ['CGame does not exist', 'CGame does not exist',\n"
                          "                 'CUserInterface does not exist'] and mode.gameMode == game.MODE.DM\n"
                          "report = repr(results)\n",
                          report))
        << report;
}

TEST_F(ScriptModuleTest, AKeptPlayerRaisesOnceThePlayerIsGone)
{
    boost::shared_ptr<CPlayer> player = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
    player->SetName("Jos\xe9");
    player->SetTeam(NEUTRAL);
    boost::python::object handle(script::PlayerHandle{player});
    PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "kept", handle.ptr());
    std::string report;
    EXPECT_TRUE(RunPython("import game\n"
                          "ok = (kept.name, kept.team) == ('Jos\\udce9', game.TEAM.NEUTRAL)\n"
                          "kept.name = 'Ann'\n"
                          "report = repr((kept.name, kept.team))\n",
                          report))
        << report;
    EXPECT_EQ(player->GetName(), "Ann");
    // The script's handle does not keep the player: removing it from the game ends it.
    const boost::weak_ptr<CPlayer> watch = player;
    game->RemoveEntity(player.get());
    player.reset();
    ASSERT_TRUE(watch.expired());
    EXPECT_TRUE(RunPython("results = []\n"
                          "for call in (lambda: kept.name, lambda: kept.team):\n"
                          "    try:\n"
                          "        call()\n"
                          "        results.append('reached')\n"
                          "    except RuntimeError as error:\n"
                          "        results.append(str(error))\n"
                          "ok = results == ['the player no longer exists'] * 2\n"
                          "report = repr(results)\n",
                          report))
        << report;
}
