// Projectile.cpp: the projectile base.
#include "gameplay/Projectile.h"

CProjectile::CProjectile() : CEntity("CProjectile") {}

void CProjectile::OnContact(const Ogre::Vector3&, const Ogre::Vector3&, CEntity*, const Ogre::Vector3&) {}
