// The application object: construction, start-up order, main loop and shutdown order.
#include "app/Game.h"

#include "app/CustomConfigFile.h"
#include "app/FileAccess.h"
#include "app/ScriptHost.h"
#include "app/WindowSystem.h"
#include "gameplay/Entity.h"
#include "gameplay/GameMode.h"
#include "gameplay/Physics.h"
#include "network/LANFinder.h"
#include "network/MasterClient.h"
#include "network/Network.h"
#include "presentation/ColourCodeTextArea.h"
#include "presentation/CompositorEffects.h"
#include "presentation/Decal.h"
#include "presentation/Effect.h"
#include "presentation/Input.h"
#include "presentation/MiniMap.h"
#include "presentation/OverlayElements.h"
#include "presentation/ParticleEffects.h"
#include "presentation/RocketInterface.h"
#include "presentation/Sound.h"
#include "presentation/UserInterface.h"
#include "world/LightBaker.h"
#include "world/MapEditor.h"
#include "world/VoxelLightMap.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <OgreProfiler.h>
#include <OgreOverlayManager.h>
#include <OgreOverlaySystem.h>
#include <enet/enet.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>

volatile std::sig_atomic_t CGame::closeSignal = 0;

namespace
{
// The built-in bot names, handed out in shuffled order.
const char* const kBotNames[] = {"Ajax",  "Bramble", "Cinder", "Dusk",   "Ember", "Flint",
                                 "Gale",  "Hollow",  "Ivy",    "Juniper", "Kestrel", "Lark",
                                 "Moss",  "Nettle",  "Onyx",   "."};

// The renderer every client uses, set up in code when no saved choice can be restored.
const char* const kRenderSystemName = "OpenGL Rendering Subsystem";

// The engine reads its own configuration files: one that is not a regular file (a directory, FIFO
// or device would stall or spin its reader) is not handed to it.
std::string UsableConfigPath(const std::string& path)
{
    if (!PathExists(path) || IsRegularFile(path))
        return path;
    ConfigWarning("Warning: " + path + " is not a regular file: using the defaults.");
    return std::string();
}

// Loads the plug-ins of plugins.cfg that need no display (no render systems).
void LoadHeadlessPlugins(Ogre::Root& root, const std::string& pluginsFile)
{
    CustomConfigFile cfg;
    if (!cfg.Load(pluginsFile))
        return;
    std::string folder = cfg.GetString("PluginFolder", "", "");
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    for (const std::string& plugin : cfg.getMultiSetting("Plugin"))
        if (plugin.compare(0, 13, "RenderSystem_") != 0)
            root.loadPlugin(folder + plugin);
}
}

CGame::CGame()
{
    RegisterSingleton(this);
    lightDirection.normalise();
    enetInitialised = enet_initialize() == 0;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    random.Seed(static_cast<uint32_t>(std::rand()));
    gameMode.reset(new CDeathMatch());
    for (const char* name : kBotNames)
        botNames.push_back(name);
    std::shuffle(botNames.begin(), botNames.end(), random);
    clockSource = [this] { return clock.getMilliseconds(); };
}

CGame::~CGame()
{
    Shutdown();
}

void CGame::Shutdown()
{
    if (shutDown)
        return;
    shutDown = true;
    // An exception may have left the frame inside a step or the effect pass: neither runs now.
    inPhysicsStep = false;
    inEffectPass = false;

    ProcessPendingRemovals();
    if (lightBaker)
        lightBaker->ClearLightMaps();
    if (voxelLightMap)
        voxelLightMap->Release();
    DeleteEntities();
    ClearEffects();
    DeleteRemovedEffects();
    if (mapEditor)
        mapEditor->DropPreviewBlock();
    previewBlock.reset();
    decals.clear();
    mapEditor.reset();

    network.reset();
    masterClient.reset();
    lanFinder.reset();
    world.reset();
    particleEffects.reset();
    userInterface.reset();
    rocketInterface.reset();
    miniMap.reset();
    input.reset();
    // Managers that hold engine objects go before the engine root.
    if (root && compositorEffects)
        root->removeFrameListener(compositorEffects.get());
    compositorEffects.reset();
    voxelLightMap.reset();
    lightBaker.reset();
    gameMode.reset();
    physics.reset();
    if (sceneManager && overlaySystem)
        sceneManager->removeRenderQueueListener(overlaySystem.get());
    overlaySystem.reset();
    sceneManager = nullptr;
    camera = nullptr;
    renderWindow = nullptr;
    if (root && headlessTextureManager)
    {
        // The headless stand-ins of the render system go where it would shut down.
        root->shutdown();
        headlessProgramManager.reset();
        headlessTextureManager.reset();
    }
    root.reset();
    headlessBufferManager.reset();
    interpolationAffectorFactory.reset();
    colourCodeTextAreaFactory.reset();
    if (enetInitialised)
        enet_deinitialize();
    enetInitialised = false;
    sound.reset();
    serverLogManager.reset();
}

bool CGame::Setup(bool forceConfigDialog)
{
    std::string renderConfig;
    if (dedicated)
    {
        // The engine log goes to "tarn.log" alone: the terminal is the console's.
        serverLogManager.reset(new Ogre::LogManager());
        serverLogManager->createLog("tarn.log", true, false, false);
        // No display: the root gets no render system; meshes, skeletons and materials
        // still load through the default hardware buffers.
        root.reset(new Ogre::Root("", "", "tarn.log"));
        LoadHeadlessPlugins(*root, "plugins.cfg");
        headlessBufferManager.reset(new Ogre::DefaultHardwareBufferManager());
        headlessTextureManager.reset(new Ogre::DefaultTextureManager());
        headlessProgramManager.reset(new Ogre::GpuProgramManager());
        // What the root's initialisation does once a window exists.
        Ogre::MaterialManager::getSingleton().initialise();
        Ogre::ParticleSystemManager::getSingleton()._initialise();
        Ogre::MeshManager::getSingleton()._initialise();
    }
    else
    {
        renderConfig = UsableConfigPath("render.cfg");
        root.reset(new Ogre::Root(UsableConfigPath("plugins.cfg"), renderConfig, "tarn.log"));
    }
    world.reset(new CWorld());
    sound.reset(new CSound());
    LoadResourceLocations();

    if (!dedicated)
    {
        const bool haveDisplay = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
        if (forceConfigDialog && haveDisplay && windowSystem)
        {
            if (!windowSystem->ShowConfigDialog(*root))
                return false;
        }
        else if (renderConfig.empty() || !root->restoreConfig())
        {
            Ogre::RenderSystem* renderSystem = root->getRenderSystemByName(kRenderSystemName);
            if (!renderSystem)
                OGRE_EXCEPT(Ogre::Exception::ERR_RENDERINGAPI_ERROR,
                            "The OpenGL render system is not loaded (see plugins.cfg)", "CGame::Setup");
            renderSystem->setConfigOption("Full Screen", "No");
            renderSystem->setConfigOption("Video Mode", "800 x 600");
            renderSystem->setConfigOption("VSync", "Yes");
            root->setRenderSystem(renderSystem);
            if (!renderConfig.empty())
                root->saveConfig();
        }
    }
    CreateRenderWindow();
    if (!dedicated)
        overlaySystem.reset(new Ogre::OverlaySystem());

    // The "Interpolation" affector factory comes with its effects.
    // Overlay scripts declare coloured text areas. The overlay manager owns their factory; the
    // game only keeps sight of it.
    if (ColourCodeTextAreaFactory* factory = RegisterColourCodeTextAreaFactory())
        colourCodeTextAreaFactory.reset(factory, [](void*) {});

    try
    {
        sceneManager = root->createSceneManager("OctreeSceneManager", "MainScene");
    }
    catch (const Ogre::Exception&)
    {
        sceneManager = root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "MainScene");
    }
    if (overlaySystem)
        sceneManager->addRenderQueueListener(overlaySystem.get());
    CreateCamera();
    CreateViewports();
    Ogre::MaterialManager::getSingleton().setDefaultTextureFiltering(Ogre::FO_LINEAR, Ogre::FO_LINEAR,
                                                                     Ogre::FO_LINEAR);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (groups.resourceGroupExists("Bootstrap"))
        groups.initialiseResourceGroup("Bootstrap");
    groups.initialiseAllResourceGroups();

    physics.reset(new CPhysics());
    if (!dedicated)
        sound->Initialise();
    input.reset(new CInput());
    world->LoadBlockTypes("blocks.cfg");
    network.reset(new CNetwork());
    masterClient.reset(new CMasterClient());
    lanFinder.reset(new CLANFinder());
    userInterface.reset(new CUserInterface());
    rocketInterface.reset(new CRocketInterface());
    world->SetTheme(CWorld::GetDefaultThemeName());
    particleEffects.reset(new CParticleEffects());
    miniMap.reset(new CMiniMap());
    lightBaker.reset(new CLightBaker());
    voxelLightMap.reset(new CVoxelLightMap());
    compositorEffects.reset(new CCompositorEffects());
    root->addFrameListener(compositorEffects.get());

    LoadServerConfig();
    LoadUserConfig();
    mapEditor.reset(new CMapEditor(*this));
    if (!dedicated)
        mapEditor->CreateSelectionBoxes();
    // The decal meshes are preloaded here once decals exist.
    CreateWeaponAnimations();
    PreparePlayerAnimations();
    Ogre::MovableObject::setDefaultVisibilityFlags(1);
    if (!dedicated)
    {
        if (Ogre::Profiler* profiler = Ogre::Profiler::getSingletonPtr())
        {
            profiler->setEnabled(true);
            profiler->setEnabled(false);
        }
        SetUpScene();
    }
    PostInitialise();
    return true;
}

void CGame::Go(bool forceConfigDialog)
{
    if (!Setup(forceConfigDialog))
        return;
    if (Ogre::RenderSystem* renderSystem = root->getRenderSystem())
        renderSystem->_initRenderTargets();
    root->clearEventTimes();
    for (;;)
    {
        // On the dedicated server a signal from the terminal or the service manager ends the
        // program like "quit": the configuration is written and the peers are told. To the client
        // a signal is its window closing, which writes nothing.
        if (closeSignal && dedicated)
            quitRequested = true;
        else if (IsWindowClosed())
            return;
        if (!quitRequested)
        {
            if (batchLightMapsRequested)
                RunBatchLightMaps();
            Frame();
        }
        if (quitRequested)
        {
            SaveUserConfig();
            SaveServerConfig();
            return;
        }
        if (windowSystem)
            windowSystem->PumpMessages();
        // A signal is answered at the top of the loop, without waiting for the next frame.
        if (!closeSignal)
        {
            if (IsWindowClosed())
                return;
            WaitForNextFrame();
        }
    }
}

bool CGame::IsWindowClosed() const
{
    if (closeSignal)
        return true;
    return !dedicated && (!renderWindow || renderWindow->isClosed());
}

void CGame::RenderFrame()
{
    OgreProfile("Rendering");
    root->renderOneFrame();
}

void CGame::CreateRenderWindow()
{
    renderWindow = root->initialise(true, "Tarn");
}

void CGame::CreateCamera()
{
    camera = sceneManager->createCamera("PlayerCam");
    camera->setNearClipDistance(1.0f);
    camera->setFarClipDistance(5000.0f);
    // The camera is placed and turned through a node of its own.
    sceneManager->getRootSceneNode()->createChildSceneNode("PlayerCam")->attachObject(camera);
}

void CGame::CreateViewports()
{
    Ogre::Viewport* viewport = renderWindow->addViewport(camera, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 1));
    camera->setAspectRatio(Ogre::Real(viewport->getActualWidth()) / Ogre::Real(viewport->getActualHeight()));
}

void CGame::PostInitialise()
{
    SetGameState(MAIN_MENU);
    // The start-up script; a failing one prints its traceback and the menu stays.
    ScriptHost::ImportPythonModule("autoexec");
}

std::string CGame::GetVersion() const
{
    return std::to_string(versionMajor) + "." + std::to_string(versionMinor) + "." + std::to_string(versionRevision);
}

void CGame::SetShadowType(int type)
{
    // A number that names no technique (a hand-edited "user.cfg") means no shadows.
    shadowType = type >= SHADOW_NONE && type <= SHADOW_DYNAMIC ? static_cast<SHADOW_TYPE>(type) : SHADOW_NONE;
    Ogre::Viewport* viewport =
        renderWindow && renderWindow->getNumViewports() > 0 ? renderWindow->getViewport(0) : nullptr;
    const bool dynamicShadows = shadowType == SHADOW_DYNAMIC;
    if (sceneManager)
        sceneManager->setShadowTechnique(dynamicShadows ? Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED
                                                        : Ogre::SHADOWTYPE_NONE);
    if (viewport)
        viewport->setMaterialScheme(dynamicShadows ? "Shadow" : "Default");
}

bool CGame::GetShowFPS() const
{
    const Ogre::OverlayElement* element = FindOverlayElement("FPS");
    return element ? element->isVisible() : fpsShown;
}

void CGame::SetShowFPS(bool show)
{
    fpsShown = show;
    ShowOverlayElement("FPS", show);
}

void CGame::SetPlayerColor(int color)
{
    playerColor = color;
    if (gameMode && gameMode->GetGameModeType() == DM && network)
        network->NotifyLocalColor();
}

float CGame::GetAspectRatio() const
{
    if (!renderWindow || renderWindow->getHeight() == 0)
        return 1.0f;
    return float(renderWindow->getWidth()) / float(renderWindow->getHeight());
}

void CGame::ResetCameraSettings()
{
    cameraElevation = 80.0f;
    cameraDistance = 90.0f;
}

float CGame::GetStep() const
{
    return physics ? physics->GetStep() : defaultStep;
}
