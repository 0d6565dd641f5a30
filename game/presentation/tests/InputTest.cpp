// The input on a whole headless game: a fake keyboard and mouse feed CInput inside CGame::Frame.
#include "InputTestSupport.h"

#include "../../gameplay/tests/PlayerTestSupport.h"
#include "../../gameplay/tests/PlayerTestWeapon.h"

#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"
#include "world/EditorHistory.h"
#include "world/MapEditor.h"
#include "world/Square.h"
#include "world/World.h"

#include "ManualSystemInterface.h"
#include "RecordingRenderInterface.h"
#include "ui/Core.h"
#include "ui/Debugger.h"

#include <OgreCamera.h>
#include <OgreSceneNode.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace
{
const int kKeyJ = 36;

class InputTest : public PlayerGameTest
{
protected:
    void SetUp() override
    {
        PlayerGameTest::SetUp();
        auto owned = std::make_unique<FakeInputDevices>(*game->input);
        fake = owned.get();
        game->input->SetDevices(std::move(owned));
        game->input->SetWindowSize(800, 600);
        game->input->SetDefaultKeys();
    }
    void TearDown() override
    {
        game->dedicated = true;
        PlayerGameTest::TearDown();
    }
    // Plays a flat 6 x 6 map as the client with a local, viewed player at square (2, 2).
    boost::shared_ptr<CPlayer> PlayAsClient()
    {
        Play(TextMap(6, 6).Text());
        game->dedicated = false;   // input is the client's; nothing here draws
        auto player = AddPlayer(SquareCentre(2, 2));
        game->SetLocalPlayer(player);
        game->SetViewedPlayer(player);
        return player;
    }
    // The editor on an empty 10 x 10 grid as the client, the pointer over the map.
    void EditAsClient()
    {
        game->dedicated = false;
        game->world->CreateGrid(10, 10);
        game->SetGameState(EDIT);
        game->mapEditor->SetSelectedBlockType("Box Style 1");
        game->rocketInterface->mouseOverMap = true;
        Steps(1);
    }
    CSquare* SquareUnderPointer() { return game->world->GetSquareFromRay(game->input->GetMouseRay()); }
    int Blocks() const { return game->world->GetNumBlocks(); }

    TestKeyNameTable names;
    FakeInputDevices* fake = nullptr;
};

// Catches held actions not reaching the player, one-shot actions firing while held, and the
// wheel counted per notch instead of once per step.
TEST_F(InputTest, HeldAndPressedActionsDriveTheLocalPlayer)
{
    auto player = PlayAsClient();
    for (WEAPON_TYPE type : {MACHINE_GUN, SHOTGUN, ROCKET_LAUNCHER})
        player->GiveWeapon(WeaponPtr(new TestWeapon(type)));
    player->SelectWeapon(MACHINE_GUN, false);
    Steps(40);   // the switch delay passes

    struct Case { std::vector<int> keys; std::vector<int> buttons; unsigned flags; };
    const Case cases[] = {
        {{KeyCodes::W}, {}, MOVE_UP},
        {{KeyCodes::A, KeyCodes::S}, {}, MOVE_LEFT | MOVE_DOWN},
        {{KeyCodes::D}, {0}, MOVE_RIGHT | FIRE},
        {{}, {2}, ALT_FIRE},
        {{KeyCodes::Up}, {}, 0u},   // the arrows move only the free camera
    };
    for (const Case& c : cases)
    {
        for (int key : c.keys)
            fake->PressKey(key);
        for (int button : c.buttons)
            fake->PressButton(button);
        Steps(1);
        EXPECT_EQ(player->inputFlags, c.flags);
        for (int key : c.keys)
            fake->ReleaseKey(key);
        for (int button : c.buttons)
            fake->ReleaseButton(button);
        Steps(1);
        EXPECT_EQ(player->inputFlags, 0u);
    }

    // Three notches down in one step: one NextWeapon, nothing left pending.
    Steps(40);   // the last shot's cooldown passes
    fake->Move(0, 0, -360);
    Steps(1);
    EXPECT_EQ(player->currentWeapon, SHOTGUN);
    EXPECT_EQ(player->pendingWeapon, 0);
    Steps(40);
    EXPECT_EQ(player->currentWeapon, SHOTGUN);
    fake->Move(0, 0, 40);   // less than a notch still counts as a step of the wheel
    Steps(1);
    EXPECT_EQ(player->currentWeapon, MACHINE_GUN);
    Steps(40);

    // A held digit selects once; holding it does not select again after another change.
    fake->PressKey(KeyCodes::Digit1 + ROCKET_LAUNCHER - 1);
    Steps(40);
    EXPECT_EQ(player->currentWeapon, ROCKET_LAUNCHER);
    player->SelectWeapon(MACHINE_GUN, false);
    Steps(40);
    EXPECT_EQ(player->currentWeapon, MACHINE_GUN);
    fake->ReleaseKey(KeyCodes::Digit1 + ROCKET_LAUNCHER - 1);
    Steps(1);
}

// Catches a player that keeps running while a menu is open, or actions fired behind a window.
TEST_F(InputTest, NoActionWhileAWindowIsOpen)
{
    auto player = PlayAsClient();
    fake->PressKey(KeyCodes::W);
    Steps(1);
    ASSERT_EQ(player->inputFlags, unsigned(MOVE_UP));
    game->rocketInterface->IncrementNumWindows();
    Steps(1);
    EXPECT_EQ(player->inputFlags, 0u);
    fake->PressKey(KeyCodes::Space);
    fake->PressButton(0);
    Steps(1);
    EXPECT_EQ(player->inputFlags, 0u);
    EXPECT_FALSE(player->jumpRequested);
    fake->ReleaseKey(KeyCodes::Space);
    fake->ReleaseButton(0);
    game->rocketInterface->DecrementNumWindows();
    Steps(1);
    EXPECT_EQ(player->inputFlags, unsigned(MOVE_UP));   // W is still held
    fake->ReleaseKey(KeyCodes::W);
    Steps(1);
}

// Catches an edge reported twice, or a release reported as a press.
TEST_F(InputTest, PollEdgeReportsPressAndReleaseOnce)
{
    game->dedicated = false;
    KeyBinding binding;
    binding.AddKey(kKeyJ);
    binding.AddMouseButton(1);
    struct Step { void (*act)(FakeInputDevices&); int edge; };
    const Step steps[] = {
        {[](FakeInputDevices&) {}, 0},
        {[](FakeInputDevices& f) { f.PressKey(kKeyJ); }, 1},
        {[](FakeInputDevices&) {}, 0},
        {[](FakeInputDevices& f) { f.PressButton(1); }, 0},        // still active
        {[](FakeInputDevices& f) { f.ReleaseKey(kKeyJ); }, 0},
        {[](FakeInputDevices& f) { f.ReleaseButton(1); }, 2},
        {[](FakeInputDevices&) {}, 0},
        {[](FakeInputDevices& f) { f.PressKey(kKeyJ); f.ReleaseKey(kKeyJ); }, 0},   // too short to see
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        steps[i].act(*fake);
        Steps(1);
        EXPECT_EQ(binding.PollEdge(*game->input), steps[i].edge) << "step " << i;
    }
}

// Catches the pointer moving in first person, leaving [0, 1], or ignoring the sensitivity and
// the window's shape.
TEST_F(InputTest, PointerFollowsTheMouseAndClamps)
{
    auto player = PlayAsClient();
    CInput& input = *game->input;
    game->rocketInterface->IncrementNumWindows();   // the camera leaves the pointer alone
    input.pointerX = input.pointerY = 0.5f;
    input.mouseSensitivity = 2.0f;
    fake->Move(40, 30);
    Steps(1);
    EXPECT_FLOAT_EQ(input.pointerX, 0.5f + 40 * 2.0f / 800);
    EXPECT_FLOAT_EQ(input.pointerY, 0.5f + 30 * (800.0f / 600) * 2.0f / 600);
    fake->Move(-100000, 100000);
    Steps(1);
    EXPECT_EQ(input.pointerX, 0.0f);
    EXPECT_EQ(input.pointerY, 1.0f);
    game->rocketInterface->DecrementNumWindows();

    // In first person the pointer stays where the game centres it.
    player->inEyes = true;
    input.CenterMouse();
    fake->Move(300, -200);
    Steps(1);
    EXPECT_EQ(input.pointerX, 0.5f);
    EXPECT_EQ(input.pointerY, 0.5f);
    player->inEyes = false;
}

// Catches a repeat that starts at the wrong time, goes on after any release, or counts the
// platform's own repeated presses as presses.
TEST_F(InputTest, HeldCtrlZRepeatsUndoAtTheRepeatRate)
{
    EditAsClient();
    CEditorHistory& history = game->mapEditor->GetHistory();
    for (int i = 0; i < 40; ++i)
        game->mapEditor->ApplyEditorAction(game->world->GetSquare(i % 10, i / 10), 1);
    ASSERT_EQ(Blocks(), 40);
    auto undone = [&] {
        int redo = 0;
        while (history.RedoBlockOperation())
            ++redo;
        for (int i = 0; i < redo; ++i)
            history.UndoBlockOperation();
        return redo;
    };
    fake->PressKey(KeyCodes::LeftCtrl);
    Steps(1);
    fake->PressKey(KeyCodes::Z);
    fake->PressKey(KeyCodes::Z);   // the platform's auto-repeat: no second press
    Steps(1);
    EXPECT_EQ(undone(), 1);
    // Held for n steps of 15 ms after the press: repeats = floor((0.015 n - 0.4) x 20) once past 0.45 s.
    struct Sample { int held; int undone; };
    const Sample samples[] = {{28, 1}, {32, 2}, {35, 3}, {62, 11}};
    int held = 0;
    for (const Sample& s : samples)
    {
        Steps(s.held - held);
        held = s.held;
        EXPECT_EQ(undone(), s.undone) << "after " << held << " steps";
    }
    // Releasing another key stops the repeat although Z is still down.
    fake->PressKey(KeyCodes::A);
    fake->ReleaseKey(KeyCodes::A);
    Steps(60);
    EXPECT_EQ(undone(), 11);
    fake->ReleaseKey(KeyCodes::Z);
    fake->ReleaseKey(KeyCodes::LeftCtrl);
    Steps(1);
}
}

namespace
{
// Catches the editor called again for the square it already handled, a held button that
// paints a square twice, or Delete that does not erase.
TEST_F(InputTest, EditorPaintsAndErasesEachSquareOnce)
{
    EditAsClient();
    // Moving with no button moves the preview to each new square and places nothing.
    std::vector<CSquare*> visited;
    for (int i = 0; i < 12; ++i)
    {
        fake->Move(7, 0);
        Steps(1);
        CSquare* square = SquareUnderPointer();
        ASSERT_NE(square, nullptr);
        if (visited.empty() || visited.back() != square)
        {
            visited.push_back(square);
            const Ogre::Vector2 corner = square->GetPosition();
            EXPECT_FLOAT_EQ(game->previewBlock->GetSceneNode()->getPosition().x, corner.x);
            // Moved away by hand: staying on the square must leave it there.
            game->previewBlock->SetPosition(Ogre::Vector3(-100, 0, -100));
        }
        else
            EXPECT_FLOAT_EQ(game->previewBlock->GetSceneNode()->getPosition().x, -100.0f) << "square handled twice";
    }
    ASSERT_GE(visited.size(), 3u);
    EXPECT_EQ(Blocks(), 0);

    // A held button paints each square it passes once.
    fake->PressButton(0);
    Steps(1);
    EXPECT_EQ(Blocks(), 1);
    std::set<CSquare*> painted = {SquareUnderPointer()};
    for (int i = 0; i < 12; ++i)
    {
        fake->Move(0, 7);
        Steps(1);
        painted.insert(SquareUnderPointer());
        EXPECT_EQ(Blocks(), int(painted.size()));
    }
    fake->ReleaseButton(0);
    Steps(1);
    const int placed = Blocks();
    ASSERT_GE(placed, 3);

    // Delete over a block erases it; held while moving it erases square by square.
    fake->PressKey(KeyCodes::Delete);
    Steps(1);
    EXPECT_EQ(Blocks(), placed - 1);
    std::set<CSquare*> erased = {SquareUnderPointer()};
    while (erased.size() < 3)
    {
        fake->Move(0, -7);
        Steps(1);
        erased.insert(SquareUnderPointer());
        EXPECT_EQ(Blocks(), placed - int(erased.size()));
    }
    fake->ReleaseKey(KeyCodes::Delete);
    Steps(1);

    // Nothing is painted while the pointer is over a panel.
    game->rocketInterface->mouseOverMap = false;
    const int before = Blocks();
    fake->PressButton(0);
    fake->Move(30, 30);
    Steps(2);
    fake->ReleaseButton(0);
    Steps(1);
    EXPECT_EQ(Blocks(), before);
}

// Catches an undo and a redo both run for Ctrl+Shift+Z, or shortcuts taken behind a window.
TEST_F(InputTest, EditorUndoAndRedoKeys)
{
    EditAsClient();
    for (int i = 0; i < 4; ++i)
        game->mapEditor->ApplyEditorAction(game->world->GetSquare(i, 0), 1);
    ASSERT_EQ(Blocks(), 4);
    struct Case { std::vector<int> modifiers; int key; int blocks; };
    const Case cases[] = {
        {{KeyCodes::LeftCtrl}, KeyCodes::Z, 3},
        {{KeyCodes::RightCtrl}, KeyCodes::Z, 2},
        {{KeyCodes::LeftShift}, KeyCodes::Z, 3},
        {{KeyCodes::LeftCtrl}, KeyCodes::Z, 2},
        {{KeyCodes::RightCtrl}, KeyCodes::Y, 3},
        {{KeyCodes::LeftCtrl}, KeyCodes::Z, 2},
        {{KeyCodes::LeftCtrl, KeyCodes::LeftShift}, KeyCodes::Z, 3},   // redo only
        {{}, KeyCodes::Z, 3},
        {{KeyCodes::LeftShift}, KeyCodes::Y, 3},
        {{KeyCodes::LeftCtrl, KeyCodes::LeftShift}, KeyCodes::Z, 4},
    };
    for (const Case& c : cases)
    {
        for (int key : c.modifiers)
            fake->PressKey(key);
        fake->PressKey(c.key);
        fake->ReleaseKey(c.key);
        for (int key : c.modifiers)
            fake->ReleaseKey(key);
        Steps(1);
        EXPECT_EQ(Blocks(), c.blocks) << "key " << c.key << " with " << c.modifiers.size() << " modifiers";
    }
    game->rocketInterface->IncrementNumWindows();
    fake->PressKey(KeyCodes::LeftCtrl);
    fake->PressKey(KeyCodes::Z);
    Steps(40);
    fake->ReleaseKey(KeyCodes::Z);
    fake->ReleaseKey(KeyCodes::LeftCtrl);
    Steps(1);
    EXPECT_EQ(Blocks(), 4);
    game->rocketInterface->DecrementNumWindows();
}

// Catches an edge that does not scroll, or scrolling that stops while the pointer rests there.
TEST_F(InputTest, EditorScrollsAtTheEdges)
{
    EditAsClient();
    Ogre::SceneNode* camera = game->camera->getParentSceneNode();
    struct Case { int x, y; Ogre::Vector3 move; };
    const Case cases[] = {{100000, 0, {1, 0, 0}}, {0, 100000, {1, 0, 1}}, {-200000, 0, {-1, 0, 1}},
                          {0, -200000, {-1, 0, -1}}};
    for (const Case& c : cases)
    {
        camera->setPosition(50, camera->getPosition().y, 50);
        fake->Move(c.x, c.y);
        Steps(1);
        EXPECT_EQ(game->freeCameraMove, c.move);
        const Ogre::Vector3 start = camera->getPosition();
        Steps(10);   // resting on the edge
        EXPECT_EQ(game->freeCameraMove, c.move);
        const Ogre::Vector3 moved = camera->getPosition() - start;
        EXPECT_GT(moved.x * c.move.x, 0.0f);
        if (c.move.z != 0)
            EXPECT_GT(moved.z * c.move.z, 0.0f);
    }
    // Back from the edge: no scrolling; the arrows and the movement keys scroll.
    fake->Move(400, 300);
    Steps(1);
    EXPECT_EQ(game->freeCameraMove, Ogre::Vector3::ZERO);
    fake->PressKey(KeyCodes::Left);
    fake->PressKey(KeyCodes::S);
    Steps(1);
    EXPECT_EQ(game->freeCameraMove, Ogre::Vector3(-1, 0, 1));
    fake->ReleaseKey(KeyCodes::Left);
    fake->ReleaseKey(KeyCodes::S);
    Steps(1);
}

// Catches a screenshot that overwrites an earlier run's picture, or "Saved" printed for a
// picture that was not written.
TEST_F(InputTest, ScreenshotsTakeTheNextFreeNumberAndReportFailures)
{
    game->dedicated = false;
    std::ofstream("screenshot_1.png") << "earlier run";
    std::ofstream("screenshot_2.png") << "earlier run";
    std::vector<std::string> written;
    bool fail = false;
    game->input->screenshotWriter = [&](const std::string& path) {
        if (fail)
            return false;
        written.push_back(path);
        std::ofstream(path) << "picture";
        return true;
    };
    fake->PressKey(KeyCodes::SysRq);
    fake->ReleaseKey(KeyCodes::SysRq);
    Steps(1);
    fail = true;
    fake->PressKey(KeyCodes::SysRq);
    fake->ReleaseKey(KeyCodes::SysRq);
    Steps(1);
    fail = false;
    fake->PressKey(KeyCodes::SysRq);
    fake->ReleaseKey(KeyCodes::SysRq);
    Steps(1);
    EXPECT_EQ(written, (std::vector<std::string>{"screenshot_3.png", "screenshot_5.png"}));
    const std::vector<std::string> console = Console();
    const std::vector<std::string> expected = {"Saved screenshot to screenshot_3.png",
                                               "Could not save screenshot to screenshot_4.png",
                                               "Saved screenshot to screenshot_5.png"};
    EXPECT_EQ(std::vector<std::string>(console.end() - 3, console.end()), expected);
    std::ifstream earlier("screenshot_1.png");
    std::string text;
    std::getline(earlier, text);
    EXPECT_EQ(text, "earlier run");
}

// Catches a device used after the window closed.
TEST_F(InputTest, NothingHappensAfterTheWindowClosed)
{
    auto player = PlayAsClient();
    fake->PressKey(KeyCodes::W);
    fake->PressKey(KeyCodes::LeftCtrl);
    Steps(1);
    ASSERT_TRUE(game->input->IsCtrlDown());
    game->input->windowClosed(game->renderWindow);
    EXPECT_TRUE(fake->released);
    EXPECT_FALSE(game->input->HasDevices());
    EXPECT_FALSE(game->input->IsCtrlDown());
    EXPECT_FALSE(game->input->IsShiftDown());
    EXPECT_FALSE(game->input->GetBinding(ACTION_MOVE_UP).IsActive(*game->input));
    EXPECT_FALSE(game->input->HasFocus());
    const int captures = fake->keyboardCaptures;
    Steps(5);
    EXPECT_EQ(fake->keyboardCaptures, captures);
    game->input->windowClosed(game->renderWindow);   // twice is harmless
    game->input->CenterMouse();
    game->input->SetWindowSize(1024, 768);
    // The tables still work.
    EXPECT_TRUE(game->input->Bind("Mouse4", "Jump"));
}

// Catches a pointer kept grabbed behind a window, outside play or without the focus.
TEST_F(InputTest, ThePointerIsGrabbedOnlyInPlayWithTheFocus)
{
    game->dedicated = false;
    Steps(1);
    EXPECT_FALSE(fake->grabbed);   // the main menu
    PlayAsClient();
    Steps(1);
    EXPECT_TRUE(fake->grabbed);
    game->rocketInterface->IncrementNumWindows();
    Steps(1);
    EXPECT_FALSE(fake->grabbed);
    game->rocketInterface->DecrementNumWindows();
    Steps(1);
    EXPECT_TRUE(fake->grabbed);
    fake->focus = false;
    Steps(1);
    EXPECT_FALSE(fake->grabbed);
    fake->focus = true;
    Steps(1);
    EXPECT_TRUE(fake->grabbed);
    game->SetGameState(MAIN_MENU);
    Steps(1);
    EXPECT_FALSE(fake->grabbed);
}
}

namespace
{
// Catches actions fired while typing, typed keys that also move the player, or the Return
// that closes the chat opening it again (Say was seen held when last polled).
TEST_F(InputTest, TheChatTakesKeysAndReturnDoesNotReopenIt)
{
    auto player = PlayAsClient();
    CUserInterface& ui = *game->userInterface;
    fake->PressKey(KeyCodes::Return, '\r');
    Steps(1);
    ASSERT_EQ(ui.GetChatState(), CUserInterface::SAY);
    fake->ReleaseKey(KeyCodes::Return);
    for (const auto& typed : {std::make_pair(KeyCodes::W, 'w'), std::make_pair(KeyCodes::A, 'a')})
    {
        fake->PressKey(typed.first, typed.second);
        Steps(1);
        EXPECT_EQ(player->inputFlags, 0u);
        fake->ReleaseKey(typed.first);
    }
    Steps(1);
    EXPECT_EQ(ui.GetChatInput(), "wa");
    fake->PressKey(KeyCodes::Return, '\r');
    Steps(1);
    EXPECT_NE(ui.GetChatState(), CUserInterface::SAY);
    Steps(5);   // Return still held: no new press of Say
    EXPECT_NE(ui.GetChatState(), CUserInterface::SAY);
    fake->ReleaseKey(KeyCodes::Return);
    Steps(1);
    // Y, the other Say key, opens it again with an empty line.
    fake->PressKey(KeyCodes::Y, 'y');
    Steps(1);
    EXPECT_EQ(ui.GetChatState(), CUserInterface::SAY);
    EXPECT_EQ(ui.GetChatInput(), "");
}
}

namespace
{
// Catches a captured input left on its old action, a capture that lets the input act as well,
// a capture that does not end, and a captured wheel step that counts toward the wheel's new
// action in the step it was bound.
TEST_F(InputTest, TheBindingCaptureTakesTheNextKeyButtonOrWheelStep)
{
    auto player = PlayAsClient();
    for (WEAPON_TYPE type : {MACHINE_GUN, SHOTGUN, ROCKET_LAUNCHER})
        player->GiveWeapon(WeaponPtr(new TestWeapon(type)));
    player->SelectWeapon(MACHINE_GUN, false);
    Steps(40);
    CUserInterface& ui = *game->userInterface;
    const CInput& input = *game->input;

    // W moves from MoveUp to Jump; the press neither moves nor jumps the player.
    ui.waitForKeyPress = ACTION_JUMP;
    fake->PressKey(KeyCodes::W, 'w');
    Steps(1);
    EXPECT_EQ(ui.waitForKeyPress, -1);
    EXPECT_EQ(input.GetBinding(ACTION_JUMP).keys, (std::set<int>{KeyCodes::W, KeyCodes::Space}));
    EXPECT_TRUE(input.GetBinding(ACTION_MOVE_UP).keys.empty());
    EXPECT_EQ(player->inputFlags, 0u);
    fake->ReleaseKey(KeyCodes::W);
    Steps(1);

    // The alternative fire's button moves to Reload without firing.
    ui.waitForKeyPress = ACTION_RELOAD;
    fake->PressButton(2);
    Steps(1);
    EXPECT_EQ(ui.waitForKeyPress, -1);
    EXPECT_EQ(input.GetBinding(ACTION_RELOAD).mouseButtons, std::set<int>{2});
    EXPECT_TRUE(input.GetBinding(ACTION_ALT_FIRE).mouseButtons.empty());
    EXPECT_EQ(player->inputFlags, 0u);
    fake->ReleaseButton(2);
    Steps(1);

    // The wheel up moves from PrevWeapon to NextWeapon: the captured step selects nothing,
    // the next one selects the next weapon.
    ui.waitForKeyPress = ACTION_NEXT_WEAPON;
    fake->Move(0, 0, 120);
    Steps(1);
    EXPECT_EQ(ui.waitForKeyPress, -1);
    EXPECT_EQ(input.GetBinding(ACTION_NEXT_WEAPON).wheelDirections, (std::set<int>{0, 1}));
    EXPECT_TRUE(input.GetBinding(ACTION_PREV_WEAPON).wheelDirections.empty());
    Steps(40);
    EXPECT_EQ(player->currentWeapon, MACHINE_GUN);
    fake->Move(0, 0, 120);
    Steps(1);
    Steps(40);
    EXPECT_EQ(player->currentWeapon, SHOTGUN);

    // With nothing waiting, a key is the game's again, and an index outside the actions waits
    // for nothing.
    ui.waitForKeyPress = NUM_ACTIONS;
    fake->PressKey(KeyCodes::Space, ' ');
    Steps(1);
    EXPECT_EQ(ui.waitForKeyPress, NUM_ACTIONS);
    EXPECT_EQ(input.GetBinding(ACTION_JUMP).keys, (std::set<int>{KeyCodes::W, KeyCodes::Space}));
    fake->ReleaseKey(KeyCodes::Space);
    ui.waitForKeyPress = -1;
    Steps(1);
}
}

namespace
{
// The input with the interface's host on the library's recording renderer: the game's own
// documents, their scripts counting the open windows.
class InputHostTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        game->rocketInterface.reset();
        game->rocketInterface.reset(new CRocketInterface(UiBackend{&render, &system, 800, 600}));
        host = game->rocketInterface.get();
        ASSERT_TRUE(host->GetContext());
    }
    void TearDown() override
    {
        game->rocketInterface.reset();
        InputTest::TearDown();
    }
    bool IsOpen(const char* id) const { return host->GetContext()->GetDocument(id) != nullptr; }
    void CloseAll()
    {
        ui::Context* context = host->GetContext();
        while (context->GetNumDocuments() > 0)
        {
            context->GetDocument(0)->Close();
            host->UpdateAndRender();
        }
    }
    // A key pressed (after the held ones) and everything let go, within one step.
    void Press(const std::vector<int>& held, int key, unsigned int character)
    {
        for (int k : held)
            fake->PressKey(k);
        fake->PressKey(key, character);
        fake->ReleaseKey(key);
        for (int k : held)
            fake->ReleaseKey(k);
        Steps(1);
    }

    ui::RecordingRenderInterface render;
    ui::ManualSystemInterface system;
    CRocketInterface* host = nullptr;
};

// Catches Grave opening a second console or anything behind another window, Escape opening the
// menu over the console or in the main menu state, and either key reaching the game while the
// chat types it.
TEST_F(InputHostTest, EscapeAndGraveOpenAndCloseTheConsoleAndTheMenu)
{
    PlayAsClient();
    CUserInterface& ui = *game->userInterface;
    enum { MENU = 1, CONSOLE = 2, BOX = 4, CHAT = 8 };
    struct Case { const char* name; GAME_STATE state; int before; std::vector<int> held; int key; int after; };
    const Case cases[] = {
        {"grave opens the console", PLAY, 0, {}, KeyCodes::Grave, CONSOLE},
        {"grave closes it", PLAY, CONSOLE, {}, KeyCodes::Grave, 0},
        {"grave over the menu closes the console", PLAY, MENU | CONSOLE, {}, KeyCodes::Grave, MENU},
        {"grave behind a window opens nothing", PLAY, BOX, {}, KeyCodes::Grave, BOX},
        {"grave in the main menu state", MAIN_MENU, 0, {}, KeyCodes::Grave, CONSOLE},
        {"shift and grave are the inspector's", PLAY, 0, {KeyCodes::LeftShift}, KeyCodes::Grave, 0},
        {"grave while chatting is typed", PLAY, CHAT, {}, KeyCodes::Grave, CHAT},
        {"escape opens the menu", PLAY, 0, {}, KeyCodes::Escape, MENU},
        {"escape in the editor", EDIT, 0, {}, KeyCodes::Escape, MENU},
        {"escape closes the menu", PLAY, MENU, {}, KeyCodes::Escape, 0},
        {"escape over the menu closes it, not the console", PLAY, MENU | CONSOLE, {}, KeyCodes::Escape, CONSOLE},
        {"escape closes the console", PLAY, CONSOLE, {}, KeyCodes::Escape, 0},
        {"escape behind a window opens nothing", PLAY, BOX, {}, KeyCodes::Escape, BOX},
        {"escape in the main menu state opens nothing", MAIN_MENU, 0, {}, KeyCodes::Escape, 0},
        {"escape closes a menu in the main menu state", MAIN_MENU, MENU, {}, KeyCodes::Escape, 0},
        {"escape ends the chat only", PLAY, CHAT, {}, KeyCodes::Escape, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        game->gameState = c.state;
        if (c.before & MENU)
            host->ShowMainMenu();
        if (c.before & CONSOLE)
            ui.ShowConsole(true);
        if (c.before & BOX)
            host->ShowWindow("message_box.rml", true);
        if (c.before & CHAT)
            ui.StartChat(false);
        host->UpdateAndRender();
        // The documents' scripts count their windows.
        ASSERT_EQ(host->GetNumWindows(), __builtin_popcount(c.before & (MENU | CONSOLE | BOX)));
        const bool inspector = ui::debugger::IsVisible();
        Press(c.held, c.key, c.key == KeyCodes::Grave ? '`' : 27);
        const int after = (IsOpen("mainmenu") ? MENU : 0) | (IsOpen("console") ? CONSOLE : 0) |
                          (IsOpen("messagebox") ? BOX : 0) |
                          (ui.GetChatState() == CUserInterface::SAY ? CHAT : 0);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(ui.IsConsoleShown(), (c.after & CONSOLE) != 0);
        EXPECT_EQ(ui::debugger::IsVisible(), c.held.empty() ? inspector : !inspector);
        if (c.before & CHAT)
            EXPECT_EQ(ui.GetChatInput(), c.after & CHAT ? "`" : "");
        ui::debugger::SetVisible(false);
        if (ui.GetChatState() == CUserInterface::SAY)
            ui.FinishChat(false);
        CloseAll();
        Steps(1);
        ASSERT_EQ(host->GetNumWindows(), 0);
    }
}
}

namespace
{
// The first element under this one with the class, or null.
ui::Element* FindClass(ui::Element* element, const char* name)
{
    for (int i = 0; i < element->GetNumChildren(); ++i)
    {
        ui::Element* child = element->GetChild(i);
        if (child->IsClassSet(name))
            return child;
        if (ui::Element* found = FindClass(child, name))
            return found;
    }
    return nullptr;
}

// Catches a capture the settings document never hears of (its row waits on), and a captured
// key that also reaches the document or the game.
TEST_F(InputHostTest, ACapturedKeyShowsInItsSettingsRow)
{
    auto player = PlayAsClient();
    ui::ElementDocument* settings = host->ShowWindow("settings.rml");
    ASSERT_TRUE(settings);
    host->UpdateAndRender();
    ui::Element* keys = settings->GetElementById("keys");
    ASSERT_TRUE(keys);
    auto row = [&](int action) { return FindClass(keys->GetChild(action), "bind"); };
    ASSERT_TRUE(row(ACTION_JUMP));
    EXPECT_EQ(std::string(row(ACTION_JUMP)->GetInnerText().CString()), "space, Mouse2");
    row(ACTION_JUMP)->Click();
    EXPECT_EQ(game->userInterface->waitForKeyPress, ACTION_JUMP);
    fake->PressKey(kKeyJ, 'j');
    fake->ReleaseKey(kKeyJ);
    Steps(1);
    host->UpdateAndRender();
    EXPECT_EQ(game->userInterface->waitForKeyPress, -1);
    EXPECT_EQ(std::string(row(ACTION_JUMP)->GetInnerText().CString()), "j, space, Mouse2");
    EXPECT_FALSE(player->jumpRequested);

    // The wheel and a button the same way; the captured step counts for nothing.
    row(ACTION_RELOAD)->Click();
    fake->Move(0, 0, -120);
    Steps(1);
    host->UpdateAndRender();
    EXPECT_EQ(std::string(row(ACTION_RELOAD)->GetInnerText().CString()), "r, WheelDown");
    EXPECT_EQ(std::string(row(ACTION_NEXT_WEAPON)->GetInnerText().CString()), "\xE2\x80\x94");
}

// Catches console lines the open console document is not told about.
TEST_F(InputHostTest, TheConsoleHearsOfEachNewLine)
{
    game->userInterface->ShowConsole(true);
    host->UpdateAndRender();
    ui::ElementDocument* console = host->GetContext()->GetDocument("console");
    ASSERT_TRUE(console);
    game->userInterface->AppendConsole("^2first ^0line");
    game->userInterface->AppendConsole("second <line>", true);
    host->UpdateAndRender();   // the document refreshes once at its next update
    const std::string text = console->GetElementById("output")->GetInnerText().CString();
    EXPECT_NE(text.find("first line"), std::string::npos) << text;
    EXPECT_NE(text.find("second <line>"), std::string::npos) << text;
}
}

namespace
{
// Catches a key whose release was lost while the devices were made again for the grab: its
// next press passed for the display's repeat, and Grave could no longer close the console.
TEST_F(InputHostTest, AKeyReleasedWhileTheGrabChangesWorksAgain)
{
    PlayAsClient();
    fake->remakeOnGrab = true;
    Steps(1);
    ASSERT_TRUE(fake->grabbed);
    fake->PressKey(KeyCodes::Grave, '`');
    Steps(1);
    ASSERT_TRUE(IsOpen("console"));
    fake->ReleaseKey(KeyCodes::Grave);   // lost: the console's window frees the pointer first
    Steps(1);
    ASSERT_FALSE(fake->grabbed);
    fake->PressKey(KeyCodes::Grave, '`');
    fake->ReleaseKey(KeyCodes::Grave);
    Steps(1);
    EXPECT_FALSE(IsOpen("console"));
    // Nor does the lost release leave the key repeating into the documents.
    host->UpdateAndRender();
    Steps(60);
    EXPECT_EQ(game->userInterface->GetChatInput(), "");
}
}
