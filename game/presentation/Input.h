// Keyboard and mouse input with the bindable actions and per-step player control.
#pragma once

#include <OgreRay.h>
#include <OgreSingleton.h>

#include <ostream>
#include <string>
#include <vector>

class CustomConfigFile;

// The bindable actions; the scripts see only their count.
enum ACTION
{
    NUM_ACTIONS = 22
};

// Created by CGame at start-up; creates no devices on the dedicated server.
class CInput : public Ogre::Singleton<CInput>
{
public:
    CInput();
    ~CInput();

    // Per-step input handling; also runs during the end-of-game pause.
    void Update(float dt);
    // Puts the normalised mouse position at the centre.
    void CenterMouse();
    // Ray from the camera through the normalised mouse position.
    Ogre::Ray GetMouseRay() const;

    void SetDefaultKeys();
    void LoadKeys(const CustomConfigFile& file);
    // Writes "[Keys]" and one line per bound input.
    void SaveKeys(std::ostream& out) const;
    // Binds the input to the action (names ignore case); false for an unknown action or input.
    bool Bind(const std::string& inputName, const std::string& actionName);
    // Removes the input from every action; true when a binding was removed.
    bool UnbindInput(const std::string& inputName);
    // Clears the bindings of every action.
    void UnBindAll();
    // The menus' key settings. No action has bindings or a name until the key table exists:
    // empty lists and names; backing up, restoring and unbinding change nothing.
    std::vector<std::string> GetKeyBindings(int action) const;
    std::string GetActionName(int action) const;
    void BackupKeys() {}
    void RestoreKeys() {}
    void UnBindAction(int action) { (void)action; }

    float mouseSensitivity = 1.0f;   // mouse speed factor
    float inEyesSensitivity = 0.2f;  // first-person look speed factor
    bool invertMouse = false;
    float mouseX = 0.5f;             // normalised mouse position, 0..1
    float mouseY = 0.5f;
    float editorZoom = 0.5f;         // editor camera zoom, 0..1
};
