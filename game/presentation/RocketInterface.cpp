// UI library host.
#include "presentation/RocketInterface.h"

template<> CRocketInterface* Ogre::Singleton<CRocketInterface>::msSingleton = nullptr;

CRocketInterface::CRocketInterface() = default;

CRocketInterface::~CRocketInterface() = default;

void CRocketInterface::UpdateScoreBoard(float)
{
}

void CRocketInterface::SetProgress(const std::string& text, float fraction)
{
    progressShown = true;
    progressText = text;
    progress = fraction;
}

void CRocketInterface::CloseProgress()
{
    progressShown = false;
}

void CRocketInterface::NotifyBotsChanged()
{
}

void CRocketInterface::NotifyBlocksChanged()
{
}
