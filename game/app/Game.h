// The application object: owns the engine and every manager, runs the main loop.
#pragma once

#include "app/GameEnums.h"
#include "app/GameRandom.h"
#include "app/IntervalTimer.h"

#include "app/ManagerSingleton.h"

#include <OgreTimer.h>
#include <OgreVector.h>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <chrono>

#include <csignal>

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ogre
{
class Camera;
class Root;
class SceneManager;
class RenderWindow;
class SceneNode;
class SubEntity;
class Entity;
class HardwareBufferManager;
class LogManager;
class TextureManager;
class GpuProgramManager;
class OverlaySystem;
}

class CEntity;
class CPlayer;
class CPlayerBot;
class CWorld;
class CUserInterface;
class CParticleEffects;
class CNetwork;
class CMasterClient;
class CLANFinder;
class CMiniMap;
class CInput;
class CPhysics;
class CSound;
class CLightBaker;
class CVoxelLightMap;
class CCompositorEffects;
class CGameMode;
class CRocketInterface;
class CDecal;
class CEffect;
class CustomConfigFile;
class CMapEditor;
class WindowSystem;

// The one application object of Tarn and (as CDedicatedGame) of TarnServer. It creates
// the engine root and every manager in a fixed order (Setup), runs the main loop (Go,
// one Frame per iteration), switches game states and releases everything in a fixed
// order when destroyed. Managers do the work; CGame orders and dispatches.
class CGame : public ManagerSingleton<CGame>
{
public:
    // Length of one physics step when no physics exists yet, seconds.
    static constexpr float defaultStep = 0.015f;
    // Steps run per frame at most; time still owed after them is dropped.
    static const int maxStepsPerFrame = 8;
    // Pause between the end of a match and the next map, seconds.
    static constexpr float endOfGamePause = 15.0f;
    // Player ids are groups-mask bits and one-byte network ids.
    static const int maxPlayerIds = 128;

    CGame();
    virtual ~CGame();

    // Start-up in the fixed order; false only when the renderer dialog is cancelled.
    bool Setup(bool forceConfigDialog);
    // Setup, then the main loop until a quit is requested or the window closes.
    void Go(bool forceConfigDialog);
    // One iteration of the main loop.
    void Frame();

    virtual void RenderFrame();
    // The frame's render, left out while the window would show what it shows already: only in
    // the main menu with nothing in the scene, and at least every idleRedrawMs of the clock.
    void PresentFrame();
    static const unsigned long idleRedrawMs = 500;
    virtual void CreateRenderWindow();
    virtual void CreateCamera();
    virtual void CreateViewports();
    virtual void PostInitialise();
    // Between two frames of the main loop: the client goes straight on (rendering paces
    // it); the dedicated server sleeps until the next step is due or traffic arrives.
    virtual void WaitForNextFrame();
    // Console lines typed outside the game's own interface (the server's terminal); once
    // per frame, before the physics steps.
    virtual void UpdateConsoleInput() {}

    // Accessors that scripts and other subsystems use.
    std::string GetVersion() const;
    void Quit() { quitRequested = true; }
    bool IsQuitRequested() const { return quitRequested; }
    GAME_STATE GetGameState() const { return gameState; }
    CGameMode* GetGameMode() const { return gameMode.get(); }
    std::string GetPlayerName() const { return playerName; }
    void SetShadowType(int type);
    bool GetShowFPS() const;
    void SetShowFPS(bool show);
    void SetPlayerColor(int color);
    float GetAspectRatio() const;
    boost::weak_ptr<CPlayer> GetLocalPlayer() const { return localPlayer; }
    boost::weak_ptr<CPlayer> GetViewedPlayer() const { return viewedPlayer; }
    void ResetCameraSettings();

    // Game states and the loading queue.
    void SetGameState(GAME_STATE state);
    void ProcessLoadStep();
    void CreateLightMaps(bool generate);
    bool IsLoading() const;
    // Queues batch light-map generation for the top of the main loop (refused on the
    // dedicated server and while connected).
    bool CreateBatchLightMaps();
    bool ChangeMap(const std::string& name);
    void ResetClock();
    void ConfigureOctree();
    void PrepareLightMaps();
    bool BakeLightMapStep();
    const std::deque<LOAD_STEP>& GetLoadSteps() const { return loadSteps; }

    // Entity, effect and decal registries.
    boost::shared_ptr<CEntity> AddEntity(CEntity* entity);
    void RemoveEntity(CEntity* entity);
    void ProcessPendingRemovals();
    // Whether the registry holds this entity; never follows the pointer.
    bool IsRegistered(const CEntity* entity) const;
    void DeleteEntities();
    void AddEffect(CEffect* effect);
    bool RemoveEffect(CEffect* effect);
    void ClearEffects();
    boost::shared_ptr<CDecal> AddDecal(CDecal* decal);
    const std::multimap<std::string, boost::shared_ptr<CEntity>>& GetEntities() const { return entities; }
    const std::vector<CEffect*>& GetEffects() const { return effects; }
    const std::list<boost::shared_ptr<CDecal>>& GetDecals() const { return decals; }

    // Player lookups (every player kind is registered as "CPlayer").
    std::vector<CPlayer*> GetPlayers() const;
    int CountPlayers(int team) const;
    int CountBots(int team) const;
    // Every registered bot, in registry order.
    std::vector<boost::shared_ptr<CPlayerBot>> GetBots() const;
    // The lowest id no player holds, or -1 when none below maxPlayerIds is free.
    int GetFreePlayerId() const;
    int AutoSelectTeam() const;
    void SetLocalPlayer(const boost::shared_ptr<CPlayer>& player);
    void SetViewedPlayer(const boost::shared_ptr<CPlayer>& player);
    void ClearViewedPlayer();
    void ViewNextPlayer();

    // Match control.
    void SetGameMode(int mode);
    bool SetMap(const std::string& name);
    void SyncGameTime(float serverTime);
    void SetEndOfGame(bool value);
    // Players back to spawn points, thrown projectiles gone, items back, scores and the
    // match clock to 0.
    void RestartRound();
    bool IsTeamAllowed(int team) const;
    // Moves a player to a team (killing it first) or, for NONE, out of the match.
    void ChangePlayerTeam(const boost::shared_ptr<CPlayer>& player, int team);
    // This program's own player joins a team; a client asks the server.
    void ChangeTeam(int team);
    void AnnounceTeamJoin(CPlayer* player);
    // Client frame work: the name tag under the mouse and the minimap dots the viewer may see.
    void UpdatePlayerNameTags(float dt);
    void UpdateMiniMapDots();
    void SetPlayerName(const std::string& name, bool temporary);
    std::string MakeUniquePlayerName(const std::string& name) const;
    bool IsPlayerNameTaken(const std::string& name) const;
    std::string NextBotName();
    void UpdateBotFill();
    float GetMatchTime() const { return gameTime + gameTimeOffset; }
    // Bots: AddBot is false when no bot was added; RemoveBot false when no bot matched.
    // A team the mode does not allow (or NONE) gets the side AutoSelectTeam gives.
    bool AddBot(int team, int skill);
    bool RemoveBot(int team);
    bool RemoveBot(const std::string& name);
    // Stores the flag and shows or hides every bot's aim marker.
    void SetRenderBotAim(bool show);
    void SetShowNames(bool show) { showNames = show; }

    // Configuration files.
    void LoadResourceLocations();
    void LoadUserConfig();
    void SaveUserConfig();
    void SetDefaultUserConfig();
    void LoadServerConfig();
    void SaveServerConfig();
    void SetDefaultMapCycle();
    // The built-in map cycle.
    static const std::vector<std::string>& GetDefaultMapCycle();

    // Player skeleton, animation tables and scene.
    void CreateWeaponAnimations();
    void PreparePlayerAnimations();
    void SetUpScene();
    void MakeAnimationRelative(const std::string& meshName, const std::string& animationName,
                               const std::string& referenceName);
    void StripNodeTracks(const std::string& meshName, const std::string& animationName,
                         const std::set<unsigned short>& handles);
    std::set<unsigned short> LowerBodyBones();
    std::string FindBlockMesh(const std::string& meshName);
    Ogre::Entity* CreateBlockEntity(const std::string& entityName, const std::string& meshName,
                                    Ogre::SceneManager* sceneManager = nullptr);

    // The millisecond clock of the main loop; replaceable for tests.
    void SetClockSource(std::function<unsigned long()> source) { clockSource = std::move(source); }
    // Set from a signal handler: counts as the window being closed.
    static volatile std::sig_atomic_t closeSignal;
    bool IsWindowClosed() const;

    // Data members (scripts and the console bind many of them directly).
    bool renderBotAim = false;      // show every bot's aim marker
    bool showNames = true;          // show the name tag of the player under the mouse
    bool autoSwitch = false;        // a picked-up weapon becomes the current one
    bool friendlyFire = false;      // team mates can hurt each other
    bool dynamicFlag = true;        // "dynamic_flag": flag banners simulate only while in view
    std::string playerName;         // the name in use, unique among the players
    std::string configuredName;     // the name as configured ("user.cfg" Name)
    int playerColor = 0;            // hue of the player's model in a deathmatch
    float cameraElevation = 80.0f;  // "camera_elevation", degrees
    float cameraDistance = 90.0f;   // "camera_distance", world units
    int maxDecals = 100;            // decals kept before the oldest fade out (below 0 counts as 0)
    int timeLimit = 30;             // match time limit, minutes; 0 or less: none
    int captureLimit = 5;           // captures that end a capture-the-flag match; 0 or less: none
    int dmFragLimit = 30;           // frags that end a deathmatch; 0 or less: none
    int tdmFragLimit = 100;         // team score that ends a team deathmatch; 0 or less: none
    int botFill = 0;                // "bot_fill": player count the bot fill keeps; below 1: off
    bool noBlood = false;           // "user.cfg" BloodFree: no blood particles or decals
    boost::shared_ptr<Ogre::Root> root;
    Ogre::Camera* camera = nullptr;
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::RenderWindow* renderWindow = nullptr;
    float frameAccumulator = 0.0f;  // seconds owed to the physics steps (negative: owed)
    Ogre::Vector3 freeCameraMove = Ogre::Vector3::ZERO;
    bool quitRequested = false;
    GAME_STATE gameState = MAIN_MENU;
    SHADOW_TYPE shadowType = SHADOW_STATIC;
    int editorRotation = 0;
    boost::shared_ptr<CEntity> previewBlock;
    Ogre::SceneNode* cannotPlaceBoxNode = nullptr;
    Ogre::SceneNode* canPlaceBoxNode = nullptr;
    Ogre::SceneNode* editorSpinNode = nullptr;
    float editorSpinAngle = 0.0f;
    boost::weak_ptr<CPlayer> localPlayer;
    boost::weak_ptr<CPlayer> viewedPlayer;
    boost::shared_ptr<CWorld> world;
    boost::shared_ptr<CUserInterface> userInterface;
    boost::shared_ptr<CParticleEffects> particleEffects;
    boost::shared_ptr<CNetwork> network;
    boost::shared_ptr<CMasterClient> masterClient;
    boost::shared_ptr<CLANFinder> lanFinder;
    boost::shared_ptr<void> interpolationAffectorFactory;
    boost::shared_ptr<void> colourCodeTextAreaFactory;
    // The HUD's overlays and fonts (clients only): made after the root, before the resources
    // are initialised so that their scripts are parsed, and released before the root.
    boost::shared_ptr<Ogre::OverlaySystem> overlaySystem;
    boost::shared_ptr<CMiniMap> miniMap;
    boost::shared_ptr<CInput> input;
    boost::shared_ptr<CPhysics> physics;
    boost::shared_ptr<CSound> sound;
    boost::shared_ptr<CLightBaker> lightBaker;
    boost::shared_ptr<CVoxelLightMap> voxelLightMap;
    boost::shared_ptr<CCompositorEffects> compositorEffects;
    boost::shared_ptr<CGameMode> gameMode;
    boost::shared_ptr<CRocketInterface> rocketInterface;
    boost::shared_ptr<CMapEditor> mapEditor;   // editor support: preview block, selection boxes, history
    std::list<boost::shared_ptr<CDecal>> decals;
    std::multimap<std::string, boost::shared_ptr<CEntity>> entities;
    std::vector<CEffect*> effects;
    std::deque<Ogre::SubEntity*> lightMapWork;
    std::deque<LOAD_STEP> loadSteps;
    Ogre::Vector3 cameraOffset = Ogre::Vector3::ZERO;
    std::string userConfigPath = "user.cfg";
    std::string serverConfigPath = "server.cfg";
    std::string selectedBlockType;
    int versionMajor = 1;
    int versionMinor = 1;
    int versionRevision = 0;
    Ogre::Timer clock;
    int lightMapWorkTotal = 0;
    bool inPhysicsStep = false;     // from before Simulate to after FetchResults; removals wait
    bool endOfGame = false;         // the pause between a match's end and the next map
    bool dedicated = false;         // only in the dedicated server: nothing is shown or heard
    WindowSystem* windowSystem = nullptr;   // renderer dialog and window messages; the client's
    bool returnToMenu = false;      // set by the network code: the next frame goes to MAIN_MENU
    bool lightMapsReady = false;    // light maps were baked or loaded for the current map
    bool batchLightMaps = false;    // batch light-map generation running
    std::set<CEntity*> pendingRemovals;
    float gameTime = 0.0f;          // seconds, advanced by every physics step
    float gameTimeOffset = 0.0f;    // seconds added to gameTime for the match clock
    Ogre::Vector3 lightDirection = Ogre::Vector3(0.4f, -1.0f, -0.4f);
    IntervalTimer endOfGameTimer{endOfGamePause, 0, false};
    IntervalTimer botFillTimer{1.0f, -1, false};
    std::deque<std::string> botNames;
    GameRandom random;              // every gameplay draw; seeded at construction, reseeded by tests

protected:
    // Step length of the physics, read afresh at every use.
    float GetStep() const;
    // Releases every manager in the shutdown order; safe to call twice.
    void Shutdown();

private:
    void PlaceCamera(float step);
    // Takes a bot out of the match: its flag dropped by the rules, the registry and the network.
    void RemoveBotEntity(const boost::shared_ptr<CPlayerBot>& bot);
    // Deletes the effects removed during the frame's effect pass.
    void DeleteRemovedEffects();
    void RunBatchLightMaps();

    // The dedicated server's own engine log manager: "tarn.log" only, nothing on the terminal.
    boost::shared_ptr<Ogre::LogManager> serverLogManager;
    boost::shared_ptr<Ogre::HardwareBufferManager> headlessBufferManager;
    boost::shared_ptr<Ogre::TextureManager> headlessTextureManager;
    boost::shared_ptr<Ogre::GpuProgramManager> headlessProgramManager;
    std::function<unsigned long()> clockSource;
    Ogre::Vector3 cameraTarget = Ogre::Vector3::ZERO;   // where cameraOffset is blended toward
    bool fpsShown = false;
    unsigned long previousClockReading = 0;
    bool inEffectPass = false;
    std::vector<CEffect*> deadEffects;     // removed during the effect pass, deleted after it
    bool batchLightMapsRequested = false;
    bool enetInitialised = false;
    bool shutDown = false;
    float refreshRate = 0.0f;                              // the display's frames per second, once asked
    std::chrono::steady_clock::time_point nextFrameTime;   // the client's next frame starts then
    unsigned long long drawnScreenStamp = 0;               // what the last rendered frame showed
    unsigned long drawnAt = 0;                             // its clock reading, milliseconds
    bool drawnOnce = false;
};
