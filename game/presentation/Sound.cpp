// The sound manager.
#include "presentation/Sound.h"

#include <algorithm>
#include <cmath>

// Passes requested sound events to a listener when one is set, and keeps the master volume.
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

void CSound::PlayEvent(int event, float volume)
{
    if (listener)
        listener->OnPlayEvent(event, volume);
}

bool CSound::SetVolume(float value)
{
    // The stored volume stays within 0 to 1: 1.5 becomes 1, -0.2 becomes 0, and NaN becomes 0.
    volume = std::isnan(value) ? 0.0f : std::min(1.0f, std::max(0.0f, value));
    // No device plays the sound bank yet.
    return false;
}

bool CSound::EnableNetEventSystem(int)
{
    return false;
}
