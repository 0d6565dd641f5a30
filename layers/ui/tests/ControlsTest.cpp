// Controls: text editing, select, range, and data grids on core data sources.
#include "UITestSupport.h"

#include "ZEL/Core/DataSource.h"

namespace ui
{
namespace test
{
namespace
{
// Fixture for the control tests. They feed keys, text and mouse input to the context and read the
// result back through the controls functions. The grid tests skip Page and show their own markup
// over a FakeSource; there a change of the source reaches the rows at the next context Update.
class ControlsTest : public UIFixture
{
protected:
    // Loads one document that holds the controls under the ids the tests look up. Block display
    // and the zero margin stack the inputs and the select down the left edge, so a click on one
    // can't land on its neighbour. The div "away" is a place to click that belongs to no control.
    void Page()
    {
        Show("<rml><head><style>body { margin: 0; } input, select { display: block; }</style></head><body>"
             "<input id=\"text\" type=\"text\" value=\"\"/>"
             "<input id=\"limited\" type=\"text\" maxlength=\"3\"/>"
             "<input id=\"secret\" type=\"password\"/>"
             "<input id=\"range\" type=\"range\" min=\"0\" max=\"10\" value=\"2\"/>"
             "<select id=\"sel\"><option value=\"a\">Alpha</option><option value=\"b\">Beta</option>"
             "<option value=\"c\">Gamma</option></select>"
             "<div id=\"away\" style=\"height:100px\"/>"
             "</body></rml>");
    }
};

// One row of the editing table: the field gets its initial value, the steps run in order, and the
// whole resulting value is compared.
struct EditCase
{
    const char* name;
    // Id of one of the inputs in Page, so a case can pick the plain field or the one with a
    // maxlength.
    const char* field;
    // Set as the value attribute before the field is clicked, so it does not pass through the
    // typing path and its limits.
    const char* initial;
    // Steps: text to type, or a key: <L> left, <R> right, <H> home, <E> end, <B> back, <D> delete; ^ = with Ctrl.
    std::vector<std::string> steps;
    const char* expected;
};

TEST_F(ControlsTest, TextFieldsEdit)
{
    // Word steps, traced: in "hello world" Ctrl+Right from 0 stops at 5, before the space, so
    // Delete gives "helloworld". Ctrl+Back from the end takes "world" and leaves the space. In
    // "one two" Ctrl+Left from the end stops at 4, so x lands before "two". The two bytes C3 A9
    // are one character and one Back removes both. A tab is dropped, but the b after it is still
    // typed.
    const EditCase cases[] = {
        {"typing appends", "text", "", {"abc"}, "abc"},
        {"back at the end", "text", "abc", {"<E>", "<B>"}, "ab"},
        {"home then type", "text", "abc", {"<H>", "x"}, "xabc"},
        {"delete in the middle", "text", "abcd", {"<H>", "<R>", "<D>"}, "acd"},
        {"ctrl back removes a word", "text", "hello world", {"<E>", "^<B>"}, "hello "},
        {"ctrl right then delete", "text", "hello world", {"<H>", "^<R>", "<D>"}, "helloworld"},
        {"ctrl left skips a word", "text", "one two", {"<E>", "^<L>", "x"}, "one xtwo"},
        {"maxlength caps typing", "limited", "", {"abcdef"}, "abc"},
        {"multi-byte back", "text", "a\xC3\xA9", {"<E>", "<B>"}, "a"},
        {"control characters are not typed", "text", "", {"a\tb"}, "ab"},
    };
    for (const EditCase& c : cases)
    {
        // Loading the page again for each case keeps the text, caret and focus of the case before
        // out of this one. The field pointer must be fetched after it, because it belongs to the
        // new document.
        Page();
        Element* field = ById(c.field);
        field->SetAttribute("value", c.initial);
        context->Update();
        // The click gives the field the focus but puts the caret wherever the pointer falls. That
        // is why the cases with an initial text begin with <E> or <H>.
        ClickAt(c.field);
        for (const std::string& step : c.steps)
        {
            // A leading ^ is cut off whatever follows it, so a step can't type text that starts
            // with ^. For a text step Ctrl has no effect.
            const bool ctrl = step[0] == '^';
            const std::string key = ctrl ? step.substr(1) : step;
            // The whole step must equal a key name. A step such as "ab<B>" would be typed letter
            // by letter, so a key needs a step of its own.
            const KeyIdentifier k = key == "<L>" ? KI_LEFT : key == "<R>" ? KI_RIGHT : key == "<H>" ? KI_HOME
                                  : key == "<E>" ? KI_END : key == "<B>" ? KI_BACK : key == "<D>" ? KI_DELETE
                                  : KI_UNKNOWN;
            // Text goes in one byte at a time. The cast through unsigned char keeps a byte above
            // 127 from turning into a huge code by sign extension. A multi-byte character in a
            // step would arrive as separate codes, so the multi-byte case sets its text as the
            // initial value instead.
            if (k != KI_UNKNOWN)
                context->ProcessKeyDown(k, ctrl ? KM_CTRL : 0);
            else
                for (char ch : key)
                    context->ProcessTextInput((unsigned int)(unsigned char)ch);
        }
        EXPECT_STREQ(controls::GetValue(field).CString(), c.expected) << c.name;
    }
}

// Return and Space on a focused button must come out as ordinary click events; another key, or a
// disabled button, must give none.
TEST_F(ControlsTest, ButtonsClickOnReturnAndSpace)
{
    Show("<rml><body><button id=\"b\">Go</button><button id=\"off\" disabled=\"\">No</button></body></rml>");
    struct Clicks : EventListener
    {
        // Records the target and not the current element: the listener sits on the document, so
        // the current element would be the document for both buttons.
        void ProcessEvent(Event& e) override { ids.push_back(e.GetTargetElement()->GetId().CString()); }
        std::vector<std::string> ids;
    } clicks;
    // One listener on the document hears the clicks of both buttons as they bubble. It is a local
    // object, so it has to be removed before the test returns and the document outlives it.
    last->AddEventListener("click", &clicks);
    ById("b")->Focus();
    context->ProcessKeyDown(KI_RETURN, 0);
    context->ProcessKeyDown(KI_SPACE, 0);
    context->ProcessKeyDown(KI_A, 0);
    // If the focus stayed on "b", the next Return would add a third "b" to the list, so the
    // comparison also shows that the key did not reach the enabled button.
    ById("off")->Focus();
    context->ProcessKeyDown(KI_RETURN, 0);
    EXPECT_EQ(clicks.ids, (std::vector<std::string>{"b", "b"}));
    last->RemoveEventListener("click", &clicks);
}

// A text wider than its field has to scroll under the caret. The caret's place is read from what
// is drawn, since that is what the user sees.
TEST_F(ControlsTest, TheCaretStaysInsideALongField)
{
    Page();
    ClickAt("text");
    context->ProcessTextInput(String("a long line typed into a short field, longer than it can show"));
    // Draws one frame and returns the x of the caret's first vertex, taking the first immediate
    // draw to be the caret. ClearFrame comes before Render so that a caret from an earlier frame
    // is not read. With nothing drawn the expectation fails, and -1 is returned so that front() is
    // not called on an empty list.
    auto caretX = [&]() {
        context->Update();
        recorder->ClearFrame();
        context->Render();
        EXPECT_FALSE(recorder->immediate.empty());
        return recorder->immediate.empty() ? -1.0f : recorder->immediate.front().vertices[0].position.x;
    };
    const Box field = BoxOf("text");
    float x = caretX();
    EXPECT_GT(x, field.x);
    EXPECT_LT(x, field.x + field.width);
    // Home must scroll the text back as well as move the caret: it has to be within 8 pixels of
    // the left edge, yet still inside the box.
    context->ProcessKeyDown(KI_HOME, 0);
    x = caretX();
    EXPECT_LT(x, field.x + 8);
    EXPECT_GT(x, field.x);
}

// The stored value and the shown text of a password field differ: the value stays "abc", while the
// inner text has one bullet for each character.
TEST_F(ControlsTest, PasswordsShowBullets)
{
    Page();
    ClickAt("secret");
    context->ProcessTextInput(String("abc"));
    context->Update();
    EXPECT_STREQ(controls::GetValue(ById("secret")).CString(), "abc");
    // E2 80 A2 is the UTF-8 form of one bullet, so three typed characters give nine bytes.
    EXPECT_STREQ(ById("secret")->GetInnerText().CString(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

TEST_F(ControlsTest, SelectOpensPicksAndClosesOutside)
{
    Page();
    Element* sel = ById("sel");
    // No option is marked as selected, so the first one, index 0, is the selection from the start.
    EXPECT_EQ(controls::GetSelection(sel), 0);
    ClickAt("sel");
    EXPECT_TRUE(controls::IsSelectOpen(sel));
    // The options are placed by the layout of the opened list, so Update has to run before their
    // positions are read below.
    context->Update();
    std::vector<Element*> options;
    sel->GetElementsByTagName(options, "option");
    ASSERT_EQ(options.size(), 3u);
    // A few pixels in from the corner, so that the pointer is inside the third option and not on
    // the edge it shares with the second.
    const float x = options[2]->GetAbsoluteLeft() + 5, y = options[2]->GetAbsoluteTop() + 3;
    context->ProcessMouseMove((int)x, (int)y, 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    // The selection is a zero-based index, so the third option is 2. The value comes from the
    // option's value attribute, "c", and not from its text "Gamma".
    EXPECT_EQ(controls::GetSelection(sel), 2);
    EXPECT_STREQ(controls::GetValue(sel).CString(), "c");
    EXPECT_FALSE(controls::IsSelectOpen(sel));
    // The pick closed the list, so it has to be opened again before a click elsewhere can be seen
    // to close it.
    ClickAt("sel");
    EXPECT_TRUE(controls::IsSelectOpen(sel));
    ClickAt("away");
    EXPECT_FALSE(controls::IsSelectOpen(sel));
}

// The range takes the pointer's place on the press itself, follows it while the button is down,
// and then answers to the keys.
TEST_F(ControlsTest, RangeFollowsADrag)
{
    Page();
    const Box r = BoxOf("range");
    // One pixel in from the left end is near enough to the minimum to round to 0, which differs
    // from the starting value of 2, so the press alone must have changed it.
    context->ProcessMouseMove((int)r.x + 1, (int)(r.y + r.height / 2), 0);
    context->ProcessMouseButtonDown(0, 0);
    EXPECT_STREQ(controls::GetValue(ById("range")).CString(), "0");
    // The pointer ends 40 pixels past the right edge. The drag must go on outside the box and the
    // value must stop at max, 10, rather than run on with the pointer.
    context->ProcessMouseMove((int)(r.x + r.width + 40), (int)(r.y + r.height / 2), 0);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_STREQ(controls::GetValue(ById("range")).CString(), "10");
    // The key arrives without a further click, so the press has to have given the range the focus.
    // One Left takes it down by 1, from 10 to 9.
    context->ProcessKeyDown(KI_LEFT, 0);
    EXPECT_STREQ(controls::GetValue(ById("range")).CString(), "9");
}

// A table "players" with name and score.
class FakeSource : public ZEL::Core::DataSource
{
public:
    // The name is the part before the dot in a grid's source attribute: "fake" in "fake.players".
    explicit FakeSource(const char* name) : DataSource(name) {}
    // Gives the values in the order the columns are asked for. Any column other than "name" gets
    // the index times ten, so row 1 of ann, bob is "bob", "10". The index must be below the count
    // that GetNumRows gives, as it is used to index names directly.
    void GetRow(std::vector<String>& row, const String&, int index, const std::vector<String>& columns) override
    {
        row.clear();
        for (const String& column : columns)
            row.push_back(column == "name" ? names[index].c_str() : std::to_string(index * 10).c_str());
    }
    // A table other than "players" has no rows, so a grid bound to one would stay empty.
    int GetNumRows(const String& table) override { return table == "players" ? (int)names.size() : 0; }
    // Editing names tells nobody. A test changes names, calls this, and then updates the context
    // to see the new rows.
    void Changed() { NotifyRowChange("players"); }
    // Public so that tests can replace the rows at will. A name may hold markup, which the colour
    // test uses.
    std::vector<std::string> names;
};

// Two columns over one table. A row's inner text is its cells run together, which is why the tests
// expect strings such as "bob10".
const char* GRID = "<rml><body><datagrid id=\"g\" source=\"fake.players\">"
                   "<col fields=\"name\" width=\"50%\">Name</col><col fields=\"score\">Score</col>"
                   "</datagrid></body></rml>";

TEST_F(ControlsTest, GridFindsALaterSourceAndRebuildsAtUpdate)
{
    Show(GRID);
    Element* grid = ById("g");
    // No source named "fake" exists yet; the grid must load all the same, with no rows.
    EXPECT_EQ(controls::GetNumGridRows(grid), 0);
    context->Update();
    EXPECT_EQ(system->CountMessages("fake.players"), 1);   // named once, not every update
    {
        // The inner scope ends the source's life while the grid is still shown, which sets up the
        // last check of the test.
        FakeSource source("fake");
        source.names = {"ann", "bob"};
        // The new source does not fill the grid by being made. The grid finds it during the next
        // Update.
        EXPECT_EQ(controls::GetNumGridRows(grid), 0);
        context->Update();
        ASSERT_EQ(controls::GetNumGridRows(grid), 2);
        EXPECT_STREQ(controls::GetGridRow(grid, 1)->GetInnerText().CString(), "bob10");
        source.names.push_back("cy");
        source.Changed();
        EXPECT_EQ(controls::GetNumGridRows(grid), 2);   // not before the update
        context->Update();
        EXPECT_EQ(controls::GetNumGridRows(grid), 3);
    }
    // The source went first: the grid forgets it and looks again.
    context->Update();
    EXPECT_EQ(controls::GetNumGridRows(grid), 0);
}

// Catches headings lost to a column read as an empty element, or shown twice.
TEST_F(ControlsTest, GridHeadingsComeFromTheColumns)
{
    Show(GRID);
    Element* grid = ById("g");
    Element* header = nullptr;
    // Sorts the grid's children by tag: the header is kept for the checks below, the col elements
    // must be hidden since their text is shown by the header, and no bare text may lie directly in
    // the grid.
    for (int i = 0; i < grid->GetNumChildren(); ++i)
    {
        Element* child = grid->GetChild(i);
        if (child->GetTagName() == "datagridheader")
            header = child;
        else if (child->GetTagName() == "col")
            EXPECT_FALSE(child->IsVisible()) << child->GetInnerText().CString();
        else
            EXPECT_NE(child->GetTagName(), "#text") << "loose text in the grid: " << child->GetInnerText().CString();
    }
    ASSERT_NE(header, nullptr);
    // One heading for each col, in the order of the markup.
    ASSERT_EQ(header->GetNumChildren(), 2);
    EXPECT_STREQ(header->GetChild(0)->GetInnerText().CString(), "Name");
    EXPECT_STREQ(header->GetChild(1)->GetInnerText().CString(), "Score");
}

// Catches a refresh that leaves a changed cell stale, keeps rows the table lost, or rebuilds
// the cells that did not change.
TEST_F(ControlsTest, GridRefreshSetsOnlyTheCellsThatChanged)
{
    // Made before the grid is shown, so the rows are there without an Update in between.
    FakeSource source("fake");
    source.names = {"ann", "bob", "cy"};
    Show(GRID);
    Element* grid = ById("g");
    ASSERT_EQ(controls::GetNumGridRows(grid), 3);
    // The node inside the cell that shows "bob". Its address stands for the content: the same
    // pointer later means the cell was left alone, while equal text would not prove that.
    Element* kept = controls::GetGridRow(grid, 1)->GetChild(0)->GetFirstChild();
    ASSERT_NE(kept, nullptr);
    // One edit covers three outcomes: row 0 changes from ann to dan, row 1 stays as it was, and
    // row 2 has to go.
    source.names = {"dan", "bob"};
    source.Changed();
    context->Update();
    ASSERT_EQ(controls::GetNumGridRows(grid), 2);
    EXPECT_STREQ(controls::GetGridRow(grid, 0)->GetInnerText().CString(), "dan0");
    EXPECT_STREQ(controls::GetGridRow(grid, 1)->GetInnerText().CString(), "bob10");
    EXPECT_EQ(controls::GetGridRow(grid, 1)->GetChild(0)->GetFirstChild(), kept);
    // Growing again must make a proper third row, with its own index attribute and the score 2 *
    // 10.
    source.names = {"dan", "bob", "eve"};
    source.Changed();
    context->Update();
    ASSERT_EQ(controls::GetNumGridRows(grid), 3);
    EXPECT_STREQ(controls::GetGridRow(grid, 2)->GetInnerText().CString(), "eve20");
    EXPECT_STREQ(controls::GetGridRow(grid, 2)->GetAttribute("index").CString(), "2");
}

// The opposite order from the later-source test: here the grid dies first and the source then
// reports a change.
TEST_F(ControlsTest, GridGoesBeforeItsSource)
{
    FakeSource source("fake");
    source.names = {"ann"};
    Show(GRID);
    EXPECT_EQ(controls::GetNumGridRows(ById("g")), 1);
    last->Close();
    last->RemoveReference();
    // The reference was given up by hand, so the pointer is cleared to keep the fixture from
    // releasing it a second time.
    last = nullptr;
    context->Update();
    source.Changed();   // the grid is gone and left no listener behind
}

// Joins a row's fields as bold markup.
class BoldFormatter : public controls::DataFormatter
{
public:
    // Known as "bold", the name a col gives in its formatter attribute.
    BoldFormatter() : DataFormatter("bold") {}
    // The raw values come in the order of the col's fields, so "name,score" puts the name in
    // raw[0] and the score in raw[1]; a col with fewer than two fields can't use this formatter.
    // For ann in row 0 the result is <b id="f">ann/0</b>.
    void FormatData(String& formatted, const std::vector<String>& raw) override
    {
        formatted = String("<b id=\"f\">") + raw[0] + "/" + raw[1] + "</b>";
    }
};

TEST_F(ControlsTest, GridCellsShowAFormattersMarkup)
{
    BoldFormatter bold;
    FakeSource source("fake");
    source.names = {"ann"};
    Show("<rml><body><datagrid id=\"g\" source=\"fake.players\">"
         "<col fields=\"name,score\" formatter=\"bold\">Both</col></datagrid></body></rml>");
    // The lookup by id succeeds only if the formatter's result was parsed into elements; shown as
    // plain text it would give no element "f".
    Element* cell = ById("f");
    ASSERT_NE(cell, nullptr);
    EXPECT_STREQ(cell->GetInnerText().CString(), "ann/0");
    EXPECT_STREQ(cell->GetProperty("font-weight").CString(), "bold");
}

// Catches rows that change places showing stale or doubled content, or parsed again: each
// cell's content moves to the row that now shows its markup, cells with the same markup each
// get their own, and content that moved keeps its style.
TEST_F(ControlsTest, GridRowsThatChangePlacesTakeTheirContentAlong)
{
    BoldFormatter bold;
    FakeSource source("fake");
    source.names = {"ann", "bob", "cy"};
    Show("<rml><body><datagrid id=\"g\" source=\"fake.players\"><col fields=\"name\">Name</col>"
         "<col fields=\"name,score\" formatter=\"bold\">Both</col></datagrid></body></rml>");
    Element* grid = ById("g");
    ASSERT_EQ(controls::GetNumGridRows(grid), 3);
    // The first node in a cell. Cell 0 holds the plain name and cell 1 the formatter's b element.
    auto content = [&](int row, int cell) { return controls::GetGridRow(grid, row)->GetChild(cell)->GetFirstChild(); };
    // The cases run one after another on the same grid, so each starts from the rows the last one
    // left. The first rotates the rows, the second has cy twice, and the third drops to two rows.
    // "cycy/0" is the name cell "cy" followed by the formatted cell "cy/0".
    const struct
    {
        std::vector<std::string> names;
        std::vector<std::string> texts;
    } cases[] = {
        {{"cy", "ann", "bob"}, {"cycy/0", "annann/10", "bobbob/20"}},
        {{"cy", "cy", "ann"}, {"cycy/0", "cycy/10", "annann/20"}},
        {{"ann", "cy"}, {"annann/0", "cycy/10"}},
    };
    for (const auto& c : cases)
    {
        source.names = c.names;
        source.Changed();
        context->Update();
        ASSERT_EQ(controls::GetNumGridRows(grid), (int)c.texts.size());
        for (size_t row = 0; row < c.texts.size(); ++row)
        {
            EXPECT_EQ(controls::GetGridRow(grid, (int)row)->GetInnerText().CString(), c.texts[row]) << row;
            // The index belongs to the row's place and not to its content, so it must not travel
            // with the moved nodes.
            EXPECT_EQ(controls::GetGridRow(grid, (int)row)->GetAttribute("index").CString(), std::to_string(row));
            // Checks the weight on the b element itself, since a node put in another cell could
            // lose its style while its text still looked right.
            Element* b = content((int)row, 1);
            ASSERT_NE(b, nullptr);
            EXPECT_STREQ(b->GetProperty("font-weight").CString(), "bold") << row;
        }
    }
    // Two rows swap: their names' nodes swap, none is made again.
    Element* ann = content(0, 0);
    Element* cy = content(1, 0);
    source.names = {"cy", "ann"};
    source.Changed();
    context->Update();
    EXPECT_EQ(content(0, 0), cy);
    EXPECT_EQ(content(1, 0), ann);
}

TEST_F(ControlsTest, GridRowsReportSelectionAndCellColoursReachTheVertices)
{
    FakeSource source("fake");
    // Markup in a plain column is parsed as well, so the span's colour applies to the text of that
    // cell.
    source.names = {"<span style=\"color: rgba(255, 127, 0, 255)\">ann</span>", "bob"};
    Show(GRID);
    context->Render();
    bool found = false;
    // Looks through the compiled geometry for one vertex of exactly that colour. Which batch holds
    // it does not matter.
    for (const auto& g : recorder->geometry)
        for (const Vertex& v : g.second.vertices)
            if (v.colour.red == 255 && v.colour.green == 127 && v.colour.blue == 0 && v.colour.alpha == 255)
                found = true;
    EXPECT_TRUE(found);
    struct Rows : EventListener
    {
        void ProcessEvent(Event& e) override
        {
            // Writes the type and row index as one word, such as "rowselect1". An event without an
            // index would show as -1 and fail the comparison.
            seen.push_back(std::string(e.GetType().CString()) + std::to_string(e.GetParameter<int>("index", -1)));
        }
        std::vector<std::string> seen;
    } rows;
    ById("g")->AddEventListener("rowselect", &rows);
    ById("g")->AddEventListener("rowactivate", &rows);
    Element* row = controls::GetGridRow(ById("g"), 1);
    context->ProcessMouseMove((int)row->GetAbsoluteLeft() + 2, (int)row->GetAbsoluteTop() + 2, 0);
    // Two presses at one spot with no time passing between them make a double click. Both select
    // the row, and the second also activates it, after its select.
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(rows.seen, (std::vector<std::string>{"rowselect1", "rowselect1", "rowactivate1"}));
    // The listener is a local object and the document outlives it, so both registrations are taken
    // back here.
    ById("g")->RemoveEventListener("rowselect", &rows);
    ById("g")->RemoveEventListener("rowactivate", &rows);
}
}
}
}
