// Colour codes: the colours a coloured text area gives the characters it draws, the text it
// hands the engine, the byte strings' own stripping, and the element type in overlay scripts.
#include "presentation/ColourCodeTextArea.h"
#include "presentation/UserInterface.h"

#include <Ogre.h>
#include <OgreOverlay.h>
#include <OgreOverlayContainer.h>
#include <OgreOverlayManager.h>
#include <OgreOverlaySystem.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// One character per byte, as the game builds its captions.
Ogre::DisplayString Bytes(const std::string& bytes)
{
    Ogre::DisplayString caption;
    for (const char c : bytes)
        caption.push_back(static_cast<Ogre::DisplayString::code_point>(static_cast<unsigned char>(c)));
    return caption;
}

std::string BytesOf(const Ogre::DisplayString& caption)
{
    std::string bytes;
    for (size_t i = 0; i < caption.size(); ++i)
        bytes.push_back(static_cast<char>(caption[i]));
    return bytes;
}

class ColourCodeTextAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logs.reset(new Ogre::LogManager());
        logs->createLog("colour-codes.log", true, false, true);
        root.reset(new Ogre::Root("", "", ""));
        ASSERT_EQ(RegisterColourCodeTextAreaFactory(), nullptr) << "registered without an overlay manager";
        overlaySystem.reset(new Ogre::OverlaySystem());
        factory = RegisterColourCodeTextAreaFactory();   // the overlay manager owns it
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override
    {
        overlaySystem.reset();
        root.reset();
        logs.reset();
    }

    std::unique_ptr<Ogre::LogManager> logs;
    std::unique_ptr<Ogre::Root> root;
    std::unique_ptr<Ogre::OverlaySystem> overlaySystem;
    ColourCodeTextAreaFactory* factory = nullptr;
};
}

// Catches a colour list out of step with the quads the text area draws (spaces and line
// breaks have none), a code drawn as text, "^0" not returning to the enclosing colour, and
// the byte strings' stripping disagreeing with the element's.
TEST_F(ColourCodeTextAreaTest, OneTableForTheColoursAndTheStrippedText)
{
    struct Case
    {
        std::string caption;
        std::vector<int> colours;
        std::string visible;
    };
    const Case cases[] = {
        {"^2red ^0white", {2, 2, 2, 1, 1, 1, 1, 1}, "red white"},
        {"^2a^3b^0c", {2, 3, 2}, "abc"},
        {"^0x", {1}, "x"},
        {"^9", {1, 1}, "^9"},
        {"ab^", {1, 1, 1}, "ab^"},
        {MakeColorCode(12), {1, 1}, "^<"},
        {"", {}, ""},
        {"^3a\nb c", {3, 3, 3}, "a\nb c"},
        {"^4x\r\ny\x85z", {4, 4, 4}, "x\r\ny\x85z"},
        {"^5\xe9^0!", {5, 1}, "\xe9!"},
    };
    auto* area = static_cast<ColourCodeTextArea*>(
        Ogre::OverlayManager::getSingleton().createOverlayElement("ColourCodeTextArea", "Codes"));
    for (const Case& c : cases)
    {
        area->setCaption(Bytes(c.caption));
        EXPECT_EQ(area->GetColourIndices(), c.colours) << c.caption;
        EXPECT_EQ(BytesOf(area->getCaption()), c.visible) << c.caption;
        EXPECT_EQ(StripColorCodes(c.caption), c.visible) << c.caption;
    }
    EXPECT_EQ(MakeColorCode(3), "^3");
    EXPECT_EQ(MakeColorCode(12), "^<");
    Ogre::OverlayManager::getSingleton().destroyOverlayElement(area);
}

TEST_F(ColourCodeTextAreaTest, TheTableColours)
{
    const Ogre::ColourValue red(1, 0.25f, 0.25f), blue(0.5f, 0.5f, 1), orange(0.94f, 0.77f, 0.11f);
    EXPECT_EQ(ColourCodeTextArea::IndexColour(2), red);
    EXPECT_EQ(ColourCodeTextArea::IndexColour(3), blue);
    EXPECT_EQ(ColourCodeTextArea::IndexColour(5), orange);
    EXPECT_EQ(ColourCodeTextArea::IndexColour(8), Ogre::ColourValue(1, 0, 1));
    for (const int white : {0, 1, 9, 12, -1})
        EXPECT_EQ(ColourCodeTextArea::IndexColour(white), Ogre::ColourValue::White) << white;
}

// Catches the factory missing from the overlay scripts' element types and an element that
// reports a type of its own (the manager finds its destroying factory by that name).
TEST_F(ColourCodeTextAreaTest, OverlayScriptsDeclareColouredTextAreas)
{
    const std::string script = "overlay Coloured\n"
                               "{\n"
                               "    container Panel(Coloured/Panel)\n"
                               "    {\n"
                               "        element ColourCodeTextArea(Coloured/Text)\n"
                               "        {\n"
                               "            caption ^2red ^0white\n"
                               "        }\n"
                               "    }\n"
                               "}\n";
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream("coloured.overlay", const_cast<char*>(script.data()),
                                                          script.size(), false, true));
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    overlays.parseScript(stream, Ogre::RGN_DEFAULT);
    ASSERT_TRUE(overlays.hasOverlayElement("Coloured/Text"));
    auto* text = dynamic_cast<ColourCodeTextArea*>(overlays.getOverlayElement("Coloured/Text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getTypeName(), "TextArea");
    EXPECT_EQ(factory->getTypeName(), "ColourCodeTextArea");
    // The script reader joins a property's words with a space after each.
    std::string caption = BytesOf(text->getCaption());
    Ogre::StringUtil::trim(caption, false, true);
    EXPECT_EQ(caption, "red white");
    EXPECT_EQ(text->GetColourIndices(), (std::vector<int>{2, 2, 2, 1, 1, 1, 1, 1}));
    overlays.destroyAll();
    overlays.destroyAllOverlayElements();
    EXPECT_FALSE(overlays.hasOverlayElement("Coloured/Text"));
}
