// The server list the menus read: servers of the master list and of the local network.
#pragma once

#include <OgreSingleton.h>

#include <string>
#include <vector>

// Created by CRocketInterface. The lists are filled by the master client's and the LAN
// finder's answers, which come with the network's server browsing; until then both are empty.
class CServersDataSource : public Ogre::Singleton<CServersDataSource>
{
public:
    enum SERVER_TYPE
    {
        INTERNET = 0,
        LAN = 1
    };

    struct SERVER
    {
        std::string address;
        std::string serverName;
        std::string mapName;
        std::string version;
        int numPlayers = 0;
        int maxPlayers = 0;
        int localPort = 0;
        bool needsPassword = false;
    };

    CServersDataSource();
    ~CServersDataSource();

    // The record at the index of the list; an empty record when the index is out of range.
    SERVER GetServerDetails(int type, int index) const;

private:
    std::vector<SERVER> internetServers;
    std::vector<SERVER> lanServers;
};
