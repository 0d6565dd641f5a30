// The data source "scoreboard" and its document.
#include "presentation/ScoreBoard.h"

#include "app/Game.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/RocketInterface.h"
#include "world/MaterialUtilities.h"
#include "world/World.h"

#include "ui/Core.h"

#include <algorithm>

namespace
{
using ZEL::Core::String;

// A table of the source: its name, the team whose players it lists, and its container in the
// document.
struct SCORE_TABLE
{
    // The name the document's grids ask for. TableTeam matches it exactly, and Rebuild passes it
    // to NotifyRowChange, so it must agree with the document.
    const char* name;
    int team;
    const char* container;
};
const SCORE_TABLE kTables[] = {
    {"dm", NEUTRAL, "dmscores"},
    {"blue", BLUE, "bluescores"},
    {"red", RED, "redscores"},
    {"spectator", NONE, "spectatorscores"},
};
// Rebuild walks kTables by index up to kNumTables and uses the same index for displayWritten and
// containerShown, so the three must stay the same length.
static_assert(sizeof kTables / sizeof kTables[0] == CScoreBoard::kNumTables, "one entry per table");

// The team of a table name; false for a name that is not a table of this source.
bool TableTeam(const String& table, int& team)
{
    for (const SCORE_TABLE& entry : kTables)
        if (table == entry.name)
        {
            // The team is written only on a match; for an unknown name the caller's value stays
            // untouched and only the false result counts.
            team = entry.team;
            return true;
        }
    return false;
}

String ToCore(const std::string& text)
{
    return String(text.data(), text.data() + text.size());
}

// Frags descending, deaths ascending, then the name in byte order.
bool Ranks(const CScoreBoard::SCORE_ENTRY& a, const CScoreBoard::SCORE_ENTRY& b)
{
    // With 10 frags and 3 deaths a player stands above one with 10 and 5, who stands above one
    // with 9 and 0. Entries equal in all three fields rank neither way, as std::sort requires.
    if (a.frags != b.frags)
        return a.frags > b.frags;
    if (a.deaths != b.deaths)
        return a.deaths < b.deaths;
    return a.name < b.name;
}

// A player's colour number is used as the hue; saturation and value are the same for everyone, so
// names differ by hue alone.
const float kPlayerSaturation = 0.75f;
}

CScoreBoard::CScoreBoard(ui::Context* context, const std::string& documentPath)
    : DataSource("scoreboard"), context(context), documentPath(documentPath)
{
}

CScoreBoard::~CScoreBoard()
{
    // Closes a document still open and gives back the reference held on it.
    Show(false);
}

int CScoreBoard::GetNumRows(const String& table)
{
    int team = 0;
    if (!TableTeam(table, team))
        return 0;
    // Indexing the map adds an empty list for a team nobody has joined yet, which counts as zero
    // rows.
    return static_cast<int>(tables[team].size());
}

void CScoreBoard::GetRow(std::vector<String>& row, const String& table, int rowIndex, const std::vector<String>& columns)
{
    int team = 0;
    if (!TableTeam(table, team))
        return;
    const std::vector<SCORE_ENTRY>& entries = tables[team];
    // An index outside the current list leaves the row empty.
    if (rowIndex < 0 || rowIndex >= static_cast<int>(entries.size()))
        return;
    const SCORE_ENTRY& entry = entries[rowIndex];
    // Cells are appended in the order the caller lists the columns, and a name not handled below
    // appends nothing.
    for (const String& column : columns)
    {
        // The name is escaped before it is wrapped in the colour span; the other way round, the
        // span's own markup would be turned into text.
        if (column == "name")
            row.push_back(CRocketInterface::SetTextColor(CRocketInterface::RemoveCode(ToCore(entry.name)), entry.color.r,
                                                         entry.color.g, entry.color.b, entry.color.a));
        else if (column == "frags")
            row.push_back(ToCore(std::to_string(entry.frags)));
        else if (column == "deaths")
            row.push_back(ToCore(std::to_string(entry.deaths)));
        else if (column == "ping")
            row.push_back(ToCore(std::to_string(entry.ping)));
    }
}

void CScoreBoard::Show(bool show)
{
    if (!show)
    {
        if (document)
        {
            // Close comes first, while the held reference still keeps the document alive. Clearing
            // the pointer makes IsShown false and a second hide harmless.
            document->Close();
            document->RemoveReference();
            document = nullptr;
        }
        return;
    }
    if (document || !context)
        return;
    document = context->LoadDocument(ToCore(documentPath));
    if (!document)
        return;
    // A freshly loaded document shows nothing of what an earlier one was given, so the flags are
    // cleared to make Rebuild write the title and each container again.
    titleWritten = false;
    std::fill(std::begin(displayWritten), std::end(displayWritten), false);
    // The tables and containers are filled before the document is made visible.
    Rebuild();
    document->Show(ui::ElementDocument::FOCUS);
}

void CScoreBoard::Update(float dt)
{
    // The timer advances only while the document is open, because the first test ends the
    // condition early.
    if (!document || !refreshTimer.Advance(dt))
        return;
    CNetwork* network = CNetwork::getSingletonPtr();
    if (network && network->IsClient())
        network->SendPeerPings();
    Rebuild();
}

void CScoreBoard::Rebuild()
{
    // Only the rows are cleared. The team keys stay in the map, and a team that has emptied gets
    // its container hidden below.
    for (auto& table : tables)
        table.second.clear();

    CGame* game = CGame::getSingletonPtr();
    CNetwork* network = CNetwork::getSingletonPtr();
    if (game)
        for (const CPlayer* player : game->GetPlayers())
        {
            SCORE_ENTRY entry;
            entry.name = player->GetName();
            entry.team = player->team;
            entry.frags = player->frags;
            entry.deaths = player->deaths;
            entry.ping = network ? network->GetPlayerPing(player) : 0;
            entry.color = HSVToColour(static_cast<float>(player->color), kPlayerSaturation, 1.0f, 1.0f);
            // Players whose team is NONE land in the same list as the spectators added next.
            tables[entry.team].push_back(entry);
        }
    if (network)
        for (const CNetwork::SPECTATOR& spectator : network->GetSpectators())
        {
            // Frags, deaths and colour keep their defaults of 0, 0 and white, so spectators are
            // ordered among themselves by name.
            SCORE_ENTRY entry;
            entry.name = spectator.name;
            entry.team = NONE;
            entry.ping = spectator.ping;
            tables[NONE].push_back(entry);
        }
    for (auto& table : tables)
        std::sort(table.second.begin(), table.second.end(), Ranks);
    // Sent after the sort, so that rows read in response come in their final order.
    for (const SCORE_TABLE& table : kTables)
        NotifyRowChange(table.name);

    if (!document)
        return;
    // Only what changed is written: each write restyles the document.
    const std::string map = game && game->world ? game->world->GetCurrentMapName() : std::string();
    // The flag is needed besides the comparison: with no world the map name is empty and could
    // equal the initial titleMap, and the title would never be written.
    if (!titleWritten || map != titleMap)
        if (ui::Element* title = document->GetElementById("title"))
        {
            // Map names come from servers: they are text, never markup.
            title->SetInnerRML(ToCore("Map: ") + CRocketInterface::RemoveCode(ToCore(map)));
            titleMap = map;
            titleWritten = true;
        }
    for (int i = 0; i < kNumTables; ++i)
    {
        const bool shown = !tables[kTables[i].team].empty();
        // Skipped only when this document was already given the same state. If the container is
        // missing, the flags stay unset and the next Rebuild looks for it again.
        if (displayWritten[i] && containerShown[i] == shown)
            continue;
        if (ui::Element* container = document->GetElementById(kTables[i].container))
        {
            container->SetProperty("display", shown ? "block" : "none");
            containerShown[i] = shown;
            displayWritten[i] = true;
        }
    }
}
