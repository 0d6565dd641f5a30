// Measures TarnServer as an operator meets it: time from start to its bound UDP port,
// resident memory, and what it costs while nobody plays (wake-ups and processor time per
// second over an idle period; 30 s unless given in seconds as the first argument).
#include "TestRunDirectory.h"
#include "TestSockets.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

pid_t StartServer(int port)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        unsetenv("DISPLAY");
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const std::string portOption = "-port=" + std::to_string(port);
        execl(TARN_SERVER_BINARY, TARN_SERVER_BINARY, portOption.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void StopServer(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Milliseconds from the fork to the moment the port is taken; negative when it never is.
double StartToBoundPort(pid_t& pid, int port)
{
    const Clock::time_point start = Clock::now();
    pid = StartServer(port);
    while (Clock::now() - start < std::chrono::seconds(60))
    {
        const int fd = BindUdp(port);
        if (fd < 0)
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        close(fd);
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return -1.0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1.0;
}

// A field of /proc/<pid>/status in kB or counts.
long StatusField(pid_t pid, const std::string& name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return std::stol(line.substr(name.size() + 1));
    return -1;
}

// User plus system time of the process, in clock ticks.
long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
    {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// Times the process went to sleep of its own accord.
long WakeUps(pid_t pid)
{
    return StatusField(pid, "voluntary_ctxt_switches");
}

// Times other work took the processor from it (a measure of the machine's load, not its own).
long Preemptions(pid_t pid)
{
    return StatusField(pid, "nonvoluntary_ctxt_switches");
}

long LibraryCount(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> libraries;
    for (std::string line; std::getline(in, line);)
    {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            libraries.push_back(line.substr(slash));
    }
    std::sort(libraries.begin(), libraries.end());
    return std::unique(libraries.begin(), libraries.end()) - libraries.begin();
}
}

int main(int argc, char** argv)
{
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    TestRunDirectory dir;

    // Start-up: the best and the median of a few starts.
    std::vector<double> starts;
    for (int i = 0; i < 7; ++i)
    {
        pid_t pid = -1;
        const double ms = StartToBoundPort(pid, FreeUdpPort());
        StopServer(pid);
        if (ms < 0)
        {
            std::fprintf(stderr, "the server did not bind its port\n");
            return 1;
        }
        starts.push_back(ms);
    }
    std::sort(starts.begin(), starts.end());

    // One server left idle.
    pid_t pid = -1;
    if (StartToBoundPort(pid, FreeUdpPort()) < 0)
        return 1;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long rssStart = StatusField(pid, "VmRSS");
    const long wakeUps = WakeUps(pid);
    const long preemptions = Preemptions(pid);
    const long ticks = CpuTicks(pid);
    const Clock::time_point begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const long wakeUpsAfter = WakeUps(pid);
    const long preemptionsAfter = Preemptions(pid);
    const long ticksAfter = CpuTicks(pid);
    const long rssEnd = StatusField(pid, "VmRSS");
    const long peak = StatusField(pid, "VmHWM");
    const long libraries = LibraryCount(pid);
    StopServer(pid);

    const double tickMs = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("TarnServer start to bound port: best %.1f ms, median %.1f ms (%zu starts)\n", starts.front(),
                starts[starts.size() / 2], starts.size());
    std::printf("TarnServer resident memory: %.1f MiB after start, %.1f MiB after %d s idle, peak %.1f MiB\n",
                rssStart / 1024.0, rssEnd / 1024.0, idleSeconds, peak / 1024.0);
    std::printf("TarnServer shared libraries mapped: %ld\n", libraries);
    std::printf("TarnServer idle over %.0f s: %.1f wake-ups/s (%.1f/s preempted besides), %.2f ms of processor "
                "time per second\n",
                seconds, (wakeUpsAfter - wakeUps) / seconds, (preemptionsAfter - preemptions) / seconds,
                (ticksAfter - ticks) * tickMs / seconds);
    return 0;
}
