// Flash and bloom compositors.
#include "presentation/CompositorEffects.h"

template<> CCompositorEffects* Ogre::Singleton<CCompositorEffects>::msSingleton = nullptr;

CCompositorEffects::CCompositorEffects() = default;

CCompositorEffects::~CCompositorEffects() = default;

void CCompositorEffects::SetBasicFlash(bool value)
{
    basicFlash = value;
}
