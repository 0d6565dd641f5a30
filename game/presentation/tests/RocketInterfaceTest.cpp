// The UI library's host inside a headless game: its key map and modifiers, pointer and wheel,
// the document operations and the game's events, on the library's recording renderer; and
// the dedicated server's host, which only scripts.
#include <Python.h>

#include "HeadlessGame.h"
#include "InputTestSupport.h"

#include "app/ScriptHost.h"
#include "presentation/Input.h"
#include "presentation/RocketInterface.h"
#include "presentation/SystemInterfaceOgre3D.h"

#include "ManualSystemInterface.h"
#include "RecordingRenderInterface.h"
#include "ui/Controls.h"
#include "ui/Core.h"
#include "ui/Debugger.h"

#include <OISKeyboard.h>
#include <OgreLogManager.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#ifndef TARN_HOST_DOCUMENTS
#error "TARN_HOST_DOCUMENTS must name the host tests' documents"
#endif

namespace
{
// Records "type@id" of every event it hears, with the parameters a test asks for.
class Recorder : public ui::EventListener
{
public:
    // Builds one line per call, with the parts in a fixed order so tests can compare whole
    // strings, such as "keydown@mainmenu key_identifier=13 modifiers=0". The id is that of the
    // element being listened on, not of the element first hit, so an event that bubbles gives one
    // line at the inner element and another at the document.
    void ProcessEvent(ui::Event& event) override
    {
        std::string line = std::string(event.GetType().CString()) + "@" + event.GetCurrentElement()->GetId().CString();
        // A parameter the event does not carry adds nothing to the line, so a missing parameter
        // and one with the value 0 read differently.
        for (const char* key : {"key_identifier", "button", "wheel_delta"})
            if (event.GetParameters()->Get(key))
                line += " " + std::string(key) + "=" + std::to_string(event.GetParameter<int>(key, -1));
        // The presence of ctrl_key stands for the whole set of modifiers. They are packed into one
        // number by the weights below: Ctrl, Shift and Alt together give 1 + 2 + 4 = 7. Text
        // events carry no such parameter here, so their lines end without "modifiers=".
        if (event.GetParameters()->Get("ctrl_key"))
        {
            int bits = 0;
            const char* names[] = {"ctrl_key", "shift_key", "alt_key", "meta_key", "caps_lock_key", "num_lock_key",
                                   "scroll_lock_key"};
            const int values[] = {1, 2, 4, 8, 16, 32, 64};
            for (int i = 0; i < 7; ++i)
                bits |= event.GetParameter<int>(names[i], 0) ? values[i] : 0;
            line += " modifiers=" + std::to_string(bits);
        }
        if (event.GetParameters()->Get("data"))
            line += " data=" + std::string(event.GetParameter<ZEL::Core::String>("data", "").CString());
        // std::to_string writes a float with six decimals, which is why expected lines read
        // "progress=50.000000".
        if (event.GetParameters()->Get("progress"))
            line += " progress=" + std::to_string(event.GetParameter<float>("progress", -1));
        log.push_back(line);
    }
    std::vector<std::string> log;
};

// A headless game whose host runs the library on the recording renderer and a settable clock,
// with the tests' own documents in "rocket/".
class HostTest : public GameTest
{
protected:
    // The documents must be in the game's directory before GameTest::SetUp starts the game. The
    // host made by that start is then replaced with one that draws on the recording renderer at
    // 800 by 600, and the fake devices go in last because they need the game's input object as
    // their listener.
    void SetUp() override
    {
        std::filesystem::create_directories(dir.File("rocket"));
        for (const auto& entry : std::filesystem::directory_iterator(TARN_HOST_DOCUMENTS))
            std::filesystem::copy_file(entry.path(), dir.path / "rocket" / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        GameTest::SetUp();
        // Destroys the old host before the next line builds the new one. With a single reset(new
        // ...) the new host would be constructed while the old one still had the library running.
        game->rocketInterface.reset();
        game->rocketInterface.reset(new CRocketInterface(UiBackend{&render, &system, 800, 600}));
        host = game->rocketInterface.get();
        context = host->GetContext();
        // A fatal failure here makes googletest skip the test body, so tests may use the context
        // without checking it again.
        ASSERT_TRUE(context);
        std::unique_ptr<FakeInputDevices> devices(new FakeInputDevices(*game->input));
        // The plain pointer is taken before ownership moves to the game's input. It stays usable
        // for as long as the input keeps these devices.
        keyboard = devices.get();
        game->input->SetDevices(std::move(devices));
    }
    void TearDown() override
    {
        // The host goes first, while the game it belongs to and the fixture's renderer and clock,
        // whose addresses it was given, still exist.
        game->rocketInterface.reset();
        GameTest::TearDown();
    }

    // Listens on every element of the document with an id, and on the document, for the types.
    void Listen(ui::ElementDocument* document, std::initializer_list<const char*> types)
    {
        // Walks the tree breadth first: the vector grows while it is read, so the loop uses an
        // index, as push_back may invalidate iterators and references.
        std::vector<ui::Element*> all{document};
        for (size_t i = 0; i < all.size(); ++i)
            for (int c = 0; c < all[i]->GetNumChildren(); ++c)
                all.push_back(all[i]->GetChild(c));
        // Elements without an id are passed over because their lines would read "type@" and could
        // not be told apart. The document is included even when its id is empty.
        for (ui::Element* e : all)
            if (e == document || !e->GetId().Empty())
                for (const char* type : types)
                    e->AddEventListener(type, &recorder);
    }
    // Holds (or lets go of) keys of the fake keyboard; what they sent is dropped.
    void Hold(const std::vector<int>& keys, bool down = true)
    {
        for (int key : keys)
        {
            if (down)
                keyboard->PressKey(key);
            else
                keyboard->ReleaseKey(key);
        }
        // PressKey and ReleaseKey merely queue. The capture is what changes the set of held keys
        // and calls the game's input, which may pass the keys on to the documents, so the recorder
        // is emptied afterwards.
        keyboard->CaptureKeyboard();
        Take();
    }
    // Hands over the lines and leaves the recorder empty, so each check sees just what happened
    // since the previous Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> log;
        log.swap(recorder.log);
        return log;
    }

    ui::RecordingRenderInterface render;
    ui::ManualSystemInterface system;
    Recorder recorder;
    // Owned by the game's input. Despite its name it is the whole fake device set, mouse included.
    FakeInputDevices* keyboard = nullptr;
    // Both pointers belong to the host built in SetUp. A test that replaces the host has to fetch
    // them again before using them.
    CRocketInterface* host = nullptr;
    ui::Context* context = nullptr;
};

typedef std::vector<std::string> Lines;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error, so
// callers need a check that fails on empty text.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}

TEST_F(HostTest, StartsTheLibraryWithContextFontsAndCursors)
{
    EXPECT_TRUE(ui::IsInitialised());
    EXPECT_EQ(context->GetName(), "main");
    EXPECT_EQ(context->GetDimensions().x, 800);
    EXPECT_EQ(context->GetDimensions().y, 600);
    // The first cursor loaded is the default ("cursor_crosshair.rml"); the missing ones are skipped.
    EXPECT_EQ(context->GetActiveCursorName(), "crosshair");
    // The copied faces load: text gets a glyph page.
    ASSERT_TRUE(host->ShowWindow("main_menu.rml"));
    // Glyph textures and draw calls come from drawing text, so a frame has to be rendered before
    // the renderer's counters can be checked. The frame count of exactly 1 also shows that
    // starting the host draws nothing by itself.
    host->UpdateAndRender();
    EXPECT_GE(render.generatedTextures, 1);
    EXPECT_GT(render.drawCalls, 0);
    EXPECT_EQ(host->GetFramesDrawn(), 1);
}

TEST_F(HostTest, ReleaseShutsTheLibraryDownAndAHostStartsAgain)
{
    ASSERT_TRUE(host->ShowWindow("main_menu.rml"));
    host->UpdateAndRender();
    game->rocketInterface.reset();
    EXPECT_FALSE(ui::IsInitialised());
    EXPECT_FALSE(ui::GetContext("main"));
    // The renderer belongs to the fixture and outlives the host, so it can still tell whether
    // geometry compiled for the menu was given back during shutdown.
    EXPECT_EQ(render.geometry.size(), 0u) << "compiled geometry outlived the library";
    // The second start uses the same renderer with another size. From here on the test goes
    // through game->rocketInterface, since host and context still point at what was destroyed.
    game->rocketInterface.reset(new CRocketInterface(UiBackend{&render, &system, 640, 480}));
    ASSERT_TRUE(game->rocketInterface->GetContext());
    EXPECT_TRUE(game->rocketInterface->ShowWindow("main_menu.rml"));
}

TEST_F(HostTest, KeyMapHoldsTheTableOfKeys)
{
    // (OIS key code, library identifier): letters and digits by key, the main minus as the
    // keypad's, keypad digits as the main row's, codes without a key and unknown codes as 0.
    const std::vector<std::pair<int, int>> table = {
        {OIS::KC_ESCAPE, 81}, {OIS::KC_1, 3},      {OIS::KC_0, 2},        {OIS::KC_MINUS, 65},
        {OIS::KC_A, 12},      {OIS::KC_Z, 37},     {OIS::KC_GRAVE, 44},   {OIS::KC_LSHIFT, 138},
        {OIS::KC_RETURN, 72}, {OIS::KC_SPACE, 1},  {OIS::KC_NUMPAD7, 9},  {OIS::KC_NUMPAD0, 2},
        {OIS::KC_SUBTRACT, 65}, {OIS::KC_F1, 107}, {OIS::KC_F12, 118},    {OIS::KC_NUMPADENTER, 61},
        {OIS::KC_RCONTROL, 141}, {OIS::KC_HOME, 89}, {OIS::KC_UP, 91},    {OIS::KC_DELETE, 99},
        {OIS::KC_LWIN, 101},  {OIS::KC_MEDIASELECT, 159}, {OIS::KC_UNASSIGNED, 0}, {OIS::KC_ABNT_C1, 0},
        {OIS::KC_CONVERT, 82}, {OIS::KC_NOCONVERT, 83}, {OIS::KC_AT, 0},    {OIS::KC_WAKE, 106},
        {OIS::KC_YEN, 0},     {OIS::KC_ABNT_C2, 0}, {OIS::KC_COLON, 38},   {OIS::KC_STOP, 0},
        {OIS::KC_KANA, 75},   {86, 50},            {84, 0},               {255, 0},
        {-1, 0}};
    for (const auto& entry : table)
        EXPECT_EQ(host->GetKeyIdentifier(entry.first), entry.second) << "OIS code " << entry.first;
    // The map's 145 codes, 9 of which give no key.
    int mapped = 0;
    // The table above samples the map; this count covers the rest. Over codes 0 to 255 exactly 145
    // - 9 = 136 must give a nonzero identifier, so an entry added or lost outside the sample is
    // noticed too.
    for (int code = 0; code < 256; ++code)
        mapped += host->GetKeyIdentifier(code) != 0;
    EXPECT_EQ(mapped, 145 - 9);
}

// Keys are held through the fake keyboard, because the host works out the modifiers from the held
// state, while the key under test is injected straight into the host. Nothing has been given the
// focus at first, so the menu document itself hears the events.
TEST_F(HostTest, KeysReachTheFocusWithModifierBits)
{
    ui::ElementDocument* menu = host->ShowWindow("main_menu.rml");
    ASSERT_TRUE(menu);
    Listen(menu, {"keydown", "keyup", "textinput"});
    // (keys held, bits the host passes): either Ctrl, Shift or Alt; a lock key held is no lock
    // turned on, and without a display no lock is on.
    const std::vector<std::pair<std::vector<int>, int>> modifiers = {
        {{}, 0},
        {{OIS::KC_LCONTROL}, 1},
        {{OIS::KC_RCONTROL}, 1},
        {{OIS::KC_LSHIFT}, 2},
        {{OIS::KC_RSHIFT}, 2},
        {{OIS::KC_LMENU}, 4},
        {{OIS::KC_RMENU}, 4},
        {{OIS::KC_LCONTROL, OIS::KC_RSHIFT, OIS::KC_LMENU}, 7},
        {{OIS::KC_CAPITAL, OIS::KC_NUMLOCK, OIS::KC_SCROLL}, 0}};
    for (const auto& m : modifiers)
    {
        Hold(m.first);
        EXPECT_EQ(host->GetUiModifiers(), m.second);
        host->InjectKeyDown(OIS::KC_B, 'b');
        // Letters are numbered in sequence from A = 12, so B is 13. The key event must come before
        // the text event.
        EXPECT_EQ(Take(), (Lines{"keydown@mainmenu key_identifier=13 modifiers=" + std::to_string(m.second),
                                 "textinput@mainmenu data=b"}));
        // Lets the row's keys go again, or they would add their bits to the next row. The check
        // after the loop confirms that none is left.
        Hold(m.first, false);
    }
    EXPECT_EQ(host->GetUiModifiers(), 0);

    // A key without identifier sends no key event but its printable character; control
    // characters are no text.
    host->InjectKeyDown(OIS::KC_AT, '@');
    EXPECT_EQ(Take(), (Lines{"textinput@mainmenu data=@"}));
    // Character 13 is a control character, so Return gives its key event with identifier 72 and no
    // text event.
    host->InjectKeyDown(OIS::KC_RETURN, 13);
    EXPECT_EQ(Take(), (Lines{"keydown@mainmenu key_identifier=72 modifiers=0"}));
    host->InjectKeyDown(OIS::KC_E, 0xe9);
    // The character 0xe9 reaches the document as UTF-8: its top bits give 0xc0 + 3 = 0xc3 and its
    // low six bits give 0x80 + 0x29 = 0xa9.
    EXPECT_EQ(Take(), (Lines{"keydown@mainmenu key_identifier=16 modifiers=0", "textinput@mainmenu data=\xc3\xa9"}));
    host->InjectKeyUp(InputKeyEvent{OIS::KC_E, 0});
    // This key maps to identifier 0, so its release must add no line; the check below expects the
    // release of E alone.
    host->InjectKeyUp(InputKeyEvent{OIS::KC_AT, 0});
    EXPECT_EQ(Take(), (Lines{"keyup@mainmenu key_identifier=16 modifiers=0"}));

    // A focused field takes the keys and the typed text.
    ui::Element* field = menu->GetElementById("name");
    field->Focus();
    // End puts the caret behind the field's text "Jo", so the typed character makes "Joe" and not
    // "eJo".
    host->InjectKeyDown(OIS::KC_END, 0);
    host->InjectKeyDown(OIS::KC_E, 'e');
    EXPECT_EQ(std::string(ui::controls::GetValue(field).CString()), "Joe");
}

TEST_F(HostTest, ShiftGraveOnlyTogglesTheInspector)
{
    ui::ElementDocument* menu = host->ShowWindow("main_menu.rml");
    ASSERT_TRUE(menu);
    Listen(menu, {"keydown", "textinput"});
    // The inspector's state is read instead of assumed, and the checks below compare against it:
    // one press must flip it, the second must bring it back.
    const bool visible = ui::debugger::IsVisible();
    Hold({OIS::KC_RSHIFT});
    EXPECT_TRUE(host->InjectKeyDown(OIS::KC_GRAVE, '~'));
    EXPECT_EQ(ui::debugger::IsVisible(), !visible);
    EXPECT_TRUE(Take().empty()) << "Shift+Grave reached the documents";
    host->InjectKeyDown(OIS::KC_GRAVE, '~');
    EXPECT_EQ(ui::debugger::IsVisible(), visible);
    EXPECT_TRUE(Take().empty());
    // Without Shift the grave key is a key of its own.
    Hold({OIS::KC_RSHIFT}, false);
    // Ctrl is held here to show that Shift in particular makes the shortcut. With Ctrl the key
    // goes to the document as identifier 44 with modifier bit 1, and its character follows as
    // text.
    Hold({OIS::KC_LCONTROL});
    host->InjectKeyDown(OIS::KC_GRAVE, '`');
    EXPECT_EQ(Take(), (Lines{"keydown@mainmenu key_identifier=44 modifiers=1", "textinput@mainmenu data=`"}));
    EXPECT_EQ(ui::debugger::IsVisible(), visible);
}

TEST_F(HostTest, PointerPixelsStayInsideTheWindow)
{
    ASSERT_TRUE(host->ShowWindow("fullscreen.rml"));
    CInput& input = *game->input;
    // (normalised x, y, pixel x, y): truncated and clamped to the last row and column.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // On the 800 by 600 window 0.3337 gives 266.96, cut to 266, and 1.0 gives 800, which is one
    // past the last column and becomes 799. NaN has to be dealt with before the conversion, since
    // converting it to int is undefined in C++; the expected result is 0.
    const std::vector<std::vector<float>> table = {
        {0.0f, 0.0f, 0, 0},     {0.5f, 0.5f, 400, 300}, {1.0f, 1.0f, 799, 599}, {0.99999f, 0.0f, 799, 0},
        {0.3337f, 0.75f, 266, 450}, {-0.2f, 1.7f, 0, 599}, {nan, nan, 0, 0}};
    for (const auto& row : table)
    {
        input.pointerX = row[0];
        input.pointerY = row[1];
        // The event passed in is empty: the position comes from the input's normalised pointer,
        // not from the event's own coordinates.
        EXPECT_TRUE(host->InjectMouseMove(InputMouseEvent{}));
        EXPECT_EQ(context->GetMousePosition().x, int(row[2])) << row[0];
        EXPECT_EQ(context->GetMousePosition().y, int(row[3])) << row[1];
    }
    host->CenterCursor();
    EXPECT_EQ(context->GetMousePosition().x, 400);
    EXPECT_EQ(context->GetMousePosition().y, 300);
}

TEST_F(HostTest, WheelNotchesScrollTwoLinesAgainstTheirSign)
{
    ui::ElementDocument* page = host->ShowWindow("fullscreen.rml");
    ASSERT_TRUE(page);
    // The page has to be laid out before the pointer can hit an element of it; the same holds for
    // the button test below.
    host->UpdateAndRender();
    Listen(page, {"mousescroll"});
    game->input->pointerX = 0.5f;
    game->input->pointerY = 0.5f;
    // (relative wheel movement, library delta); no movement sends no wheel input.
    for (const auto& row : std::vector<std::pair<int, int>>{{-120, 2}, {120, -2}, {40, 0}, {-240, 4}, {-49, 0}, {-50, 1}})
    {
        InputMouseEvent event;
        event.z = row.first;
        host->InjectMouseMove(event);
        const Lines log = Take();
        // Two lines, because the event is heard at the area and then bubbles up to the document.
        // The loop compares the first.
        ASSERT_EQ(log.size(), 2u) << row.first;
        EXPECT_EQ(log[0], "mousescroll@area wheel_delta=" + std::to_string(row.second) + " modifiers=0");
    }
    // With z at 0 the call is a plain pointer move, so not even a scroll event with delta 0 may
    // appear.
    host->InjectMouseMove(InputMouseEvent{});
    EXPECT_TRUE(Take().empty());
}

TEST_F(HostTest, ButtonsPassTheirNumberAndClick)
{
    ui::ElementDocument* page = host->ShowWindow("fullscreen.rml");
    ASSERT_TRUE(page);
    host->UpdateAndRender();
    Listen(page, {"mousedown", "mouseup", "click"});
    Hold({OIS::KC_LMENU});
    game->input->pointerX = 0.25f;
    game->input->pointerY = 0.25f;
    const InputMouseEvent still;
    // Moves the pointer to pixel 200, 150 first, since a button event goes to whatever element the
    // pointer is over.
    host->InjectMouseMove(still);
    EXPECT_TRUE(host->InjectMouseButtonDown(still, 1));
    EXPECT_TRUE(host->InjectMouseButtonUp(still, 1));
    host->InjectMouseButtonDown(still, 0);
    host->InjectMouseButtonUp(still, 0);
    const Lines log = Take();
    // Each event is heard at the area and again at the document. Button 1 gives down and up but no
    // click; button 0 adds a click after its release. The 4 is the bit of the Alt key held above.
    const Lines expected = {"mousedown@area button=1 modifiers=4", "mousedown@fullscreen button=1 modifiers=4",
                            "mouseup@area button=1 modifiers=4",   "mouseup@fullscreen button=1 modifiers=4",
                            "mousedown@area button=0 modifiers=4", "mousedown@fullscreen button=0 modifiers=4",
                            "mouseup@area button=0 modifiers=4",   "mouseup@fullscreen button=0 modifiers=4",
                            "click@area button=0 modifiers=4",     "click@fullscreen button=0 modifiers=4"};
    EXPECT_EQ(log, expected);
}

TEST_F(HostTest, DocumentsOpenAndCloseByIdOnce)
{
    struct Case
    {
        const char* id;
        std::function<void()> open, close;
    };
    const std::vector<Case> cases = {
        {"mainmenu", [&] { host->ShowMainMenu(); }, [&] { host->HideMainMenu(); }},
        {"editmode", [&] { host->ShowEditMode(); }, [&] { host->HideEditMode(); }},
        {"console", [&] { host->ShowConsole(true); }, [&] { host->ShowConsole(false); }},
        {"splash", [&] { host->ShowSplash(true); }, [&] { host->ShowSplash(false); }},
        {"progress", [&] { host->SetProgress("x", 0); }, [&] { host->CloseProgress(); }}};
    for (const Case& c : cases)
    {
        c.close();   // closing what is not open does nothing
        EXPECT_EQ(context->GetNumDocuments(), 0) << c.id;
        c.open();
        c.open();   // opening what is open does nothing
        EXPECT_EQ(context->GetNumDocuments(), 1) << c.id;
        ui::ElementDocument* document = context->GetDocument(c.id);
        ASSERT_TRUE(document) << c.id;
        EXPECT_TRUE(document->IsShown());
        EXPECT_FALSE(document->IsModal());
        // True in the menu's row and false in the others, so an open console or splash must not be
        // taken for the main menu.
        EXPECT_EQ(host->IsMainMenuOpen(), std::string(c.id) == "mainmenu");
        c.close();
        // The lookup by id stops finding a document as soon as it is closed, whereas the context's
        // count drops after the update that releases it.
        EXPECT_FALSE(context->GetDocument(c.id)) << c.id;
        host->UpdateAndRender();   // releases the closed document
        EXPECT_EQ(context->GetNumDocuments(), 0) << c.id;
    }
}

// Catches a state without its documents: no splash to start from in the main menu, an editor
// without its panels, or either left open in another state.
TEST_F(HostTest, EachStateShowsItsDocuments)
{
    struct Case
    {
        GAME_STATE state;
        bool splash, editor;
    };
    // The order matters: the editor is entered from the menu and from play, and the last row
    // enters MAIN_MENU while already in it, which must not add a second splash.
    const Case cases[] = {{MAIN_MENU, true, false}, {EDIT, false, true}, {PLAY, false, false}, {EDIT, false, true},
                          {MAIN_MENU, true, false}, {MAIN_MENU, true, false}};
    game->dedicated = false;   // the client's documents; nothing here draws
    game->SetShadowType(0);    // nothing to bake
    for (const Case& c : cases)
    {
        game->SetGameState(c.state);
        // Releases documents closed by the state change, so the count below holds open ones alone.
        host->UpdateAndRender();
        EXPECT_EQ(context->GetDocument("splash") != nullptr, c.splash) << c.state;
        EXPECT_EQ(context->GetDocument("editmode") != nullptr, c.editor) << c.state;
        int documents = 0;
        // A progress document is left out of the count, so a state passes whether or not one is
        // open.
        for (int i = 0; i < context->GetNumDocuments(); ++i)
            documents += context->GetDocument(i)->GetId() == "progress" ? 0 : 1;
        EXPECT_EQ(documents, (c.splash ? 1 : 0) + (c.editor ? 1 : 0)) << c.state;
    }
    game->dedicated = true;
}

TEST_F(HostTest, ShowWindowShowsModalOrFocusedAndNothingForAMissingFile)
{
    EXPECT_FALSE(host->ShowWindow("missing.rml"));
    EXPECT_FALSE(host->ShowWindow("../missing.rml"));
    ui::ElementDocument* menu = host->ShowWindow("main_menu.rml");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_FALSE(menu->IsModal());
    ui::ElementDocument* box = host->ShowWindow("message_box.rml", true);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->IsModal());
    // The context holds the only reference: closing releases the document at the next update.
    EXPECT_EQ(menu->GetReferenceCount(), 1);
    // The handle observes the document without keeping it alive. If it counted as a reference, the
    // menu would survive the update and the last check would fail.
    const ui::ElementHandle handle(menu);
    menu->Close();
    host->UpdateAndRender();
    EXPECT_FALSE(handle);
}

// Each row notifies twice, once with no document open and once with the right one. Since a row
// closes its document and updates at the end, the next row starts from an empty context.
TEST_F(HostTest, TheFiveNotificationsReachTheirElements)
{
    // (operation, document, element id that hears it, event).
    struct Case
    {
        std::function<void()> notify;
        const char* document;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {[&] { host->NotifyKeyBound(); }, "settings.rml", "keybound@keys"},
        {[&] { host->NotifyTextAdded(); }, "console.rml", "textadded@console"},
        {[&] { host->NotifyBotsChanged(); }, "addbot.rml", "botschanged@botlist"},
        {[&] { host->NotifyBlocksChanged(); }, "edit_mode.rml", "blockschanged@editmode"},
        {[&] { host->SetProgress("Generating Lightmaps", 0.5f); }, "progress.rml",
         "setprogress@progressbar progress=50.000000"}};
    for (const Case& c : cases)
    {
        // Without the document nothing happens (SetProgress opens its own).
        if (std::string(c.document) != "progress.rml")
        {
            c.notify();
            EXPECT_EQ(context->GetNumDocuments(), 0);
        }
        // With nothing open this gives null and the row's document is loaded here. For the
        // progress row that means SetProgress has to find the document already open and send its
        // event there.
        ui::ElementDocument* document = context->GetDocument(0);
        if (!document)
            document = host->ShowWindow(c.document);
        ASSERT_TRUE(document) << c.document;
        Listen(document, {"keybound", "textadded", "botschanged", "blockschanged", "setprogress"});
        c.notify();
        Lines log = Take();
        ASSERT_FALSE(log.empty()) << c.document;
        // The first line is compared, because the element named in the table hears the event
        // before the document does when it bubbles. A progress of 0.5 arrives as 50, so the host
        // turns the fraction into a percentage.
        EXPECT_EQ(log.front(), c.expected);
        document->Close();
        host->UpdateAndRender();
    }
    // A document without the element hears nothing and nothing breaks.
    ui::ElementDocument* bare = host->ShowWindow("no_elements.rml");
    ASSERT_TRUE(bare);
    Listen(bare, {"keybound"});
    host->NotifyKeyBound();
    EXPECT_TRUE(Take().empty());
}

TEST_F(HostTest, ProgressOpensOnceAndPutsTheTextIntoTheLabel)
{
    host->SetProgress("Generating Lightmaps", 0.0f);
    ui::ElementDocument* progress = context->GetDocument("progress");
    ASSERT_TRUE(progress);
    ui::Element* label = progress->GetElementById("label");
    EXPECT_EQ(label->GetInnerText(), "Generating Lightmaps");
    Listen(progress, {"setprogress"});
    host->SetProgress("dm-<b onclick=\"game.Quit()\">firstblood</b>", 1.0f);
    // The value 1.0 arrives as 100, at the bar and then at the document. The count below shows
    // that the second call reused the open document.
    EXPECT_EQ(Take(), (Lines{"setprogress@progressbar progress=100.000000", "setprogress@progress progress=100.000000"}));
    EXPECT_EQ(context->GetNumDocuments(), 1);
    // The text is markup from code: styled, never run.
    EXPECT_EQ(label->GetInnerText(), "dm-firstblood");
    // Child 0 is the text "dm-" and child 1 the bold element. It must exist, as styling is kept,
    // but without its onclick attribute.
    ui::Element* bold = label->GetFirstChild() ? label->GetChild(1) : nullptr;
    ASSERT_TRUE(bold);
    EXPECT_FALSE(bold->HasAttribute("onclick"));
    host->CloseProgress();
    EXPECT_FALSE(context->GetDocument("progress"));
}

TEST_F(HostTest, MessageBoxIsModalWithEscapedTexts)
{
    host->ShowMessageBox("a < b & c", "<img src=\"x\"/>Server is full!");
    ui::ElementDocument* box = context->GetDocument("messagebox");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->IsModal());
    EXPECT_EQ(box->GetElementById("title")->GetInnerText(), "a < b & c");
    // GetInnerText gives the characters as a reader sees them and GetInnerRML the stored markup.
    // Checking both shows the title was escaped once: a second escaping would show "&lt;" in the
    // text.
    EXPECT_EQ(box->GetElementById("title")->GetInnerRML(), "a &lt; b &amp; c");
    ui::Element* message = box->GetElementById("message");
    EXPECT_EQ(message->GetInnerText(), "<img src=\"x\"/>Server is full!");
    // One child means a single text node. Had the tag been parsed, there would be an image element
    // next to the text.
    EXPECT_EQ(message->GetNumChildren(), 1) << "the message became markup";
}

// The count goes 0, -1, 0, 1, 0, and a window is reported open when it is above 0. A decrement too
// many is therefore remembered and uses up the next increment.
TEST_F(HostTest, WindowCountHasNoLowerBound)
{
    EXPECT_FALSE(host->IsWindowOpen());
    host->DecrementNumWindows();
    EXPECT_EQ(host->GetNumWindows(), -1);
    EXPECT_FALSE(host->IsWindowOpen());
    host->IncrementNumWindows();
    EXPECT_FALSE(host->IsWindowOpen());
    host->IncrementNumWindows();
    EXPECT_TRUE(host->IsWindowOpen());
    host->DecrementNumWindows();
    EXPECT_FALSE(host->IsWindowOpen());
}

namespace
{
// The engine log's lines while the test runs.
class LogLines : public Ogre::LogListener
{
public:
    // Stores text and level at the same index. The last parameter could tell the log to skip the
    // message; it is left untouched, so the line is still logged as usual.
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool, const Ogre::String&,
                       bool&) override
    {
        lines.push_back(message);
        levels.push_back(level);
    }
    std::vector<std::string> lines;
    std::vector<Ogre::LogMessageLevel> levels;
};
}

TEST_F(HostTest, LogMessagesDropOnlyTheirLineFeed)
{
    Ogre::Log* log = Ogre::LogManager::getSingleton().getDefaultLog();
    ASSERT_TRUE(log);
    LogLines heard;
    log->addListener(&heard);
    // This local hides the fixture's member of the same name: the class that writes to the engine
    // log is tested, not the manual clock the host uses.
    SystemInterfaceOgre3D system;
    // (type, message, line logged, level).
    struct Case
    {
        ui::LogType type;
        const char* message;
        const char* line;
        Ogre::LogMessageLevel level;
    };
    // One line feed is cut from the end and no more: "x\n\n" keeps its first, and a lone "\n"
    // leaves just the prefix. Errors, warnings, asserts and LT_ALWAYS are logged as critical, info
    // and debug as normal.
    const std::vector<Case> cases = {
        {ui::LT_ERROR, "abcd\n", "libRocket: abcd", Ogre::LML_CRITICAL},
        {ui::LT_WARNING, "\n", "libRocket: ", Ogre::LML_CRITICAL},
        {ui::LT_ALWAYS, "abcde", "libRocket: abcde", Ogre::LML_CRITICAL},
        {ui::LT_ASSERT, "x\n\n", "libRocket: x\n", Ogre::LML_CRITICAL},
        {ui::LT_INFO, "Loaded.\n", "libRocket: Loaded.", Ogre::LML_NORMAL},
        {ui::LT_DEBUG, "d\n", "libRocket: d", Ogre::LML_NORMAL}};
    for (const Case& c : cases)
    {
        // Cleared for each row so that index 0 is this row's line and the size check can prove it
        // was logged once.
        heard.lines.clear();
        heard.levels.clear();
        EXPECT_FALSE(system.LogMessage(c.type, c.message));
        ASSERT_EQ(heard.lines.size(), 1u) << c.message;
        EXPECT_EQ(heard.lines[0], c.line);
        EXPECT_EQ(heard.levels[0], c.level);
    }
    // An empty message logs no line, unlike the lone line feed above, which logs the prefix.
    heard.lines.clear();
    EXPECT_FALSE(system.LogMessage(ui::LT_ERROR, ""));
    EXPECT_TRUE(heard.lines.empty());
    // The listener is a local variable, and the log keeps its address. It has to be taken off
    // before the test returns, or the log would call an object that is gone.
    log->removeListener(&heard);
    // The clock runs from construction, in seconds.
    EXPECT_GE(system.GetElapsedTime(), 0.0f);
    // The upper bound catches a clock that counts from some earlier moment than its own
    // construction.
    EXPECT_LT(system.GetElapsedTime(), 60.0f);
}

// The dedicated server's host: scripting without the library.
TEST_F(GameTest, DedicatedHostScriptsWithoutDocuments)
{
    CRocketInterface* host = game->rocketInterface.get();
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->HasDocuments());
    EXPECT_FALSE(ui::IsInitialised());
    EXPECT_FALSE(host->ShowWindow("main_menu.rml"));
    host->ShowMainMenu();
    host->ShowConsole(true);
    host->SetProgress("x", 0.5f);
    host->ShowMessageBox("t", "m");
    host->NotifyTextAdded();
    EXPECT_FALSE(host->IsMainMenuOpen());
    EXPECT_TRUE(host->InjectKeyDown(OIS::KC_A, 'a'));
    host->CenterCursor();
    ASSERT_TRUE(ScriptHost::IsReady());
    // Both calls return borrowed references, so globals must not be released. Names assigned by
    // the script stay in this dictionary and are read back from it below.
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* result = PyRun_String("import rocket, game\n"
                                    "host = game.CRocketInterface.getSingleton()\n"
                                    "shown = host.ShowWindow('main_menu.rml')\n"
                                    "shown_modal = host.ShowWindow('main_menu.rml', True)\n",
                                    Py_file_input, globals, globals);
    if (!result)
        PyErr_Print();
    ASSERT_TRUE(result);
    // The result of PyRun_String is a new reference and is owned here, unlike the dictionary items
    // read next.
    Py_DECREF(result);
    // The null ShowWindow returns in C++ has to reach scripts as None. If the script had not set
    // the name, the lookup would give a null pointer, which also differs from Py_None.
    EXPECT_EQ(PyDict_GetItemString(globals, "shown"), Py_None);
    EXPECT_EQ(PyDict_GetItemString(globals, "shown_modal"), Py_None);
}

TEST_F(HostTest, ProbeDescribesOpenDocumentsAfterEachUpdate)
{
    const std::string path = dir.File("probe.json");
    // The variable is set only while the new host is being built, so the host has to take the path
    // in at that point. Unsetting it at once keeps hosts built later in the same process from
    // writing a probe.
    setenv("TARN_UI_PROBE", path.c_str(), 1);
    game->rocketInterface.reset();
    game->rocketInterface.reset(new CRocketInterface(UiBackend{&render, &system, 800, 600}));
    unsetenv("TARN_UI_PROBE");
    host = game->rocketInterface.get();
    host->UpdateAndRender();
    // The probe file must appear after the first update, even though no document has been opened
    // yet.
    ASSERT_TRUE(std::filesystem::exists(path));
    ui::ElementDocument* menu = host->ShowWindow("main_menu.rml");
    ASSERT_TRUE(menu);
    host->ShowMessageBox("Tab\tand \"quotes\"", "a \\ b");
    host->UpdateAndRender();
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // Read back by Python's own JSON reader.
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    // The text passes through two layers of escapes. The four backslashes in the message check are
    // two in the Python source and one in the string compared; "\\t" becomes Python's tab escape.
    // The path stands in a raw triple-quoted string, so backslashes in it stay as they are.
    const std::string source = "import json\n"
                               "with open(r'''" + path + "''', encoding='utf-8') as f:\n"
                               "    probe = json.load(f)\n"
                               "docs = probe['documents']\n"
                               "box = docs['mainmenu']['elements']['resume']['box']\n"
                               "ok = (probe['gameState'] == 'MAIN_MENU' and probe['loading'] is False\n"
                               "      and sorted(docs) == ['mainmenu', 'messagebox']\n"
                               "      and docs['messagebox']['modal'] is True and docs['mainmenu']['modal'] is False\n"
                               "      and docs['messagebox']['elements']['title']['text'] == 'Tab\\tand \"quotes\"'\n"
                               "      and docs['messagebox']['elements']['message']['text'] == 'a \\\\ b'\n"
                               "      and docs['mainmenu']['elements']['name']['value'] == 'Jo'\n"
                               "      and docs['mainmenu']['elements']['resume']['text'] == 'Resume'\n"
                               "      and docs['mainmenu']['elements']['resume']['visible'] is True\n"
                               "      and box[0] > 40 and box[1] > 40 and box[2] > 0 and box[3] > 0)\n"
                               "report = json.dumps(probe)\n";
    // A missing document or element raises KeyError in the script and gives a null result, so the
    // assertion below fails with a printed traceback. A wrong value leaves ok false instead, and
    // the whole probe is shown.
    PyObject* result = PyRun_String(source.c_str(), Py_file_input, globals, globals);
    if (!result)
        PyErr_Print();
    ASSERT_TRUE(result);
    Py_DECREF(result);
    PyObject* report = PyDict_GetItemString(globals, "report");
    EXPECT_TRUE(PyObject_IsTrue(PyDict_GetItemString(globals, "ok"))) << (report ? PyUnicode_AsUTF8(report) : "");
    // Closing a document rewrites the probe without it.
    menu->Close();
    host->UpdateAndRender();
    // The names are searched with their quotes, as JSON keys are written. The second search also
    // guards the first: an empty or missing file would pass the check for the absent menu but not
    // the one for the message box.
    const std::string text = ReadText(path);
    EXPECT_EQ(text.find("\"mainmenu\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"messagebox\""), std::string::npos) << text;
}
