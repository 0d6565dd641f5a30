// Game states, the loading queue and batch light-map generation.
#include "app/Game.h"

#include "app/WindowSystem.h"
#include "gameplay/Block.h"
#include "gameplay/Entity.h"
#include "gameplay/GameMode.h"
#include "network/Network.h"
#include "presentation/MiniMap.h"
#include "presentation/RocketInterface.h"
#include "presentation/Sound.h"
#include "presentation/UserInterface.h"
#include "world/LightBaker.h"
#include "world/MapEditor.h"
#include "world/VoxelLightMap.h"
#include "world/World.h"

#include <Ogre.h>

#include <algorithm>

namespace
{
const char* const kProgressText = "Generating Lightmaps";
// Room above the highest surface inside the octree's box, world units.
const float kOctreeHeadroom = 30.0f;
const int kOctreeDepth = 8;
const float kCameraStartHeight = 150.0f;

void UnloadUnusedResources(Ogre::ResourceManager& manager)
{
    // The argument limits this to resources that can be reloaded; ones built by hand without a
    // loader keep their data.
    manager.unloadUnreferencedResources(true);
}
}

// Tears everything down and builds the new state from nothing, even when the state is the current
// one; ChangeMap relies on that to rebuild the world for a new map.
void CGame::SetGameState(GAME_STATE state)
{
    // Bots come back after the change as many as they were.
    const int bots = CountBots(NONE);
    gameState = state;
    gameMode->Reset();
    // The work list holds raw pointers to sub-entities, so it is emptied before the entities and
    // the world that own them are destroyed.
    loadSteps.clear();
    lightMapWork.clear();
    DeleteEntities();
    ClearEffects();
    world->DestroyStaticGeometry();
    world->DestroyWorld();
    if (lightBaker)
        lightBaker->ClearLightMaps();
    if (voxelLightMap)
        voxelLightMap->Release();
    decals.clear();
    lightMapsReady = false;
    returnToMenu = false;
    // Comes after the teardown, because a resource still referenced by an entity or the world
    // would be kept.
    UnloadUnusedResources(Ogre::MeshManager::getSingleton());
    UnloadUnusedResources(Ogre::MaterialManager::getSingleton());
    UnloadUnusedResources(Ogre::TextureManager::getSingleton());

    if (state == PLAY && !dedicated && root->getRenderSystem())
    {
        // The vest texture is swapped onto players at run time: keep it loaded.
        const char* const vest = "player_alpha_vest.png";
        if (Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(vest))
            Ogre::TextureManager::getSingleton().load(vest, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D,
                                                      Ogre::MIP_DEFAULT, 1.0f);
    }
    if (state == PLAY || state == EDIT)
    {
        world->CreateWorld();
        if (camera)
        {
            const float size = world->GetSquareSize();
            Ogre::SceneNode* node = camera->getParentSceneNode();
            node->setPosition(world->GetWidth() * size / 2.0f, kCameraStartHeight, world->GetHeight() * size / 2.0f);
            // Looks almost straight down; the small -z part keeps the view direction from being
            // exactly vertical, where its heading would be undefined.
            node->setDirection(Ogre::Vector3(0.0f, -1.0f, -0.1f), Ogre::Node::TS_WORLD);
        }
    }

    if (state == EDIT)
    {
        world->SetDynamicEntitiesInScene(true);
        if (mapEditor)
            mapEditor->UpdatePreviewBlock();
    }

    if (state == PLAY)
    {
        // The selection boxes may hang on the preview's node: they leave it first.
        if (mapEditor)
            mapEditor->DropPreviewBlock();
        previewBlock.reset();
        if (!dedicated)
        {
            if (canPlaceBoxNode)
                canPlaceBoxNode->setVisible(false, true);
            if (cannotPlaceBoxNode)
                cannotPlaceBoxNode->setVisible(false, true);
            world->SetDynamicEntitiesInScene(false);
        }
        gameMode->CreateEntities();
        if (!dedicated)
        {
            if (shadowType == SHADOW_STATIC)
            {
                // Preparing comes first because the cache loader is handed the collected work
                // list. With static shadows the queue becomes prepare, load cache, geometry,
                // minimap, finish.
                loadSteps.push_back(PREPARE_LIGHTMAPS);
                loadSteps.push_back(LOAD_LIGHTMAP_CACHE);
            }
            loadSteps.push_back(BUILD_WORLD_GEOMETRY);
            loadSteps.push_back(UPDATE_MINIMAP);
        }
        // A dedicated server gets this step alone, which IsLoading does not count as loading.
        loadSteps.push_back(FINISH);
        if (loadSteps.front() != WAIT)
            rocketInterface->SetProgress(kProgressText, 0.0f);
    }

    gameMode->RefreshHud();
    userInterface->OnGameStateChanged();
    ConfigureOctree();
    network->OnGameStateChanged();
    world->RenderWayPoints();
    ResetClock();
    // Only the number of bots survives the change: they return with MEDIUM skill on automatically
    // chosen teams. Entering the menu or the editor brings none back, and a client leaves bots to
    // the server.
    if (state == PLAY && !network->IsClient())
        for (int i = 0; i < bots; ++i)
            AddBot(AutoSelectTeam(), SKILL_MEDIUM);
    sound->SetMenuLoopPlaying(state == MAIN_MENU);
    sound->SetAmbiencePlaying(state == PLAY);
}

void CGame::ResetClock()
{
    clock.reset();
    gameTime = 0.0f;
    gameTimeOffset = 0.0f;
    // Any state change ends the pause: left set outside PLAY, the pause would load the
    // next map of the cycle from the main menu or the editor.
    if (endOfGame)
    {
        // The pause is undone by hand because SetEndOfGame returns at once outside PLAY, and
        // gameState already holds the new state here.
        rocketInterface->ShowScoreBoard(false);
        network->NotifyEndGame(false);
        endOfGame = false;
    }
    frameAccumulator = 0.0f;
}

// Fits the octree to the current map, so it has to run after the world is created. A map of 64 by
// 64 squares of 10 units gives a box of 640 by 640, reaching 30 units above the highest point.
// Without a scene manager there is nothing to configure.
void CGame::ConfigureOctree()
{
    if (!sceneManager)
        return;
    const float size = world->GetSquareSize();
    Ogre::AxisAlignedBox box(Ogre::Vector3::ZERO,
                             Ogre::Vector3(world->GetWidth() * size, world->GetHighestPoint() + kOctreeHeadroom,
                                           world->GetHeight() * size));
    bool showOctree = false;
    int depth = kOctreeDepth;
    sceneManager->setOption("Size", &box);
    sceneManager->setOption("ShowOctree", &showOctree);
    sceneManager->setOption("Depth", &depth);
}

bool CGame::IsLoading() const
{
    // A queue holding just FINISH counts as loaded, since that step only sets up the HUD and the
    // team choice.
    return !loadSteps.empty() && !(loadSteps.size() == 1 && loadSteps.front() == FINISH);
}

void CGame::ProcessLoadStep()
{
    // WAIT is never popped here: the queue stands still until CreateLightMaps removes it.
    if (loadSteps.empty() || loadSteps.front() == WAIT)
        return;
    if (!dedicated)
    {
        // The share of work already done: 150 of 200 sub-entities left gives 0.25. A total of 0
        // shows no progress rather than dividing by zero.
        const float progress =
            lightMapWorkTotal != 0 ? 1.0f - float(lightMapWork.size()) / float(lightMapWorkTotal) : 0.0f;
        rocketInterface->SetProgress(kProgressText, progress);
    }
    switch (loadSteps.front())
    {
    case LOAD_LIGHTMAP_CACHE:
        // On a hit the collected work is no longer needed, and the queue goes straight on to the
        // world geometry.
        if (lightBaker->LoadLightMapCache(world->GetLightMapKey(), lightMapWork))
        {
            lightMapWork.clear();
            lightMapsReady = true;
            loadSteps.pop_front();
        }
        else
        {
            loadSteps.pop_front();
            // WAIT must be at the front before CreateLightMaps is called, which otherwise returns
            // without doing anything. Batch mode answers at once; in normal play the popup is
            // shown and the queue waits.
            loadSteps.push_front(WAIT);
            if (batchLightMaps)
            {
                CreateLightMaps(true);
            }
            else
            {
                rocketInterface->CloseProgress();
                userInterface->ShowLightmapsPopup();
            }
        }
        break;
    case PREPARE_LIGHTMAPS:
        PrepareLightMaps();
        loadSteps.pop_front();
        break;
    case BAKE_LIGHTMAPS:
        // The step stays at the front until the work list is empty, so baking spreads over frames,
        // one page each, and the progress display can move.
        if (BakeLightMapStep())
        {
            UnloadUnusedResources(Ogre::MaterialManager::getSingleton());
            UnloadUnusedResources(Ogre::TextureManager::getSingleton());
            UnloadUnusedResources(Ogre::CompositorManager::getSingleton());
            lightMapsReady = true;
            loadSteps.pop_front();
        }
        break;
    case BUILD_VOXEL_LIGHTMAP:
        voxelLightMap->Build();
        loadSteps.pop_front();
        break;
    case SAVE_LIGHTMAP_CACHE:
        lightBaker->SaveLightMapCache(world->GetLightMapKey());
        loadSteps.pop_front();
        break;
    case BUILD_WORLD_GEOMETRY:
        world->BuildStaticGeometry();
        loadSteps.pop_front();
        break;
    case UPDATE_MINIMAP:
        miniMap->UpdateMiniMap();
        miniMap->SaveMiniMapImage();
        loadSteps.pop_front();
        break;
    case FINISH:
        userInterface->UpdateHud();
        if (!dedicated)
        {
            // Team games let the user pick a side, while a deathmatch has only one possible team
            // and is joined directly.
            if (gameMode->TeamGame())
                userInterface->ShowSelectTeam();
            else if (gameMode->GetGameModeType() == DM)
                ChangeTeam(NEUTRAL);
        }
        loadSteps.pop_front();
        break;
    // An unknown step is dropped so that it cannot block the queue.
    default:
        loadSteps.pop_front();
        break;
    }
    if (loadSteps.empty() && !dedicated)
        rocketInterface->CloseProgress();
}

// Answers the WAIT step, and does nothing when the queue is not waiting. With false, loading goes
// on without baked light maps and lightMapsReady stays false.
void CGame::CreateLightMaps(bool generate)
{
    if (loadSteps.empty() || loadSteps.front() != WAIT)
        return;
    loadSteps.pop_front();
    if (generate)
    {
        // Pushed to the front in reverse, so they run as bake, voxel light map, save, and all of
        // them before the world geometry step already queued.
        loadSteps.push_front(SAVE_LIGHTMAP_CACHE);
        loadSteps.push_front(BUILD_VOXEL_LIGHTMAP);
        loadSteps.push_front(BAKE_LIGHTMAPS);
    }
    else
    {
        lightMapWork.clear();
    }
}

// Collects each sub-entity to be lit, first those of the world, then those standing on the
// squares. The order matters, since pages are filled from this list.
void CGame::PrepareLightMaps()
{
    if (lightBaker)
        lightBaker->ClearLightMaps();
    if (voxelLightMap)
        voxelLightMap->Release();
    for (Ogre::Entity* entity : world->GetWorldEntities())
        for (unsigned i = 0; i < entity->getNumSubEntities(); ++i)
            lightMapWork.push_back(entity->getSubEntity(i));
    // Blocks chunk by chunk, so that the blocks of one chunk share pages; each block gets a mesh of
    // its own, whose light-map coordinates can be rewritten.
    const int chunk = std::max(1, world->GetChunkSize());
    const int width = world->GetWidth(), height = world->GetHeight();
    // Rounds up so that a partial chunk at the edge is included: width 20 with chunks of 8 gives
    // 3, the last covering 16 to 19.
    for (int cx = 0; cx < (width + chunk - 1) / chunk; ++cx)
    {
        for (int cy = 0; cy < (height + chunk - 1) / chunk; ++cy)
        {
            for (int x = cx * chunk; x < std::min(width, (cx + 1) * chunk); ++x)
            {
                for (int y = cy * chunk; y < std::min(height, (cy + 1) * chunk); ++y)
                {
                    CSquare* square = world->GetSquare(x, y);
                    if (!square)
                        continue;
                    for (CEntity* entity : square->CollectEntities())
                    {
                        // Done before the sub-entities are collected, so that the list refers to
                        // the block's own mesh.
                        if (CBlock* block = dynamic_cast<CBlock*>(entity))
                            block->MakeMeshUnique();
                        if (Ogre::Entity* drawn = entity->GetOgreEntity())
                            for (unsigned i = 0; i < drawn->getNumSubEntities(); ++i)
                                lightMapWork.push_back(drawn->getSubEntity(i));
                    }
                }
            }
        }
    }
    // Fixed here as the whole for the progress display, while the list itself shrinks during
    // baking.
    lightMapWorkTotal = static_cast<int>(lightMapWork.size());
}

// Returns true once no work is left, including when there was none to begin with.
bool CGame::BakeLightMapStep()
{
    if (lightMapWork.empty())
        return true;
    lightBaker->BakeLightMapPage(lightMapWork, "");
    return lightMapWork.empty();
}

bool CGame::CreateBatchLightMaps()
{
    // The batch runs its own frames: never from inside a frame, never on the server or
    // while connected (a state change would end the network game).
    if (dedicated || (network && network->IsConnected()))
        return false;
    // Only records the request; RunBatchLightMaps clears it when the batch starts.
    batchLightMapsRequested = true;
    return true;
}

// Enters PLAY on each map that loads and runs frames until its loading queue is empty. While
// batchLightMaps is set, a cache miss starts baking without asking the user; a map found in the
// cache is not baked again.
void CGame::RunBatchLightMaps()
{
    batchLightMapsRequested = false;
    batchLightMaps = true;
    for (const std::string& name : world->GetMapList())
    {
        if (!SetMap(name))
            continue;
        SetGameState(PLAY);
        while (!loadSteps.empty() && !IsWindowClosed() && !quitRequested)
        {
            Frame();
            // Messages are pumped here because this loop runs its own frames; a close request must
            // still be able to end it.
            if (windowSystem)
                windowSystem->PumpMessages();
        }
    }
    SetGameState(MAIN_MENU);
    batchLightMaps = false;
}

bool CGame::ChangeMap(const std::string& name)
{
    if (!SetMap(name))
        return false;
    // Entering the current state again rebuilds the world from the loaded map. When the map fails
    // to load, this is not reached.
    SetGameState(gameState);
    return true;
}
