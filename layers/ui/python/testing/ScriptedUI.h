// Headless documents with their Python: the interpreter (started once per process, as the
// game starts it, with the built-in "rocket" and the fake "game" from this folder), the UI
// library on a recording renderer with a settable clock, the context "main" and the script
// host. Tests load file documents (which run their handlers), drive input and read the
// calls the fake "game" recorded.
#pragma once

#include "PythonScriptHost.h"
#include "UITestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace ui
{
namespace python
{
namespace test
{
// Starts the interpreter once for the process (later calls only report); the folders go
// before the default search path, after the fake "game"'s folder.
bool StartInterpreter(const std::vector<std::string>& searchPath = {});
// Puts a folder first on the search path (the documents' own modules, data/ui).
bool AddSearchPath(const std::string& folder);
// Runs Python source in a fresh namespace: "" when it ran, else the error's text.
std::string RunPython(const std::string& source);
// Evaluates a Python expression to its str(), or "error: ..." when it raises.
std::string EvalPython(const std::string& expression);

class ScriptedUIFixture : public ui::test::UIFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the library at this size with the script host; SetUp starts 800x600.
    void StartScripted(int width, int height);
    // The shutdown order of the game: documents and context, script host, library.
    void StopScripted();

    // Loads and shows a file document (it runs its handlers), then updates; it becomes the
    // fixture's last document. Null when it does not load.
    ElementDocument* LoadFile(const std::string& path, int flags = ElementDocument::FOCUS);
    // Writes the text to a file and loads that.
    ElementDocument* LoadText(const std::string& rml, const std::string& name = "test.rml");
    // What scripts wrote to sys.stderr (tracebacks) since the last call.
    std::string TakeErrors();
    // The calls the fake "game" recorded since the last call, as "Class.Member(args)".
    std::vector<std::string> TakeCalls();
    // One update and render of the context at the clock's time plus seconds.
    void Frame(float seconds = 0.016f);

    std::unique_ptr<PythonScriptHost> host;
};
}
}
}
