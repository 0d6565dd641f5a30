// Keyboard and mouse input.
#include "presentation/Input.h"

#include "app/Game.h"

#include <OgreCamera.h>

template<> CInput* Ogre::Singleton<CInput>::msSingleton = nullptr;

CInput::CInput() = default;

CInput::~CInput() = default;

void CInput::Update(float)
{
}

void CInput::CenterMouse()
{
    mouseX = 0.5f;
    mouseY = 0.5f;
}

Ogre::Ray CInput::GetMouseRay() const
{
    Ogre::Camera* camera = CGame::getSingleton().camera;
    if (!camera)
        return Ogre::Ray();
    return camera->getCameraToViewportRay(mouseX, mouseY);
}

void CInput::SetDefaultKeys()
{
}

void CInput::LoadKeys(const CustomConfigFile&)
{
}

void CInput::SaveKeys(std::ostream& out) const
{
    out << "[Keys]\n";
}

bool CInput::Bind(const std::string&, const std::string&)
{
    // No input or action names exist before the key bindings do.
    return false;
}

bool CInput::UnbindInput(const std::string&)
{
    return false;
}

void CInput::UnBindAll()
{
}

std::vector<std::string> CInput::GetKeyBindings(int action) const
{
    (void)action;
    return {};
}

std::string CInput::GetActionName(int action) const
{
    (void)action;
    return std::string();
}
