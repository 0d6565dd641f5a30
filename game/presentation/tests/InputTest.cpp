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
