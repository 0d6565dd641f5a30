// The colour-coded overlay text area and its factory.
#include "presentation/ColourCodeTextArea.h"

#include <OgreHardwareBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreOverlayManager.h>

#include <string>

namespace
{
// The text area keeps its vertex colours in the second vertex buffer.
const unsigned short kColourBinding = 1;

const Ogre::String kTypeName = "ColourCodeTextArea";

using CodePoint = Ogre::DisplayString::code_point;

// Characters the text area lays out without a quad: the space and the line breaks
// (carriage return, line feed and next-line).
bool DrawsNoQuad(CodePoint c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == 0x85;
}

bool IsLineBreak(CodePoint c)
{
    return c == '\n' || c == '\r' || c == 0x85;
}

bool IsCodeDigit(CodePoint c)
{
    return c >= '0' && c <= '8';
}
}

ColourCodeTextArea::ColourCodeTextArea(const Ogre::String& name) : Ogre::TextAreaOverlayElement(name) {}

ColourCodeTextArea::~ColourCodeTextArea() = default;

Ogre::ColourValue ColourCodeTextArea::IndexColour(int index)
{
    switch (index)
    {
    case 2: return Ogre::ColourValue(1, 0.25f, 0.25f);
    case 3: return Ogre::ColourValue(0.5f, 0.5f, 1);
    case 4: return Ogre::ColourValue(0.25f, 1, 0.25f);
    case 5: return Ogre::ColourValue(0.94f, 0.77f, 0.11f);
    case 6: return Ogre::ColourValue(1, 1, 0);
    case 7: return Ogre::ColourValue(0, 1, 1);
    case 8: return Ogre::ColourValue(1, 0, 1);
    default: return Ogre::ColourValue::White;
    }
}

void ColourCodeTextArea::setCaption(const Ogre::DisplayString& caption)
{
    // A code pushes its colour; "^0" returns to the colour of the enclosing code, or white.
    colourIndices.clear();
    std::vector<int> stack;
    int current = 1;
    std::basic_string<CodePoint> visible;
    const size_t length = caption.size();
    for (size_t i = 0; i < length; ++i)
    {
        const CodePoint c = caption[i];
        if (c == '^' && i + 1 < length && IsCodeDigit(caption[i + 1]))
        {
            const int digit = caption[i + 1] - '0';
            if (digit != 0)
                stack.push_back(digit);
            else if (!stack.empty())
                stack.pop_back();
            current = digit != 0 ? digit : stack.empty() ? 1 : stack.back();
            ++i;
            continue;
        }
        visible.push_back(c);
        if (!DrawsNoQuad(c))
            colourIndices.push_back(current);
    }
    Ogre::TextAreaOverlayElement::setCaption(Ogre::DisplayString(visible.data(), visible.size()));
    if (mInitialised)
        updateColours();
}

void ColourCodeTextArea::updateColours()
{
    if (!mRenderOp.vertexData || !mRenderOp.vertexData->vertexBufferBinding->isBufferBound(kColourBinding))
        return;
    const Ogre::VertexElement* element =
        mRenderOp.vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_DIFFUSE);
    const Ogre::VertexElementType type = element ? element->getType() : Ogre::VET_UBYTE4_NORM;
    Ogre::uint32 top = Ogre::VertexElement::convertColourValue(mColourTop, type);
    Ogre::uint32 bottom = Ogre::VertexElement::convertColourValue(mColourBottom, type);

    const Ogre::HardwareVertexBufferSharedPtr& buffer =
        mRenderOp.vertexData->vertexBufferBinding->getBuffer(kColourBinding);
    const size_t slots = std::min(mAllocSize, buffer->getNumVertices() / 6);
    Ogre::HardwareBufferLockGuard lock(buffer.get(), Ogre::HardwareBuffer::HBL_DISCARD);
    Ogre::uint32* out = static_cast<Ogre::uint32*>(lock.pData);
    for (size_t i = 0; i < slots; ++i)
    {
        // Slots past the drawn characters keep the last colour written.
        if (i < colourIndices.size())
            top = bottom = Ogre::VertexElement::convertColourValue(IndexColour(colourIndices[i]), type);
        // The text area's vertex order of one quad.
        *out++ = top;
        *out++ = bottom;
        *out++ = top;
        *out++ = top;
        *out++ = bottom;
        *out++ = bottom;
    }
}

float ColourCodeTextArea::GetTextWidth(const Ogre::OverlayElement* element)
{
    const auto* coloured = dynamic_cast<const ColourCodeTextArea*>(element);
    return coloured ? coloured->GetTextWidth() : 0.0f;
}

float ColourCodeTextArea::GetTextWidth() const
{
    const Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    const float viewportWidth = static_cast<float>(overlays.getViewportWidth());
    const float viewportHeight = static_cast<float>(overlays.getViewportHeight());
    if (!mFont || viewportWidth <= 0 || viewportHeight <= 0)
        return 0;
    // The sizes the text area lays out with, relative to the screen's height.
    float charHeight = mCharHeight;
    float spaceWidth = mSpaceWidth;
    if (mMetricsMode == Ogre::GMM_PIXELS)
    {
        charHeight = mPixelCharHeight / viewportHeight;
        spaceWidth = mPixelSpaceWidth / viewportHeight;
    }
    else if (mMetricsMode == Ogre::GMM_RELATIVE_ASPECT_ADJUSTED)
    {
        charHeight = mPixelCharHeight / 10000.0f;
        spaceWidth = mPixelSpaceWidth / 10000.0f;
    }
    const float aspect = viewportHeight / viewportWidth;
    // A font's glyph sizes are made when it loads, which the text area leaves to its first
    // drawing: until then every glyph would measure as wide as it is high.
    if (!mFont->isLoaded())
        mFont->load();
    if (!mSpaceWidthOverridden)
        spaceWidth = mFont->getGlyphAspectRatio('0') * charHeight * 2.0f * aspect;

    float width = 0;
    for (size_t i = 0; i < mCaption.size(); ++i)
    {
        const CodePoint c = mCaption[i];
        if (IsLineBreak(c))
            break;
        width += c == ' ' ? spaceWidth : mFont->getGlyphAspectRatio(c) * charHeight * 2.0f * aspect;
    }
    return width * viewportWidth / 2.0f;
}

ColourCodeTextAreaFactory::~ColourCodeTextAreaFactory() = default;

Ogre::OverlayElement* ColourCodeTextAreaFactory::createOverlayElement(const Ogre::String& instanceName)
{
    return new ColourCodeTextArea(instanceName);
}

const Ogre::String& ColourCodeTextAreaFactory::getTypeName() const
{
    return kTypeName;
}

ColourCodeTextAreaFactory* RegisterColourCodeTextAreaFactory()
{
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    if (!overlays)
        return nullptr;
    auto* factory = new ColourCodeTextAreaFactory();
    overlays->addOverlayElementFactory(factory);
    return factory;
}
