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

private:
    bool basicFlash = false;
};
