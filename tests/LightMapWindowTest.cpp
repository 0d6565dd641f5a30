// LightMapWindowTest.cpp: light maps in a real window on a virtual display - the first visit to a map
// bakes and caches them, the second binds the cache; the baked shadows fall where the physics says
// the light is blocked; pictures of the lit arenas are kept for people to look at.
#include "TestRunDirectory.h"

#include "app/EntryPoint.h"
#include "app/Game.h"
#include "app/WindowSystem.h"
#include "gameplay/Physics.h"
#include "gameplay/Player.h"
#include "world/LightBaker.h"
#include "world/TextureCompositor.h"
#include "world/VoxelLightMap.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreRenderTargetListener.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
// Counts the updates of a render target.
class UpdateCounter : public Ogre::RenderTargetListener
{
public:
    void preRenderTargetUpdate(const Ogre::RenderTargetEvent&) override { ++updates; }
    int updates = 0;
};

// The second coordinate sets of every queued surface, in queue order.
std::vector<std::vector<float>> ReadLightMapCoordinates(const std::deque<Ogre::SubEntity*>& queue)
{
    std::vector<std::vector<float>> all;
    for (Ogre::SubEntity* subEntity : queue)
    {
        std::vector<float> coordinates;
        Ogre::SubMesh* subMesh = subEntity->getSubMesh();
        Ogre::VertexData* data = subMesh->useSharedVertices ? subMesh->parent->sharedVertexData : subMesh->vertexData;
        const Ogre::VertexElement* element =
            data->vertexDeclaration->findElementBySemantic(Ogre::VES_TEXTURE_COORDINATES, 1);
        if (element)
        {
            Ogre::HardwareVertexBufferSharedPtr buffer = data->vertexBufferBinding->getBuffer(element->getSource());
            const unsigned char* base = static_cast<const unsigned char*>(buffer->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
            for (size_t v = 0; v < data->vertexCount; ++v)
            {
                float* uv = nullptr;
                element->baseVertexPointerToElement(const_cast<unsigned char*>(base) + (data->vertexStart + v) * buffer->getVertexSize(), &uv);
                coordinates.insert(coordinates.end(), {uv[0], uv[1]});
            }
            buffer->unlock();
        }
        all.push_back(coordinates);
    }
    return all;
}

std::vector<unsigned char> ReadTexels(const std::string& textureName)
{
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().getByName(textureName, Ogre::RGN_DEFAULT);
    if (!texture)
        return {};
    std::vector<unsigned char> texels(texture->getWidth() * texture->getHeight() * 4);
    texture->getBuffer()->blitToMemory(Ogre::PixelBox(texture->getWidth(), texture->getHeight(), 1,
                                                      Ogre::PF_A8R8G8B8, texels.data()));
    return texels;
}

// Keeps a picture for people to look at (TARN_TEST_ARTIFACTS).
void Keep(const std::string& path)
{
    const char* keep = std::getenv("TARN_TEST_ARTIFACTS");
    if (keep && *keep && std::filesystem::exists(path))
        std::filesystem::copy_file(path, std::filesystem::path(keep) / std::filesystem::path(path).filename(),
                                   std::filesystem::copy_options::overwrite_existing);
}

// A client on the virtual display, driven frame by frame through CGame::Frame with an injected clock.
class LightMapClient
{
public:
    LightMapClient()
    {
        game.reset(new CGame());
        game->windowSystem = &ClientWindowSystem();
        ok = game->Setup(false);
        game->SetClockSource([this] { return now; });
        if (ok)
            game->root->getRenderSystem()->_initRenderTargets();
    }

    void Frame()
    {
        now += 16;
        game->Frame();
        game->windowSystem->PumpMessages();
    }

    // Enters the map and runs frames until loading is over; the front step of each frame, in order.
    std::vector<LOAD_STEP> Enter(const std::string& map, const std::string& theme, SHADOW_TYPE shadows)
    {
        std::vector<LOAD_STEP> steps;
        CWorld& world = CWorld::getSingleton();
        entered = world.SetTheme(theme) && game->SetMap(map);
        game->SetShadowType(shadows);
        game->SetGameState(PLAY);
        for (int frame = 0; frame < 400 && !game->GetLoadSteps().empty(); ++frame)
        {
            const LOAD_STEP front = game->GetLoadSteps().front();
            if (front == LOAD_LIGHTMAP_CACHE)
                queue = game->lightMapWork;   // prepared: the surfaces in queue order
            steps.push_back(front);
            Frame();
        }
        return steps;
    }

    // Places the free camera; the players go first, so that no one's view takes the camera over
    // and no one stands in the picture.
    void LookFrom(const Ogre::Vector3& position, const Ogre::Vector3& target)
    {
        for (CPlayer* player : game->GetPlayers())
            game->RemoveEntity(player);
        game->ClearViewedPlayer();
        Ogre::SceneNode* node = game->camera->getParentSceneNode();
        node->setPosition(position);
        node->setOrientation(Ogre::Quaternion::IDENTITY);
        node->lookAt(target, Ogre::Node::TS_WORLD);
        Frame();
        Frame();
    }

    void Screenshot(const std::string& path)
    {
        game->renderWindow->update(false);
        game->renderWindow->writeContentsToFile(path);
        Keep(path);
    }

    std::unique_ptr<CGame> game;
    std::deque<Ogre::SubEntity*> queue;
    unsigned long now = 0;
    bool ok = false;
    bool entered = false;
};

std::string StepNames(const std::vector<LOAD_STEP>& steps)
{
    static const char* names[] = {"WAIT", "?", "LOAD", "PREPARE", "BAKE", "VOXEL", "SAVE", "GEOMETRY", "MINIMAP", "FINISH"};
    std::string text;
    for (LOAD_STEP s : steps)
        text += std::string(text.empty() ? "" : " ") + (s >= 0 && s <= 9 ? names[s] : "?");
    return text;
}

// Catches a client that never finishes loading a map under baked light, a cache that is not written
// or not used, and a cache that binds other coordinates or other texels than the bake.
TEST(LightMapWindow, FirstVisitBakesSecondVisitLoads)
{
    TestRunDirectory dir;
    LightMapClient client;
    ASSERT_TRUE(client.ok);
    CLightBaker& baker = CLightBaker::getSingleton();
    ASSERT_TRUE(baker.CanBake());
    UpdateCounter bakeUpdates;
    Ogre::TextureManager::getSingleton().getByName("BakeRTT", Ogre::RGN_DEFAULT)->getBuffer()->getRenderTarget()
        ->addListener(&bakeUpdates);

    const std::string map = "dm-firstblood";
    const std::vector<LOAD_STEP> first = client.Enter(map, "Desert", SHADOW_STATIC);
    ASSERT_TRUE(client.entered);
    EXPECT_TRUE(client.game->GetLoadSteps().empty()) << StepNames(first);
    EXPECT_TRUE(client.game->lightMapsReady);
    EXPECT_FALSE(client.game->IsLoading());
    const size_t pages = baker.GetLightMapPages().size();
    ASSERT_GE(pages, 1u);
    std::vector<LOAD_STEP> expected = {PREPARE_LIGHTMAPS, LOAD_LIGHTMAP_CACHE, WAIT};
    expected.insert(expected.end(), pages, BAKE_LIGHTMAPS);
    expected.insert(expected.end(), {BUILD_VOXEL_LIGHTMAP, SAVE_LIGHTMAP_CACHE, BUILD_WORLD_GEOMETRY, UPDATE_MINIMAP, FINISH});
    EXPECT_EQ(StepNames(first), StepNames(expected));
    EXPECT_TRUE(std::filesystem::exists(dir.path / "mapscache" / (map + "-Desert.lm")));
    const std::vector<std::vector<float>> bakedCoordinates = ReadLightMapCoordinates(client.queue);
    std::vector<std::vector<unsigned char>> bakedTexels;
    for (const std::string& page : baker.GetLightMapPages())
        bakedTexels.push_back(ReadTexels(page));
    const int bakes = bakeUpdates.updates;
    EXPECT_GT(bakes, 0);

    const std::vector<LOAD_STEP> second = client.Enter(map, "Desert", SHADOW_STATIC);
    EXPECT_EQ(StepNames(second), "PREPARE LOAD GEOMETRY MINIMAP FINISH");
    EXPECT_EQ(bakeUpdates.updates, bakes) << "the cache was baked again";
    EXPECT_TRUE(client.game->lightMapsReady);
    EXPECT_FALSE(client.game->IsLoading());
    EXPECT_TRUE(ReadLightMapCoordinates(client.queue) == bakedCoordinates);
    ASSERT_EQ(baker.GetLightMapPages().size(), pages);
    for (size_t p = 0; p < pages; ++p)
        EXPECT_TRUE(ReadTexels(baker.GetLightMapPages()[p]) == bakedTexels[p]) << "page " << p;
    EXPECT_TRUE(CVoxelLightMap::getSingleton().HasVolume());
    Ogre::TextureManager::getSingleton().getByName("BakeRTT", Ogre::RGN_DEFAULT)->getBuffer()->getRenderTarget()
        ->removeListener(&bakeUpdates);
}

// The window's pixels as 8-bit RGB.
struct Picture
{
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
    float Brightness(float x, float y) const
    {
        // The mean of a 3 x 3 block, against the floor texture's grain.
        float sum = 0;
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int px = int(x) + dx, py = int(y) + dy;
                if (px < 0 || py < 0 || px >= int(width) || py >= int(height))
                    continue;
                const unsigned char* c = &rgb[(size_t(py) * width + px) * 3];
                sum += c[0] + c[1] + c[2];
                ++n;
            }
        return n ? sum / n : 0;
    }
};

Picture Grab(CGame& game)
{
    game.renderWindow->update(false);
    Picture picture;
    picture.width = game.renderWindow->getWidth();
    picture.height = game.renderWindow->getHeight();
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    game.renderWindow->copyContentsToMemory(Ogre::Box(0, 0, picture.width, picture.height),
                                            Ogre::PixelBox(picture.width, picture.height, 1, Ogre::PF_BYTE_RGB,
                                                           picture.rgb.data()),
                                            Ogre::RenderTarget::FB_AUTO);
    return picture;
}

// Where a world point lands in the window; false when it is off screen.
bool Project(const Ogre::Camera& camera, unsigned width, unsigned height, const Ogre::Vector3& p, Ogre::Vector2& out)
{
    const Ogre::Vector3 ndc = camera.getProjectionMatrix() * (camera.getViewMatrix() * p);
    out = Ogre::Vector2((ndc.x + 1) / 2 * width, (1 - ndc.y) / 2 * height);
    return std::fabs(ndc.x) < 0.95f && std::fabs(ndc.y) < 0.95f;
}

// Whether the world stands between the camera and a point.
bool Hidden(const Ogre::Camera& camera, const Ogre::Vector3& p)
{
    const Ogre::Vector3 from = camera.getDerivedPosition();
    const Ogre::Vector3 way = p - from;
    return CPhysics::getSingleton().GetScene()->RaycastAnyShape(
        ToPhys(from), ToPhys(way.normalisedCopy()), phys::ALL_SHAPES, (1u << WORLD) | (1u << WALK_THROUGH),
        way.length() - 0.5f);
}

// The baked shadows agree with the physics: where a ray towards the light hits the world the floor
// is clearly darker than without light maps, and where it does not the floor is as bright. Catches
// flipped or misplaced pages, wrong packing and unbound materials at once.
TEST(LightMapWindow, BakedShadowsFollowThePhysics)
{
    TestRunDirectory dir;
    LightMapClient client;
    ASSERT_TRUE(client.ok);
    for (const char* map : {"dm-firstblood", "ctf-rumble"})
    {
        SCOPED_TRACE(map);
        Picture pictures[2];
        Ogre::Camera* camera = client.game->camera;
        std::vector<Ogre::Vector3> shadowed, lit;
        for (int i = 0; i < 2; ++i)
        {
            client.Enter(map, "Desert", i == 0 ? SHADOW_STATIC : SHADOW_NONE);
            ASSERT_TRUE(client.entered);
            CWorld& world = CWorld::getSingleton();
            const float s = world.GetSquareSize();
            const float w = world.GetWidth() * s, h = world.GetHeight() * s;
            client.LookFrom(Ogre::Vector3(w / 2, std::max(w, h) * 1.1f, h / 2 + 1), Ogre::Vector3(w / 2, 0, h / 2));
            pictures[i] = Grab(*client.game);
            client.Screenshot(dir.File(std::string("lightmap-oracle-") + map + (i == 0 ? "-static.png" : "-none.png")));
            if (i == 1)
                continue;
            // Floor points of floor-level squares whose verdict holds for a small neighbourhood.
            CVoxelLightMap& voxels = CVoxelLightMap::getSingleton();
            for (int x = 0; x < world.GetWidth(); ++x)
            {
                for (int y = 0; y < world.GetHeight(); ++y)
                {
                    // Only floor tiles: no block, marker or pick-up in the way of the view.
                    bool floor = world.GetSquare(x, y)->GetSurfacePoint().y < 0.5f;
                    for (const LAYER& layer : world.GetSquare(x, y)->GetLayers())
                        floor = floor && world.GetBlockType(layer.typeName).HasFlag(BLOCK_TEXTURE);
                    if (!floor)
                        continue;
                    for (float fx : {0.3f, 0.7f})
                    {
                        for (float fz : {0.3f, 0.7f})
                        {
                            const Ogre::Vector3 p((x + fx) * s, 0.2f, (y + fz) * s);
                            int light = 0, n = 0;
                            for (float dx : {-2.0f, 0.0f, 2.0f})
                                for (float dz : {-2.0f, 0.0f, 2.0f})
                                {
                                    light += voxels.TraceLight(p + Ogre::Vector3(dx, 0, dz)) ? 1 : 0;
                                    ++n;
                                }
                            if (light == 0)
                                shadowed.push_back(p);
                            else if (light == n)
                                lit.push_back(p);
                        }
                    }
                }
            }
        }
        ASSERT_GE(shadowed.size(), 5u);
        ASSERT_GE(lit.size(), 5u);
        int darker = 0, same = 0, seenShadowed = 0, seenLit = 0;
        for (const auto* set : {&shadowed, &lit})
        {
            for (const Ogre::Vector3& p : *set)
            {
                Ogre::Vector2 at;
                if (!Project(*camera, pictures[0].width, pictures[0].height, p, at) || Hidden(*camera, p))
                    continue;
                const float baked = pictures[0].Brightness(at.x, at.y), plain = pictures[1].Brightness(at.x, at.y);
                if (set == &shadowed)
                {
                    ++seenShadowed;
                    darker += baked < 0.8f * plain ? 1 : 0;
                    EXPECT_LT(baked, 0.8f * plain) << "shadowed floor point " << p;
                }
                else
                {
                    ++seenLit;
                    same += std::fabs(baked - plain) <= 0.06f * plain ? 1 : 0;
                    EXPECT_NEAR(baked, plain, 0.06f * plain) << "lit floor point " << p << " at " << at;
                }
            }
        }
        EXPECT_GE(seenShadowed, 5);
        EXPECT_GE(seenLit, 5);
        std::printf("%s: %d of %d shadowed floor points darker, %d of %d lit ones within 6%%\n", map, darker,
                    seenShadowed, same, seenLit);
    }
}

// Pictures of three arenas under baked light and without, from above and from a corner, and their
// first light-map page.
TEST(LightMapWindow, Pictures)
{
    TestRunDirectory dir;
    LightMapClient client;
    ASSERT_TRUE(client.ok);
    struct Shot
    {
        const char* map;
        const char* theme;
    };
    for (const Shot& shot : {Shot{"dm-firstblood", "Desert"}, Shot{"ctf-rumble", "Desert"}, Shot{"dm-tikra", "Jungle"}})
    {
        for (SHADOW_TYPE shadows : {SHADOW_STATIC, SHADOW_NONE})
        {
            client.Enter(shot.map, shot.theme, shadows);
            ASSERT_TRUE(client.entered) << shot.map;
            CWorld& world = CWorld::getSingleton();
            const float w = world.GetWidth() * world.GetSquareSize(), h = world.GetHeight() * world.GetSquareSize();
            const std::string stem = std::string("lightmap-") + shot.map + "-" + shot.theme + "-" +
                                     (shadows == SHADOW_STATIC ? "static" : "none");
            client.LookFrom(Ogre::Vector3(w / 2, std::max(w, h) * 0.9f, h / 2 + 1), Ogre::Vector3(w / 2, 0, h / 2));
            client.Screenshot(dir.File(stem + "-above.png"));
            client.LookFrom(Ogre::Vector3(-0.1f * w, 0.45f * std::max(w, h), 1.1f * h), Ogre::Vector3(w / 2, 0, h / 2));
            client.Screenshot(dir.File(stem + "-corner.png"));
            if (shadows == SHADOW_STATIC && !CLightBaker::getSingleton().GetLightMapPages().empty())
            {
                Ogre::Image page;
                Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().getByName(
                    CLightBaker::getSingleton().GetLightMapPages().front(), Ogre::RGN_DEFAULT);
                texture->convertToImage(page);
                const std::string path = dir.File(std::string("lightmap-") + shot.map + "-" + shot.theme + "-page1.png");
                page.save(path);
                Keep(path);
            }
        }
    }
}
}
