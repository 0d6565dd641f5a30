// PlayerDamage.cpp: hits, armour, death with its presentation, and the respawn with the
// starting loadout.
#include "gameplay/Player.h"

#include "app/Game.h"
#include "gameplay/Accessory.h"
#include "gameplay/GameMode.h"
#include "network/Network.h"
#include "presentation/ParticleEffects.h"
#include "presentation/Sound.h"
#include "world/Square.h"
#include "world/World.h"

#include <OgreAnimationState.h>
#include <OgreEntity.h>
#include <OgreSceneNode.h>

#include <cmath>

namespace
{
void PlaySound(int event, const Ogre::Vector3& position)
{
    if (CSound* sound = CSound::getSingletonPtr())
        sound->PlayEvent3D(event, position, Ogre::Vector3::ZERO, 1.0f);
}

// No network at all counts as not being a client, so a local game scores kills and drops weapons
// itself.
bool IsClient()
{
    CNetwork* network = CNetwork::getSingletonPtr();
    return network && network->IsClient();
}
}

// Returns true only when this hit killed the player; refused hits give false. The hit reaction
// plays before these checks, so even a refused hit shows it.
bool CPlayer::Damage(int amount, int damageType, const Ogre::Vector3& direction, CPlayer* attacker)
{
    PlayHitReaction(amount, damageType);
    CGame* game = CGame::getSingletonPtr();
    if (spawnProtection.repeatsLeft != 0)
        return false;
    // Damage to oneself, damage without an attacker and hits between neutral players pass this
    // check.
    if (attacker && attacker != this && attacker->team == team && team != NEUTRAL && !(game && game->friendlyFire))
        return false;
    if (godMode || health <= 0)
        return false;
    const int before = health;
    const int armorBefore = armor;
    // Armour takes two thirds, rounded down, as far as it lasts. A hit of 50 on armour 100 absorbs
    // 33 and costs 17 health; on armour 20 the armour is used up and the other 30 go to health.
    const int absorbed = int(double(amount) * 2.0 / 3.0);
    armor -= absorbed;
    int loss;
    if (armor < 0)
    {
        loss = amount - armorBefore;
        armor = 0;
    }
    else
        loss = amount - absorbed;
    health -= loss;
    if (health <= 0)
    {
        health = 0;
        // Die sends the hit to the network itself, so the other branch reports only hits that were
        // survived.
        Die(amount, damageType, direction, attacker);
    }
    else
    {
        if (CNetwork* network = CNetwork::getSingletonPtr())
            network->NotifyPlayerHit(this, damageType, amount, direction);
        // At most one hit sound per cooldown; the exact comparison needs the countdown to stop at
        // zero.
        if (hitSoundCooldown == 0.0f)
        {
            PlaySound(21, GetPosition());
            hitSoundCooldown = 1.0f;
        }
    }
    // Shows the health really lost: an unarmoured player at 30 health hit for 90 shows 30.
    if (CParticleEffects* effects = CParticleEffects::getSingletonPtr())
        effects->ShowDamageText(GetPosition(), before - health, false);
    UpdateHealthHud();
    return health <= 0;
}

// Expects health to be zero already. The killer may be null, as it is when called from Kill.
void CPlayer::Die(int amount, int damageType, const Ogre::Vector3& direction, CPlayer* killer)
{
    CGame* game = CGame::getSingletonPtr();
    const bool client = IsClient();
    if (!client && game && game->GetGameMode())
        game->GetGameMode()->OnKill(killer, this, damageType);
    respawnTimer = respawnDelay;
    ++deaths;
    SetGroup(DEAD_PLAYER);
    // Must come before RemoveAllWeapons, which would leave nothing to drop.
    if (!client)
        DropWeapon(true);
    RemoveAllWeapons();
    hasHelmet = false;
    DropHelmet();

    const bool noBlood = game && game->noBlood;
    bool gibbed = false;
    switch (damageType)
    {
    case DAMAGE_MACHINE_GUN:
    case DAMAGE_SHOTGUN:
    case DAMAGE_SHOCK_RIFLE:
    case DAMAGE_SHOCK_BALL:
    {
        if (amount <= 40)
        {
            const float r = game ? game->random.Range(0.0f, 2.0f) : 0.0f;
            deathAnimation = r < 1.0f ? "dieballs" : "diesideways";
        }
        else if (GetAimDirection().dotProduct(direction) < 0)
        {
            // The shot runs against the aim, so it came from the front: the body is turned to face
            // it and falls backwards. In the other case it is turned along the shot and falls
            // forwards.
            deathAnimation = "dieflyback";
            yaw = std::atan2(-direction.x, -direction.z);
        }
        else
        {
            deathAnimation = "dieflyforwards";
            yaw = std::atan2(direction.x, direction.z);
        }
        // A direction that is not finite would otherwise spoil the node's orientation.
        if (!std::isfinite(yaw))
            yaw = 0;
        if (sceneNode)
            sceneNode->setOrientation(Ogre::Quaternion(Ogre::Radian(yaw - twist), Ogre::Vector3::UNIT_Y));
        // The ragdoll takes its pose from the bones before its bodies are switched on.
        PoseRagdollFromBones(0.0f);
        SetRagdollBodiesActive(true);
        break;
    }
    default:
        weaponAnimation.clear();
        legsAnimation.clear();
        oneShotAnimations.clear();
        // A katana death makes gibs at any amount but leaves gibbed false, so it keeps the
        // ordinary death sound. Other types need more than 60, and noBlood turns both into a
        // ragdoll.
        if (damageType == DAMAGE_KATANA && !noBlood)
            SpawnGibs(true);
        else if (amount > 60 && !noBlood)
        {
            SpawnGibs(false);
            gibbed = true;
        }
        else
            SetBodyMode(BODY_RAGDOLL);
        break;
    }
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyPlayerHit(this, damageType, amount, direction);
    PlaySound(gibbed ? 20 : 19, GetPosition());
}

// Goes straight to Die, so god mode, spawn protection and armour do not prevent it. False means
// the player was already dead.
bool CPlayer::Kill()
{
    if (health <= 0)
        return false;
    health = 0;
    Die(0, DAMAGE_ADMIN, Ogre::Vector3::ZERO, nullptr);
    UpdateHealthHud();
    return true;
}

void CPlayer::Respawn(const Ogre::Vector3* position)
{
    currentWeapon = WEAPON_NONE;
    SetAlpha(1.0f);
    if (position)
        SetPosition(*position);
    else
        PickSpawnPoint();
    velocity = Ogre::Vector3::ZERO;
    RemoveAllWeapons();
    for (int type : {KATANA, MACHINE_GUN})
    {
        WeaponPtr weapon = CreateWeapon(type);
        if (weapon)
            weapons[type] = weapon;
    }
    // Runs once all starting weapons are in their slots, and before SelectWeapon needs them.
    for (const WeaponPtr& weapon : weapons)
        if (weapon)
            weapon->PickUp(this);
    // Animations left enabled from the previous life would blend into the new pose.
    if (ogreEntity && ogreEntity->getAllAnimationStates())
        for (auto& entry : ogreEntity->getAllAnimationStates()->getAnimationStates())
            entry.second->setEnabled(false);
    oneShotAnimations.clear();
    deathAnimation.clear();
    health = 100;
    armor = 0;
    SetVestVisible(false);
    hasHelmet = false;
    DropHelmet();
    SetCigar(true);
    SetGroup(PLAYER);
    UpdateHealthHud();
    SelectWeapon(MACHINE_GUN, false);
    if (WeaponPtr weapon = GetCurrentWeapon())
        weapon->UpdateAmmoStatus();
    else
        UpdateWeaponHud();
    SetBodyMode(BODY_ANIMATED);
    spawnProtection.elapsed = 0;
    // Damage refuses hits while repeats are left, so this one repeat is the spawn protection.
    spawnProtection.repeatsLeft = 1;
    respawnTimer = respawnDelay;
    PlaySound(22, GetPosition());
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyPlayerRespawn(this);
}

void CPlayer::PickSpawnPoint()
{
    CGame* game = CGame::getSingletonPtr();
    CWorld* world = CWorld::getSingletonPtr();
    CSquare* square = nullptr;
    int spawnTeam = team;
    if (world)
    {
        // Team deathmatch and neutral players use the farthest deathmatch spawn. If there is none,
        // an ordinary neutral spawn square serves, and without any square a fixed point.
        if ((game && game->GetGameMode() && game->GetGameMode()->GetGameModeType() == TDM) || team == NEUTRAL)
        {
            spawnTeam = NEUTRAL;
            square = world->GetFarthestDeathmatchSpawn();
        }
        if (!square)
            square = world->GetPlayerSpawnSquare(spawnTeam);
    }
    PlaceOnGround(square ? square->GetSurfacePoint() : Ogre::Vector3(5, 0, 5));
}

// A player's position is the middle of the body, hence half the height: at height 2, ground at 0
// gives y = 1.
void CPlayer::PlaceOnGround(const Ogre::Vector3& point)
{
    SetPosition(point + Ogre::Vector3(0, height / 2, 0));
}
