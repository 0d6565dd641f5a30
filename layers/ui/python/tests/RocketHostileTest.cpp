// Hostile scripts: each case ends without a crash (the sanitizer run checks memory), in
// bounded time, and the library and the module still work after it.
#include "ScriptedUI.h"

using namespace ui::python::test;

namespace
{
class RocketHostileTest : public ScriptedUIFixture
{
protected:
    // The library and the module still load, run and draw a scripted document.
    void ExpectStillUsable()
    {
        // The load makes after.rml the fixture's last document, which is where ClickAt then looks
        // for the button. A failed assertion leaves this helper but not the test that called it.
        ASSERT_NE(LoadText("<rml><head><script>import game</script></head><body id='after'>"
                           "<button id='ok' onclick='game.CGame.getSingleton().Quit()'>OK</button></body></rml>",
                           "after.rml"),
                  nullptr);
        // Drops what the test recorded before, so the comparison below sees the click's call
        // alone.
        TakeCalls();
        ClickAt("ok");
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"CGame.Quit()"});
        Frame();
    }
};
}

TEST_F(RocketHostileTest, ARaisingScriptPrintsAndTheDocumentStillLoads)
{
    // The script binds quit and then raises, so what ran before the error stays usable while never
    // is left unbound. The second script does not parse at all, and the three elements try a good
    // handler, one with an unbound name and one that cannot compile.
    ui::ElementDocument* document = LoadText("<rml><head><script>\n"
                                             "import game\n"
                                             "def quit():\n"
                                             "    game.CGame.getSingleton().Quit()\n"
                                             "raise RuntimeError('script failed')\n"
                                             "never = 1\n"
                                             "</script><script>this is not python</script></head>"
                                             "<body id='d'><button id='b' onclick='quit()'>B</button>"
                                             "<p id='c' onclick='never'>C</p>"
                                             "<p id='e' onclick='(((('>E</p></body></rml>");
    ASSERT_NE(document, nullptr);
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("RuntimeError: script failed"), std::string::npos) << errors;
    EXPECT_NE(errors.find("SyntaxError"), std::string::npos) << errors;
    ClickAt("b");
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"CGame.Quit()"});
    // A name the failed script never bound raises at its click; the handler that did not
    // compile got no listener.
    ClickAt("c");
    EXPECT_NE(TakeErrors().find("NameError"), std::string::npos);
    ClickAt("e");
    // The NameError was already taken above, so an empty text means that this click printed
    // nothing.
    EXPECT_EQ(TakeErrors(), "");
    ExpectStillUsable();
}

// Each call of the handler starts two more, one through the ping event and one through a click,
// and both attributes lead back to the same handler. Only the library's limit ends this. The
// counter sits on __main__ because the test reads it from another namespace.
TEST_F(RocketHostileTest, AHandlerRecursingThroughDispatchEventStops)
{
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import __main__\n"
                       "__main__.depth = 0\n"
                       "def again(event):\n"
                       "    __main__.depth += 1\n"
                       "    event.current_element.DispatchEvent('ping', {'n': __main__.depth})\n"
                       "    event.current_element.Click()\n"
                       "</script></head><body id='d'>"
                       "<button id='b' onclick='again(event)' onping='again(event)'>B</button></body></rml>"),
              nullptr);
    ClickAt("b");
    // The library stops nesting at its depth limit; the handlers saw each level once per path.
    EXPECT_GT(std::stoi(EvalPython("__import__('__main__').depth")), 30);
    // If both branches were followed at every level, the count would double each time: 17 levels
    // would already make 131071 calls. The bound therefore also checks that the work stays small,
    // not just that the nesting ends.
    EXPECT_LT(std::stoi(EvalPython("__import__('__main__').depth")), 100000);
    // Reaching the limit is silent: the scripts see neither an exception nor Python's own
    // recursion error.
    EXPECT_EQ(TakeErrors(), "");
    ExpectStillUsable();
}

TEST_F(RocketHostileTest, AHandlerClosingEveryDocument)
{
    // The first three characters of the file name become the body's id, so the documents are "one"
    // and "two".
    for (const char* name : {"one.rml", "two.rml"})
        ASSERT_NE(LoadText(std::string("<rml><body id='") + name[0] + name[1] + name[2] + "'><p>x</p></body></rml>", name),
                  nullptr);
    // The handler closes documents while it walks their list, its own among them, and then still
    // writes to an element of its closed document. That write has to work, because the dispatch is
    // not over yet.
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import rocket, __main__\n"
                       "def close_all():\n"
                       "    for d in rocket.contexts['main'].documents:\n"
                       "        d.Close()\n"
                       "    __main__.left = len(rocket.contexts['main'].documents)\n"
                       "    __main__.own = document\n"
                       "    document.GetElementById('b').inner_rml = 'closed'\n"
                       "</script></head><body id='closer'>"
                       "<button id='b' onclick='close_all()'>Close</button></body></rml>",
                       "closer.rml"),
              nullptr);
    ClickAt("b");
    // The number was taken inside the handler, so 0 shows that Close takes a document off the list
    // at once and not at the next update.
    EXPECT_EQ(EvalPython("__import__('__main__').left"), "0");
    EXPECT_EQ(context->GetNumDocuments(), 0);
    // The fixture's reference would keep the closed document alive. Once it is released and a
    // frame has run, the face kept on __main__ has nothing behind it. The null keeps StopScripted
    // from releasing the document again.
    last->RemoveReference();
    last = nullptr;
    Frame();
    EXPECT_EQ(EvalPython("__import__('__main__').own.id"), "error: RuntimeError: the element no longer exists");
    EXPECT_EQ(TakeErrors(), "");
    ExpectStillUsable();
}

TEST_F(RocketHostileTest, ListenersRemovingThemselvesAndTheirElements)
{
    // Adds once twice, and it removes itself when it runs; wipe then deletes the button in the
    // middle of its own dispatch. The listeners behind it, a function and a piece of source text,
    // must still get their turn. The log is one list under two names, for the handlers and for the
    // test.
    ASSERT_NE(LoadText("<rml><head><script>\n"
                       "import __main__\n"
                       "__main__.log = log = []\n"
                       "def once(event):\n"
                       "    log.append('once')\n"
                       "    event.current_element.RemoveEventListener('click', once)\n"
                       "def wipe(event):\n"
                       "    log.append('wipe')\n"
                       "    document.GetElementById('box').inner_rml = ''\n"
                       "def after(event):\n"
                       "    log.append('after')\n"
                       "b = document.GetElementById('b')\n"
                       "b.AddEventListener('click', once)\n"
                       "b.AddEventListener('click', once)\n"
                       "b.AddEventListener('click', wipe)\n"
                       "b.AddEventListener('click', after)\n"
                       "b.AddEventListener('click', 'log.append(\"text\")')\n"
                       "</script></head><body id='d'><div id='box'><button id='b'>B</button></div></body></rml>"),
              nullptr);
    ClickAt("b");
    // One listener per (callable, type, phase); the wiped button finished its dispatch.
    EXPECT_EQ(EvalPython("__import__('__main__').log"), "['once', 'wipe', 'after', 'text']");
    EXPECT_EQ(TakeErrors(), "");
    ExpectStillUsable();
}

TEST_F(RocketHostileTest, BinaryBytesAsHandlersAndScripts)
{
    // Builds 250 bytes: 1 to 255 without the five markup characters, which would end the script or
    // the attribute early. The high bytes in this order are not valid UTF-8.
    std::string junk;
    for (int i = 1; i < 256; ++i)
        if (i != '<' && i != '>' && i != '&' && i != '\'' && i != '"')
            junk += (char)i;
    ASSERT_NE(LoadText("<rml><head><script>" + junk + "</script></head><body id='d'>"
                       "<p id='p' onclick='" + junk + "'>x</p></body></rml>"),
              nullptr);
    ClickAt("p");
    // Whatever the junk printed is thrown away; the case asks only that loading and clicking get
    // through it.
    TakeErrors();
    // The expected error belongs to the last statement, whose listener text holds a null
    // character. It also shows that the statement before it passed, where the markup characters
    // are included. Had that one raised, its own error text would be returned instead.
    ASSERT_EQ(RunPython("import rocket\n"
                        "d = rocket.contexts['main'].documents['d']\n"
                        "d.GetElementById('p').inner_rml = bytes(range(1, 256)).decode('latin-1')\n"
                        "d.GetElementById('p').AddEventListener('click', '\\x00')\n"),
              "ValueError: source code string cannot contain null bytes");
    ExpectStillUsable();
}

TEST_F(RocketHostileTest, TreeMovesThatWouldBreakTheTreeAreRefused)
{
    ASSERT_NE(LoadText("<rml><body id='d'><div id='a'><div id='b'><p id='c'>x</p></div></div></body></rml>"), nullptr);
    // Tries six moves and notes the outcome of each. Only ValueError is caught, so another
    // exception would end the run and come back as the error text.
    ASSERT_EQ(RunPython("import rocket, __main__\n"
                        "d = rocket.contexts['main'].documents['d']\n"
                        "a, b, c = d.GetElementById('a'), d.GetElementById('b'), d.GetElementById('c')\n"
                        "moves = [lambda: b.AppendChild(a), lambda: a.AppendChild(a), lambda: c.AppendChild(d),\n"
                        "         lambda: b.InsertBefore(a, c), lambda: a.InsertBefore(c, c),\n"
                        "         lambda: b.InsertBefore(c, c)]\n"
                        "results = []\n"
                        "for move in moves:\n"
                        "    try:\n"
                        "        move()\n"
                        "        results.append('moved')\n"
                        "    except ValueError as error:\n"
                        "        results.append(str(error))\n"
                        "__main__.results = results\n"),
              "");
    // In order: a holds b; a counts as its own ancestor; d is the document; a holds b again; c is
    // a child of b and not of a. The last one is allowed, since c is a child of b and goes before
    // itself.
    EXPECT_EQ(EvalPython("__import__('__main__').results"),
              "['an element cannot hold its own ancestor', 'an element cannot hold its own ancestor', "
              "'a document cannot move into an element', 'an element cannot hold its own ancestor', "
              "'the adjacent element is not a child', 'moved']");
    // The tree reads as it was loaded, so the refused moves changed nothing halfway and the
    // allowed one left c in its place.
    EXPECT_EQ(ui::test::Dump(last), "body#d(div#a(div#b(p#c(\"x\"))))");
    ExpectStillUsable();
}
