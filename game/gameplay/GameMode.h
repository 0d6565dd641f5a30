// The rules of the running match: the game-mode base and the three modes.
#pragma once

#include "app/GameEnums.h"
#include "app/IntervalTimer.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <map>
#include <string>

class CPlayer;
class CFlag;

// The cause of a hit or a death; the names read in kill messages.
enum DAMAGE_TYPE
{
    DAMAGE_ADMIN = 0,           // a death without killer (console "kill", a team change)
    DAMAGE_KATANA = 1,
    DAMAGE_MACHINE_GUN = 2,
    DAMAGE_SHOTGUN = 3,
    DAMAGE_BANANA_COCKTAIL = 4,
    DAMAGE_ROCKET_LAUNCHER = 5,
    DAMAGE_SHOCK_RIFLE = 6,     // the beam
    DAMAGE_SHOCK_BALL = 7,      // a plain ball's direct hit
    DAMAGE_SHOCK_COMBO = 8      // a ball exploded by the beam
};

// Owned by CGame through a shared pointer and replaced when the mode changes.
class CGameMode
{
public:
    explicit CGameMode(GAME_MODE type) : type(type) {}
    virtual ~CGameMode() = default;

    // Scores to 0.
    virtual void Reset() {}
    // Entities the mode needs on the map (capture the flag: the two flags).
    virtual void CreateEntities() {}
    virtual void CheckLimits() {}
    virtual void OnFlagTouched(CPlayer* player, CFlag* flag) { (void)player; (void)flag; }
    // The kill message to everybody and the killer's frag change; killer may be null.
    virtual void OnKill(CPlayer* killer, CPlayer* victim, int damageType);
    // A player is about to leave the match while it may carry a flag; capture the flag drops it
    // with its return timer and message.
    virtual void OnPlayerLeaving(CPlayer* player) { (void)player; }
    // Once per simulation step.
    virtual void Update(float dt) { (void)dt; }
    // Redraws the mode's score overlays.
    virtual void RefreshHud() {}

    GAME_MODE GetGameModeType() const { return type; }
    // "Admin", "Katana", ... for the damage types; empty for other values.
    static std::string GetDamageTypeName(int damageType);
    // True for capture the flag and team deathmatch.
    bool TeamGame() const { return type == CTF || type == TDM; }

    // What the mode last put on its overlay elements, by element name; an element missing from the
    // overlays is skipped when drawn but still recorded here.
    struct HUD_ELEMENT
    {
        std::string caption;
        bool visible = false;
        float left = 0, top = 0, width = 0, height = 0;
    };
    const std::map<std::string, HUD_ELEMENT>& GetHud() const { return hud; }

protected:
    void SetHudCaption(const std::string& element, const std::string& caption);
    void SetHudVisible(const std::string& element, bool visible);
    void SetHudTop(const std::string& element, float top);
    void SetHudBox(const std::string& element, float left, float top, float width, float height);
    // "<overlay>/RedScore/Text" and "<overlay>/BlueScore/Text" as decimal numbers; nothing on the
    // dedicated server.
    void SetScoreCaptions(const std::string& overlay, int red, int blue);

private:
    GAME_MODE type;
    std::map<std::string, HUD_ELEMENT> hud;
};

// Each team's flag on its base: take the enemy's, carry it home and touch your own standing flag to
// score. A dropped flag returns when a team mate of its owners touches it or after 15 s.
class CCaptureTheFlag : public CGameMode
{
public:
    CCaptureTheFlag() : CGameMode(CTF) {}
    ~CCaptureTheFlag() override;

    // Captures to 0 and both flags home without a word; the return timers stop.
    void Reset() override;
    // The blue flag, then the red one.
    void CreateEntities() override;
    void CheckLimits() override;
    void OnFlagTouched(CPlayer* player, CFlag* flag) override;
    // The kill first, then the victim's flag falls (not on a network client).
    void OnKill(CPlayer* killer, CPlayer* victim, int damageType) override;
    // A carrier leaving the match drops its flag under the rules: message and return timer.
    void OnPlayerLeaving(CPlayer* player) override;
    // The icons' blink, then the red and the blue flag's automatic return.
    void Update(float dt) override;
    void RefreshHud() override;

    int GetTeamScore(int team) const { return team == RED ? redCaptures : blueCaptures; }
    void SetTeamScores(int red, int blue);
    void UpdateScores();
    void UpdateFlagStatus();
    void BlinkFlagStatus();

    void TakeFlag(CPlayer* player, CFlag* flag);
    void DropFlag(CPlayer* player, CFlag* flag);
    void ReturnFlag(CPlayer* player, CFlag* flag);
    void CaptureFlag(CPlayer* player, CFlag* carried);

    // 0 red, 1 blue; null when the flag does not exist.
    boost::shared_ptr<CFlag> GetFlag(int teamIndex) const;
    const IntervalTimer& GetReturnTimer(int teamIndex) const { return teamIndex == 0 ? redReturn : blueReturn; }

private:
    IntervalTimer& ReturnTimer(const CFlag* flag);

    IntervalTimer redReturn{15.0f, 0, false};
    IntervalTimer blueReturn{15.0f, 0, false};
    boost::weak_ptr<CFlag> redFlag;
    boost::weak_ptr<CFlag> blueFlag;
    int redCaptures = 0;
    int blueCaptures = 0;
    IntervalTimer blinkTimer{0.5f, -1, false};
    bool blinkOn = false;
};

// Every player for himself; the kill that brings the killer to the frag limit ends the match.
class CDeathMatch : public CGameMode
{
public:
    CDeathMatch() : CGameMode(DM) {}
    void OnKill(CPlayer* killer, CPlayer* victim, int damageType) override;
};

// Red against blue: a kill of an enemy raises the killer's side, a suicide or a team kill lowers it.
class CTeamDeathMatch : public CGameMode
{
public:
    CTeamDeathMatch() : CGameMode(TDM) {}

    void Reset() override;
    void CheckLimits() override;
    void OnKill(CPlayer* killer, CPlayer* victim, int damageType) override;
    void RefreshHud() override;

    // RED's score for RED, BLUE's for any other team.
    int GetTeamScore(int team) const { return team == RED ? redScore : blueScore; }
    // The server's scores on a client: stored and drawn, nothing else.
    void SetTeamScores(int red, int blue);
    // The score captions (not on the dedicated server).
    void UpdateScores();

private:
    int redScore = 0;
    int blueScore = 0;
};
