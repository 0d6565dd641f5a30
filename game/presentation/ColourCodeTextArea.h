// An overlay text area that draws "^digit" colour codes as colours, and its element factory.
#pragma once

#include <OgreOverlayElementFactory.h>
#include <OgreTextAreaOverlayElement.h>

#include <vector>

// A text area whose caption may carry "^" + digit colour codes: each drawn character takes
// the colour in force, and the codes themselves are not drawn. It reports the engine text
// area's own type name; its factory's type is "ColourCodeTextArea".
class ColourCodeTextArea : public Ogre::TextAreaOverlayElement
{
public:
    explicit ColourCodeTextArea(const Ogre::String& name);
    ~ColourCodeTextArea() override;

    // Keeps the colour of every drawn character and hands the caption without codes to the
    // text area.
    void setCaption(const Ogre::DisplayString& caption) override;

    // Width in pixels of the caption's first line, as the text area lays it out.
    float GetTextWidth() const;
    // The same of any overlay element: 0 for one that is no coloured text area.
    static float GetTextWidth(const Ogre::OverlayElement* element);

    // The colour index of each character the text area draws a quad for, in caption order.
    const std::vector<int>& GetColourIndices() const { return colourIndices; }

    // The colour of a code's index: 2..8 the coloured ones, anything else white.
    static Ogre::ColourValue IndexColour(int index);

protected:
    void updateColours() override;

private:
    std::vector<int> colourIndices;
};

// Makes the "ColourCodeTextArea" elements of overlay scripts and code.
class ColourCodeTextAreaFactory : public Ogre::OverlayElementFactory
{
public:
    ~ColourCodeTextAreaFactory() override;
    Ogre::OverlayElement* createOverlayElement(const Ogre::String& instanceName) override;
    const Ogre::String& getTypeName() const override;
};

// Gives the overlay manager a factory of these elements, before any overlay script is parsed.
// The manager owns the factories it is given and deletes them after its elements. Returns the
// factory, or null when there is no overlay manager (the dedicated server).
ColourCodeTextAreaFactory* RegisterColourCodeTextAreaFactory();
