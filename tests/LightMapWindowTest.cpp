// LightMapWindowTest.cpp: light maps in a real window on a virtual display - the first visit to a map
// bakes and caches them, the second binds the cache; the baked shadows fall where the physics says
// the light is blocked; pictures of the lit arenas are kept for people to look at.
#include "LoadStepNames.h"
#include "TestRunDirectory.h"

#include "app/EntryPoint.h"
#include "app/Game.h"
#include "app/WindowSystem.h"
#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"
#include "gameplay/Physics.h"
#include "gameplay/Player.h"
#include "world/LightBaker.h"
#include "world/TextureCompositor.h"
#include "world/VoxelLightMap.h"
#include "world/World.h"
#include "TestPicture.h"
#include "ui/Core.h"

#include <Ogre.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreRenderTargetListener.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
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
    KeepPicture(path, std::filesystem::path(path).filename());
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
            // A player answers the question a frame after it came.
            if (front == WAIT)
                AnswerLightMapQuestion();
        }
        return steps;
    }

    // The light-map question, when it is shown, is answered with its Generate button.
    void AnswerLightMapQuestion()
    {
        ui::Context* context = game->rocketInterface->GetContext();
        if (ui::ElementDocument* question = context ? context->GetDocument("lightmaps") : nullptr)
            if (ui::Element* generate = question->GetElementById("generate"))
                generate->Click();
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
        // The pictures are of the world alone: the HUD's captions differ between them.
        game->renderWindow->getViewport(0)->setOverlaysEnabled(false);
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

int CountResources(Ogre::ResourceManager& manager)
{
    int n = 0;
    for (auto it = manager.getResourceIterator(); it.hasMoreElements(); it.moveNext())
        ++n;
    return n;
}

class EveryMap : public ::testing::TestWithParam<const char*>
{
};

// Every map of the cycle, default settings, a fresh cache: the first visit bakes one page per frame
// and writes the cache; the second binds it in five frames with the bake's coordinates and texels.
// Catches a client that never finishes loading under baked light, a cache that is not written, not
// used or that binds anything else than the bake, and a bake that leaves its settings behind.
TEST_P(EveryMap, FirstVisitBakesSecondVisitLoads)
{
    TestRunDirectory dir;
    LightMapClient client;
    ASSERT_TRUE(client.ok);
    CLightBaker& baker = CLightBaker::getSingleton();
    ASSERT_TRUE(baker.CanBake());
    Ogre::SceneManager* scene = client.game->sceneManager;
    const Ogre::ShadowCameraSetupPtr setup = scene->getShadowCameraSetup();
    const bool backFaces = scene->getShadowCasterRenderBackFaces();
    UpdateCounter bakeUpdates;
    Ogre::RenderTarget* bakeTarget =
        Ogre::TextureManager::getSingleton().getByName("BakeRTT", Ogre::RGN_DEFAULT)->getBuffer()->getRenderTarget();
    bakeTarget->addListener(&bakeUpdates);

    const std::string map = GetParam();
    ASSERT_EQ(client.game->shadowType, SHADOW_STATIC) << "the default shadow setting";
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
    EXPECT_TRUE(CVoxelLightMap::getSingleton().HasVolume());
    // The bake put the scene's shadow settings back and left no listener behind.
    EXPECT_EQ(scene->getShadowTechnique(), Ogre::SHADOWTYPE_NONE);
    EXPECT_EQ(scene->getShadowCameraSetup(), setup);
    EXPECT_EQ(scene->getShadowCasterRenderBackFaces(), backFaces);
    for (const auto& entry : scene->getMovableObjects("Entity"))
        EXPECT_NE(entry.second->getListener(), static_cast<Ogre::MovableObject::Listener*>(&baker)) << entry.first;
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
    {
        EXPECT_EQ(baker.GetLightMapPages()[p].rfind("LoadedLightMap-", 0), 0u);
        EXPECT_TRUE(ReadTexels(baker.GetLightMapPages()[p]) == bakedTexels[p]) << "page " << p;
    }
    EXPECT_TRUE(CVoxelLightMap::getSingleton().HasVolume());
    bakeTarget->removeListener(&bakeUpdates);
}

INSTANTIATE_TEST_SUITE_P(Cycle, EveryMap,
                         ::testing::Values("ctf-ruins", "ctf-mirror", "ctf-blender", "dm-tikra", "ctf-doom",
                                           "fun-tetris-solo", "ctf-rooms", "dm-positive", "dm-campgrounds",
                                           "fun-tetris-duel", "dm-maze-beginner", "dm-cornered", "dm-firstblood",
                                           "ctf-classic", "dm-ship", "dm-maze-intermediate", "ctf-rumble",
                                           "fun-banana", "ctf-monkeyday"));

// Catches baked materials and pages that pile up with every visit.
TEST(LightMapWindow, RepeatedVisitsKeepTheResourceCounts)
{
    TestRunDirectory dir;
    LightMapClient client;
    ASSERT_TRUE(client.ok);
    int materials = 0, textures = 0;
    for (int visit = 0; visit < 5; ++visit)
    {
        client.Enter("dm-cornered", "Desert", SHADOW_STATIC);
        ASSERT_TRUE(client.entered);
        const int m = CountResources(Ogre::MaterialManager::getSingleton());
        const int t = CountResources(Ogre::TextureManager::getSingleton());
        if (visit == 0)
        {
            materials = m;
            textures = t;
            continue;
        }
        EXPECT_EQ(m, materials) << "visit " << visit;
        EXPECT_EQ(t, textures) << "visit " << visit;
    }
}

// Surfaces of one page that share a material share its baked clone; the next page clones again; the
// clone shows its own page on the second coordinate set through the lit look's program.
TEST(LightMapWindow, BakedMaterialsPerPage)
{
    TestRunDirectory dir;
    LightMapClient client;
    ASSERT_TRUE(client.ok);
    client.Enter("ctf-rumble", "Desert", SHADOW_STATIC);
    ASSERT_TRUE(client.entered);
    std::map<std::string, std::set<std::string>> pagesOfMaterial;
    std::set<std::string> floorPages;
    for (Ogre::Entity* quad : CWorld::getSingleton().GetWorldEntities())
    {
        Ogre::SubEntity* sub = quad->getSubEntity(0);
        const Ogre::MaterialPtr& material = sub->getMaterial();
        ASSERT_EQ(material->getName().rfind("BakedLightMapMaterial/", 0), 0u) << material->getName();
        Ogre::Pass* pass = material->getTechnique("Default")->getPass(0);
        EXPECT_FALSE(pass->getLightingEnabled());
        ASSERT_TRUE(pass->hasFragmentProgram());
        EXPECT_EQ(pass->getFragmentProgramName(), "ShadowColorBlend");
        EXPECT_TRUE(pass->getFragmentProgramParameters()->_findNamedConstantDefinition("BlendColor"));
        Ogre::TextureUnitState* unit = pass->getTextureUnitState(pass->getNumTextureUnitStates() - 1);
        EXPECT_EQ(unit->getTextureCoordSet(), 1u);
        EXPECT_EQ(unit->getColourBlendMode().operation, Ogre::LBX_MODULATE);
        EXPECT_EQ(unit->getTextureAddressingMode().u, Ogre::TAM_CLAMP);
        // The unit resolves to the page itself, whatever group the material lives in.
        const Ogre::TexturePtr& page = unit->_getTexturePtr();
        ASSERT_TRUE(page);
        const std::vector<std::string>& pages = CLightBaker::getSingleton().GetLightMapPages();
        EXPECT_NE(std::find(pages.begin(), pages.end(), page->getName()), pages.end()) << page->getName();
        pagesOfMaterial[material->getName()].insert(page->getName());
        if (quad->getBoundingBox().getSize().y < 1)
            floorPages.insert(page->getName());
    }
    std::set<std::string> pagesSeen;
    for (const auto& [material, pages] : pagesOfMaterial)
    {
        EXPECT_EQ(pages.size(), 1u) << material;
        pagesSeen.insert(pages.begin(), pages.end());
    }
    // One clone per (page, material): the arena's three materials on every page they appear on.
    EXPECT_LE(pagesOfMaterial.size(), 3 * pagesSeen.size());
    EXPECT_GE(pagesOfMaterial.size(), pagesSeen.size());

    // A missing material, and one without the technique the clone changes, keep their names.
    CLightBaker& baker = CLightBaker::getSingleton();
    EXPECT_EQ(baker.CreateBakedMaterial("NoSuchMaterial", baker.GetLightMapPages().front()), "NoSuchMaterial");
    Ogre::MaterialPtr plain = Ogre::MaterialManager::getSingleton().create("LightMapTest/Plain", Ogre::RGN_DEFAULT);
    plain->getTechnique(0)->setName("Other");
    EXPECT_EQ(baker.CreateBakedMaterial("LightMapTest/Plain", baker.GetLightMapPages().front()), "LightMapTest/Plain");
}

// Catches a compositor that hands out one texture twice or names that restart.
TEST(LightMapWindow, CompositesAreNumberedCopies)
{
    TestRunDirectory dir;
    LightMapClient client;
    ASSERT_TRUE(client.ok);
    Ogre::TexturePtr source = Ogre::TextureManager::getSingleton().createManual(
        "LightMapTest/Source", Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 1024, 1024, 0, Ogre::PF_A8R8G8B8,
        Ogre::TU_DEFAULT);
    auto fill = [&](unsigned char grey) {
        std::vector<unsigned char> texels(1024 * 1024 * 4, grey);
        source->getBuffer()->blitFromMemory(Ogre::PixelBox(1024, 1024, 1, Ogre::PF_A8R8G8B8, texels.data()));
    };
    CTextureCompositor& compositor = CTextureCompositor::getSingleton();
    fill(200);
    const std::string first = compositor.Composite("LightMapTest/Source");
    fill(60);
    const std::string second = compositor.Composite("LightMapTest/Source");
    const std::string prefix = "CompositedTexture-";
    ASSERT_EQ(first.rfind(prefix, 0), 0u);
    ASSERT_EQ(second.rfind(prefix, 0), 0u);
    EXPECT_EQ(std::stoi(second.substr(prefix.size())), std::stoi(first.substr(prefix.size())) + 1);
    const std::vector<unsigned char> a = ReadTexels(first), b = ReadTexels(second);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[4 * (512 * 1024 + 512)], 200);
    EXPECT_EQ(b[4 * (512 * 1024 + 512)], 60);
    Ogre::TextureManager::getSingleton().remove(first, Ogre::RGN_DEFAULT);
    Ogre::TextureManager::getSingleton().remove(second, Ogre::RGN_DEFAULT);
}

// "generate_cache" bakes every map of the list with no question asked, then returns to the menu.
TEST(LightMapWindow, BatchGenerationCachesEveryMap)
{
    TestRunDirectory dir;
    // A run directory whose maps folder holds two maps.
    const std::filesystem::path maps = dir.path / "twomaps";
    std::filesystem::create_directories(maps);
    for (const char* map : {"dm-cornered.map", "fun-tetris-duel.map"})
        std::filesystem::copy_file(std::filesystem::path(TARN_RUN_DIR) / "media" / "maps" / map, maps / map);
    {
        std::ifstream in(dir.path / "resources.cfg");
        std::string text, line, section;
        while (std::getline(in, line))
        {
            if (!line.empty() && line[0] == '[')
                section = line;
            else if (section == "[Maps]" && line.rfind("FileSystem=", 0) == 0)
                line = "FileSystem=" + maps.string();
            text += line + "\n";
        }
        in.close();
        std::ofstream(dir.path / "resources.cfg") << text;
    }
    CGame game;
    game.windowSystem = &ClientWindowSystem();
    int calls = 0;
    bool requested = false, asked = false, finished = false;
    unsigned long now = 0;
    game.SetClockSource([&] {
        ++calls;
        if (game.userInterface && game.userInterface->IsLightmapsAnswerPending())
            asked = true;
        if (calls == 5)
            requested = game.CreateBatchLightMaps();
        if (requested && calls > 6 && !game.batchLightMaps && game.GetGameState() == MAIN_MENU)
        {
            finished = true;
            game.Quit();
        }
        if (calls > 20000)
            game.Quit();
        return now += 16;
    });
    EXPECT_EQ(RunGame(game, false), 0);
    EXPECT_TRUE(requested);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(asked) << "the batch asked the light-map question";
    for (const char* cache : {"dm-cornered-Desert.lm", "fun-tetris-duel-Desert.lm"})
        EXPECT_TRUE(std::filesystem::exists(dir.path / "mapscache" / cache)) << cache;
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
