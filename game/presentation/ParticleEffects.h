// The particle-effect service: explosions, impacts, blood, trails and damage numbers.
#pragma once

#include <string>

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

    ParticleListener* listener = nullptr;
};
