// The UI library's host in the client's real window on a virtual display: documents drawn by
// the engine match the software rasteriser's pictures of them, the interface is drawn only
// after the window's overlay queue, the renderer's textures, scissor and prepared state, and
// the lock keys read from the display.
#include "TestPicture.h"
#include "TestRunDirectory.h"

#include "app/Game.h"
#include "app/WindowSystem.h"
#include "presentation/RenderInterfaceOgre3D.h"
#include "presentation/RocketInterface.h"

#include "PictureCompare.h"
#include "SoftwareRenderInterface.h"
#include "ui/Core.h"

#include <Ogre.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

#ifndef TARN_HOST_DOCUMENTS
#error "TARN_HOST_DOCUMENTS must name the host tests' documents"
#endif

namespace
{
// The tests' picture documents beside the game's own in "rocket/".
void AddPictureDocuments(const TestRunDirectory& dir)
{
    std::filesystem::create_directories(dir.File("rocket"));
    for (const auto& entry : std::filesystem::directory_iterator(TARN_HOST_DOCUMENTS))
        if (entry.path().filename().string().rfind("picture_", 0) == 0)
            std::filesystem::copy_file(entry.path(), dir.path / "rocket" / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
}

// The client's window of this size, from its saved renderer settings.
void WriteRenderConfig(const TestRunDirectory& dir, int width, int height)
{
    std::ofstream(dir.File("render.cfg")) << "Render System=OpenGL Rendering Subsystem\n\n"
                                              "[OpenGL Rendering Subsystem]\n"
                                              "Display Frequency=N/A\nFSAA=0\nFixed Pipeline Enabled=Yes\n"
                                              "Full Screen=No\nRTT Preferred Mode=FBO\nVSync=No\n"
                                           << "Video Mode=" << width << " x " << height << "\n"
                                           << "sRGB Gamma Conversion=No\n";
}

// A started client with its window, its scene hidden: the frame shows the interface alone over
// black. The splash that the main menu opens is kept away during the start, so the text pages
// of every picture are made after a test puts its renderer in.
std::unique_ptr<CGame> StartClient()
{
    const std::filesystem::path splash = std::filesystem::path("rocket") / "splash_screen.rml";
    const std::filesystem::path away = std::filesystem::path("rocket") / "splash_screen.rml.away";
    std::filesystem::rename(splash, away);
    std::unique_ptr<CGame> game(new CGame());
    const bool started = game->Setup(false);
    std::filesystem::rename(away, splash);
    if (!started)
        return nullptr;
    Ogre::Viewport* viewport = game->renderWindow->getViewport(0);
    viewport->setVisibilityMask(0);
    viewport->setSkiesEnabled(false);
    viewport->setOverlaysEnabled(false);
    viewport->setBackgroundColour(Ogre::ColourValue::Black);
    // Only the documents a test opens show, without the pointer.
    game->rocketInterface->GetContext()->UnloadAllDocuments();
    game->rocketInterface->GetContext()->ShowMouseCursor(false);
    return game;
}

// Documents every picture is taken of: the tests' own and every game document (not cursors).
std::vector<std::string> PictureDocuments(const TestRunDirectory& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("rocket")))
    {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".rml" && name.rfind("cursor_", 0) != 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Stem(const std::string& name)
{
    return std::filesystem::path(name).stem().string();
}

// Hands every call of the library to the engine's renderer and to the software rasteriser, so
// that one frame of the game's own documents (their scripts run on the live game) is drawn by
// both. Textures and compiled geometry keep a handle of each.
class TeeRenderInterface : public ui::RenderInterface
{
public:
    TeeRenderInterface(ui::RenderInterface& engine, ui::SoftwareRenderInterface& raster)
        : engine(engine), raster(raster)
    {
    }
    void RenderGeometry(ui::Vertex* vertices, int numVertices, int* indices, int numIndices,
                        ui::TextureHandle texture, const ui::Vector2f& translation) override
    {
        engine.RenderGeometry(vertices, numVertices, indices, numIndices, texture, translation);
        raster.RenderGeometry(vertices, numVertices, indices, numIndices, Raster(texture), translation);
    }
    ui::CompiledGeometryHandle CompileGeometry(ui::Vertex* vertices, int numVertices, int* indices, int numIndices,
                                               ui::TextureHandle texture) override
    {
        const ui::CompiledGeometryHandle a = engine.CompileGeometry(vertices, numVertices, indices, numIndices, texture);
        const ui::CompiledGeometryHandle b =
            raster.CompileGeometry(vertices, numVertices, indices, numIndices, Raster(texture));
        if (!a || !b)
        {
            engine.ReleaseCompiledGeometry(a);
            raster.ReleaseCompiledGeometry(b);
            return 0;
        }
        return reinterpret_cast<ui::CompiledGeometryHandle>(new std::pair<ui::CompiledGeometryHandle, ui::CompiledGeometryHandle>(a, b));
    }
    void RenderCompiledGeometry(ui::CompiledGeometryHandle geometry, const ui::Vector2f& translation) override
    {
        const auto* pair = reinterpret_cast<std::pair<ui::CompiledGeometryHandle, ui::CompiledGeometryHandle>*>(geometry);
        engine.RenderCompiledGeometry(pair->first, translation);
        raster.RenderCompiledGeometry(pair->second, translation);
    }
    void ReleaseCompiledGeometry(ui::CompiledGeometryHandle geometry) override
    {
        auto* pair = reinterpret_cast<std::pair<ui::CompiledGeometryHandle, ui::CompiledGeometryHandle>*>(geometry);
        engine.ReleaseCompiledGeometry(pair->first);
        raster.ReleaseCompiledGeometry(pair->second);
        delete pair;
    }
    void EnableScissorRegion(bool enable) override
    {
        engine.EnableScissorRegion(enable);
        raster.EnableScissorRegion(enable);
    }
    void SetScissorRegion(int x, int y, int width, int height) override
    {
        engine.SetScissorRegion(x, y, width, height);
        raster.SetScissorRegion(x, y, width, height);
    }
    bool LoadTexture(ui::TextureHandle& texture, ui::Vector2i& dimensions, const ui::String& source) override
    {
        if (!engine.LoadTexture(texture, dimensions, source))
            return false;
        ui::TextureHandle other = 0;
        ui::Vector2i size;
        if (!raster.LoadTexture(other, size, source))
            other = EngineOnlyTexture(source);
        rasterTextures[texture] = other;
        return true;
    }
    bool GenerateTexture(ui::TextureHandle& texture, const unsigned char* source, const ui::Vector2i& dimensions) override
    {
        if (!engine.GenerateTexture(texture, source, dimensions))
            return false;
        ui::TextureHandle other = 0;
        rasterTextures[texture] = raster.GenerateTexture(other, source, dimensions) ? other : 0;
        return true;
    }
    void ReleaseTexture(ui::TextureHandle texture) override
    {
        engine.ReleaseTexture(texture);
        if (const ui::TextureHandle other = Raster(texture))
            raster.ReleaseTexture(other);
        rasterTextures.erase(texture);
    }
    float GetHorizontalTexelOffset() override { return engine.GetHorizontalTexelOffset(); }
    float GetVerticalTexelOffset() override { return engine.GetVerticalTexelOffset(); }

private:
    // A texture the engine draws itself (the previews' render targets) goes to the rasteriser
    // with the engine's pixels of the moment.
    ui::TextureHandle EngineOnlyTexture(const ui::String& source)
    {
        Ogre::TexturePtr texture =
            Ogre::TextureManager::getSingleton().getByName(source.CString(), Ogre::RGN_DEFAULT);
        if (!texture)
            return 0;
        Ogre::Image image;
        texture->convertToImage(image);
        std::vector<unsigned char> rgba(image.getWidth() * image.getHeight() * 4);
        Ogre::PixelUtil::bulkPixelConversion(image.getPixelBox(),
                                             Ogre::PixelBox(image.getWidth(), image.getHeight(), 1,
                                                            Ogre::PF_BYTE_RGBA, rgba.data()));
        ui::TextureHandle other = 0;
        const ui::Vector2i size{int(image.getWidth()), int(image.getHeight())};
        return raster.GenerateTexture(other, rgba.data(), size) ? other : 0;
    }
    ui::TextureHandle Raster(ui::TextureHandle texture) const
    {
        const auto found = rasterTextures.find(texture);
        return found == rasterTextures.end() ? 0 : found->second;
    }
    ui::RenderInterface& engine;
    ui::SoftwareRenderInterface& raster;
    std::map<ui::TextureHandle, ui::TextureHandle> rasterTextures;
};

// Takes the engine's picture of each document in a window of the size and the rasteriser's of
// the same frame, and compares them.
void CompareDocumentsAt(const TestRunDirectory& dir, int width, int height)
{
    const std::vector<std::string> documents = PictureDocuments(dir);
    ASSERT_GE(documents.size(), 4u);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    WriteRenderConfig(dir, width, height);
    std::unique_ptr<CGame> game = StartClient();
    ASSERT_TRUE(game);
    ASSERT_EQ(int(game->renderWindow->getWidth()), width);
    ASSERT_EQ(int(game->renderWindow->getHeight()), height);
    CRocketInterface& host = *game->rocketInterface;
    ui::RenderInterface* engine = ui::GetRenderInterface();
    ui::SoftwareRenderInterface raster(width, height);
    raster.baseDirectory = dir.File("rocket");
    TeeRenderInterface tee(*engine, raster);
    ui::SetRenderInterface(&tee);
    for (const std::string& name : documents)
    {
        ui::ElementDocument* document = host.ShowWindow(name);
        ASSERT_TRUE(document) << name;
        const ui::ElementHandle handle(document);
        // Controls build their parts in the first update; the pictures are of the third frame.
        const int drawn = host.GetFramesDrawn();
        for (int frame = 0; frame < 3; ++frame)
        {
            raster.Clear(ui::Colourb{0, 0, 0, 255});
            game->RenderFrame();
        }
        EXPECT_EQ(host.GetFramesDrawn(), drawn + 3) << "the interface is drawn once per frame";
        const std::string engineShot = dir.File("engine_" + Stem(name) + ".png");
        const std::string rasterShot = dir.File("raster_" + Stem(name) + ".png");
        const std::string diff = dir.File("diff_" + Stem(name) + ".png");
        game->renderWindow->writeContentsToFile(engineShot);
        ASSERT_TRUE(raster.SavePNG(rasterShot));
        if (handle && !document->IsClosed())
            document->Close();
        game->RenderFrame();

        const ui::PictureComparison comparison = ui::ComparePictures(engineShot, rasterShot, 8, diff);
        const std::string kept = Stem(name) + "_" + size + ".png";
        KeepPicture(engineShot, "ui_engine_" + kept);
        KeepPicture(rasterShot, "ui_raster_" + kept);
        KeepPicture(diff, "ui_diff_" + kept);
        ASSERT_TRUE(comparison.readable) << name;
        EXPECT_GE(comparison.matching, 0.995) << name << " at " << size << ": the engine's frame differs from the "
                                              << "rasteriser's in " << (1 - comparison.matching) * 100
                                              << "% of the pixels";
    }
    // The library's textures and geometry go back through the tee before it goes.
    game.reset();
    ui::SetRenderInterface(nullptr);
}
}

TEST(RocketWindow, EngineFramesMatchTheRasteriser)
{
    TestRunDirectory dir;
    AddPictureDocuments(dir);
    CompareDocumentsAt(dir, 800, 600);
    CompareDocumentsAt(dir, 1280, 720);
}

// Catches the interface drawn with the camera's view left by the scene drawn before it (in play
// it went off the window, so no menu showed until an overlay had put the engine's view back).
TEST(RocketWindow, TheSceneBeforeItLeavesNoViewBehind)
{
    TestRunDirectory dir;
    std::unique_ptr<CGame> game = StartClient();
    ASSERT_TRUE(game);
    // A lit mesh in front of a camera away from the origin and turned, drawn before the interface.
    Ogre::SceneNode* cameraNode = game->camera->getParentSceneNode();
    cameraNode->setPosition(150.0f, 200.0f, 15.0f);
    cameraNode->setOrientation(Ogre::Quaternion(Ogre::Degree(35), Ogre::Vector3::UNIT_Y) *
                               Ogre::Quaternion(Ogre::Degree(-30), Ogre::Vector3::UNIT_X));
    Ogre::Entity* mesh = game->sceneManager->createEntity("player.mesh");
    Ogre::SceneNode* node = game->sceneManager->getRootSceneNode()->createChildSceneNode(
        cameraNode->getPosition() + cameraNode->getOrientation() * Ogre::Vector3(0, 0, -60));
    node->attachObject(mesh);
    game->renderWindow->getViewport(0)->setVisibilityMask(0xFFFFFFFF);
    ui::ElementDocument* document = game->rocketInterface->GetContext()->LoadDocumentFromMemory(
        "<rml><body style=\"margin: 0; width: 100%; height: 100%; background-color: #ff00ff;\"></body></rml>");
    ASSERT_TRUE(document);
    document->Show();
    document->RemoveReference();
    for (int frame = 0; frame < 3; ++frame)
        game->RenderFrame();
    const std::string shot = dir.File("scene_under_interface.png");
    game->renderWindow->writeContentsToFile(shot);
    KeepPicture(shot, "ui_engine_over_scene.png");
    const Ogre::Image image = LoadPicture(shot);
    ASSERT_EQ(image.getWidth(), 800u);
    for (const auto& at : {std::make_pair(5u, 5u), std::make_pair(400u, 300u), std::make_pair(794u, 594u)})
    {
        const Ogre::ColourValue c = image.getColourAt(at.first, at.second, 0);
        EXPECT_GT(c.r, 0.95f) << at.first << "," << at.second;
        EXPECT_LT(c.g, 0.05f) << at.first << "," << at.second;
        EXPECT_GT(c.b, 0.95f) << at.first << "," << at.second;
    }
}

TEST(RocketWindow, DrawnOnlyAfterTheWindowsOverlayQueue)
{
    TestRunDirectory dir;
    AddPictureDocuments(dir);
    std::unique_ptr<CGame> game = StartClient();
    ASSERT_TRUE(game);
    CRocketInterface& host = *game->rocketInterface;
    ASSERT_TRUE(host.ShowWindow("picture_boxes.rml"));
    game->RenderFrame();
    const int drawn = host.GetFramesDrawn();
    EXPECT_GE(drawn, 1);

    // A render-to-texture viewport of the same camera, overlays on: its overlay queue ends too.
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
        "HostTestTarget", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D, 256, 256, 0,
        Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
    Ogre::RenderTarget* target = texture->getBuffer()->getRenderTarget();
    Ogre::Viewport* viewport = target->addViewport(game->camera);
    viewport->setOverlaysEnabled(true);
    target->update();
    EXPECT_EQ(host.GetFramesDrawn(), drawn) << "drawn into a render texture";
    // Other queues and named invocations (shadow textures, compositor passes) draw nothing.
    bool repeat = false;
    host.renderQueueEnded(Ogre::RENDER_QUEUE_MAIN, "", repeat);
    host.renderQueueEnded(Ogre::RENDER_QUEUE_OVERLAY, "SHADOWS", repeat);
    host.renderQueueEnded(Ogre::RENDER_QUEUE_OVERLAY - 1, "", repeat);
    host.renderQueueEnded(Ogre::RENDER_QUEUE_MAX, "", repeat);
    EXPECT_EQ(host.GetFramesDrawn(), drawn);
    EXPECT_FALSE(repeat);
    target->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(texture);
    // The window's frame still draws it, once.
    game->RenderFrame();
    EXPECT_EQ(host.GetFramesDrawn(), drawn + 1);
    // A resized window lays the documents out at its new size.
    game->renderWindow->resize(640, 480);
    for (int wait = 0; wait < 100 && game->renderWindow->getWidth() != 640; ++wait)
    {
        ClientWindowSystem().PumpMessages();
        game->renderWindow->windowMovedOrResized();
        usleep(20000);
    }
    ASSERT_EQ(game->renderWindow->getWidth(), 640u);
    game->RenderFrame();
    EXPECT_EQ(host.GetContext()->GetDimensions().x, int(game->renderWindow->getWidth()));
    EXPECT_EQ(host.GetContext()->GetDimensions().y, int(game->renderWindow->getHeight()));
}

TEST(RocketWindow, RendererTexturesScissorAndState)
{
    TestRunDirectory dir;
    std::unique_ptr<CGame> game = StartClient();
    ASSERT_TRUE(game);
    RenderInterfaceOgre3D render(800, 600);
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();

    // Generated textures are numbered on from the last; a released handle leaves the texture.
    const std::vector<unsigned char> pixels(4 * 4 * 4, 200);
    ui::TextureHandle first = 0, second = 0;
    ASSERT_TRUE(render.GenerateTexture(first, pixels.data(), ui::Vector2i{4, 4}));
    ASSERT_TRUE(render.GenerateTexture(second, pixels.data(), ui::Vector2i{4, 4}));
    const std::string firstName = (*reinterpret_cast<Ogre::TexturePtr*>(first))->getName();
    const std::string secondName = (*reinterpret_cast<Ogre::TexturePtr*>(second))->getName();
    ASSERT_EQ(firstName.rfind("libRocket-", 0), 0u) << firstName;
    EXPECT_EQ(secondName, "libRocket-" + std::to_string(std::stoi(firstName.substr(10)) + 1));
    EXPECT_EQ((*reinterpret_cast<Ogre::TexturePtr*>(first))->getGroup(), "Rocket");
    EXPECT_EQ((*reinterpret_cast<Ogre::TexturePtr*>(first))->getFormat(), Ogre::PF_BYTE_RGBA);
    render.ReleaseTexture(first);
    render.ReleaseTexture(second);
    EXPECT_TRUE(textures.resourceExists(firstName, "Rocket"));
    ui::TextureHandle refused = 0;
    EXPECT_FALSE(render.GenerateTexture(refused, pixels.data(), ui::Vector2i{0, 4}));
    EXPECT_FALSE(render.GenerateTexture(refused, nullptr, ui::Vector2i{4, 4}));

    // A texture the manager holds (a render target's) is used as it is, not loaded again.
    Ogre::TexturePtr held = textures.createManual("HostTestHeld", "General", Ogre::TEX_TYPE_2D, 64, 32, 0,
                                                  Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
    ui::TextureHandle handle = 0;
    ui::Vector2i size;
    ASSERT_TRUE(render.LoadTexture(handle, size, "HostTestHeld"));
    EXPECT_EQ(reinterpret_cast<Ogre::TexturePtr*>(handle)->get(), held.get());
    EXPECT_EQ(size.x, 64);
    EXPECT_EQ(size.y, 32);
    render.ReleaseTexture(handle);
    // Missing files and names reaching outside the group's folders load nothing.
    for (const char* name : {"missing.png", "../plugins.cfg", "/etc/hostname", "a//b.png", ""})
        EXPECT_FALSE(render.LoadTexture(handle, size, name)) << name;

    // The scissor rectangle runs from the corner to the far edges and switches the test on.
    render.EnableScissorRegion(false);
    render.SetScissorRegion(10, 20, 100, 50);
    EXPECT_TRUE(render.IsScissorEnabled());
    EXPECT_EQ(render.GetScissorRect(), Ogre::Rect(10, 20, 110, 70));
    render.EnableScissorRegion(false);
    EXPECT_FALSE(render.IsScissorEnabled());
    EXPECT_EQ(render.GetHorizontalTexelOffset(), 0.0f);
    EXPECT_EQ(render.GetVerticalTexelOffset(), 0.0f);

    // The projection puts pixel (0, 0) at the top-left corner.
    const Ogre::Matrix4 p = RenderInterfaceOgre3D::MakeUiProjection(800, 600);
    EXPECT_EQ(p * Ogre::Vector3(0, 0, 0), Ogre::Vector3(-1, 1, 0));
    EXPECT_EQ(p * Ogre::Vector3(800, 600, 0), Ogre::Vector3(1, -1, 0));
    EXPECT_EQ(p[2][2], -1.0f);
    EXPECT_EQ(p[3][3], 1.0f);

    // The prepared 2-D state.
    for (const Ogre::Pass* pass : {render.GetTexturedPass(), render.GetUntexturedPass()})
    {
        EXPECT_FALSE(pass->getLightingEnabled());
        EXPECT_FALSE(pass->getDepthCheckEnabled());
        EXPECT_FALSE(pass->getDepthWriteEnabled());
        EXPECT_EQ(pass->getDepthFunction(), Ogre::CMPF_LESS_EQUAL);
        EXPECT_EQ(pass->getCullingMode(), Ogre::CULL_CLOCKWISE);
        EXPECT_TRUE(pass->getFogOverride());
        EXPECT_EQ(pass->getFogMode(), Ogre::FOG_NONE);
        EXPECT_EQ(pass->getAlphaRejectFunction(), Ogre::CMPF_GREATER);
        EXPECT_EQ(pass->getAlphaRejectValue(), 0);
        EXPECT_EQ(pass->getSourceBlendFactor(), Ogre::SBF_SOURCE_ALPHA);
        EXPECT_EQ(pass->getDestBlendFactor(), Ogre::SBF_ONE_MINUS_SOURCE_ALPHA);
        EXPECT_FALSE(pass->hasVertexProgram());
        EXPECT_FALSE(pass->hasFragmentProgram());
        EXPECT_EQ(pass->getDepthBiasConstant(), 0.0f);
    }
    EXPECT_EQ(render.GetUntexturedPass()->getNumTextureUnitStates(), 0u);
    ASSERT_EQ(render.GetTexturedPass()->getNumTextureUnitStates(), 1u);
    const Ogre::TextureUnitState* unit = render.GetTexturedPass()->getTextureUnitState(0);
    EXPECT_EQ(unit->getTextureAddressingMode().u, Ogre::TAM_CLAMP);
    EXPECT_EQ(unit->getTextureAddressingMode().v, Ogre::TAM_CLAMP);
    EXPECT_EQ(unit->getTextureAddressingMode().w, Ogre::TAM_CLAMP);
    EXPECT_EQ(unit->getTextureCoordSet(), 0u);
    EXPECT_EQ(unit->getTextureFiltering(Ogre::FT_MIN), Ogre::FO_LINEAR);
    EXPECT_EQ(unit->getTextureFiltering(Ogre::FT_MAG), Ogre::FO_LINEAR);
    EXPECT_EQ(unit->getTextureFiltering(Ogre::FT_MIP), Ogre::FO_POINT);
    EXPECT_EQ(unit->getColourBlendMode().operation, Ogre::LBX_MODULATE);
    EXPECT_EQ(unit->getColourBlendMode().source1, Ogre::LBS_DIFFUSE);
    EXPECT_EQ(unit->getColourBlendMode().source2, Ogre::LBS_TEXTURE);
    EXPECT_EQ(unit->getAlphaBlendMode().operation, Ogre::LBX_MODULATE);
    EXPECT_EQ(unit->getAlphaBlendMode().source1, Ogre::LBS_DIFFUSE);
    EXPECT_EQ(unit->getAlphaBlendMode().source2, Ogre::LBS_TEXTURE);
}

TEST(RocketWindow, LockKeysComeFromTheDisplay)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is not installed (scripts/setup.sh)";
    TestRunDirectory dir;
    std::unique_ptr<CGame> game = StartClient();
    ASSERT_TRUE(game);
    game->windowSystem = &ClientWindowSystem();
    CRocketInterface& host = *game->rocketInterface;
    EXPECT_EQ(host.GetUiModifiers(), 0);
    // (key, its bit); each toggles on, then off again. The virtual display's keyboard map binds
    // no modifier to Scroll Lock, so its indicator never lights there.
    for (const auto& key : std::vector<std::pair<std::string, int>>{{"Caps_Lock", 16}, {"Num_Lock", 32}})
    {
        ASSERT_EQ(std::system(("xdotool key " + key.first).c_str()), 0);
        EXPECT_EQ(host.GetUiModifiers(), key.second) << key.first;
        ASSERT_EQ(std::system(("xdotool key " + key.first).c_str()), 0);
        EXPECT_EQ(host.GetUiModifiers(), 0) << key.first;
    }
    game->windowSystem = nullptr;
}
