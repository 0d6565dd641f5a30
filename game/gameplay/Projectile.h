// Projectile.h: what weapons fire and throw - the projectile base (owner, lifetime, blast,
// hit sphere, position history for rewound shots, snapshots from the server, arming) and the
// four kinds: rocket, shock ball, banana cocktail and coco flash.
#pragma once

#include "app/IntervalTimer.h"
#include "gameplay/Entity.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <deque>
#include <vector>

class CPlayer;
class CTrail;
class CFuseEffect;
class CShockBallEffect;

// The projectile kinds (what the network's messages name).
enum PROJECTILE_KIND
{
    PROJECTILE_NONE = 0,
    PROJECTILE_ROCKET = 1,
    PROJECTILE_SHOCK_BALL = 2,
    PROJECTILE_COCKTAIL = 3,
    PROJECTILE_COCO_FLASH = 4
};

// One pose of a projectile as the server sent it.
struct PROJECTILE_SNAPSHOT
{
    float time = 0.0f;   // game seconds
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
    Ogre::Vector3 linearVelocity = Ogre::Vector3::ZERO;
    Ogre::Vector3 angularVelocity = Ogre::Vector3::ZERO;
};

// A projectile entity, registered as "CProjectile". The kind builds the flight body; the base
// keeps a kinematic hit sphere (group 13) that rays find.
class CProjectile : public CEntity
{
public:
    // A bare projectile (tests give it a body): no owner, no blast, no hit sphere, a day to live.
    CProjectile();
    CProjectile(const boost::weak_ptr<CPlayer>& owner, float blastRadius, float lifetime, float hitRadius);
    ~CProjectile() override;

    void Update(float dt) override;
    // Hidden (travelling through a portal): no hit sphere, the arming time paused.
    void SetHidden(bool hide) override;

    // A contact of the flight body: the last contact point, the normal pointing from the other
    // body toward the projectile, the other entity (null when gone) and the projectile's velocity
    // before the step (what it hit with).
    virtual void OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                           const Ogre::Vector3& velocityBefore);
    // The kind's explosion; runs once, right before the projectile leaves the game.
    virtual void Explode() {}
    // Fast projectiles are swept against what they fly at; true while the scene sweeps them.
    virtual bool CreateSdkObject();
    // Explodes at its update in the next step (never in the step that set it off, so chains
    // spread one step a link whatever the update order).
    virtual void Detonate();

    // Splash damage: players in sight within the blast radius, each once.
    void ApplyRadiusDamage(int damageType, float pushForce, int maxDamage);
    // The hit sphere goes where the projectile was that many milliseconds ago.
    void RewindHitShape(int milliseconds);
    // The position that many milliseconds ago by the history's walk.
    Ogre::Vector3 GetRewoundPosition(int milliseconds) const;
    void AddSnapshot(float age, const Ogre::Vector3& position, const Ogre::Quaternion& orientation,
                     const Ogre::Vector3& linearVelocity, const Ogre::Vector3& angularVelocity);
    void InterpolatePoses(float renderTime);
    void ApplyPoseBlend(const PROJECTILE_SNAPSHOT& a, const PROJECTILE_SNAPSHOT& b, float fraction);
    boost::shared_ptr<CProjectile> GetSharedThis() const;

    int GetKind() const { return kind; }
    float GetLifetime() const { return lifetime; }
    void SetLifetime(float value) { lifetime = value; }
    float GetBlastRadius() const { return blastRadius; }
    float GetHitRadius() const { return hitRadius; }
    const Ogre::Vector3& GetContactNormal() const { return contactNormal; }
    boost::shared_ptr<CPlayer> GetOwner() const { return owner.lock(); }
    phys::Actor* GetHitActor() const { return hitActor.get(); }
    bool IsArmed() const { return armingTimer.repeatsLeft == 0; }
    float GetArmingElapsed() const { return armingTimer.elapsed; }
    int GetHistoryCount() const { return historyCount; }
    int GetHistoryLength() const { return historyLength; }
    const std::deque<PROJECTILE_SNAPSHOT>& GetSnapshots() const { return poseSnapshots; }

    bool explodeOnImpact = false;   // thrown to burst on the first contact

protected:
    void CreateHitActor();
    // The flight body: one shape of group 8 at the pose, gravity as the kind needs.
    void CreateFlightActor(const phys::ShapeDesc& shape, float density, bool gravity, float angularDamping = 0.05f);
    // Plays a 3-D sound at the point.
    static void PlaySound(int event, const Ogre::Vector3& position, float volume = 1.0f);
    static bool IsDedicated();
    static bool IsNetworkClient();

    float hitRadius = 0.0f;
    float lifetime = 86400.0f;
    Ogre::Vector3 contactNormal = Ogre::Vector3::ZERO;
    float blastRadius = 0.0f;
    boost::weak_ptr<CPlayer> owner;
    std::deque<PROJECTILE_SNAPSHOT> poseSnapshots;
    ActorHandle hitActor;
    // Positions of the last steps, a ring with the newest at historyStart.
    std::vector<Ogre::Vector3> positionHistory;
    int historyStart = 0;
    int historyCount = 0;
    int historyLength = 0;
    IntervalTimer armingTimer{0.5f, 1, false};
    int kind = PROJECTILE_NONE;
    float detonatedAt = -1.0f;   // game time of the step that set it off
};

typedef boost::shared_ptr<CProjectile> ProjectilePtr;

// The rocket: flies straight, explodes on its first contact or after its lifetime.
class CRocketProjectile : public CProjectile
{
public:
    CRocketProjectile(float lifetime, float density, const boost::weak_ptr<CPlayer>& owner);
    ~CRocketProjectile() override;

    void Update(float dt) override;
    void SetHidden(bool hide) override;
    void OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                   const Ogre::Vector3& velocityBefore) override;
    void Explode() override;
    void StartSmokeTrail();

private:
    void LetTrailGo();

    CTrail* smokeTrail = nullptr;
};

// The shock rifle's ball: pops on contact, or explodes as a combo when detonated.
class CShockProjectile : public CProjectile
{
public:
    explicit CShockProjectile(const boost::weak_ptr<CPlayer>& owner);
    ~CShockProjectile() override;

    void Update(float dt) override;
    void SetHidden(bool hide) override;
    void OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                   const Ogre::Vector3& velocityBefore) override;
    void Explode() override;
    void Detonate() override;
    bool IsCombo() const { return combo; }

private:
    bool combo = false;
    boost::shared_ptr<CShockBallEffect> ballEffect;
};

// Shared by the thrown kinds: explode on an armed contact with a player or when thrown to burst,
// else bounce with a sound.
class CThrownProjectile : public CProjectile
{
public:
    CThrownProjectile(const boost::weak_ptr<CPlayer>& owner, float blastRadius, float lifetime, float hitRadius)
        : CProjectile(owner, blastRadius, lifetime, hitRadius) {}

protected:
    // True when the contact sets the projectile off.
    bool ContactExplodes(CEntity* other);
    // A bounce's sound when it struck hard enough.
    void BounceSound(int event, const Ogre::Vector3& point, const Ogre::Vector3& normal,
                     const Ogre::Vector3& velocityBefore);
};

class CCocktailProjectile : public CThrownProjectile
{
public:
    // A bare cocktail with 5 s of fuse (tests give it a body).
    CCocktailProjectile();
    CCocktailProjectile(float lifetime, float density, const boost::weak_ptr<CPlayer>& owner);
    ~CCocktailProjectile() override;

    void Update(float dt) override;
    void SetHidden(bool hide) override;
    void OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                   const Ogre::Vector3& velocityBefore) override;
    void Explode() override;
    void SetFuseEffect(const boost::shared_ptr<CFuseEffect>& effect) { fuseEffect = effect; }
    const boost::shared_ptr<CFuseEffect>& GetFuseEffect() const { return fuseEffect; }
    Ogre::Quaternion GetFuseOrientation() const;

private:
    boost::shared_ptr<CFuseEffect> fuseEffect;
    IntervalTimer bounceSoundTimer{0.2f, 0, false};
};

class CCocoFlashProjectile : public CThrownProjectile
{
public:
    // A bare flash (tests give it a body).
    CCocoFlashProjectile();
    explicit CCocoFlashProjectile(const boost::weak_ptr<CPlayer>& owner);

    void OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                   const Ogre::Vector3& velocityBefore) override;
    void Explode() override;
};

// The fuse of the banana cocktail: the spark's point on the fuse in the cocktail's frame and the
// fuse's direction there, for t the fuse left (1 fresh, 0 burnt down).
Ogre::Vector3 GetCocktailPathPosition(float t);
Ogre::Vector3 GetCocktailPathDirection(float t);
