/*
 * Records what weapons do and sets up shooters and targets for the tests. SetUp puts the effect
 * and notification logs in front of the base fixture's record, so each event is stored and then
 * passed on. Arena starts the map and empties the effect log, after which Dummy, Give and the
 * aiming helpers prepare a shot. Hold and AimMuzzleAt also advance the game.
 */
#include "WeaponTestSupport.h"

#include <cmath>

// Shared by all dummies and not reset between tests, so compare orders with each other and not
// with fixed numbers.
int DamageDummy::calls = 0;

bool DamageDummy::Damage(int amount, int type, const Ogre::Vector3& direction, CPlayer* attacker)
{
    CGame* game = CGame::getSingletonPtr();
    hits.push_back({amount, type, direction, attacker, game ? game->gameTime : 0.0f, ++calls});
    return CPlayer::Damage(amount, type, direction, attacker);
}

void NotifyLog::OnNotify(const std::string& what, CPlayer* player, int value)
{
    CGame* game = CGame::getSingletonPtr();
    notices.push_back({what, player, value, game ? game->gameTime : 0.0f});
    if (next)
        next->OnNotify(what, player, value);
}

void WeaponGameTest::SetUp()
{
    PlayerGameTest::SetUp();
    effectLog.next = &record;
    game->particleEffects->listener = &effectLog;
    notifyLog.next = &record;
    game->network->listener = &notifyLog;
}

void WeaponGameTest::TearDown()
{
    PlayerGameTest::TearDown();
}

void WeaponGameTest::Arena(const TextMap& map)
{
    Play(map.Text());
    effectLog.effects.clear();
}

boost::shared_ptr<DamageDummy> WeaponGameTest::Dummy(const Ogre::Vector3& feet, int team)
{
    auto dummy = boost::static_pointer_cast<DamageDummy>(game->AddEntity(new DamageDummy()));
    dummy->SetTeam(team);
    // Respawn gets the body's centre, half a height above the feet.
    const Ogre::Vector3 centre = feet + Ogre::Vector3(0, dummy->height / 2, 0);
    dummy->Respawn(&centre);
    return dummy;
}

void WeaponGameTest::AimAt(CPlayer& p, const Ogre::Vector3& point)
{
    const Ogre::Vector3 d = point - p.GetPosition();
    // Yaw 0 looks along +Z, hence x before z.
    p.SetYaw(std::atan2(d.x, d.z));
    p.SetPitch(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    p.aimDistance = d.length();
}

void WeaponGameTest::AimMuzzleAt(CPlayer& p, const Ogre::Vector3& point)
{
    // Turning the player also moves the muzzle, so one aim would miss slightly; each pass corrects
    // from the new muzzle position.
    for (int i = 0; i < 4; ++i)
    {
        WeaponPtr weapon = p.GetCurrentWeapon();
        const Ogre::Vector3 m = weapon ? weapon->GetMuzzlePosition(false) : p.GetPosition();
        const Ogre::Vector3 d = point - m;
        p.SetYaw(std::atan2(d.x, d.z));
        p.SetPitch(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
        p.aimDistance = (point - p.GetPosition()).length();
        Steps(1);
    }
}

void WeaponGameTest::Hold(CPlayer& p, unsigned keys, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        p.ClearInput();
        p.inputFlags = keys;
        Steps(1);
    }
    p.ClearInput();
}

WeaponPtr WeaponGameTest::Give(CPlayer& p, int type)
{
    WeaponPtr weapon = CreateWeapon(type);
    // Empties the slot first, so the returned weapon is the one held.
    p.RemoveWeapon(type);
    p.GiveWeapon(weapon);
    p.SelectWeapon(type, false);
    p.fireCooldown = 0;
    return weapon;
}

float AngleBetween(const Ogre::Vector3& a, const Ogre::Vector3& b)
{
    return a.angleBetween(b).valueDegrees();
}
