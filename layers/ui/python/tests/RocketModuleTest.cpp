// The module "rocket" as documents' scripts use it: inline handlers, the per-document
// namespace, weak faces, event parameters, deferred calls, formatters and the shutdown order.
#include "ScriptedUI.h"

#include "ZEL/Core/DataSource.h"

using namespace ui::python::test;

namespace
{
class RocketModuleTest : public ScriptedUIFixture
{
};

// Counts the occurrences of a text.
int Count(const std::string& text, const std::string& part)
{
    // Matches do not overlap, because each search resumes behind the last match: "aa" occurs twice
    // in "aaaa". The part must not be empty, or the search would stay at the same place forever.
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}
}

TEST_F(RocketModuleTest, InlineOnclickRunsWithEventElementAndDocument)
{
    // The script binds seen and the inline handler appends to it, which works only if both run in
    // the same namespace. The tuple reads event, element and document, so a missing one would
    // raise and show up in TakeErrors.
    ui::ElementDocument* document = LoadText(
        "<rml><head><script>import game\nseen = []</script></head>"
        "<body id='menu'><div id='panel'><button id='single' "
        "onclick=\"seen.append((event.type, element.id, document.id, event.target_element.id)); "
        "game.CUserInterface.getSingleton().SinglePlayer()\">Single player</button></div></body></rml>");
    ASSERT_NE(document, nullptr);
    ClickAt("single");
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"CUserInterface.SinglePlayer()"});
    EXPECT_EQ(EvalPython("__import__('rocket').contexts['main'].documents['menu'].id"), "menu");
    EXPECT_EQ(TakeErrors(), "");
    // The handler's names stay in the document's namespace; other documents have their own.
    ui::ElementDocument* other = LoadText("<rml><head><script>seen = 'other'</script></head>"
                                          "<body id='other'><p id='p' onclick='seen += \"!\"'>x</p></body></rml>",
                                          "other.rml");
    ASSERT_NE(other, nullptr);
    // The first document is still in the context, so its button can be clicked from here. If the
    // two documents shared a namespace, seen would now be the string 'other' and the menu's append
    // would raise. The empty result alone does not prove this, since a handler's exception is
    // printed and not passed on to the caller.
    ASSERT_EQ(RunPython("import rocket\n"
                        "menu = rocket.contexts['main'].documents['menu']\n"
                        "menu.GetElementById('single').Click()\n"
                        "rocket.contexts['main'].documents['other'].GetElementById('p').Click()\n"),
              "");
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"CUserInterface.SinglePlayer()"});
    // This is the check that both handlers ran without raising.
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(RocketModuleTest, ANestedHandlerGivesTheOuterOneItsNamesBack)
{
    // The outer handler dispatches ping in the middle of its own run, and only afterwards reads
    // event and element. Both handlers use these names in the same document namespace, so the
    // inner run replaces them and has to put them back.
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import __main__\n"
                       "__main__.seen = seen = []\n"
                       "</script></head><body id='d'>"
                       "<button id='b' onclick=\"document.GetElementById('p').DispatchEvent('ping', {'n': 2}); "
                       "seen.append((event.type, element.id))\">B</button>"
                       "<p id='p' onping=\"seen.append((event.type, element.id, event.parameters['n']))\">P</p>"
                       "</body></rml>"),
              nullptr);
    ClickAt("b");
    // The inner entry comes first because DispatchEvent returns after the listeners have run.
    // Without the names being restored, the second entry would read ('ping', 'p'). The parameter n
    // arrives as the integer 2, not as text.
    EXPECT_EQ(EvalPython("__import__('__main__').seen"), "[('ping', 'p', 2), ('click', 'b')]");
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(RocketModuleTest, RaisingHandlerPrintsOnceAndTheOtherListenersRun)
{
    // Three listeners hear the click: the inline one, which raises, a function on the same button,
    // and a lambda on the document, which the event reaches as it bubbles up. The two later ones
    // each make a call that the test can look for.
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import game\n"
                       "order = []\n"
                       "def after(event):\n"
                       "    order.append('listener')\n"
                       "    game.CGame.getSingleton().Quit()\n"
                       "document.GetElementById('b').AddEventListener('click', after)\n"
                       "document.AddEventListener('click', lambda event: game.CUserInterface.getSingleton().ShowNextMenu())\n"
                       "</script></head><body id='d'>"
                       "<button id='b' onclick=\"order.append('inline'); raise ValueError('boom')\">B</button>"
                       "</body></rml>"),
              nullptr);
    ClickAt("b");
    const std::string errors = TakeErrors();
    EXPECT_EQ(Count(errors, "Traceback"), 1) << errors;
    EXPECT_EQ(Count(errors, "ValueError: boom"), 1) << errors;
    // The traceback names the document and the attribute as the handler's source. The file is
    // test.rml because LoadText was given no other name.
    EXPECT_NE(errors.find("test.rml:onclick"), std::string::npos) << errors;
    // Both calls arrive and in this order, the button's before the document's. The extra
    // parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"CGame.Quit()", "CUserInterface.ShowNextMenu()"}));
    // The next click prints again, once.
    ClickAt("b");
    // The first click's text was taken above, so the count covers this click alone. A handler's
    // errors are printed at every run, unlike those of a data formatter.
    EXPECT_EQ(Count(TakeErrors(), "Traceback"), 1);
}

TEST_F(RocketModuleTest, AFaceOfAnObjectThatIsGoneRaisesRuntimeError)
{
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import __main__\n"
                       "__main__.kept = kept = {}\n"
                       "</script></head><body id='d'><div id='box'><p id='x' class='a'>text</p></div>"
                       "<button id='b' onclick=\"kept['event'] = event\">B</button></body></rml>"),
              nullptr);
    // The handler stores its event in a dictionary that outlives the dispatch, so the event's face
    // can be tried after the event has ended.
    ClickAt("b");
    // Takes the faces of x and of its style first, and then removes the element by emptying its
    // parent. Each lambda uses one member, to read, write or call it. A member that still answered
    // would add 'reached' to the results and break the comparison.
    ASSERT_EQ(RunPython("import rocket, __main__\n"
                        "document = rocket.contexts['main'].documents['d']\n"
                        "x = document.GetElementById('x')\n"
                        "style = x.style\n"
                        "document.GetElementById('box').inner_rml = ''\n"
                        "calls = [lambda: x.id, lambda: x.tag_name, lambda: setattr(x, 'inner_rml', 'y'),\n"
                        "         lambda: x.SetAttribute('a', 'b'), lambda: x.GetAttribute('id'),\n"
                        "         lambda: x.SetClass('b', True), lambda: x.parent_node, lambda: x.child_nodes,\n"
                        "         lambda: x.AddEventListener('click', print), lambda: x.DispatchEvent('click', {}),\n"
                        "         lambda: x.Focus(), lambda: x.style, lambda: style.color,\n"
                        "         lambda: setattr(style, 'color', 'red'), lambda: x.scroll_top,\n"
                        "         lambda: x.GetElementById('x'), lambda: __main__.kept['event'].type,\n"
                        "         lambda: __main__.kept['event'].parameters, lambda: __main__.kept['event'].StopPropagation()]\n"
                        "results = []\n"
                        "for call in calls:\n"
                        "    try:\n"
                        "        call()\n"
                        "        results.append('reached')\n"
                        "    except RuntimeError as error:\n"
                        "        results.append(str(error))\n"
                        "__main__.results = results\n"),
              "");
    // The order follows the script's list: sixteen uses of the element or its style, then three of
    // the event.
    std::vector<std::string> expected(16, "the element no longer exists");
    expected.insert(expected.end(), 3, "the event is over");
    std::string joined;
    // Joined with the same separator as on the Python side, so that one comparison covers all
    // nineteen results and a failure prints them side by side.
    for (const std::string& line : expected)
        joined += (joined.empty() ? "" : "|") + line;
    EXPECT_EQ(EvalPython("'|'.join(__import__('__main__').results)"), joined);
    // A closed document's face raises once the library has released it; == still works.
    ASSERT_EQ(RunPython("import rocket, __main__\n"
                        "__main__.closed = rocket.contexts['main'].documents['d']\n"
                        "__main__.same = __main__.closed == rocket.contexts['main'].documents['d']\n"
                        "__main__.closed.Close()\n"),
              "");
    // Close alone is not enough here, because the fixture still holds a reference. After its
    // release and one more frame the document is gone and its face has to notice.
    last->RemoveReference();
    last = nullptr;
    Frame();
    // The value was worked out before the close, from two separate lookups, so faces of the same
    // document compare equal.
    EXPECT_EQ(EvalPython("__import__('__main__').same"), "True");
    EXPECT_EQ(EvalPython("__import__('__main__').closed.title"), "error: RuntimeError: the element no longer exists");
    // Unlike the members, repr does not raise on a dead face, so it can still be printed while
    // debugging.
    EXPECT_EQ(EvalPython("repr(__import__('__main__').closed)"), "<rocket element (gone)>");
}

TEST_F(RocketModuleTest, ProgressDispatchCarriesTheFractionTimesHundred)
{
    // The handler copies the parameter to __main__ for the test and rewrites the label inside the
    // bar, so it changes the tree below the element whose event is running.
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import __main__\n"
                       "def progress(event):\n"
                       "    __main__.progress = event.parameters['progress']\n"
                       "    event.current_element.first_child.inner_rml = 'Generating Lightmaps'\n"
                       "</script></head><body id='progress'>"
                       "<div id='progressbar' onsetprogress='progress(event)'><span>label</span></div></body></rml>"),
              nullptr);
    // As the interface host sends it: "setprogress" with "progress" = fraction x 100, not
    // interruptible.
    ui::Dictionary parameters;
    ui::Variant progress;
    // Half done gives 0.5 x 100 = 50, stored as a float.
    progress.Set(0.5f * 100.0f);
    parameters.Set("progress", progress);
    ById("progressbar", context->GetDocument("progress"))->DispatchEvent("setprogress", parameters, false);
    // The repr tells the types apart: "50.0" is a Python float, where an integer would read 50 and
    // a string would have quotes.
    EXPECT_EQ(EvalPython("repr(__import__('__main__').progress)"), "50.0");
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(RocketModuleTest, CallLaterRunsOnceAtTheNextUpdateHoweverOftenItIsAsked)
{
    // The first refresh asks for itself again while the deferred calls are running, which tests
    // whether a call queued then waits or runs in the same update. Only a list of length 1 makes
    // it ask, so there is exactly one repeat.
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import rocket, __main__\n"
                       "__main__.runs = runs = []\n"
                       "class Console:\n"
                       "    def refresh(self):\n"
                       "        runs.append('refresh')\n"
                       "        if len(runs) == 1:\n"
                       "            rocket.CallLater(console.refresh)\n"
                       "console = Console()\n"
                       "def status():\n"
                       "    runs.append('status')\n"
                       "</script></head><body id='console' "
                       "ontextadded='rocket.CallLater(console.refresh); rocket.CallLater(status)'>"
                       "<p id='out'/></body></rml>"),
              nullptr);
    ui::ElementDocument* console = context->GetDocument("console");
    ASSERT_NE(console, nullptr);
    // 1000 events ask for two calls each, 2000 in all, and two remain pending. Python makes a new
    // bound method object each time console.refresh is read, so the requests must be matched by
    // equality; by identity each would count as new.
    for (int i = 0; i < 1000; ++i)
        console->DispatchEvent("textadded", ui::Dictionary(), false);
    EXPECT_EQ(host->GetNumPendingCalls(), 2);
    // Asking does not run anything: the list is still empty until the update.
    EXPECT_EQ(EvalPython("__import__('__main__').runs"), "[]");
    Frame();
    // One refresh and one status for the storm; the refresh queued while running waits for
    // the update after.
    EXPECT_EQ(EvalPython("__import__('__main__').runs"), "['refresh', 'status']");
    // Runs the repeat. The list then has three entries, so refresh does not ask again.
    Frame();
    EXPECT_EQ(EvalPython("__import__('__main__').runs"), "['refresh', 'status', 'refresh']");
    // A further frame must add nothing, which shows that a call leaves the queue once it has run.
    Frame();
    EXPECT_EQ(EvalPython("len(__import__('__main__').runs)"), "3");
    // A wrong argument is refused when it is passed, in the caller's own traceback, and not at a
    // later update.
    EXPECT_EQ(EvalPython("__import__('rocket').CallLater(3)"),
              "error: TypeError: CallLater takes a callable");
}

TEST_F(RocketModuleTest, KeysAndShowFlags)
{
    // The function key uses element although only event is passed to it. Its globals are the
    // document's namespace, where the inline handler's names stand while the handler runs.
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import rocket, game\n"
                       "def key(event):\n"
                       "    k = event.parameters['key_identifier']\n"
                       "    if k == rocket.key_identifier.RETURN:\n"
                       "        game.CUserInterface.getSingleton().ParseConsoleInput(element.value)\n"
                       "    elif k == rocket.key_identifier.TAB:\n"
                       "        element.value = game.CUserInterface.getSingleton().AutoCompleteConsoleInput(element.value)\n"
                       "</script></head><body id='console'>"
                       "<input type='text' id='line' value='say hi' onkeydown='key(event)'/></body></rml>"),
              nullptr);
    // Scripts combine and pass these numbers to Show, so their values are pinned here and not just
    // their presence.
    EXPECT_EQ(EvalPython("(__import__('rocket').FOCUS, __import__('rocket').MODAL)"), "(2, 4)");
    // Pairs of a key's name and its number. The numbers are strings because EvalPython returns
    // text. The digit key has an underscore in front, since a Python attribute cannot begin with a
    // digit.
    const char* table[][2] = {{"RETURN", "72"}, {"ESCAPE", "81"}, {"OEM_3", "44"}, {"UP", "91"},
                              {"DOWN", "93"}, {"PRIOR", "86"}, {"NEXT", "87"}, {"TAB", "70"},
                              {"_0", "2"}, {"A", "12"}, {"F1", "107"}, {"NUMPADENTER", "61"}};
    for (const auto& row : table)
        EXPECT_EQ(EvalPython(std::string("__import__('rocket').key_identifier.") + row[0]), row[1]) << row[0];
    // The click gives the input the focus, and the key events below go to the focused element.
    ClickAt("line");
    context->ProcessKeyDown(ui::KI_TAB, 0);
    context->ProcessKeyDown(ui::KI_RETURN, 0);
    // Tab's result is written back to the field, and Return then sends the field's text. It is
    // 'say hi' both times, so the fake's completion returned the line as it was and the Tab itself
    // added no character.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"CUserInterface.AutoCompleteConsoleInput('say hi')",
                                                     "CUserInterface.ParseConsoleInput('say hi')"}));
    EXPECT_EQ(TakeErrors(), "");
}

// The checks run as asserts in the document's onload handler, so they are over when LoadText
// returns. The select starts with two options; Add returns index 2, choosing 'tdm' moves the
// selection to 1, and Remove(0) brings three options back to two. The list holds three paragraphs
// of 60px, 180px in a box of 100px, so it can scroll to 50, while 100000 is cut back to the scroll
// height less the visible height.
TEST_F(RocketModuleTest, ElementsDocumentsAndControlsFromScripts)
{
    // Each assertion failure prints its traceback: the test reads none.
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import rocket\n"
                       "context = rocket.contexts['main']\n"
                       "assert 'main' in rocket.contexts and 'nope' not in rocket.contexts\n"
                       "assert context.name == 'main' and context.dimensions == (800, 600)\n"
                       "def check():\n"
                       "    box = document.GetElementById('box')\n"
                       "    assert box.tag_name == 'div' and box.id == 'box'\n"
                       "    box.SetAttribute('data', 7)\n"
                       "    assert box.GetAttribute('data') == '7' and box.HasAttribute('data')\n"
                       "    assert box.attributes == {'id': 'box', 'class': 'a', 'data': '7'}\n"
                       "    assert box.GetAttribute('none') is None and box.GetAttribute('none', 'x') == 'x'\n"
                       "    box.RemoveAttribute('data')\n"
                       "    box.SetClass('b', True)\n"
                       "    assert box.IsClassSet('a') and box.IsClassSet('b') and box.class_name == 'a b'\n"
                       "    box.inner_rml = '<p id=\"one\">One</p><p id=\"two\">Two &amp; more</p>'\n"
                       "    one, two = box.child_nodes\n"
                       "    assert one.next_sibling == two and two.previous_sibling == one\n"
                       "    assert one.parent_node == box and box.first_child == one and box.last_child == two\n"
                       "    assert two.inner_rml == 'Two &amp; more' and one.owner_document == document\n"
                       "    box.AppendChild(one)\n"
                       "    assert [e.id for e in box.child_nodes] == ['two', 'one']\n"
                       "    box.InsertBefore(one, two)\n"
                       "    assert [e.id for e in box.GetElementsByTagName('p')] == ['one', 'two']\n"
                       "    assert box.RemoveChild(two) and len(box.child_nodes) == 1\n"
                       "    box.style.color = 'red'\n"
                       "    box.style['background-color'] = 'rgba(0, 0, 255, 255)'\n"
                       "    assert box.style.color is not None and box.style.background_color is not None\n"
                       "    box.style.color = None\n"
                       "    name = document.GetElementById('name')\n"
                       "    assert type(name).__name__ == 'ElementFormControlInput'\n"
                       "    name.value = 'Jos\\udce9'\n"
                       "    assert name.value == 'Jos\\udce9'\n"
                       "    fps = document.GetElementById('fps')\n"
                       "    assert not fps.checked\n"
                       "    fps.checked = True\n"
                       "    assert fps.checked and fps.value == 'on'\n"
                       "    fps.disabled = True\n"
                       "    assert fps.disabled and fps.HasAttribute('disabled')\n"
                       "    mode = document.GetElementById('mode')\n"
                       "    assert mode.num_options == 2 and mode.selection == 0 and mode.value == 'dm'\n"
                       "    assert mode.Add('Capture the flag', 'ctf') == 2\n"
                       "    mode.selection = 2\n"
                       "    assert mode.value == 'ctf'\n"
                       "    mode.value = 'tdm'\n"
                       "    assert mode.selection == 1\n"
                       "    mode.Remove(0)\n"
                       "    assert mode.num_options == 2\n"
                       "    mode.RemoveAll()\n"
                       "    assert mode.num_options == 0\n"
                       "    document.title = 'Settings'\n"
                       "    assert document.title == 'Settings' and document.context.name == 'main'\n"
                       "    assert not document.modal\n"
                       "    assert context.documents['settings'] == document and len(context.documents) == 1\n"
                       "    assert list(context.documents) == [document] and context.documents[0] == document\n"
                       "    assert context.GetDocument('nope') is None\n"
                       "    name.Focus()\n"
                       "    assert context.focus_element == name\n"
                       "    listing = document.GetElementById('list')\n"
                       "    listing.scroll_top = 50\n"
                       "    assert listing.scroll_top == 50 and listing.scroll_height > 100\n"
                       "    assert listing.client_height == 100 and listing.offset_width > 0\n"
                       "    listing.scroll_top = 100000\n"
                       "    assert listing.scroll_top == listing.scroll_height - listing.client_height\n"
                       "    document.GetElementById('last').ScrollIntoView()\n"
                       "    import __main__\n"
                       "    __main__.checked = True\n"
                       "</script></head><body id='settings' onload='check()'>"
                       "<div id='box' class='a'>x</div><input type='text' id='name'/>"
                       "<input type='checkbox' id='fps'/>"
                       "<select id='mode'><option value='dm'>Deathmatch</option>"
                       "<option value='tdm'>Team deathmatch</option></select>"
                       "<div id='list' style='height: 100px; overflow: auto'>"
                       "<p style='height: 60px'>1</p><p style='height: 60px'>2</p><p id='last' style='height: 60px'>3</p>"
                       "</div></body></rml>"),
              nullptr);
    EXPECT_EQ(TakeErrors(), "");
    // Set by the last statement of check. Without it, a handler that never ran would pass as well,
    // since it prints no errors either.
    EXPECT_EQ(EvalPython("__import__('__main__').checked"), "True");
}

namespace
{
// A table of two rows for the grid, which finds it under the name given to the constructor. The
// table name it is asked for is ignored, so "bots.list" and any other would give the same rows.
class Bots : public ZEL::Core::DataSource
{
public:
    Bots() : DataSource("bots") {}
    void GetRow(std::vector<ui::String>& row, const ui::String&, int index, const std::vector<ui::String>& columns) override
    {
        // Adds one value per requested column in the order asked, because the grid matches values
        // to fields by position. The first name contains angle brackets so that a formatter that
        // forgets to escape it would show.
        for (const ui::String& column : columns)
            row.push_back(column == "name" ? ui::String(index == 0 ? "Red <Fox>" : "Blue") : ui::String("3"));
    }
    int GetNumRows(const ui::String&) override { return rows; }
    int rows = 2;
};
}

TEST_F(RocketModuleTest, FormattersFillGridCellsWithMarkupThatNeverRuns)
{
    // Created before the document, whose grid names it as its source.
    Bots bots;
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import rocket, game\n"
                       "escape = game.CRocketInterface.getSingleton().RemoveCode\n"
                       "rocket.RegisterDataFormatter('name', lambda fields: '<b onclick=\"game.CGame.getSingleton().Quit()\">%s</b>' % escape(fields[0]))\n"
                       "rocket.RegisterDataFormatter('broken', lambda fields: 1 / 0)\n"
                       "</script></head><body id='addbot'>"
                       "<datagrid id='grid' source='bots.list'><col fields='name' formatter='name'>Name</col>"
                       "<col fields='skill' formatter='broken'>Skill</col></datagrid></body></rml>"),
              nullptr);
    Frame();
    Frame();
    // Reads the markup of the first cell in each row, which is what the 'name' formatter returned
    // after the library took it in.
    ASSERT_EQ(RunPython("import rocket, __main__\n"
                        "grid = rocket.contexts['main'].documents['addbot'].GetElementById('grid')\n"
                        "__main__.rows = [grid.GetRow(i).child_nodes[0].inner_rml for i in range(grid.num_rows)]\n"),
              "");
    // The formatter wrote an onclick on the b element and it is missing here: the attribute is
    // dropped, not merely ignored. The brackets in the name came through as entities because the
    // formatter passed it through RemoveCode.
    EXPECT_EQ(EvalPython("__import__('__main__').rows"), "['<b>Red &lt;Fox&gt;</b>', '<b>Blue</b>']");
    // The broken formatter printed its first error only; the cells' handlers never run.
    const std::string errors = TakeErrors();
    // Both rows call the failing formatter, so without the limit there would be two errors.
    EXPECT_EQ(Count(errors, "ZeroDivisionError"), 1) << errors;
    // Clears earlier calls, so that what is left after the click can come from the click alone.
    TakeCalls();
    ClickAt("grid");
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(RocketModuleTest, MarkupFromScriptsNeverRunsCode)
{
    // Puts a button with a handler and a whole script element into the page through inner_rml. The
    // tags are written in two halves because a closing script tag inside the Python string would
    // end the surrounding script early.
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import game\n"
                       "name = '<button id=\"evil\" onclick=\"game.CGame.getSingleton().Quit()\">x</button>'\n"
                       "document.GetElementById('box').inner_rml = name + '<scr' + 'ipt>game.CGame.getSingleton().Quit()</scr' + 'ipt>'\n"
                       "</script></head><body id='d'><div id='box'/></body></rml>"),
              nullptr);
    Frame();
    // Makes sure the button really exists. Otherwise the empty list below would prove nothing.
    ASSERT_NE(ById("evil", context->GetDocument("d")), nullptr);
    ClickAt("evil");
    // The calls were not taken before, so this covers the load as well: neither the inserted
    // script nor the clicked handler reached the game.
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(RocketModuleTest, StopsInTheInterfaceOrderAndStartsAgain)
{
    // Leaves something of each kind behind for the shutdown: a formatter, a pending call, a
    // listener added by code, an inline one, and a face of the document on __main__.
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import rocket, __main__\n"
                       "rocket.RegisterDataFormatter('f', lambda fields: fields[0])\n"
                       "rocket.CallLater(lambda: None)\n"
                       "document.AddEventListener('click', lambda event: None)\n"
                       "__main__.kept = document\n"
                       "</script></head><body id='d' onclick='pass'/></rml>"),
              nullptr);
    // One is the body's onclick, the other the listener added by the script.
    EXPECT_EQ(host->GetNumListeners(), 2);
    // Closing a document releases its listeners with its elements.
    ASSERT_NE(LoadText("<rml><body id='e'><p onclick='pass' onmouseover='pass'>x</p></body></rml>", "e.rml"), nullptr);
    // The paragraph adds two more, and the first document keeps its own because it is still open.
    EXPECT_EQ(host->GetNumListeners(), 4);
    // Takes the second document away completely: closed, released by the fixture and dropped in
    // the next frame. Its two listeners go with it and the count falls from 4 to 2.
    last->Close();
    last->RemoveReference();
    last = nullptr;
    Frame();
    EXPECT_EQ(host->GetNumListeners(), 2);
    // Listeners, a formatter, a deferred call and a namespace exist at shutdown.
    StopScripted();
    // The interpreter goes on after the library has stopped, and so does the face on __main__.
    // Using it has to raise instead of reaching the element that was destroyed.
    EXPECT_EQ(EvalPython("__import__('__main__').kept.id"), "error: RuntimeError: the element no longer exists");
    // The module stays importable without a host, but there is no queue that could take the call.
    EXPECT_EQ(EvalPython("__import__('rocket').CallLater(print)"),
              "error: RuntimeError: document scripting is not running");
    EXPECT_EQ(EvalPython("__import__('rocket').contexts['main']"), "error: KeyError: 'main'");
    // A second start in the same process uses the same interpreter and the same module, here with
    // another size. A click that arrives at the fake game shows that the new host is connected to
    // them.
    StartScripted(1280, 720);
    ASSERT_NE(LoadText("<rml><head><script>import game</script></head>"
                       "<body id='d'><button id='b' onclick='game.CGame.getSingleton().Quit()'>B</button></body></rml>"),
              nullptr);
    ClickAt("b");
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"CGame.Quit()"});
}

TEST_F(RocketModuleTest, WithoutTheModuleDocumentsLoadWithoutTheirHandlers)
{
    // The fixture has already started a host that knows the module, so it is stopped first and a
    // new one is made below.
    StopScripted();
    // Takes the module out of the table of loaded modules. The reference on __main__ keeps it
    // alive, so the same object can be put back.
    ASSERT_EQ(RunPython("import sys, __main__\n__main__.saved = sys.modules.pop('rocket')\n"), "");
    StartScripted(800, 600);
    // Restored right after the start, before the other checks can end the test, because later
    // tests share this interpreter. The document loads with the module back in place, and its
    // handlers still do not run: the host settles this when it is created.
    ASSERT_EQ(RunPython("import sys, __main__\nsys.modules['rocket'] = __main__.saved\n"), "");
    ASSERT_NE(LoadText("<rml><head><script>import game\ngame.CGame.getSingleton().Quit()</script></head>"
                       "<body id='d'><button id='b' onclick='game.CGame.getSingleton().Quit()'>B</button></body></rml>"),
              nullptr);
    ClickAt("b");
    // Covers the script as well as the click, since both call Quit and nothing was taken in
    // between.
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(host->GetNumListeners(), 0);
    // Running without scripting is quiet: the document loads and no traceback is written for the
    // parts that were left out.
    EXPECT_EQ(TakeErrors(), "");
}
