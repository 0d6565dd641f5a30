// Waiting for a test's child process and reading what it left in files.
#pragma once

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Exit status, or -1 when the process did not end in time (it is then killed); a process
// ended by a signal gives 128 + the signal's number.
inline int WaitForExit(pid_t pid, int seconds)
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

// Starts the program without arguments in the current directory, its output and errors going
// to the log file; the child's id (-1 when it could not be made).
inline pid_t StartProgram(const char* program, const std::string& log)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        FILE* out = std::freopen(log.c_str(), "w", stdout);
        (void)out;
        dup2(fileno(stdout), 2);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// What a shell command writes to its standard output, or nothing when it cannot be run.
inline std::string CommandOutput(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// A client's autoexec script that enters a single-player deathmatch on dm-firstblood and answers
// the light-map question with the button `answer` ("generate" or "skip") once it shows.
inline std::string DeathmatchAutoexec(const std::string& answer)
{
    return "import game, rocket\n"
           "game.CUserInterface.getSingleton().ParseConsoleInput('map dm-firstblood dm')\n"
           "game.CGame.getSingleton().SetGameState(game.STATE.PLAY)\n"
           "def answer():\n"
           "    question = rocket.contexts['main'].GetDocument('lightmaps')\n"
           "    if question is None:\n"
           "        rocket.CallLater(answer)\n"
           "    else:\n"
           "        question.GetElementById('" + answer + "').Click()\n"
           "rocket.CallLater(answer)\n";
}

// Whether xdotool, which window tests drive the real client with, is installed.
inline bool XdotoolInstalled() { return std::system("command -v xdotool >/dev/null") == 0; }

// The whole file, or nothing when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
