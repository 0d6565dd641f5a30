// The cascade: specificity, order, inheritance, pseudo-classes, inline style, colours.
#include "UITestSupport.h"

namespace ui
{
namespace test
{
namespace
{
// One row is one small document: sheet goes into its style element and body into its body element.
// The body must hold an element with id "x", since that is the only one the test looks at.
struct CascadeCase
{
    const char* name;
    const char* sheet;
    const char* body;
    const char* property;
    // Compared character by character, so a colour has to be spelled as rgba with four numbers
    // from 0 to 255, and a length with its px suffix.
    const char* expected;
};

class CascadeTest : public UIFixture
{
};

TEST_F(CascadeTest, ComputedValuesFollowTheCascade)
{
    // White, rgba(255, 255, 255, 255), is the initial colour in ComputedStyle, so rows expecting
    // it show that a rule did not apply: in the child combinator row the span's parent is p, not
    // div. In the em row, 2em against the parent's 10px gives 20px.
    const CascadeCase cases[] = {
        {"later rule wins a tie", ".a { color: red; } .b { color: blue; }", "<p id=\"x\" class=\"a b\">t</p>",
         "color", "rgba(0, 0, 255, 255)"},
        {"id beats classes", "#x { color: red; } .a.b { color: blue; }", "<p id=\"x\" class=\"a b\">t</p>",
         "color", "rgba(255, 0, 0, 255)"},
        {"colour inherits", "div { color: #102030; }", "<div><span id=\"x\">t</span></div>", "color",
         "rgba(16, 32, 48, 255)"},
        {"background does not inherit", "div { background-color: red; }", "<div><span id=\"x\">t</span></div>",
         "background-color", "rgba(0, 0, 0, 0)"},
        {"inline over sheet", "#x { color: red; }", "<p id=\"x\" style=\"color: green\">t</p>", "color",
         "rgba(0, 128, 0, 255)"},
        {"important over inline", "#x { color: red !important; }", "<p id=\"x\" style=\"color: green\">t</p>",
         "color", "rgba(255, 0, 0, 255)"},
        {"rgba alpha runs to 255", "", "<p id=\"x\" style=\"color: rgba(255,127,0,255)\">t</p>", "color",
         "rgba(255, 127, 0, 255)"},
        {"rgba alpha 128", "", "<p id=\"x\" style=\"color: rgba(10,20,30,128)\">t</p>", "color",
         "rgba(10, 20, 30, 128)"},
        {"em of the parent's size", "div { font-size: 10px; } #x { font-size: 2em; }",
         "<div><span id=\"x\">t</span></div>", "font-size", "20px"},
        {"child combinator", "div > span { color: red; }", "<div><p><span id=\"x\">t</span></p></div>", "color",
         "rgba(255, 255, 255, 255)"},
        {"attribute selector", "input[type=checkbox] { width: 33px; }", "<input id=\"x\" type=\"checkbox\"/>",
         "width", "33px"},
        {"unknown property ignored", "#x { colour: red; color: blue; }", "<p id=\"x\">t</p>", "color",
         "rgba(0, 0, 255, 255)"},
        {"unsupported selector dropped", "#x:first-child { color: red; }", "<p id=\"x\">t</p>", "color",
         "rgba(255, 255, 255, 255)"},
        {"disabled pseudo-class", "p:disabled { color: red; }", "<p id=\"x\" disabled=\"\">t</p>", "color",
         "rgba(255, 0, 0, 255)"},
    };
    for (const CascadeCase& c : cases)
    {
        Show(std::string("<rml><head><style>") + c.sheet + "</style></head><body>" + c.body + "</body></rml>");
        Element* x = ById("x");
        // A missing element ends the whole test here, before x is dereferenced, so later rows do
        // not run. A wrong value below only records a failure and the loop goes on.
        ASSERT_NE(x, nullptr) << c.name;
        EXPECT_STREQ(x->GetProperty(c.property).CString(), c.expected) << c.name;
    }
}

TEST_F(CascadeTest, HoverOnAnAncestorRestylesItsDescendants)
{
    // With no body margin, #outer's 200 by 100 box contains the point (150, 50) used below. The
    // second div has no content, so its explicit height gives the pointer something to land on.
    Show("<rml><head><style>body { margin: 0; } #outer { width: 200px; height: 100px; }"
         "#outer:hover span { color: red; }</style></head>"
         "<body><div id=\"outer\"><span id=\"x\">text</span></div><div id=\"away\" style=\"height: 50px\"/></body></rml>");
    EXPECT_STREQ(ById("x")->GetProperty("color").CString(), "rgba(255, 255, 255, 255)");
    context->ProcessMouseMove(150, 50, 0);
    context->Update();
    EXPECT_STREQ(ById("x")->GetProperty("color").CString(), "rgba(255, 0, 0, 255)");
    MoveTo("away");
    context->Update();
    // Back to white: the hover rule must also stop applying once the pointer leaves #outer.
    EXPECT_STREQ(ById("x")->GetProperty("color").CString(), "rgba(255, 255, 255, 255)");
}
}
}
}
