// What the two programs' entry points share: signals, running the game, reporting failures.
#pragma once

class CGame;

// SIGINT and SIGTERM count as the window being closed.
void InstallCloseSignals();
// Runs the game's main loop; every exception is reported on standard error and in the
// log, the game is shut down in order, and 1 is returned; 0 after a normal end.
int RunGame(CGame& game, bool forceConfigDialog);
// Reports a failure like the error message box of the platform the game came from.
void ReportFatalError(const char* text);
