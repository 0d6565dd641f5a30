// LightMapHeadlessTest.cpp: light maps in a game without a render system - the loading queue with the
// default answer, state changes during the light-map work, relighting from the voxel volume, and the
// dedicated server that bakes nothing.
#include "HeadlessGame.h"
#include "LoadStepNames.h"

#include "gameplay/Items.h"
#include "presentation/UserInterface.h"
#include "world/LightBaker.h"
#include "world/VoxelLightMap.h"

#include <Ogre.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
int CountCaches(const std::filesystem::path& dir)
{
    int n = 0;
    if (std::filesystem::exists(dir))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            n += entry.path().extension() == ".lm" ? 1 : 0;
    return n;
}

// A client without a render system goes through the whole queue on the default answer: the
// question waits a frame, the baker consumes the queue like "skip", the volume is built and no cache
// is written. Catches a queue that stalls in WAIT and a headless client that crashes or saves.
TEST_F(GameTest, ClientWithoutRenderSystemLoadsOnTheDefaultAnswer)
{
    game->dedicated = false;   // the client's queue; nothing here draws
    ASSERT_EQ(game->shadowType, SHADOW_STATIC);
    game->SetGameState(PLAY);
    std::vector<LOAD_STEP> steps;
    for (int frame = 0; frame < 50 && !game->GetLoadSteps().empty(); ++frame)
    {
        steps.push_back(game->GetLoadSteps().front());
        FrameAfter(16);
    }
    EXPECT_EQ(StepNames(steps), "PREPARE LOAD WAIT BAKE VOXEL SAVE GEOMETRY MINIMAP FINISH");
    EXPECT_TRUE(game->lightMapsReady);
    EXPECT_FALSE(game->IsLoading());
    EXPECT_TRUE(CLightBaker::getSingleton().GetLightMapPages().empty());
    EXPECT_TRUE(CVoxelLightMap::getSingleton().HasVolume());
    EXPECT_EQ(CountCaches(dir.path), 0);
    game->dedicated = true;
}

// Catches light-map work, a waiting question or its answer that survive a state change.
TEST_F(GameTest, StateChangeDuringTheLightMapWorkEmptiesEverything)
{
    game->dedicated = false;
    CUserInterface& ui = *game->userInterface;
    game->SetGameState(PLAY);
    game->ProcessLoadStep();   // prepare: the arena's surfaces are queued
    EXPECT_FALSE(game->lightMapWork.empty());
    game->ProcessLoadStep();   // no cache: the question waits
    ASSERT_EQ(game->GetLoadSteps().front(), WAIT);
    EXPECT_TRUE(ui.IsLightmapsAnswerPending());

    game->SetGameState(MAIN_MENU);
    EXPECT_TRUE(game->GetLoadSteps().empty());
    EXPECT_TRUE(game->lightMapWork.empty());
    EXPECT_FALSE(ui.IsLightmapsAnswerPending()) << "an answer for the old map would reach the next one";
    game->CreateLightMaps(true);   // nothing waits: nothing happens
    EXPECT_TRUE(game->GetLoadSteps().empty());

    game->SetGameState(PLAY);
    game->ProcessLoadStep();
    game->ProcessLoadStep();
    game->CreateLightMaps(true);
    ASSERT_EQ(game->GetLoadSteps().front(), BAKE_LIGHTMAPS);
    game->SetGameState(PLAY);
    EXPECT_EQ(StepNames({game->GetLoadSteps().begin(), game->GetLoadSteps().end()}),
              "PREPARE LOAD GEOMETRY MINIMAP FINISH");
    EXPECT_TRUE(game->lightMapWork.empty());
    EXPECT_FALSE(CVoxelLightMap::getSingleton().HasVolume());
    game->dedicated = true;
}

// Catches pick-ups that ignore the baked light, relight under other shadow settings, or darken each
// other through a shared material.
TEST_F(GameTest, PickUpsTakeTheirBrightnessFromTheVoxelVolume)
{
    CVoxelLightMap& voxels = CVoxelLightMap::getSingleton();
    const VOXEL_GRID grid = CVoxelLightMap::CurrentGrid();
    ASSERT_EQ(grid.nx, 51);
    // Dark over the half x < 50, lit over the other.
    std::vector<unsigned char> volume(grid.Count());
    for (int i = 0; i < grid.nx; ++i)
        for (int j = 0; j < grid.ny; ++j)
            for (int k = 0; k < grid.nz; ++k)
                volume[i + grid.nx * (j + grid.ny * k)] = i < grid.nx / 2 ? 0 : 255;
    ASSERT_TRUE(voxels.SetVolume(grid.nx, grid.ny, grid.nz, volume));

    auto shade = [](CEntity& entity) {
        Ogre::Pass* pass = entity.GetOgreEntity()->getSubEntity(0)->getMaterial()->getTechnique("Default")->getPass(0);
        return pass->getDiffuse();
    };
    boost::shared_ptr<CEntity> covered = game->AddEntity(new CHealthPack(ITEM_HEALTH_20, nullptr));
    boost::shared_ptr<CEntity> open = game->AddEntity(new CHealthPack(ITEM_HEALTH_20, nullptr));
    ASSERT_TRUE(covered->GetOgreEntity() && open->GetOgreEntity());
    EXPECT_NE(covered->GetOgreEntity()->getSubEntity(0)->getMaterialName(),
              open->GetOgreEntity()->getSubEntity(0)->getMaterialName());
    covered->SetPosition(Ogre::Vector3(20, 3, 50));
    open->SetPosition(Ogre::Vector3(80, 3, 50));

    struct Case
    {
        SHADOW_TYPE shadows;
        float covered, open;
    };
    // Under NONE and DYNAMIC the last values stay.
    for (const Case& c : {Case{SHADOW_STATIC, 0.2f, 1.0f}, Case{SHADOW_NONE, 0.2f, 1.0f}, Case{SHADOW_DYNAMIC, 0.2f, 1.0f}})
    {
        game->shadowType = c.shadows;
        covered->UpdateLighting();
        open->UpdateLighting();
        EXPECT_FLOAT_EQ(shade(*covered).r, c.covered) << c.shadows;
        EXPECT_FLOAT_EQ(shade(*open).g, c.open) << c.shadows;
        EXPECT_FLOAT_EQ(shade(*covered).a, 1.0f) << "alpha is the pass's own";
    }
    game->shadowType = SHADOW_STATIC;
    covered->SetPosition(Ogre::Vector3(80, 3, 50));
    covered->UpdateLighting();
    EXPECT_FLOAT_EQ(shade(*covered).b, 1.0f);

    // A material without the technique is left alone.
    Ogre::MaterialPtr plain = Ogre::MaterialManager::getSingleton().create("LightingTest/Plain", Ogre::RGN_DEFAULT);
    plain->getTechnique(0)->setName("Other");
    plain->getTechnique(0)->getPass(0)->setDiffuse(0.5f, 0.5f, 0.5f, 1.0f);
    open->GetOgreEntity()->getSubEntity(0)->setMaterial(plain);
    open->UpdateLighting();
    EXPECT_FLOAT_EQ(plain->getTechnique(0)->getPass(0)->getDiffuse().r, 0.5f);
    voxels.Release();
}

// The rule of the bake's callbacks: casters (bit 2) in the shadow pass, only the baked entity after.
TEST(LightBakerRule, WhatRendersDuringABake)
{
    struct Case
    {
        bool shadowPass;
        Ogre::uint32 flags;
        bool bakingParent;
        bool renders;
    };
    const Case cases[] = {
        {true, 3, false, true},  {true, 2, false, true},  {true, 1, false, false}, {true, 1, true, false},
        {true, 0, true, false},  {false, 3, false, false}, {false, 3, true, true},  {false, 0, true, true},
        {false, 1, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLightBaker::ShouldRender(c.shadowPass, c.flags, c.bakingParent), c.renders)
            << c.shadowPass << " " << c.flags << " " << c.bakingParent;
}

// The dedicated server hosting its whole cycle bakes nothing: no render target, no compositor, no
// cache, no volume. Catches a server that would draw or write light maps.
TEST(LightMapServer, CycleWritesNoCacheAndMakesNoBakeTarget)
{
    TestRunDirectory dir;
    class CycleGame : public CDedicatedGame
    {
    public:
        CycleGame() : CDedicatedGame(0) {}
        void PostInitialise() override {}
    } game;
    ASSERT_TRUE(game.Setup(false));
    unsigned long now = 0;
    game.SetClockSource([&] { return now; });
    CWorld& world = CWorld::getSingleton();
    const size_t maps = world.GetMapCycle().size();
    ASSERT_EQ(maps, 19u);
    game.SetGameState(PLAY);
    for (size_t i = 0; i < maps; ++i)
    {
        ASSERT_TRUE(world.LoadNextMapInCycle()) << i;
        EXPECT_EQ(game.GetLoadSteps(), std::deque<LOAD_STEP>{FINISH}) << world.GetCurrentMapName();
        for (int frame = 0; frame < 5; ++frame)
        {
            now += 16;
            game.Frame();
        }
        EXPECT_TRUE(game.GetLoadSteps().empty());
        EXPECT_FALSE(CVoxelLightMap::getSingleton().HasVolume());
        EXPECT_EQ(CVoxelLightMap::getSingleton().GetLightFactor(Ogre::Vector3(10, 1, 10)), 1.0f);
    }
    EXPECT_FALSE(CLightBaker::getSingleton().CanBake());
    EXPECT_FALSE(Ogre::TextureManager::getSingleton().resourceExists("BakeRTT", Ogre::RGN_DEFAULT));
    EXPECT_FALSE(Ogre::Root::getSingleton().hasSceneManager("TextureCompositor"));
    EXPECT_FALSE(game.CreateBatchLightMaps()) << "generate_cache stays refused";
    EXPECT_EQ(CountCaches(dir.path), 0);
}
}
