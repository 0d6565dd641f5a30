// The network endpoint: the ENet host, its peers and the per-step pump.
#include "network/Network.h"

#include "app/Game.h"
#include "gameplay/Flag.h"
#include "gameplay/Physics.h"
#include "gameplay/Projectile.h"
#include "gameplay/Weapon.h"
#include "network/LANFinder.h"
#include "network/MasterClient.h"
#include "presentation/UserInterface.h"

#include <OgreLogManager.h>
#include <enet/enet.h>

#include <chrono>
#include <thread>
#include <cmath>

template<> CNetwork* Ogre::Singleton<CNetwork>::msSingleton = nullptr;

namespace
{
const int kChannelCount = 3;

// Drops the text when there is no user interface, so the network code can print without checking
// for one.
void Print(const std::string& text, bool important = false)
{
    if (CUserInterface* ui = CUserInterface::getSingletonPtr())
        ui->AppendConsole(text, important);
}

// Dotted IPv4 address (first octet in the lowest byte, as ENet stores it) and port.
std::string FormatAddress(enet_uint32 host, int port)
{
    return std::to_string(host & 0xff) + "." + std::to_string((host >> 8) & 0xff) + "." +
           std::to_string((host >> 16) & 0xff) + "." + std::to_string((host >> 24) & 0xff) + ":" +
           std::to_string(port);
}
}

CNetwork::CNetwork()
{
    if (const CPhysics* physics = CPhysics::getSingletonPtr())
        pingCompensation = physics->GetStep();
    // The last argument suppresses the file, so the log reaches its listeners but nothing is
    // written to disk.
    if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr())
        networkLog = logs->createLog("Network.log", false, false, true);
}

CNetwork::~CNetwork()
{
    // Has to run while the object is still whole: it tells the peers, and it destroys the ENet
    // host, which nothing else here frees.
    Disconnect();
    // A non-null log means that Ogre's log manager existed at construction. It must still exist
    // here, so this object has to be destroyed before it.
    if (networkLog)
        Ogre::LogManager::getSingleton().destroyLog(networkLog);
}

int CNetwork::GetServerPort() const
{
    return IsServer() ? host->address.port : 0;
}

// Refuses when a server already runs, but gives up a client connection to become one. Returns true
// only if the host was created and also survived the change to the play state.
bool CNetwork::StartServer()
{
    if (host)
    {
        if (isServer)
        {
            Print("Server already started, you cannot start a second server.");
            return false;
        }
        Disconnect();
    }
    CGame& game = CGame::getSingleton();
    if (serverName.empty())
        serverName = game.GetPlayerName() + "'s Server";
    // Zero or a negative port selects the default one.
    const int port = serverPort < 1 ? defaultPort : serverPort;

    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port);
    // The two zeros leave incoming and outgoing bandwidth unlimited. The result is null if the
    // host can't be created, for example when the port is already in use.
    host = enet_host_create(&address, maxPeers, kChannelCount, 0, 0);
    if (!host)
        return false;

    game.ResetCameraSettings();
    // Set before the state change, so that code run by the change sees a server, and a Disconnect
    // during it takes the server's branch.
    isServer = true;
    game.SetGameState(PLAY);
    if (!host)
        return false;   // the state change ended hosting

    Print("Starting server on port " + std::to_string(port) + "...");
    // Announced only now, when the host is known to have survived the state change; a failed start
    // is thus never registered.
    if (CMasterClient* master = CMasterClient::getSingletonPtr())
        master->RegisterServer(host);
    if (CLANFinder* lan = CLANFinder::getSingletonPtr())
        lan->StartAnswering();
    return true;
}

// Closes the host in either role and returns false if none is open. The order matters: kept events
// first, then the farewells, then the host, whose memory holds the peers.
bool CNetwork::Disconnect()
{
    if (!host)
        return false;
    if (isServer)
    {
        Print("Shutting down server.");
        if (CMasterClient* master = CMasterClient::getSingletonPtr())
            master->UnregisterServer(host);
        if (CLANFinder* lan = CLANFinder::getSingletonPtr())
            lan->StopAnswering();
    }
    else
    {
        Print("Disconnecting.");
    }
    DropKeptEvents();
    // This only queues the request. A peer leaves the set when its disconnect event is handled
    // below, so the set doesn't change during this loop.
    for (ENetPeer* peer : peers)
        enet_peer_disconnect(peer, 0);

    // Let the peers say goodbye; each wait ends after a second without events.
    ENetEvent event;
    while (!peers.empty() && enet_host_service(host, &event, 1000) > 0)
    {
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            OnPeerDisconnected(event.peer);
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
    // Peers that did not answer are cut off. enet_peer_disconnect_now raises no local event, so
    // the handler is called by hand; it erases the peer, which is why each round takes the first
    // one anew instead of advancing an iterator.
    while (!peers.empty())
    {
        ENetPeer* peer = *peers.begin();
        enet_peer_disconnect_now(peer, 0);
        OnPeerDisconnected(peer);
    }

    isConnecting = false;
    // Frees the peers as well, so no ENetPeer pointer may be used after this.
    enet_host_destroy(host);
    host = nullptr;
    isServer = false;
    // The game may already be gone when this runs from the destructor, so the pointer is checked.
    if (CGame* game = CGame::getSingletonPtr())
        game->returnToMenu = true;
    return true;
}

void CNetwork::Update(float)
{
    if (!host)
        return;
    ENetEvent event;
    // The host is tested before each event, because NextEvent hands it to ENet and Disconnect sets
    // it to null.
    while (host && NextEvent(event))
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            OnPeerConnected(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnPeerDisconnected(event.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            // ENet passes ownership of a received packet to the receiver, so it would leak without
            // this.
            enet_packet_destroy(event.packet);
            break;
        default:
            break;
        }
    }
}

// Hands out the events kept by WaitForEvent before asking ENet for new ones, so they are handled
// in the order they arrived. The zero timeout makes it a poll that never blocks; an ENet error,
// reported as a negative value, counts as no event.
bool CNetwork::NextEvent(ENetEvent& event)
{
    if (!keptEvents.empty())
    {
        event = keptEvents.front();
        keptEvents.pop_front();
        return true;
    }
    return enet_host_service(host, &event, 0) > 0;
}

// Waits for network traffic without handling it: an event that arrives is kept for the next
// Update. Without a host it sleeps for the whole time, so a loop paced by this call doesn't spin.
bool CNetwork::WaitForEvent(int milliseconds)
{
    // The cast to unsigned below would turn -1 into a wait of some 4.29 billion milliseconds.
    if (milliseconds < 0)
        milliseconds = 0;
    if (!host)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return false;
    }
    ENetEvent event;
    if (enet_host_service(host, &event, static_cast<enet_uint32>(milliseconds)) <= 0)
        return false;
    keptEvents.push_back(event);
    return true;
}

// Settles events that Update has not seen yet. Packets are freed, a new peer joins the set so that
// Disconnect also takes leave of it, and a peer that has gone is removed so that it isn't waited
// for.
void CNetwork::DropKeptEvents()
{
    for (ENetEvent& event : keptEvents)
    {
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        else if (event.type == ENET_EVENT_TYPE_CONNECT)
            peers.insert(event.peer);   // said goodbye to with the others
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            OnPeerDisconnected(event.peer);
    }
    keptEvents.clear();
}

void CNetwork::OnPeerConnected(ENetPeer* peer)
{
    if (!host)
        return;
    peers.insert(peer);
    const std::string address = FormatAddress(peer->address.host, peer->address.port);
    if (isServer)
    {
        CGame* game = CGame::getSingletonPtr();
        const int localPlayers = game && game->dedicated ? 0 : 1;
        // The new peer is already in the set and so counts itself. With maxPlayers 8 and a local
        // player, the seventh peer fits (8 >= 7+1) and the eighth doesn't (8 >= 8+1 fails); a
        // dedicated server has no local player and takes eight.
        if (maxPlayers >= static_cast<int>(peers.size()) + localPlayers)
        {
            Print("Client " + address + " is attempting to connect...");
        }
        else
        {
            Print("Client " + address + " attempted to connect but server is full...");
            // Lets packets already queued for the peer go out first. The peer stays in the set,
            // and in the count, until its disconnect event arrives.
            enet_peer_disconnect_later(peer, 0);
        }
    }
    else
    {
        // A client has a single link, the one to its server. The peer was just inserted, so a size
        // of 1 means it is the first.
        if (peers.size() == 1)
        {
            Print("Connection accepted!", true);
            isConnecting = false;
        }
        else
        {
            Print("Rejected duplicate connection!");
            enet_peer_disconnect(peer, 0);
        }
    }
}

void CNetwork::OnPeerDisconnected(ENetPeer* peer)
{
    // Only the loss of a client's sole peer means that the server is gone. When a rejected
    // duplicate leaves, the set still holds two peers and the game goes on.
    if (!isServer && peers.size() == 1 && peers.count(peer))
    {
        Print("Disconnected", true);
        if (CGame* game = CGame::getSingletonPtr())
            game->returnToMenu = true;
    }
    // ENet reuses its peer slots, so an old pointer left here would show up on the next
    // connection.
    peer->data = nullptr;
    peers.erase(peer);
}

void CNetwork::OnGameStateChanged()
{
    if (!host)
        return;
    CGame& game = CGame::getSingleton();
    if (game.gameState != PLAY)
    {
        // Leaving play closes the connection, except while a client is still connecting, when the
        // game isn't in play yet and the attempt must go on.
        if (!isConnecting)
            Disconnect();
    }
}

void CNetwork::NotifyEndGame(bool)
{
}

void CNetwork::NotifyGameTime()
{
}

void CNetwork::NotifyLocalColor()
{
}

void CNetwork::NotifyRestartRound()
{
}

void CNetwork::NotifyPlayerChangeTeam(CPlayer* player)
{
    Report("PlayerChangeTeam", player, 0);
}

void CNetwork::AddPlayer(const boost::shared_ptr<CPlayer>& player)
{
    Report("AddPlayer", player.get(), 0);
}

// No player object is at hand, so the id travels as the value.
void CNetwork::RemovePlayer(int playerId)
{
    Report("RemovePlayer", nullptr, playerId);
}

void CNetwork::OnLocalNameChanged(const std::string&)
{
}

void CNetwork::SendPlayerChangeTeam(int team, int)
{
    Report("SendPlayerChangeTeam", nullptr, team);
}

bool CNetwork::IsNameTaken(const std::string&) const
{
    // Remote players join with the protocol's messages; none exist yet.
    return false;
}

void CNetwork::NotifyPlayerJump(CPlayer* player) { Report("PlayerJump", player, 0); }
void CNetwork::NotifyPlayerInEyes(CPlayer* player, bool inEyes) { Report("PlayerInEyes", player, inEyes ? 1 : 0); }
void CNetwork::NotifyPlayerWeapon(CPlayer* player) { Report("PlayerWeapon", player, 0); }
void CNetwork::NotifyPlayerFire(CPlayer* player, int mode) { Report("PlayerFire", player, mode); }
void CNetwork::NotifyPlayerReload(CPlayer* player) { Report("PlayerReload", player, 0); }
void CNetwork::NotifyPlayerBlocked(CPlayer* player, int damageType) { Report("PlayerBlocked", player, damageType); }
void CNetwork::NotifyPlayerAmmo(CPlayer* player) { Report("PlayerAmmo", player, 0); }

void CNetwork::NotifyPlayerHit(CPlayer* player, int damageType, int amount, const Ogre::Vector3&)
{
    // The value is the amount of damage, whereas PlayerBlocked reports the damage type there.
    Report("PlayerHit", player, amount);
    (void)damageType;
}

void CNetwork::NotifyPlayerRespawn(CPlayer* player) { Report("PlayerRespawn", player, 0); }
void CNetwork::NotifyPlayerFrags(CPlayer* player) { Report("PlayerFrags", player, 0); }
void CNetwork::NotifyTeamScore() { Report("TeamScore", nullptr, 0); }
void CNetwork::AddDroppedWeapon(CPlayer* player, const boost::shared_ptr<CWeapon>&) { Report("DroppedWeapon", player, 0); }
void CNetwork::OnItemPickedUp(CPlayer* player, const boost::shared_ptr<CEntity>&) { Report("ItemPickedUp", player, 0); }

void CNetwork::RewindPlayersForShot(CPlayer* shooter) { Report("RewindPlayersForShot", shooter, 0); }

void CNetwork::NotifyWeaponExpire(CWeapon* weapon)
{
    // A null weapon is reported as type 0, so listeners still get the event.
    Report("WeaponExpire", nullptr, weapon ? weapon->GetType() : 0);
}

void CNetwork::AddItemWeapon(const boost::shared_ptr<CWeapon>& weapon)
{
    Report("ItemWeapon", nullptr, weapon ? weapon->GetType() : 0);
}

void CNetwork::AddProjectile(const boost::shared_ptr<CProjectile>& projectile)
{
    Report("Projectile", nullptr, projectile ? projectile->GetKind() : 0);
}

void CNetwork::OnProjectileExploded(CProjectile* projectile)
{
    Report("ProjectileExploded", nullptr, projectile ? projectile->GetKind() : 0);
}

void CNetwork::NotifyShockBeamFired(CPlayer* shooter, const Ogre::Vector3&, const Ogre::Vector3&, int hitKind)
{
    Report("ShockBeamFired", shooter, hitKind);
}

// The player is the carrier and the value the flag's team index, or 0 when there is no flag.
void CNetwork::NotifyFlagTaken(CFlag* flag, CPlayer* carrier) { Report("FlagTaken", carrier, flag ? flag->GetTeamIndex() : 0); }
void CNetwork::NotifyFlagDropped(CFlag* flag) { Report("FlagDropped", nullptr, flag ? flag->GetTeamIndex() : 0); }
void CNetwork::NotifyFlagReturned(CFlag* flag) { Report("FlagReturned", nullptr, flag ? flag->GetTeamIndex() : 0); }

void CNetwork::SendPlayerFlashed(CPlayer* player, float strength)
{
    // The value is a whole number, so the strength goes as a percentage cut towards zero: 0.5
    // gives 50 and 0.999 gives 99.
    Report("PlayerFlashed", player, int(strength * 100));
}

void CNetwork::SendConsoleMessage(const std::string& message, bool printLocally, bool important)
{
    // Reported in any case; printLocally decides only whether the text also appears in this
    // machine's console.
    Report("ConsoleMessage", nullptr, 0);
    CUserInterface* ui = CUserInterface::getSingletonPtr();
    if (printLocally && ui)
        ui->AppendConsole(message, important);
}

bool CNetwork::Connect(const std::string&, int, int)
{
    return false;
}

bool CNetwork::Kick(int)
{
    return false;
}

bool CNetwork::Ban(int)
{
    return false;
}

bool CNetwork::ListPlayers()
{
    return false;
}

void CNetwork::SendChatMessage(const std::string&, bool teamOnly)
{
    Report("ChatMessage", nullptr, teamOnly ? 1 : 0);
}

void CNetwork::SendShowChatIcon(bool show, CPlayer* player, _ENetPeer*)
{
    Report("ShowChatIcon", player, show ? 1 : 0);
}

void CNetwork::SendPeerPings(_ENetPeer*)
{
    Report("PeerPings", nullptr, 0);
}

int CNetwork::GetPlayerPing(const CPlayer*) const
{
    // Players of connected clients come with the join messages; every player here is local.
    return 0;
}

void CNetwork::SendConsoleCommand(const std::string&)
{
}

void CNetwork::SendKill()
{
}

bool CNetwork::SetUpdateRate(float rate)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    // Infinity is refused because it would make the interval 0. A refused rate leaves the old
    // interval in place.
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return false;
    // Turns sends per second into seconds between sends: a rate of 20 gives 0.05.
    sendInterval = 1.0f / rate;
    return true;
}
