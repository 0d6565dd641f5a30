// JumpPad.h: jump pads that throw players and thrown weapons into the air.
#pragma once

#include "gameplay/Block.h"

// A pad with a trigger box on its top; launches on every side, clients included.
class CJumpPad : public CBlock
{
public:
    CJumpPad(const BLOCK_TYPE& type, const Ogre::Vector3& position, int rotation, int power);
    ~CJumpPad() override;

    void Launch(CEntity* entity);
    int GetPower() const { return power; }
    const ActorHandle& GetTrigger() const { return trigger; }

    // The launch vector of a power before the pad's turn; zero for an unknown power.
    static Ogre::Vector3 GetLaunchVector(int power);

private:
    void CreateTrigger();

    ActorHandle trigger;
    int power;   // 0 high, 1 medium, 2 long
};
