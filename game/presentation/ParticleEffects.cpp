// The particle-effect service.
#include "presentation/ParticleEffects.h"

#include "app/Game.h"

// Turns effect requests into OnEffect calls on the listener, each carrying an effect name, a
// position and an integer. Without a listener a request ends silently. The listener is a raw
// pointer that this class never deletes, so whoever sets it must keep it alive or reset it to
// null. Effects that are switched on and off report 1 and 0 under the same name.
template<> CParticleEffects* Ogre::Singleton<CParticleEffects>::msSingleton = nullptr;

CParticleEffects::CParticleEffects() = default;

CParticleEffects::~CParticleEffects() = default;

void CParticleEffects::Update(float)
{
}

void CParticleEffects::ShowDamageText(const Ogre::Vector3& position, int amount, bool armor)
{
    // The 1000 marks armour: 25 points give 1025 on armour and 25 otherwise. A zero amount reports
    // nothing.
    if (listener && amount != 0)
        listener->OnEffect("DamageText", position, armor ? 1000 + amount : amount);
}

Ogre::Billboard* CParticleEffects::CreateChatIcon()
{
    if (listener)
        listener->OnEffect("ChatIcon", Ogre::Vector3::ZERO, 1);
    // The listener hears of the icon, but callers always receive null and must cope with it.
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

namespace
{
bool BloodShown()
{
    CGame* game = CGame::getSingletonPtr();
    // Without a game object there is no setting to consult, and blood counts as shown.
    return !game || !game->noBlood;
}
}

void CParticleEffects::SpawnBloodSplat(int count, const Ogre::Vector3& position)
{
    // Zero or negative counts are dropped before the blood setting is looked up.
    if (listener && count > 0 && BloodShown())
        listener->OnEffect("BloodSplat", position, count);
}

void CParticleEffects::SpawnBulletImpact(const Ogre::Vector3& position, const Ogre::Vector3&)
{
    if (listener)
        listener->OnEffect("BulletImpact", position, 0);
}

void CParticleEffects::SpawnShockImpact(const Ogre::Vector3& position, const Ogre::Vector3&)
{
    if (listener)
        listener->OnEffect("ShockImpact", position, 0);
}

void CParticleEffects::SpawnLaserBeam(const Ogre::Vector3&, const Ogre::Vector3& end)
{
    // Only the end point is reported; the start is not passed on.
    if (listener)
        listener->OnEffect("LaserBeam", end, 0);
}

void CParticleEffects::SpawnExplosion(const Ogre::Vector3& position)
{
    if (listener)
        listener->OnEffect("Explosion", position, 0);
}

void CParticleEffects::SpawnBananaExplosion(const Ogre::Vector3& position)
{
    if (listener)
        listener->OnEffect("BananaExplosion", position, 0);
}

void CParticleEffects::SpawnShockExplosion(const Ogre::Vector3& position)
{
    if (listener)
        listener->OnEffect("ShockExplosion", position, 0);
}

void CParticleEffects::SpawnFlashExplosion(const Ogre::Vector3& position)
{
    if (listener)
        listener->OnEffect("FlashExplosion", position, 0);
}

void CParticleEffects::AddBrightTrail(const boost::weak_ptr<CEntity>&)
{
    // The entity is not passed on, so a listener learns that a trail was added but not to what;
    // the zero position carries no information.
    if (listener)
        listener->OnEffect("BrightTrail", Ogre::Vector3::ZERO, 1);
}

void CParticleEffects::RemoveBrightTrail(const CEntity*)
{
    if (listener)
        listener->OnEffect("BrightTrail", Ogre::Vector3::ZERO, 0);
}
