// The rules of the running match: the game-mode base and the three modes.
#pragma once

#include "app/GameEnums.h"

class CPlayer;
class CFlag;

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
    virtual void OnKill(CPlayer* killer, CPlayer* victim, int damageType)
    {
        (void)killer; (void)victim; (void)damageType;
    }
    // Once per simulation step.
    virtual void Update(float dt) { (void)dt; }
    // Redraws the mode's score overlays.
    virtual void RefreshHud() {}

    GAME_MODE GetGameModeType() const { return type; }
    // True for capture the flag and team deathmatch.
    bool TeamGame() const { return type == CTF || type == TDM; }

private:
    GAME_MODE type;
};

class CCaptureTheFlag : public CGameMode
{
public:
    CCaptureTheFlag() : CGameMode(CTF) {}
};

class CDeathMatch : public CGameMode
{
public:
    CDeathMatch() : CGameMode(DM) {}
};

class CTeamDeathMatch : public CGameMode
{
public:
    CTeamDeathMatch() : CGameMode(TDM) {}
};
