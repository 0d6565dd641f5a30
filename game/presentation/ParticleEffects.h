// The particle-effect service: explosions, impacts, blood, trails and damage numbers.
#pragma once

#include <string>

#include <boost/weak_ptr.hpp>

class CEntity;

#include <OgreVector.h>

#include <OgreSingleton.h>

// Created by CGame at start-up; does nothing on the dedicated server.
namespace Ogre
{
class Billboard;
}

// Told of every effect asked for; production installs none.
class ParticleListener
{
public:
    virtual ~ParticleListener() = default;
    // what: "DamageText" (value the amount, armour as 1000 + amount), "GibBlood" (value the
    // particle count), "ChatIcon" (1 created, 0 removed).
    virtual void OnEffect(const std::string& what, const Ogre::Vector3& position, int value) = 0;
};

class CParticleEffects : public Ogre::Singleton<CParticleEffects>
{
public:
    CParticleEffects();
    ~CParticleEffects();

    // Particle trails, once per simulation step on the client.
    void Update(float dt);

    // A floating number over the position; shown with the effects' media (nothing yet).
    void ShowDamageText(const Ogre::Vector3& position, int amount, bool armor);
    // A chat billboard from the "ChatIcons" set; none while the set does not exist.
    Ogre::Billboard* CreateChatIcon();
    void RemoveChatIcon(Ogre::Billboard* icon);
    // A gib's blood trail puff.
    void SpawnGibBlood(int count, const Ogre::Vector3& position, const Ogre::Vector3& direction);

    // Weapon and projectile effects. Each tells the listener ("BloodSplat" with its count,
    // "BulletImpact", "Explosion", ...); they show with the effects' media.
    void SpawnBloodSplat(int count, const Ogre::Vector3& position);
    void SpawnBulletImpact(const Ogre::Vector3& position, const Ogre::Vector3& normal);
    void SpawnShockImpact(const Ogre::Vector3& position, const Ogre::Vector3& normal);
    void SpawnLaserBeam(const Ogre::Vector3& start, const Ogre::Vector3& end);
    void SpawnExplosion(const Ogre::Vector3& position);
    void SpawnBananaExplosion(const Ogre::Vector3& position);
    void SpawnShockExplosion(const Ogre::Vector3& position);
    void SpawnFlashExplosion(const Ogre::Vector3& position);
    // A bright particle trail behind a flying entity, until removed or the entity is gone.
    void AddBrightTrail(const boost::weak_ptr<CEntity>& entity);
    void RemoveBrightTrail(const CEntity* entity);

    ParticleListener* listener = nullptr;
};
