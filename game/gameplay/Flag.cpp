// Flag.cpp: the team flag - its body and touch sphere, carriers, drops and returns, the banner
// and its wind.
#include "gameplay/Flag.h"

#include "app/Game.h"
#include "gameplay/Cloth.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "phys/Cloth.h"
#include "presentation/Sound.h"
#include "presentation/UserInterface.h"
#include "world/Square.h"
#include "world/World.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreSceneNode.h>

#include <boost/pointer_cast.hpp>

#include <cmath>

namespace
{
// The period at which TurnHeading wraps, in radians.
const float kFullTurn = Ogre::Math::TWO_PI;
}

// Return(false) does the first placement: it enables the trigger and moves pole and sphere to the
// base. The banner is made only after it, so that it starts out at the flag's real position.
CFlag::CFlag(int team) : CEntity("CFlag"), teamIndex(team)
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    CGame* game = CGame::getSingletonPtr();
    if (physics)
    {
        phys::ActorDesc trigger;
        trigger.shape.type = phys::SHAPE_SPHERE;
        trigger.shape.radius = 2.5f;
        trigger.shape.trigger = true;
        trigger.group = FLAG_TRIGGER;
        trigger.userData = this;
        triggerActor = MakeActorHandle(physics->GetScene()->CreateActor(trigger));
        // Touched on a base only: a flag whose map has none is never touched there.
        triggerActor->SetCollisionEnabled(false);

        phys::ActorDesc body;
        body.shape.type = phys::SHAPE_CAPSULE;
        body.shape.radius = 0.5f;
        body.shape.height = 7.0f;
        // 3.5 is half the height of 7, so the capsule's middle lies above the actor's origin and
        // the origin stays near the foot of the pole.
        body.shape.local.position = phys::Vec3(0, 3.5f, 0);
        body.density = 1.0f;
        body.kinematic = true;
        body.group = FLAG_BODY;
        body.linearDamping = 0.5f;
        body.angularDamping = 0.5f;
        SetActor(physics->GetScene()->CreateActor(body));
        actor->PutToSleep();
    }
    updateLighting = true;
    const std::string mesh = team == 0 ? "red_flag.mesh" : "blue_flag.mesh";
    if (GetSceneManager() && HasMesh(mesh))
        CreateOgreEntity(mesh, false, false);
    Return(false);
    if (game && !game->dedicated)
    {
        cloth = CCloth::Create(GetPosition() + Ogre::Vector3(0, 3, 0), 5.0f, 4.0f, 0.5f,
                               team == 0 ? "red_flag" : "blue_flag");
        if (cloth && cloth->GetCloth() && actor)
            cloth->GetCloth()->AttachToShape(actor);
    }
}

CFlag::~CFlag()
{
    // The banner lets go of the body before the body goes.
    cloth.reset();
    triggerActor.reset();
}

// The closing code 0 ends the team colour, so that text appended after the name does not take it
// on.
std::string CFlag::GetDisplayName(int team)
{
    if (team == 0)
        return MakeColorCode(2) + "red flag" + MakeColorCode(0);
    if (team == 1)
        return MakeColorCode(3) + "blue flag" + MakeColorCode(0);
    return "";
}

void CFlag::PlaySound(int redEvent, int blueEvent)
{
    if (CSound* sound = CSound::getSingletonPtr())
        sound->PlayEvent(teamIndex == 0 ? redEvent : blueEvent);
}

// Links flag and player both ways, then makes the body kinematic so that Update can carry it
// along. Both links come from SharedFromThis, so SetSelf must have been called on the flag and on
// the player; without it a link is null.
void CFlag::Take(CPlayer* player)
{
    if (!player)
        return;
    boost::shared_ptr<CFlag> self = boost::dynamic_pointer_cast<CFlag>(SharedFromThis());
    player->SetCarriedFlag(self);
    carrier = boost::dynamic_pointer_cast<CPlayer>(player->SharedFromThis());
    atBase = false;
    MoveTo(player->GetPosition(), true);
    // This also enables the trigger sphere, which stays behind at the base. OnFlagTouched ignores
    // the flag as long as it has a carrier.
    SetCollisionEnabled(false);
    SetOrientation(Ogre::Quaternion::IDENTITY);
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyFlagTaken(this, player);
    PlaySound(46, 10);
}

void CFlag::Drop()
{
    // Comes first so that the carrier's velocity below goes to a dynamic body. atBase is still
    // false from Take; together with an empty carrier that marks the flag as dropped.
    SetCollisionEnabled(true);
    if (boost::shared_ptr<CPlayer> holder = carrier.lock())
    {
        holder->SetCarriedFlag(boost::shared_ptr<CFlag>());
        SetLinearVelocity(holder->GetLinearVelocity());
    }
    carrier.reset();
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyFlagDropped(this);
    PlaySound(44, 8);
}

void CFlag::Return(bool announce)
{
    if (announce)
        PlaySound(45, 9);
    // Both ends of the link are cleared, or the player would still hold a flag that stands on its
    // base.
    if (boost::shared_ptr<CPlayer> holder = carrier.lock())
        holder->SetCarriedFlag(boost::shared_ptr<CFlag>());
    carrier.reset();
    SetCollisionEnabled(false);
    CGame* game = CGame::getSingletonPtr();
    CSquare* base = game && game->world ? game->world->GetFlagSpawnSquare(teamIndex) : nullptr;
    if (!base)
    {
        // Nowhere to stand: the flag stays, untouchable at a base it does not have.
        if (triggerActor)
            triggerActor->SetCollisionEnabled(false);
        return;
    }
    SetOrientation(Ogre::Quaternion::IDENTITY);
    MoveTo(base->GetSurfacePoint(), true);
    // Must follow the move, because the sphere is centred on the flag's new position. It is placed
    // nowhere else, so it does not travel with a carried or dropped flag.
    if (triggerActor)
        triggerActor->SetGlobalPosition(ToPhys(GetCenterPosition()));
    atBase = true;
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyFlagReturned(this);
}

void CFlag::MoveTo(const Ogre::Vector3& position, bool withCloth)
{
    // Read before the move, since the banner is shifted by the difference: from (1, 0, 0) to (4,
    // 0, 2) it moves by (3, 0, 2).
    const Ogre::Vector3 old = GetPosition();
    CEntity::SetPosition(position);
    if (withCloth && cloth)
    {
        cloth->Move(position - old);
        if (cloth->GetCloth())
            cloth->GetCloth()->WakeUp(0.4f);
    }
}

// Body and trigger take turns. Enabled is the dropped state: a dynamic, awake body and no trigger.
// Disabled is the standing or carried state: a kinematic, sleeping body and an active trigger.
void CFlag::SetCollisionEnabled(bool enabled)
{
    if (actor)
    {
        if (enabled)
        {
            actor->SetKinematic(false);
            actor->WakeUp(0.4f);
        }
        else
        {
            actor->SetKinematic(true);
            actor->PutToSleep();
        }
    }
    if (triggerActor)
        triggerActor->SetCollisionEnabled(!enabled);
}

void CFlag::SetHidden(bool hide)
{
    if (ogreEntity)
        ogreEntity->setVisible(!hide);
    // The banner is drawn from its own scene node, so hiding the pole alone would leave it
    // visible.
    if (cloth && cloth->GetSceneNode())
        cloth->GetSceneNode()->setVisible(!hide);
    hidden = hide;
}

void CFlag::SetClothActive(bool active)
{
    // Update calls this on every visible step; only a change may pass, or the cloth would be woken
    // or put to sleep again each time.
    if (active == clothActive)
        return;
    clothActive = active;
    if (!cloth || !cloth->GetCloth())
        return;
    if (active)
        cloth->GetCloth()->WakeUp(0.4f);
    else
        cloth->GetCloth()->PutToSleep();
}

float CFlag::TurnHeading(float heading, float rate, float dt)
{
    float h = heading + rate * dt;
    // A NaN or infinite heading would survive fmod as NaN and stay in windHeading for good, so it
    // restarts at 0.
    if (!std::isfinite(h))
        return 0.0f;
    // fmod keeps the sign of its input. 6.3 becomes about 0.017, while -0.05 stays negative and
    // needs the full turn added, giving about 6.233.
    h = std::fmod(h, kFullTurn);
    if (h < 0)
        h += kFullTurn;
    // fmod of a value just below 0 can round up to a full turn.
    return h >= kFullTurn ? 0.0f : h;
}

// Tests pole and banner separately, as the cloth can reach into view while the pole is outside it.
bool CFlag::InView() const
{
    CGame* game = CGame::getSingletonPtr();
    Ogre::Camera* camera = game ? game->camera : nullptr;
    // Without a camera nothing culls the banner.
    if (!camera)
        return true;
    if (ogreEntity && camera->isVisible(ogreEntity->getWorldBoundingBox(true)))
        return true;
    return cloth && cloth->GetEntity() && camera->isVisible(cloth->GetEntity()->getWorldBoundingBox(true));
}

void CFlag::Update(float dt)
{
    boost::shared_ptr<CPlayer> holder = carrier.lock();
    if (hidden)
    {
        // A hidden flag skips the cloth's update, so the banner is shifted along with the pole
        // here to be in place when shown again.
        if (holder)
            MoveTo(holder->GetPosition(), true);
        return;
    }
    CGame* game = CGame::getSingletonPtr();
    if (cloth && game && game->dynamicFlag)
    {
        SetClothActive(InView());
        if (clothActive)
        {
            cloth->Update();
            phys::Cloth* c = cloth->GetCloth();
            // A dropped flag gets no wind; the heading and its timer pause meanwhile.
            if (!atBase && !holder)
            {
                if (c)
                    c->SetWindAcceleration(phys::Vec3(0, 0, 0));
            }
            else
            {
                // The rate starts at 0, so the heading holds its first value until the timer first
                // draws a rate, at most 60 degrees per second either way.
                windHeading = TurnHeading(windHeading, windRate, dt);
                if (windTimer.Advance(dt))
                    windRate = Ogre::Degree(game->random.Range(-60.0f, 60.0f)).valueRadians();
                // Only the horizontal part turns; the upward 50 is constant. Heading 0 gives (50,
                // 50, 0), a quarter turn (0, 50, -50).
                const Ogre::Vector3 wind = Ogre::Quaternion(Ogre::Radian(windHeading), Ogre::Vector3::UNIT_Y) *
                                           Ogre::Vector3(50, 50, 0);
                if (c)
                    c->SetWindAcceleration(ToPhys(wind));
            }
        }
    }
    else if (cloth && game && !game->dynamicFlag)
        SetClothActive(false);
    // Moves the pole alone: the banner is attached to the body's shape, so it needs no shift of
    // its own.
    if (holder)
        CEntity::SetPosition(holder->GetPosition());
}
