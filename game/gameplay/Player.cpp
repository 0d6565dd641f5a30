// Player.cpp: construction and destruction, the per-step update, the body's movement on the
// controller and the server's hit box.
#include "gameplay/Player.h"
#include "gameplay/ProfileScope.h"

#include "app/Game.h"
#include "gameplay/Accessory.h"
#include "gameplay/Flag.h"
#include "gameplay/GameMode.h"
#include "network/Network.h"
#include "presentation/Decal.h"
#include "presentation/FloatingText.h"
#include "presentation/ParticleEffects.h"
#include "presentation/UserInterface.h"
#include "world/MaterialUtilities.h"

#include <OgreAnimationState.h>
#include <OgreBone.h>
#include <OgreEntity.h>
#include <OgreSkeletonInstance.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneNode.h>

#include <chrono>
#include <cmath>

namespace
{
// Each step turns held input into velocity, moves a capsule controller by it and poses the
// skeleton on the result. Update runs UpdateVelocity, then the alive or dead work, UpdateJump,
// MoveController and the animation, and that order matters because the stages share velocity,
// collisionFlags, lastHitGroup and lastHitNormal. Whatever reads contact before the move sees the
// contact of the previous move. On a server each step also records the position, from which
// RewindHitBox places a separate body where the player stood some milliseconds ago.
const char* const kPlayerMesh = "player.mesh";
// Landing faster than this plays the landing.
const float kLandingSpeed = 25.0f;
// The body never sinks below this height at its feet.
const float kLowestFeet = -0.1f;
// Stepping down keeps contact on stairs and slopes at this speed.
const float kStepDownSpeed = 20.0f;
// A blocked axis keeps this much speed (a crawl into the obstacle).
const float kBlockedCrawl = 1.0f;


}

CPlayer::STEP_PROFILE CPlayer::stepProfile;

float WrapAngle(float radians)
{
    if (!std::isfinite(radians))
        return 0.0f;
    float wrapped = std::fmod(radians + Ogre::Math::PI, Ogre::Math::TWO_PI);
    // fmod keeps the sign of its dividend, so negative sums need one more turn: -3pi/2 becomes
    // -pi/2, then 3pi/2, and the result is pi/2.
    if (wrapped < 0)
        wrapped += Ogre::Math::TWO_PI;
    return wrapped - Ogre::Math::PI;
}

// Physics, scene, network and game are each looked up and may be absent; without a controller the
// position calls fall back to CEntity. Health starts at 0, so the body counts as dead until a
// respawn.
CPlayer::CPlayer() : CEntity("CPlayer")
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (physics)
    {
        phys::ControllerDesc desc;
        desc.radius = radius;
        // The controller wants the cylinder between the two caps: 8 - 2 * 2.5 = 3 with the default
        // sizes.
        desc.height = height - 2 * radius;
        desc.slopeLimit = 0.707f;
        desc.skinWidth = 0.1f;
        desc.stepOffset = 3.0f;
        desc.group = PLAYER;
        desc.hitReport = this;
        desc.userData = this;
        controller = physics->GetScene()->CreateController(desc);
        // The controller's actor is the player's: releasing it releases the controller.
        SetActor(controller ? controller->GetActor() : nullptr);
        SetGroup(PLAYER);
    }
    // Media without the player's mesh leave a body without skeleton: it moves and fights.
    if (GetSceneManager() && Ogre::ResourceGroupManager::getSingletonPtr() &&
        Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(kPlayerMesh))
    {
        CreateOgreEntity(kPlayerMesh, true, false);
        SetUpAnimations();
        CreateRagdoll(this, ragdollBones, ragdollJoints, &ragdollContactExempt);
    }
    CreateNameTag();
    SetBodyMode(BODY_REMOVED);
    CNetwork* network = CNetwork::getSingletonPtr();
    if (network && network->IsServer())
        CreateHitBox();
    CGame* game = CGame::getSingletonPtr();
    if (game && !game->dedicated)
        blobShadow.reset(new CDecal(5, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY, 0.0f, false));
    // Comes after the actor and the hit box are made, so that both receive the mask of this index.
    SetCollisionIndex(game ? game->GetFreePlayerId() : 0);
}

CPlayer::~CPlayer()
{
    // A carrier leaving mid-match was handed to the running mode before (OnPlayerLeaving); at
    // tear-down the flag just falls where it is.
    if (boost::shared_ptr<CFlag> flag = carriedFlag.lock())
        flag->Drop();
    carriedFlag.reset();
    RemoveAllWeapons();
    if (chatIcon)
        if (CParticleEffects* effects = CParticleEffects::getSingletonPtr())
            effects->RemoveChatIcon(chatIcon);
    chatIcon = nullptr;
    // Without the physics service its scene and the controller are gone already.
    if (controller && CPhysics::getSingletonPtr())
        controller->SetHitReport(nullptr);
    // Joints go before the bones whose bodies they connect.
    ragdollJoints.clear();
    ragdollBones.clear();
    hitBox.reset();
    if (nameTag && nameTag->isAttached())
        nameTag->detachFromParent();
    nameTag.reset();
}

bool CPlayer::IsViewedPlayer() const
{
    CGame* game = CGame::getSingletonPtr();
    return game && game->GetViewedPlayer().lock().get() == this;
}

Ogre::Vector3 CPlayer::GetPosition()
{
    return controller ? ToOgre(controller->GetPosition()) : CEntity::GetPosition();
}

// The position is the capsule's centre, so the feet lie half the height below it, 4 units by
// default.
Ogre::Vector3 CPlayer::GetFeetPosition()
{
    return GetPosition() - Ogre::Vector3(0, height / 2, 0);
}

// A position with a NaN or infinite part is dropped and the body stays put; the scene node is set
// to the feet either way.
void CPlayer::SetPosition(const Ogre::Vector3& position)
{
    if (!position.isNaN() && std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z))
    {
        if (controller)
            controller->SetPosition(ToPhys(position));
        else
            CEntity::SetPosition(position);
    }
    if (sceneNode)
        sceneNode->setPosition(GetFeetPosition());
}

Ogre::Vector3 CPlayer::GetLinearVelocity()
{
    return velocity;
}

// A living player only stores the value, which the next controller move uses. For a dead one it
// goes to every ragdoll body and the velocity field stays as it was.
void CPlayer::SetLinearVelocity(const Ogre::Vector3& v)
{
    if (health > 0)
        velocity = v;
    else
        for (RAGDOLL_BONE& bone : ragdollBones)
            if (bone.actor)
                bone.actor->SetLinearVelocity(ToPhys(v));
}

void CPlayer::SetHidden(bool hide)
{
    // Hiding clears this flag, and showing the player again does not set it.
    blobShadowVisible = blobShadowVisible && !hide;
    if (boost::shared_ptr<CFlag> flag = carriedFlag.lock())
        flag->SetHidden(hide);
    for (const WeaponPtr& weapon : weapons)
        if (weapon)
            weapon->SetHidden(hide);
    CEntity::SetHidden(hide);
}

void CPlayer::SetCollisionIndex(int index)
{
    CEntity::SetCollisionIndex(index);
    // The mask is kept as well as applied, since CreateHitBox gives it to a box made later.
    groupsMask = CPhysics::GroupsMaskFromIndex(index);
    if (actor)
        actor->SetGroupsMask(groupsMask);
    if (hitBox)
        hitBox->SetGroupsMask(groupsMask);
}

void CPlayer::SetName(const std::string& value)
{
    name = value;
    nameTagCaption = value;
    if (nameTag)
        nameTag->setCaption(value);
}

// When one move reports several contacts, the last one stands. UpdateJump reads the group to allow
// a jump and the normal to push off a wall.
void CPlayer::OnShapeHit(const phys::ControllerShapeHit& hit)
{
    lastHitNormal = ToOgre(hit.worldNormal);
    lastHitGroup = hit.shape ? hit.shape->GetGroup() : 0;
}

// Only the group changes; the old normal does no harm because UpdateJump uses it only when the
// group is WORLD.
void CPlayer::OnControllerHit(const phys::ControllersHit&)
{
    lastHitGroup = PLAYER;
}

// Only files a request, which UpdateJump grants or lets lapse. A request is refused while another
// is pending or its window still runs, and the network hears of the request, not of the take-off.
void CPlayer::Jump()
{
    if (health <= 0 || jumpRequested || jumpWindow != 0.0f)
        return;
    jumpRequested = true;
    jumpWindow = jumpWindowLength;
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyPlayerJump(this);
}

void CPlayer::Update(float dt)
{
    CEntity::Update(dt);
    flashTimer.Advance(dt);
    UpdateTags(dt);
    if (hidden)
        return;
    // Taken before UpdateVelocity and UpdateJump, which may both overwrite velocity.y; the landing
    // test below needs the speed of the fall.
    const float fallSpeed = velocity.y;

    if (historyLength > 0)
    {
        // The ring is filled backwards, so adding to historyStart walks into the past. Adding size
        // - 1 steps back without a negative remainder: from 0 to 79, then 78.
        historyStart = (historyStart + int(history.size()) - 1) % int(history.size());
        history[historyStart] = GetPosition();
        historyCount = std::min(historyCount + 1, std::min(historyLength, int(history.size())));
    }

    const bool protectionFired = spawnProtection.Advance(dt);
    // The glow fades over each interval: at 0.25 s of a 1 s interval f is 0.75 and the highlight
    // 0.375. The step on which the timer fires for the last time still enters, to write the final
    // 0; otherwise a remnant of the glow would stay.
    if (protectionFired || spawnProtection.repeatsLeft != 0)
    {
        const float f = spawnProtection.repeatsLeft != 0
                            ? (spawnProtection.interval - spawnProtection.elapsed) / spawnProtection.interval
                            : 0.0f;
        highlight = f * 0.5f;
        if (ogreEntity)
            CMaterialUtilities::SetEntityHighlight(ogreEntity, highlight);
    }

    if (inEyes)
        inEyesBlend = std::min(1.0f, inEyesBlend + dt / inEyesBlendTime);
    else
        inEyesBlend = std::max(0.0f, inEyesBlend - dt / inEyesBlendTime);
    hitSoundCooldown = std::max(0.0f, hitSoundCooldown - dt);

    UpdateVelocity(dt);
    if (health > 0)
        UpdateAlive(dt);
    else
        UpdateDead(dt);
    if (hidden || !actor)
    {
        // A respawn or a removal during the step may have hidden or released the body.
        inputLatch = false;
        return;
    }

    // Runs between the velocity and the move, so this step's move already uses the full jump
    // speed. The animation is rewound because an earlier jump may have left it part way.
    if (UpdateJump(dt))
    {
        if (ogreEntity && ogreEntity->hasAnimationState("jump"))
            ogreEntity->getAnimationState("jump")->setTimePosition(0);
        legsAnimation = "jump";
    }
    UpdateTwist(dt);

    const bool stoodBefore = (collisionFlags & phys::COLLISION_DOWN) != 0;
    if (bodyMode == BODY_ANIMATED)
    {
        ProfileScope scope(stepProfile.enabled, stepProfile.controllerSeconds);
        MoveController(dt);
    }
    const bool standsNow = (collisionFlags & phys::COLLISION_DOWN) != 0;
    // Needs a change from no ground contact to contact, so walking downhill with steady contact
    // plays no landing.
    if (!stoodBefore && standsNow && health > 0 && fallSpeed < -kLandingSpeed)
        Land(-fallSpeed);

    if (bodyMode == BODY_ANIMATED)
    {
        ProfileScope scope(stepProfile.enabled, stepProfile.animationSeconds);
        UpdateAnimation(dt);
        if (sceneNode)
        {
            sceneNode->setPosition(GetFeetPosition());
            sceneNode->setOrientation(Ogre::Quaternion(Ogre::Radian(yaw - twist), Ogre::Vector3::UNIT_Y));
        }
        if (ogreEntity && ogreEntity->hasSkeleton() && ogreEntity->getSkeleton()->hasBone("vertebre_1"))
        {
            Ogre::Bone* spine = ogreEntity->getSkeleton()->getBone("vertebre_1");
            // The node was turned by yaw less the twist, and the spine adds the twist back.
            // Starting from the saved spineInitial keeps the turn from piling up step by step.
            spine->setOrientation(spineInitial * Ogre::Quaternion(Ogre::Radian(twist), Ogre::Vector3::UNIT_X));
        }
        PoseSkeleton();
    }
    else if (bodyMode == BODY_RAGDOLL && sceneNode && controller)
    {
        // The capsule follows the fallen body, so the respawn's sweep starts near it.
        const Ogre::Vector3 p = GetPosition();
        // Closes a tenth of the gap per step: 10 units become 9, then 8.1.
        controller->SetPosition(ToPhys(p + 0.1f * (sceneNode->getPosition() - p)));
    }
    inputLatch = false;
}

void CPlayer::UpdateAlive(float dt)
{
    deadState = false;
    if (itemPoll.Advance(dt))
        TouchItems();
    // The weapon test comes first, so this timer stands still while another weapon is in hand.
    if (currentWeapon == BANANA_COCKTAIL && smokeIdle.Advance(dt))
    {
        CGame* game = CGame::getSingletonPtr();
        smokeIdle.interval = game ? game->random.Range(5.0f, 15.0f) : 10.0f;
        oneShotAnimations.insert("smokecocktail");
    }
    UpdateLegs();
    UpdateWeapon(dt);
}

void CPlayer::UpdateLegs()
{
    // In the air neither branch runs, so the "jump" set by Update stays until the body is down
    // again.
    if ((collisionFlags & phys::COLLISION_DOWN) && velocity.y <= 0)
    {
        if (std::fabs(velocity.x) > 0.001f || std::fabs(velocity.z) > 0.001f)
            legsAnimation = runningBackwards ? "reverse" : "run";
        else
            legsAnimation.clear();
    }
    // The limit is on the squared speed, about 0.03 units per second. A heading of 0 points along
    // +z, and movement along +x gives pi/2.
    if (velocity.x * velocity.x + velocity.z * velocity.z >= 0.001f)
        moveYaw = std::atan2(velocity.x, velocity.z);
    else
    {
        moveYaw = yaw;
        twistTimer = 0.2f;
    }
}

void CPlayer::UpdateDead(float dt)
{
    CNetwork* network = CNetwork::getSingletonPtr();
    const bool client = network && network->IsClient();
    respawnTimer -= dt;
    if (respawnTimer <= 0)
    {
        respawnTimer = 0;
        // A client waits for the server's respawn message; its timer only fades the body.
        if (!client)
        {
            Respawn(nullptr);
            // Leaves at once, so the fading and ragdoll work below does not touch the respawned
            // body.
            return;
        }
    }
    // The timer doubles as alpha in the last second: 0.4 s left gives 0.4. On a client it rests at
    // 0, fully faded, until the server's message.
    if (respawnTimer < 1.0f)
        SetAlpha(respawnTimer);
    legsAnimation.clear();
    weaponAnimation.clear();
    moveYaw = yaw;
    if (!deathAnimation.empty())
        PoseRagdollFromBones(dt);
    deadState = true;
}

// On the ground input steers and brakes; in the air input is ignored and only gravity acts. An
// upward speed counts as air even with ground contact, or a jump would be cancelled here.
void CPlayer::UpdateVelocity(float dt)
{
    if (bodyMode != BODY_ANIMATED)
        return;
    Ogre::Vector3 v = velocity;
    if ((collisionFlags & phys::COLLISION_DOWN) && v.y <= 0)
    {
        Ogre::Vector3 w = Ogre::Vector3::ZERO;
        if (health > 0)
        {
            // Opposite keys cancel out, and normalising below keeps a diagonal from being stronger
            // than a single direction.
            w.x = float((inputFlags & MOVE_RIGHT) ? 1 : 0) - float((inputFlags & MOVE_LEFT) ? 1 : 0);
            w.z = float((inputFlags & MOVE_DOWN) ? 1 : 0) - float((inputFlags & MOVE_UP) ? 1 : 0);
            if (w.x != 0 || w.z != 0)
            {
                w.normalise();
                float yawDegrees = Ogre::Radian(WrapAngle(yaw)).valueDegrees();
                if (yawDegrees < 0)
                    yawDegrees += 360.0f;
                // Blends from camera-relative to view-relative movement. With yaw at -90 degrees,
                // taken as 270, the added turn is 0 at blend 0, 45 degrees at half and 90 at full.
                const float h = cameraHeading + Ogre::Degree((yawDegrees - 180.0f) * inEyesBlend).valueRadians();
                const float c = std::cos(h), s = std::sin(h);
                w = Ogre::Vector3(w.x * c + w.z * s, 0, w.z * c - w.x * s);
            }
        }
        v.y = 0;
        // Brake the part of the velocity across the wish direction, never past zero.
        const Ogre::Vector3 u = v - w * v.dotProduct(w);
        if (u.squaredLength() > 1e-6f)
        {
            const Ogre::Vector3 across = u.normalisedCopy();
            v -= across * (acceleration * dt);
            // With acceleration 100 and a 0.015 s step the brake is 1.5. A sideways speed of 1
            // would become -0.5, and the overshoot of 0.5 is given back to end at 0.
            const float overshoot = v.dotProduct(-across);
            if (overshoot > 0)
                v += across * overshoot;
        }
        v += w * (acceleration * dt);
        const float speed2 = v.x * v.x + v.z * v.z;
        if (speed2 > maxSpeed * maxSpeed)
        {
            const float scale = maxSpeed / std::sqrt(speed2);
            v.x *= scale;
            v.z *= scale;
        }
        v.y = 0;
    }
    else
    {
        CPhysics* physics = CPhysics::getSingletonPtr();
        v += (physics ? physics->GetGravity() : Ogre::Vector3(0, -98, 0)) * dt;
    }
    velocity = v;
}

void CPlayer::MoveController(float dt)
{
    // Written as a negation so that a NaN step is refused along with zero and negative ones; dt
    // divides below.
    if (!controller || !(dt > 0))
        return;
    Ogre::Vector3 d = velocity * dt;
    const Ogre::Vector3 feet = GetFeetPosition();
    // With the feet at 0.5 and a fall of 1, the move is cut to -0.6. Feet already below the limit
    // get an upward move.
    if (feet.y + d.y < kLowestFeet)
        d.y = kLowestFeet - feet.y;
    const bool stood = (collisionFlags & phys::COLLISION_DOWN) != 0;
    const Ogre::Vector3 before = GetPosition();
    collisionFlags = controller->Move(ToPhys(d), walkGroups, 0.01f, 1.0f, nullptr);
    const Ogre::Vector3 achieved = (GetPosition() - before) / dt;
    for (int axis : {0, 2})
    {
        float& v = velocity[axis];
        const float a = achieved[axis];
        // Velocity follows what the move achieved, per horizontal axis: 20 wanted and 12 achieved
        // leaves 12, while 0.3 achieved leaves 1 in the wanted direction. The vertical speed is
        // not corrected here.
        if (std::fabs(a) < kBlockedCrawl && std::fabs(v) > 1e-6f)
            v = v > 0 ? kBlockedCrawl : -kBlockedCrawl;
        else if (std::fabs(a) < std::fabs(v))
            v = a;
    }
    // Only for a body that stood before the move and is not rising, so a jump is not pulled back
    // down. At a 0.015 s step it reaches 0.3 units down.
    if (stood && velocity.y <= 0 && !(collisionFlags & phys::COLLISION_DOWN))
    {
        Ogre::Vector3 down(0, -kStepDownSpeed * dt, 0);
        const Ogre::Vector3 feetNow = GetFeetPosition();
        if (feetNow.y + down.y < kLowestFeet)
            down.y = std::min(0.0f, kLowestFeet - feetNow.y);
        // These flags replace those of the first move, so side contact from it is forgotten.
        collisionFlags = controller->Move(ToPhys(down), walkGroups, 0.01f, 1.0f, nullptr);
    }
}

bool CPlayer::UpdateJump(float dt)
{
    if (jumpWindow <= 0)
        return false;
    // The last contact must be world geometry, so another player's body gives no foothold.
    if (jumpRequested && health > 0 && lastHitGroup == WORLD)
    {
        bool jumped = false;
        if (collisionFlags & phys::COLLISION_DOWN)
        {
            velocity.y = jumpSpeed;
            jumped = true;
        }
        else if ((collisionFlags & phys::COLLISION_SIDES) && velocity.y >= -15.0f)
        {
            // Wall jump: the speed into or out of the wall is removed, the slide along it kept.
            const Ogre::Vector3 n = lastHitNormal;
            velocity -= n * velocity.dotProduct(n);
            velocity.y = 0;
            // Fills the horizontal speed up to maxSpeed: with a slide of 10 and a maximum of 22
            // the push is sqrt(484 - 100), about 19.6. The max guards the root when the slide is
            // already faster.
            const float push = std::sqrt(std::max(0.0f, maxSpeed * maxSpeed -
                                                             (velocity.x * velocity.x + velocity.z * velocity.z)));
            velocity += n * push;
            velocity.y = jumpSpeed;
            jumped = true;
        }
        if (jumped)
        {
            jumpRequested = false;
            jumpWindow = 0;
            return true;
        }
    }
    jumpWindow -= dt;
    if (jumpWindow <= 0)
    {
        // An ungranted request lapses, and a second window then runs in which Jump refuses new
        // ones. A granted jump clears the window, so the next request may follow at once.
        if (jumpRequested)
        {
            jumpRequested = false;
            jumpWindow = jumpWindowLength;
        }
        else
            jumpWindow = 0;
    }
    return false;
}

void CPlayer::CreateHitBox()
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (hitBox || !physics)
        return;
    // One second of steps, capped by the ring: a 0.015 s step gives 66. Until this is set, Update
    // records no history.
    historyLength = std::min(int(history.size()), int(1.0f / physics->GetStep()));
    phys::ActorDesc desc;
    desc.shape.type = phys::SHAPE_CAPSULE;
    desc.shape.radius = radius;
    desc.shape.height = height - 2 * radius;
    desc.density = 1.0f;
    desc.kinematic = true;
    // HIT_BOX is not among walkGroups, so the box does not block walking players.
    desc.group = HIT_BOX;
    desc.userData = this;
    desc.pose.position = ToPhys(GetPosition());
    hitBox = MakeActorHandle(physics->GetScene()->CreateActor(desc));
    if (hitBox)
        hitBox->SetGroupsMask(groupsMask);
}

// A dead or hidden player's box only changes group and keeps its place; the next call for a living
// one restores the group. Zero milliseconds, or an empty history, puts the box on the current
// position.
void CPlayer::RewindHitBox(int milliseconds)
{
    if (!hitBox)
        return;
    if (health <= 0 || hidden)
    {
        hitBox->SetGroup(DEAD_PLAYER);
        return;
    }
    hitBox->SetGroup(HIT_BOX);
    Ogre::Vector3 target = GetPosition();
    if (milliseconds != 0 && historyCount > 0)
    {
        CPhysics* physics = CPhysics::getSingletonPtr();
        const int chosen = RewindHistoryIndex(milliseconds, historyCount, physics ? physics->GetStep() : 0.015f);
        // The index wraps round the ring: start 78 and 5 steps back read entry 3.
        target = history[(historyStart + chosen) % int(history.size())];
    }
    hitBox->SetGlobalPosition(ToPhys(target));
    hitBox->WakeUp(0.4f);
}
