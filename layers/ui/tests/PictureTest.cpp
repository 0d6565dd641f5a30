// Pictures of small documents from the software rasteriser, kept for people to look at.
#include "PictureCompare.h"
#include "UITestSupport.h"

#include "ZEL/Core/DataSource.h"

namespace ui
{
namespace test
{
namespace
{
class PictureTest : public UIFixture
{
protected:
    // The last argument picks the software renderer, so raster is set in these tests and recorder
    // is not.
    void SetUp() override { Start(320, 240, true); }
    // Lays out the markup, clears the raster, draws and saves. The raster stays as drawn, so a
    // test can read its pixels afterwards.
    void Draw(const std::string& rml, const std::string& name)
    {
        Show(rml);
        // Without the clear, an earlier picture would show through. Tests expect this colour
        // wherever nothing is drawn.
        raster->Clear(Colourb{24, 24, 32, 255});
        context->Render();
        EXPECT_TRUE(raster->SavePNG(ArtifactPath(name)));
    }
    // Allows a difference of up to 8 in each colour channel for rounding and blending; alpha is
    // not compared.
    static bool Near(Colourb c, int r, int g, int b)
    {
        return std::abs(c.red - r) <= 8 && std::abs(c.green - g) <= 8 && std::abs(c.blue - b) <= 8;
    }
};

TEST_F(PictureTest, BoxesBordersGradientAndText)
{
    // Absolute positions fix where each box lands, so the pixels below can be picked by hand. Text
    // is drawn for the eye only, as its pixels depend on the font.
    Draw("<rml><head><style>body { margin: 0; font-size: 16px; }"
         "#red { position: absolute; left: 10px; top: 10px; width: 60px; height: 40px; background-color: #ff0000; "
         "border: 4px solid #0000ff; }"
         "#grad { position: absolute; left: 100px; top: 10px; width: 80px; height: 60px; "
         "background-image: linear-gradient(#ffffff, #000000); }"
         "#text { position: absolute; left: 10px; top: 100px; color: #ffff00; text-shadow: 2px 2px #800000; }"
         "#half { position: absolute; left: 200px; top: 10px; width: 50px; height: 50px; background-color: #00ff00; "
         "opacity: 0.5; }</style></head>"
         "<body><div id=\"red\"/><div id=\"grad\"/><div id=\"half\"/>"
         "<div id=\"text\">Tarn \xC3\xA9l\xC3\xA8ve AV \xE2\x9C\x93</div></body></rml>",
         "ui_boxes.png");
    // The box starts at 10 with a 4 px border, so the fill begins at 14.
    EXPECT_TRUE(Near(raster->Pixel(40, 30), 255, 0, 0));       // fill, red channel first
    // x 11 lies in the border, which covers 10 to 13.
    EXPECT_TRUE(Near(raster->Pixel(11, 30), 0, 0, 255));       // left border
    // The gradient runs over 60 rows from y 10. Row 11 is near its start and row 68 near its end,
    // so they are almost, but not quite, white and black.
    EXPECT_TRUE(Near(raster->Pixel(140, 11), 252, 252, 252));  // gradient top
    EXPECT_TRUE(Near(raster->Pixel(140, 68), 8, 8, 8));        // gradient bottom
    // At half opacity each channel is the mean of both colours: green (255 + 24) / 2 is about 140,
    // red 24 / 2 = 12 and blue 32 / 2 = 16.
    EXPECT_TRUE(Near(raster->Pixel(225, 35), 12, 140, 16));    // half green over the background
    EXPECT_TRUE(Near(raster->Pixel(5, 5), 24, 24, 32));        // untouched
}

TEST_F(PictureTest, ClippingScrollingAndStacking)
{
    // The red box comes first in the markup but has the higher z-index, so drawing in document
    // order would give the wrong colour where the two overlap.
    Draw("<rml><head><style>body { margin: 0; }"
         "#clip { position: absolute; left: 10px; top: 10px; width: 100px; height: 60px; overflow: hidden; "
         "background-color: #303030; }"
         "#wide { width: 300px; height: 200px; background-color: #00c000; margin-left: 20px; margin-top: 20px; }"
         "#low { position: absolute; left: 150px; top: 20px; width: 60px; height: 60px; background-color: #ff0000; "
         "z-index: 2; }"
         "#high { position: absolute; left: 170px; top: 40px; width: 60px; height: 60px; background-color: #0000ff; "
         "z-index: 1; }"
         "#scroll { position: absolute; left: 10px; top: 100px; width: 120px; height: 80px; overflow: auto; "
         "background-color: #404040; font-size: 12px; }</style></head>"
         "<body><div id=\"clip\"><div id=\"wide\"/></div><div id=\"low\"/><div id=\"high\"/>"
         "<div id=\"scroll\">line one<br/>line two<br/>line three<br/>line four<br/>line five<br/>line six<br/>"
         "line seven<br/>line eight</div></body></rml>",
         "ui_clip.png");
    EXPECT_TRUE(Near(raster->Pixel(60, 50), 0, 192, 0));       // inside the clip
    // The clip box ends at x 110, while the wide child would reach 330 if it were not cut.
    EXPECT_TRUE(Near(raster->Pixel(115, 50), 24, 24, 32));     // clipped away
    // Inside the overlap, which covers x 170 to 210 and y 40 to 80.
    EXPECT_TRUE(Near(raster->Pixel(200, 60), 255, 0, 0));      // z-index 2 over 1
    // Inside the blue box but outside the red one, so this shows that the lower box is drawn at
    // all.
    EXPECT_TRUE(Near(raster->Pixel(220, 90), 0, 0, 255));
}

TEST_F(PictureTest, FormControls)
{
    // No pixels are checked; the test passes once the picture is written, and judging it is left
    // to a person.
    Draw("<rml><head><style>body { margin: 8px; font-size: 14px; } p { margin: 4px 0; }"
         "button { background-color: #405080; border: 1px solid #8090c0; padding: 2px 8px; width: auto; height: auto; }"
         "</style></head><body>"
         "<p>Name <input type=\"text\" value=\"Player\"/></p>"
         "<p>Pass <input type=\"password\" value=\"abc\"/></p>"
         "<p><input type=\"checkbox\" checked=\"\"/> Show FPS <input type=\"checkbox\"/> Off</p>"
         "<p>Volume <input type=\"range\" min=\"0\" max=\"10\" value=\"7\"/></p>"
         "<p>Mode <select><option>Deathmatch</option><option>Team</option></select></p>"
         "<p><button>OK</button> <button>Cancel</button></p></body></rml>",
         "ui_controls.png");
}

TEST_F(PictureTest, ComparisonFindsAChangedPicture)
{
    Draw("<rml><body style=\"margin:0\"><div style=\"width:100px;height:100px;background-color:#ff8000\"/></body></rml>",
         "ui_compare_a.png");
    const std::string a = ArtifactPath("ui_compare_a.png"), b = ArtifactPath("ui_compare_b.png");
    // A picture compared with itself must match in full, which sets the baseline for the changed
    // one.
    const PictureComparison same = ComparePictures(a, a, 8);
    EXPECT_TRUE(same.readable);
    EXPECT_EQ(same.matching, 1.0);
    // The same document drawn with red and blue swapped differs where the box is.
    Show("<rml><body style=\"margin:0\"><div style=\"width:100px;height:100px;background-color:#0080ff\"/></body></rml>");
    // Drawn by hand instead of with Draw, so that a failed save ends the test before the
    // comparison reads the file.
    raster->Clear(Colourb{24, 24, 32, 255});
    context->Render();
    ASSERT_TRUE(raster->SavePNG(b));
    const PictureComparison swapped = ComparePictures(a, b, 8, ArtifactPath("ui_compare_diff.png"));
    // Only the 100 by 100 box differs, 10000 of 76800 pixels, so about 0.87 of the picture still
    // matches.
    EXPECT_NEAR(swapped.matching, 1.0 - 100.0 * 100.0 / (320.0 * 240.0), 0.001);
    // A missing file is reported through the readable flag, not as a picture that matches nothing.
    EXPECT_FALSE(ComparePictures(a, "no such picture.png", 8).readable);
}

// Four players with coloured names, as a scoreboard shows them.
class Players : public ZEL::Core::DataSource
{
public:
    Players() : DataSource("pictureplayers") {}
    // Fills the cells in the order the grid asks for its columns. Any column other than "name"
    // gets a falling score: 20, 15, 10 and 5 for rows 0 to 3.
    void GetRow(std::vector<String>& row, const String&, int index, const std::vector<String>& columns) override
    {
        // One name per row, so this array and GetNumRows have to change together. The first two
        // contain a tag and an entity, to show that cell text is read as markup.
        static const char* NAMES[] = {"<span style=\"color: rgba(255, 64, 64, 255)\">Red Fox</span>", "Blue &amp; Co",
                                      "Gr\xC3\xBCn", "Yellow"};
        row.clear();
        for (const String& c : columns)
            row.push_back(c == "name" ? String(NAMES[index]) : String(std::to_string((4 - index) * 5).c_str()));
    }
    int GetNumRows(const String&) override { return 4; }
};

TEST_F(PictureTest, OpenSelectAndDataGrid)
{
    Players players;
    Show("<rml><head><style>body { margin: 8px; font-size: 13px; } datagrid { width: 200px; margin-top: 8px; }"
         "datagridheader { background-color: #404870; } datagridrow { height: 18px; }"
         "datagridcell, datagridcolumn { padding-left: 4px; box-sizing: border-box; }</style></head><body>"
         "<select id=\"s\"><option>Deathmatch</option><option>Team deathmatch</option>"
         "<option>Capture the flag</option></select>"
         "<datagrid source=\"pictureplayers.x\"><col fields=\"name\" width=\"70%\">Name</col>"
         "<col fields=\"frags\" width=\"30%\">Frags</col></datagrid></body></rml>");
    // Opens the list. The Update after it lays out the options, whose positions are read below.
    ClickAt("s");
    context->Update();
    std::vector<Element*> options;
    ById("s")->GetElementsByTagName(options, "option");
    // Stops the test here if the list is incomplete, since the second option is used next.
    ASSERT_EQ(options.size(), 3u);
    // Points a little inside the second option so that it is drawn hovered; another Update applies
    // that state before drawing.
    context->ProcessMouseMove((int)options[1]->GetAbsoluteLeft() + 20, (int)options[1]->GetAbsoluteTop() + 4, 0);
    context->Update();
    raster->Clear(Colourb{24, 24, 32, 255});
    context->Render();
    EXPECT_TRUE(raster->SavePNG(ArtifactPath("ui_select_grid.png")));
}
}
}
}
