// Layout: border boxes of small documents against what CSS 2.1 gives them.
#include "UITestSupport.h"

namespace ui
{
namespace test
{
namespace
{
// One row of the table below: body markup, the id of the element to measure, and its expected
// border box as x, y, width, height in page coordinates. The name only labels a failure.
struct LayoutCase
{
    const char* name;
    const char* body;
    const char* id;
    Box expected;
};

class LayoutTest : public UIFixture
{
};

TEST_F(LayoutTest, BoxesMatchTheFlowRules)
{
    // The numbers assume an 800 by 600 context. Sibling margins give 10 + max(20, 30) = 40, a
    // negative one 10 + 20 - 5 = 25, and an empty block merges its margins with the one before: 10
    // + max(10, 15) = 25. Padding keeps margins apart: 10 + 1 + 25 = 36. Auto margins share the
    // free width, (800 - 200) / 2 = 300, also after max-width has applied: (800 - 300) / 2 = 250.
    const LayoutCase cases[] = {
        {"auto margins centre", "<div id=\"a\" style=\"width:200px;margin:0 auto;height:10px\"/>", "a",
         {300, 0, 200, 10}},
        {"sibling margins collapse",
         "<div style=\"height:10px;margin-bottom:20px\"/><div id=\"b\" style=\"height:10px;margin-top:30px\"/>", "b",
         {0, 40, 800, 10}},
        {"negative margin joins a positive one",
         "<div style=\"height:10px;margin-bottom:20px\"/><div id=\"b\" style=\"height:10px;margin-top:-5px\"/>", "b",
         {0, 25, 800, 10}},
        {"parent and first child collapse",
         "<div id=\"p\" style=\"margin-top:10px\"><div style=\"margin-top:25px;height:5px\"/></div>", "p",
         {0, 25, 800, 5}},
        {"padding stops the collapse",
         "<div style=\"margin-top:10px;padding-top:1px\"><div id=\"c\" style=\"margin-top:25px;height:5px\"/></div>",
         "c", {0, 36, 800, 5}},
        {"last child's margin leaves the parent",
         "<div><div style=\"height:5px;margin-bottom:30px\"/></div><div id=\"n\" style=\"height:1px\"/>", "n",
         {0, 35, 800, 1}},
        {"empty block collapses through",
         "<div style=\"height:10px;margin-bottom:10px\"/><div style=\"margin:15px 0\"/><div id=\"n\" style=\"height:1px\"/>",
         "n", {0, 25, 800, 1}},
        {"percentages of the containing block",
         "<div style=\"height:200px\"><div id=\"a\" style=\"width:50%;height:50%;padding-left:10%\"/></div>", "a",
         {0, 0, 480, 100}},
        {"min-width wins", "<div id=\"a\" style=\"width:50px;min-width:100px;height:1px\"/>", "a", {0, 0, 100, 1}},
        {"max-width with auto margins",
         "<div id=\"a\" style=\"max-width:300px;margin:0 auto;height:1px\"/>", "a", {250, 0, 300, 1}},
        {"border-box sizing",
         "<div id=\"a\" style=\"box-sizing:border-box;width:100px;padding:10px;border:5px solid red;height:50px\"/>",
         "a", {0, 0, 100, 50}},
        {"content-box sizing", "<div id=\"a\" style=\"width:100px;padding:10px;border:5px solid red;height:50px\"/>",
         "a", {0, 0, 130, 80}},
        {"border without style is none", "<div id=\"a\" style=\"width:100px;border-width:5px;height:5px\"/>", "a",
         {0, 0, 100, 5}},
        {"inline-block shrinks to its content",
         "<div style=\"font-size:1px;line-height:10px\"><div id=\"ib\" style=\"display:inline-block\">"
         "<div style=\"width:120px;height:10px\"/></div></div>", "ib", {0, 0, 120, 10}},
        {"float left with text beside",
         "<div style=\"width:300px;font-size:10px\"><div id=\"f\" style=\"float:left;width:100px;height:50px\"/>"
         "<span id=\"t\">text</span></div>", "f", {0, 0, 100, 50}},
        {"float right", "<div style=\"width:300px\"><div id=\"f\" style=\"float:right;width:100px;height:50px\"/></div>",
         "f", {200, 0, 100, 50}},
        {"floats side by side",
         "<div style=\"width:300px\"><div style=\"float:left;width:100px;height:50px\"/>"
         "<div id=\"g\" style=\"float:left;width:100px;height:20px\"/></div>", "g", {100, 0, 100, 20}},
        {"clear goes below the float",
         "<div style=\"width:300px\"><div style=\"float:left;width:100px;height:50px\"/>"
         "<div id=\"c\" style=\"clear:left;height:5px\"/></div>", "c", {0, 50, 300, 5}},
        {"a new formatting context avoids floats",
         "<div style=\"width:300px\"><div style=\"float:left;width:100px;height:50px\"/>"
         "<div id=\"o\" style=\"overflow:hidden;height:5px\"/></div>", "o", {100, 0, 200, 5}},
        {"absolute box centred by auto margins",
         "<div id=\"a\" style=\"position:absolute;left:0;right:0;top:0;bottom:0;width:200px;height:100px;margin:auto\"/>",
         "a", {300, 250, 200, 100}},
        {"absolute box stretched", "<div id=\"a\" style=\"position:absolute;left:10px;right:20px;top:5px;bottom:15px\"/>",
         "a", {10, 5, 770, 580}},
        {"absolute inside a relative box",
         "<div style=\"position:relative;margin-top:40px;height:100px\">"
         "<div id=\"a\" style=\"position:absolute;right:10px;bottom:10px;width:20px;height:20px\"/></div>",
         "a", {770, 110, 20, 20}},
        {"relative offsets move the box only",
         "<div id=\"r\" style=\"position:relative;left:10px;top:5px;height:10px\"/>", "r", {10, 5, 800, 10}},
        {"relative offsets keep the flow",
         "<div style=\"position:relative;top:50px;height:10px\"/><div id=\"n\" style=\"height:10px\"/>", "n",
         {0, 10, 800, 10}},
        {"overflow auto reserves its scrollbar",
         "<div style=\"overflow:auto;height:100px;width:200px\"><div id=\"in\" style=\"height:300px\"/></div>", "in",
         {0, 0, 188, 300}},
        {"overflow auto without overflow keeps its width",
         "<div style=\"overflow:auto;height:100px;width:200px\"><div id=\"in\" style=\"height:50px\"/></div>", "in",
         {0, 0, 200, 50}},
        {"max-height limits an auto height",
         "<div id=\"m\" style=\"max-height:40px\"><div style=\"height:300px\"/></div>", "m", {0, 0, 800, 40}},
        {"display none takes no room", "<div style=\"display:none;height:50px\"/><div id=\"n\" style=\"height:1px\"/>",
         "n", {0, 0, 800, 1}},
    };
    // Sizes are border boxes: content-box gives 100 + 2 * 10 + 2 * 5 = 130 wide, and half of 800
    // plus 10% padding gives 400 + 80 = 480. An absolute box between offsets is 800 - 10 - 20 =
    // 770 by 600 - 5 - 15 = 580. Inside the relative box it ends 10 px from the bottom, so y is 40
    // + 100 - 10 - 20 = 110. The scrollbar takes 12 px, leaving 188 of 200.
    for (const LayoutCase& c : cases)
    {
        // The zero body margin puts the origin of the expected boxes at the corner of the context.
        // A fresh document per row keeps styles of one case out of the next.
        Show(std::string("<rml><head><style>body { margin: 0; }</style></head><body>") + c.body + "</body></rml>");
        // The check does not stop the loop, so one run lists all failing rows, each with its name
        // and both boxes printed.
        EXPECT_EQ(BoxOf(c.id), c.expected) << c.name;
    }
}

TEST_F(LayoutTest, LinesWrapCentreAndFlowBesideFloats)
{
    // Two 60 px boxes cannot share a 100 px line, so the space between them becomes a line break
    // and each is centred alone: (100 - 60) / 2 = 20.
    Show("<rml><head><style>body { margin: 0; } .w { display: inline-block; width: 60px; height: 10px; }</style></head>"
         "<body><div id=\"c\" style=\"width:100px;text-align:center;line-height:20px;font-size:10px\">"
         "<div id=\"w1\" class=\"w\"/> <div id=\"w2\" class=\"w\"/></div>"
         "<div style=\"width:300px;font-size:10px\"><div id=\"f\" style=\"float:left;width:100px;height:50px\"/>"
         "<span id=\"t\">beside</span></div></body></rml>");
    EXPECT_EQ(BoxOf("w1").x, 20);
    EXPECT_EQ(BoxOf("w2").x, 20);
    // Nearly a full 20 px line lower. The exact step is left open because the boxes are placed on
    // a baseline inside their lines.
    EXPECT_GT(BoxOf("w2").y, BoxOf("w1").y + 15);
    // Two lines of 20 px. A third line, or lines stretched by their boxes, would change this.
    EXPECT_EQ(BoxOf("c").height, 40);
    // The text starts at the right edge of the 100 px float.
    EXPECT_EQ(BoxOf("t").x, 100);
    // The block starts at y 40, below the centred one, so a value under 50 means the first line
    // beside the float, which itself reaches down to 90.
    EXPECT_LT(BoxOf("t").y, 50);
}

// Lines of 10 px text with 20 px line height: heights count lines.
TEST_F(LayoutTest, WhiteSpaceAlignmentAndInlineBoxes)
{
    // Each div is 60 px wide unless an inner style says otherwise, so the wrapping cases differ
    // only in their white-space, alignment or content. The \n in the first one is a real line feed
    // in the markup.
    Show("<rml><head><style>body { margin: 0; font-size: 10px; line-height: 20px; } div { width: 60px; }"
         "</style></head><body>"
         "<div id=\"pre\" style=\"white-space:pre\">one\n  two\nthree</div>"
         "<div id=\"nowrap\" style=\"white-space:nowrap\">many words that never wrap here</div>"
         "<div id=\"normal\">many words that do wrap here</div>"
         "<div id=\"br\">a<br/>b</div>"
         "<div id=\"right\" style=\"text-align:right\"><span id=\"r\">end</span></div>"
         "<div style=\"text-align:justify\"><span id=\"j0\">aa</span> <span id=\"j1\">bb</span> "
         "<span id=\"j2\">cc</span> <span id=\"j3\">dd</span> <span id=\"j4\">ee</span> <span id=\"j5\">ff</span> "
         "<span id=\"j6\">gg</span> <span id=\"j7\">hh</span> <span id=\"j8\">zzzzzz</span></div>"
         "<div id=\"padded\"><span id=\"p\" style=\"padding:0 5px;border:2px solid red\">x</span>"
         "<span id=\"q\">y</span></div>"
         "</body></rml>");
    // Three source lines are kept as three lines of 20 px.
    EXPECT_EQ(BoxOf("pre").height, 60);
    // The text is far wider than 60 px and must run out of the box on a single line.
    EXPECT_EQ(BoxOf("nowrap").height, 20);
    // More than two lines; the exact count would depend on glyph widths.
    EXPECT_GT(BoxOf("normal").height, 40);
    EXPECT_EQ(BoxOf("br").height, 40);
    const Box r = BoxOf("r");
    // Text widths are fractional, hence the tolerance around the right edge at 60.
    EXPECT_NEAR(r.x + r.width, 60, 0.5);
    // A justified line ends at the right edge; the last line stays at the left.
    float firstLineRight = 0, lastLineRight = 0;
    // The first and last words tell which y belongs to the first and last line, so the test need
    // not know where the text wraps.
    const float firstY = BoxOf("j0").y, lastY = BoxOf("j8").y;
    EXPECT_GT(lastY, firstY);
    // Takes the rightmost word edge on the first and on the last line. Words on lines between them
    // are passed over.
    for (int i = 0; i < 9; ++i)
    {
        const Box w = BoxOf("j" + std::to_string(i));
        if (w.y == firstY)
            firstLineRight = std::max(firstLineRight, w.x + w.width);
        if (w.y == lastY)
            lastLineRight = std::max(lastLineRight, w.x + w.width);
    }
    // Unjustified words would stop short of the edge by whatever did not fit; stretching the
    // spaces closes that gap.
    EXPECT_NEAR(firstLineRight, 60, 0.6);
    EXPECT_LT(lastLineRight, 50);
    const Box p = BoxOf("p"), q = BoxOf("q");
    // The second span must start after the padding and border of the first, not after its text
    // alone.
    EXPECT_NEAR(q.x, p.x + p.width, 0.5);   // x with 5 px padding and 2 px borders each side
    // 14 is 2 * (5 + 2) for padding and border; the other 4 is a least width for the letter
    // itself.
    EXPECT_GT(p.width, 14 + 4);
}

TEST_F(LayoutTest, ScrollingIsClampedToTheContent)
{
    Show("<rml><head><style>body { margin: 0; }</style></head><body>"
         "<div id=\"s\" style=\"overflow:auto;height:100px;width:200px\"><div id=\"in\" style=\"height:300px\"/></div>"
         "</body></rml>");
    Element* s = ById("s");
    EXPECT_EQ(s->GetScrollHeight(), 300);
    // The range is content minus box, 300 - 100 = 200, so 1000 stops at 200 and a negative value
    // at 0.
    s->SetScrollTop(1000);
    EXPECT_EQ(s->GetScrollTop(), 200);
    // Scrolling shows in absolute positions: the content's top moves up by the scroll offset.
    EXPECT_EQ(BoxOf("in").y, -200);
    s->SetScrollTop(-5);
    EXPECT_EQ(s->GetScrollTop(), 0);
    // The wheel scrolls the box under the pointer.
    context->ProcessMouseMove(50, 50, 0);
    context->ProcessMouseWheel(1, 0);
    // The offset was 0 before the wheel turned, so any step down passes; its size is not fixed
    // here.
    EXPECT_GT(s->GetScrollTop(), 0);
}

TEST_F(LayoutTest, TheScrollbarPagesAndDrags)
{
    Show("<rml><head><style>body { margin: 0; }</style></head><body>"
         "<div id=\"s\" style=\"overflow:auto;height:100px;width:200px\"><div style=\"height:300px\"/></div>"
         "</body></rml>");
    Element* s = ById("s");
    // The button call carries no position, so the pointer has to be moved to the spot first.
    auto press = [&](int x, int y) {
        context->ProcessMouseMove(x, y, 0);
        context->ProcessMouseButtonDown(0, 0);
    };
    // x 194 lies in the 12 px strip from 188 to 200 that the scrollbar takes. A page is the height
    // of the box, so the offset goes from 0 to 100.
    press(194, 90);   // the track below the thumb: a page down
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(s->GetScrollTop(), 100);
    // The thumb takes the visible share of the track, 100 * 100 / 300 or about 33 px, and at
    // offset 100 it starts a third of the way down. Pulling far past the end stops at the maximum
    // of 200.
    press(194, 45);   // on the thumb (33 to 67): drag it to the end
    context->ProcessMouseMove(194, 500, 0);
    EXPECT_EQ(s->GetScrollTop(), 200);
    context->ProcessMouseMove(194, 45, 0);
    // Moving back to the point where the thumb was grabbed brings back the offset of that moment.
    // Whole pixels and a fractional thumb allow an error of 1.
    EXPECT_NEAR(s->GetScrollTop(), 100, 1);
    context->ProcessMouseButtonUp(0, 0);
    context->ProcessMouseMove(194, 0, 0);   // released: moves no longer scroll
    EXPECT_NEAR(s->GetScrollTop(), 100, 1);
    press(10, 10);   // the content itself does not scroll
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_NEAR(s->GetScrollTop(), 100, 1);
}

TEST_F(LayoutTest, AChangeRelaysOutAtTheNextQuery)
{
    Show("<rml><body style=\"margin:0\"><div id=\"a\" style=\"height:10px\"/><div id=\"b\" style=\"height:10px\"/></body></rml>");
    EXPECT_EQ(BoxOf("b").y, 10);
    // No Update follows the change: asking for the box must itself bring the layout up to date, or
    // the old value 10 would come back.
    ById("a")->SetProperty("height", "30px");
    EXPECT_EQ(BoxOf("b").y, 30);
    // The body fills the context, so a new context width also has to reach blocks that were
    // already laid out.
    context->SetDimensions(Vector2i{400, 300});
    EXPECT_EQ(BoxOf("b").width, 400);
}
}
}
}
