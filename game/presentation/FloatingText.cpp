// The camera-facing scene text.
#include "presentation/FloatingText.h"

#include <OgreCamera.h>
#include <OgreException.h>
#include <OgreFontManager.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreNode.h>
#include <OgreRenderQueue.h>
#include <OgreTechnique.h>

#include <algorithm>
#include <cmath>

namespace
{
// Turns a caption into textured quads and hands them to the render queue as one renderable.
// Setters that affect the quads or the colour only raise a flag; UpdateIfNeeded does the work when
// the text is queued or its render operation is fetched. Positions and colours sit in separate
// buffers, so a new colour is written without laying out the glyphs again. Facing the camera costs
// no rebuild either: getWorldTransforms takes the rotation from the camera last announced through
// _notifyCurrentCamera.
const unsigned short kPositionBinding = 0;
const unsigned short kColourBinding = 1;
const Ogre::String kMovableType = "FloatingText";

// The glyph of a caption byte.
Ogre::Font::CodePoint Glyph(char c)
{
    // Where char is signed, a byte above 127 would convert to a huge code point; by way of
    // unsigned char, byte 0xE9 becomes 233.
    return static_cast<unsigned char>(c);
}
}

FloatingText::FloatingText(const std::string& name, const std::string& caption, const std::string& fontName,
                           float characterHeight, const Ogre::ColourValue& colour)
    : Ogre::MovableObject(name), caption(caption), colour(colour), characterHeight(characterHeight)
{
    if (name.empty())
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "Trying to create FloatingText without name",
                    "FloatingText::FloatingText");
    if (caption.empty())
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "Trying to create FloatingText without caption",
                    "FloatingText::FloatingText");
    renderOperation.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    renderOperation.useIndexes = false;
    setFontName(fontName);
    // Built at once, not at the first render, so the box and radius are already set when the scene
    // first asks for them.
    BuildGeometry();
}

FloatingText::~FloatingText()
{
    delete renderOperation.vertexData;
    RemoveMaterialCopy();
}

void FloatingText::RemoveMaterialCopy()
{
    if (!material)
        return;
    // The manager may already be gone when a text is destroyed late in shutdown, so its pointer is
    // tested first.
    if (Ogre::MaterialManager* materials = Ogre::MaterialManager::getSingletonPtr())
        materials->remove(material);
    material.reset();
}

void FloatingText::setFontName(const std::string& name)
{
    // The font and material are tested as well as the name, so the first call, made by the
    // constructor, always goes on to load.
    if (name == fontName && font && material)
        return;
    Ogre::FontPtr found = Ogre::FontManager::getSingleton().getByName(name, Ogre::RGN_AUTODETECT);
    // Thrown before any member changes, so a failed switch keeps the previous font and material.
    if (!found)
        OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND, "Could not find font " + name, "FloatingText::setFontName");
    fontName = name;
    font = found;
    font->load();
    // The copy is made again from this font; a material left under its name goes first.
    RemoveMaterialCopy();
    const std::string copyName = mName + "Material";
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    if (materials.resourceExists(copyName, font->getGroup()))
        materials.remove(copyName, font->getGroup());
    // The settings below go on a clone because the font's own material is shared by whatever else
    // draws with that font. The font has to be loaded first, as loading is what creates its
    // material.
    material = font->getMaterial()->clone(copyName);
    if (!material->isLoaded())
        material->load();
    material->setDepthCheckEnabled(!onTop);
    material->setDepthBias(1.0f, 1.0f);
    material->setDepthWriteEnabled(onTop);
    material->setLightingEnabled(false);
    needsGeometry = true;
}

void FloatingText::setCaption(const std::string& text)
{
    if (text == caption)
        return;
    caption = text;
    needsGeometry = true;
}

void FloatingText::setColor(const Ogre::ColourValue& value)
{
    if (value == colour)
        return;
    colour = value;
    needsColours = true;
}

void FloatingText::setTextAlignment(int horizontal, int vertical)
{
    if (horizontal == horizontalAlignment && vertical == verticalAlignment)
        return;
    horizontalAlignment = horizontal;
    verticalAlignment = vertical;
    needsGeometry = true;
}

void FloatingText::setPositionOffset(const Ogre::Vector3& offset)
{
    // No flag is raised: both offsets enter only through getWorldTransforms and never reach the
    // vertices.
    positionOffset = offset;
}

void FloatingText::setViewOffset(const Ogre::Vector3& offset)
{
    viewOffset = offset;
}

void FloatingText::BuildGeometry()
{
    ++geometryBuilds;
    needsGeometry = false;
    boundingBox.setNull();
    radius = 0;
    if (caption.empty())
    {
        // Nothing to draw: no vertex data, and the text is not queued.
        delete renderOperation.vertexData;
        renderOperation.vertexData = nullptr;
        vertexCapacity = 0;
        return;
    }

    // Buffers big enough for the caption are written again; smaller ones are replaced.
    const size_t capacity = 6 * caption.size();
    if (!renderOperation.vertexData || vertexCapacity < capacity)
    {
        delete renderOperation.vertexData;
        Ogre::VertexData* data = new Ogre::VertexData();
        Ogre::VertexDeclaration* declaration = data->vertexDeclaration;
        size_t offset = declaration->addElement(kPositionBinding, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION).getSize();
        declaration->addElement(kPositionBinding, offset, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
        declaration->addElement(kColourBinding, 0, Ogre::VET_UBYTE4_NORM, Ogre::VES_DIFFUSE);
        Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
        data->vertexBufferBinding->setBinding(
            kPositionBinding, buffers.createVertexBuffer(declaration->getVertexSize(kPositionBinding), capacity,
                                                         Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY, false));
        data->vertexBufferBinding->setBinding(
            kColourBinding, buffers.createVertexBuffer(declaration->getVertexSize(kColourBinding), capacity,
                                                       Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY, false));
        renderOperation.vertexData = data;
        vertexCapacity = capacity;
    }
    // The colour buffer may be new or the vertex count may grow, so the colours have to be written
    // again after each layout.
    needsColours = true;
    renderOperation.vertexData->vertexStart = 0;
    renderOperation.vertexData->vertexCount = 0;

    const float h = characterHeight;
    if (spaceWidth == 0)
        spaceWidth = font->getGlyphAspectRatio('A') * h * 2.0f;
    // A line is 2h high. Setting 0 fixes the top at 1 and grows downwards; 1 fixes the bottom at 1
    // - h and grows upwards; 2 spreads both ways about 1 - h/2. With h = 1 and two lines, setting
    // 1 starts at 1 + 1 + 2 = 4 and ends at 0.
    const float verticalOffset = verticalAlignment == 1 ? h : verticalAlignment == 2 ? h / 2.0f : 0.0f;
    float top = 1.0f + verticalOffset;
    top += 2.0f * verticalOffset * static_cast<float>(std::count(caption.begin(), caption.end(), '\n'));
    float left = -1.0f;
    float lineWidth = 0;
    bool newLine = true;
    Ogre::Vector3 low(Ogre::Math::POS_INFINITY), high(Ogre::Math::NEG_INFINITY);
    float largestSquared = 0;

    Ogre::HardwareBufferLockGuard lock(
        renderOperation.vertexData->vertexBufferBinding->getBuffer(kPositionBinding).get(),
        Ogre::HardwareBuffer::HBL_DISCARD);
    float* out = static_cast<float*>(lock.pData);
    size_t vertices = 0;
    // Appends one vertex in the order of the declaration: three position floats, then two texture
    // coordinates. The extents are gathered here because the buffer is write-only and cannot be
    // read back afterwards.
    auto vertex = [&](float x, float y, float u, float v) {
        *out++ = x;
        *out++ = y;
        *out++ = -1.0f;
        *out++ = u;
        *out++ = v;
        const Ogre::Vector3 position(x, y, -1.0f);
        low.makeFloor(position);
        high.makeCeil(position);
        largestSquared = std::max(largestSquared, position.squaredLength());
        ++vertices;
    };
    for (size_t i = 0; i < caption.size(); ++i)
    {
        // Centring needs the width of the whole line before its first glyph is placed, so the line
        // is measured ahead up to the next line feed.
        if (newLine)
        {
            lineWidth = 0;
            for (size_t j = i; j < caption.size() && caption[j] != '\n'; ++j)
                lineWidth += caption[j] == ' ' ? spaceWidth : font->getGlyphAspectRatio(Glyph(caption[j])) * h * 2.0f;
            newLine = false;
        }
        const char c = caption[i];
        if (c == '\n')
        {
            left = -1.0f;
            top -= 2.0f * h;
            newLine = true;
            continue;
        }
        if (c == ' ')
        {
            left += spaceWidth;
            continue;
        }
        const float w = font->getGlyphAspectRatio(Glyph(c)) * h * 2.0f;
        const Ogre::Font::UVRect& uv = font->getGlyphTexCoords(Glyph(c));
        const float x = horizontalAlignment == 1 ? left - lineWidth / 2.0f : left;
        // Two triangles, top left, bottom left, top right and then top right, bottom left, bottom
        // right. Both run counter-clockwise as seen by the camera, and the shared corners are
        // repeated because no index buffer is used.
        vertex(x, top, uv.left, uv.top);
        vertex(x, top - 2.0f * h, uv.left, uv.bottom);
        vertex(x + w, top, uv.right, uv.top);
        vertex(x + w, top, uv.right, uv.top);
        vertex(x, top - 2.0f * h, uv.left, uv.bottom);
        vertex(x + w, top - 2.0f * h, uv.right, uv.bottom);
        left += w;
    }
    lock.unlock();
    // Must be set before WriteColours, which fills exactly this many entries.
    renderOperation.vertexData->vertexCount = vertices;
    // A caption of only spaces and line feeds leaves low and high at their infinite starting
    // values, which make no valid box, so the box stays null.
    if (vertices > 0)
        boundingBox.setExtents(low, high);
    radius = std::sqrt(largestSquared);
    if (needsColours)
        WriteColours();
}

void FloatingText::WriteColours()
{
    // Clearing the flag without vertex data loses nothing: the next build that creates some raises
    // it again.
    needsColours = false;
    if (!renderOperation.vertexData)
        return;
    ++colourWrites;
    const Ogre::uint32 packed = Ogre::VertexElement::convertColourValue(colour, Ogre::VET_UBYTE4_NORM);
    const Ogre::HardwareVertexBufferSharedPtr& buffer =
        renderOperation.vertexData->vertexBufferBinding->getBuffer(kColourBinding);
    Ogre::HardwareBufferLockGuard lock(buffer.get(), Ogre::HardwareBuffer::HBL_DISCARD);
    std::fill_n(static_cast<Ogre::uint32*>(lock.pData), renderOperation.vertexData->vertexCount, packed);
}

void FloatingText::UpdateIfNeeded()
{
    // Geometry comes first because a build writes the colours itself and clears their flag; the
    // second test then catches a change of colour alone.
    if (needsGeometry)
        BuildGeometry();
    if (needsColours)
        WriteColours();
}

const Ogre::String& FloatingText::getMovableType() const
{
    return kMovableType;
}

void FloatingText::_notifyCurrentCamera(Ogre::Camera* current)
{
    Ogre::MovableObject::_notifyCurrentCamera(current);
    // Kept for getWorldTransforms, so that the text turns to each camera as it is announced.
    camera = current;
}

const Ogre::AxisAlignedBox& FloatingText::getBoundingBox() const
{
    return boundingBox;
}

Ogre::Real FloatingText::getBoundingRadius() const
{
    return radius;
}

void FloatingText::_updateRenderQueue(Ogre::RenderQueue* queue)
{
    if (!isVisible())
        return;
    UpdateIfNeeded();
    if (renderOperation.vertexData && renderOperation.vertexData->vertexCount > 0)
        queue->addRenderable(this, mRenderQueueID, 100);
}

void FloatingText::visitRenderables(Ogre::Renderable::Visitor* visitor, bool)
{
    visitor->visit(this, 0, false);
}

const Ogre::MaterialPtr& FloatingText::getMaterial() const
{
    return material;
}

void FloatingText::getRenderOperation(Ogre::RenderOperation& op)
{
    // Brought up to date before the copy, because a rebuild may replace the vertex data. The copy
    // shares the pointer, which this text still owns and deletes.
    if (isVisible())
        UpdateIfNeeded();
    op = renderOperation;
}

void FloatingText::getWorldTransforms(Ogre::Matrix4* xform) const
{
    // Without a camera or a parent node there is nothing to place the text by, and xform is left
    // as it came.
    if (!isVisible() || !camera || !mParentNode)
        return;
    const Ogre::Quaternion rotation = camera->getDerivedOrientation();
    const Ogre::Vector3 position = mParentNode->_getDerivedPosition() + Ogre::Vector3(0, positionOffset.y, 0) +
                                   rotation * viewOffset;
    // The half scale undoes the doubling in BuildGeometry, where a line is 2h high: a
    // characterHeight of 0.5 gives quads 1 high, drawn 0.5 high at node scale 1. The node's own
    // rotation is not used.
    xform->makeTransform(position, mParentNode->_getDerivedScale() * 0.5f, rotation);
}

Ogre::Real FloatingText::getSquaredViewDepth(const Ogre::Camera*) const
{
    // A constant depth means that distance plays no part when this text is sorted among others.
    return 0;
}

const Ogre::LightList& FloatingText::getLights() const
{
    // Nothing in this class fills the list; the material copy has lighting turned off.
    return lights;
}
