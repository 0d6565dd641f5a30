// The TarnServer program from the outside: help text, hosting on a UDP port, orderly
// shutdown on SIGTERM, and failure when the port is taken.
#include "TestRunDirectory.h"
#include "TestSockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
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

// Starts the server without a display, its output in files of the working directory.
Process Start(const std::vector<std::string>& args, const TestRunDirectory& dir)
{
    Process p;
    p.out = dir.File("stdout.txt");
    p.err = dir.File("stderr.txt");
    p.pid = fork();
    if (p.pid == 0)
    {
        unsetenv("DISPLAY");
        const int out = open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

// Exit status, or -1 when the process did not end in time (it is then killed).
int Wait(pid_t pid, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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
    const std::vector<std::vector<std::string>> commandLines = {{"-port=6000", "/help"},
                                                                {"-config", "-help", "-port=x"}};
    for (const std::vector<std::string>& args : commandLines)
    {
        TestRunDirectory dir;
        Process p = Start(args, dir);
        EXPECT_EQ(Wait(p.pid, 30), 0);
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
        EXPECT_EQ(Wait(p.pid, 60), 0) << ReadFile(p.err);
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

TEST(ServerProcess, PortInUseEndsWithExitCode1)
{
    TestRunDirectory dir;
    const int blocker = BindUdp(0);
    const int port = BoundPort(blocker);
    Process p = Start({"-port=" + std::to_string(port)}, dir);
    EXPECT_EQ(Wait(p.pid, 120), 1);
    EXPECT_NE(ReadFile(p.err).find(std::to_string(port)), std::string::npos) << ReadFile(p.err);
    close(blocker);
}

TEST(ServerProcess, CycleWithoutLoadableMapEndsWithExitCode1)
{
    TestRunDirectory dir;
    std::ofstream(dir.File("server.cfg")) << "[MapCycle]\nMap=no-such-map\nMap=../../etc/passwd\n";
    Process p = Start({"-port=" + std::to_string(FreeUdpPort())}, dir);
    EXPECT_EQ(Wait(p.pid, 120), 1);
    EXPECT_NE(ReadFile(p.err).find("No map of the map cycle could be loaded."), std::string::npos) << ReadFile(p.err);
}

TEST(ServerProcess, LinksAndLoadsNoDesktopLibrary)
{
    std::string linked;
    if (FILE* ldd = popen((std::string("ldd ") + TARN_SERVER_BINARY).c_str(), "r"))
    {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), ldd)) > 0;)
            linked.append(buffer, n);
        pclose(ldd);
    }
    ASSERT_NE(linked.find("libOgreMain"), std::string::npos) << linked;
    EXPECT_EQ(DesktopLibrariesIn(linked), std::vector<std::string>()) << linked;

    // Nor do the engine plug-ins it loads while running bring any in.
    TestRunDirectory dir;
    const int port = FreeUdpPort();
    Process p = Start({"-port=" + std::to_string(port)}, dir);
    ASSERT_TRUE(WaitUntilListening(p, port)) << ReadFile(p.err);
    const std::string maps = ReadFile("/proc/" + std::to_string(p.pid) + "/maps");
    kill(p.pid, SIGTERM);
    EXPECT_EQ(Wait(p.pid, 60), 0);
    ASSERT_NE(maps.find("Plugin_OctreeSceneManager"), std::string::npos);
    EXPECT_EQ(DesktopLibrariesIn(maps), std::vector<std::string>());
}

TEST(ServerProcess, TerminalShowsConsoleLinesAndTheEngineLogGoesToItsFile)
{
    TestRunDirectory dir;
    const int port = FreeUdpPort();
    Process p = Start({"-port=" + std::to_string(port)}, dir);
    ASSERT_TRUE(WaitUntilListening(p, port)) << ReadFile(p.err);
    kill(p.pid, SIGTERM);
    ASSERT_EQ(Wait(p.pid, 60), 0);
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
            EXPECT_EQ(log.find(line), std::string::npos) << "engine line on the terminal: " << line;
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
    EXPECT_EQ(Wait(p.pid, 60), 0);
    EXPECT_EQ(ReadFile(p.err), "Ignoring unknown option \"-bogus\" (see -help).\n"
                               "Ignoring unknown option \"extra\" (see -help).\n");
}

TEST(ServerProcess, StartedFromTheWrongFolderFailsWithOneLine)
{
    TestRunDirectory dir;
    std::filesystem::remove(dir.File("resources.cfg"));
    Process p = Start({"-port=" + std::to_string(FreeUdpPort())}, dir);
    EXPECT_EQ(Wait(p.pid, 60), 1);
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
    EXPECT_EQ(Wait(p.pid, 60), 0) << ReadFile(p.err);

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
        EXPECT_EQ(Wait(p.pid, 60), 0) << ReadFile(p.err);
        EXPECT_NE(ReadFile(p.out).find("Shutting down server."), std::string::npos);
    }
}
