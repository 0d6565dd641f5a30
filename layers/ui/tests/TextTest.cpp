// Text: glyph pages made once per face and size, Latin-1 bytes, kerning, missing glyphs.
#include "UITestSupport.h"

namespace ui
{
namespace test
{
namespace
{
class TextTest : public UIFixture
{
};

TEST_F(TextTest, OnePagePerFaceAndSizeAndNoneOnLaterFrames)
{
    // Three pairs of face and size, each used once, so the number of generated textures can be
    // counted exactly.
    Show("<rml><body style=\"font-size:14px\">plain <b>bold</b> <span style=\"font-size:20px\">big</span></body></rml>");
    context->Render();
    // Regular 14, bold 14, regular 20.
    EXPECT_EQ(recorder->generatedTextures, 3);
    for (int frame = 0; frame < 5; ++frame)
    {
        context->Update();
        context->Render();
    }
    // This document sets no font size, so an unchanged count also means that its default size
    // matches pages already made.
    ElementDocument* again = context->LoadDocumentFromMemory("<rml><body>plain <b>bold</b> again</body></rml>");
    again->Show();
    context->Update();
    context->Render();
    EXPECT_EQ(recorder->generatedTextures, 3);
    again->RemoveReference();
}

TEST_F(TextTest, LaterGlyphsGoIntoOneExtraPage)
{
    Show("<rml><body><span id=\"g\">\xCE\xA9\xCE\xB1\xCE\xB2</span></body></rml>");   // Greek: not preloaded
    // One page for the face and one for the late glyphs: three new letters share a page instead of
    // getting one each. Nothing was rendered yet, so layout alone creates them.
    EXPECT_EQ(recorder->generatedTextures, 2);
    context->Update();
    EXPECT_EQ(recorder->generatedTextures, 2);
    EXPECT_GT(BoxOf("g").width, 10);
}

TEST_F(TextTest, ByteE9IsReadAsLatin1AndDrawn)
{
    // The same letter twice, once as a lone Latin-1 byte and once as UTF-8. Both must give the
    // same text and width.
    Show("<rml><body><span id=\"e\">\xE9</span><span id=\"u\">\xC3\xA9</span></body></rml>");
    EXPECT_STREQ(ById("e")->GetInnerText().CString(), "\xC3\xA9");
    EXPECT_EQ(BoxOf("e").width, BoxOf("u").width);
    EXPECT_GT(BoxOf("e").width, 4);
    // One glyph quad (two triangles) plus nothing else textured for it.
    recorder->ClearFrame();
    context->Render();
    size_t glyphs = 0;
    // A quad has six indices, so dividing by 6 counts glyphs. Geometry without a texture, such as
    // plain boxes, is passed over.
    for (const auto& g : recorder->geometry)
        if (g.second.texture)
            glyphs += g.second.indices.size() / 6;
    EXPECT_EQ(glyphs, 2u);
}

TEST_F(TextTest, KerningPullsAVTogether)
{
    // The large size makes the kerning bigger than the 1 px margin in the check. The single
    // letters measure the pair without it.
    Show("<rml><body style=\"font-size:40px\"><span id=\"av\">AV</span><span id=\"a\">A</span>"
         "<span id=\"v\">V</span></body></rml>");
    EXPECT_LT(BoxOf("av").width, BoxOf("a").width + BoxOf("v").width - 1);
}

TEST_F(TextTest, MissingGlyphsAreSafe)
{
    Show("<rml><body><span id=\"m\">\xE4\xB8\x80\xF4\x8F\xBF\xBF\xEE\x80\x80x</span></body></rml>");
    context->Render();
    // The final x has a width of its own, so what matters most is that the glyphs before it do not
    // break layout or drawing.
    EXPECT_GT(BoxOf("m").width, 0);
}
}
}
}
