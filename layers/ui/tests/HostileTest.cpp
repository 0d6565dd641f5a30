// Hostile input: the library survives, stays bounded and usable afterwards.
#include "UITestSupport.h"

#include "ZEL/Core/DataSource.h"

#include <random>

namespace ui
{
namespace test
{
namespace
{
// Tests here end with ExpectUsable, so state left damaged by the bad input still fails the test,
// even when the input itself was handled without a crash.
class HostileTest : public UIFixture
{
protected:
    // The library still loads, lays out and draws a plain document.
    void ExpectUsable()
    {
        // The explicit zero margin and 10 px size make the expected width independent of fonts and
        // default styles.
        ElementDocument* plain = context->LoadDocumentFromMemory(
            "<rml><body style=\"margin:0\"><div id=\"ok\" style=\"width:10px;height:10px\"/></body></rml>");
        ASSERT_NE(plain, nullptr);
        plain->Show();
        context->Update();
        context->Render();
        // A width of 10 needs parsing, styling and layout to have worked, so this one number
        // covers the chain up to drawing.
        EXPECT_EQ(plain->GetElementById("ok")->GetOffsetWidth(), 10);
        // Close takes the document out of the context, while RemoveReference gives back the
        // reference the loader handed to the caller. Both are needed.
        plain->Close();
        plain->RemoveReference();
    }
};

// Counts levels including the element itself, so a leaf gives 1 and a parent of leaves gives 2. It
// recurses once per level, which means the test relies on the library's cap to keep its own stack
// small.
int Depth(Element* e)
{
    int deepest = 0;
    for (int i = 0; i < e->GetNumChildren(); ++i)
        deepest = std::max(deepest, Depth(e->GetChild(i)));
    return deepest + 1;
}

TEST_F(HostileTest, DeepNestingIsCappedAndAttachedFlat)
{
    std::string rml = "<rml><body>";
    for (int i = 0; i < 100000; ++i)
        rml += "<div>";
    // The word sits inside the innermost div, far below any depth the test accepts, so finding it
    // later shows that capping moves content up instead of dropping it.
    rml += "deep";
    for (int i = 0; i < 100000; ++i)
        rml += "</div>";
    rml += "</body></rml>";
    const std::string path = WriteFile("deep.rml", rml);
    ElementDocument* document = context->LoadDocument(path.c_str());
    ASSERT_NE(document, nullptr);
    document->Show();
    context->Update();
    context->Render();
    // An upper bound rather than an exact depth: the document element and the text node count as
    // levels too.
    EXPECT_LE(Depth(document), 130);
    // Almost all of the 100000 divs lie beyond the cap, yet the log must carry one message, not
    // one per element.
    EXPECT_EQ(system->CountMessages("nests deeper"), 1);
    EXPECT_NE(std::string(document->GetInnerText().CString()).find("deep"), std::string::npos);
    document->RemoveReference();
    ExpectUsable();
}

TEST_F(HostileTest, HugeLengthsAndFontSizesAreClamped)
{
    // The values are far outside the range of an int, so they have to be limited before layout
    // turns them into coordinates.
    Show("<rml><body><div id=\"w\" style=\"width:1e30px;height:1e30px;margin-left:-1e30px\">x</div>"
         "<span id=\"f\" style=\"font-size:1e9px\">big</span><span id=\"z\" style=\"font-size:0px\">z</span>"
         "</body></rml>");
    context->Render();
    EXPECT_LE(BoxOf("w").width, 100000.0f);
    // The property is read back after clamping: 1e9px comes out as 256px, and 0px on the next line
    // as 1px, so a font never has size zero.
    EXPECT_STREQ(ById("f")->GetProperty("font-size").CString(), "256px");
    EXPECT_STREQ(ById("z")->GetProperty("font-size").CString(), "1px");
    ExpectUsable();
}

TEST_F(HostileTest, BinaryBytesDoNotBreakTheReader)
{
    // A fixed seed gives the same byte sequence on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round)
    {
        // Odd rounds put the noise inside an open body, so it reaches the content reader; even
        // rounds begin with noise where the root tag should be.
        std::string bytes = round % 2 ? "<rml><body>" : "";
        for (int i = 0; i < 4000; ++i)
            bytes += (char)(random() % 256);
        const std::string path = WriteFile("binary.rml", bytes);
        // Refusing the file is as good a result as loading it. The round fails only if something
        // breaks, so null is simply skipped.
        if (ElementDocument* document = context->LoadDocument(path.c_str()))
        {
            document->Show();
            context->Update();
            context->Render();
            document->Close();
            document->RemoveReference();
        }
        Show("<rml><body><div id=\"t\"/></body></rml>");
        // Passed as a C string, the noise ends at its first zero byte here and in the attribute
        // below, while the file above holds all the bytes.
        ById("t")->SetInnerRML(bytes.c_str());
        ById("t")->SetAttribute("style", bytes.c_str());
        context->Update();
        context->Render();
    }
    ExpectUsable();
}

TEST_F(HostileTest, AFileOverTheCapIsRefused)
{
    // 50 * 1024 * 1024 is 52428800 bytes of plain letters. The logged message, not just the null
    // result, shows that size was the reason.
    const std::string path = WriteFile("large.rml", std::string(50u * 1024u * 1024u, 'a'));
    EXPECT_EQ(context->LoadDocument(path.c_str()), nullptr);
    EXPECT_EQ(system->CountMessages("refused"), 1);
    ExpectUsable();
}

class ManyRows : public ZEL::Core::DataSource
{
public:
    // The name given to the base class is the part before the dot in the grid's source, "many.t".
    ManyRows() : DataSource("many") {}
    void GetRow(std::vector<String>& row, const String&, int index, const std::vector<String>& columns) override
    {
        // Returns one cell per requested column, each holding the row number, whatever table or
        // column is asked for.
        row.assign(columns.size(), String(std::to_string(index).c_str()));
    }
    int GetNumRows(const String&) override { return 100000; }
};

TEST_F(HostileTest, AHundredThousandRowGridIsBounded)
{
    // Created before the markup is loaded, so the source exists by the time the grid looks for it.
    ManyRows rows;
    Show("<rml><body><datagrid id=\"g\" source=\"many.t\"><col fields=\"a\">A</col></datagrid></body></rml>");
    context->Render();
    // Equality, not just an upper bound: the grid must fill up to its limit and stop there instead
    // of giving up on the whole source.
    EXPECT_EQ(controls::GetNumGridRows(ById("g")), controls::MAX_GRID_ROWS);
    ExpectUsable();
}

TEST_F(HostileTest, AHandlerDispatchingFromItselfIsStopped)
{
    Show("<rml><body><div id=\"d\"/></body></rml>");
    struct Recurse : EventListener
    {
        void ProcessEvent(Event& e) override
        {
            ++calls;
            // Sends the same event to the same element, so without a depth limit the calls would
            // go on until the stack ran out.
            e.GetCurrentElement()->DispatchEvent("ping", Dictionary(), false);
        }
        int calls = 0;
    } recurse;
    ById("d")->AddEventListener("ping", &recurse);
    ById("d")->DispatchEvent("ping", Dictionary(), false);
    // More than one call shows that nested dispatch is allowed at all; the bound below shows that
    // it ends.
    EXPECT_GT(recurse.calls, 1);
    EXPECT_LE(recurse.calls, 64);
    // The listener is a local variable and the document outlives this function, so it must be
    // detached before it goes out of scope.
    ById("d")->RemoveEventListener("ping", &recurse);
    ExpectUsable();
}

TEST_F(HostileTest, AHandlerDispatchingTwiceFromItselfEndsInBoundedTime)
{
    Show("<rml><body><div id=\"d\"/></body></rml>");
    // Two nested events per event would make 2^32 within the depth limit.
    struct Branch : EventListener
    {
        void ProcessEvent(Event& e) override
        {
            ++calls;
            e.GetCurrentElement()->DispatchEvent("ping", Dictionary(), false);
            e.GetCurrentElement()->DispatchEvent("ping", Dictionary(), false);
        }
        int calls = 0;
    } branch;
    ById("d")->AddEventListener("ping", &branch);
    ById("d")->DispatchEvent("ping", Dictionary(), false);
    // A single chain ends within 64 calls, as the test above checks, so passing 1000 proves that
    // both branches really ran.
    EXPECT_GT(branch.calls, 1000);
    EXPECT_LE(branch.calls, 10001);
    // Many dispatches are turned down while the nested calls unwind, but the log reports it once.
    EXPECT_EQ(system->CountMessages("handlers dispatched more than"), 1);
    // The budget is per outermost event: the next one runs its handlers again.
    branch.calls = 0;
    ById("d")->DispatchEvent("ping", Dictionary(), false);
    EXPECT_GT(branch.calls, 1000);
    ById("d")->RemoveEventListener("ping", &branch);
    ExpectUsable();
}

TEST_F(HostileTest, AHandlerClosingEveryDocument)
{
    Show("<rml><body style=\"margin:0\"><button id=\"b\" style=\"width:50px;height:20px\">x</button></body></rml>");
    ElementDocument* second = context->LoadDocumentFromMemory("<rml><body>second</body></rml>");
    second->Show();
    // Keeps the button's document in front, so the click lands on the button and not on the second
    // document.
    second->PushToBack();
    struct CloseAll : EventListener
    {
        Context* context;
        // Unloads the documents while the click is still being delivered to an element of one of
        // them.
        void ProcessEvent(Event&) override { context->UnloadAllDocuments(); }
    } closeAll;
    closeAll.context = context;
    ById("b")->AddEventListener("click", &closeAll);
    ClickAt("b");
    EXPECT_EQ(context->GetNumDocuments(), 0);
    // The element can still be found after the unload because the fixture's own reference keeps
    // its document alive.
    ById("b")->RemoveEventListener("click", &closeAll);
    second->RemoveReference();
    context->Update();
    ExpectUsable();
}
}
}
}
