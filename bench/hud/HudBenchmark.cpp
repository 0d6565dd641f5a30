// HudBenchmark.cpp: the interface's work per keystroke and per frame on a headless client -
// the chat layout, the interface's update, the scoreboard's rebuild and the input's step - against its goals.
#include "BenchSupport.h"
#include "HeadlessGame.h"

#include "InputTestSupport.h"

#include "gameplay/Player.h"
#include "presentation/FloatingText.h"
#include "presentation/Input.h"
#include "presentation/ScoreBoard.h"
#include "presentation/UserInterface.h"

#include "ManualSystemInterface.h"
#include "RecordingRenderInterface.h"
#include "ui/Controls.h"
#include "ui/Core.h"

#include <OgreFontManager.h>
#include <OgreMaterialManager.h>
#include <OgreOverlayManager.h>
#include <OgreOverlaySystem.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bench::Clock;
using bench::Percentile;

// Microseconds of each of the calls of the action.
std::vector<double> Samples(int calls, const std::function<void()>& action)
{
    std::vector<double> samples;
    samples.reserve(calls);
    for (int i = 0; i < calls; ++i)
    {
        const auto start = Clock::now();
        action();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return samples;
}

void Report(const char* what, const std::vector<double>& samples, double goal)
{
    std::printf("%-48s median %8.2f us, p99 %8.2f us (goal: %g us)\n", what, Percentile(samples, 0.5),
                Percentile(samples, 0.99), goal);
}

// A scoreboard document of the ids and grids the scoreboard fills.
const char* const kScoreDocument = R"(<rml><head><title>Scores</title></head><body>
<div id="title"/>
<div id="dmscores"><datagrid source="scoreboard.dm"><col fields="name">Name</col><col fields="frags">Frags</col><col fields="deaths">Deaths</col><col fields="ping">Ping</col></datagrid></div>
<div id="bluescores"><datagrid source="scoreboard.blue"><col fields="name">Name</col><col fields="frags">Frags</col><col fields="deaths">Deaths</col><col fields="ping">Ping</col></datagrid></div>
<div id="redscores"><datagrid source="scoreboard.red"><col fields="name">Name</col><col fields="frags">Frags</col><col fields="deaths">Deaths</col><col fields="ping">Ping</col></datagrid></div>
<div id="spectatorscores"><datagrid source="scoreboard.spectator"><col fields="name">Name</col><col fields="ping">Ping</col></datagrid></div>
</body></rml>)";

void BenchChat(HeadlessGame& game)
{
    CUserInterface& ui = *game.userInterface;
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    if (!overlays.getByName("HUD"))
        overlays.create("HUD");
    ui.chatLifetime = 1e9f;   // the lines stay for the whole run
    for (int i = 0; i < ui.maxChatMessages; ++i)
        ui.AddChatMessage("Player" + std::to_string(i), "^3a line of chat number " + std::to_string(i), nullptr, false);
    ui.StartChat(false);   // the typing line is the ninth
    Report("LayoutChat with 9 lines", Samples(20000, [&] { ui.LayoutChat(); }), 150);
    Report("CUserInterface::Update", Samples(20000, [&] { ui.Update(0.016f); }), 20);
}

void BenchScoreBoard(HeadlessGame& game)
{
    ui::RecordingRenderInterface recorder;
    ui::ManualSystemInterface system;
    ui::SetRenderInterface(&recorder);
    ui::SetSystemInterface(&system);
    if (!ui::Initialise() || !ui::controls::Initialise())
        return;
    ui::LoadFontFace(TARN_UI_FONT_DIR "/DejaVuSans.ttf");
    ui::Context* context = ui::CreateContext("bench", ui::Vector2i{1280, 720});
    std::ofstream("scoreboard-bench.rml") << kScoreDocument;
    {
        CScoreBoard board(context, "scoreboard-bench.rml");
        for (int i = 0; i < 16; ++i)
        {
            auto player = boost::static_pointer_cast<CPlayer>(game.AddEntity(new CPlayer()));
            player->SetName("Player" + std::to_string(i));
            player->SetTeam(NEUTRAL);
            player->color = i * 22;
        }
        board.Show(true);
        const std::vector<CPlayer*> players = game.GetPlayers();
        int round = 0;
        Report("scoreboard rebuild, 16 players, grid refresh", Samples(5000, [&] {
                   // Scores move between rebuilds, as they do in play.
                   players[round++ % 16]->frags++;
                   board.Rebuild();
                   context->Update();
               }),
               300);
        Report("  of which the rebuild alone", Samples(5000, [&] {
                   players[round++ % 16]->frags++;
                   board.Rebuild();
               }),
               300);
        Report("  of which the grid refresh alone", Samples(5000, [&] {
                   context->Update();
               }),
               300);
        board.Show(false);
    }
    ui::Shutdown();
    ui::SetRenderInterface(nullptr);
    ui::SetSystemInterface(nullptr);
}

// One physics step of input in play: the keyboard and mouse captured, every action's binding
// polled for the local player and the free camera.
void BenchInput(HeadlessGame& game)
{
    TestKeyNameTable names;
    game.userInterface->FinishChat(false);   // typing would take the keys
    CInput& input = *game.input;
    auto owned = std::make_unique<FakeInputDevices>(input);
    FakeInputDevices& fake = *owned;
    input.SetDevices(std::move(owned));
    input.SetDefaultKeys();
    game.dedicated = true;   // the loading steps of a server: none to wait for
    game.SetGameState(PLAY);
    game.dedicated = false;
    auto player = boost::static_pointer_cast<CPlayer>(game.AddEntity(new CPlayer()));
    game.SetLocalPlayer(player);
    fake.PressKey(KeyCodes::W);   // one movement held, as in play
    input.Update(0.015f);
    if (player->inputFlags != MOVE_UP)
        std::printf("CInput::Update: the held key did not reach the player\n");
    int step = 0;
    Report("CInput::Update, every binding polled", Samples(20000, [&] {
               fake.Move(step % 3 - 1, 1 - step % 3, 0);
               ++step;
               input.Update(0.015f);
           }),
           10);
    game.SetGameState(MAIN_MENU);
}

// Sixteen name tags, each given a new caption, then the render's request for their geometry,
// which rebuilds their quads. Headless nothing loads textures, so the font is made by hand:
// glyphs on a grid and a material without textures. The tags' work is the same for any glyph
// sheet; their vertex buffers are in memory here, in the driver's in a window.
void BenchNameTags()
{
    // The font's material, which only its own loading sets otherwise.
    struct FontMaterial : Ogre::Font
    {
        static Ogre::MaterialPtr Ogre::Font::*Member() { return &FontMaterial::mMaterial; }
    };
    struct HandMadeGlyphs : Ogre::ManualResourceLoader
    {
        void loadResource(Ogre::Resource* resource) override
        {
            auto* font = static_cast<Ogre::Font*>(resource);
            for (Ogre::Font::CodePoint c = 32; c < 256; ++c)
            {
                const float u = float(c % 16) / 16, v = float(c / 16 - 2) / 14;
                font->setGlyphTexCoords(c, u, v, u + 0.6f / 16, v + 1.0f / 14, 1.0f);
            }
            font->*FontMaterial::Member() =
                Ogre::MaterialManager::getSingleton().create("BenchTagFontGlyphs", Ogre::RGN_DEFAULT);
        }
    } glyphs;
    Ogre::FontPtr font = Ogre::FontManager::getSingleton().create("BenchTagFont", Ogre::RGN_DEFAULT, true, &glyphs);
    std::vector<std::unique_ptr<FloatingText>> tags;
    for (int i = 0; i < 16; ++i)
    {
        tags.emplace_back(new FloatingText("BenchTag-" + std::to_string(i), "...", "BenchTagFont", 2.0f,
                                           Ogre::ColourValue(1, 1, 1, 0.75f)));
        tags.back()->setTextAlignment(1, 2);
    }
    Ogre::RenderOperation operation;
    int round = 0;
    Report("16 name tags changing caption, next render", Samples(20000, [&] {
               ++round;
               for (size_t i = 0; i < tags.size(); ++i)
                   tags[i]->setCaption((round % 2 ? "Player " : "Bot ") + std::to_string(i));
               for (const auto& tag : tags)
                   tag->getRenderOperation(operation);
           }),
           100);
    if (tags.front()->getGeometryBuilds() < unsigned(round))
        std::printf("16 name tags: a caption change was not rebuilt\n");
    tags.clear();
    Ogre::FontManager::getSingleton().remove(font);
}
}

int main()
{
    TestRunDirectory dir;
    HeadlessGame game;
    if (!game.Setup(false))
        return 1;
    unsigned long now = 0;
    game.SetClockSource([&now] { return now; });
    game.Frame();
    game.dedicated = false;   // the client's interface
    std::unique_ptr<Ogre::OverlaySystem> overlaySystem;
    if (!Ogre::OverlayManager::getSingletonPtr())
        overlaySystem.reset(new Ogre::OverlaySystem());

    BenchChat(game);
    BenchScoreBoard(game);
    BenchInput(game);
    BenchNameTags();

    game.dedicated = true;
    overlaySystem.reset();
    return 0;
}
