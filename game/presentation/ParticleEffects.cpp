// The particle-effect service.
#include "presentation/ParticleEffects.h"

template<> CParticleEffects* Ogre::Singleton<CParticleEffects>::msSingleton = nullptr;

CParticleEffects::CParticleEffects() = default;

CParticleEffects::~CParticleEffects() = default;

void CParticleEffects::Update(float)
{
}
