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

bool CSound::SetVolume(float value)
{
    volume = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    if (volume != volume)
        volume = 0.0f;
    // No device plays the sound bank yet.
    return false;
}

bool CSound::EnableNetEventSystem(int)
{
    return false;
}
