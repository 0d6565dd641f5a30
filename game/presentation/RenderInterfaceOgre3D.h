// The UI library's renderer on the engine: geometry in static buffers, textures in the
// texture manager, drawn in the 2-D state of two prepared passes.
#pragma once

#include "presentation/ScreenStamp.h"
#include "ui/Core.h"

#include <OgreCommon.h>
#include <OgreMaterial.h>
#include <OgreMatrix4.h>

namespace Ogre
{
class Pass;
class RenderSystem;
class SceneManager;
}

// Draws the library's geometry inside the engine's render of the main viewport. The 2-D state
// (projection of the window in pixels with y down, identity view, no lighting, depth or fog,
// clockwise triangles culled, blending by source alpha, texels of unit 0 clamped and filtered
// linearly, fragments of alpha 0 rejected) lives in two passes, textured and untextured, which
// the scene manager applies with each draw. Created by CRocketInterface before the library
// starts and released after it shut down.
class RenderInterfaceOgre3D : public ui::RenderInterface
{
public:
    RenderInterfaceOgre3D(unsigned int width, unsigned int height);
    ~RenderInterfaceOgre3D() override;

    void RenderGeometry(ui::Vertex* vertices, int numVertices, int* indices, int numIndices,
                        ui::TextureHandle texture, const ui::Vector2f& translation) override;
    ui::CompiledGeometryHandle CompileGeometry(ui::Vertex* vertices, int numVertices, int* indices, int numIndices,
                                               ui::TextureHandle texture) override;
    void RenderCompiledGeometry(ui::CompiledGeometryHandle geometry, const ui::Vector2f& translation) override;
    void ReleaseCompiledGeometry(ui::CompiledGeometryHandle geometry) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    bool LoadTexture(ui::TextureHandle& texture, ui::Vector2i& dimensions, const ui::String& source) override;
    bool GenerateTexture(ui::TextureHandle& texture, const unsigned char* source,
                         const ui::Vector2i& dimensions) override;
    void ReleaseTexture(ui::TextureHandle texture) override;
    float GetHorizontalTexelOffset() override;
    float GetVerticalTexelOffset() override;

    // The draws that follow go through this scene manager into its current viewport, with the
    // projection of a window of this size.
    void PrepareUiRenderState(Ogre::SceneManager* sceneManager, unsigned int width, unsigned int height);
    // Pixel (0, 0) at the top-left corner, y growing downwards, z kept at 0.
    static Ogre::Matrix4 MakeUiProjection(unsigned int width, unsigned int height);

    // Between these two the draws and scissor changes draw nothing: they are folded into a
    // stamp that differs whenever the picture they would make may differ (each compiled
    // geometry counts by a serial number never reused, immediate geometry by its vertices).
    void BeginStamp();
    struct Stamp
    {
        unsigned long long value = 0;
        bool liveTexture = false;   // a render texture was drawn: its content changes unseen
    };
    Stamp EndStamp();

    // The prepared state, for checks.
    const Ogre::Pass* GetTexturedPass() const { return texturedPass; }
    const Ogre::Pass* GetUntexturedPass() const { return untexturedPass; }
    Ogre::Rect GetScissorRect() const { return Ogre::Rect(scissorLeft, scissorTop, scissorRight, scissorBottom); }
    bool IsScissorEnabled() const { return scissorEnabled; }
    int GetGeneratedTextures() const { return generatedTextures; }

private:
    struct CompiledGeometry;
    void ApplyScissor();

    Ogre::RenderSystem* renderSystem = nullptr;
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::MaterialPtr texturedMaterial;
    Ogre::MaterialPtr untexturedMaterial;
    Ogre::Pass* texturedPass = nullptr;
    Ogre::Pass* untexturedPass = nullptr;
    Ogre::Matrix4 projection;
    long scissorLeft = 0, scissorTop = 0, scissorRight = 0, scissorBottom = 0;
    bool scissorEnabled = false;
    int generatedTextures = 0;
    unsigned long long nextGeometrySerial = 1;
    bool stamping = false;
    ScreenStamp fold;            // of the draws since BeginStamp
    bool liveTexture = false;    // of the draws since BeginStamp
};
