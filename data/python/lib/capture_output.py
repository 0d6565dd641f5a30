# Sends what scripts print, and every traceback, to the game's console, one line at a time.
import sys

import game


class ConsoleWriter:
    """A text stream whose complete lines become console lines."""

    def __init__(self, fallback):
        self.pending = ""
        self.fallback = fallback

    def write(self, text):
        text = str(text)
        self.pending += text
        while "\n" in self.pending:
            line, self.pending = self.pending.split("\n", 1)
            self.emit(line)
        return len(text)

    def emit(self, line):
        # The console's owner is looked up for every line: scripts outlive a game object.
        try:
            console = game.CUserInterface.getSingleton()
        except RuntimeError:
            console = None
        if console is not None:
            console.AppendConsole(line)
        elif self.fallback is not None:
            self.fallback.write(line + "\n")

    def flush(self):
        pass

    def isatty(self):
        return False

    @property
    def encoding(self):
        return "utf-8"


sys.stdout = ConsoleWriter(sys.__stdout__)
sys.stderr = ConsoleWriter(sys.__stderr__)
