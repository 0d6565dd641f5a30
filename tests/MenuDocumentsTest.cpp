// The menus' documents with their scripts, on the UI library without a window and the fake
// module "game": every document loads at two sizes with the ids the game looks up, each
// entry calls what it promises, game text stays text, and pictures of each document.
#include "ScriptedUI.h"

#include "ZEL/Core/DataSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ui;

namespace
{
// The build has to define the macro as a string literal. The path is also pasted into a
// single-quoted Python raw string in Prepare, so it must hold no single quote.
const std::string kDocuments = TARN_MENU_DOCUMENTS;

// One row of expectations for a document. An id goes in elements when it may be hidden or without
// height at the defaults, since those are only looked up; an id goes in shown when its box can be
// measured against the window.
struct DocumentCase
{
    const char* file;
    const char* id;
    // It is checked both ways: a counted document must record the increment on opening and the
    // decrement on closing, and an uncounted one must record neither.
    bool counted;                        // a dialog: counts as an open window
    std::vector<const char*> elements;   // ids that must exist
    std::vector<const char*> shown;      // ids shown inside the window at the main menu's defaults
};

// The table is built on the first call and shared by reference afterwards. A new document needs a
// row here to be covered by the load test.
const std::vector<DocumentCase>& Documents()
{
    // The split follows the state that Prepare sets up. In the main menu, for example, "resume"
    // and "leave" stand under elements because they have no height before a game, while "settings"
    // and "quit" stand under shown.
    static const std::vector<DocumentCase> documents = {
        {"splash_screen.rml", "splash", false,
         {"version", "player", "logo"}, {"singleplayer", "host", "join", "editor", "settings", "quit"}},
        {"main_menu.rml", "mainmenu", true,
         {"resume", "team", "bots", "gamemode", "map", "testmap", "leave"}, {"settings", "quit"}},
        {"load_map.rml", "loadmap", true, {"maps", "mapname", "mapsize", "mapauthor", "error"}, {"ok", "cancel"}},
        {"game_mode.rml", "gamemode", true,
         {"fraglimit", "tdmfraglimit", "capturelimit", "friendlyfire", "error"},
         {"ctf", "dm", "tdm", "timelimit", "ok", "cancel"}},
        {"start_server.rml", "startserver", true, {"error"},
         {"servername", "maxplayers", "password", "port", "ok", "cancel"}},
        {"join_game.rml", "joingame", true, {"error"},
         {"internet", "lan", "refresh", "servers", "address", "password", "join", "close"}},
        {"settings.rml", "settings", true,
         {"keys", "sensitivity", "looksensitivity", "invertmouse", "defaults", "renderoptions", "shadows", "showfps",
          "basicflash", "volume", "sounds", "ambient", "outputmode", "autoswitch", "shownames", "noblood", "maxdecals"},
         {"tab_player", "tab_controls", "tab_video", "tab_sound", "tab_game", "name", "hue", "preview", "ok",
          "cancel"}},
        {"addbot.rml", "addbot", true, {"teamrow", "team"}, {"skill", "add", "botlist", "close"}},
        {"edit_mode.rml", "editmode", false, {},
         {"new", "load", "save", "properties", "undo", "redo", "theme", "test", "minimap", "menu", "groups", "blocks",
          "preview", "status"}},
        {"save_map.rml", "savemap", true, {"error"}, {"mapname", "ok", "cancel"}},
        {"map_properties.rml", "mapproperties", true, {"error"},
         {"author", "width", "height", "shiftx", "shifty", "ok", "cancel"}},
        {"lightmaps_popup.rml", "lightmaps", true, {}, {"generate", "skip"}},
        {"select_team.rml", "selectteam", true, {}, {"blue", "red", "auto", "close"}},
        {"message_box.rml", "messagebox", true, {}, {"title", "message", "close"}},
        {"progress.rml", "progress", false, {}, {"progressbar"}},
        {"console.rml", "console", true, {}, {"output", "input"}},
        {"scoreboard.rml", "scoreboard", false, {}, {"title", "dmscores", "bluescores", "redscores", "spectatorscores"}},
    };
    return documents;
}

// A data source of fixed rows: column -> one value per row, for every table it is asked for.
class FixtureSource : public ZEL::Core::DataSource
{
public:
    // The tests never hand the object to a document, so the name is what ties it to a grid. In the
    // initialiser the moved argument is the parameter, not the member of the same name.
    FixtureSource(const char* name, std::vector<std::pair<std::string, std::vector<std::string>>> columns)
        : DataSource(name), columns(std::move(columns))
    {
    }
    // Fills the row in the order of the requested names, with exactly one value for each. For the
    // servers of the browser test, index 1 with the names "mapname" and "needpassword" gives
    // "ctf-two" and "0".
    void GetRow(std::vector<String>& row, const String&, int index, const std::vector<String>& names) override
    {
        row.clear();
        for (const String& name : names)
        {
            // Declared inside the loop so that an unknown column, or one with too few rows, yields
            // an empty string instead of the value of the column before it.
            std::string value;
            for (const auto& column : columns)
                if (column.first == name.CString() && index < (int)column.second.size())
                    value = column.second[index];
            row.push_back(value.c_str());
        }
    }
    // The first column decides the number of rows, so it should be as long as the others: a
    // shorter later column leaves empty cells, and surplus values in a longer one lie beyond the
    // count. The test for no columns keeps front() off an empty vector.
    int GetNumRows(const String&) override { return columns.empty() ? 0 : (int)columns.front().second.size(); }

private:
    std::vector<std::pair<std::string, std::vector<std::string>>> columns;
};

// Drives the documents as a player would, with pointer and key events sent to the context, and
// judges the result by the calls the fake game recorded. TakeCalls marks the start of a step: what
// it returns is dropped before an action and examined after it.
class MenuDocumentsTest : public python::test::ScriptedUIFixture
{
protected:
    // A fatal failure in here, also one inside Prepare, keeps the test body from running, so the
    // tests can rely on the search path and the fake's values.
    void SetUp() override
    {
        ScriptedUIFixture::SetUp();
        // The static makes the path go in once per process, while its result is still checked
        // before every test.
        static const bool onPath = python::test::AddSearchPath(kDocuments);
        ASSERT_TRUE(onPath);
        Prepare();
    }

    // The fake game as a fresh client at the main menu, with maps, bots and a console.
    void Prepare()
    {
        // Entries of results are plain values or callables that take the call's arguments. The
        // maps are deliberately listed out of order: sorted, they are "ctf-two", "dm-<b>",
        // "dm-firstblood", which the tests know as map0, map1 and map2. Action names carry their
        // index, so action 2 is "Left 2" and action 5 is "Back 5". Tests that start the UI anew
        // call this again, and run their own setup after it to override these values.
        ASSERT_EQ(python::test::RunPython(
                      "import game\n"
                      "game.fake.document_directory = r'" + kDocuments + "'\n"
                      "game.CUserInterface.getSingleton()._values['waitForKeyPress'] = -1\n"
                      "r = game.fake.results\n"
                      "r['CWorld.GetMapList'] = lambda: game.StringVector(['dm-firstblood', 'ctf-two', 'dm-<b>'])\n"
                      "def details(name):\n"
                      "    d = game.MAP_DETAILS(); d.width, d.height, d.author = 24, 16, 'Ada & Bo'; return d\n"
                      "r['CWorld.GetMapDetails'] = details\n"
                      "r['CWorld.GetCurrentMapName'] = 'dm-firstblood'\n"
                      "r['CWorld.GetBlockGroups'] = lambda: game.StringVector(['Walls', 'Floors'])\n"
                      "def types():\n"
                      "    m = game.StringBlockTypeMap()\n"
                      "    for name, group in (('Wall', 'Walls'), ('Pillar', 'Walls'), ('Floor', 'Floors')):\n"
                      "        t = game.BLOCK_TYPE(); t.group = group; m[name] = t\n"
                      "    return m\n"
                      "r['CWorld.GetBlockTypes'] = types\n"
                      "r['CInput.GetActionName'] = lambda a: ['Forward', 'Back', 'Left', 'Right'][a % 4] + ' %d' % a\n"
                      "r['CInput.GetKeyBindings'] = lambda a: game.StringVector(['W'] if a == 0 else [])\n"
                      "r['CUserInterface.GetConsoleText'] = lambda: game.StringVector("
                      "['Tarn 1.1.0', 'Loading <map> & more', 'bot Ann joined the game'])\n"),
                  "");
    }

    // RunPython returns the error text, which is empty on success. The source is printed with a
    // failure, because the snippets are put together at run time and the message alone would not
    // show which one ran.
    void Python(const std::string& source) { ASSERT_EQ(python::test::RunPython(source), "") << source; }

    // Tests compare the result with nullptr before using it, since a document that fails to load
    // is one of the outcomes they look for.
    ElementDocument* Open(const std::string& file) { return LoadFile(kDocuments + "/" + file); }

    // A shown document of the context by id (the fixture's last one is not always it).
    ElementDocument* Document(const std::string& id) { return context->GetDocument(id.c_str()); }

    // Clicks the middle of the element's box in whole pixels: left 100 and width 81 give 140.5,
    // cut to 140. The element has to be laid out and uncovered there, because the context decides
    // by position what is hit. Two calls with no change of the system time between them make a
    // double click.
    void Click(Element* element)
    {
        // Turns a wrong id into a test failure instead of a crash. The assertion leaves this
        // helper only, and the test goes on with the failure recorded.
        ASSERT_NE(element, nullptr);
        const int x = (int)(element->GetAbsoluteLeft() + element->GetOffsetWidth() / 2);
        const int y = (int)(element->GetAbsoluteTop() + element->GetOffsetHeight() / 2);
        // The move has to come before the press, which goes to whatever lies under the pointer at
        // that moment.
        context->ProcessMouseMove(x, y, 0);
        context->ProcessMouseButtonDown(0, 0);
        context->ProcessMouseButtonUp(0, 0);
        Frame();
    }

    // The click gives the field the focus, then the whole text arrives as one input. Existing text
    // is not removed, so callers blank the "value" attribute first. KI_UNKNOWN means that no key
    // follows the text.
    void Type(Element* field, const std::string& text, KeyIdentifier key = KI_UNKNOWN)
    {
        Click(field);
        context->ProcessTextInput(String(text.c_str()));
        if (key != KI_UNKNOWN)
            context->ProcessKeyDown(key, 0);
        Frame();
    }

    // The messages of the library since the last call that speak of a fault in a document.
    // Pictures count only where they are drawn (the rasteriser reads them, the recorder not).
    std::vector<std::string> TakeFaults()
    {
        // Messages are matched by fragments of their wording, so a changed phrase in the library
        // has to be followed here or its faults pass unnoticed.
        std::vector<std::string> faults;
        for (const std::string& m : system->messages)
        {
            // rfind with position 0 tests for a prefix. A message about an image is set aside when
            // no rasteriser runs, and also with one when it names an "RttTex" picture, which
            // stands for a render target and not for a file. With the rasteriser, any other image
            // that could not be read counts as a fault.
            const bool picture = m.rfind("Image ", 0) == 0 && (!raster || m.find("RttTex") != std::string::npos);
            if (!picture && (m.find("Ignored") != std::string::npos || m.find("could not") != std::string::npos ||
                                  m.find("refused") != std::string::npos || m.find("deeper") != std::string::npos))
                faults.push_back(m);
        }
        // The whole list goes, harmless messages included, so the next call judges only what was
        // logged in between.
        system->messages.clear();
        return faults;
    }

    // Compares whole strings, so an expected call must be spelt exactly as the fake records it,
    // with Python's quotes and constants: "CGame.showFPS = True" matches, "CGame.showFPS" does
    // not.
    static bool Has(const std::vector<std::string>& calls, const std::string& call)
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

// No lines give an empty string. Comparing the result with "" therefore checks that there were
// none, and prints them when there were.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
}

// Catches a document that does not load, runs a failing script, lacks an id the game or the
// tests look up, lays an entry outside a small window, or counts windows wrongly.
TEST_F(MenuDocumentsTest, EveryDocumentLoadsAtBothSizesWithItsIds)
{
    for (const Vector2i size : {Vector2i{800, 600}, Vector2i{1280, 720}})
    {
        // SetUp has already started a UI, so that one is stopped before another of the wanted size
        // starts. Prepare comes last because it talks to the running fake.
        StopScripted();
        StartScripted(size.x, size.y);
        Prepare();
        for (const DocumentCase& c : Documents())
        {
            // Names the document and the size in every failure below, which the loop would
            // otherwise leave unclear.
            SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(size.x) + "x" + std::to_string(size.y));
            ElementDocument* document = Open(c.file);
            ASSERT_NE(document, nullptr);
            // Positions and sizes are read further down, so the document gets a frame to run its
            // scripts and lay itself out first.
            Frame();
            EXPECT_EQ(TakeErrors(), "");
            EXPECT_EQ(Join(TakeFaults()), "");
            // The id has to be right from both sides: on the document itself, and in the context,
            // where it is the key for finding the document later.
            EXPECT_STREQ(document->GetId().CString(), c.id);
            EXPECT_EQ(context->GetDocument(c.id), document);
            for (const char* id : c.elements)
                EXPECT_NE(document->GetElementById(id), nullptr) << id;
            for (const char* id : c.shown)
            {
                Element* element = document->GetElementById(id);
                // Fatal, unlike the checks around it, because the element is used in the following
                // lines.
                ASSERT_NE(element, nullptr) << id;
                EXPECT_TRUE(element->IsVisible()) << id;
                // The whole box has to lie in the window, and touching the edge is allowed: at 800
                // wide, left 700 with width 100 gives 800 and passes, while width 101 fails.
                const float left = element->GetAbsoluteLeft(), top = element->GetAbsoluteTop();
                EXPECT_GE(left, 0) << id;
                EXPECT_GE(top, 0) << id;
                EXPECT_LE(left + element->GetOffsetWidth(), (float)size.x) << id;
                EXPECT_LE(top + element->GetOffsetHeight(), (float)size.y) << id;
            }
            // Entries of another state take no room: the main menu before a game.
            if (std::string(c.file) == "main_menu.rml")
                for (const char* id : {"resume", "team", "bots", "gamemode", "map", "testmap", "leave"})
                    EXPECT_EQ(document->GetElementById(id)->GetOffsetHeight(), 0) << id;
            // Taking the calls here also empties the record, so the list taken after closing
            // cannot contain the opening's calls.
            const std::vector<std::string> opened = TakeCalls();
            // Comparing two booleans covers both directions: a dialog that forgets to count fails,
            // and so does a splash screen that counts itself.
            EXPECT_EQ(Has(opened, "CRocketInterface.IncrementNumWindows()"), c.counted) << Join(opened);
            // The frame lets the close take effect before the calls are read. It also keeps this
            // document from lying over the next one.
            document->Close();
            Frame();
            const std::vector<std::string> closed = TakeCalls();
            EXPECT_EQ(Has(closed, "CRocketInterface.DecrementNumWindows()"), c.counted) << Join(closed);
            EXPECT_EQ(TakeErrors(), "");
        }
    }
}

// Catches an entry wired to the wrong call, or to none.
TEST_F(MenuDocumentsTest, EachEntryCallsTheGame)
{
    struct Case
    {
        const char* file;
        const char* setup;      // Python run before the document opens
        const char* element;    // clicked; a text field when text is given
        const char* text;       // typed into the element, then Return
        std::vector<const char*> calls;   // recorded, among others
    };
    // Expected values follow from the fake's defaults unless the row sets or types its own.
    // "example.org:6000", for example, must be split into the host and the port 6000, and the
    // author "Ada & Bo" comes from the map details in Prepare. Main menu rows first set a game
    // state, because those entries have no height before a game and could not be clicked.
    const Case cases[] = {
        {"splash_screen.rml", "", "singleplayer", nullptr, {"CUserInterface.SinglePlayer()"}},
        {"splash_screen.rml", "", "host", nullptr, {"CUserInterface.ShowStartServer()"}},
        {"splash_screen.rml", "", "join", nullptr, {"CRocketInterface.ShowWindow('join_game.rml', False)"}},
        {"splash_screen.rml", "", "editor", nullptr, {"CUserInterface.EnterMapEditor()"}},
        {"splash_screen.rml", "", "settings", nullptr, {"CRocketInterface.ShowWindow('settings.rml', False)"}},
        {"splash_screen.rml", "", "quit", nullptr, {"CGame.Quit()"}},
        {"lightmaps_popup.rml", "", "generate", nullptr, {"CGame.CreateLightMaps(True)"}},
        {"lightmaps_popup.rml", "", "skip", nullptr, {"CGame.CreateLightMaps(False)"}},
        {"console.rml", "", "input", "say hello", {"CUserInterface.ParseConsoleInput('say hello')"}},
        {"addbot.rml", "", "add", nullptr, {"CGame.AutoSelectTeam()", "CGame.AddBot(game.TEAM.NEUTRAL, game.SKILL.MEDIUM)"}},
        {"settings.rml", "", "cancel", nullptr, {"CInput.RestoreKeys()"}},
        {"settings.rml", "", "ok", nullptr, {"Root.saveConfig()"}},
        {"load_map.rml", "", "ok", nullptr, {"CGame.SetMap('dm-firstblood')", "CUserInterface.ShowNextMenu()"}},
        {"game_mode.rml", "", "ok", nullptr,
         {"CGame.SetGameMode(game.MODE.DM)", "CGame.timeLimit = 30", "CGame.friendlyFire = False",
          "CUserInterface.ShowNextMenu()"}},
        {"start_server.rml", "", "ok", nullptr,
         {"CNetwork.serverName = \"Player's Server\"", "CNetwork.serverPort = 5454", "CUserInterface.ShowNextMenu()"}},
        {"join_game.rml", "", "address", "example.org:6000",
         {"CNetwork.SetPassword('')", "CNetwork.Connect('example.org', 6000, 0)"}},
        {"join_game.rml", "", "refresh", nullptr, {"CMasterClient.GetListFromMasterServer()"}},
        {"main_menu.rml", "game.fake.results['CGame.GetGameState'] = game.STATE.PLAY", "leave", nullptr,
         {"CGame.SetGameState(game.STATE.MAIN_MENU)"}},
        {"main_menu.rml", "game.fake.results['CGame.GetGameState'] = game.STATE.PLAY", "bots", nullptr,
         {"CRocketInterface.ShowWindow('addbot.rml', False)"}},
        {"main_menu.rml", "game.fake.results['CGame.GetGameState'] = game.STATE.PLAY", "map", nullptr,
         {"CUserInterface.ShowLoadMap()"}},
        {"main_menu.rml", "game.fake.results['CGame.GetGameState'] = game.STATE.EDIT", "testmap", nullptr,
         {"CUserInterface.SinglePlayer()"}},
        {"select_team.rml", "game.CGame.getSingleton().GetGameMode().TeamGame = lambda: True", "red", nullptr,
         {"CGame.ChangeTeam(game.TEAM.RED)"}},
        {"edit_mode.rml", "", "undo", nullptr, {"CGame.UndoBlockOperation()"}},
        {"edit_mode.rml", "", "redo", nullptr, {"CGame.RedoBlockOperation()"}},
        {"edit_mode.rml", "", "load", nullptr, {"CUserInterface.ShowLoadMap()"}},
        {"edit_mode.rml", "", "test", nullptr, {"CUserInterface.SinglePlayer()"}},
        {"edit_mode.rml", "", "minimap", nullptr, {"CMiniMap.UpdateMiniMap()"}},
        {"save_map.rml", "", "mapname", "arena_2", {"CWorld.SaveMapToFile('arena_2')"}},
        {"map_properties.rml", "", "ok", nullptr, {"CWorld.SetAuthor('Ada & Bo')"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " #" + c.element);
        // The loop does not close the document itself. A new UI for each row keeps one left open
        // from catching the next row's click.
        StopScripted();
        StartScripted(800, 600);
        Prepare();
        // Runs after Prepare so that it can override the common values, and before the document
        // opens so that scripts reading the state on load see it. An empty string means no setup.
        if (*c.setup)
            Python(std::string("import game\n") + c.setup + "\n");
        ElementDocument* document = Open(c.file);
        ASSERT_NE(document, nullptr);
        // Drops the calls made while opening, otherwise an entry could pass on something the
        // document did by itself.
        TakeCalls();
        Element* element = document->GetElementById(c.element);
        ASSERT_NE(element, nullptr);
        // Rows with text need the field emptied first, as typing adds to what is there. The frame
        // in between lets the field take over the changed attribute.
        if (c.text)
        {
            // A field of the document: its text replaced by the typed one.
            element->SetAttribute("value", "");
            Frame();
            Type(element, c.text, KI_RETURN);
            // The console acts on Return alone. The other documents get a click on their
            // confirming button too, which is "join" in the server browser and "ok" elsewhere;
            // "join" is tried first and decides which.
            if (std::string(c.file) != "console.rml")
            {
                Element* confirm = document->GetElementById(document->GetElementById("join") ? "join" : "ok");
                Click(confirm);
            }
        }
        else
            Click(element);
        Frame();
        // Further calls are allowed beside the expected ones, and their order is not checked.
        const std::vector<std::string> calls = TakeCalls();
        for (const char* call : c.calls)
            EXPECT_TRUE(Has(calls, call)) << call << " not among\n" << Join(calls);
        EXPECT_EQ(TakeErrors(), "");
    }
}

// Catches game text that becomes markup: names with "<", ">" and "&" show as typed, and
// make no element.
TEST_F(MenuDocumentsTest, GameTextStaysText)
{
    // Set before the splash screen opens, because the greeting is read right after loading. The
    // name holds a complete tag and an ampersand, so both ways of misreading it would show.
    Python("import game\n"
           "game.CGame.getSingleton()._values['playerName'] = '<b>Eve</b> & co'\n");
    ElementDocument* splash = Open("splash_screen.rml");
    ASSERT_NE(splash, nullptr);
    EXPECT_STREQ(splash->GetElementById("player")->GetInnerText().CString(), "Playing as <b>Eve</b> & co");
    // The text check alone is not enough: had the name been parsed as markup, a "b" element would
    // exist in the document, and this search would find it.
    std::vector<Element*> bold;
    splash->GetElementsByTagName(bold, "b");
    EXPECT_TRUE(bold.empty());

    ElementDocument* maps = Open("load_map.rml");
    ASSERT_NE(maps, nullptr);
    // Collects the rows in document order with a bar after each, so one comparison covers the
    // names, their order and their number. "dm-<b>" comes before "dm-firstblood" because "<" sorts
    // before "f".
    std::string names;
    for (Element* row = maps->GetElementById("maps")->GetFirstChild(); row; row = row->GetNextSibling())
        names += std::string(row->GetInnerText().CString()) + "|";
    EXPECT_EQ(names, "ctf-two|dm-<b>|dm-firstblood|");
    EXPECT_STREQ(maps->GetElementById("mapauthor")->GetInnerText().CString(), "Ada & Bo");
    // Empties the list so that the second search is judged by itself.
    bold.clear();
    maps->GetElementsByTagName(bold, "b");
    EXPECT_TRUE(bold.empty());
    EXPECT_EQ(TakeErrors(), "");
}

// Catches a map that cannot be loaded closing the choice, and a double click that does not
// confirm.
TEST_F(MenuDocumentsTest, MapChoiceConfirmsByDoubleClickAndShowsAFailureInline)
{
    // The fake refuses just "ctf-two" and accepts every other map, so one document can show both
    // the failing and the successful path.
    Python("import game\ngame.fake.results['CGame.SetMap'] = lambda name: name != 'ctf-two'\n");
    ElementDocument* document = Open("load_map.rml");
    ASSERT_NE(document, nullptr);
    // Rows are numbered in sorted order, so "map0" is "ctf-two", although Prepare lists it second.
    Element* two = document->GetElementById("map0");
    ASSERT_NE(two, nullptr);
    TakeCalls();
    Click(two);
    Click(two);   // within the double-click time
    std::vector<std::string> calls = TakeCalls();
    // The map must have been tried and refused: the call is there, the next menu is not asked for,
    // the dialog is still open, and its error line names the map.
    EXPECT_TRUE(Has(calls, "CGame.SetMap('ctf-two')")) << Join(calls);
    EXPECT_FALSE(Has(calls, "CUserInterface.ShowNextMenu()")) << Join(calls);
    EXPECT_EQ(context->GetDocument("loadmap"), document);
    EXPECT_NE(std::string(document->GetElementById("error")->GetInnerText().CString()).find("ctf-two"),
              std::string::npos);

    // The clock stands still unless a test moves it forward like this. Without the jump, the next
    // click could be paired with the earlier ones.
    system->time += 5;   // a new pair of clicks
    Click(document->GetElementById("map2"));
    Click(document->GetElementById("map2"));
    calls = TakeCalls();
    EXPECT_TRUE(Has(calls, "CGame.SetMap('dm-firstblood')")) << Join(calls);
    EXPECT_TRUE(Has(calls, "CUserInterface.ShowNextMenu()")) << Join(calls);
    // A null result shows that the successful choice closed the dialog, the counterpart of the
    // check after the refused map.
    EXPECT_EQ(context->GetDocument("loadmap"), nullptr);
    EXPECT_EQ(TakeErrors(), "");
}

// Catches the server browser's and the host form's labels sitting off their fields (an empty
// field dropped onto the label's baseline), fields of different widths, a lock icon off the middle of its row or away
// from its column's title, and a refresh button off the tabs' line.
TEST_F(MenuDocumentsTest, ServerBrowserLinesUpItsLabelsFieldsAndLocks)
{
    // Has to exist before the document opens and to live until the test ends, since the grid asks
    // it for rows. The password column 1, 0, 1 gives two rows with a lock and one without, which
    // serves as the reference below.
    FixtureSource servers("servers", {{"servername", {"Ann's arena", "LAN party", "Night games"}},
                                      {"mapname", {"dm-firstblood", "ctf-two", "tdm-yard"}},
                                      {"numplayers", {"3", "0", "7"}},
                                      {"maxplayers", {"8", "16", "8"}},
                                      {"needpassword", {"1", "0", "1"}}});
    ElementDocument* document = Open("join_game.rml");
    ASSERT_NE(document, nullptr);
    // Several frames, not one, give the grid time to fetch its rows and lay them out before
    // anything is measured.
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    // Middles are compared because label and field differ in height: a field at 100 of height 24
    // and a label at 104 of height 16 both have their middle at 112.
    const auto middle = [](Element* e) { return e->GetAbsoluteTop() + e->GetOffsetHeight() / 2; };

    // One field empty, one holding text: each label's middle is its field's.
    Element* address = document->GetElementById("address");
    Element* password = document->GetElementById("password");
    ASSERT_TRUE(address && password);
    // Only the address gets text; the password stays empty, so the loop below meets a field in
    // each state.
    address->SetAttribute("value", "example.org:6000");
    Frame();
    for (Element* field : {address, password})
    {
        SCOPED_TRACE(field->GetId().CString());
        Element* row = field->GetParentNode();
        std::vector<Element*> spans;
        row->GetElementsByTagName(spans, "span");
        // The label is found as the single span beside the field in their common parent. Another
        // span in that row would leave it open which one is measured.
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_NEAR(middle(spans[0]), middle(field), 1.0f);
        // The label has to end before its field begins, with less than one pixel of overlap
        // tolerated for rounding.
        EXPECT_LT(spans[0]->GetAbsoluteLeft() + spans[0]->GetOffsetWidth(), field->GetAbsoluteLeft() + 1);
    }
    // Left edge and width are compared without the pixel of tolerance, so the two fields must form
    // one straight column.
    EXPECT_FLOAT_EQ(address->GetAbsoluteLeft(), password->GetAbsoluteLeft());
    EXPECT_FLOAT_EQ(address->GetOffsetWidth(), password->GetOffsetWidth());

    // The same for the form that hosts a game, whose password starts empty.
    ElementDocument* host = Open("start_server.rml");
    ASSERT_NE(host, nullptr);
    Frame();
    // No values are set here, so the fields are measured as the form fills them from the fake's
    // defaults.
    for (const char* id : {"servername", "maxplayers", "password", "port"})
    {
        SCOPED_TRACE(id);
        Element* field = host->GetElementById(id);
        ASSERT_NE(field, nullptr);
        std::vector<Element*> spans;
        field->GetParentNode()->GetElementsByTagName(spans, "span");
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_NEAR(middle(spans[0]), middle(field), 1.0f);
    }
    // Both documents share one context, so the form is closed again before the browser's grid is
    // measured.
    host->Close();
    Frame();

    // Each lock in the middle of its row, its left edge with its column title's text.
    std::vector<Element*> titles, locks;
    document->GetElementById("servers")->GetElementsByTagName(titles, "datagridcolumn");
    document->GetElementById("servers")->GetElementsByTagName(locks, "img");
    // The counts are fatal because titles[3] and rows[1] are indexed below. They also confirm that
    // the source's three rows arrived and that only those with "1" got a lock.
    ASSERT_EQ(titles.size(), 4u);
    ASSERT_EQ(locks.size(), 2u);
    std::vector<Element*> rows;
    document->GetElementById("servers")->GetElementsByTagName(rows, "datagridrow");
    ASSERT_EQ(rows.size(), 3u);
    // Every row's name sits alike in its row, with or without a lock.
    const auto nameOffset = [](Element* row) { return row->GetChild(0)->GetAbsoluteTop() - row->GetAbsoluteTop(); };
    for (Element* row : rows)
    {
        // rows[1] is "LAN party", the row without a lock. A lock that made its row taller or
        // pushed the name down would differ from it.
        EXPECT_FLOAT_EQ(nameOffset(row), nameOffset(rows[1]));
        EXPECT_FLOAT_EQ(row->GetOffsetHeight(), rows[1]->GetOffsetHeight());
    }
    for (Element* lock : locks)
    {
        // The path up is lock, cell, row. The tag check guards that assumption, so a changed
        // nesting fails here and not as a puzzling offset.
        Element* row = lock->GetParentNode()->GetParentNode();
        EXPECT_EQ(row->GetTagName(), "datagridrow");
        EXPECT_NEAR(middle(lock), middle(row), 1.0f);
        EXPECT_NEAR(middle(lock), middle(row->GetChild(0)), 1.0f);
        // The lock sits 4 pixels inside its cell, and the cell starts where the title of the
        // fourth column starts. Together the two lines tie the icon to its heading.
        EXPECT_NEAR(lock->GetAbsoluteLeft(), lock->GetParentNode()->GetAbsoluteLeft() + 4, 1.0f);
        EXPECT_NEAR(lock->GetParentNode()->GetAbsoluteLeft(), titles[3]->GetAbsoluteLeft(), 1.0f);
    }

    // Refresh on the tabs' line, as tall as they are, at the list's right edge.
    Element* refresh = document->GetElementById("refresh");
    Element* tab = document->GetElementById("internet");
    Element* list = document->GetElementById("servers");
    EXPECT_FLOAT_EQ(refresh->GetAbsoluteTop(), tab->GetAbsoluteTop());
    EXPECT_FLOAT_EQ(refresh->GetOffsetHeight(), tab->GetOffsetHeight());
    // Right edges are compared, as button and list have different widths: left plus width must
    // agree within a pixel.
    EXPECT_NEAR(refresh->GetAbsoluteLeft() + refresh->GetOffsetWidth(), list->GetAbsoluteLeft() + list->GetOffsetWidth(),
                1.0f);
    EXPECT_EQ(TakeErrors(), "");
}

// Catches a refresh per line instead of per update, history that does not step, and
// completion that is not asked.
TEST_F(MenuDocumentsTest, ConsoleRefreshesOncePerUpdateAndWalksItsHistory)
{
    ElementDocument* console = Open("console.rml");
    ASSERT_NE(console, nullptr);
    Element* output = console->GetElementById("output");
    EXPECT_NE(std::string(output->GetInnerText().CString()).find("Loading <map> & more"), std::string::npos);
    // Opening the console reads the text once already. That call is dropped so that the count
    // below covers the events alone.
    TakeCalls();
    // The three events come before a single frame, as when several lines arrive in one update, and
    // must lead to exactly one reading of the text.
    for (int i = 0; i < 3; ++i)
        console->DispatchEvent("textadded", Dictionary());
    Frame();
    std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CUserInterface.GetConsoleText()"), 1) << Join(calls);

    // The history starts with the entry that the first Up brings. Two steps up therefore reach
    // "say hi", and one step down returns to "kill".
    Python("import game\n"
           "game.fake.results['CUserInterface.GetConsoleHistory'] = lambda: game.StringVector(['kill', 'say hi'])\n"
           "game.fake.results['CUserInterface.AutoCompleteConsoleInput'] = lambda text: 'show_net_graph '\n");
    Element* input = console->GetElementById("input");
    // The test never clicks the field, so the keys reach it only if the document gave it the focus
    // on opening.
    context->ProcessKeyDown(KI_UP, 0);
    context->ProcessKeyDown(KI_UP, 0);
    Frame();
    EXPECT_STREQ(controls::GetValue(input).CString(), "say hi");
    context->ProcessKeyDown(KI_DOWN, 0);
    Frame();
    EXPECT_STREQ(controls::GetValue(input).CString(), "kill");
    // The half-typed word is put in directly. Tab must pass exactly this text to the game and
    // replace it with the answer, trailing space included.
    input->SetAttribute("value", "show_n");
    context->ProcessKeyDown(KI_TAB, 0);
    Frame();
    EXPECT_STREQ(controls::GetValue(input).CString(), "show_net_graph ");
    calls = TakeCalls();
    EXPECT_TRUE(Has(calls, "CUserInterface.AutoCompleteConsoleInput('show_n')")) << Join(calls);
    EXPECT_EQ(TakeErrors(), "");
}

// Catches Cancel keeping what the player tried, OK dropping the name, and a name with bytes
// other players cannot read.
TEST_F(MenuDocumentsTest, SettingsCancelRestoresAndOkKeepsAPrintableName)
{
    ElementDocument* settings = Open("settings.rml");
    ASSERT_NE(settings, nullptr);
    // The option lies on another tab than the one shown at first, and a click needs it visible and
    // laid out.
    Click(settings->GetElementById("tab_video"));
    TakeCalls();
    Click(settings->GetElementById("showfps"));
    std::vector<std::string> calls = TakeCalls();
    // The option reaches the game at the click, before any OK. That is why Cancel has something to
    // take back.
    EXPECT_TRUE(Has(calls, "CGame.showFPS = True")) << Join(calls);
    Click(settings->GetElementById("cancel"));
    calls = TakeCalls();
    EXPECT_TRUE(Has(calls, "CInput.RestoreKeys()")) << Join(calls);
    // Cancel has to write the earlier value back, not just close: the record must show the setting
    // returning to False.
    EXPECT_TRUE(Has(calls, "CGame.showFPS = False")) << Join(calls);
    EXPECT_EQ(context->GetDocument("settings"), nullptr);

    // The first document is gone after Cancel, so the second half works on a newly opened one and
    // on its elements.
    settings = Open("settings.rml");
    ASSERT_NE(settings, nullptr);
    Element* name = settings->GetElementById("name");
    name->SetAttribute("value", "");
    Frame();
    // The typed name becomes "ZroCool": the blanks at both ends are trimmed, and the two bytes of
    // the accented letter and the tab are dropped. In the literal the second hex escape ends
    // before "r", which is not a hex digit.
    Type(name, "  Z\xc3\xa9ro\tCool  ");
    TakeCalls();
    Click(settings->GetElementById("ok"));
    calls = TakeCalls();
    EXPECT_TRUE(Has(calls, "CGame.playerName = 'ZroCool'")) << Join(calls);
    // OK must keep new key bindings, so the restoring call that Cancel makes may not appear.
    EXPECT_FALSE(Has(calls, "CInput.RestoreKeys()")) << Join(calls);
    EXPECT_EQ(TakeErrors(), "");
}

// Catches a binding that is not asked for, a list that does not follow "keybound", and
// Clear reaching the wrong action.
TEST_F(MenuDocumentsTest, KeyRowsBindClearAndFollowTheGame)
{
    ElementDocument* settings = Open("settings.rml");
    ASSERT_NE(settings, nullptr);
    Click(settings->GetElementById("tab_controls"));
    Element* keys = settings->GetElementById("keys");
    // One row for each action, in the order of the action numbers, so a row's index is the action
    // it must pass to the game. Fatal because rows are picked by index below.
    ASSERT_EQ(keys->GetNumChildren(), 22);
    EXPECT_NE(std::string(keys->GetChild(0)->GetInnerText().CString()).find("Forward 0"), std::string::npos);
    TakeCalls();
    // In a row, child 1 is the Bind button and child 2 the Clear button. The third row belongs to
    // action 2.
    Element* third = keys->GetChild(2);
    Click(third->GetChild(1));   // its Bind button
    std::vector<std::string> calls = TakeCalls();
    EXPECT_TRUE(Has(calls, "CUserInterface.waitForKeyPress = 2")) << Join(calls);
    // The row is fetched again through the list, so the check does not depend on the earlier
    // element having survived an update.
    EXPECT_NE(std::string(keys->GetChild(2)->GetInnerText().CString()).find("Press a key"), std::string::npos);

    // The game binds the key and tells the list.
    Python("import game\n"
           "game.CUserInterface.getSingleton()._values['waitForKeyPress'] = -1\n"
           "game.fake.results['CInput.GetKeyBindings'] = lambda a: game.StringVector(['Q'] if a == 2 else [])\n");
    // The changed values alone do not reach the document; this event tells the list to read them
    // again.
    keys->DispatchEvent("keybound", Dictionary());
    Frame();
    EXPECT_NE(std::string(keys->GetChild(2)->GetInnerText().CString()).find("Q"), std::string::npos);
    TakeCalls();
    // Index 5 is checked against the call for action 5, after the list was refreshed, so rows and
    // actions must still match.
    Click(keys->GetChild(5)->GetChild(2));   // Clear of the sixth action
    calls = TakeCalls();
    EXPECT_TRUE(Has(calls, "CInput.UnBindAction(5)")) << Join(calls);
    EXPECT_EQ(TakeErrors(), "");
}

// Catches a bot list that misses "botschanged" or Remove reaching another bot.
TEST_F(MenuDocumentsTest, BotListFollowsTheGameAndRemovesByName)
{
    // The bots as the game hands them out: holders whose get() gives the bot.
    Python("import builtins, game\n"
           "class Bot:\n"
           "    def __init__(self, name): self.name, self.team = name, game.TEAM.NEUTRAL\n"
           "    def get(self): return self\n"
           "builtins.test_bots = []\n"
           "builtins.TestBot = Bot\n"
           "game.fake.results['CGame.GetBots'] = lambda: list(builtins.test_bots)\n");
    ElementDocument* document = Open("addbot.rml");
    ASSERT_NE(document, nullptr);
    Element* list = document->GetElementById("botlist");
    EXPECT_NE(std::string(list->GetInnerText().CString()).find("No bots"), std::string::npos);
    // The bots are added after opening, so they can only appear through the event below. The first
    // name contains markup characters and has to show as typed.
    Python("import builtins\n"
           "builtins.test_bots.extend([builtins.TestBot('Ann <1>'), builtins.TestBot('Bo')])\n");
    TakeCalls();
    // Two events before one frame must be gathered into one query, which the count below checks.
    list->DispatchEvent("botschanged", Dictionary());
    list->DispatchEvent("botschanged", Dictionary());
    Frame();
    const std::vector<std::string> refreshed = TakeCalls();
    EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), "CGame.GetBots()"), 1) << Join(refreshed);
    const std::string text = list->GetInnerText().CString();
    EXPECT_NE(text.find("Ann <1>"), std::string::npos) << text;
    EXPECT_NE(text.find("Bo"), std::string::npos) << text;
    // Row 1 is "Bo" and child 2 its Remove button. Taking the second row shows up a Remove that
    // always hits the first bot.
    Click(list->GetChild(1)->GetChild(2));   // Remove of the second row
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_TRUE(Has(calls, "CGame.RemoveBot('Bo')")) << Join(calls);
    EXPECT_EQ(TakeErrors(), "");
}

// Catches a pointer over a panel that still counts as over the map, and the reverse.
TEST_F(MenuDocumentsTest, EditorTellsWhetherThePointerIsOverTheMap)
{
    ElementDocument* editor = Open("edit_mode.rml");
    ASSERT_NE(editor, nullptr);
    TakeCalls();
    // This point lies between the editor's panels at 800 by 600. A changed layout that covers it
    // needs another point here.
    context->ProcessMouseMove(300, 300, 0);
    Frame();
    EXPECT_TRUE(Has(TakeCalls(), "CRocketInterface.mouseOverMap = True"));
    Element* palette = editor->GetElementById("blocks");
    // Five pixels inside the palette's corner is enough to be over the panel and clear of its
    // edge.
    context->ProcessMouseMove((int)palette->GetAbsoluteLeft() + 5, (int)palette->GetAbsoluteTop() + 5, 0);
    Frame();
    EXPECT_TRUE(Has(TakeCalls(), "CRocketInterface.mouseOverMap = False"));
    EXPECT_EQ(TakeErrors(), "");
}

namespace
{
// A named picture standing in for a render target: a blue-grey gradient with a frame.
std::vector<unsigned char> Placeholder(int size)
{
    // Four bytes for each pixel, row by row, so size 64 gives 16384 bytes. The frame is two pixels
    // wide: at 64, x of 0, 1, 62 and 63 belong to it. An inner pixel at x 40, y 20 gets 70, 75,
    // 110 and full opacity.
    std::vector<unsigned char> rgba;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const bool frame = x < 2 || y < 2 || x >= size - 2 || y >= size - 2;
            rgba.push_back(frame ? 200 : (unsigned char)(60 + x / 4));
            rgba.push_back(frame ? 200 : (unsigned char)(70 + y / 4));
            rgba.push_back(frame ? 200 : 110);
            rgba.push_back(255);
        }
    return rgba;
}

// Fields that do not apply hold an empty string, never null, because the test looks at their first
// character.
struct Picture
{
    const char* name;       // of the picture file
    const char* file;       // the document
    const char* setup;      // Python before it opens
    const char* tab;        // a button clicked after it opens, or ""
    const char* hover;      // the element the pointer rests on, or ""
};
}

// Pictures of every document as the rasteriser draws it, at both sizes, over a stand-in for the
// game's view, with rows in the grids and lists: for people to look at (build/artifacts).
// Checked here: each picture has the window's size and is drawn at all.
TEST_F(MenuDocumentsTest, PicturesOfEveryDocument)
{
    // The snippets do not import the module themselves; the import is put in front of them when
    // they run.
    const char* play = "game.fake.results['CGame.GetGameState'] = game.STATE.PLAY\n"
                       "game.CGame.getSingleton().GetGameMode().TeamGame = lambda: True\n";
    // Bots are handed out as holders, so the class has a get() that returns the object itself. One
    // name contains markup characters to show how they are drawn.
    const char* bots = "class Bot:\n"
                       "    def __init__(self, name, team): self.name, self.team = name, team\n"
                       "    def get(self): return self\n"
                       "game.fake.results['CGame.GetBots'] = lambda: [Bot('Ann', game.TEAM.BLUE), "
                       "Bot('Bo', game.TEAM.RED), Bot('Cy <3>', game.TEAM.BLUE)]\n"
                       "game.fake.results['CGame.GetGameState'] = game.STATE.PLAY\n"
                       "game.CGame.getSingleton().GetGameMode().TeamGame = lambda: True\n";
    // Sixty lines, each with quotes, an ampersand and angle brackets, show a long output and its
    // escaping in one picture.
    const char* console = "game.fake.results['CUserInterface.GetConsoleText'] = lambda: game.StringVector("
                          "['line %d: Loading map \"dm-firstblood\"... & <done>' % i for i in range(60)])\n";
    // Replaces the method on the class, hence the lambda's self. The first of the listed values is
    // the current one, so "VSync" starts at "Yes".
    const char* options = "def options():\n"
                          "    m = game.ConfigOptionMap()\n"
                          "    for name, values in (('Full Screen', ['No', 'Yes']), ('VSync', ['Yes', 'No']),\n"
                          "                         ('Video Mode', ['800 x 600', '1280 x 720']), ('FSAA', ['0', '4'])):\n"
                          "        o = game.ConfigOption(); o.name, o.currentValue = name, values[0]\n"
                          "        o.possibleValues = game.StringVector(values); m[name] = o\n"
                          "    return m\n"
                          "game.RenderSystem.getConfigOptions = lambda self: options()\n";
    // The settings appear once for each tab. With 21 entries and two sizes the test writes 42
    // pictures, so names must be unique or one file would replace another.
    const Picture pictures[] = {
        {"splash", "splash_screen.rml", "", "", "singleplayer"},
        {"main_menu", "main_menu.rml", play, "", "bots"},
        {"load_map", "load_map.rml", "", "", "map1"},
        {"game_mode", "game_mode.rml", "", "", "tdm"},
        {"start_server", "start_server.rml", "", "", ""},
        {"join_game", "join_game.rml", "", "", ""},
        {"settings_player", "settings.rml", "", "tab_player", ""},
        {"settings_controls", "settings.rml", "", "tab_controls", ""},
        {"settings_video", "settings.rml", options, "tab_video", ""},
        {"settings_sound", "settings.rml", "", "tab_sound", ""},
        {"settings_game", "settings.rml", "", "tab_game", ""},
        {"addbot", "addbot.rml", bots, "", "add"},
        {"edit_mode", "edit_mode.rml", "", "", "blocks"},
        {"save_map", "save_map.rml", "", "", ""},
        {"map_properties", "map_properties.rml", "", "", ""},
        {"lightmaps_popup", "lightmaps_popup.rml", "", "", "generate"},
        {"select_team", "select_team.rml", play, "", "blue"},
        {"message_box", "message_box.rml", "", "", ""},
        {"progress", "progress.rml", "", "", ""},
        {"console", "console.rml", console, "", ""},
        {"scoreboard", "scoreboard.rml", "", "", ""},
    };
    // The values are markup, so the angle brackets in a server's name come escaped and the player
    // names below bring coloured spans of their own. Both sources stand outside the loops and
    // outlive every restart of the UI.
    FixtureSource servers("servers", {{"servername", {"Ann's &lt;arena&gt;", "LAN party", "Night games"}},
                                      {"mapname", {"dm-firstblood", "ctf-two", "tdm-yard"}},
                                      {"numplayers", {"3", "0", "7"}},
                                      {"maxplayers", {"8", "16", "8"}},
                                      {"needpassword", {"0", "1", "0"}}});
    FixtureSource scores("scoreboard",
                         {{"name", {"<span style=\"color: rgba(255, 96, 64, 255)\">Ann</span>",
                                    "<span style=\"color: rgba(96, 160, 255, 255)\">Bo</span>",
                                    "<span style=\"color: rgba(128, 255, 128, 255)\">Cy &lt;3&gt;</span>"}},
                          {"frags", {"12", "7", "3"}},
                          {"deaths", {"4", "9", "2"}},
                          {"ping", {"0", "48", "112"}}});
    for (const Vector2i size : {Vector2i{800, 600}, Vector2i{1280, 720}})
    {
        // Becomes part of the file name, for example "_800x600.png".
        const std::string suffix = "_" + std::to_string(size.x) + "x" + std::to_string(size.y) + ".png";
        for (const Picture& p : pictures)
        {
            SCOPED_TRACE(p.name + suffix);
            StopScripted();
            // StartScripted is not used here: the rasteriser has to be asked for and given its
            // directory and pictures first, and only then is the script host created and a
            // document opened.
            Start(size.x, size.y, true);
            raster->baseDirectory = kDocuments;
            // Names with "RttTex" stand for pictures that the game renders itself and that have no
            // file on disk.
            raster->AddNamedTexture("TarnRttTex", 64, 64, Placeholder(64));
            raster->AddNamedTexture("BlockRttTex", 64, 64, Placeholder(64));
            host = std::make_unique<python::PythonScriptHost>();
            // The reset has to come before Prepare, or it would wipe the values set there. It also
            // removes what the setup of the picture before left behind.
            Python("import sys, io, game\nsys.stderr = io.StringIO()\ngame.fake.reset()\n");
            Prepare();
            for (const char* cursor : {"cursor_crosshair.rml", "cursor_arrow.rml", "cursor_build.rml",
                                       "cursor_link.rml", "cursor_text_select.rml"})
                if (ElementDocument* loaded = context->LoadMouseCursor((kDocuments + "/" + cursor).c_str()))
                    loaded->RemoveReference();
            if (*p.setup)
                Python(std::string("import game\n") + p.setup);
            ElementDocument* document = Open(p.file);
            ASSERT_NE(document, nullptr);
            // Comes before the hover, since the click moves the pointer onto the tab.
            if (*p.tab)
                Click(document->GetElementById(p.tab));
            // These documents are filled in by the game, so the test supplies sample content.
            // SetInnerRML parses its argument, which is why the server's name is escaped.
            if (std::string(p.file) == "message_box.rml")
            {
                document->GetElementById("title")->SetInnerRML("Disconnected");
                document->GetElementById("message")->SetInnerRML("The server &lt;Ann's arena&gt; closed the connection.");
            }
            if (std::string(p.file) == "progress.rml")
            {
                // The value travels as a float under the key "progress". The bar's first child is
                // its label, which is set separately.
                Dictionary parameters;
                ZEL::Core::Variant progress;
                progress.Set(40.0f);
                parameters.Set("progress", progress);
                document->GetElementById("progressbar")->DispatchEvent("setprogress", parameters);
                document->GetElementById("progressbar")->GetFirstChild()->SetInnerRML("Generating Lightmaps");
            }
            if (std::string(p.file) == "scoreboard.rml")
                document->GetElementById("title")->SetInnerRML("Map: dm-firstblood");
            // Without an element to rest on, the pointer is parked 40 pixels from the lower right
            // corner, at 760, 560 in the small window. Otherwise it would stay on a tab clicked
            // before.
            Element* hover = *p.hover ? document->GetElementById(p.hover) : nullptr;
            if (hover)
                context->ProcessMouseMove((int)(hover->GetAbsoluteLeft() + hover->GetOffsetWidth() / 2),
                                          (int)(hover->GetAbsoluteTop() + hover->GetOffsetHeight() / 2), 0);
            else
                context->ProcessMouseMove(size.x - 40, size.y - 40, 0);
            // Lets the hover state and the rows of grids and lists settle before the picture is
            // taken.
            for (int frame = 0; frame < 3; ++frame)
                Frame();
            // Cleared right before rendering, so the picture holds one drawing of the document,
            // and this colour shows wherever the document paints nothing.
            raster->Clear(Colourb{46, 58, 52, 255});
            context->Render();
            const std::string path = ui::test::ArtifactPath(std::string("menu_") + p.name + suffix);
            ASSERT_TRUE(raster->SavePNG(path));
            EXPECT_EQ(raster->Width(), size.x);
            EXPECT_GT(raster->drawCalls, 0);
            EXPECT_EQ(TakeErrors(), "");
            // With the rasteriser running, this also reports image files that a document names but
            // that could not be read.
            EXPECT_EQ(Join(TakeFaults()), "");
        }
    }
}
