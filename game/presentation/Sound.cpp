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

void CSound::PlayEvent3D(int event, const Ogre::Vector3& position, const Ogre::Vector3&, float volume)
{
    if (listener)
        listener->OnPlayEvent3D(event, position, volume);
}
