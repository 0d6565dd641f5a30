// The engine overlays by name: lookups that skip what the overlay definitions lack.
#include "presentation/OverlayElements.h"

#include <OgreOverlay.h>
#include <OgreOverlayManager.h>

namespace
{
// One set shared by all lookups, created on first use.
std::set<std::string>& MissingNames()
{
    static std::set<std::string> names;
    return names;
}
}

Ogre::OverlayElement* FindOverlayElement(const std::string& name)
{
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    if (!overlays)
        return nullptr;
    if (!overlays->hasOverlayElement(name))
    {
        // Reached only with an overlay manager present, so a run without overlays records nothing.
        // A name asked for repeatedly is kept once.
        MissingNames().insert(name);
        return nullptr;
    }
    return overlays->getOverlayElement(name);
}

Ogre::Overlay* FindOverlay(const std::string& name)
{
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    // Unlike the element lookup, a miss here is not recorded.
    return overlays ? overlays->getByName(name) : nullptr;
}

void ShowOverlayElement(const std::string& name, bool show)
{
    if (Ogre::OverlayElement* element = FindOverlayElement(name))
    {
        if (show)
            element->show();
        else
            element->hide();
    }
}

void ShowOverlay(const std::string& name, bool show)
{
    if (Ogre::Overlay* overlay = FindOverlay(name))
    {
        if (show)
            overlay->show();
        else
            overlay->hide();
    }
}

void SetOverlayCaption(const std::string& name, const std::string& bytes)
{
    if (Ogre::OverlayElement* element = FindOverlayElement(name))
        element->setCaption(ByteCaption(bytes));
}

Ogre::DisplayString ByteCaption(const std::string& bytes)
{
    Ogre::DisplayString caption;
    // The step through unsigned char matters where char is signed: byte 0xE9 would be negative and
    // widen to a huge code point, whereas this way it becomes 233.
    for (const char c : bytes)
        caption.push_back(static_cast<Ogre::DisplayString::unicode_char>(static_cast<unsigned char>(c)));
    return caption;
}

std::set<std::string> GetMissingOverlayElements()
{
    // Returns a copy, so the caller's set does not change with later lookups.
    return MissingNames();
}
