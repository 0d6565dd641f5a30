// Host of the UI library's context, documents and the script interpreter.
#pragma once

#include "app/ManagerSingleton.h"

#include "ZEL/Core/String.h"

#include <OgreRenderQueueListener.h>

#include <map>
#include <memory>
#include <string>

namespace ui
{
class Context;
class ElementDocument;
class RenderInterface;
class SystemInterface;
namespace python
{
class PythonScriptHost;
}
}

struct InputKeyEvent;
struct InputMouseEvent;

class CScoreBoard;
class CServersDataSource;
class RenderInterfaceOgre3D;
class SystemInterfaceOgre3D;
class UiProbe;

// What the host draws with and takes its time from, and the size of its context. The game's
// host makes its own on the engine (the render window's size); tests and tools hand in the
// library's recording or software renderer and a settable clock.
struct UiBackend
{
    ui::RenderInterface* render = nullptr;
    ui::SystemInterface* system = nullptr;
    int width = 0;
    int height = 0;
};

// Starts the UI library and the script interpreter, loads fonts and cursors, creates the one
// context "main", draws it after the engine's overlay queue, turns device input into library
// input, opens, shows and closes the program's documents and sends them the game's events.
// Created by CGame at start-up right after CUserInterface and released right after it. On the
// dedicated server (no render system) it starts scripting only: the data sources exist, no
// document is ever loaded, ShowWindow gives null and the document operations do nothing.
class CRocketInterface : public Ogre::RenderQueueListener, public ManagerSingleton<CRocketInterface>
{
public:
    // The engine's queue group after which the interface is drawn (the overlays').
    static const Ogre::uint8 uiQueueGroup = 100;

    CRocketInterface();
    explicit CRocketInterface(const UiBackend& backend);
    ~CRocketInterface() override;

    void renderQueueStarted(Ogre::uint8 queueGroupId, const Ogre::String& invocation, bool& skipThisInvocation) override;
    // Updates and draws the context once per rendered frame: at the end of the overlay queue
    // of the render window's first viewport, unnamed invocation; nothing otherwise.
    void renderQueueEnded(Ogre::uint8 queueGroupId, const Ogre::String& invocation, bool& repeatThisInvocation) override;
    // The context's Update and Render, as the engine's overlay queue does it (tests and tools
    // with their own backend call it themselves).
    void UpdateAndRender();
    // Before the frame's render: the context takes the window's size and updates, and what it
    // would draw is stamped (GetFrameStamp). The render that follows, if any, only draws;
    // FinishFrame ends the frame either way.
    void PrepareFrame();
    void FinishFrame() { framePrepared = false; }
    // The stamp of the prepared frame: equal stamps draw the same picture, unless it shows a
    // render texture (live), whose content changes unseen. Zero when nothing was prepared.
    unsigned long long GetFrameStamp() const { return frameStamp; }
    bool IsFrameLive() const { return frameLive; }

    // Loads "rocket/" + name and shows it modal or focused; null when it cannot be loaded.
    // The context keeps the document: the caller gets no reference.
    ui::ElementDocument* ShowWindow(const std::string& name, bool modal = false);
    void ShowMainMenu();
    void HideMainMenu();
    bool IsMainMenuOpen() const;
    // Whether a document of this id (its body's id) is open.
    bool IsDocumentOpen(const char* id) const { return FindDocument(id) != nullptr; }
    void ShowEditMode();
    void HideEditMode();
    void ShowConsole(bool show);
    void ShowSplash(bool show);
    // Dispatches "setprogress" (progress = fraction x 100) to the progress document's bar,
    // opening it first, and puts the text into the bar's first child.
    void SetProgress(const std::string& text, float fraction);
    void CloseProgress();
    // The message box, modal, with the title and message made safe for markup.
    void ShowMessageBox(const std::string& title, const std::string& message);

    // The game's events to its documents.
    void NotifyKeyBound();
    void NotifyTextAdded();
    void NotifyBotsChanged();
    void NotifyBlocksChanged();

    // Forwarded to the scoreboard.
    void ShowScoreBoard(bool show);
    bool IsScoreBoardShown() const { return scoreBoardShown; }
    void UpdateScoreBoard(float dt);
    CScoreBoard* GetScoreBoard() const { return scoreBoard.get(); }

    // True while a script window is open (game input is suspended then).
    bool IsWindowOpen() const { return numWindows > 0; }
    void IncrementNumWindows() { ++numWindows; }
    void DecrementNumWindows() { --numWindows; }
    int GetNumWindows() const { return numWindows; }

    // Text made safe for a document: "&", "<" and ">" as entities, no entity escaped twice.
    static ZEL::Core::String RemoveCode(const ZEL::Core::String& text);
    // The text in a span of the colour (each component x 255, truncated).
    static ZEL::Core::String SetTextColor(const ZEL::Core::String& text, float r, float g, float b, float a);

    // Device input (the keyboard layer's key codes), after CUserInterface declined it. Each
    // returns true.
    bool InjectKeyDown(int key, unsigned int character);
    bool InjectKeyUp(const InputKeyEvent& event);
    // The pointer is CInput's normalised position; the event gives the wheel movement.
    bool InjectMouseMove(const InputMouseEvent& event);
    bool InjectMouseButtonDown(const InputMouseEvent& event, int button);
    bool InjectMouseButtonUp(const InputMouseEvent& event, int button);
    void CenterCursor();
    // Ctrl 1, Shift 2, Alt 4 while the keyboard holds them; Caps Lock 16, Num Lock 32, Scroll
    // Lock 64 while the display shows the lock on.
    int GetUiModifiers() const;
    // The library identifier of a key code (0 for none).
    int GetKeyIdentifier(int key) const;

    ui::Context* GetContext() const { return context; }
    // Frames the context was drawn in.
    int GetFramesDrawn() const { return framesDrawn; }
    // True when the UI library runs (a client, or a host on a given backend).
    bool HasDocuments() const { return context != nullptr; }

    bool mouseOverMap = false;   // the pointer is over the editor's map, not a window (scripts write it)

private:
    void Start(const UiBackend* backend);
    // The window's size to the context, when it changed; false without a window.
    bool TakeWindowSize();
    void UpdateContext();
    void BuildKeyMap();
    // The open document with this id, or null.
    ui::ElementDocument* FindDocument(const char* id) const;
    void CloseDocument(const char* id);
    // Opens the file when the document of this id is not open and show is true; closes the
    // document when it is open and show is false.
    void ShowDocument(const char* id, const char* file, bool show);
    // Dispatches a parameterless event on the document's element (or the document itself for
    // an empty element id); nothing when either is missing.
    void Notify(const char* documentId, const char* elementId, const char* event);

    ZEL::Core::String resourcePath;
    ui::Context* context = nullptr;
    std::unique_ptr<ui::python::PythonScriptHost> scriptHost;   // runs the documents' handlers
    std::shared_ptr<SystemInterfaceOgre3D> systemInterface;
    std::shared_ptr<RenderInterfaceOgre3D> renderInterface;
    std::unique_ptr<CScoreBoard> scoreBoard;
    std::unique_ptr<CServersDataSource> serversDataSource;
    std::map<int, int> keyMap;
    int numWindows = 0;
    int width = 0;
    int height = 0;
    bool scoreBoardShown = false;
    bool libraryStarted = false;
    int framesDrawn = 0;
    bool framePrepared = false;
    unsigned long long frameStamp = 0;
    bool frameLive = false;
    std::unique_ptr<UiProbe> probe;
};
