// ScriptBenchmark.cpp: what scripting costs. The interpreter's start to ready ("rocket",
// "game", "capture_output"), measured in fresh processes since it starts once per process;
// then, inside a headless server, one console line, one property read and the console's
// 100 lines, each called from Python.
#include <Python.h>

#include "HeadlessGame.h"

#include "app/ScriptHost.h"
#include "presentation/UserInterface.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Microseconds from nothing to a ready interpreter, in a child process; negative on failure.
double StartToReady()
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        double microseconds = -1;
        {
            TestRunDirectory dir;
            const auto start = std::chrono::steady_clock::now();
            if (ScriptHost::StartScripting("./rocket:./python/lib:"))
                microseconds = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
        const ssize_t written = write(channel[1], &microseconds, sizeof microseconds);
        _exit(written == sizeof microseconds ? 0 : 1);
    }
    close(channel[1]);
    double microseconds = -1;
    if (read(channel[0], &microseconds, sizeof microseconds) != sizeof microseconds)
        microseconds = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return microseconds;
}

// Microseconds per run of the statement, timed by Python around its own loop.
double PythonMicroseconds(const std::string& statement, int runs)
{
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    const std::string source = "import timeit\n"
                               "_seconds = timeit.timeit(" + statement + ", globals=globals(), number=" +
                               std::to_string(runs) + ")\n";
    PyObject* result = PyRun_String(source.c_str(), Py_file_input, globals, globals);
    if (!result)
    {
        PyErr_Print();
        return -1;
    }
    Py_DECREF(result);
    return PyFloat_AsDouble(PyDict_GetItemString(globals, "_seconds")) * 1e6 / runs;
}
}

int main()
{
    std::vector<double> starts;
    for (int i = 0; i < 7; ++i)
        starts.push_back(StartToReady());
    std::sort(starts.begin(), starts.end());

    TestRunDirectory dir;
    HeadlessGame game;
    if (!game.Setup(false) || !ScriptHost::IsReady())
        return 1;
    // The server writes every console line to its terminal: here /dev/null.
    std::fflush(stdout);
    const int terminal = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (int i = 0; i < 100; ++i)
        game.userInterface->AppendConsole("console line " + std::to_string(i) + " of the benchmark");
    PyRun_SimpleString("import game\n"
                       "ui = game.CUserInterface.getSingleton()\n"
                       "g = game.CGame.getSingleton()\n");
    const double shown = PythonMicroseconds("'ui.ParseConsoleInput(\"frag_limit\")'", 20000);
    const double changed = PythonMicroseconds("'ui.ParseConsoleInput(\"frag_limit 25\"); ui.ParseConsoleInput(\"frag_limit 30\")'", 10000) / 2;
    const double property = PythonMicroseconds("'g.timeLimit'", 200000);
    const double text = PythonMicroseconds("'ui.GetConsoleText()'", 5000);
    std::fflush(stdout);
    dup2(terminal, 1);
    close(terminal);
    close(null);

    std::printf("interpreter start to ready:      best %7.2f ms, median %7.2f ms of %zu (goal: within 50 ms)\n",
                starts.front() / 1000, starts[starts.size() / 2] / 1000, starts.size());
    std::printf("console line, parameter shown:   %7.2f us (goal: at most 5 us)\n", shown);
    std::printf("console line, parameter changed: %7.2f us (goal: at most 5 us)\n", changed);
    std::printf("property read (timeLimit):       %7.3f us (goal: at most 1 us)\n", property);
    std::printf("GetConsoleText of %zu lines:      %7.2f us (goal: at most 30 us)\n",
                game.userInterface->GetConsoleText().size(), text);
    return 0;
}
