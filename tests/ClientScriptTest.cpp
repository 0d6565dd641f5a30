// The client program on a virtual display, driven by its start-up script "autoexec": the way
// a person's console command takes, from the script through the module "game" to the game.
#include "ChildProcess.h"
#include "ConfigWrites.h"
#include "TestRunDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
void WriteAutoexec(const TestRunDirectory& dir, const std::string& source)
{
    std::ofstream(dir.File("python/lib/autoexec.py")) << source;
}

// Starts the client in the test's directory (the current one).
pid_t StartClient(const TestRunDirectory& dir)
{
    return StartProgram(TARN_CLIENT_BINARY, dir.File("client-output.txt"));
}
}

TEST(ClientScript, AutoexecChangesASettingAndQuits)
{
    TestRunDirectory dir;
    WriteAutoexec(dir, "import game\n"
                       "game.CUserInterface.getSingleton().ParseConsoleInput(\"time_limit 12\")\n"
                       "game.CGame.getSingleton().Quit()\n");
    ConfigWrites writes(dir.path.string());
    const pid_t client = StartClient(dir);
    ASSERT_GT(client, 0);
    EXPECT_EQ(WaitForExit(client, 120), 0) << ReadFile(dir.File("client-output.txt"));
    // Start-up creates the missing "server.cfg"; the quit writes "user.cfg", then "server.cfg".
    EXPECT_EQ(writes.Names(), (std::vector<std::string>{"server.cfg", "user.cfg", "server.cfg"}));
    EXPECT_NE(ReadFile(dir.File("server.cfg")).find("TimeLimit=12\n"), std::string::npos)
        << ReadFile(dir.File("server.cfg"));
}

TEST(ClientScript, MapCommandAndPlayFromAutoexecBakeTheLightMaps)
{
    TestRunDirectory dir;
    // "map" restarts the current state on the new map: in the main menu it selects the map,
    // and the script enters play as the menu's start button does.
    // No cache yet: the light-map question comes, and the script answers with its Generate
    // button once it shows.
    WriteAutoexec(dir, DeathmatchAutoexec("generate"));
    const std::string cache = dir.File("mapscache/dm-firstblood-Desert.lm");
    const pid_t client = StartClient(dir);
    ASSERT_GT(client, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    bool written = false;
    int status = 0;
    while (!written && std::chrono::steady_clock::now() < end && waitpid(client, &status, WNOHANG) == 0)
    {
        written = std::filesystem::exists(cache);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(written) << ReadFile(dir.File("client-output.txt"));
    // The cache is written before the client goes on; SIGTERM then ends it in order.
    kill(client, SIGTERM);
    EXPECT_EQ(WaitForExit(client, 60), 0) << ReadFile(dir.File("client-output.txt"));
}

// With TARN_UI_PROBE set, the running client describes its open documents in the file: a
// message box opened by the start-up script shows there with its texts and boxes.
TEST(ClientScript, ProbeDescribesTheOpenDocuments)
{
    TestRunDirectory dir;
    WriteAutoexec(dir, "import game\n"
                       "box = game.CRocketInterface.getSingleton().ShowWindow('message_box.rml', True)\n"
                       "box.GetElementById('title').inner_rml = 'Probe &amp; title'\n");
    const std::string probe = dir.File("probe.json");
    setenv("TARN_UI_PROBE", probe.c_str(), 1);
    const pid_t client = StartClient(dir);
    unsetenv("TARN_UI_PROBE");
    ASSERT_GT(client, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string text;
    while (std::chrono::steady_clock::now() < end && text.find("Probe & title") == std::string::npos)
    {
        text = ReadFile(probe);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(client, SIGTERM);
    EXPECT_EQ(WaitForExit(client, 60), 0) << ReadFile(dir.File("client-output.txt"));
    EXPECT_NE(text.find("\"gameState\": \"MAIN_MENU\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"messagebox\": {\"shown\": true, \"modal\": true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"title\": {\"tag\": \"h1\", \"box\": ["), std::string::npos) << text;
    EXPECT_NE(text.find("\"text\": \"Probe & title\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"close\": {\"tag\": \"button\""), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(probe + ".tmp"));
}
