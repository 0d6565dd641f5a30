// Binding records and tables: input names, the [Keys] text, defaults, moves and backups.
#include "InputTestSupport.h"

#include "app/CustomConfigFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// "[Keys]" and 23 lines: Jump and Say two each, LastUsedWeapon none; Jump's key before its button.
const char* const kDefaultKeysText =
    "[Keys]\n"
    "MoveLeft=a\n"
    "MoveRight=d\n"
    "MoveUp=w\n"
    "MoveDown=s\n"
    "Jump=space\n"
    "Jump=Mouse2\n"
    "Fire=Mouse1\n"
    "AltFire=Mouse3\n"
    "Reload=r\n"
    "Weapon1=1\n"
    "Weapon2=2\n"
    "Weapon3=3\n"
    "Weapon4=4\n"
    "Weapon5=5\n"
    "Weapon6=6\n"
    "Weapon7=7\n"
    "Say=y\n"
    "Say=Return\n"
    "SayTeam=u\n"
    "Scoreboard=Tab\n"
    "DropWeapon=q\n"
    "NextWeapon=WheelDown\n"
    "PrevWeapon=WheelUp\n";

struct KeyBindingTest : ::testing::Test
{
    TestKeyNameTable names;
    CInput input;   // no game: no devices

    std::string Saved() const
    {
        std::ostringstream out;
        input.SaveKeys(out);
        return out.str();
    }
    // Loads the text as "user.cfg" would be.
    void Load(const std::string& text)
    {
        const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                           ("keys-" + std::to_string(::getpid()) + ".cfg");
        std::ofstream(path) << text;
        CustomConfigFile file;
        ASSERT_TRUE(file.Load(path.string()));
        std::filesystem::remove(path);
        input.LoadKeys(file);
    }
};

// Catches names bound to the wrong input, "mouseX" reported as bound, "Mouse10" read as button 0,
// and "Unknown" or an empty name binding some arbitrary key.
TEST_F(KeyBindingTest, ParseAndRemoveResolveEachKindOfName)
{
    struct Case { const char* name; bool parsed; std::vector<int> keys, buttons, wheels; };
    const Case cases[] = {
        {"MOUSE2", true, {}, {1}, {}},
        {"mouse2", true, {}, {1}, {}},
        {"Mouse8", true, {}, {7}, {}},
        {"Mouse1", true, {}, {0}, {}},
        {"Mouse10", false, {}, {}, {}},
        {"Mouse9", false, {}, {}, {}},
        {"Mouse0", false, {}, {}, {}},
        {"mouseX", false, {}, {}, {}},
        {"Mouse", false, {}, {}, {}},
        {"WheelUp", true, {}, {}, {0}},
        {"wheeldown", true, {}, {}, {1}},
        {"space", true, {57}, {}, {}},
        {"SPACE", true, {57}, {}, {}},
        {"Ret*", true, {28}, {}, {}},
        {"*_R", true, {54}, {}, {}},     // the lowest code whose name matches: Shift_R (54) before Control_R
        {"Unknown", false, {}, {}, {}},
        {"unknown", false, {}, {}, {}},
        {"", false, {}, {}, {}},
        {"NoSuchKey", false, {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        KeyBinding binding;
        EXPECT_EQ(binding.Parse(c.name), c.parsed) << c.name;
        EXPECT_EQ(std::vector<int>(binding.keys.begin(), binding.keys.end()), c.keys) << c.name;
        EXPECT_EQ(std::vector<int>(binding.mouseButtons.begin(), binding.mouseButtons.end()), c.buttons) << c.name;
        EXPECT_EQ(std::vector<int>(binding.wheelDirections.begin(), binding.wheelDirections.end()), c.wheels) << c.name;
        // Removing by the same name takes back exactly what was added.
        EXPECT_EQ(binding.Remove(c.name), c.parsed) << c.name;
        EXPECT_TRUE(binding.IsEmpty()) << c.name;
        EXPECT_FALSE(binding.Remove(c.name)) << c.name;
    }
}

// Catches names that resolve without a keyboard layer (the dedicated server has none).
TEST(KeyBindingNames, NoKeyNamesWithoutAKeyboardLayer)
{
    SetKeyNameSource(nullptr);
    KeyBinding binding;
    EXPECT_FALSE(binding.Parse("space"));
    EXPECT_TRUE(binding.Parse("Mouse2"));
    binding.AddKey(57);
    EXPECT_EQ(binding.GetNames(), std::vector<std::string>{"Mouse2"});
}

// Catches a default table or [Keys] text that differs from the one players' files hold.
TEST_F(KeyBindingTest, DefaultKeysAreWrittenExactly)
{
    input.SetDefaultKeys();
    EXPECT_EQ(Saved(), kDefaultKeysText);
}

// Catches inputs listed out of the [Keys] order: keys by code, buttons, then the wheel.
TEST_F(KeyBindingTest, GetKeyBindingsListsKeysButtonsThenWheel)
{
    input.UnBindAll();
    for (const char* name : {"WheelDown", "Mouse3", "w", "WheelUp", "Mouse1", "a"})
        ASSERT_TRUE(input.Bind(name, "fire")) << name;
    EXPECT_EQ(input.GetKeyBindings(ACTION_FIRE),
              (std::vector<std::string>{"w", "a", "Mouse1", "Mouse3", "WheelUp", "WheelDown"}));
    EXPECT_EQ(input.GetKeyBindings(-1), std::vector<std::string>());
    EXPECT_EQ(input.GetKeyBindings(NUM_ACTIONS), std::vector<std::string>());
    EXPECT_EQ(input.GetActionName(ACTION_LAST_USED_WEAPON), "LastUsedWeapon");
    EXPECT_EQ(input.GetActionName(22), "22");
    EXPECT_EQ(CInput::FindAction("sAyTeAm"), ACTION_SAY_TEAM);
    EXPECT_EQ(CInput::FindAction("Say*"), -1);
}

// Catches [Keys] values applied out of file order, an input loaded under two actions dropped
// from one, a file without the section leaving no controls, or an empty section refilled.
TEST_F(KeyBindingTest, LoadKeysReadsTheSectionInFileOrder)
{
    Load("[General]\nName=x\n[Keys]\nJump=Mouse2\nJump=space\nFire=space\nFire=nonsense\nMoveUp=Up\n");
    EXPECT_EQ(input.GetKeyBindings(ACTION_JUMP), (std::vector<std::string>{"space", "Mouse2"}));
    EXPECT_EQ(input.GetKeyBindings(ACTION_FIRE), std::vector<std::string>{"space"});
    EXPECT_EQ(input.GetKeyBindings(ACTION_MOVE_UP), std::vector<std::string>{"Up"});
    EXPECT_TRUE(input.GetKeyBindings(ACTION_MOVE_LEFT).empty());
    EXPECT_TRUE(input.GetKeyBindings(ACTION_SAY).empty());

    // No [Keys] at all: the defaults.
    Load("[General]\nName=x\n");
    EXPECT_EQ(Saved(), kDefaultKeysText);

    // An empty [Keys]: nothing bound.
    Load("[General]\nName=x\n[Keys]\n");
    EXPECT_EQ(Saved(), "[Keys]\n");

    // What SaveKeys writes reads back to the same text.
    input.SetDefaultKeys();
    input.Bind("Mouse5", "LastUsedWeapon");
    const std::string text = Saved();
    input.UnBindAll();
    Load("[General]\n" + text);
    EXPECT_EQ(Saved(), text);
}

// Catches Bind adding without removing the input elsewhere, or unbinding for an unknown action
// or input name.
TEST_F(KeyBindingTest, BindMovesAnInputBetweenActions)
{
    input.SetDefaultKeys();
    ASSERT_TRUE(input.Bind("space", "fire"));
    EXPECT_EQ(input.GetKeyBindings(ACTION_JUMP), std::vector<std::string>{"Mouse2"});
    EXPECT_EQ(input.GetKeyBindings(ACTION_FIRE), (std::vector<std::string>{"space", "Mouse1"}));

    EXPECT_FALSE(input.Bind("space", "NoAction"));
    EXPECT_FALSE(input.Bind("NoSuchKey", "Jump"));
    EXPECT_FALSE(input.Bind("mouseX", "Jump"));
    EXPECT_EQ(input.GetKeyBindings(ACTION_FIRE), (std::vector<std::string>{"space", "Mouse1"}));

    EXPECT_TRUE(input.UnbindInput("MOUSE1"));
    EXPECT_FALSE(input.UnbindInput("MOUSE1"));
    EXPECT_EQ(input.GetKeyBindings(ACTION_FIRE), std::vector<std::string>{"space"});

    // The capture's operations move one input the same way.
    input.BindKey(KeyCodes::W, ACTION_JUMP);
    input.BindMouseButton(1, ACTION_FIRE);
    input.BindWheel(1, ACTION_RELOAD);
    EXPECT_TRUE(input.GetKeyBindings(ACTION_MOVE_UP).empty());
    EXPECT_EQ(input.GetKeyBindings(ACTION_JUMP), std::vector<std::string>{"w"});
    EXPECT_EQ(input.GetKeyBindings(ACTION_FIRE), (std::vector<std::string>{"space", "Mouse2"}));
    EXPECT_TRUE(input.GetKeyBindings(ACTION_NEXT_WEAPON).empty());
    EXPECT_EQ(input.GetKeyBindings(ACTION_RELOAD), (std::vector<std::string>{"r", "WheelDown"}));
}

// Catches a restore that keeps changes made after the backup, or a backup that shares records.
TEST_F(KeyBindingTest, BackupAndRestore)
{
    input.SetDefaultKeys();
    const std::string defaults = Saved();
    input.BackupKeys();
    input.UnBindAll();
    input.Bind("j", "Jump");
    input.UnBindAction(-3);
    input.UnBindAction(99);
    EXPECT_EQ(Saved(), "[Keys]\nJump=j\n");
    input.RestoreKeys();
    EXPECT_EQ(Saved(), defaults);
    input.UnBindAction(ACTION_JUMP);
    EXPECT_TRUE(input.GetKeyBindings(ACTION_JUMP).empty());
    input.RestoreKeys();
    EXPECT_EQ(Saved(), defaults);
}
}
