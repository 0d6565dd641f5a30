// Waiting for a test's child process and reading what it left in files.
#pragma once

#include <chrono>
#include <cstdio>
#include <csignal>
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

// The whole file, or nothing when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
