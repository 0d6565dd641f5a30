// The sound manager: events of the sound bank played by number.
#pragma once

#include <OgreVector.h>

#include <OgreSingleton.h>

#include <map>
#include <string>

// Created by CGame at start-up and released near the end of shutdown. The device is
// only opened on the client (Initialise); the dedicated server stays silent.
// Told of every 3-D event asked for; production installs none.
class SoundListener
{
public:
    virtual ~SoundListener() = default;
    virtual void OnPlayEvent3D(int event, const Ogre::Vector3& position, float volume) = 0;
    // A 2-D event; heard as one at the origin unless overridden.
    virtual void OnPlayEvent(int event, float volume) { OnPlayEvent3D(event, Ogre::Vector3::ZERO, volume); }
};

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

    // Starts an event at a 3-D position; the sound bank's events play with the sound issue's
    // device, so nothing is heard yet.
    void PlayEvent3D(int event, const Ogre::Vector3& position, const Ogre::Vector3& velocity, float volume);
    // Starts an event without a place (heard alike everywhere).
    void PlayEvent(int event, float volume = 1.0f);

    SoundListener* listener = nullptr;

    // Master volume, 0..1; SetVolume clamps and stores it and is false without a device.
    float GetVolume() const { return volume; }
    bool SetVolume(float value);
    // The sound designer's live link: none exists here, always false.
    bool EnableNetEventSystem(int port);
    // The output modes a device offers, by number; none without a device.
    std::map<int, std::string> GetSoundOutputModes() const { return {}; }
    int outputMode = 0;

    bool soundsEnabled = true;
    bool atmosphericSoundsEnabled = true;

private:
    std::string soundDirectory;
    float volume = 1.0f;
    bool menuLoopPlaying = false;
    bool ambiencePlaying = false;
};
