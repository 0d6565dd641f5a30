// The sound manager: events of the sound bank played by number.
#pragma once

#include <OgreSingleton.h>

#include <string>

// Created by CGame at start-up and released near the end of shutdown. The device is
// only opened on the client (Initialise); the dedicated server stays silent.
class CSound : public Ogre::Singleton<CSound>
{
public:
    CSound();
    ~CSound();

    void SetSoundDirectory(const std::string& path) { soundDirectory = path; }
    const std::string& GetSoundDirectory() const { return soundDirectory; }
    // Starts the sound system (client only); failures leave sound off.
    void Initialise();
    // Listener from the camera and the event system's update, once per frame.
    void Update(float dt);
    void SetMenuLoopPlaying(bool playing) { menuLoopPlaying = playing; }
    void SetAmbiencePlaying(bool playing) { ambiencePlaying = playing; }
    bool IsMenuLoopPlaying() const { return menuLoopPlaying; }
    bool IsAmbiencePlaying() const { return ambiencePlaying; }

    bool soundsEnabled = true;
    bool atmosphericSoundsEnabled = true;

private:
    std::string soundDirectory;
    bool menuLoopPlaying = false;
    bool ambiencePlaying = false;
};
