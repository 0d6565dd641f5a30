// Flash and bloom compositors.
#include "presentation/CompositorEffects.h"

// Holds the basic-flash flag and computes the flash's fade-out.
CCompositorEffects::CCompositorEffects()
{
    RegisterSingleton(this);
}

CCompositorEffects::~CCompositorEffects() = default;

void CCompositorEffects::SetBasicFlash(bool value)
{
    basicFlash = value;
}

float CCompositorEffects::GetCameraFlash(float t)
{
    // Negated so that a NaN also gives 1.
    if (!(t > 0.8f))
        return 1.0f;
    if (t >= 1.0f)
        return 0.0f;
    // For example, t = 0.9 gives about 0.5.
    return (1.0f - t) / 0.2f;
}
