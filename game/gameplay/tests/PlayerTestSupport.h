// A headless game for player tests: the dedicated server's application object on the generated
// media, maps written as text or shipped, recording listeners on every service the players
// call, and frames driven by the injected millisecond clock.
#pragma once

#include "TestRunDirectory.h"

#include "app/Game.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/Decal.h"
#include "presentation/ParticleEffects.h"
#include "presentation/Sound.h"
#include "server/DedicatedGame.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The dedicated server's object without its map and hosting.
class PlayerTestGame : public CDedicatedGame
{
public:
    PlayerTestGame() : CDedicatedGame(0) {}
    void PostInitialise() override {}
};

// What the services were asked to do, in order.
struct RecordingListeners : SoundListener, DecalListener, ParticleListener, NetworkListener
{
    struct SOUND
    {
        int event;
        Ogre::Vector3 position;
        float volume;
    };
    struct DECAL
    {
        int type;
        Ogre::Vector3 position;
        Ogre::Quaternion orientation;
        float lifetime;
    };
    void OnPlayEvent3D(int event, const Ogre::Vector3& position, float volume) override
    {
        sounds.push_back({event, position, volume});
    }
    void OnDecal(int type, const Ogre::Vector3& position, const Ogre::Quaternion& orientation, float lifetime,
                 bool) override
    {
        decals.push_back({type, position, orientation, lifetime});
    }
    void OnEffect(const std::string& what, const Ogre::Vector3&, int value) override
    {
        effects.push_back(what + " " + std::to_string(value));
    }
    void OnNotify(const std::string& what, CPlayer* player, int value) override
    {
        notifications.push_back({what, player, value});
    }
    int CountSounds(int event) const
    {
        int n = 0;
        for (const SOUND& s : sounds)
            n += s.event == event ? 1 : 0;
        return n;
    }
    int CountNotifications(const std::string& what) const
    {
        int n = 0;
        for (const auto& entry : notifications)
            n += entry.what == what ? 1 : 0;
        return n;
    }
    void Clear()
    {
        sounds.clear();
        decals.clear();
        effects.clear();
        notifications.clear();
    }

    struct NOTIFICATION
    {
        std::string what;
        CPlayer* player;
        int value;
    };
    std::vector<SOUND> sounds;
    std::vector<DECAL> decals;
    std::vector<std::string> effects;
    std::vector<NOTIFICATION> notifications;
};

// A map written out square by square: every square has ground, some carry blocks.
class TextMap
{
public:
    TextMap(int width, int height) : width(width), height(height) {}
    // Adds a layer on the square (x, z), stacked at the given index.
    TextMap& Put(int x, int z, const std::string& type, int rotation = 0, int index = 0)
    {
        layers[{x, z}].push_back({type, rotation, index});
        return *this;
    }
    std::string Text(const std::string& ground = "Ground Style 5") const;

private:
    struct LAYER
    {
        std::string type;
        int rotation, index;
    };
    int width, height;
    std::map<std::pair<int, int>, std::vector<LAYER>> layers;
};

class PlayerGameTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the map and enters PLAY in the given mode; the world's colliders exist afterwards.
    void Play(const std::string& mapText, int mode = DM);
    void PlayShipped(const std::string& mapName, int mode = DM);
    // A registered player, alive at the position (feet on the ground when `standing`).
    boost::shared_ptr<CPlayer> AddPlayer(const Ogre::Vector3& position, int team = NEUTRAL);
    // Runs frames of 15 ms until `steps` physics steps have passed.
    void Steps(int steps);
    // One frame after the given milliseconds.
    void FrameAfter(long milliseconds);
    float Now() const { return game->gameTime; }
    // Every console line since the game started, colour codes removed.
    std::vector<std::string> Console();

    std::unique_ptr<TestRunDirectory> dir;
    std::unique_ptr<PlayerTestGame> game;
    RecordingListeners record;
    unsigned long now = 0;
    std::vector<std::string> consoleLog;
};

// Square (x, z)'s centre at ground level.
inline Ogre::Vector3 SquareCentre(int x, int z, float y = 0)
{
    return Ogre::Vector3(x * 10.0f + 5.0f, y, z * 10.0f + 5.0f);
}

// The nodes below and including the scene's root, and the engine entities of the scene.
size_t CountSceneNodes(Ogre::SceneManager* sceneManager);
size_t CountSceneEntities(Ogre::SceneManager* sceneManager);
