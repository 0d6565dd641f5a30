// Client of the master server: registers a hosted server and fetches the server list.
#pragma once

#include <OgreSingleton.h>

struct _ENetHost;
struct _ENetPeer;

// Created by CGame at start-up after CNetwork.
class CMasterClient : public Ogre::Singleton<CMasterClient>
{
public:
    CMasterClient();
    ~CMasterClient();

    // Services the master-server connection; once per frame.
    void Update(float dt);
    bool GetListFromMasterServer();
    void RegisterServer(_ENetHost* host);
    void UnregisterServer(_ENetHost* host);
    bool IsIdle() const { return true; }
    bool IsMasterPeer(_ENetPeer* peer) const;
};
