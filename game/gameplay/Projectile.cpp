// Projectile.cpp: the projectile base - lifetime and explosion, the hit sphere and its rewind,
// splash damage, the server's snapshots on a client, arming.
#include "gameplay/Projectile.h"

#include "app/Game.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/Sound.h"

#include <boost/pointer_cast.hpp>

#include <algorithm>
#include <cmath>

// Carries a projectile from launch to explosion. Update records the position, brings the hit
// sphere along, advances the arming time, blends server snapshots into the pose and counts the
// lifetime down; below zero, except on a network client, the projectile explodes and leaves the
// game. Detonate therefore only zeroes the lifetime and stamps the game time. The server's
// position ring is set up with the hit sphere, and a rewound shot moves the sphere to an entry of
// that ring until the next Update puts it back.
CProjectile::CProjectile() : CEntity("CProjectile") {}

CProjectile::CProjectile(const boost::weak_ptr<CPlayer>& owner, float blastRadius, float lifetime, float hitRadius)
    : CEntity("CProjectile"), hitRadius(hitRadius), lifetime(lifetime), blastRadius(blastRadius), owner(owner)
{
    CreateHitActor();
}

CProjectile::~CProjectile()
{
    hitActor.reset();
    poseSnapshots.clear();
    owner.reset();
}

bool CProjectile::IsDedicated()
{
    CGame* game = CGame::getSingletonPtr();
    return !game || game->dedicated;
}

bool CProjectile::IsNetworkClient()
{
    CNetwork* network = CNetwork::getSingletonPtr();
    return network && network->IsClient();
}

void CProjectile::PlaySound(int event, const Ogre::Vector3& position, float volume)
{
    if (CSound* sound = CSound::getSingletonPtr())
        sound->PlayEvent3D(event, position, Ogre::Vector3::ZERO, volume);
}

void CProjectile::CreateHitActor()
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!physics || !(hitRadius > 0))
        return;
    CNetwork* network = CNetwork::getSingletonPtr();
    // Only a server keeps a history, about one second long: a step of 0.015 s gives int(66.67) =
    // 66 entries. The length check keeps the recorded positions when the sphere is built again
    // after the projectile was hidden.
    if (network && network->IsServer() && historyLength == 0)
    {
        historyLength = int(1.0f / physics->GetStep());
        positionHistory.assign(historyLength, Ogre::Vector3::ZERO);
        historyStart = 0;
        historyCount = 0;
    }
    phys::ActorDesc desc;
    desc.shape.type = phys::SHAPE_SPHERE;
    desc.shape.radius = hitRadius;
    desc.density = 1.0f;
    desc.kinematic = true;
    desc.group = PROJECTILE_HIT_BOX;
    desc.userData = this;
    desc.pose.position = ToPhys(actor ? GetCenterPosition() : GetPosition());
    hitActor = MakeActorHandle(physics->GetScene()->CreateActor(desc));
}

void CProjectile::CreateFlightActor(const phys::ShapeDesc& shape, float density, bool gravity, float angularDamping)
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!physics)
        return;
    phys::ActorDesc desc;
    desc.shape = shape;
    // A density of 0 would make a static actor; a flight body always moves.
    desc.density = density > 0 ? density : 1.0f;
    desc.gravity = gravity;
    desc.group = PROJECTILE;
    desc.angularDamping = angularDamping;
    SetActor(physics->GetScene()->CreateActor(desc));
    CreateSdkObject();
}

bool CProjectile::CreateSdkObject()
{
    // The scene sweeps every fast body against what it flies at while continuous collision is on.
    CPhysics* physics = CPhysics::getSingletonPtr();
    return physics && physics->GetParameter(8) != 0.0f;
}

void CProjectile::SetHidden(bool hide)
{
    if (hide)
        hitActor.reset();
    else if (!hitActor)
        CreateHitActor();
    CEntity::SetHidden(hide);
}

void CProjectile::OnContact(const Ogre::Vector3&, const Ogre::Vector3& normal, CEntity*, const Ogre::Vector3&)
{
    contactNormal = normal;
}

boost::shared_ptr<CProjectile> CProjectile::GetSharedThis() const
{
    return boost::dynamic_pointer_cast<CProjectile>(SharedFromThis());
}

void CProjectile::Update(float dt)
{
    CEntity::Update(dt);
    if (historyLength > 0)
    {
        // The ring is written backwards, so the entry k steps old sits at historyStart + k. Adding
        // the length before taking the remainder keeps the index from going negative: with 66
        // entries, 0 becomes 65.
        historyStart = (historyStart + historyLength - 1) % historyLength;
        positionHistory[historyStart] = GetPosition();
        historyCount = std::min(historyCount + 1, historyLength);
    }
    if (hitActor)
        hitActor->SetGlobalPosition(ToPhys(GetCenterPosition()));
    // Only arming waits while hidden; the lifetime below keeps running.
    if (!hidden)
        armingTimer.Advance(dt);
    CNetwork* network = CNetwork::getSingletonPtr();
    CGame* game = CGame::getSingletonPtr();
    // The pose is taken slightly in the past, so that a later snapshot has usually arrived to
    // blend toward.
    if (!poseSnapshots.empty() && game)
        InterpolatePoses(game->gameTime - (network ? network->interpolationDelay : 0.05f));
    lifetime -= dt;
    // A projectile set off by another one earlier in the same step finds its stamp equal to the
    // game time and waits; its lifetime stays negative, so its Update in the next step explodes
    // it.
    const bool setOffThisStep = game && detonatedAt == game->gameTime;
    if (lifetime < 0 && !setOffThisStep && !IsNetworkClient() && game && !game->pendingRemovals.count(this))
    {
        Explode();
        if (network)
            network->OnProjectileExploded(this);
        game->RemoveEntity(this);
    }
}

void CProjectile::Detonate()
{
    lifetime = 0.0f;
    CGame* game = CGame::getSingletonPtr();
    detonatedAt = game ? game->gameTime : -1.0f;
}

// Damage falls off linearly from the centre: with radius 20, maxDamage 100 and a player 5 units
// away, m is 0.75 and the damage 75. The owner is not spared. Survivors get the full pushForce
// whatever the distance, while the dead are thrown by pushForce * (m + 1), 17.5 for a force of 10.
void CProjectile::ApplyRadiusDamage(int damageType, float pushForce, int maxDamage)
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    const float r = blastRadius;
    if (!physics || !(r > 0))
        return;
    const Ogre::Vector3 centre = GetPosition();
    std::vector<CPlayer*> scratch;
    physics->GetPlayersInRadius(scratch, centre, r);
    // Each player once, held while hurt: a death may take it out of the registry.
    std::vector<boost::shared_ptr<CPlayer>> players;
    for (CPlayer* p : scratch)
    {
        auto shared = boost::dynamic_pointer_cast<CPlayer>(p->SharedFromThis());
        if (shared && std::find(players.begin(), players.end(), shared) == players.end())
            players.push_back(shared);
    }
    boost::shared_ptr<CPlayer> attacker = owner.lock();
    for (const auto& p : players)
    {
        const Ogre::Vector3 offset = p->GetPosition() - centre;
        const float d = offset.length();
        // A player exactly at the centre has no direction, so the push goes straight up instead of
        // dividing by zero.
        const Ogre::Vector3 dir = d > 1e-6f ? offset / d : Ogre::Vector3::UNIT_Y;
        const float m = (r - d) / r;
        if (p->health <= 0)
        {
            p->Blast(centre, pushForce * (m + 1));
            continue;
        }
        const int amount = int(m * maxDamage);
        if (amount <= 0)
            continue;
        const bool killed = p->Damage(amount, damageType, dir, attacker.get()) && p->health <= 0;
        if (killed)
            p->Blast(centre, pushForce * (m + 1));
        else
            p->AddVelocity(dir * pushForce);
    }
}

Ogre::Vector3 CProjectile::GetRewoundPosition(int milliseconds) const
{
    if (milliseconds == 0 || historyCount == 0)
        return const_cast<CProjectile*>(this)->GetPosition();
    CPhysics* physics = CPhysics::getSingletonPtr();
    const int k = RewindHistoryIndex(milliseconds, historyCount, physics ? physics->GetStep() : 0.015f);
    return positionHistory[(historyStart + k) % historyLength];
}

// The sphere stays where it is put until the next Update or another call; 0 milliseconds, or an
// empty history, brings it to the current position.
void CProjectile::RewindHitShape(int milliseconds)
{
    if (hitActor)
        hitActor->SetGlobalPosition(ToPhys(GetRewoundPosition(milliseconds)));
}

// The age is how long ago the pose held: at game time 12.0 an age of 0.25 gives 11.75. Snapshots
// are appended unsorted, and InterpolatePoses relies on their times rising.
void CProjectile::AddSnapshot(float age, const Ogre::Vector3& position, const Ogre::Quaternion& orientation,
                              const Ogre::Vector3& linearVelocity, const Ogre::Vector3& angularVelocity)
{
    CGame* game = CGame::getSingletonPtr();
    PROJECTILE_SNAPSHOT s;
    s.time = (game ? game->gameTime : 0.0f) - age;
    s.position = position;
    s.orientation = orientation;
    s.linearVelocity = linearVelocity;
    s.angularVelocity = angularVelocity;
    poseSnapshots.push_back(s);
}

void CProjectile::InterpolatePoses(float renderTime)
{
    // Finds the pair around the render time: snapshots at 1.00 and 1.10 with a render time of 1.04
    // blend at 0.4. Past the newest snapshot the pose is left alone; before the oldest, that
    // oldest pose is held.
    auto next = std::find_if(poseSnapshots.begin(), poseSnapshots.end(),
                             [renderTime](const PROJECTILE_SNAPSHOT& s) { return renderTime < s.time; });
    if (next == poseSnapshots.end())
        return;
    if (next == poseSnapshots.begin())
    {
        ApplyPoseBlend(*next, *next, 0.0f);
        return;
    }
    auto prev = next - 1;
    const float span = next->time - prev->time;
    // Two snapshots of one moment: the later one stands.
    if (!(span > 0))
        ApplyPoseBlend(*next, *next, 0.0f);
    else
        ApplyPoseBlend(*prev, *next, (renderTime - prev->time) / span);
    // prev is kept, because the next render time may still lie between it and next.
    poseSnapshots.erase(poseSnapshots.begin(), prev);
}

void CProjectile::ApplyPoseBlend(const PROJECTILE_SNAPSHOT& a, const PROJECTILE_SNAPSHOT& b, float f)
{
    SetPosition(a.position + (b.position - a.position) * f);
    // Along the shorter arc, normalised: a blend across hemispheres would shrink toward zero.
    Ogre::Quaternion q = Ogre::Quaternion::nlerp(f, a.orientation, b.orientation, true);
    if (!(q.Norm() > 1e-6f))
        q = b.orientation;
    SetOrientation(q);
    SetLinearVelocity(a.linearVelocity + (b.linearVelocity - a.linearVelocity) * f);
    SetAngularVelocity(a.angularVelocity + (b.angularVelocity - a.angularVelocity) * f);
}
