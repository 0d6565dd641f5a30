// Gib.h: one body part of a player blown apart - a small skinned mesh with its own ragdoll that
// bleeds, fades and goes after 5 s.
#pragma once

#include "app/IntervalTimer.h"
#include "gameplay/Entity.h"

#include <vector>

class CPlayer;

// Registered as "CGib"; never sent over the network.
class CGib : public CEntity
{
public:
    explicit CGib(int part);
    ~CGib() override;

    void Update(float dt) override;

    // Places every body at the player's same-named bone with that velocity.
    void MatchPose(CPlayer* player, const Ogre::Vector3& velocity);
    // The player's colour on the gib's own materials.
    void SetColor(int hue);
    void SetVestAlpha(bool vest);
    // Bodies within 30 units fly off, the nearer the faster, twice as fast upward.
    void ApplyExplosionPush(const Ogre::Vector3& centre, float force);

    int GetPart() const { return part; }
    int GetColor() const { return colour; }
    bool HasVest() const { return vest; }
    const std::list<RAGDOLL_BONE>& GetRagdollBones() const { return ragdollBones; }
    const std::list<JointHandle>& GetRagdollJoints() const { return ragdollJoints; }
    int GetEmitterCount() const { return int(emitters.size()); }
    bool IsBleeding() const { return bloodTimer.repeatsLeft != 0; }

private:
    struct BLOOD_EMITTER
    {
        Ogre::Node* bone;
        Ogre::Vector3 offset;
        Ogre::Vector3 direction;
        int count;
    };
    void CreateBody();
    void CreateBloodEmitters();

    int part;
    IntervalTimer lifeTimer{5.0f, -1, false};
    IntervalTimer bloodTimer{0.1f, -1, false};
    int colour = 0;
    bool vest = false;
    std::vector<BLOOD_EMITTER> emitters;
};
