// The game-mode base: the kill message and frag counting every mode shares.
#include "gameplay/GameMode.h"

#include "app/Game.h"
#include "gameplay/Flag.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/OverlayElements.h"
#include "presentation/Sound.h"
#include "presentation/UserInterface.h"

// The table is indexed by DAMAGE_TYPE, so its order must match the enum. With nine names, 0 to 8
// are valid; -1 and 9 give an empty string.
std::string CGameMode::GetDamageTypeName(int damageType)
{
    static const char* const names[] = {"Admin", "Katana", "Machine Gun", "Shotgun", "Banana Cocktail",
                                        "Rocket Launcher", "Shock Rifle", "Shock Ball", "Shock Combo"};
    if (damageType < 0 || damageType >= int(sizeof(names) / sizeof(names[0])))
        return "";
    return names[damageType];
}

// Sends the message first, then changes the killer's frags. The modes' overrides call this before
// applying their own rules, so they see the updated count.
void CGameMode::OnKill(CPlayer* killer, CPlayer* victim, int damageType)
{
    const std::string killerName = killer ? killer->GetColoredName() : "";
    const std::string victimName = victim ? victim->GetColoredName() : "";
    std::string message;
    if (damageType == DAMAGE_ADMIN)
        message = victimName + " died";
    else if (killer == victim)
        message = killerName + " killed himself with " + MakeColorCode(4) + GetDamageTypeName(damageType);
    else
        message = killerName + " killed " + victimName + " with " + MakeColorCode(4) + GetDamageTypeName(damageType);
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->SendConsoleMessage(message, true, true);
    // The message needs only names, but frags need both players: a death without a killer costs
    // nobody a frag.
    if (!killer || !victim)
        return;
    // NEUTRAL players are enemies even to each other. NEUTRAL killing NEUTRAL gives +1, RED
    // killing RED gives -1, and a suicide gives -1 whatever the team.
    const bool enemy = killer->team != victim->team || killer->team == NEUTRAL;
    killer->frags += (killer != victim && enemy) ? 1 : -1;
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyPlayerFrags(killer);
}

namespace
{
// Without a network object the game counts as not being a client, so the rules are applied
// locally.
bool IsNetworkClient()
{
    CNetwork* network = CNetwork::getSingletonPtr();
    return network && network->IsClient();
}

bool IsDedicated()
{
    CGame* game = CGame::getSingletonPtr();
    return game && game->dedicated;
}
}

// Like the other setters, this records the value before looking up the element, so GetHud reports
// it even where no overlay is loaded. The recorded caption is the plain one; ByteCaption is
// applied only for drawing.
void CGameMode::SetHudCaption(const std::string& element, const std::string& caption)
{
    hud[element].caption = caption;
    if (Ogre::OverlayElement* e = FindOverlayElement(element))
        e->setCaption(ByteCaption(caption));
}

void CGameMode::SetHudVisible(const std::string& element, bool visible)
{
    hud[element].visible = visible;
    if (Ogre::OverlayElement* e = FindOverlayElement(element))
    {
        if (visible)
            e->show();
        else
            e->hide();
    }
}

void CGameMode::SetHudTop(const std::string& element, float top)
{
    hud[element].top = top;
    if (Ogre::OverlayElement* e = FindOverlayElement(element))
        e->setTop(top);
}

// Replaces all four numbers, including a top set earlier through SetHudTop.
void CGameMode::SetHudBox(const std::string& element, float left, float top, float width, float height)
{
    HUD_ELEMENT& h = hud[element];
    h.left = left;
    h.top = top;
    h.width = width;
    h.height = height;
    if (Ogre::OverlayElement* e = FindOverlayElement(element))
    {
        e->setPosition(left, top);
        e->setDimensions(width, height);
    }
}

void CGameMode::SetScoreCaptions(const std::string& overlay, int red, int blue)
{
    // Leaves before anything is recorded, so on a dedicated server GetHud holds no score captions.
    if (IsDedicated())
        return;
    SetHudCaption(overlay + "/RedScore/Text", std::to_string(red));
    SetHudCaption(overlay + "/BlueScore/Text", std::to_string(blue));
}

// The base call must come first because it raises the frags compared here. With a limit of 20, the
// kill that takes the killer from 19 to 20 ends the match; a limit of 0 means none.
void CDeathMatch::OnKill(CPlayer* killer, CPlayer* victim, int damageType)
{
    CGameMode::OnKill(killer, victim, damageType);
    if (!killer)
        return;
    CGame* game = CGame::getSingletonPtr();
    if (game && game->dmFragLimit > 0 && killer->frags >= game->dmFragLimit)
        game->SetEndOfGame(true);
}

void CTeamDeathMatch::Reset()
{
    redScore = 0;
    blueScore = 0;
    UpdateScores();
}

// Either side reaching the limit is enough, and a limit of 0 or less switches the check off.
void CTeamDeathMatch::CheckLimits()
{
    CGame* game = CGame::getSingletonPtr();
    if (game && game->tdmFragLimit > 0 && (redScore >= game->tdmFragLimit || blueScore >= game->tdmFragLimit))
        game->SetEndOfGame(true);
}

void CTeamDeathMatch::OnKill(CPlayer* killer, CPlayer* victim, int damageType)
{
    CGameMode::OnKill(killer, victim, damageType);
    if (!killer || !victim)
        return;
    // A suicide has the same team on both sides and so counts as a team kill. With red at 4, a red
    // player killing a blue one makes it 5, killing a red one makes it 3. A killer who is neither
    // RED nor BLUE changes no score.
    const int change = killer->team == victim->team ? -1 : 1;
    if (killer->team == RED)
        redScore += change;
    else if (killer->team == BLUE)
        blueScore += change;
    UpdateScores();
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyTeamScore();
    // A network client leaves ending the match to the server, whose scores arrive through
    // SetTeamScores.
    if (!IsNetworkClient())
        CheckLimits();
}

void CTeamDeathMatch::RefreshHud()
{
    UpdateScores();
}

void CTeamDeathMatch::SetTeamScores(int red, int blue)
{
    redScore = red;
    blueScore = blue;
    UpdateScores();
}

void CTeamDeathMatch::UpdateScores()
{
    SetScoreCaptions("TDMScore", redScore, blueScore);
}

CCaptureTheFlag::~CCaptureTheFlag()
{
    redFlag.reset();
    blueFlag.reset();
}

// Locks the weak pointer, so the result is null once the flag is gone and callers must test it.
// The returned pointer keeps the flag alive while it is in use.
boost::shared_ptr<CFlag> CCaptureTheFlag::GetFlag(int teamIndex) const
{
    return teamIndex == 0 ? redFlag.lock() : teamIndex == 1 ? blueFlag.lock() : boost::shared_ptr<CFlag>();
}

// The flag must not be null. The reference is to the member itself, so callers start and stop the
// real timer.
IntervalTimer& CCaptureTheFlag::ReturnTimer(const CFlag* flag)
{
    return flag->GetTeamIndex() == 0 ? redReturn : blueReturn;
}

// The game's registry owns the flags and the mode keeps weak pointers, so the mode never prolongs
// their life. The static cast holds because the entity added is the CFlag just created.
void CCaptureTheFlag::CreateEntities()
{
    CGame* game = CGame::getSingletonPtr();
    if (!game)
        return;
    blueFlag = boost::static_pointer_cast<CFlag>(game->AddEntity(new CFlag(1)));
    redFlag = boost::static_pointer_cast<CFlag>(game->AddEntity(new CFlag(0)));
}

void CCaptureTheFlag::Reset()
{
    redCaptures = 0;
    blueCaptures = 0;
    // A timer left running would announce the return of a flag already home.
    redReturn.repeatsLeft = 0;
    blueReturn.repeatsLeft = 0;
    // Return(false) also unlinks a carrier, so no player keeps a flag across the reset, and it
    // plays no return sound.
    if (boost::shared_ptr<CFlag> flag = blueFlag.lock())
        flag->Return(false);
    if (boost::shared_ptr<CFlag> flag = redFlag.lock())
        flag->Return(false);
    UpdateScores();
}

void CCaptureTheFlag::CheckLimits()
{
    CGame* game = CGame::getSingletonPtr();
    if (game && game->captureLimit > 0 && (redCaptures >= game->captureLimit || blueCaptures >= game->captureLimit))
        game->SetEndOfGame(true);
}

// Decides by team and flag state. A RED player touching flag 1 takes it, whether it stands or
// lies; touching flag 0 returns it if dropped, or scores if it is at base and the player carries
// the other one. Otherwise nothing happens.
void CCaptureTheFlag::OnFlagTouched(CPlayer* player, CFlag* flag)
{
    // A carried flag cannot be touched, and neither can a dead player touch one, so a flag is not
    // taken from its carrier directly.
    if (!player || !flag || flag->GetCarrier() || player->health <= 0)
        return;
    if ((player->team == RED && flag->GetTeamIndex() == 1) || (player->team == BLUE && flag->GetTeamIndex() == 0))
        TakeFlag(player, flag);
    else if (!flag->IsAtBase())
        ReturnFlag(player, flag);
    else if (boost::shared_ptr<CFlag> carried = player->GetCarriedFlag())
        CaptureFlag(player, carried.get());
}

namespace
{
void Announce(const std::string& message)
{
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->SendConsoleMessage(message, true, true);
}
}

void CCaptureTheFlag::TakeFlag(CPlayer* player, CFlag* flag)
{
    // A flag picked up from the ground may have its return timer running; left on, it would pull
    // the flag off its new carrier.
    ReturnTimer(flag).repeatsLeft = 0;
    flag->Take(player);
    Announce(player->GetColoredName() + " has taken the " + CFlag::GetDisplayName(flag->GetTeamIndex()));
    UpdateFlagStatus();
}

void CCaptureTheFlag::DropFlag(CPlayer* player, CFlag* flag)
{
    IntervalTimer& timer = ReturnTimer(flag);
    // Clearing the elapsed time gives each drop the full 15 seconds, and one repeat makes the
    // timer fire once.
    timer.elapsed = 0;
    timer.repeatsLeft = 1;
    flag->Drop();
    Announce(player->GetColoredName() + " dropped the " + CFlag::GetDisplayName(flag->GetTeamIndex()));
    UpdateFlagStatus();
}

// A null player means the timer ran out, which changes only the message.
void CCaptureTheFlag::ReturnFlag(CPlayer* player, CFlag* flag)
{
    ReturnTimer(flag).repeatsLeft = 0;
    flag->Return(true);
    if (player)
        Announce(player->GetColoredName() + " returned the " + CFlag::GetDisplayName(flag->GetTeamIndex()));
    else
        Announce("The " + CFlag::GetDisplayName(flag->GetTeamIndex()) + " was returned automatically");
    UpdateFlagStatus();
}

void CCaptureTheFlag::CaptureFlag(CPlayer* player, CFlag* carried)
{
    const int carriedTeam = carried->GetTeamIndex();
    if (CSound* sound = CSound::getSingletonPtr())
        sound->PlayEvent(carriedTeam == 1 ? 7 : 43);
    if (player->team == RED)
        ++redCaptures;
    else
        ++blueCaptures;
    UpdateScores();
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyTeamScore();
    if (!IsNetworkClient())
        CheckLimits();
    // Return clears the player's link to the carried flag. Passing false keeps the return sound
    // from playing over the capture sound. No return timer needs stopping here: TakeFlag stopped
    // the carried flag's, and the other flag is at base.
    if (boost::shared_ptr<CFlag> flag = redFlag.lock())
        flag->Return(false);
    if (boost::shared_ptr<CFlag> flag = blueFlag.lock())
        flag->Return(false);
    Announce(player->GetColoredName() + " captured the " + CFlag::GetDisplayName(carriedTeam));
    UpdateFlagStatus();
}

void CCaptureTheFlag::OnKill(CPlayer* killer, CPlayer* victim, int damageType)
{
    CGameMode::OnKill(killer, victim, damageType);
    if (IsNetworkClient() || !victim)
        return;
    // The local shared pointer holds the flag during the call, while Drop clears the player's own
    // reference to it.
    if (boost::shared_ptr<CFlag> flag = victim->GetCarriedFlag())
        DropFlag(victim, flag.get());
}

// Must run while the player still exists and is linked to the flag, since the message needs the
// name and the flag takes over the player's velocity.
void CCaptureTheFlag::OnPlayerLeaving(CPlayer* player)
{
    if (IsNetworkClient() || !player)
        return;
    if (boost::shared_ptr<CFlag> flag = player->GetCarriedFlag())
        DropFlag(player, flag.get());
}

void CCaptureTheFlag::Update(float dt)
{
    if (blinkTimer.Advance(dt))
        BlinkFlagStatus();
    // The timer runs only after DropFlag armed it; taking or returning the flag stops it, so it
    // fires only for a flag still on the ground.
    if (redReturn.Advance(dt))
        if (boost::shared_ptr<CFlag> flag = redFlag.lock())
            ReturnFlag(nullptr, flag.get());
    if (blueReturn.Advance(dt))
        if (boost::shared_ptr<CFlag> flag = blueFlag.lock())
            ReturnFlag(nullptr, flag.get());
}

void CCaptureTheFlag::RefreshHud()
{
    UpdateScores();
    UpdateFlagStatus();
}

void CCaptureTheFlag::SetTeamScores(int red, int blue)
{
    redCaptures = red;
    blueCaptures = blue;
    UpdateScores();
}

void CCaptureTheFlag::UpdateScores()
{
    SetScoreCaptions("FlagStatus", redCaptures, blueCaptures);
}

void CCaptureTheFlag::UpdateFlagStatus()
{
    static const char* const elements[] = {"FlagStatus/RedFlag/Taken", "FlagStatus/RedFlag/Dropped",
                                           "FlagStatus/BlueFlag/Taken", "FlagStatus/BlueFlag/Dropped"};
    // Everything is hidden first, so that at most one icon per flag shows afterwards: carried
    // shows Taken, lying shows Dropped, and a flag at base or missing shows none.
    for (const char* element : elements)
        SetHudVisible(element, false);
    for (int team = 0; team < 2; ++team)
    {
        const boost::shared_ptr<CFlag> flag = GetFlag(team);
        if (!flag)
            continue;
        const std::string base = team == 0 ? "FlagStatus/RedFlag/" : "FlagStatus/BlueFlag/";
        if (flag->GetCarrier())
            SetHudVisible(base + "Taken", true);
        else if (!flag->IsAtBase())
            SetHudVisible(base + "Dropped", true);
    }
}

// Runs on each blink tick and changes only place and size; which icons are visible is up to
// UpdateFlagStatus.
void CCaptureTheFlag::BlinkFlagStatus()
{
    blinkOn = !blinkOn;
    for (const char* base : {"FlagStatus/RedFlag/", "FlagStatus/BlueFlag/"})
    {
        // The resting layout is restored on both phases, so an icon whose flag changed state since
        // the last tick does not stay enlarged or shifted.
        SetHudTop(std::string(base) + "Dropped", -25);
        SetHudBox(std::string(base) + "Taken", -25, -25, 50, 50);
    }
    if (!blinkOn)
        return;
    for (int team = 0; team < 2; ++team)
    {
        const boost::shared_ptr<CFlag> flag = GetFlag(team);
        if (!flag)
            continue;
        const std::string base = team == 0 ? "FlagStatus/RedFlag/" : "FlagStatus/BlueFlag/";
        if (flag->GetCarrier())
            SetHudBox(base + "Taken", -35, -35, 70, 70);
        else if (!flag->IsAtBase())
            SetHudTop(base + "Dropped", 0);
    }
}
