// The client's keyboard and mouse of the render window on OIS (the client links it alone).
#pragma once

#include "presentation/Input.h"

#include <memory>

namespace Ogre
{
class RenderWindow;
}

// Buffered devices on the window's native handle, events to the listener; the window's resize
// and close reach CInput. Throws when OIS cannot open the devices.
std::unique_ptr<InputDevices> CreateOISInputDevices(Ogre::RenderWindow& window, InputListener& listener);
