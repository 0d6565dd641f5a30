// RML reading: entities, CDATA, broken markup, text repair and the trust rule.
#include "UITestSupport.h"

namespace ui
{
namespace test
{
namespace
{
// One row: markup set as the content of div t, and the tree that Dump must print for it, as
// tag#id(children) with text in quotes.
struct ParseCase
{
    const char* rml;
    const char* tree;
};

class ParseTest : public UIFixture
{
};

TEST_F(ParseTest, MarkupBecomesTheExpectedTree)
{
    // Bad numeric references, zero and 1114112 (one past the last code point, 1114111), become the
    // replacement character. A lone E9 byte is read as Latin-1 and stored as C3 A9. The first
    // expected string is split before its A because a hex escape would otherwise take that letter
    // as another digit.
    const ParseCase cases[] = {
        {"a &amp; b &lt;c&gt; &#233;&#x41;", "div#t(\"a & b <c> \xC3\xA9" "A\")"},
        {"<b>x", "div#t(b(\"x\"))"},
        {"</i>y", "div#t(\"y\")"},
        {"a<b", "div#t(\"a\")"},
        {"&bogus; x", "div#t(\"&bogus; x\")"},
        {"<unknown id=\"u\">t</unknown>", "div#t(unknown#u(\"t\"))"},
        {"<p>one<br/>two</p>", "div#t(p(\"one\" br \"two\"))"},
        {"<![CDATA[<b>raw</b>]]>", "div#t(\"<b>raw</b>\")"},
        {"caf\xE9", "div#t(\"caf\xC3\xA9\")"},
        {"<i>a</b>c</i>", "div#t(i(\"ac\"))"},
        {"<script>x()</script>z", "div#t(\"z\")"},
        {"<style>p{}</style>z", "div#t(\"z\")"},
        {"<span onclick=\"go()\" id=\"s\">q</span>", "div#t(span#s(\"q\"))"},
        {"&#0;&#1114112;", "div#t(\"\xEF\xBF\xBD\xEF\xBF\xBD\")"},
    };
    Show("<rml><body><div id=\"t\"/></body></rml>");
    for (const ParseCase& c : cases)
    {
        Element* t = ById("t");
        // Replaces the children left by the previous row, so the rows do not add up.
        t->SetInnerRML(c.rml);
        EXPECT_EQ(Dump(t), c.tree) << "markup: " << c.rml;
    }
    // Dump prints ids but no other attributes, so the table cannot show that onclick was dropped.
    // It is checked here on the element itself.
    ById("t")->SetInnerRML("<span onclick=\"go()\" id=\"s\">q</span>");
    ASSERT_NE(ById("s"), nullptr);
    EXPECT_FALSE(ById("s")->HasAttribute("onclick"));
}

TEST_F(ParseTest, DocumentHeadGivesTitleStyleAndBodyAttributes)
{
    // The document object is the body element too, so its id and class come from the body tag,
    // while title and style come from the head.
    const std::string path = WriteFile("head.rml",
        "<rml><head><title>My &amp; title</title><style>#x { width: 123px; }</style></head>"
        "<body id=\"doc\" class=\"c\"><div id=\"x\">hi</div></body></rml>");
    ElementDocument* document = context->LoadDocument(path.c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_STREQ(document->GetTitle().CString(), "My & title");
    EXPECT_STREQ(document->GetId().CString(), "doc");
    EXPECT_TRUE(document->IsClassSet("c"));
    // The context finds a document by the id of its body.
    EXPECT_EQ(context->GetDocument("doc"), document);
    EXPECT_EQ(document->GetElementById("x")->GetOffsetWidth(), 123);
    document->RemoveReference();
}

// Records what reaches the script host.
class RecordingHost : public ScriptHost
{
public:
    struct Listener : EventListener
    {
        void ProcessEvent(Event&) override {}
    };
    EventListener* CreateInlineListener(ElementDocument*, Element*, const String& type, const String& code) override
    {
        // Stored as type and code joined by a colon. The type comes without its "on" prefix:
        // onclick="go()" is recorded as "click:go()".
        listeners.push_back(std::string(type.CString()) + ":" + code.CString());
        return new Listener;
    }
    void RunDocumentScript(ElementDocument*, const String& code, const String&) override
    {
        scripts.push_back(code.CString());
    }
    std::vector<std::string> listeners, scripts;
};

TEST_F(ParseTest, OnlyFileDocumentsReachTheScriptHost)
{
    RecordingHost host;
    // Must be set before the load, since handlers and scripts are handed over while the file is
    // being read, before any Show.
    SetScriptHost(&host);
    const std::string path = WriteFile("code.rml",
        "<rml><head><script>setup()</script></head>"
        "<body><button id=\"b\" onclick=\"go()\">Go</button><div id=\"d\"/></body></rml>");
    ElementDocument* document = context->LoadDocument(path.c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(host.listeners, std::vector<std::string>{"click:go()"});
    EXPECT_EQ(host.scripts, std::vector<std::string>{"setup()"});

    // Markup set from code, and a document from memory, keep no code.
    document->GetElementById("d")->SetInnerRML("<button onclick=\"evil()\">x</button><script>evil()</script>");
    ElementDocument* memory = context->LoadDocumentFromMemory(
        "<rml><head><script>evil()</script></head><body><p onmouseover=\"evil()\">m</p></body></rml>");
    // Still the single entries from the file: the three pieces of code above added nothing.
    EXPECT_EQ(host.listeners.size(), 1u);
    EXPECT_EQ(host.scripts.size(), 1u);
    document->RemoveReference();
    memory->RemoveReference();
    // The host is a local variable, so the library shuts down while it still exists, and the
    // pointer is cleared before it goes.
    Shutdown();
    SetScriptHost(nullptr);
}
}
}
}
