// UI library host: start-up and shutdown, drawing, documents, events and text operations.
#include "presentation/RocketInterface.h"

#include "app/Game.h"
#include "app/ScriptHost.h"
#include "network/ServersDataSource.h"
#include "presentation/RenderInterfaceOgre3D.h"
#include "presentation/ScoreBoard.h"
#include "presentation/SystemInterfaceOgre3D.h"
#include "presentation/UiProbe.h"

#include "PythonScriptHost.h"
#include "ui/Controls.h"
#include "ui/Core.h"
#include "ui/Debugger.h"

#include <Ogre.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// The interpreter's search path before its own: the documents' folder, then our scripts.
const char* const kScriptPrefix = "./rocket:./python/lib:";
const char* const kFontFaces[] = {"Fontin_Sans_I_45b.otf", "Fontin_Sans_R_45b.otf", "Fontin_Sans_SC_45b.otf",
                                  "Fontin_Sans_B_45b.ttf", "Fontin_Sans_BI_45b.otf"};
const char* const kCursors[] = {"cursor_crosshair.rml", "cursor_arrow.rml", "cursor_build.rml", "cursor_link.rml",
                                "cursor_text_select.rml"};
}

// The object is registered as the singleton before start-up runs, so code reached from Start can
// already find it through the singleton.
CRocketInterface::CRocketInterface()
{
    RegisterSingleton(this);
    Start(nullptr);
}

CRocketInterface::CRocketInterface(const UiBackend& backend)
{
    RegisterSingleton(this);
    Start(&backend);
}

// Brings everything up in dependency order: interfaces, library, interpreter, script host and
// fonts, context, then the objects that use the context. A stage that fails leaves the later ones
// to work without it, which is why the other methods test context before using it.
void CRocketInterface::Start(const UiBackend* backend)
{
    BuildKeyMap();
    resourcePath = "rocket/";

    // The library runs on the given backend, or on the engine when a render window exists; the
    // dedicated server has neither and only scripts.
    CGame* game = CGame::getSingletonPtr();
    // Declared outside the block below because backend may point at it until the library has been
    // set up.
    UiBackend engine;
    // A backend given by the caller wins. Only without one are the engine interfaces created, and
    // renderInterface being set later tells that this object draws through the engine.
    if (!backend && game && !game->dedicated && game->renderWindow && Ogre::Root::getSingleton().getRenderSystem())
    {
        renderInterface.reset(new RenderInterfaceOgre3D(game->renderWindow->getWidth(), game->renderWindow->getHeight()));
        systemInterface.reset(new SystemInterfaceOgre3D());
        engine = UiBackend{renderInterface.get(), systemInterface.get(), int(game->renderWindow->getWidth()),
                           int(game->renderWindow->getHeight())};
        backend = &engine;
    }
    // libraryStarted becomes true only when this call initialised the library. If it was already
    // running, no context is made here and the destructor does not shut it down.
    if (backend && backend->render && backend->system && !ui::IsInitialised())
    {
        width = backend->width;
        height = backend->height;
        // Both interfaces are handed over before Initialise, which needs them in place.
        ui::SetRenderInterface(backend->render);
        ui::SetSystemInterface(backend->system);
        libraryStarted = ui::Initialise();
        if (libraryStarted)
            ui::controls::Initialise();
    }

    // The program runs on without scripting when the interpreter or "rocket" fails: documents
    // then load without their handlers.
    ScriptHost::StartScripting(kScriptPrefix);

    if (libraryStarted)
    {
        // The script host exists before any document is loaded, so that handlers written in Python
        // can be attached while the markup is parsed.
        scriptHost.reset(new ui::python::PythonScriptHost());
        for (const char* face : kFontFaces)
            ui::LoadFontFace(resourcePath + face);
        context = ui::CreateContext("main", ui::Vector2i{width, height});
        if (context)
        {
            ui::debugger::Initialise(context);
            for (const char* cursor : kCursors)
                if (ui::ElementDocument* document = context->LoadMouseCursor(resourcePath + cursor))
                    document->RemoveReference();
        }
    }

    // Both objects are created even when there is no context, so ShowScoreBoard and
    // UpdateScoreBoard can use scoreBoard without testing it.
    scoreBoard.reset(new CScoreBoard(context, (resourcePath + "scoreboard.rml").CString()));
    serversDataSource.reset(new CServersDataSource());

    // Only the engine's own renderer draws from the render queue. With a caller's backend nothing
    // is registered, and drawing happens through UpdateAndRender.
    if (context && renderInterface && game && game->sceneManager)
    {
        // Queue group 100 exists even while no overlay is shown, so its end is announced.
        game->sceneManager->getRenderQueue()->getQueueGroup(uiQueueGroup);
        game->sceneManager->addRenderQueueListener(this);
    }
    if (context)
        if (const char* path = std::getenv("TARN_UI_PROBE"))
            if (*path)
            {
                probe.reset(new UiProbe(path));
                // The frames the interface was drawn in: an unchanged screen is not drawn again.
                UiProbe::AddSection("framesDrawn", [this] { return std::to_string(framesDrawn); });
            }
}

// Takes things down in the reverse of their dependencies: first the engine's callbacks stop, then
// the users of the context go, then the context, the script host, the library and finally the
// interfaces it called.
CRocketInterface::~CRocketInterface()
{
    CGame* game = CGame::getSingletonPtr();
    if (game && game->sceneManager && renderInterface)
        game->sceneManager->removeRenderQueueListener(this);
    // The section's function captures this object, so it must not outlive it.
    if (probe)
        UiProbe::RemoveSection("framesDrawn");
    probe.reset();
    scoreBoard.reset();
    serversDataSource.reset();
    // The documents and their listeners go with the context, then the Python objects behind them.
    if (context)
        context->RemoveReference();
    context = nullptr;
    scriptHost.reset();
    // The interpreter stays for the process (see ScriptHost): this object holds no Python
    // object, and the module "game" reaches managers only through their singletons.
    if (libraryStarted)
    {
        ui::Shutdown();
        ui::SetRenderInterface(nullptr);
        ui::SetSystemInterface(nullptr);
    }
    keyMap.clear();
    // The interfaces are freed only after Shutdown, since the library may still release textures
    // and geometry through them while it closes.
    renderInterface.reset();
    systemInterface.reset();
}

void CRocketInterface::renderQueueStarted(Ogre::uint8, const Ogre::String&, bool&)
{
}

// Draws the interface once the engine has finished the interface's queue group. When PrepareFrame
// has already updated the context, this only draws; otherwise it takes the window size and updates
// first.
void CRocketInterface::renderQueueEnded(Ogre::uint8 queueGroupId, const Ogre::String& invocation, bool&)
{
    // Named invocations are extra passes over the queue, and the interface belongs only to the
    // plain one.
    if (queueGroupId != uiQueueGroup || !invocation.empty() || !context || !renderInterface)
        return;
    CGame* game = CGame::getSingletonPtr();
    Ogre::RenderSystem* renderSystem = Ogre::Root::getSingleton().getRenderSystem();
    // The scene manager can also render into other targets, such as textures. Comparing viewports
    // keeps the interface out of those and on the window's first viewport.
    if (!game || !game->renderWindow || !renderSystem || game->renderWindow->getNumViewports() == 0 ||
        renderSystem->_getViewport() != game->renderWindow->getViewport(0))
        return;
    if (!framePrepared)
    {
        TakeWindowSize();
        UpdateContext();
    }
    renderInterface->PrepareUiRenderState(game->sceneManager, unsigned(width), unsigned(height));
    context->Render();
    ++framesDrawn;
}

// Passes a changed window size on to the context and returns false when there is no window. It
// uses context untested, so callers check it first.
bool CRocketInterface::TakeWindowSize()
{
    CGame* game = CGame::getSingletonPtr();
    if (!game || !game->renderWindow)
        return false;
    const int windowWidth = int(game->renderWindow->getWidth()), windowHeight = int(game->renderWindow->getHeight());
    if (windowWidth != width || windowHeight != height)
    {
        width = windowWidth;
        height = windowHeight;
        context->SetDimensions(ui::Vector2i{width, height});
    }
    return true;
}

// Advances the library by one step, then lets the probe write the state just reached. The context
// must exist.
void CRocketInterface::UpdateContext()
{
    context->Update();
    if (probe)
        probe->Write(*context);
}

// Updates and draws in one call, without the engine's render queue or the window's size.
void CRocketInterface::UpdateAndRender()
{
    if (!context)
        return;
    UpdateContext();
    context->Render();
    ++framesDrawn;
}

// Updates the context ahead of the engine's render and computes a stamp of the picture, so that a
// caller can compare frames before drawing. framePrepared then tells renderQueueEnded not to
// update a second time, which could make the drawn picture differ from the stamped one.
void CRocketInterface::PrepareFrame()
{
    // Cleared first, so an early return leaves the frame unprepared and renderQueueEnded does the
    // update itself.
    frameStamp = 0;
    frameLive = false;
    framePrepared = false;
    if (!context || !renderInterface || !TakeWindowSize())
        return;
    UpdateContext();
    renderInterface->BeginStamp();
    // Between BeginStamp and EndStamp this render draws nothing, so framesDrawn is not raised.
    context->Render();
    const RenderInterfaceOgre3D::Stamp stamp = renderInterface->EndStamp();
    frameStamp = stamp.value;
    frameLive = stamp.liveTexture;
    framePrepared = true;
}

// Loads and shows a document, returning null if it could not be loaded or was closed while being
// shown. The pointer returned carries no reference for the caller: it stays valid only while the
// context keeps the document.
ui::ElementDocument* CRocketInterface::ShowWindow(const std::string& name, bool modal)
{
    if (!context)
        return nullptr;
    ui::ElementDocument* document = context->LoadDocument(resourcePath + name.c_str());
    if (!document)
        return nullptr;
    document->Show(modal ? ui::ElementDocument::MODAL : ui::ElementDocument::FOCUS);
    // The context keeps its own reference; a handler may even have closed it already.
    if (document->IsClosed())
    {
        document->RemoveReference();
        return nullptr;
    }
    document->RemoveReference();
    return document;
}

ui::ElementDocument* CRocketInterface::FindDocument(const char* id) const
{
    return context ? context->GetDocument(id) : nullptr;
}

void CRocketInterface::CloseDocument(const char* id)
{
    if (ui::ElementDocument* document = FindDocument(id))
        document->Close();
}

// Brings the document to the wanted state and does nothing if it is already there, so repeated
// calls don't load it twice. This relies on the markup in the file carrying the same id.
void CRocketInterface::ShowDocument(const char* id, const char* file, bool show)
{
    const bool open = FindDocument(id) != nullptr;
    if (open && !show)
        CloseDocument(id);
    else if (!open && show)
        ShowWindow(file, false);
}

void CRocketInterface::ShowMainMenu()
{
    ShowDocument("mainmenu", "main_menu.rml", true);
}

void CRocketInterface::HideMainMenu()
{
    ShowDocument("mainmenu", "main_menu.rml", false);
}

bool CRocketInterface::IsMainMenuOpen() const
{
    return FindDocument("mainmenu") != nullptr;
}

void CRocketInterface::ShowEditMode()
{
    ShowDocument("editmode", "edit_mode.rml", true);
}

void CRocketInterface::HideEditMode()
{
    ShowDocument("editmode", "edit_mode.rml", false);
}

void CRocketInterface::ShowConsole(bool show)
{
    ShowDocument("console", "console.rml", show);
}

void CRocketInterface::ShowSplash(bool show)
{
    ShowDocument("splash", "splash_screen.rml", show);
}

// Opens the progress document on first use, then sends the bar its value in percent: a fraction of
// 0.25 arrives as 25. The fraction is not clamped here.
void CRocketInterface::SetProgress(const std::string& text, float fraction)
{
    ui::ElementDocument* document = FindDocument("progress");
    if (!document)
        document = ShowWindow("progress.rml", false);
    if (!document)
        return;
    ui::Element* bar = document->GetElementById("progressbar");
    if (!bar)
        return;
    // The handle is taken before the event is sent, because afterwards the plain pointer may refer
    // to a freed element.
    const ui::ElementHandle barHandle(bar);
    ZEL::Core::Variant progress;
    progress.Set(fraction * 100.0f);
    ZEL::Core::Dictionary parameters;
    parameters.Set("progress", progress);
    bar->DispatchEvent("setprogress", parameters, false);
    // A handler may have closed the document and so released the bar.
    bar = barHandle.Get();
    if (!bar)
        return;
    // The label is the bar's first child. Markup set from code is styled but never runs, so
    // a map name in the text stays text.
    ui::Element* label = bar->GetFirstChild();
    if (label && !label->IsTextNode())
        label->SetInnerRML(ZEL::Core::String(text.data(), text.data() + text.size()));
}

void CRocketInterface::CloseProgress()
{
    CloseDocument("progress");
}

// Shows a modal box with both texts escaped through RemoveCode, so markup characters in them
// appear as written.
void CRocketInterface::ShowMessageBox(const std::string& title, const std::string& message)
{
    ui::ElementDocument* document = ShowWindow("message_box.rml", true);
    if (!document)
        return;
    const ui::ElementHandle documentHandle(document);
    if (ui::Element* element = document->GetElementById("title"))
        element->SetInnerRML(RemoveCode(ZEL::Core::String(title.data(), title.data() + title.size())));
    // Setting the title may have led to the document's release, so it is tested again before the
    // message is looked up.
    if (!documentHandle)
        return;
    if (ui::Element* element = document->GetElementById("message"))
        element->SetInnerRML(RemoveCode(ZEL::Core::String(message.data(), message.data() + message.size())));
}

void CRocketInterface::Notify(const char* documentId, const char* elementId, const char* event)
{
    ui::ElementDocument* document = FindDocument(documentId);
    if (!document)
        return;
    // An empty element id addresses the document itself.
    ui::Element* target = *elementId ? document->GetElementById(elementId) : document;
    if (target)
        target->DispatchEvent(event, ZEL::Core::Dictionary(), false);
}

void CRocketInterface::NotifyKeyBound()
{
    Notify("settings", "keys", "keybound");
}

void CRocketInterface::NotifyTextAdded()
{
    Notify("console", "", "textadded");
}

void CRocketInterface::NotifyBotsChanged()
{
    Notify("addbot", "botlist", "botschanged");
}

void CRocketInterface::NotifyBlocksChanged()
{
    Notify("editmode", "", "blockschanged");
}

void CRocketInterface::ShowScoreBoard(bool show)
{
    scoreBoardShown = show;
    scoreBoard->Show(show);
}

void CRocketInterface::UpdateScoreBoard(float dt)
{
    scoreBoard->Update(dt);
}

// Escapes in a single pass, so the ampersands it adds are not escaped again: "<b>" becomes
// "&lt;b&gt;". Text that is already escaped gains a second layer, "&lt;" becoming "&amp;lt;".
ZEL::Core::String CRocketInterface::RemoveCode(const ZEL::Core::String& text)
{
    std::string out;
    out.reserve(text.Length());
    for (unsigned int i = 0; i < text.Length(); ++i)
    {
        const char c = text.CString()[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return ZEL::Core::String(out.data(), out.data() + out.size());
}

namespace
{
// A colour component x 255 truncated toward zero; NaN counts as 0 and values beyond the
// int range stop at its ends.
int ColourByte(float component)
{
    // 0.5 gives 127.5 and so 127. Components outside 0 to 1 are not limited to a byte: 2.0 gives
    // 510.
    const double value = std::trunc(static_cast<double>(component) * 255.0);
    if (std::isnan(value))
        return 0;
    // Converting a double outside the int range is undefined in C++, so both ends are handled
    // before the cast.
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}
}

// Wraps the text in a coloured span; (1, 0.5, 0, 1) gives "rgba(255, 127, 0, 255)". The text goes
// in unchanged, so markup in it stays active, and text meant literally has to pass through
// RemoveCode first.
ZEL::Core::String CRocketInterface::SetTextColor(const ZEL::Core::String& text, float r, float g, float b, float a)
{
    char colour[64];
    // Four ints of at most 11 characters, three separators of two and the terminator make 51
    // bytes, which fits the buffer.
    std::snprintf(colour, sizeof colour, "%d, %d, %d, %d", ColourByte(r), ColourByte(g), ColourByte(b), ColourByte(a));
    std::string out = "<span style=\"color: rgba(";
    out += colour;
    out += ")\">";
    out.append(text.CString(), text.Length());
    out += "</span>";
    return ZEL::Core::String(out.data(), out.data() + out.size());
}
