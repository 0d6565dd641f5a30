// The data source "scoreboard": every player's name, colour, frags, deaths and ping, one
// table per team, and the scoreboard document that shows them.
#pragma once

#include "app/IntervalTimer.h"

#include "ZEL/Core/DataSource.h"

#include <OgreColourValue.h>

#include <map>
#include <string>
#include <vector>

namespace ui
{
class Context;
class ElementDocument;
}

// Created and owned by CRocketInterface, which forwards the frame's update and the show and
// hide requests. The tables hold the players as of the last Rebuild; the document's grids
// read them by the names "dm", "blue", "red" and "spectator".
class CScoreBoard : public ZEL::Core::DataSource
{
public:
    // One row of a table.
    struct SCORE_ENTRY
    {
        std::string name;
        int team = 0;
        Ogre::ColourValue color = Ogre::ColourValue::White;
        int frags = 0;
        int deaths = 0;
        int ping = 0;   // milliseconds
    };
    typedef std::map<int, std::vector<SCORE_ENTRY>> TABLES;   // by team number
    static const int kNumTables = 4;

    // The document comes from documentPath in the context; without a context it never opens.
    CScoreBoard(ui::Context* context, const std::string& documentPath);
    ~CScoreBoard() override;

    void GetRow(std::vector<ZEL::Core::String>& row, const ZEL::Core::String& table, int rowIndex,
                const std::vector<ZEL::Core::String>& columns) override;
    int GetNumRows(const ZEL::Core::String& table) override;

    // Opens or closes the document; a document that fails to load leaves it closed.
    void Show(bool show);
    bool IsShown() const { return document != nullptr; }
    // Refreshes the open scoreboard twice a second; a network client asks for pings first.
    void Update(float dt);
    // The tables from the players and spectators now, sorted, and the document to match.
    void Rebuild();
    const TABLES& GetTables() const { return tables; }
    ui::ElementDocument* GetDocument() const { return document; }

private:
    TABLES tables;
    ui::ElementDocument* document = nullptr;   // one reference held while open
    IntervalTimer refreshTimer{0.5f, -1, false};
    ui::Context* context;
    std::string documentPath;
    // What the open document shows already.
    bool titleWritten = false;
    std::string titleMap;
    bool displayWritten[kNumTables] = {};
    bool containerShown[kNumTables] = {};
};
