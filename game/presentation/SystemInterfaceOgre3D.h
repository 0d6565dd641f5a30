// The UI library's clock and log on the engine.
#pragma once

#include "ui/Core.h"

#include <OgreTimer.h>

// Time since construction from an engine timer; messages go to the engine's default log.
// Created by CRocketInterface before the library starts and released after it shut down.
class SystemInterfaceOgre3D : public ui::SystemInterface
{
public:
    SystemInterfaceOgre3D() = default;
    float GetElapsedTime() override;
    // Logs "libRocket: " and the message without its line feed: at the critical level for the
    // library's errors, assertions and warnings, at the normal level otherwise. Always false;
    // an empty message logs nothing.
    bool LogMessage(ui::LogType type, const ui::String& message) override;

private:
    Ogre::Timer timer;
};
