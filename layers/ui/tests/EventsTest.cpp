// Events: phases, default actions, hover, clicks, focus and keys, modal documents, closing.
#include "UITestSupport.h"

namespace ui
{
namespace test
{
namespace
{
// Logs "type@id:phase".
class LogListener : public EventListener
{
public:
    // Keeps a reference to the caller's log, which must outlive the listener. Several listeners
    // share one log, so its order is the order in which they were called across the elements. In
    // log(log) the first is the member and the second the parameter.
    explicit LogListener(std::vector<std::string>& log) : log(log) {}
    void ProcessEvent(Event& event) override
    {
        const char* phase = event.GetPhase() == PHASE_CAPTURE ? "capture"
                          : event.GetPhase() == PHASE_TARGET  ? "target" : "bubble";
        // Names the element the listener sits on and not the event's target, so that one click
        // leaves a trail of the elements it passed.
        log.push_back(std::string(event.GetType().CString()) + "@" + event.GetCurrentElement()->GetId().CString() +
                      ":" + phase);
        // The flags are applied after the entry is written, so a listener that stops an event
        // still shows up in the log itself.
        if (stop)
            event.StopPropagation();
        if (prevent)
            event.PreventDefault();
        // Runs last because the action may close the document or replace the elements that the
        // event refers to; nothing here reads the event after it.
        if (action)
            action(event);
    }
    std::vector<std::string>& log;
    // Both are off unless a test sets them through the pointer that Listen returns.
    bool stop = false, prevent = false;
    std::function<void(Event&)> action;
};

// Fixture for the event tests. Listen hangs listeners on elements, input goes into the context,
// and the shared log is compared with the expected trail.
class EventsTest : public UIFixture
{
protected:
    std::vector<std::string> log;
    // Owns the listeners for the length of the test, because the elements are given bare pointers.
    // Declared after log, it is destroyed before the log its listeners refer to.
    std::vector<std::unique_ptr<LogListener>> listeners;
    // Returns the listener so that a test can set stop, prevent or action on it. It is held
    // through a unique_ptr so that its address stays the same when the vector grows.
    LogListener* Listen(Element* e, const char* type, bool capture = false)
    {
        listeners.push_back(std::make_unique<LogListener>(log));
        e->AddEventListener(type, listeners.back().get(), capture);
        return listeners.back().get();
    }
    // The fixed heights and zero margin put "inner" in the top left corner, where the point (50,
    // 10) used by later tests falls on it. "other" is a sibling of "outer", so moving there leaves
    // both "outer" and "inner".
    void Page()
    {
        Show("<rml><head><style>body { margin: 0; } div { height: 40px; } button { width: 100px; height: 20px; }"
             "</style></head><body id=\"doc\"><div id=\"outer\"><button id=\"inner\">b</button></div>"
             "<div id=\"other\"/><input id=\"field\" type=\"text\"/><input id=\"box\" type=\"checkbox\"/></body></rml>");
    }
};

// "outer" has a listener for each direction, so it must be logged twice: on the way down before
// the target, and on the way up after it.
TEST_F(EventsTest, CaptureTargetBubbleInOrder)
{
    Page();
    Listen(ById("outer"), "click", true);
    Listen(ById("inner"), "click");
    Listen(ById("outer"), "click");
    Listen(last, "click");
    ClickAt("inner");
    EXPECT_EQ(log, (std::vector<std::string>{"click@outer:capture", "click@inner:target", "click@outer:bubble",
                                             "click@doc:bubble"}));
}

// The same stop flag is tried on a click, where it keeps the event from "outer", and on a custom
// event, where it must have no effect.
TEST_F(EventsTest, StopPropagationOnlyStopsInterruptibleEvents)
{
    Page();
    Listen(ById("inner"), "click")->stop = true;
    Listen(ById("outer"), "click");
    ClickAt("inner");
    EXPECT_EQ(log, std::vector<std::string>{"click@inner:target"});
    log.clear();
    Listen(ById("inner"), "custom")->stop = true;
    Listen(ById("outer"), "custom");
    // The last argument, false, makes the event one that can't be interrupted, so "outer" still
    // hears it although "inner" asked to stop.
    ById("inner")->DispatchEvent("custom", Dictionary(), false);
    EXPECT_EQ(log, (std::vector<std::string>{"custom@inner:target", "custom@outer:bubble"}));
}

// The first click ticks the box with no listener there. The second would untick it again, so a box
// that is still ticked shows that the action was skipped.
TEST_F(EventsTest, PreventDefaultSkipsTheControlsAction)
{
    Page();
    ClickAt("box");
    EXPECT_TRUE(ById("box")->HasAttribute("checked"));
    Listen(ById("box"), "click")->prevent = true;
    ClickAt("box");
    EXPECT_TRUE(ById("box")->HasAttribute("checked"));
}

// Hover covers the element under the pointer and its ancestors, so "outer" gets it and loses it
// together with "inner".
TEST_F(EventsTest, HoverFollowsThePointer)
{
    Page();
    Listen(ById("inner"), "mouseover");
    Listen(ById("inner"), "mouseout");
    MoveTo("inner");
    EXPECT_TRUE(ById("inner")->IsPseudoClassSet("hover"));
    EXPECT_TRUE(ById("outer")->IsPseudoClassSet("hover"));
    MoveTo("other");
    EXPECT_FALSE(ById("inner")->IsPseudoClassSet("hover"));
    EXPECT_FALSE(ById("outer")->IsPseudoClassSet("hover"));
    EXPECT_EQ(log, (std::vector<std::string>{"mouseover@inner:target", "mouseout@inner:target"}));
}

// The press is on "inner" and the release on "other". The document listens for both types, so a
// click sent to either element, or to the document itself, would show up in the log.
TEST_F(EventsTest, ClickNeedsPressAndReleaseOnOneElement)
{
    Page();
    Listen(last, "click");
    Listen(last, "mouseup");
    MoveTo("inner");
    context->ProcessMouseButtonDown(0, 0);
    MoveTo("other");
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(log, std::vector<std::string>{"mouseup@doc:bubble"});
}

TEST_F(EventsTest, DoubleClickNeedsTwoQuickClicks)
{
    Page();
    Listen(ById("inner"), "dblclick");
    // Time is set by hand: the clicks are 0.3 seconds apart here, which makes a double click, and
    // 1.0 apart below, which does not.
    system->time = 1.0f;
    ClickAt("inner");
    system->time = 1.3f;
    ClickAt("inner");
    EXPECT_EQ(log, std::vector<std::string>{"dblclick@inner:target"});
    log.clear();
    // Well after the last click, so that the next one can't pair up with it.
    system->time = 5.0f;
    ClickAt("inner");
    system->time = 6.0f;
    ClickAt("inner");
    EXPECT_TRUE(log.empty());
}

// The phase in the log tells where the key went: "target" means the document got it directly
// because nothing had the focus, "bubble" that it came up from the focused field.
TEST_F(EventsTest, KeysGoToTheFocusElseToTheTopDocument)
{
    Page();
    Listen(last, "keydown");
    context->ProcessKeyDown(KI_A, 0);
    EXPECT_EQ(log, std::vector<std::string>{"keydown@doc:target"});
    log.clear();
    ClickAt("field");
    EXPECT_EQ(context->GetFocusElement(), ById("field"));
    EXPECT_TRUE(ById("field")->IsPseudoClassSet("focus"));
    context->ProcessKeyDown(KI_A, 0);
    EXPECT_EQ(log, std::vector<std::string>{"keydown@doc:bubble"});
    // A press on nothing focusable takes the focus away.
    ClickAt("other");
    EXPECT_EQ(context->GetFocusElement(), nullptr);
}

TEST_F(EventsTest, AModalDocumentTakesAllInput)
{
    Page();
    ElementDocument* under = last;
    // A reference of the test's own, given back at the end, keeps the page alive while the modal
    // document comes and goes.
    under->AddReference();
    Listen(ById("inner", under), "click");
    // A small box far from "inner", so the click below does not hit it. What keeps the click from
    // the page is that the document is modal, not that it lies on top.
    ElementDocument* modal = context->LoadDocumentFromMemory(
        "<rml><body id=\"modal\" style=\"margin:0;width:10px;height:10px;position:absolute;left:700px;top:500px\">"
        "</body></rml>");
    modal->Show(ElementDocument::MODAL);
    Listen(modal, "keydown");
    ClickAt("inner");
    EXPECT_TRUE(log.empty());
    context->ProcessKeyDown(KI_A, 0);
    EXPECT_EQ(log, std::vector<std::string>{"keydown@modal:target"});
    // Closing the modal document must open the page to input again, which the last click checks.
    modal->Close();
    modal->RemoveReference();
    log.clear();
    ClickAt("inner");
    EXPECT_EQ(log, std::vector<std::string>{"click@inner:target"});
    under->RemoveReference();
}

// Catches a clicked element remembered for a double click after its handler took it out of
// the document (a list rebuilt from its own click): the next change of the tree read it freed.
TEST_F(EventsTest, AListRebuiltByItsOwnClickForgetsTheClickedRow)
{
    Show("<rml><head><style>button { display: block; width: 100px; height: 20px; }</style></head>"
         "<body id=\"doc\"><div id=\"list\"><button id=\"row\">a</button></div></body></rml>");
    Element* list = ById("list");
    // The row is replaced in the middle of its own click. The listener sits on the list, which
    // stays, so the event can still bubble to it.
    Listen(list, "click")->action = [list](Event&) { list->SetInnerRML("<button id=\"row\">b</button>"); };
    // The clock stands still, so these clicks are close enough to count as double clicks. ClickAt
    // looks up "row" afresh each time, as the handler has put a new one in its place.
    for (int click = 0; click < 3; ++click)
        ClickAt("row");
    // A change of the tree outside any click, after the clicked row is gone.
    list->SetInnerRML("<button id=\"row\">c</button>");
    context->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"click@list:bubble", "click@list:bubble", "click@list:bubble"}));
}

// Catches a clicked button remembered after its handler closed its document: once the document
// was released, the next change of another document's tree read the freed button.
TEST_F(EventsTest, AButtonThatClosesItsDocumentIsForgottenWithIt)
{
    Page();
    ElementDocument* document = last;
    // Clearing last and releasing the reference below leave the context as the only holder, so the
    // document can really be destroyed once its handler closes it.
    last = nullptr;
    Listen(document->GetElementById("inner"), "click")->action = [document](Event&) { document->Close(); };
    document->RemoveReference();
    // Raw coordinates, since ClickAt looks elements up through last, which is null at this point.
    // The point falls on "inner".
    context->ProcessMouseMove(50, 10, 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    context->Update();   // releases the closed document
    Show("<rml><body id=\"next\"><div id=\"list\"><button>a</button></div></body></rml>");
    // Changes the tree of another document once the first is released. The press after it must
    // work without going back to the old button, and the log stays at one click.
    ById("list")->SetInnerRML("<button>b</button>");
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    context->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"click@inner:target"}));
}

// The document's last outside reference is gone before the click, so its life hangs on the context
// while its own handler closes it.
TEST_F(EventsTest, ADocumentClosesItselfInItsOwnHandler)
{
    Page();
    ElementDocument* document = last;
    last = nullptr;   // the fixture's reference goes now
    Listen(document, "unload");
    // Close is called in the middle of the click, so the document has to outlast the handler and
    // the rest of the dispatch.
    Listen(document->GetElementById("inner"), "click")->action = [document](Event&) { document->Close(); };
    Element* inner = document->GetElementById("inner");
    document->RemoveReference();
    MoveTo("other");   // no fixture document: moves to 0,0
    const Vector2i at{50, 10};
    context->ProcessMouseMove(at.x, at.y, 0);
    (void)inner;
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    // "unload" follows the click entry because Close sends it from inside the click's handler.
    EXPECT_EQ(log, (std::vector<std::string>{"click@inner:target", "unload@doc:target"}));
    EXPECT_EQ(context->GetDocument("doc"), nullptr);
    // A full frame after the close, to show that neither layout nor drawing still needs the
    // document.
    context->Update();
    context->Render();
}
}
}
}
