// Flash and bloom compositors on the main viewport.
#pragma once

#include <OgreFrameListener.h>
#include "app/ManagerSingleton.h"


// Created by CGame at start-up and registered with the engine root as a frame listener.
class CCompositorEffects : public Ogre::FrameListener, public ManagerSingleton<CCompositorEffects>
{
public:
    CCompositorEffects();
    ~CCompositorEffects() override;

    bool GetBasicFlash() const { return basicFlash; }
    // Stores the flag and rebuilds the flash compositors.
    void SetBasicFlash(bool value);
    // The camera's flash curve at t (0..1 of the flash): 1 until 0.8, then down to 0 at 1.
    static float GetCameraFlash(float t);

private:
    bool basicFlash = false;
};
