// The scoreboard on a headless game with the UI library on a recording renderer: its tables
// and their order, rows as the grids read them, the document's title and containers, the
// refresh with its ping requests, and a document that fails to load.
#include "HeadlessGame.h"

#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/ScoreBoard.h"

#include "ManualSystemInterface.h"
#include "RecordingRenderInterface.h"
#include "SoftwareRenderInterface.h"
#include "ui/Controls.h"
#include "ui/Core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace
{
using ZEL::Core::String;

// A scoreboard document with the ids the scoreboard writes and a grid per table.
const char* const kDocument = R"(<rml><head><title>Scores</title></head><body>
<div id="title">none</div>
<div id="dmscores"><datagrid id="dm" source="scoreboard.dm"><col fields="name">Name</col><col fields="frags">Frags</col><col fields="deaths">Deaths</col><col fields="ping">Ping</col></datagrid></div>
<div id="bluescores"><datagrid id="blue" source="scoreboard.blue"><col fields="name">Name</col></datagrid></div>
<div id="redscores"><datagrid id="red" source="scoreboard.red"><col fields="name">Name</col></datagrid></div>
<div id="spectatorscores"><datagrid id="spectator" source="scoreboard.spectator"><col fields="name">Name</col><col fields="ping">Ping</col></datagrid></div>
</body></rml>)";

// Takes the place of the network's listener and tallies the notifications named PeerPings; any
// other name adds 0. The count runs on until a test sets it back, so a test with several cases
// must zero it before each one.
struct Pings : NetworkListener
{
    void OnNotify(const std::string& what, CPlayer*, int) override { requests += what == "PeerPings" ? 1 : 0; }
    int requests = 0;
};

// Runs a scoreboard against the small document above, with a renderer that records instead of
// drawing. Tests reach the tables in two ways: directly through GetNumRows and GetRow, or through
// the grids after the context's update.
class ScoreBoardTest : public GameTest
{
protected:
    // The order matters: the library gets its render and system interfaces before it is
    // initialised, the controls come after the core, and the context after both. The board comes
    // last because it is built on that context.
    void SetUp() override
    {
        GameTest::SetUp();
        ui::SetRenderInterface(&recorder);
        ui::SetSystemInterface(&system);
        ASSERT_TRUE(ui::Initialise());
        ASSERT_TRUE(ui::controls::Initialise());
        context = ui::CreateContext("scores", ui::Vector2i{800, 600});
        ASSERT_NE(context, nullptr);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file, so a later Show reads the whole document.
        std::ofstream(documentPath) << kDocument;
        board.reset(new CScoreBoard(context, documentPath));
        game->network->listener = &pings;
    }
    // Undoes SetUp from the top down. The board goes while its context still exists, and the
    // interfaces are unset after the shutdown, so the library still has them while it closes. The
    // listener is cleared first, so nothing that happens during the teardown is counted.
    void TearDown() override
    {
        game->network->listener = nullptr;
        board.reset();
        ui::Shutdown();
        ui::SetRenderInterface(nullptr);
        ui::SetSystemInterface(nullptr);
        GameTest::TearDown();
    }

    // Puts a player straight into the game without telling the board, which shows the player after
    // its next rebuild. The game keeps the entity; the returned pointer owns nothing and must not
    // be used after DeleteEntities. The default hue 0 comes out as the red 255, 63, 63.
    CPlayer* Add(const std::string& name, int team, int frags, int deaths, int hue = 0)
    {
        auto player = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
        player->SetName(name);
        player->SetTeam(team);
        player->frags = frags;
        player->deaths = deaths;
        player->color = hue;
        return player.get();
    }
    // One column of a table, row by row, as the grids read it.
    std::vector<std::string> Column(const char* table, const char* column)
    {
        // Each row is read into a fresh vector, so row[0] is the one requested field. A row that
        // yields no field becomes "?", which shows up as a mismatch in the comparison instead of
        // an access past the end.
        std::vector<std::string> values;
        for (int i = 0; i < board->GetNumRows(table); ++i)
        {
            std::vector<String> row;
            board->GetRow(row, table, i, {column});
            values.push_back(row.empty() ? "?" : row[0].CString());
        }
        return values;
    }
    // Reads the display property as text, such as "block" or "none". It goes through the board's
    // document, so call it while the board is shown.
    std::string Display(const char* id) { return board->GetDocument()->GetElementById(id)->GetProperty("display").CString(); }

    ui::RecordingRenderInterface recorder;
    ui::ManualSystemInterface system;
    ui::Context* context = nullptr;
    std::string documentPath = "scoreboard-test.rml";
    std::unique_ptr<CScoreBoard> board;
    Pings pings;
};

// The markup expected for a name cell. The text goes in as it is, so callers pass it already
// escaped; rgba is the list as it appears in the style, for instance "63, 255, 63, 255".
std::string Span(const std::string& text, const char* rgba)
{
    return std::string("<span style=\"color: rgba(") + rgba + ")\">" + text + "</span>";
}
}

// Catches frags sorted ascending, deaths descending, a name order that is not byte order, and
// players of a deathmatch outside the table "dm".
TEST_F(ScoreBoardTest, RowsGoByFragsThenDeathsThenNameBytes)
{
    game->SetGameMode(DM);
    struct Case { const char* name; int frags; int deaths; };
    // Three players tie on 5 frags: cat's 4 deaths put it after the two with 2, and Zed precedes
    // ann because 'Z' is 0x5A and 'a' is 0x61. With 0 frags and 0 deaths each, eve (0x65) precedes
    // the name starting with 0xE9, which holds only if bytes compare as unsigned; as signed chars
    // 0xE9 would be negative and come first.
    const Case players[] = {{"cat", 5, 4}, {"ann", 5, 2}, {"Zed", 5, 2}, {"bob", 7, 9}, {"dan", -1, 0}, {"eve", 0, 0}, {"\xE9ve", 0, 0}};
    for (const Case& c : players)
        Add(c.name, NEUTRAL, c.frags, c.deaths);
    // The tables are filled without a document: the board is not shown in this test, yet its rows
    // can be read.
    board->Rebuild();
    const std::vector<std::string> expected = {"bob", "Zed", "ann", "cat", "eve", "\xE9ve", "dan"};
    std::vector<std::string> names;
    for (const CScoreBoard::SCORE_ENTRY& entry : board->GetTables().at(NEUTRAL))
        names.push_back(entry.name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Column("dm", "frags"), (std::vector<std::string>{"7", "5", "5", "5", "0", "0", "-1"}));
    EXPECT_EQ(Column("dm", "deaths"), (std::vector<std::string>{"9", "2", "2", "4", "0", "0", "0"}));
    EXPECT_EQ(Column("dm", "ping"), std::vector<std::string>(7, "0"));
    EXPECT_EQ(board->GetNumRows("blue"), 0);
    EXPECT_EQ(board->GetNumRows("red"), 0);
}

// Catches a name that reaches the document as markup, a colour not from the hue, columns out of
// order, fields for unknown columns, rows past the end, and tables that are not this source's.
TEST_F(ScoreBoardTest, RowsEscapeNamesAndAnswerOnlyTheirOwnTables)
{
    Add("<b>x</b> & co", NEUTRAL, 1, 2, 0);
    Add("plain", NEUTRAL, 0, 0, 120);
    board->Rebuild();
    std::vector<String> row;
    // Four columns are requested and three fields come back: the unknown "colour" adds nothing,
    // not even an empty field. The others follow the order of the request, so the name is at 1 and
    // the deaths are at 2.
    board->GetRow(row, "dm", 0, {"ping", "name", "colour", "deaths"});
    ASSERT_EQ(row.size(), 3u);
    EXPECT_STREQ(row[0].CString(), "0");
    EXPECT_EQ(std::string(row[1].CString()), Span("&lt;b&gt;x&lt;/b&gt; &amp; co", "255, 63, 63, 255"));
    EXPECT_STREQ(row[2].CString(), "2");
    row.clear();
    board->GetRow(row, "dm", 1, {"name"});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(std::string(row[0].CString()), Span("plain", "63, 255, 63, 255"));

    struct Case { const char* table; int index; };
    // With two rows, index 2 is the first one past the end. "DM" shows that table names are
    // matched by case. Each of these requests must leave the row empty.
    for (const Case& c : {Case{"dm", 2}, Case{"dm", -1}, Case{"scores", 0}, Case{"DM", 0}, Case{"", 0}})
    {
        row.clear();
        board->GetRow(row, c.table, c.index, {"name", "frags"});
        EXPECT_TRUE(row.empty()) << c.table << " " << c.index;
    }
    EXPECT_EQ(board->GetNumRows("scores"), 0);
    EXPECT_EQ(board->GetNumRows("dm"), 2);
}

// Catches containers shown for empty tables, the deathmatch container in a team game, spectators
// without their row, and a title written as markup.
TEST_F(ScoreBoardTest, TheDocumentShowsOnlyTablesWithPlayers)
{
    ASSERT_TRUE(game->world->SetCurrentMapName("ctf-rumble_2"));
    struct Case { int mode; bool spectator; const char* dm; const char* blue; const char* red; const char* spectators; };
    // After the mode and the spectator flag come the expected display values of the deathmatch,
    // blue, red and spectator containers, in that order.
    const Case cases[] = {{DM, false, "block", "none", "none", "none"},
                          {DM, true, "block", "none", "none", "block"},
                          {CTF, false, "none", "block", "block", "none"},
                          {TDM, true, "none", "block", "block", "block"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.spectator);
        game->SetGameMode(c.mode);
        // Players and spectators carry over from the previous case unless removed, and a leftover
        // one would keep its container visible. Spectators live in the network's own list, not
        // among the entities, so they are cleared separately below.
        game->DeleteEntities();
        if (c.mode == DM)
        {
            Add("one", NEUTRAL, 3, 1, 200);
            Add("two", NEUTRAL, 1, 1, 20);
        }
        else
        {
            Add("blue", BLUE, 3, 1);
            Add("red", RED, 1, 1);
        }
        game->network->spectators.clear();
        if (c.spectator)
            game->network->spectators.push_back({"<watcher>", 48});
        // Show builds the tables itself, so players and spectators must be in place before this
        // call; no Rebuild is needed.
        board->Show(true);
        ASSERT_TRUE(board->IsShown());
        EXPECT_EQ(Display("dmscores"), c.dm);
        EXPECT_EQ(Display("bluescores"), c.blue);
        EXPECT_EQ(Display("redscores"), c.red);
        EXPECT_EQ(Display("spectatorscores"), c.spectators);
        ui::Element* title = board->GetDocument()->GetElementById("title");
        EXPECT_STREQ(title->GetInnerText().CString(), "Map: ctf-rumble_2");
        if (c.spectator)
        {
            // A spectator comes from the network's list as a name and a ping. The name is escaped
            // like a player's but drawn in white, and frags and deaths read 0.
            EXPECT_EQ(Column("spectator", "name"), std::vector<std::string>{Span("&lt;watcher&gt;", "255, 255, 255, 255")});
            EXPECT_EQ(Column("spectator", "frags"), std::vector<std::string>{"0"});
            EXPECT_EQ(Column("spectator", "deaths"), std::vector<std::string>{"0"});
            EXPECT_EQ(Column("spectator", "ping"), std::vector<std::string>{"48"});
        }
        // The grids read the tables at the context's update.
        context->Update();
        ui::ElementDocument* document = board->GetDocument();
        const int rows = c.mode == DM ? 2 : 0;
        EXPECT_EQ(ui::controls::GetNumGridRows(document->GetElementById("dm")), rows);
        EXPECT_EQ(ui::controls::GetNumGridRows(document->GetElementById("red")), c.mode == DM ? 0 : 1);
        EXPECT_EQ(ui::controls::GetNumGridRows(document->GetElementById("spectator")), c.spectator ? 1 : 0);
        // This document's spectator grid has just the name and ping columns, so the row's text is
        // those two cells run together, with the escaped brackets turned back into characters.
        if (c.spectator)
            EXPECT_STREQ(ui::controls::GetGridRow(document->GetElementById("spectator"), 0)->GetInnerText().CString(),
                         "<watcher>48");
        board->Show(false);
        EXPECT_FALSE(board->IsShown());
        // Closing takes the document out of the context, so the next case starts from a newly
        // loaded one.
        EXPECT_EQ(context->GetNumDocuments(), 0);
    }
}

// Catches ping requests from a server or a local game, requests or rebuilds while the board is
// closed, and a refresh that is not every half second.
TEST_F(ScoreBoardTest, AnOpenBoardRefreshesTwiceASecondAndOnlyAClientAsksForPings)
{
    // The number is the total expected after two refreshes; half of it, 1 for the client and 0 for
    // the others, is expected after the first.
    struct Case { NETWORK_ROLE role; int requests; };
    for (const Case& c : {Case{ROLE_CLIENT, 2}, Case{ROLE_SERVER, 0}, Case{ROLE_NONE, 0}})
    {
        SCOPED_TRACE(c.role);
        game->network->SetRole(c.role);
        game->DeleteEntities();
        pings.requests = 0;
        // The 0.6 seconds must not be saved up either: if they counted, the 0.5 after opening
        // would already fire.
        board->Update(0.6f);   // closed: nothing
        Add("first", NEUTRAL, 0, 0);
        EXPECT_EQ(pings.requests, 0);
        board->Show(true);
        Add("second", NEUTRAL, 1, 0);
        // Show built the table when only the first player existed. The second appears with the
        // next refresh, which makes the row count a sign of whether a rebuild took place.
        EXPECT_EQ(board->GetNumRows("dm"), 1);
        board->Update(0.5f);   // half a second is not past yet
        EXPECT_EQ(pings.requests, 0);
        EXPECT_EQ(board->GetNumRows("dm"), 1);
        // The limit is strict: 0.5 in total does not fire, 0.51 does. That one firing both
        // rebuilds the table and, on a client, sends the request.
        board->Update(0.01f);
        EXPECT_EQ(pings.requests, c.requests / 2);
        EXPECT_EQ(board->GetNumRows("dm"), 2);
        // Counted from the last firing, 0.3 is short of half a second and 0.6 is past it, so the
        // two calls together fire once and bring the client to 2.
        board->Update(0.3f);
        board->Update(0.3f);   // the surplus of the last firing was dropped
        EXPECT_EQ(pings.requests, c.requests);
        board->Show(false);
        board->Update(10.0f);
        EXPECT_EQ(pings.requests, c.requests);
    }
    game->network->SetRole(ROLE_FROM_HOST);
}

// Catches a failed load that counts as shown, and a board that never tries again.
TEST_F(ScoreBoardTest, ADocumentThatFailsToLoadLeavesTheBoardHidden)
{
    CScoreBoard missing(context, "no-such-scoreboard.rml");
    missing.Show(true);
    EXPECT_FALSE(missing.IsShown());
    std::ofstream("no-such-scoreboard.rml") << kDocument;
    // The same object tries the load again on each Show while it is hidden, so a document that
    // turns up later is picked up without a new board.
    missing.Show(true);
    EXPECT_TRUE(missing.IsShown());
    missing.Show(true);   // shown already: one document
    // The count covers the whole context. The fixture's own board is not shown in this test, so
    // the one document belongs to this board.
    EXPECT_EQ(context->GetNumDocuments(), 1);
    // The path names a document that exists, so the null context alone is what keeps this board
    // hidden.
    CScoreBoard noContext(nullptr, documentPath);
    noContext.Show(true);
    EXPECT_FALSE(noContext.IsShown());
}

namespace
{
// The game's own scoreboard document, drawn by the library's software rasteriser.
class ScoreBoardDocumentTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // The raster has the same size as the context created below, so the laid-out page and the
        // picture match pixel for pixel.
        raster.reset(new ui::SoftwareRenderInterface(1024, 640));
        ui::SetRenderInterface(raster.get());
        ui::SetSystemInterface(&system);
        ASSERT_TRUE(ui::Initialise());
        ASSERT_TRUE(ui::controls::Initialise());
        for (const char* face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
            ASSERT_TRUE(ui::LoadFontFace((std::string(TARN_UI_FONT_DIR) + "/" + face).c_str()));
        context = ui::CreateContext("scores", ui::Vector2i{1024, 640});
        ASSERT_NE(context, nullptr);
        board.reset(new CScoreBoard(context, std::string(TARN_RUN_DIR) + "/rocket/scoreboard.rml"));
    }
    void TearDown() override
    {
        board.reset();
        ui::Shutdown();
        ui::SetRenderInterface(nullptr);
        ui::SetSystemInterface(nullptr);
        GameTest::TearDown();
    }
    // Draws the context and keeps the picture for people to look at.
    void Draw(const std::string& name)
    {
        // The update must come first: it lets the grids read their tables, which RowTexts relies
        // on, even when no picture is kept. The raster is cleared because the same one serves
        // every drawing of a test.
        context->Update();
        raster->Clear(ui::Colourb{40, 60, 40, 255});
        context->Render();
        const char* keep = std::getenv("TARN_TEST_ARTIFACTS");
        if (keep && *keep)
            EXPECT_TRUE(raster->SavePNG(std::string(keep) + "/" + name));
    }
    // The text of each grid row in a container, cells run together without separators; call Draw
    // first so the grids are filled. If the container does not hold exactly one grid, the result
    // is a single entry such as "grids: 0", so the failed comparison tells why.
    std::vector<std::string> RowTexts(const char* container)
    {
        std::vector<std::string> texts;
        std::vector<ui::Element*> grids;
        board->GetDocument()->GetElementById(container)->GetElementsByTagName(grids, "datagrid");
        if (grids.size() != 1)
            return {"grids: " + std::to_string(grids.size())};
        for (int i = 0; i < ui::controls::GetNumGridRows(grids[0]); ++i)
            texts.push_back(ui::controls::GetGridRow(grids[0], i)->GetInnerText().CString());
        return texts;
    }

    ui::ManualSystemInterface system;
    std::unique_ptr<ui::SoftwareRenderInterface> raster;
    ui::Context* context = nullptr;
    std::unique_ptr<CScoreBoard> board;
};
}

// Catches a document whose grids name other tables or columns, containers under other ids, and
// rows that do not show the players as the scoreboard sorts them.
TEST_F(ScoreBoardDocumentTest, TheGamesDocumentListsThePlayers)
{
    ASSERT_TRUE(game->world->SetCurrentMapName("dm-firstblood"));
    game->SetGameMode(DM);
    const struct { const char* name; int frags, deaths, hue; } dm[] = {
        {"Player", 3, 1, 200}, {"EasyBot", 5, 2, 30}, {"<Hard>Bot", 5, 0, 120}, {"Medium", 0, 4, 300}};
    for (const auto& p : dm)
    {
        auto player = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
        player->SetName(p.name);
        player->SetTeam(NEUTRAL);
        player->frags = p.frags;
        player->deaths = p.deaths;
        player->color = p.hue;
    }
    board->Show(true);
    ASSERT_TRUE(board->IsShown()) << "the game's scoreboard document does not load";
    Draw("scoreboard-dm-software.png");
    // Each text is name, frags, deaths and ping: "EasyBot520" is 5 frags, 2 deaths and ping 0. The
    // two bots with 5 frags are ordered by deaths, 0 before 2.
    EXPECT_EQ(RowTexts("dmscores"), (std::vector<std::string>{"<Hard>Bot500", "EasyBot520", "Player310", "Medium040"}));
    EXPECT_FALSE(board->GetDocument()->GetElementById("bluescores")->IsVisible());
    EXPECT_TRUE(board->GetDocument()->GetElementById("dmscores")->IsVisible());
    EXPECT_STREQ(board->GetDocument()->GetElementById("title")->GetInnerText().CString(), "Map: dm-firstblood");
    // The board is closed before the map and mode change, so the next Show loads the document
    // again and builds its tables from the new players.
    board->Show(false);

    ASSERT_TRUE(game->world->SetCurrentMapName("ctf-rumble"));
    game->SetGameMode(CTF);
    game->DeleteEntities();
    const struct { const char* name; int team, frags, deaths; } ctf[] = {
        {"Player", BLUE, 2, 2}, {"Blue bot", BLUE, 4, 1}, {"Red one", RED, 1, 3}, {"Red two", RED, 6, 0}};
    for (const auto& p : ctf)
    {
        auto player = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
        player->SetName(p.name);
        player->SetTeam(p.team);
        player->frags = p.frags;
        player->deaths = p.deaths;
    }
    game->network->spectators.push_back({"Watcher", 35});
    board->Show(true);
    Draw("scoreboard-ctf-software.png");
    EXPECT_EQ(RowTexts("bluescores"), (std::vector<std::string>{"Blue bot410", "Player220"}));
    EXPECT_EQ(RowTexts("redscores"), (std::vector<std::string>{"Red two600", "Red one130"}));
    // Unlike the small test document, the game's own has frags and deaths columns for spectators
    // too, so two zeros stand between the name and the ping of 35.
    EXPECT_EQ(RowTexts("spectatorscores"), (std::vector<std::string>{"Watcher0035"}));
    EXPECT_FALSE(board->GetDocument()->GetElementById("dmscores")->IsVisible());
    game->network->spectators.clear();
}
