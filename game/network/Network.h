// The network endpoint of the game protocol: idle, hosting a server, or a client.
#pragma once

#include <OgreSingleton.h>

#include <boost/shared_ptr.hpp>

#include <set>
#include <string>

struct _ENetHost;
struct _ENetPeer;
class CPlayer;

namespace Ogre
{
class Log;
}

// Created by CGame at start-up after the block catalogue; released first among the
// managers at shutdown, which disconnects every peer.
class CNetwork : public Ogre::Singleton<CNetwork>
{
public:
    static const int defaultPort = 5454;
    static const int maxPeers = 32;

    CNetwork();
    ~CNetwork();

    // Hosts a game on the configured port; false when the port cannot be bound or a
    // server already runs.
    bool StartServer();
    // False when idle; otherwise ends hosting or the connection.
    bool Disconnect();
    // Services the host without waiting; once per physics step.
    void Update(float dt);
    // Called at the end of every game-state change.
    void OnGameStateChanged();

    bool IsServer() const { return host && isServer; }
    bool IsClient() const { return host && !isServer; }
    bool IsConnected() const { return host != nullptr; }

    int GetDefaultServerPort() const { return defaultPort; }
    // The port the server host is bound to while hosting, else 0.
    int GetServerPort() const;
    // The port the next StartServer listens on; below 1 means the default.
    void SetServerPort(int port) { serverPort = port; }
    int GetConfiguredServerPort() const { return serverPort; }

    std::string GetServerName() const { return serverName; }
    void SetServerName(const std::string& name) { serverName = name; }
    int GetMaxPlayers() const { return maxPlayers; }
    void SetMaxPlayers(int value) { maxPlayers = value; }
    std::string GetPassword() const { return password; }
    void SetPassword(const std::string& value) { password = value; }
    std::string GetRconPassword() const { return rconPassword; }
    void SetRconPassword(const std::string& value) { rconPassword = value; }
    int GetPeerCount() const { return static_cast<int>(peers.size()); }

    // Notifications that gameplay calls; they send only on a server.
    void NotifyEndGame(bool ended);
    void NotifyGameTime();
    void NotifyLocalColor();
    void NotifyRestartRound();
    void NotifyPlayerChangeTeam(CPlayer* player);
    void AddPlayer(const boost::shared_ptr<CPlayer>& player);
    void RemovePlayer(int playerId);
    void OnLocalNameChanged(const std::string& oldName);
    void SendPlayerChangeTeam(int team, int playerId);
    // True when a connected client uses the name, or (not on the dedicated server)
    // when the local player is named so.
    bool IsNameTaken(const std::string& name) const;

    float fakeLag = 0.0f;
    float pingCompensation = 0.015f;   // the physics step, copied at construction
    float interpolationDelay = 0.05f;
    std::string password;
    std::string rconPassword;
    int maxPlayers = 8;
    int serverPort = defaultPort;
    std::string serverName;

private:
    void OnPeerConnected(_ENetPeer* peer);
    void OnPeerDisconnected(_ENetPeer* peer);

    Ogre::Log* networkLog = nullptr;
    bool isServer = false;
    bool isConnecting = false;
    _ENetHost* host = nullptr;
    std::set<_ENetPeer*> peers;
};
