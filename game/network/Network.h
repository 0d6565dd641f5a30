// The network endpoint of the game protocol: idle, hosting a server, or a client.
#pragma once

#include <OgreSingleton.h>
#include <OgreVector.h>

#include <boost/shared_ptr.hpp>

#include <deque>
#include <set>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;
class CPlayer;
class CEntity;
class CWeapon;
class CProjectile;
class CFlag;

// Who this program is in a network game. The host decides; tests may pin the role so that
// the server's and the client's branches of gameplay run without sockets.
enum NETWORK_ROLE
{
    ROLE_FROM_HOST = -1,
    ROLE_NONE = 0,
    ROLE_SERVER = 1,
    ROLE_CLIENT = 2
};

// Told of every gameplay notification the network would send; production installs none.
class NetworkListener
{
public:
    virtual ~NetworkListener() = default;
    // what: the notification's name ("PlayerJump", "PlayerHit", ...); player may be null;
    // value: its number (a weapon slot, a damage type, an amount), 0 when it has none.
    virtual void OnNotify(const std::string& what, CPlayer* player, int value) = 0;
};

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
    // Sleeps until traffic arrives or the time is up (a host-less endpoint just sleeps).
    // What arrives is kept, in order, for the next Update. True when something arrived.
    bool WaitForEvent(int milliseconds);
    // Called at the end of every game-state change.
    void OnGameStateChanged();

    bool IsServer() const { return role == ROLE_FROM_HOST ? host && isServer : role == ROLE_SERVER; }
    bool IsClient() const { return role == ROLE_FROM_HOST ? host && !isServer : role == ROLE_CLIENT; }
    bool IsConnected() const { return host != nullptr; }
    // Pins the role (tests); ROLE_FROM_HOST gives the decision back to the host.
    void SetRole(NETWORK_ROLE value) { role = value; }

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

    // Client side and server administration of the protocol; until its messages exist
    // nothing is sent and every operation that would report success gives false.
    bool Connect(const std::string& hostName, int port, int port2 = 0);
    bool Kick(int slot);
    bool Ban(int slot);
    bool ListPlayers();
    void SendChatMessage(const std::string& text, bool teamOnly);
    // Tells the others that the local player (or, on a server, that player) starts or stops
    // typing; the peer, on a server, is the one not to tell.
    void SendShowChatIcon(bool show, CPlayer* player = nullptr, _ENetPeer* peer = nullptr);
    // A client asks the server for every player's ping; a server sends them to the peer, or
    // to every client without one.
    void SendPeerPings(_ENetPeer* peer = nullptr);
    // The player's round-trip time in milliseconds: 0 for this program's own players and bots.
    int GetPlayerPing(const CPlayer* player) const;
    // A connected client that plays on no team.
    struct SPECTATOR
    {
        std::string name;
        int ping = 0;
    };
    std::vector<SPECTATOR> GetSpectators() const { return spectators; }
    void SendConsoleCommand(const std::string& command);
    void SendKill();
    // Sends per second of the snapshot and input timer; false for a rate that is not a
    // positive number.
    bool SetUpdateRate(float rate);
    float GetSendInterval() const { return sendInterval; }
    // The in-memory log of network messages ("Network.log"); null when it could not be made.
    Ogre::Log* GetNetworkLog() const { return networkLog; }
    float sendInterval = 0.03f;   // seconds between snapshots and input sends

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
    // True when a connected client uses the name (players of this program are the registry's).
    bool IsNameTaken(const std::string& name) const;

    // The players' notifications: the server sends them to the clients; nothing is sent yet.
    void NotifyPlayerJump(CPlayer* player);
    void NotifyPlayerInEyes(CPlayer* player, bool inEyes);
    void NotifyPlayerWeapon(CPlayer* player);
    void NotifyPlayerFire(CPlayer* player, int mode);
    void NotifyPlayerReload(CPlayer* player);
    void NotifyPlayerBlocked(CPlayer* player, int damageType);
    void NotifyPlayerAmmo(CPlayer* player);
    void NotifyPlayerHit(CPlayer* player, int damageType, int amount, const Ogre::Vector3& direction);
    void NotifyPlayerRespawn(CPlayer* player);
    void NotifyPlayerFrags(CPlayer* player);
    // Both team scores of the running mode to every client.
    void NotifyTeamScore();
    void AddDroppedWeapon(CPlayer* player, const boost::shared_ptr<CWeapon>& weapon);
    // Weapons, projectiles and flags ("RewindPlayersForShot", "WeaponExpire", ...; value the
    // weapon or projectile kind, or the flag's team).
    void RewindPlayersForShot(CPlayer* shooter);
    void NotifyWeaponExpire(CWeapon* weapon);
    void AddItemWeapon(const boost::shared_ptr<CWeapon>& weapon);
    void AddProjectile(const boost::shared_ptr<CProjectile>& projectile);
    void OnProjectileExploded(CProjectile* projectile);
    void NotifyShockBeamFired(CPlayer* shooter, const Ogre::Vector3& start, const Ogre::Vector3& end, int hitKind);
    void NotifyFlagTaken(CFlag* flag, CPlayer* carrier);
    void NotifyFlagDropped(CFlag* flag);
    void NotifyFlagReturned(CFlag* flag);
    void OnItemPickedUp(CPlayer* player, const boost::shared_ptr<CEntity>& item);
    void SendPlayerFlashed(CPlayer* player, float strength);
    // Shows the line in the local console when asked; sending to the clients comes with the
    // protocol's messages.
    void SendConsoleMessage(const std::string& message, bool printLocally, bool important);

    NetworkListener* listener = nullptr;
    // The connected clients that spectate, as their join and team messages tell; none yet.
    std::vector<SPECTATOR> spectators;
    float fakeLag = 0.0f;
    float pingCompensation = 0.015f;   // the physics step, copied at construction
    float interpolationDelay = 0.05f;
    std::string password;
    std::string rconPassword;
    int maxPlayers = 8;
    int serverPort = defaultPort;
    std::string serverName;

private:
    void Report(const char* what, CPlayer* player, int value) const
    {
        if (listener)
            listener->OnNotify(what, player, value);
    }
    void OnPeerConnected(_ENetPeer* peer);
    void OnPeerDisconnected(_ENetPeer* peer);
    // The next event: one kept by WaitForEvent first, then one from the host.
    bool NextEvent(_ENetEvent& event);
    // Gives up the kept events before the host goes: packets freed, peers accounted for.
    void DropKeptEvents();

    Ogre::Log* networkLog = nullptr;
    bool isServer = false;
    NETWORK_ROLE role = ROLE_FROM_HOST;
    bool isConnecting = false;
    _ENetHost* host = nullptr;
    std::set<_ENetPeer*> peers;
    std::deque<_ENetEvent> keptEvents;
};
