// Weapons in a whole headless game: a flat arena, shooters holding the real weapons, dummies that
// record every Damage call, and the effects' requests with their positions.
#pragma once

#include "PlayerTestSupport.h"

#include "gameplay/GameMode.h"
#include "gameplay/WeaponKinds.h"

#include <string>
#include <vector>

// A player recording each Damage call, then taking it as any player does.
class DamageDummy : public CPlayer
{
public:
    struct HIT
    {
        int amount;
        int type;
        Ogre::Vector3 direction;
        CPlayer* attacker;
        float time;
        int order;   // of all dummies' calls
    };
    bool Damage(int amount, int type, const Ogre::Vector3& direction, CPlayer* attacker) override;

    std::vector<HIT> hits;
    static int calls;
};

// The effects asked for, with where; the players' recording listener still hears them.
struct EffectLog : ParticleListener
{
    struct EFFECT
    {
        std::string what;
        Ogre::Vector3 position;
        int value;
    };
    void OnEffect(const std::string& what, const Ogre::Vector3& position, int value) override
    {
        effects.push_back({what, position, value});
        if (next)
            next->OnEffect(what, position, value);
    }
    int Count(const std::string& what) const
    {
        int n = 0;
        for (const EFFECT& e : effects)
            n += e.what == what ? 1 : 0;
        return n;
    }
    std::vector<EFFECT> Of(const std::string& what) const
    {
        std::vector<EFFECT> out;
        for (const EFFECT& e : effects)
            if (e.what == what)
                out.push_back(e);
        return out;
    }
    std::vector<EFFECT> effects;
    ParticleListener* next = nullptr;
};

// The notifications with the game time they came at; the players' listener still hears them.
struct NotifyLog : NetworkListener
{
    struct NOTICE
    {
        std::string what;
        CPlayer* player;
        int value;
        float time;
    };
    void OnNotify(const std::string& what, CPlayer* player, int value) override;
    std::vector<NOTICE> Of(const std::string& what) const
    {
        std::vector<NOTICE> out;
        for (const NOTICE& n : notices)
            if (n.what == what)
                out.push_back(n);
        return out;
    }
    std::vector<NOTICE> notices;
    NetworkListener* next = nullptr;
};

class WeaponGameTest : public PlayerGameTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A flat 12 x 12 arena, optionally with walls; entered in deathmatch.
    void Arena(const TextMap& map);
    void Arena() { Arena(TextMap(12, 12)); }
    // A living dummy standing at the point, past its spawn protection once steps run.
    boost::shared_ptr<DamageDummy> Dummy(const Ogre::Vector3& feet, int team = NEUTRAL);
    // Turns the player to look at the point (its centre height is the aim's origin).
    static void AimAt(CPlayer& p, const Ogre::Vector3& point);
    // Turns the player so its current weapon's shots from the right muzzle pass the point (a
    // few steps while the pose settles).
    void AimMuzzleAt(CPlayer& p, const Ogre::Vector3& point);
    // Holds the keys on the player for the steps (input is cleared and set each step).
    void Hold(CPlayer& p, unsigned keys, int steps);
    // A weapon of the type given to the player and selected.
    WeaponPtr Give(CPlayer& p, int type);

    EffectLog effectLog;
    NotifyLog notifyLog;
};

// Degrees between two directions.
float AngleBetween(const Ogre::Vector3& a, const Ogre::Vector3& b);
