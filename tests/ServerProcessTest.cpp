// The TarnServer program from the outside: help text, hosting on a UDP port, orderly
// shutdown on SIGTERM, and failure when the port is taken.
#include "ChildProcess.h"
#include "TestRunDirectory.h"
#include "TestSockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef TARN_SERVER_BINARY
#error "TARN_SERVER_BINARY must name the TarnServer program"
#endif

namespace
{
struct Process
{
    pid_t pid = -1;
    std::string out;
    std::string err;
};

// Starts the server without a display, its output in files of the working directory (standard
// output into stdoutFd instead when one is given).
Process Start(const std::vector<std::string>& args, const TestRunDirectory& dir, int stdoutFd = -1)
{
    Process p;
    p.out = dir.File("stdout.txt");
    p.err = dir.File("stderr.txt");
    p.pid = fork();
    if (p.pid == 0)
    {
        unsetenv("DISPLAY");
        const int out = stdoutFd >= 0 ? stdoutFd : open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(TARN_SERVER_BINARY));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TARN_SERVER_BINARY, argv.data());
        _exit(127);
    }
    return p;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits until the server holds its UDP port; false when it ended or never bound it.
bool WaitUntilListening(const Process& p, int port)
{
    for (int i = 0; i < 1200; ++i)
    {
        const int fd = BindUdp(port);
        if (fd < 0)
            return true;
        close(fd);
        int status;
        if (waitpid(p.pid, &status, WNOHANG) == p.pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Shared libraries of the desktop: windowing, input, sound and GUI toolkits.
const char* const kDesktopLibraries[] = {"libOgreBites", "libX11", "libxcb", "libXaw", "libSDL2", "libpulse",
                                         "libasound",    "libwayland", "libdecor", "libGL", "libEGL", "libOIS",
                                         "libopenal"};

std::vector<std::string> DesktopLibrariesIn(const std::string& text)
{
    std::vector<std::string> found;
    for (const char* library : kDesktopLibraries)
        if (text.find(library) != std::string::npos)
            found.push_back(library);
    return found;
}

}

TEST(ServerProcess, HelpPrintsUsageAndCreatesNothing)
{
    // Neither a section label before it nor an expansion asking for gigabytes hides "-help".
    const std::string big(60000, 'a');
    const std::vector<std::vector<std::string>> commandLines = {
        {"-port=6000", "/help"},
        {"-config", "-help", "-port=x"},
        {"[x]", "-help"},
        {"a=" + big, "b=" + big, "${<-> a ${b} ${a}}", "[x]", "/help"}};
    for (const std::vector<std::string>& args : commandLines)
    {
        TestRunDirectory dir;
        Process p = Start(args, dir);
        EXPECT_EQ(WaitForExit(p.pid, 30), 0);
        const std::string help = ReadFile(p.out);
        EXPECT_EQ(help.substr(0, help.find('\n') + 1), std::string("Usage: ") + TARN_SERVER_BINARY + " [-port=...] [-config]\n");
        // Each option on a line of its own with its description, and the default port.
        for (const char* option : {"\n  -port=N ", "\n  -config ", "\n  -help "})
            EXPECT_NE(help.find(option), std::string::npos) << option << "\n" << help;
        EXPECT_NE(help.find("default port 5454"), std::string::npos) << help;
        EXPECT_EQ(ReadFile(p.err), "");   // not even the warning about the port
        EXPECT_FALSE(std::filesystem::exists(dir.File("tarn.log")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("server.cfg")));
    }
}

TEST(ServerProcess, HostsOnThePortAndShutsDownOnSigtermOrSigint)
{
    for (const int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        TestRunDirectory dir;
        const int port = FreeUdpPort();
        Process p = Start({"-port=" + std::to_string(port)}, dir);
        bool listening = false;
        for (int i = 0; i < 1200 && !listening; ++i)
        {
            const int fd = BindUdp(port);
            if (fd < 0)
                listening = true;
            else
                close(fd);
            int status;
            if (!listening && waitpid(p.pid, &status, WNOHANG) == p.pid)
                FAIL() << "server ended early:\n" << ReadFile(p.err);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(listening) << ReadFile(p.err);
        kill(p.pid, signal);
        EXPECT_EQ(WaitForExit(p.pid, 60), 0) << ReadFile(p.err);
        const std::string output = ReadFile(p.out) + ReadFile(p.err);
        EXPECT_NE(output.find("Starting server on port " + std::to_string(port) + "..."), std::string::npos) << output;
        EXPECT_NE(output.find("Shutting down server."), std::string::npos) << output;
        // The port is free again.
        const int fd = BindUdp(port);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
            close(fd);
    }
}

namespace
{
bool HasLine(const std::string& text, const std::string& line)
{
    const std::vector<std::string> lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
}

// The failure names the port the server tried: the one asked for, or the default port when
// the one asked for is not a port. Catches a message naming another port than the one tried.
TEST(ServerProcess, PortInUseEndsWithExitCode1AndNamesThePort)
{
    const int defaultPort = 5454;
    struct Case { std::string argument; bool useDefault; std::string warning; };
    const Case cases[] = {
        {"", false, ""},
        {"-port=abc", true, "Invalid port \"abc\": using the default port 5454."},
        {"-port=70000", true, "Invalid port \"70000\": using the default port 5454."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.argument.empty() ? "a free port, taken" : c.argument);
        TestRunDirectory dir;
        // Whether or not this test holds the default port, the server cannot have it.
        const int blocker = BindUdp(c.useDefault ? defaultPort : 0);
        const int port = c.useDefault ? defaultPort : BoundPort(blocker);
        const std::string argument = c.argument.empty() ? "-port=" + std::to_string(port) : c.argument;
        Process p = Start({argument}, dir);
        EXPECT_EQ(WaitForExit(p.pid, 120), 1);
        const std::string err = ReadFile(p.err);
        EXPECT_TRUE(HasLine(err, "Cannot host a game on UDP port " + std::to_string(port) + ".")) << err;
        if (!c.warning.empty())
        {
            EXPECT_TRUE(HasLine(err, c.warning)) << err;
        }
        if (blocker >= 0)
            close(blocker);
    }
}

TEST(ServerProcess, CycleWithoutLoadableMapEndsWithExitCode1)
{
    TestRunDirectory dir;
    std::ofstream(dir.File("server.cfg")) << "[MapCycle]\nMap=no-such-map\nMap=../../etc/passwd\n";
    Process p = Start({"-port=" + std::to_string(FreeUdpPort())}, dir);
    EXPECT_EQ(WaitForExit(p.pid, 120), 1);
    EXPECT_NE(ReadFile(p.err).find("No map of the map cycle could be loaded."), std::string::npos) << ReadFile(p.err);
}

TEST(ServerProcess, LinksAndLoadsNoDesktopLibrary)
{
    const std::string linked = CommandOutput(std::string("ldd ") + TARN_SERVER_BINARY);
    ASSERT_NE(linked.find("libOgreMain"), std::string::npos) << linked;
    EXPECT_EQ(DesktopLibrariesIn(linked), std::vector<std::string>()) << linked;

    // Nor do the engine plug-ins it loads while running bring any in.
    TestRunDirectory dir;
    const int port = FreeUdpPort();
    Process p = Start({"-port=" + std::to_string(port)}, dir);
    ASSERT_TRUE(WaitUntilListening(p, port)) << ReadFile(p.err);
    const std::string maps = ReadFile("/proc/" + std::to_string(p.pid) + "/maps");
    kill(p.pid, SIGTERM);
    EXPECT_EQ(WaitForExit(p.pid, 60), 0);
    ASSERT_NE(maps.find("Plugin_OctreeSceneManager"), std::string::npos);
    EXPECT_EQ(DesktopLibrariesIn(maps), std::vector<std::string>());
}

// The server's interface host only scripts: the module "rocket" imports and opening a window
// gives None, from inside the running program.
TEST(ServerProcess, ScriptsImportRocketAndOpenNoWindow)
{
    TestRunDirectory dir;
    // The scripts' start-up module writes what it found before doing its own work.
    const std::string module = dir.File("python/lib/capture_output.py");
    const std::string original = ReadFile(module);
    ASSERT_FALSE(original.empty());
    std::ofstream(module) << "import rocket, game\n"
                             "host = game.CRocketInterface.getSingleton()\n"
                             "with open('rocket_probe.txt', 'w') as f:\n"
                             "    f.write('%r %r %r' % (host.ShowWindow('main_menu.rml'), host.ShowWindow('console.rml', True),\n"
                             "                          host.RemoveCode('<a&b>')))\n"
                          << original;
    const int port = FreeUdpPort();
    Process p = Start({"-port=" + std::to_string(port)}, dir);
    ASSERT_TRUE(WaitUntilListening(p, port)) << ReadFile(p.err);
    kill(p.pid, SIGTERM);
    EXPECT_EQ(WaitForExit(p.pid, 60), 0);
    EXPECT_EQ(ReadFile(dir.File("rocket_probe.txt")), "None None '&lt;a&amp;b&gt;'") << ReadFile(p.err);
}

TEST(ServerProcess, TerminalShowsConsoleLinesAndTheEngineLogGoesToItsFile)
{
    TestRunDirectory dir;
    const int port = FreeUdpPort();
    Process p = Start({"-port=" + std::to_string(port)}, dir);
    ASSERT_TRUE(WaitUntilListening(p, port)) << ReadFile(p.err);
    kill(p.pid, SIGTERM);
    ASSERT_EQ(WaitForExit(p.pid, 60), 0);
    const std::string out = ReadFile(p.out);
    const std::string err = ReadFile(p.err);
    const std::string log = ReadFile(dir.File("tarn.log"));

    const std::vector<std::string> lines = Lines(out);
    const std::string started = "Starting server on port " + std::to_string(port) + "...";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), started), 1) << out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Shutting down server."), 1) << out;
    EXPECT_EQ(err, "");
    // The engine writes its log to the file alone, without terminal colours.
    EXPECT_NE(log.find("OGRE Initialising"), std::string::npos);
    EXPECT_EQ(out.find("OGRE"), std::string::npos) << out;
    for (const std::string& line : lines)
        if (!line.empty())
        {
            EXPECT_EQ(log.find(line), std::string::npos) << "engine line on the terminal: " << line;
        }
    for (const std::string* text : {&out, &err, &log})
        EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
    // Our generated materials use no deprecated script syntax.
    EXPECT_EQ(log.find("deprecated"), std::string::npos);
}

TEST(ServerProcess, UnknownOptionsGiveOneWarningEachAndAreIgnored)
{
    TestRunDirectory dir;
    const int port = FreeUdpPort();
    Process p = Start({"-bogus", "-port=" + std::to_string(port), "extra"}, dir);
    ASSERT_TRUE(WaitUntilListening(p, port)) << ReadFile(p.err);
    kill(p.pid, SIGTERM);
    EXPECT_EQ(WaitForExit(p.pid, 60), 0);
    EXPECT_EQ(ReadFile(p.err), "Ignoring unknown option \"-bogus\" (see -help).\n"
                               "Ignoring unknown option \"extra\" (see -help).\n");
}

TEST(ServerProcess, StartedFromTheWrongFolderFailsWithOneLine)
{
    TestRunDirectory dir;
    std::filesystem::remove(dir.File("resources.cfg"));
    Process p = Start({"-port=" + std::to_string(FreeUdpPort())}, dir);
    EXPECT_EQ(WaitForExit(p.pid, 60), 1);
    const std::string err = ReadFile(p.err);
    EXPECT_EQ(Lines(err).size(), 1u) << err;
    EXPECT_NE(err.find("resources.cfg"), std::string::npos) << err;
    EXPECT_NE(err.find(std::filesystem::current_path().string()), std::string::npos) << err;
    EXPECT_EQ(ReadFile(p.out), "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("tarn.log")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("server.cfg")));
}

namespace
{
// Starts the server with the descriptor as its standard input (-1: standard input closed).
// The child inherits this process's descriptor 0, which is lent for the start and restored.
Process StartWithInput(const std::vector<std::string>& args, const TestRunDirectory& dir, int input)
{
    const int saved = dup(0);
    if (input >= 0)
        dup2(input, 0);
    else
        close(0);
    Process p = Start(args, dir);
    dup2(saved, 0);
    close(saved);
    return p;
}

// Writes all of the text; false when the reader went away.
bool WriteAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();)
    {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
}

TEST(ServerProcess, ConsoleLinesFromStandardInputAndQuitSavesTheConfiguration)
{
    signal(SIGPIPE, SIG_IGN);
    TestRunDirectory dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Process p = StartWithInput({"-port=" + std::to_string(FreeUdpPort())}, dir, fds[0]);
    close(fds[0]);
    const std::string atLimit(64 * 1024, 'y');
    const std::string input = "time_limit 7\n"
                              "bogus\r\n" +
                              std::string(1 << 20, 'x') + "\n" +          // dropped: too long
                              atLimit + "\n" + atLimit + "z\n" +         // the second is dropped
                              std::string("frag\0limit \xff\xfe", 14) + "\n"
                              "say \"unbalanced ${${${ \xc3(\n"
                              "add_bot ${${${\n"
                              "connect ${a:${b}}\n"
                              "start_server port=${port}\n"
                              "\n"
                              "quit\n";
    EXPECT_TRUE(WriteAll(fds[1], input));
    close(fds[1]);
    EXPECT_EQ(WaitForExit(p.pid, 60), 0) << ReadFile(p.err);

    const std::vector<std::string> lines = Lines(ReadFile(p.out));
    const auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
    EXPECT_EQ(count("time_limit changed from \"30\" to \"7\""), 1) << ReadFile(p.out);
    EXPECT_EQ(count("Unknown command: bogus"), 1);
    EXPECT_EQ(count("Unknown command: " + atLimit), 1);
    EXPECT_EQ(count("Unknown command: frag?limit"), 1);
    EXPECT_EQ(count("quit executed successfully"), 1);
    for (const std::string& line : lines)
    {
        EXPECT_EQ(line.find("xxxx"), std::string::npos) << "a dropped line ran";
        EXPECT_EQ(line.find(atLimit + "z"), std::string::npos) << "a dropped line ran";
    }
    EXPECT_NE(ReadFile(dir.File("server.cfg")).find("TimeLimit=7"), std::string::npos);
}

TEST(ServerProcess, EndOfStandardInputKeepsTheServerHosting)
{
    struct Case
    {
        const char* name;
        bool closed;   // closed at start, else /dev/null
    };
    for (const Case& c : {Case{"closed", true}, Case{"/dev/null", false}})
    {
        SCOPED_TRACE(c.name);
        TestRunDirectory dir;
        const int port = FreeUdpPort();
        const int null = c.closed ? -1 : open("/dev/null", O_RDONLY);
        Process p = StartWithInput({"-port=" + std::to_string(port)}, dir, null);
        if (null >= 0)
            close(null);
        ASSERT_TRUE(WaitUntilListening(p, port)) << ReadFile(p.err);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int status;
        EXPECT_EQ(waitpid(p.pid, &status, WNOHANG), 0) << "the server ended with its input";
        kill(p.pid, SIGTERM);
        EXPECT_EQ(WaitForExit(p.pid, 60), 0) << ReadFile(p.err);
        EXPECT_NE(ReadFile(p.out).find("Shutting down server."), std::string::npos);
    }
}

namespace
{
size_t Count(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The run directory's maps come from its own "maps" folder.
void UseOwnMapsFolder(const TestRunDirectory& dir)
{
    std::filesystem::create_directories(dir.File("maps"));
    std::istringstream in(ReadFile(dir.File("resources.cfg")));
    std::string out, line, section;
    while (std::getline(in, line))
    {
        if (!line.empty() && line[0] == '[')
            section = line;
        else if (section == "[Maps]" && line.rfind("FileSystem=", 0) == 0)
            line = "FileSystem=" + dir.File("maps");
        out += line + "\n";
    }
    std::ofstream(dir.File("resources.cfg")) << out;
}

// A shipped map of the build's run directory.
std::string ShippedMap(const std::string& name)
{
    return ReadFile(std::string(TARN_RUN_DIR) + "/media/maps/" + name + ".map");
}

// A map of the largest grid with the most blocks the reader accepts: 16,384 cubes, 64 on a square.
std::string MapAtTheCaps()
{
    std::string text = "<?xml version=\"1.0\" ?><World Version=\"1.1.0\" Author=\"Caps\"><Types>"
                       "<Type Name=\"Cube Style 3\" Height=\"1\" Width=\"1\" /></Types>"
                       "<Squares Width=\"256\" Height=\"256\">";
    for (int i = 0; i < 256 * 256; ++i)
    {
        text += "<Square>";
        for (int k = 0; i < 256 && k < 64; ++k)
            text += "<Layer TypeName=\"Cube Style 3\" Rotation=\"0\" Index=\"0\" />";
        text += "</Square>";
    }
    return text + "</Squares></World>";
}

struct Stamp
{
    std::string bytes;
    std::filesystem::file_time_type modified;
};

Stamp StampOf(const std::string& path)
{
    return Stamp{ReadFile(path), std::filesystem::last_write_time(path)};
}

int StartAndWaitForHosting(Process& p, const std::vector<std::string>& args, const TestRunDirectory& dir, int port,
                           int stdoutFd = -1)
{
    p = Start(args, dir, stdoutFd);
    return WaitUntilListening(p, port) ? 0 : -1;
}
}

// Catches maps that block, crash or exhaust the server, links that read or write outside its folders, and
// refusals that leave no trace: every hostile map of the cycle is refused with one line on the console
// and in the log, the next valid map is hosted, and a file outside the run directory keeps its bytes
// and times.
TEST(ServerProcess, HostileMapsAreRefusedAndTheNextValidMapIsHosted)
{
    TestRunDirectory dir;
    UseOwnMapsFolder(dir);
    char pattern[] = "/tmp/tarn-outside-XXXXXX";
    const std::filesystem::path outside = mkdtemp(pattern);
    const std::string maps = dir.File("maps") + "/";
    const std::string good = ShippedMap("dm-firstblood");
    ASSERT_FALSE(good.empty());
    std::ofstream(maps + "good.map") << good;
    std::ofstream(outside / "elsewhere.map") << good;
    std::ofstream(outside / "victim.txt") << "precious";
    const Stamp victim = StampOf(outside / "victim.txt");
    const Stamp elsewhere = StampOf(outside / "elsewhere.map");

    std::string attributes = "<World";
    for (int i = 0; i < 120000; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    std::string tooManyLayers = good;
    const std::string layer = "<Layer TypeName=\"Ground Style 1\" Rotation=\"0\" Index=\"0\" />";
    std::string stack;
    for (int i = 0; i < 65; ++i)
        stack += layer;
    tooManyLayers.replace(tooManyLayers.find("<Square", tooManyLayers.find("<Squares") + 8), 0,
                          "<Square>" + stack + "</Square>");
    std::string wrapped = good;
    const size_t width = wrapped.find("Width=\"20\"", wrapped.find("<Squares"));
    ASSERT_NE(width, std::string::npos);
    wrapped.replace(width, 10, "Width=\"4294967316\"");

    ASSERT_EQ(mkfifo((maps + "fifo.map").c_str(), 0600), 0);
    std::filesystem::create_directory(maps + "folder.map");
    std::filesystem::create_symlink("/dev/zero", maps + "zero.map");
    std::filesystem::create_symlink(outside / "elsewhere.map", maps + "out.map");
    std::ofstream(maps + "oversized.map") << good << "<!--" << std::string(4 << 20, 'x') << "-->";
    std::ofstream(maps + "layers.map") << tooManyLayers;
    std::ofstream(maps + "wrapped.map") << wrapped;
    std::ofstream(maps + "attributes.map") << attributes << " />";
    std::filesystem::create_symlink(outside / "victim.txt", dir.File("mapscache/good.xml"));
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"fifo", "is not a regular file"},
        {"folder", "is not a regular file"},
        {"zero", "leads outside its folder"},
        {"out", "leads outside its folder"},
        {"oversized", "is larger than 4194304 bytes"},
        {"layers", "has more than 64 layers on square (0, 0)"},
        {"wrapped", "Squares Width \"4294967316\" is not a whole number in range"},
        {"attributes", "has an element with more than 16 attributes"},
        {"missing", "cannot be opened"}};
    std::string cycle = "[MapCycle]\n";
    for (const auto& r : refused)
        cycle += "Map=" + r.first + "\n";
    std::ofstream(dir.File("server.cfg")) << cycle << "Map=good\n";

    const int port = FreeUdpPort();
    Process p;
    ASSERT_EQ(StartAndWaitForHosting(p, {"-port=" + std::to_string(port)}, dir, port), 0) << ReadFile(p.err);
    kill(p.pid, SIGTERM);
    EXPECT_EQ(WaitForExit(p.pid, 60), 0) << ReadFile(p.err);

    const std::string console = ReadFile(p.out);
    const std::string log = ReadFile(dir.File("tarn.log"));
    for (const auto& r : refused)
    {
        const std::string line = "Map \"" + r.first + ".map\" refused: " + r.second;
        EXPECT_EQ(Count(console, line), 1u) << line;
        EXPECT_EQ(Count(log, line), 1u) << line;
    }
    EXPECT_EQ(Count(console, "refused:"), refused.size());
    // The good map was hosted: its information file replaced the link, which led nowhere it wrote.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("mapscache/good.xml")));
    EXPECT_NE(ReadFile(dir.File("mapscache/good.xml")).find("MapWidth=\"20\""), std::string::npos);
    for (const auto& check : {std::make_pair(outside / "victim.txt", victim), std::make_pair(outside / "elsewhere.map", elsewhere)})
    {
        const Stamp now = StampOf(check.first);
        EXPECT_EQ(now.bytes, check.second.bytes) << check.first;
        EXPECT_EQ(now.modified, check.second.modified) << check.first;
    }
    std::filesystem::remove_all(outside);
}

// Catches configuration that hangs or spins the server, values that fall back without a word, and the
// temporary file of an interrupted write left for good.
TEST(ServerProcess, HostileConfigurationGivesWarningsAndDefaults)
{
    struct Case
    {
        const char* what;
        std::function<void(const TestRunDirectory&)> make;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"server.cfg is a directory",
         [](const TestRunDirectory& dir) { std::filesystem::create_directory(dir.File("server.cfg")); },
         {"server.cfg is not a regular file: using the defaults."}},
        {"server.cfg is a FIFO", [](const TestRunDirectory& dir) { mkfifo(dir.File("server.cfg").c_str(), 0600); },
         {"server.cfg is not a regular file: using the defaults."}},
        {"values that do not convert",
         [](const TestRunDirectory& dir) {
             std::ofstream(dir.File("server.cfg")) << "[Gameplay]\nTimeLimit=abc\nFriendlyFire=true\n[DM]\n"
                                                      "FragLimit=4294967297\n[MapCycle]\nMap=dm-firstblood\n";
         },
         {"server.cfg: [Gameplay] TimeLimit=abc is not valid; using 30.",
          "server.cfg: [Gameplay] FriendlyFire=true is not valid; using 0.",
          "server.cfg: [DM] FragLimit=4294967297 is not valid; using 30."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestRunDirectory dir;
        c.make(dir);
        // What a write killed between its temporary file and the rename leaves behind.
        std::ofstream(dir.File("server.cfg.Qx7Lm2")) << "[General]\nPassword=half";
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        std::filesystem::last_write_time(dir.File("server.cfg.Qx7Lm2"), old);
        const int port = FreeUdpPort();
        Process p;
        ASSERT_EQ(StartAndWaitForHosting(p, {"-port=" + std::to_string(port)}, dir, port), 0) << ReadFile(p.err);
        EXPECT_FALSE(std::filesystem::exists(dir.File("server.cfg.Qx7Lm2")));
        kill(p.pid, SIGTERM);
        EXPECT_EQ(WaitForExit(p.pid, 60), 0) << ReadFile(p.err);
        const std::string output = ReadFile(p.out) + ReadFile(p.err);
        for (const std::string& warning : c.warnings)
            EXPECT_EQ(Count(output, warning), 1u) << warning << "\n" << ReadFile(p.err);
    }
}

// Catches SIGPIPE killing the server when whoever reads its output goes away, and SIGHUP ending it
// without the orderly shutdown: both end with exit code 0, peers told and server.cfg written.
TEST(ServerProcess, ClosedOutputAndHangupEndInOrder)
{
    for (const bool closedPipe : {true, false})
    {
        SCOPED_TRACE(closedPipe ? "standard output a pipe closed mid-run, then SIGTERM" : "SIGHUP");
        TestRunDirectory dir;
        std::ofstream(dir.File("server.cfg")) << "# kept until the server writes the file\n[General]\nServerName=Hup\n"
                                                 "[MapCycle]\nMap=dm-firstblood\n";
        int pipeFds[2] = {-1, -1};
        if (closedPipe)
        {
            ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);   // the server holds the writing end only
        }
        const int port = FreeUdpPort();
        Process p;
        ASSERT_EQ(StartAndWaitForHosting(p, {"-port=" + std::to_string(port)}, dir, port, pipeFds[1]), 0)
            << ReadFile(p.err);
        if (closedPipe)
        {
            close(pipeFds[1]);
            // Read a little of what it wrote, then go away as a log collector would.
            char buffer[4096];
            EXPECT_GT(read(pipeFds[0], buffer, sizeof(buffer)), 0);
            close(pipeFds[0]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int status;
        ASSERT_EQ(waitpid(p.pid, &status, WNOHANG), 0) << "the server ended early";
        kill(p.pid, closedPipe ? SIGTERM : SIGHUP);
        EXPECT_EQ(WaitForExit(p.pid, 60), 0) << ReadFile(p.err);
        const std::string written = ReadFile(dir.File("server.cfg"));
        EXPECT_EQ(written.rfind("[General]\nServerName=Hup\n", 0), 0u) << written;
        EXPECT_NE(written.find("Map=dm-firstblood\n"), std::string::npos) << written;
        EXPECT_EQ(std::filesystem::status(dir.File("server.cfg")).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        if (!closedPipe)
        {
            EXPECT_NE(ReadFile(p.out).find("Shutting down server."), std::string::npos);
        }
    }
}

// Catches a signal ignored until the largest map the reader accepts has loaded and been built: the
// server honours SIGTERM during the load with its orderly end.
TEST(ServerProcess, SigtermDuringTheLargestMapLoad)
{
    TestRunDirectory dir;
    UseOwnMapsFolder(dir);
    std::ofstream(dir.File("maps/caps.map")) << MapAtTheCaps();
    std::ofstream(dir.File("server.cfg")) << "[MapCycle]\nMap=caps\n";
    const int port = FreeUdpPort();
    Process p = Start({"-port=" + std::to_string(port)}, dir);
    // The information file is written once the map has been read and checked, before it is built.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(dir.File("mapscache/caps.xml")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(std::filesystem::exists(dir.File("mapscache/caps.xml"))) << ReadFile(p.err);
    const auto signalled = std::chrono::steady_clock::now();
    kill(p.pid, SIGTERM);
    EXPECT_EQ(WaitForExit(p.pid, 60), 0) << ReadFile(p.err);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    RecordProperty("SecondsFromSigtermToExit", std::to_string(seconds));
    std::printf("SIGTERM during the load of a map at the caps: exit after %.2f s\n", seconds);
    EXPECT_EQ(ReadFile(p.out).find("Starting server on port"), std::string::npos);
    EXPECT_NE(ReadFile(dir.File("server.cfg")).find("Map=caps\n"), std::string::npos);
}
