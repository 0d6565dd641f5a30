// Documents and drawing: references and closing, load and show events, batches compiled once,
// immediate caret and cursor, images by name, hit testing in paint order.
#include "UITestSupport.h"

#include "ui/Debugger.h"

namespace ui
{
namespace test
{
namespace
{
// Fixture for the document and drawing tests. It adds nothing to its base: each test brings its
// own markup, drives the context, and then checks the document or what the recorder noted. The
// recorder gathers draws until ClearFrame, so a test clears it before the frame it wants to count.
class DocumentTest : public UIFixture
{
};

// Notes the types of the events it hears, in order. Tests make it a local object, so it has to be
// removed, or the document has to be gone, before it goes out of scope.
struct Counter : EventListener
{
    void ProcessEvent(Event& e) override { seen.push_back(e.GetType().CString()); }
    std::vector<std::string> seen;
};

// Follows the reference count through a document's life: two after loading, one for the caller and
// one for the context, and one after Close.
TEST_F(DocumentTest, LoadGivesTwoReferencesAndCloseReleasesAfterTheDispatch)
{
    const std::string path = WriteFile("life.rml", "<rml><body id=\"life\"><p>x</p></body></rml>");
    ElementDocument* document = context->LoadDocument(path.c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetReferenceCount(), 2);
    Counter events;
    document->AddEventListener("show", &events);
    document->AddEventListener("unload", &events);
    document->Show();
    // The body's id is the name under which the context finds the document.
    EXPECT_EQ(context->GetDocument("life"), document);
    document->Close();
    // Close takes the document out of the lookup at once, though the object lives on while the
    // test holds its reference.
    EXPECT_EQ(context->GetDocument("life"), nullptr);
    EXPECT_TRUE(document->IsClosed());
    EXPECT_EQ(events.seen, (std::vector<std::string>{"show", "unload"}));
    // Outside any dispatch the context let its reference go at once: ours is the last.
    EXPECT_EQ(document->GetReferenceCount(), 1);
    // The listener comes off first, because the release below drops the last reference and the
    // document must not be touched after it.
    document->RemoveEventListener("show", &events);
    document->RemoveEventListener("unload", &events);
    document->RemoveReference();
}

// With the test's reference given up, the context alone holds the document. Shutdown then lets it
// go without sending "unload".
TEST_F(DocumentTest, TheContextsReleaseClosesDocumentsSilently)
{
    Show("<rml><body id=\"quiet\"/></body></rml>");
    // Still attached while Shutdown runs, so it must live until then; as a local of the test it
    // does.
    Counter events;
    last->AddEventListener("unload", &events);
    last->RemoveReference();
    last = nullptr;
    Shutdown();
    EXPECT_TRUE(events.seen.empty());
}

TEST_F(DocumentTest, AModalBodyAttributeMakesTheDocumentModal)
{
    // The attribute counts by being there; its value is empty.
    Show("<rml><body modal=\"\" id=\"m\"/></body></rml>");
    EXPECT_TRUE(last->IsModal());
}

// Drawing an unchanged document must reuse its compiled batches. The recorder's compiled and
// released counts show when that stops being true.
TEST_F(DocumentTest, BatchesAreCompiledOnceAndRedrawnUntilAChange)
{
    Show("<rml><head><style>body { margin: 0; } div { height: 20px; background-color: #336699; }"
         "div:hover { background-color: #6699cc; }</style></head>"
         "<body><div id=\"a\">one</div><div id=\"b\">two</div></body></rml>");
    context->Render();
    // The count after the first frame, against which the later frames are measured.
    const int compiled = recorder->compiled;
    EXPECT_GT(compiled, 0);
    recorder->ClearFrame();
    // Five frames without a change must compile nothing, and with no caret or cursor to draw there
    // is nothing immediate either.
    for (int i = 0; i < 5; ++i)
    {
        context->Update();
        context->Render();
    }
    EXPECT_EQ(recorder->compiled, compiled);
    EXPECT_TRUE(recorder->immediate.empty());
    // The hover rule changes the background of "a", which makes the old batches out of date.
    MoveTo("a");
    context->Update();
    // The new batches are counted before any Render, so they are compiled during Update. The
    // released count equals the first compiled count: the whole first set went, not just the part
    // that drew "a".
    EXPECT_GT(recorder->compiled, compiled);
    EXPECT_EQ(recorder->released, compiled);
}

// The caret and the mouse cursor change too often to be compiled, so they are counted in the
// recorder's immediate list.
TEST_F(DocumentTest, CaretAndCursorAreDrawnImmediately)
{
    // The title is what names a cursor: "arrow" and "text" here are the names that
    // GetActiveCursorName gives back below.
    const std::string arrow = WriteFile("cursor_arrow.rml",
        "<rml><head><title>arrow</title></head><body style=\"margin:0\">"
        "<div style=\"width:4px;height:4px;background-color:white\"/></body></rml>");
    const std::string beam = WriteFile("cursor_text.rml",
        "<rml><head><title>text</title></head><body style=\"margin:0\">"
        "<div style=\"width:2px;height:9px;background-color:white\"/></body></rml>");
    for (const std::string& path : {arrow, beam})
    {
        ElementDocument* cursor = context->LoadMouseCursor(path.c_str());
        ASSERT_NE(cursor, nullptr);
        cursor->RemoveReference();   // the context keeps it
    }
    Show("<rml><body style=\"margin:0\"><input id=\"f\" type=\"text\" value=\"ab\"/>"
         "<div id=\"plain\" style=\"height:30px\"/></body></rml>");
    // Over a plain div the arrow is in use; over a text field, further down, the context switches
    // to the cursor titled "text".
    MoveTo("plain");
    EXPECT_STREQ(context->GetActiveCursorName().CString(), "arrow");
    recorder->ClearFrame();
    context->Render();
    ASSERT_EQ(recorder->immediate.size(), 1u);   // the cursor
    // The arrow document draws one filled box, and one box is four vertices.
    EXPECT_EQ(recorder->immediate[0].vertices.size(), 4u);
    // The click does two things at once: it moves the pointer over the field, which changes the
    // cursor, and it gives the field the focus, which brings up the caret.
    ClickAt("f");
    EXPECT_STREQ(context->GetActiveCursorName().CString(), "text");
    recorder->ClearFrame();
    context->Render();
    EXPECT_EQ(recorder->immediate.size(), 2u);   // caret, then cursor
    system->time += 0.7f;                         // the caret blinks off
    // No Update runs in between, so the blink is worked out from the system time while rendering.
    recorder->ClearFrame();
    context->Render();
    EXPECT_EQ(recorder->immediate.size(), 1u);
}

TEST_F(DocumentTest, ImagesAskTheHostForTheirSourceVerbatim)
{
    // Gives the recorder a texture of 128 by 64 under a name that is not a path. The lookup works
    // only if the src reaches the host unchanged, with no folder put in front.
    recorder->knownTextures["BlockRttTex"] = Vector2i{128, 64};
    // Must be on before Show, as the textures are asked for while the document is loaded and laid
    // out.
    recorder->recordCalls = true;
    Show("<rml><body style=\"margin:0\"><img id=\"i\" src=\"BlockRttTex\"/><img id=\"h\" src=\"BlockRttTex\" "
         "style=\"height:32px\"/><img id=\"missing\" src=\"nothing.png\"/></body></rml>");
    EXPECT_EQ(BoxOf("i").width, 128);
    EXPECT_EQ(BoxOf("i").height, 64);
    // With only the height given, the width keeps the image's ratio: 32 * 128 / 64 = 64.
    EXPECT_EQ(BoxOf("h").width, 64);
    // An image that can't be loaded takes up no width, and it is not part of the count of loaded
    // textures below.
    EXPECT_EQ(BoxOf("missing").width, 0);
    EXPECT_EQ(recorder->loadedTextures, 1);   // once for both
    int asked = 0;
    for (const std::string& call : recorder->calls)
        if (call == "LoadTexture BlockRttTex")
            ++asked;
    EXPECT_EQ(asked, 1);
}

// One row of the hit table: a piece of body markup and the element that must be found under a
// fixed point.
struct HitCase
{
    const char* name;
    // Placed in a body with no margin, so the sizes in it can be read as distances from the top
    // left corner.
    const char* body;
    const char* expected;   // id hit at (50, 50)
};

TEST_F(DocumentTest, HitsFollowThePaintOrderBackwards)
{
    // The boxes overlap at (50, 50), so only the paint order or a clip decides. In "clipped
    // child", "a" is 10 high and cuts "b" off there, and "c" runs from 10 to 110, so it is hit. In
    // the last two rows an absolute box is cut only by a clip that is, or lies above, its
    // containing block: the plain div does not hold it, the relative one does.
    const HitCase cases[] = {
        {"later sibling on top",
         "<div id=\"a\" style=\"position:absolute;width:100px;height:100px\"/>"
         "<div id=\"b\" style=\"position:absolute;width:100px;height:100px\"/>", "b"},
        {"z-index over order",
         "<div id=\"a\" style=\"position:absolute;z-index:2;width:100px;height:100px\"/>"
         "<div id=\"b\" style=\"position:absolute;z-index:1;width:100px;height:100px\"/>", "a"},
        {"positioned over in-flow",
         "<div id=\"a\" style=\"position:absolute;width:100px;height:100px\"/><div id=\"b\" style=\"height:100px\"/>", "a"},
        {"pointer-events none passes through",
         "<div id=\"a\" style=\"height:100px\"/>"
         "<div id=\"b\" style=\"position:absolute;top:0;width:100px;height:100px;pointer-events:none\"/>", "a"},
        {"hidden passes through",
         "<div id=\"a\" style=\"height:100px\"/>"
         "<div id=\"b\" style=\"position:absolute;top:0;width:100px;height:100px;visibility:hidden\"/>", "a"},
        {"clipped child is not hit",
         "<div id=\"a\" style=\"height:10px;overflow:hidden\"><div id=\"b\" style=\"height:100px\"/></div>"
         "<div id=\"c\" style=\"height:100px\"/>", "c"},
        {"an absolute box escapes a clip below its containing block",
         "<div style=\"height:10px;overflow:hidden\">"
         "<div id=\"b\" style=\"position:absolute;top:0;width:100px;height:100px\"/></div>", "b"},
        {"a positioned clip holds its absolute boxes",
         "<div style=\"position:relative;height:10px;overflow:hidden\">"
         "<div id=\"b\" style=\"position:absolute;top:0;width:100px;height:100px\"/></div>"
         "<div id=\"c\" style=\"height:100px\"/>", "c"},
    };
    for (const HitCase& c : cases)
    {
        Show(std::string("<rml><body id=\"doc\" style=\"margin:0\">") + c.body + "</body></rml>");
        context->ProcessMouseMove(50, 50, 0);
        Element* hover = context->GetHoverElement();
        // Stops the test here, since the id is read through this pointer next.
        ASSERT_NE(hover, nullptr) << c.name;
        EXPECT_STREQ(hover->GetId().CString(), c.expected) << c.name;
    }
}

// A handle points at an element without keeping it alive, and turns empty when the element is
// destroyed.
TEST_F(DocumentTest, HandlesForgetDestroyedElements)
{
    Show("<rml><body><div id=\"d\"><span id=\"s\">x</span></div></body></rml>");
    ElementHandle span(ById("s"));
    ElementHandle document(last);
    EXPECT_EQ(span.Get(), ById("s"));
    // Replacing the content of "d" destroys the span inside it, so its handle must be empty
    // straight away, while the handle to the document still holds.
    ById("d")->SetInnerRML("replaced");
    EXPECT_FALSE(span);
    EXPECT_TRUE(document);
    // Close gives up the context's reference and RemoveReference the fixture's. With both gone the
    // document is destroyed, without an Update.
    last->Close();
    last->RemoveReference();
    last = nullptr;
    EXPECT_FALSE(document);
}

TEST_F(DocumentTest, ScrollIntoViewMovesTheNearestScrollingBox)
{
    Show("<rml><body style=\"margin:0\"><div id=\"box\" style=\"overflow:auto;height:50px\">"
         "<div style=\"height:200px\"/><div id=\"target\" style=\"height:10px\"/></div></body></rml>");
    // The content is 200 + 10 = 210 high in a box of 50. Bringing the target's bottom to the box's
    // bottom needs a scroll of 210 - 50 = 160, which leaves the target's top at 200 - 160 = 40.
    ById("target")->ScrollIntoView(false);
    EXPECT_EQ(ById("box")->GetScrollTop(), 160);
    EXPECT_EQ(BoxOf("target").y, 40);
    // Aligning the top would need a scroll of 200, but the content ends at 160, so the position
    // does not change.
    ById("target")->ScrollIntoView(true);
    EXPECT_EQ(ById("box")->GetScrollTop(), 160);   // clamped: the end of the content
}

// The inspector keeps its visible flag, but being visible adds nothing to the drawing.
TEST_F(DocumentTest, TheInspectorIsInert)
{
    EXPECT_TRUE(debugger::Initialise(context));
    EXPECT_FALSE(debugger::IsVisible());
    debugger::SetVisible(true);
    EXPECT_TRUE(debugger::IsVisible());
    // An empty body, so an immediate draw in the frame below could not come from the document.
    Show("<rml><body/></rml>");
    recorder->ClearFrame();
    context->Render();
    EXPECT_TRUE(recorder->immediate.empty());
}
}
}
}
