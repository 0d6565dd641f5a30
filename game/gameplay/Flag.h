// Flag.h: a team's flag - a pole with a cloth banner that stands on its base, follows its
// carrier, falls as a body when dropped and goes back to its base when returned.
#pragma once

#include "app/IntervalTimer.h"
#include "gameplay/Entity.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <string>

class CCloth;
class CPlayer;

// A team's flag, registered as "CFlag". On its base players touch its trigger sphere (group 9);
// dropped, they touch its body (group 10). The match rules decide when it is taken, dropped and
// returned.
class CFlag : public CEntity
{
public:
    explicit CFlag(int teamIndex);
    ~CFlag() override;

    void Update(float dt) override;
    void SetCollisionEnabled(bool on) override;
    void SetHidden(bool hide) override;

    // "^2red flag^0" and "^3blue flag^0"; empty for other teams.
    static std::string GetDisplayName(int team);

    void Take(CPlayer* player);
    void Drop();
    // Back to a base square of the team; a map without one leaves the flag where it is.
    void Return(bool announce);
    void MoveTo(const Ogre::Vector3& position, bool withCloth);
    void SetClothActive(bool active);

    int GetTeamIndex() const { return teamIndex; }
    bool IsAtBase() const { return atBase; }
    boost::shared_ptr<CPlayer> GetCarrier() const { return carrier.lock(); }
    // The banner; none on the dedicated server or when the cloth could not be made.
    const boost::shared_ptr<CCloth>& GetCloth() const { return cloth; }
    phys::Actor* GetTriggerActor() const { return triggerActor.get(); }
    float GetWindHeading() const { return windHeading; }
    float GetWindRate() const { return windRate; }
    bool IsClothActive() const { return clothActive; }
    // The wind heading's turn, with the rate drawn every 5 s: kept in [0, 2 pi).
    static float TurnHeading(float heading, float rate, float dt);

private:
    void PlaySound(int redEvent, int blueEvent);
    bool InView() const;

    IntervalTimer windTimer{5.0f, -1, false};
    float windHeading = 0.0872665f;   // 5 degrees
    float windRate = 0.0f;
    boost::shared_ptr<CCloth> cloth;
    int teamIndex;   // 0 red, 1 blue
    boost::weak_ptr<CPlayer> carrier;
    bool atBase = true;
    ActorHandle triggerActor;
    bool clothActive = true;
};
