// Text drawn by the engine in a real window on a virtual display: the coloured overlay text
// area read back pixel by pixel, its measured width, and the camera-facing scene text's
// geometry, colour writes, rebuilds and failures.
#include "TestPicture.h"

#include "presentation/ColourCodeTextArea.h"
#include "presentation/FloatingText.h"

#include <Ogre.h>
#include <OgreFontManager.h>
#include <OgreOverlay.h>
#include <OgreOverlayContainer.h>
#include <OgreOverlayManager.h>
#include <OgreOverlaySystem.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#ifndef TARN_RUN_DIR
#error "TARN_RUN_DIR must name the build's run directory"
#endif

namespace
{
const char* const kFont = "SceneTextFont";
const int kWidth = 400, kHeight = 200;

Ogre::DisplayString Bytes(const std::string& bytes)
{
    Ogre::DisplayString caption;
    for (const char c : bytes)
        caption.push_back(static_cast<Ogre::DisplayString::code_point>(static_cast<unsigned char>(c)));
    return caption;
}

// The engine with a window, the overlay system, the coloured text area's factory and a
// TrueType font; a camera looking down -Z from the origin over black.
class SceneTextWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        logs = new Ogre::LogManager();
        logs->createLog("scene-text.log", true, false, true);
        root = new Ogre::Root(std::string(TARN_RUN_DIR) + "/plugins.cfg", "", "");
        Ogre::RenderSystem* renderSystem = root->getRenderSystemByName("OpenGL Rendering Subsystem");
        ASSERT_NE(renderSystem, nullptr);
        renderSystem->setConfigOption("Full Screen", "No");
        renderSystem->setConfigOption("VSync", "No");
        renderSystem->setConfigOption("FSAA", "0");
        root->setRenderSystem(renderSystem);
        root->initialise(false);
        window = root->createRenderWindow("scene text", kWidth, kHeight, false);
        overlaySystem = new Ogre::OverlaySystem();
        RegisterColourCodeTextAreaFactory();
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation("/usr/share/fonts/truetype/dejavu", "FileSystem", Ogre::RGN_DEFAULT);
        groups.initialiseAllResourceGroups();
        Ogre::FontPtr font = Ogre::FontManager::getSingleton().create(kFont, Ogre::RGN_DEFAULT);
        font->setType(Ogre::FT_TRUETYPE);
        font->setSource("DejaVuSans.ttf");
        font->setTrueTypeSize(32);
        font->setTrueTypeResolution(96);
        font->addCodePointRange(Ogre::Font::CodePointRange(32, 255));
        font->load();

        scene = root->createSceneManager();
        scene->addRenderQueueListener(overlaySystem);
        camera = scene->createCamera("SceneTextCamera");
        camera->setNearClipDistance(0.1f);
        camera->setAspectRatio(float(kWidth) / kHeight);
        scene->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
        Ogre::Viewport* viewport = window->addViewport(camera);
        viewport->setBackgroundColour(Ogre::ColourValue::Black);
        viewport->setOverlaysEnabled(true);
    }
    static void TearDownTestSuite()
    {
        delete overlaySystem;   // before the root
        overlaySystem = nullptr;
        delete root;
        root = nullptr;
        delete logs;
        logs = nullptr;
    }

    static void Render() { root->renderOneFrame(); }

    // The frame drawn now, read from the back buffer before any swap.
    static Ogre::Image Picture()
    {
        window->update(false);
        Ogre::Image image(Ogre::PF_BYTE_RGB, kWidth, kHeight);
        window->copyContentsToMemory(image.getPixelBox(), Ogre::RenderTarget::FB_BACK);
        return image;
    }

    // Keeps a picture under TARN_TEST_ARTIFACTS for people to look at.
    static void Keep(Ogre::Image image, const std::string& name)
    {
        const char* keep = std::getenv("TARN_TEST_ARTIFACTS");
        if (keep && *keep)
            image.save((std::filesystem::path(keep) / name).string());
    }

    static inline Ogre::LogManager* logs = nullptr;
    static inline Ogre::Root* root = nullptr;
    static inline Ogre::RenderWindow* window = nullptr;
    static inline Ogre::OverlaySystem* overlaySystem = nullptr;
    static inline Ogre::SceneManager* scene = nullptr;
    static inline Ogre::Camera* camera = nullptr;
};

// A coloured text area in its own overlay, 40 pixels high at (10, 60).
ColourCodeTextArea* ShowColouredText(const std::string& name, const std::string& caption)
{
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    Ogre::Overlay* overlay = overlays.create(name);
    auto* panel = static_cast<Ogre::OverlayContainer*>(overlays.createOverlayElement("Panel", name + "/Panel"));
    panel->setMetricsMode(Ogre::GMM_PIXELS);
    panel->setDimensions(kWidth, kHeight);
    auto* text = static_cast<ColourCodeTextArea*>(overlays.createOverlayElement("ColourCodeTextArea", name + "/Text"));
    text->setMetricsMode(Ogre::GMM_PIXELS);
    text->setPosition(10, 60);
    text->setFontName(kFont);
    text->setCharHeight(40);
    text->setCaption(Bytes(caption));
    panel->addChild(text);
    overlay->add2D(panel);
    overlay->show();
    return text;
}

void RemoveOverlay(const std::string& name)
{
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    overlays.destroy(name);
    overlays.destroyOverlayElement(name + "/Text");
    overlays.destroyOverlayElement(name + "/Panel");
}

enum class Hue { NONE, RED, WHITE, OTHER };

// Lit pixels by hue: red is (1, 0.25, 0.25) scaled by the glyph's coverage, white is grey.
Hue HueAt(const Ogre::Image& image, unsigned x, unsigned y)
{
    const Ogre::ColourValue c = image.getColourAt(x, y, 0);
    if (c.r < 0.35f)
        return Hue::NONE;
    if (c.g < 0.45f * c.r && c.b < 0.45f * c.r)
        return Hue::RED;
    if (c.g > 0.8f * c.r && c.b > 0.8f * c.r)
        return Hue::WHITE;
    return Hue::OTHER;
}

// The lit columns' extent.
struct Extent
{
    int low = 1 << 30, high = -1;
    void Add(int x) { low = std::min(low, x), high = std::max(high, x); }
};
}

// Catches a colour list out of step with the quads the engine draws: with a quad for the
// space or none skipped, "w" would take red, or "d" white.
TEST_F(SceneTextWindowTest, ColourCodedCaptionDrawsRedThenWhite)
{
    ShowColouredText("Colours", "^2red ^0white");
    const Ogre::Image image = Picture();
    Keep(image, "colour-codes-red-white.png");
    Extent red, white;
    int redCount = 0, whiteCount = 0, other = 0;
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            switch (HueAt(image, x, y))
            {
            case Hue::RED: red.Add(int(x)), ++redCount; break;
            case Hue::WHITE: white.Add(int(x)), ++whiteCount; break;
            case Hue::OTHER: ++other; break;
            case Hue::NONE: break;
            }
    RemoveOverlay("Colours");
    EXPECT_GT(redCount, 150) << "the word red is not drawn red";
    EXPECT_GT(whiteCount, 250) << "the word white is not drawn white";
    EXPECT_LT(red.high, white.low) << "red and white glyphs overlap: a character took the wrong colour";
    EXPECT_LT(other, (redCount + whiteCount) / 20) << "glyphs of other colours";
}

// The colours of the glyphs from left to right ("R" red, "W" white): each run of lit columns
// of one hue, runs split by unlit columns.
std::string GlyphColours(const Ogre::Image& image)
{
    std::string runs;
    char last = 0;
    for (unsigned x = 0; x < kWidth; ++x)
    {
        int red = 0, white = 0;
        for (unsigned y = 0; y < kHeight; ++y)
        {
            const Hue hue = HueAt(image, x, y);
            red += hue == Hue::RED;
            white += hue == Hue::WHITE;
        }
        const char column = red > white ? 'R' : white > red ? 'W' : 0;
        if (column && column != last)
            runs += column;
        last = column;
    }
    return runs;
}

// Catches a colour list out of step with the engine's quads: a colour recorded for a space
// gives the glyphs after it the colours meant for the ones before ("RRR", "RWW").
TEST_F(SceneTextWindowTest, EachGlyphTakesItsCodesColour)
{
    const std::pair<std::string, std::string> cases[] = {{"^2a b^0c", "RRW"}, {"^2i^0 i ^2i", "RWR"}};
    for (const auto& [caption, colours] : cases)
    {
        ShowColouredText("Glyphs", caption);
        const Ogre::Image image = Picture();
        RemoveOverlay("Glyphs");
        EXPECT_EQ(GlyphColours(image), colours) << caption;
    }
}

// Catches the width running past the first line, and a width that is not the drawn one.
TEST_F(SceneTextWindowTest, TextWidthMeasuresTheFirstLineAsDrawn)
{
    ColourCodeTextArea* text = ShowColouredText("Width", "^3ab\ncdef");
    const Ogre::Image image = Picture();
    const float width = text->GetTextWidth();
    Extent drawn;
    for (unsigned y = 60; y < 100; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            if (image.getColourAt(x, y, 0).b > 0.35f)
                drawn.Add(int(x));
    text->setCaption(Bytes("ab"));
    Render();
    const float firstLine = text->GetTextWidth();
    text->setCaption(Bytes("ab cdef"));
    Render();
    const float whole = text->GetTextWidth();
    RemoveOverlay("Width");
    EXPECT_GT(width, 20.0f);
    EXPECT_FLOAT_EQ(width, firstLine);
    EXPECT_GT(whole, width * 2);
    ASSERT_GE(drawn.high, 0) << "nothing drawn";
    EXPECT_GE(drawn.low, 10);
    EXPECT_LE(drawn.high, 10 + width + 1) << "the glyphs reach past the measured width";
    EXPECT_GE(drawn.high - drawn.low, 0.7f * width) << "the measured width is far wider than the glyphs";
}

// Catches a width measured before the font was first drawn, when the font has not loaded and
// has no glyph sizes yet: every glyph would count as wide as it is high.
TEST_F(SceneTextWindowTest, TextWidthIsTheSameBeforeTheFontIsFirstDrawn)
{
    Ogre::FontPtr late = Ogre::FontManager::getSingleton().create("LateFont", Ogre::RGN_DEFAULT);
    late->setType(Ogre::FT_TRUETYPE);
    late->setSource("DejaVuSans.ttf");
    late->setTrueTypeSize(32);
    late->setTrueTypeResolution(96);
    late->addCodePointRange(Ogre::Font::CodePointRange(32, 255));
    Render();   // the overlays learn the viewport's size; no text is drawn yet
    ColourCodeTextArea* text = ShowColouredText("Early", "^2Wide ^1and narrow: il");
    text->setFontName("LateFont");
    const float early = text->GetTextWidth();
    Render();
    const float drawn = text->GetTextWidth();
    RemoveOverlay("Early");
    EXPECT_GT(drawn, 20.0f);
    EXPECT_FLOAT_EQ(early, drawn);
}

// The scene text: geometry, colour writes and rebuilds.
namespace
{
float GlyphWidth(char c, float h)
{
    return Ogre::FontManager::getSingleton().getByName(kFont)->getGlyphAspectRatio(static_cast<unsigned char>(c)) * h *
           2.0f;
}
}

TEST_F(SceneTextWindowTest, OneSpaceDrawsNothingAndHasAnEmptyBox)
{
    FloatingText text("OneSpace", " ", kFont, 1.0f, Ogre::ColourValue::White);
    ASSERT_NE(text.getVertexData(), nullptr);
    EXPECT_EQ(text.getVertexData()->vertexCount, 0u);
    EXPECT_TRUE(text.getBoundingBox().isNull());
    EXPECT_EQ(text.getBoundingRadius(), 0.0f);
    EXPECT_EQ(text.getMovableType(), "FloatingText");
}

// Catches centring on the wrong point or by the wrong width, and a second line not 2h lower.
TEST_F(SceneTextWindowTest, CentredTextAndLineBreaksHaveTheirBounds)
{
    const float h = 1.5f;
    FloatingText centred("Centred", "ab", kFont, h, Ogre::ColourValue::White);
    centred.setTextAlignment(1, 0);
    Ogre::RenderOperation op;
    centred.getRenderOperation(op);
    const float width = GlyphWidth('a', h) + GlyphWidth('b', h);
    const Ogre::AxisAlignedBox& box = centred.getBoundingBox();
    EXPECT_EQ(op.vertexData->vertexCount, 12u);
    EXPECT_FLOAT_EQ(box.getMinimum().x, -1 - width / 2);
    EXPECT_FLOAT_EQ(box.getMaximum().x, -1 + width / 2);
    EXPECT_FLOAT_EQ(box.getMaximum().y, 1);
    EXPECT_FLOAT_EQ(box.getMinimum().y, 1 - 2 * h);
    EXPECT_FLOAT_EQ(box.getMinimum().z, -1);
    EXPECT_NEAR(centred.getBoundingRadius(), box.getMinimum().length(), 1e-5f);

    FloatingText lines("Lines", "ab\nc d", kFont, h, Ogre::ColourValue::White);
    lines.getRenderOperation(op);
    EXPECT_EQ(op.vertexData->vertexCount, 6u * 4u) << "the line feed or the space took vertices";
    EXPECT_FLOAT_EQ(lines.getBoundingBox().getMaximum().y, 1);
    EXPECT_FLOAT_EQ(lines.getBoundingBox().getMinimum().y, 1 - 4 * h);
    EXPECT_FLOAT_EQ(lines.getBoundingBox().getMinimum().x, -1);
}

// Catches colours rewritten for an equal colour, or rebuilt eagerly or more than once.
TEST_F(SceneTextWindowTest, WritesHappenOnceAtTheNextRender)
{
    FloatingText text("Lazy", "name", kFont, 1.0f, Ogre::ColourValue(1, 1, 1, 0.75f));
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, -20));
    node->attachObject(&text);
    Render();
    const unsigned builds = text.getGeometryBuilds(), writes = text.getColourWrites();
    text.setColor(Ogre::ColourValue(1, 1, 1, 0.75f));
    Render();
    EXPECT_EQ(text.getColourWrites(), writes) << "an equal colour was written again";
    text.setColor(Ogre::ColourValue(1, 0.5f, 0.5f, 0.75f));
    EXPECT_EQ(text.getColourWrites(), writes);
    Render();
    EXPECT_EQ(text.getColourWrites(), writes + 1);
    EXPECT_EQ(text.getGeometryBuilds(), builds);
    text.setCaption("other");
    text.setCaption("other");
    EXPECT_EQ(text.getGeometryBuilds(), builds) << "built before the render";
    Render();
    Render();
    EXPECT_EQ(text.getGeometryBuilds(), builds + 1);
    EXPECT_EQ(text.getVertexData()->vertexCount, 30u);
    node->detachAllObjects();
    scene->destroySceneNode(node);
}

// Catches a zero-sized buffer, or a queued render of nothing, for an emptied caption.
TEST_F(SceneTextWindowTest, AnEmptiedCaptionDrawsNothing)
{
    Render();
    const size_t nothing = window->getStatistics().triangleCount;
    FloatingText text("Emptied", "gone", kFont, 1.0f, Ogre::ColourValue::White);
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, -20));
    node->attachObject(&text);
    Render();
    EXPECT_EQ(window->getStatistics().triangleCount, nothing + 8);
    text.setCaption("");
    Render();
    EXPECT_EQ(text.getVertexData(), nullptr);
    EXPECT_TRUE(text.getBoundingBox().isNull());
    EXPECT_EQ(window->getStatistics().triangleCount, nothing);
    text.setCaption("back");
    Render();
    ASSERT_NE(text.getVertexData(), nullptr);
    EXPECT_EQ(text.getVertexData()->vertexCount, 24u);
    EXPECT_EQ(window->getStatistics().triangleCount, nothing + 8);
    node->detachAllObjects();
    scene->destroySceneNode(node);
}

TEST_F(SceneTextWindowTest, ConstructionFailuresAndTheMaterialCopy)
{
    struct Case
    {
        std::string name, caption, font, description, source;
    };
    const Case cases[] = {
        {"", "x", kFont, "Trying to create FloatingText without name", "FloatingText::FloatingText"},
        {"NoCaption", "", kFont, "Trying to create FloatingText without caption", "FloatingText::FloatingText"},
        {"NoFont", "x", "Missing", "Could not find font Missing", "FloatingText::setFontName"},
    };
    for (const Case& c : cases)
    {
        try
        {
            FloatingText text(c.name, c.caption, c.font, 1.0f, Ogre::ColourValue::White);
            ADD_FAILURE() << c.description;
        }
        catch (const Ogre::Exception& e)
        {
            EXPECT_EQ(e.getDescription(), c.description);
            EXPECT_EQ(e.getSource(), c.source);
        }
    }
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists("NoFontMaterial", Ogre::RGN_DEFAULT));
    {
        FloatingText first("Tag-1", "a", kFont, 1.0f, Ogre::ColourValue::White);
        FloatingText second("Tag-2", "b", kFont, 1.0f, Ogre::ColourValue::White);
        EXPECT_EQ(first.getMaterial()->getName(), "Tag-1Material");
        EXPECT_EQ(second.getMaterial()->getName(), "Tag-2Material");
        EXPECT_FALSE(first.getMaterial()->getTechnique(0)->getPass(0)->getDepthWriteEnabled());
    }
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists("Tag-1Material", Ogre::RGN_DEFAULT));
}

// A red, centred text in front of the camera is drawn red; the picture is kept.
TEST_F(SceneTextWindowTest, SceneTextFacesTheCameraInItsColour)
{
    FloatingText text("Facing", "Bot 7", kFont, 1.0f, Ogre::ColourValue(1, 0.25f, 0.25f, 1));
    text.setTextAlignment(1, 2);
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(1, -1, -12));
    node->attachObject(&text);
    const Ogre::Image image = Picture();
    Keep(image, "scene-text-red.png");
    node->detachAllObjects();
    scene->destroySceneNode(node);
    int red = 0, other = 0;
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
        {
            const Hue hue = HueAt(image, x, y);
            red += hue == Hue::RED;
            other += hue == Hue::WHITE || hue == Hue::OTHER;
        }
    EXPECT_GT(red, 100);
    EXPECT_LT(other, red / 20);
}
