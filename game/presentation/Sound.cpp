// The sound manager.
#include "presentation/Sound.h"

template<> CSound* Ogre::Singleton<CSound>::msSingleton = nullptr;

CSound::CSound() = default;

CSound::~CSound() = default;

void CSound::Initialise()
{
}

void CSound::Update(float)
{
}
