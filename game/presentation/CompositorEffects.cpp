// Flash and bloom compositors.
#include "presentation/CompositorEffects.h"

CCompositorEffects::CCompositorEffects()
{
    RegisterSingleton(this);
}

CCompositorEffects::~CCompositorEffects() = default;

void CCompositorEffects::SetBasicFlash(bool value)
{
    basicFlash = value;
}
