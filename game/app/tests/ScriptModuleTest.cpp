// The module "game" inside a headless game object: the contract script, run by the real
// interpreter the game object started, and what the script leaves in the game.
#include <Python.h>

#include "HeadlessGame.h"

#include "app/ScriptHost.h"
#include "app/ScriptModule.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerBot.h"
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
    // The dictionary lives as long as the interpreter, so names one call defines (`game`, `g`,
    // `kept`) are there for the next. Later scripts in a test rely on this.
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    // Removes the `ok` of an earlier call, so a script that sets none counts as failed. Deleting a
    // missing key raises KeyError, which is cleared at once.
    PyDict_DelItemString(globals, "ok") == 0 || (PyErr_Clear(), true);
    PyObject* result = PyRun_String(source.c_str(), Py_file_input, globals, globals);
    bool ok = false;
    if (!result)
    {
        PyObject *type, *value, *traceback;
        // Fetching takes ownership of the three objects and clears the pending error. Nothing is
        // printed, so an exception raised here shows up in `report` and not in the console.
        PyErr_Fetch(&type, &value, &traceback);
        PyObject* text = value ? PyObject_Str(value) : nullptr;
        // Only the exception's value is turned into text, without its type: ValueError('bad
        // value') reports "bad value".
        report = text ? PyUnicode_AsUTF8(text) : "error";
        Py_XDECREF(text);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
    }
    else
    {
        Py_DECREF(result);
        // PyDict_GetItemString returns borrowed references, or null without an error for a missing
        // key, so neither object is released.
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
        // A fatal failure in SetUp makes gtest skip the test body, so no script runs on an
        // interpreter that is not ready.
        ASSERT_TRUE(ScriptHost::IsReady());
        std::filesystem::create_directories(dir.File("maps"));
        // Maps are looked up and saved in the run directory from here on, which keeps the tests
        // away from the real map folder.
        game->world->SetMapsDirectory(dir.File("maps"));
    }
};
}

TEST_F(ScriptModuleTest, ContractScript)
{
    // The lone byte E9 is not valid UTF-8. It crosses into Python as the surrogate U+DCE9 (DC00 +
    // E9) and must come back as the same byte.
    game->SetPlayerName("Jos\xe9", false);
    game->userInterface->AppendConsole("seen by Jos\xe9");
    std::string report;
    // run_path returns the contract script's globals, from which the TestCase classes are
    // gathered. It does not run the script under the name __main__, so a main guard in it stays
    // inactive. An empty suite counts as successful in unittest, hence the extra check that
    // testsRun is above 0.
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
    // Files the contract script leaves behind, looked for in the folder chosen in SetUp.
    EXPECT_TRUE(std::filesystem::exists(dir.File("maps/saved.map")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("maps/kept.map")));
}

TEST_F(ScriptModuleTest, PrintedTextAndTracebacksReachTheConsole)
{
    std::string report;
    // The text 'one\ntwo' and its closing newline arrive in two separate writes. The console must
    // still show just "one" and "two", with no piece lost and no blank line added.
    RunPython("print('from a script')\nimport sys\nsys.stderr.write('one\\ntwo')\nsys.stderr.write('\\n')\n", report);
    // RunPython fetches this error itself, so it adds no console line and the last three lines
    // remain those of the first script.
    RunPython("raise ValueError('bad value')", report);
    const std::deque<std::string>& text = game->userInterface->GetConsoleText();
    // Stepping back three entries from the end is valid only with at least three lines, so this
    // check has to be fatal.
    ASSERT_GE(text.size(), 3u);
    const std::vector<std::string> lines(text.end() - 3, text.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"from a script", "one", "two"}));
    EXPECT_EQ(report, "bad value");
}

TEST_F(ScriptModuleTest, ManagersGoneRaiseInsteadOfReachingFreedObjects)
{
    std::string report;
    // Leaves `kept` and `mode` in __main__, where they outlive this call and the game object.
    ASSERT_TRUE(RunPython("import game\n"
                          "kept = game.CGame.getSingleton()\n"
                          "mode = kept.GetGameMode()\n"
                          "ok = kept.timeLimit == 30\n"
                          "report = ''\n",
                          report));
    // Destroys the game while the interpreter keeps running, so the next script can use the
    // references it still holds.
    game.reset();
    // The first lambda goes through a reference obtained earlier, the others ask for the singleton
    // anew; both ways must raise. `mode` is different: the game mode object remains readable after
    // the game is gone.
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
    // AddEntity hands back a pointer to the base type. The static cast is valid because the object
    // was created as a CPlayer on this very line.
    boost::shared_ptr<CPlayer> player = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
    player->SetName("Jos\xe9");
    player->SetTeam(NEUTRAL);
    boost::python::object handle(script::PlayerHandle{player});
    // The dictionary takes a reference of its own, so the Python object lives on in __main__ as
    // `kept`, next to the one `handle` holds.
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
    // The game's share goes first and the local one next. Since both Python references still exist
    // at that point, an expired `watch` proves that they own nothing.
    game->RemoveEntity(player.get());
    player.reset();
    ASSERT_TRUE(watch.expired());
    // `kept` was bound by the test, not by a script, and is still found in __main__. Each property
    // access has to notice the missing player, hence two equal messages.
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

// Bots through the module while the match runs frame by frame: AddBot's default skill, the side
// each mode gives, the list's entries, and references a script keeps after RemoveBot.
TEST_F(ScriptModuleTest, BotsJoinAndLeaveThroughTheModule)
{
    // SetUp pointed the map folder at the run directory, which starts without this map, so SetMap
    // would not find it there.
    std::filesystem::copy_file(std::string(TARN_RUN_DIR) + "/media/maps/dm-firstblood.map",
                               dir.File("maps/dm-firstblood.map"));
    // Names are handed out in order: the first bot becomes Jos\xe9, the second Beta, each behind a
    // prefix for its skill.
    game->botNames = {"Jos\xe9", "Beta"};
    std::string report;
    // `g` stays in __main__ and is used by all the later scripts of this test.
    ASSERT_TRUE(RunPython("import game\n"
                          "g = game.CGame.getSingleton()\n"
                          "g.SetGameMode(game.MODE.TDM)\n"
                          "ok = g.SetMap('dm-firstblood')\n"
                          "g.SetGameState(game.STATE.PLAY)\n"
                          "report = ''\n",
                          report))
        << report;
    ASSERT_EQ(game->GetGameState(), PLAY);
    ASSERT_EQ(game->GetGameMode()->GetGameModeType(), TDM);
    FrameAfter(0);

    // Team deathmatch: a MEDIUM bot on the side asked for.
    EXPECT_TRUE(RunPython("g.AddBot(game.TEAM.BLUE)\n"
                          "bots = g.GetBots()\n"
                          "kept = bots[0]\n"
                          "bot = kept.get()\n"
                          "seen = (len(bots), type(bot).__name__, isinstance(bot, game.CPlayer), bot.team, bot.name)\n"
                          "ok = seen == (1, 'CPlayerBot', True, game.TEAM.BLUE, '[Average] Jos\\udce9')\n"
                          "report = repr(seen)\n",
                          report))
        << report;
    // The same bot seen from C++. Stiffness 3 and noise 15 are the values of the MEDIUM skill that
    // AddBot falls back on when the script names none.
    std::vector<boost::shared_ptr<CPlayerBot>> bots = game->GetBots();
    ASSERT_EQ(bots.size(), 1u);
    EXPECT_EQ(bots[0]->GetName(), "[Average] Jos\xe9");
    EXPECT_EQ(bots[0]->team, BLUE);
    EXPECT_FLOAT_EQ(bots[0]->aimStiffness, 3.0f);
    EXPECT_FLOAT_EQ(bots[0]->aimNoise, 15.0f);
    EXPECT_FALSE(bots[0]->IsStatic());
    const boost::weak_ptr<CPlayerBot> watch = bots[0];
    // Drops the test's own share; with it `watch` could not expire after RemoveBot.
    bots.clear();
    // Sixty frames of 16 let the bot take part in the running match, so the checks below cover
    // more than its creation.
    for (int step = 0; step < 60; ++step)
        FrameAfter(16);
    ASSERT_FALSE(watch.expired());
    EXPECT_TRUE(watch.lock()->IsAlive());

    // A second bot; the list's entries compare by the bot they refer to.
    EXPECT_TRUE(RunPython("g.AddBot(game.TEAM.RED, game.SKILL.HARD)\n"
                          "bots = g.GetBots()\n"
                          "other = bots[1].get()\n"
                          "seen = (len(bots), kept in bots, len(bots[0:1]), kept in bots[1:], other.team, other.name)\n"
                          "ok = seen == (2, True, 1, False, game.TEAM.RED, '[Leet] Beta')\n"
                          "removed = g.RemoveBot(game.TEAM.BLUE)\n"
                          "ok = ok and removed is True\n"
                          "report = repr((seen, removed))\n",
                          report))
        << report;
    FrameAfter(16);
    // `kept` and `bot` still exist in Python here, so the bot's end shows that script references
    // do not prolong its life. One frame is run first, and nothing is claimed about the moment
    // directly after RemoveBot.
    EXPECT_TRUE(watch.expired());

    // The removed bot's kept references raise; the list no longer holds it.
    EXPECT_TRUE(RunPython("results = []\n"
                          "for call in (lambda: kept.get(), lambda: bot.name, lambda: bot.team):\n"
                          "    try:\n"
                          "        call()\n"
                          "        results.append('reached')\n"
                          "    except RuntimeError as error:\n"
                          "        results.append(str(error))\n"
                          "seen = (results, kept in g.GetBots(), [b.get().name for b in g.GetBots()])\n"
                          "ok = seen == (['the bot no longer exists'] + ['the player no longer exists'] * 2, False,\n"
                          "              ['[Leet] Beta'])\n"
                          "report = repr(seen)\n",
                          report))
        << report;
    FrameAfter(16);

    // Removal by name, then deathmatch: whatever side is asked for, a bot joins NEUTRAL.
    EXPECT_TRUE(RunPython("seen = [g.RemoveBot('[Leet] Beta'), g.RemoveBot('nobody'), len(g.GetBots())]\n"
                          "g.SetGameMode(game.MODE.DM)\n"
                          "for team in (game.TEAM.BLUE, game.TEAM.RED, game.TEAM.NONE):\n"
                          "    g.AddBot(team)\n"
                          "seen.append([b.get().team for b in g.GetBots()])\n"
                          "ok = seen == [True, False, 0, [game.TEAM.NEUTRAL] * 3]\n"
                          "report = repr(seen)\n",
                          report))
        << report;
    // Runs the new mode for a while, so a side that changed only during play would be noticed too.
    for (int step = 0; step < 30; ++step)
        FrameAfter(16);
    EXPECT_EQ(game->GetGameMode()->GetGameModeType(), DM);
    for (const boost::shared_ptr<CPlayerBot>& bot : game->GetBots())
        EXPECT_EQ(bot->team, NEUTRAL);
    // Three bots join although botNames holds two names: the list does not limit their number.
    EXPECT_EQ(game->GetBots().size(), 3u);
}
