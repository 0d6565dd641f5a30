// Flag.h: the team flag (the part the trigger report uses).
#pragma once

#include "gameplay/Entity.h"

// A team's flag, registered as "CFlag"; players entering its trigger touch it.
class CFlag : public CEntity
{
public:
    explicit CFlag(int teamIndex);

    int GetTeamIndex() const { return teamIndex; }

private:
    int teamIndex;  // 0 red, 1 blue
};
