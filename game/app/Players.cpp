// Player lookups on the registry: counts, free ids, teams, the local and the viewed player.
#include "app/Game.h"

#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerBot.h"
#include "presentation/Input.h"
#include "presentation/UserInterface.h"

#include <OgreRay.h>

namespace
{
// Every player kind is registered under this class name.
const char* const kPlayerClass = "CPlayer";
}

// The raw pointers are a snapshot that keeps no player alive, so use them at once and don't store
// them. The static_cast relies on the registry holding nothing but CPlayer objects under this key.
std::vector<CPlayer*> CGame::GetPlayers() const
{
    std::vector<CPlayer*> players;
    const auto range = entities.equal_range(kPlayerClass);
    for (auto it = range.first; it != range.second; ++it)
        players.push_back(static_cast<CPlayer*>(it->second.get()));
    return players;
}

int CGame::CountPlayers(int team) const
{
    int count = 0;
    for (CPlayer* player : GetPlayers())
        count += (team == NONE || player->team == team) ? 1 : 0;
    return count;
}

int CGame::CountBots(int team) const
{
    // Bots share the players' registry key, so the dynamic_cast is what tells them apart. NONE
    // means any team here, as in CountPlayers, while NEUTRAL counts only players whose team is
    // NEUTRAL.
    int count = 0;
    for (CPlayer* player : GetPlayers())
        if (dynamic_cast<CPlayerBot*>(player) && (team == NONE || player->team == team))
            ++count;
    return count;
}

// Unlike GetPlayers, this shares ownership: a bot stays alive while a caller keeps its entry.
std::vector<boost::shared_ptr<CPlayerBot>> CGame::GetBots() const
{
    std::vector<boost::shared_ptr<CPlayerBot>> bots;
    const auto range = entities.equal_range(kPlayerClass);
    for (auto it = range.first; it != range.second; ++it)
        if (boost::shared_ptr<CPlayerBot> bot = boost::dynamic_pointer_cast<CPlayerBot>(it->second))
            bots.push_back(bot);
    return bots;
}

int CGame::GetFreePlayerId() const
{
    const std::vector<CPlayer*> players = GetPlayers();
    int id = 0;
    // Finds the lowest unused id. The list is not sorted by id, so passes repeat until one changes
    // nothing. With ids 1, 0, 2 the first pass ends at 1, the second at 3, and the third confirms
    // 3.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (CPlayer* player : players)
        {
            if (player->GetCollisionIndex() == id)
            {
                ++id;
                changed = true;
            }
        }
    }
    // A player's id is also its groups-mask bit (0..127) and a one-byte network id.
    return id < maxPlayerIds ? id : -1;
}

int CGame::AutoSelectTeam() const
{
    if (!gameMode->TeamGame())
        return NEUTRAL;
    // A tie goes to RED: 2 against 2 gives RED, 1 against 2 gives BLUE.
    return CountPlayers(BLUE) < CountPlayers(RED) ? BLUE : RED;
}

void CGame::SetViewedPlayer(const boost::shared_ptr<CPlayer>& player)
{
    // Locked before the overwrite, since afterwards the old player could no longer be reached to
    // refresh its dot. The refreshes run after the switch, so whatever reads viewedPlayer in them
    // gets the new one.
    const boost::shared_ptr<CPlayer> previous = viewedPlayer.lock();
    viewedPlayer = player;
    if (player)
        player->RefreshHud();
    if (previous)
        previous->RefreshMiniMapDot();
    if (userInterface)
        userInterface->UpdateHud();
}

void CGame::UpdatePlayerNameTags(float)
{
    const std::vector<CPlayer*> players = GetPlayers();
    // Hiding comes before the early return, so tags also vanish when showNames is switched off.
    for (CPlayer* player : players)
        player->ShowNameTag(false);
    if (!showNames || !input || !physics)
        return;
    const Ogre::Ray ray = input->GetMouseRay();
    phys::RaycastHit hit;
    phys::Actor* found = physics->GetScene()->RaycastClosestShape(
        ToPhys(ray.getOrigin()), ToPhys(ray.getDirection()), phys::DYNAMIC_SHAPES, hit, 1u << PLAYER);
    // The actor's userData must hold a CEntity pointer for the static_cast to be valid; the
    // dynamic_cast then drops entities that are not players.
    CPlayer* under = found ? dynamic_cast<CPlayer*>(static_cast<CEntity*>(found->userData)) : nullptr;
    if (under && under != localPlayer.lock().get())
        under->ShowNameTag(true);
}

void CGame::UpdateMiniMapDots()
{
    const boost::shared_ptr<CPlayer> viewer = viewedPlayer.lock();
    const std::vector<CPlayer*> players = GetPlayers();
    for (CPlayer* player : players)
        player->SetMiniMapDotVisible(viewer && viewer->team == player->team && viewer->team != NEUTRAL);
    if (!viewer)
        return;
    // The second pass adds players spotted by the viewer or a teammate. A NEUTRAL viewer has no
    // teammates, so only its own sight counts. Dots are only switched on here, so the order of
    // seers does not matter.
    for (CPlayer* seer : players)
    {
        if (seer != viewer.get() && (seer->team != viewer->team || viewer->team == NEUTRAL))
            continue;
        for (CPlayer* player : players)
            if (!player->IsMiniMapDotVisible() && seer->CanSee(player->GetPosition()))
                player->SetMiniMapDotVisible(true);
    }
}

void CGame::SetLocalPlayer(const boost::shared_ptr<CPlayer>& player)
{
    localPlayer = player;
    SetViewedPlayer(player);
}

void CGame::ClearViewedPlayer()
{
    SetViewedPlayer(boost::shared_ptr<CPlayer>());
}

void CGame::ViewNextPlayer()
{
    const auto range = entities.equal_range(kPlayerClass);
    if (range.first == range.second)
        return;
    const boost::shared_ptr<CPlayer> viewed = viewedPlayer.lock();
    auto next = range.first;
    if (viewed)
    {
        auto it = range.first;
        while (it != range.second && it->second.get() != viewed.get())
            ++it;
        if (it == range.second)
            return;   // the viewed player is not registered
        ++it;
        // Wraps at the end: with A, B, C registered, C is followed by A, and a lone player is
        // followed by itself.
        next = it == range.second ? range.first : it;
    }
    SetViewedPlayer(boost::static_pointer_cast<CPlayer>(next->second));
}
