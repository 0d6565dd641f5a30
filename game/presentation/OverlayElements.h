// The engine overlays by name, for every subsystem that writes the HUD and the diagnostics.
#pragma once

#include <OgreOverlayElement.h>

#include <set>
#include <string>

namespace Ogre
{
class Overlay;
}

// Each lookup skips what does not exist: without an overlay manager (the dedicated server, tests
// without overlays) or without the element, the operation does nothing and nothing is thrown.

// The overlay element of that name, or null.
Ogre::OverlayElement* FindOverlayElement(const std::string& name);
// The overlay of that name, or null.
Ogre::Overlay* FindOverlay(const std::string& name);
// Shows or hides the element, when it exists.
void ShowOverlayElement(const std::string& name, bool show);
// Shows or hides the overlay, when it exists.
void ShowOverlay(const std::string& name, bool show);
// Writes the caption of the element, when it exists, one character per byte.
void SetOverlayCaption(const std::string& name, const std::string& bytes);

// A byte string as a caption: one code point per byte (0-255), never decoded as UTF-8.
Ogre::DisplayString ByteCaption(const std::string& bytes);

// The element names asked for while an overlay manager existed that no overlay defines.
std::set<std::string> GetMissingOverlayElements();
