// What the two programs' entry points share: signals, running the game, reporting failures.
#pragma once

#include <functional>

class CGame;

// SIGINT, SIGTERM and SIGHUP end the program in order (the dedicated server like "quit":
// configuration written, peers told; the client like its window closing); SIGPIPE is
// ignored, so output to a reader that went away fails quietly.
void InstallCloseSignals();
// Runs the game's main loop; every exception is reported on standard error and in the
// log, the game is shut down in order, and 1 is returned; 0 after a normal end.
int RunGame(CGame& game, bool forceConfigDialog);
// Constructs the game, runs it and destroys it; a failure anywhere, construction and
// shutdown included, is reported and gives 1.
int RunGameProgram(const std::function<CGame*()>& makeGame, bool forceConfigDialog);
// Reports a failure like the error message box of the platform the game came from.
void ReportFatalError(const char* text);
