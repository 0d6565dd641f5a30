// The particle-effect service: explosions, impacts, blood, trails and damage numbers.
#pragma once

#include <OgreSingleton.h>

// Created by CGame at start-up; does nothing on the dedicated server.
class CParticleEffects : public Ogre::Singleton<CParticleEffects>
{
public:
    CParticleEffects();
    ~CParticleEffects();

    // Particle trails, once per simulation step on the client.
    void Update(float dt);
};
