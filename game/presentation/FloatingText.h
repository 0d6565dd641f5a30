// A one-colour text caption in the 3-D scene, always turned towards the camera drawing it.
#pragma once

#include <OgreAxisAlignedBox.h>
#include <OgreColourValue.h>
#include <OgreFont.h>
#include <OgreMaterial.h>
#include <OgreMovableObject.h>
#include <OgreRenderOperation.h>
#include <OgreRenderable.h>

#include <string>

// Builds its own quads from a font's glyphs: six vertices per drawn character in two vertex
// buffers (position and texture coordinates; one packed colour). Setters only mark the
// geometry or the colours; the next render rebuilds them. It draws with a private copy of the
// font's material named name + "Material", so names must be unique among these texts.
class FloatingText : public Ogre::MovableObject, public Ogre::Renderable
{
public:
    // Throws an engine exception on an empty name or caption, and when the font is missing.
    FloatingText(const std::string& name, const std::string& caption, const std::string& fontName,
                 float characterHeight, const Ogre::ColourValue& colour);
    ~FloatingText() override;

    void setFontName(const std::string& fontName);
    // A byte string, one glyph per byte; a line feed starts a new line.
    void setCaption(const std::string& caption);
    void setColor(const Ogre::ColourValue& colour);
    // Horizontal 0 left, 1 centre; vertical 0 below, 1 above, 2 centre.
    void setTextAlignment(int horizontal, int vertical);
    // A world-space offset from the node; only its height is used.
    void setPositionOffset(const Ogre::Vector3& offset);
    // An offset along the camera's axes.
    void setViewOffset(const Ogre::Vector3& offset);

    const std::string& getCaption() const { return caption; }
    const Ogre::ColourValue& getColor() const { return colour; }
    const std::string& getFontName() const { return fontName; }

    // The vertex data of the last built geometry (null while the caption is empty).
    const Ogre::VertexData* getVertexData() const { return renderOperation.vertexData; }
    // How often the quads and the colours have been written; for tests and measurements.
    unsigned getGeometryBuilds() const { return geometryBuilds; }
    unsigned getColourWrites() const { return colourWrites; }

    // Movable object.
    const Ogre::String& getMovableType() const override;
    void _notifyCurrentCamera(Ogre::Camera* camera) override;
    const Ogre::AxisAlignedBox& getBoundingBox() const override;
    Ogre::Real getBoundingRadius() const override;
    void _updateRenderQueue(Ogre::RenderQueue* queue) override;
    void visitRenderables(Ogre::Renderable::Visitor* visitor, bool debugRenderables = false) override;

    // Renderable.
    const Ogre::MaterialPtr& getMaterial() const override;
    void getRenderOperation(Ogre::RenderOperation& op) override;
    void getWorldTransforms(Ogre::Matrix4* xform) const override;
    Ogre::Real getSquaredViewDepth(const Ogre::Camera* camera) const override;
    const Ogre::LightList& getLights() const override;

private:
    void RemoveMaterialCopy();
    void UpdateIfNeeded();
    void BuildGeometry();
    void WriteColours();

    std::string fontName;
    std::string caption;
    int horizontalAlignment = 0;
    int verticalAlignment = 0;
    Ogre::ColourValue colour;
    Ogre::RenderOperation renderOperation;
    Ogre::AxisAlignedBox boundingBox;
    Ogre::LightList lights;
    float characterHeight;
    float spaceWidth = 0;
    bool needsGeometry = true;
    bool needsColours = true;
    bool onTop = false;
    float radius = 0;
    Ogre::Vector3 positionOffset = Ogre::Vector3::ZERO;
    Ogre::Vector3 viewOffset = Ogre::Vector3::ZERO;
    Ogre::Camera* camera = nullptr;
    Ogre::FontPtr font;
    Ogre::MaterialPtr material;
    size_t vertexCapacity = 0;   // vertices the bound buffers hold
    unsigned geometryBuilds = 0;
    unsigned colourWrites = 0;
};
