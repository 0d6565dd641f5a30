// LAN discovery: broadcast queries and answers about servers on the local network.
#pragma once

#include <OgreSingleton.h>

// Created by CGame at start-up after CMasterClient.
class CLANFinder : public Ogre::Singleton<CLANFinder>
{
public:
    CLANFinder();
    ~CLANFinder();

    // Polls the discovery socket without blocking; once per frame.
    void Update(float dt);
    bool SearchServers();
    void StartAnswering();
    void StopAnswering();
};
