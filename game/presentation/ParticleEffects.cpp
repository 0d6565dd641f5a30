// The particle-effect service.
#include "presentation/ParticleEffects.h"

template<> CParticleEffects* Ogre::Singleton<CParticleEffects>::msSingleton = nullptr;

CParticleEffects::CParticleEffects() = default;

CParticleEffects::~CParticleEffects() = default;

void CParticleEffects::Update(float)
{
}

void CParticleEffects::ShowDamageText(const Ogre::Vector3& position, int amount, bool armor)
{
    if (listener && amount != 0)
        listener->OnEffect("DamageText", position, armor ? 1000 + amount : amount);
}

Ogre::Billboard* CParticleEffects::CreateChatIcon()
{
    if (listener)
        listener->OnEffect("ChatIcon", Ogre::Vector3::ZERO, 1);
    return nullptr;
}

void CParticleEffects::RemoveChatIcon(Ogre::Billboard*)
{
    if (listener)
        listener->OnEffect("ChatIcon", Ogre::Vector3::ZERO, 0);
}

void CParticleEffects::SpawnGibBlood(int count, const Ogre::Vector3& position, const Ogre::Vector3&)
{
    // The blood particles come with the effects' media; the dedicated server and a game
    // without blood show none.
    if (listener)
        listener->OnEffect("GibBlood", position, count);
}
