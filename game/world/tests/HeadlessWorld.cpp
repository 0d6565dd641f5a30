// HeadlessWorld.cpp: the world on the generated media without a window.
#include "HeadlessWorld.h"

#include "app/Game.h"
#include "gameplay/Physics.h"
#include "world/World.h"
#include "world/WorldServices.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreTextureManager.h>

HeadlessWorld::HeadlessWorld(const std::string& runDir, WorldServices* services, const std::string& cacheDir)
{
    logs = new Ogre::LogManager();
    logs->createLog("headless-world.log", true, false, true);
    new Ogre::Root("", "", "");
    buffers = new Ogre::DefaultHardwareBufferManager();
    // Textures without a render system, as on the dedicated server: named, never loaded.
    textures = new Ogre::DefaultTextureManager();
    Ogre::MaterialManager::getSingleton().initialise();
    Ogre::Root::getSingleton().createSceneManager("DefaultSceneManager", "MainScene");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(runDir + "/media/blocks", "FileSystem", "Blocks", true);
    groups.addResourceLocation(runDir + "/media/maps", "FileSystem", "Maps");
    WorldServices::Set(services);
    // The game owns the world and the physics, as in the programs.
    game = new CGame;
    game->sceneManager = Ogre::Root::getSingleton().getSceneManager("MainScene");
    game->physics.reset(new CPhysics);
    world = new CWorld;
    game->world.reset(world);
    world->SetMapsDirectory(runDir + "/media/maps");
    world->SetMapsCacheDirectory(cacheDir.empty() ? runDir + "/mapscache" : cacheDir);
    world->LoadBlockTypes("blocks.cfg");
    world->SetTheme(CWorld::GetDefaultThemeName());
}

HeadlessWorld::~HeadlessWorld()
{
    delete game;
    WorldServices::Set(nullptr);
    // The texture manager leaves the resource groups, which the root owns.
    delete textures;
    delete Ogre::Root::getSingletonPtr();
    delete buffers;
    delete logs;
}
